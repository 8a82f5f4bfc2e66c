/*
 * Polls the X server for a process's window until a condition holds or the time limit passes.
 * Without a connection both waits give up at once with their failure value.
 */
#include "bench/first_pixel.hpp"

#include "bench/measure.hpp"
#include "harness/clear_colour.hpp"
#include "harness/x_window.hpp"

#include <X11/Xlib.h>

#include <unistd.h>

WindowWatcher::WindowWatcher() : display(XOpenDisplay(nullptr)) {}

WindowWatcher::~WindowWatcher()
{
    if (display)
        XCloseDisplay(display);
}

double WindowWatcher::waitForClearColour(pid_t pid, const std::string& title, int x, int y,
                                         double limitSeconds)
{
    const double deadline = nowSeconds() + limitSeconds;
    while (display && nowSeconds() < deadline) {
        // Looked up again on each pass, as the window may not exist yet.
        const XWindow window = findWindow(display, pid, title);
        if (window) {
            const Image pixel = captureWindow(display, window, x, y, 1, 1);
            if (!pixel.rgb.empty() && isClearColour(pixel.rgb[0], pixel.rgb[1], pixel.rgb[2]))
                return nowSeconds();
        }
        // The pause limits the precision: a colour that appears just after a capture is seen about
        // half a millisecond late, plus the next lookup.
        usleep(500);
    }
    return -1;
}

bool WindowWatcher::waitForNoWindow(pid_t pid, const std::string& title, double limitSeconds)
{
    const double deadline = nowSeconds() + limitSeconds;
    while (display && nowSeconds() < deadline) {
        if (!findWindow(display, pid, title))
            return true;
        usleep(1000);
    }
    return false;
}
