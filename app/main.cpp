// Start-up, frame loop and shut-down, in this order. Only a failure before
// the GL entry points are loaded ends the program early, with -1.
#include "app/program.hpp"
#ifdef __EMSCRIPTEN__
// A page shows nothing until its script gives control back: there the
// browser runs the frames.
#include "app/browser_frame_loop.hpp"
#endif

int main()
{
    GLFWwindow* window = openWindow();
    if (!window)
        return -1;
    // On failure the window and the library are left to the end of the
    // process.
    if (!loadGlEntryPoints())
        return -1;
    printVersion();

    const GpuResources gpu = createGpuResources(window);
#ifdef __EMSCRIPTEN__
    runBrowserFrameLoop(window, gpu);
#endif
    runFrameLoop(window, gpu);
    shutDown(gpu);
    return 0;
}
