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

[[noreturn]] void endRun()
{
    emscripten_cancel_main_loop();
    shutDown(resources);
    std::exit(0);
}

void frame()
{
    if (glfwWindowShouldClose(runWindow))
        endRun();
    runFrame(runWindow, resources.id, resources.mesh, resources.textures);
}

// The page's own close is the window's close button: no frame follows it.
const char* onPageClose(int /*eventType*/, const void* /*reserved*/, void* /*userData*/)
{
    endRun();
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
