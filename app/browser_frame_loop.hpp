// The frame loop as the browser runs it: one frame per animation frame of
// the page. Browser build only; needs every GPU resource created.
#pragma once

#include "app/program.hpp"

// Never returns. Each animation frame first tests the close flag, as the
// desktop loop does; once it is set (Esc), or when the page is closed, the
// run shuts down in the desktop's order and the program exits with 0.
[[noreturn]] void runBrowserFrameLoop(GLFWwindow* window, const GpuResources& gpu);
