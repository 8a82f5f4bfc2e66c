// Start-up, frame loop and shut-down, in this order. Only a failure before
// the GL entry points are loaded ends the program early, with -1.
#include "app/program.hpp"

int main()
{
    GLFWwindow* window = openWindow("Vantorel");
    if (!window)
        return -1;
    // On failure the window and the library are left to the end of the
    // process.
    if (!loadGlEntryPoints())
        return -1;
    printVersion();

    const GpuResources gpu = createGpuResources(window);
    runFrameLoop(window, gpu);
    shutDown(gpu);
    return 0;
}
