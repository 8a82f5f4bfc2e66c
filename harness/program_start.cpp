/*
 * Brings up the window, the GL entry points and the objects the program draws with, in that order,
 * as each stage needs the one before. startProgram() reports the first two steps and
 * buildProgramState() the rest, so a caller with a current context and loaded entry points can
 * start at the latter.
 */
#include "harness/program_start.hpp"

#include "app/keyboard.hpp"
#include "gpu/shader_program.hpp"

GLFWwindow* openProgramWindow(const char* title, bool visible)
{
    if (!glfwInit())
        return nullptr;
    // Hints affect only windows created after them and persist between calls, so visibility is set
    // either way.
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_VISIBLE, visible ? GLFW_TRUE : GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(800, 600, title, nullptr, nullptr);
    if (window)
        glfwMakeContextCurrent(window);
    return window;
}

bool loadEntryPoints()
{
    return gladLoadGL(glfwGetProcAddress) != 0;
}

void buildProgramState(ProgramState& state, const StepDone& done)
{
    // An empty std::function throws when called, so done is tested first.
    auto step = [&](StartStep s) {
        if (done)
            done(s);
    };
    // The program object outlives the builder: it ends with the context.
    state.id = ShaderProgram("Vantorel_shader.vs", "Vantorel_shader.fs").id;
    step(StartStep::shaderBuild);
    state.mesh = createQuadMesh();
    step(StartStep::mesh);
    state.textures = loadQuadTextures();
    step(StartStep::textures);
    assignSamplerUnits(state.id);
    glClearColor(0.2f, 0.3f, 0.3f, 1.0f);
    glfwSetKeyCallback(state.window, onKey);
    step(StartStep::samplersAndCallback);
}

bool startProgram(ProgramState& state, const char* title, bool visible, const StepDone& done)
{
    state.window = openProgramWindow(title, visible);
    if (!state.window)
        return false;
    if (done)
        done(StartStep::windowAndContext);
    if (!loadEntryPoints())
        return false;
    if (done)
        done(StartStep::loader);
    buildProgramState(state, done);
    return true;
}

void stopProgram(const ProgramState& state)
{
    // Deleting the mesh needs the context, which glfwTerminate destroys along with the window.
    deleteQuadMesh(state.mesh);
    glfwTerminate();
}
