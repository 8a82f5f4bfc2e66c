// The program's steps from start-up to shut-down, each as the program runs
// it. No GL result is tested: only the window and the loader can fail.
#include "app/program.hpp"

#include "app/frame.hpp"
#include "app/keyboard.hpp"
#include "app/tool_window.hpp"
#include "gpu/shader_program.hpp"

#include <cstdio>
#include <iostream>
#ifdef __EMSCRIPTEN__
// WebGL 2 has neither GLSL 3.30 nor glPolygonMode.
#include "gpu/webgl_stand_ins.hpp"
#endif

GLFWwindow* openWindow()
{
    return openToolWindow("Vantorel", Visibility::shown);
}

GLFWwindow* openToolWindow(const char* title, Visibility visibility)
{
    if (!glfwInit())
        return nullptr;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    // Only a hidden window sets a fourth hint: the program's sets none.
    if (visibility == Visibility::hidden)
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);

    GLFWwindow* window = glfwCreateWindow(800, 600, title, nullptr, nullptr);
    if (!window) {
        glfwTerminate();
        return nullptr;
    }
    glfwMakeContextCurrent(window);
    return window;
}

bool loadGlEntryPoints()
{
    if (gladLoadGL(glfwGetProcAddress)) {
#ifdef __EMSCRIPTEN__
        installWebGlStandIns();
#endif
        return true;
    }
    std::cout << "Failed to initialize GLAD" << std::endl;
    return false;
}

void printVersion()
{
    std::printf("%s\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    // Written out now: to a file or a pipe it would otherwise wait for the
    // exit, and be lost if the program is ended by a signal.
    std::fflush(stdout);
}

GpuResources createGpuResources(GLFWwindow* window)
{
    GpuResources gpu;
    // The program object outlives its builder: it ends with the context.
    const ShaderProgram shader("Vantorel_shader.vs", "Vantorel_shader.fs");
    gpu.id = shader.id;
    gpu.mesh = createQuadMesh();
    gpu.textures = loadQuadTextures();
    assignSamplerUnits(gpu.id);
    glClearColor(0.2f, 0.3f, 0.3f, 1.0f);
    glfwSetKeyCallback(window, onKey);
    return gpu;
}

void runFrameLoop(GLFWwindow* window, const GpuResources& gpu)
{
    while (!glfwWindowShouldClose(window))
        runFrame(window, gpu.id, gpu.mesh, gpu.textures);
}

void shutDown(const GpuResources& gpu)
{
    deleteQuadMesh(gpu.mesh);
    // Destroys the window and the context, and with it the textures and the
    // program, which are not deleted one by one.
    glfwTerminate();
}
