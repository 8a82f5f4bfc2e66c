// Prints the GL stack the tests are about to run on: the renderer and
// version of a 3.3 core context made the way the tests make theirs, and the
// GLFW build. scripts/test shows it before each run of the suite.
#include "app/program.hpp"
#include "app/tool_window.hpp"

#include <cstdio>

namespace {

void printError(int, const char* description)
{
    std::fprintf(stderr, "GLFW: %s\n", description);
}

const char* glString(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "(none)";
}

} // namespace

int main()
{
    glfwSetErrorCallback(printError);
    if (!openToolWindow("Vantorel GL stack", Visibility::hidden))
        return 1;
    const bool loaded = loadGlEntryPoints();
    if (loaded) {
        std::printf("GL_RENDERER: %s\n", glString(GL_RENDERER));
        std::printf("GL_VERSION:  %s\n", glString(GL_VERSION));
    }
    std::printf("GLFW:        %s\n", glfwGetVersionString());
#if GLFW_VERSION_MAJOR * 100 + GLFW_VERSION_MINOR >= 304
    // 3.4 picks among several platforms at run time.
    const int platform = glfwGetPlatform();
    std::printf("platform:    %s\n", platform == GLFW_PLATFORM_WAYLAND ? "Wayland"
                                     : platform == GLFW_PLATFORM_X11   ? "X11"
                                                                       : "other");
#endif
    glfwTerminate();
    return loaded ? 0 : 1;
}
