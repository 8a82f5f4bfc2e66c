/*
 * Opens a window with a current GL context, then builds the shader, mesh and textures that frames
 * are drawn with. The order matters: GL calls work only after loadEntryPoints has filled the
 * function pointers, and that step itself needs the current context.
 */
#include "bench/program_setup.hpp"

#include "app/keyboard.hpp"
#include "gpu/shader_program.hpp"

GLFWwindow* openProgramWindow()
{
    if (!glfwInit())
        return nullptr;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    GLFWwindow* window = glfwCreateWindow(800, 600, "Vantorel bench", nullptr, nullptr);
    if (window)
        glfwMakeContextCurrent(window);
    return window;
}

bool loadEntryPoints()
{
    return gladLoadGL(glfwGetProcAddress) != 0;
}

bool startProgram(ProgramState& state)
{
    state.window = openProgramWindow();
    if (!state.window || !loadEntryPoints())
        return false;
    state.id = ShaderProgram("Vantorel_shader.vs", "Vantorel_shader.fs").id;
    state.mesh = createQuadMesh();
    state.textures = loadQuadTextures();
    assignSamplerUnits(state.id);
    glClearColor(0.2f, 0.3f, 0.3f, 1.0f);
    glfwSetKeyCallback(state.window, onKey);
    return true;
}

void stopProgram(const ProgramState& state)
{
    // Deleting the mesh needs the context, which glfwTerminate destroys, so it comes first.
    deleteQuadMesh(state.mesh);
    glfwTerminate();
}
