// A page only shows what is drawn once its script gives control back, so
// the browser calls the frame; the shut-down is the desktop's, then exit.
#include "app/browser_frame_loop.hpp"

#include "app/frame.hpp"
#include "app/program.hpp"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdlib>

namespace {

GLFWwindow* runWindow;
GpuResources resources;

void endRun()
{
    emscripten_cancel_main_loop();
    shutDown(resources);
}

// A plain exit: the loop holds the runtime to the end of this frame and
// makes the exit there, handing the page the status once; a forced exit
// here would be made a second time then.
void frame()
{
    if (glfwWindowShouldClose(runWindow)) {
        endRun();
        std::exit(0);
    }
    runFrame(runWindow, resources.id, resources.mesh, resources.textures);
}

// The page's own close is the window's close button. No frame follows it
// (Firefox unloads the page straight after this event), so the exit cannot
// wait for the loop: forced, it hands the page the status at once.
const char* onPageClose(int /*eventType*/, const void* /*reserved*/, void* /*userData*/)
{
    endRun();
    emscripten_force_exit(0);
}

} // namespace

void runBrowserFrameLoop(GLFWwindow* window, const GpuResources& gpu)
{
    runWindow = window;
    resources = gpu;
    emscripten_set_beforeunload_callback(nullptr, onPageClose);
    // 0 frames a second: the page's animation frames pace the loop. The last
    // argument keeps main's caller from running on, as a loop would.
    emscripten_set_main_loop(frame, 0, 1);
    __builtin_unreachable(); // the call above ends main's turn by unwinding it
}
