// Start-up, frame loop and shut-down. Only a failure before the GL entry
// points are loaded ends the program early, with -1.
#include "app/frame.hpp"
#include "app/keyboard.hpp"
#include "gpu/gl.hpp"
#include "gpu/quad_mesh.hpp"
#include "gpu/quad_textures.hpp"
#include "gpu/shader_program.hpp"
#ifdef __EMSCRIPTEN__
// WebGL 2 lacks GLSL 3.30 and glPolygonMode, and a page draws only between
// its script's turns.
#include "app/browser_frame_loop.hpp"
#include "gpu/webgl_stand_ins.hpp"
#endif

#include <cstdio>
#include <iostream>

int main()
{
    if (!glfwInit())
        return -1;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);

    GLFWwindow* window = glfwCreateWindow(800, 600, "Vantorel", nullptr, nullptr);
    if (!window) {
        glfwTerminate();
        return -1;
    }
    glfwMakeContextCurrent(window);
    if (!gladLoadGL(glfwGetProcAddress)) {
        // The window and the library are left to the end of the process.
        std::cout << "Failed to initialize GLAD" << std::endl;
        return -1;
    }
#ifdef __EMSCRIPTEN__
    installWebGlStandIns();
#endif
    std::printf("%s\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    // Written out now: to a file or a pipe it would otherwise wait for the
    // exit, and be lost if the program is ended by a signal.
    std::fflush(stdout);

    ShaderProgram shader("Vantorel_shader.vs", "Vantorel_shader.fs");
    const GLuint id = shader.id;
    const QuadMesh mesh = createQuadMesh();
    const QuadTextures textures = loadQuadTextures();
    assignSamplerUnits(id);
    glClearColor(0.2f, 0.3f, 0.3f, 1.0f);
    glfwSetKeyCallback(window, onKey);

#ifdef __EMSCRIPTEN__
    runBrowserFrameLoop(window, id, mesh, textures);
#endif
    while (!glfwWindowShouldClose(window))
        runFrame(window, id, mesh, textures);

    deleteQuadMesh(mesh);
    // Destroys the window and the context, and with it the textures and the
    // program, which are not deleted one by one.
    glfwTerminate();
    return 0;
}
