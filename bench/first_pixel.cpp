#include "bench/first_pixel.hpp"

#include "bench/measure.hpp"

#include <X11/Xlib.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <unistd.h>

namespace {

// The process that owns the window, as GLFW records it, or -1.
long owningPid(Display* display, Window window)
{
    const Atom property = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 32 && count == 1)
        pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return pid;
}

// The mapped top-level window of the process with the title. Other tests'
// windows of the same title may share the display: only the owner counts.
Window findViewable(Display* display, pid_t pid, const std::string& title)
{
    Window root, parent, found = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(display, children[i], &name) && name && title == name &&
            XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable && owningPid(display, children[i]) == pid)
            found = children[i];
        if (name)
            XFree(name);
    }
    if (children)
        XFree(children);
    return found;
}

bool pixelIs(Display* display, Window window, int x, int y, const int rgb[3])
{
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return false;
    const unsigned long p = XGetPixel(image, 0, 0);
    const int got[3] = {static_cast<int>((p & image->red_mask) >> 16),
                        static_cast<int>((p & image->green_mask) >> 8),
                        static_cast<int>(p & image->blue_mask)};
    XDestroyImage(image);
    for (int c = 0; c < 3; ++c)
        if (std::abs(got[c] - rgb[c]) > 2)
            return false;
    return true;
}

// A window destroyed between the lookup and the read is not an error here.
int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

} // namespace

WindowWatcher::WindowWatcher() : display(XOpenDisplay(nullptr))
{
    if (display)
        XSetErrorHandler(ignoreErrors);
}

WindowWatcher::~WindowWatcher()
{
    if (display)
        XCloseDisplay(display);
}

double WindowWatcher::waitForFirstPixel(pid_t pid, const std::string& title, int x, int y,
                                        const int rgb[3], double limitSeconds)
{
    const double deadline = nowSeconds() + limitSeconds;
    while (display && nowSeconds() < deadline) {
        const Window window = findViewable(display, pid, title);
        if (window && pixelIs(display, window, x, y, rgb))
            return nowSeconds();
        usleep(500);
    }
    return -1;
}

bool WindowWatcher::waitForNoWindow(pid_t pid, const std::string& title, double limitSeconds)
{
    const double deadline = nowSeconds() + limitSeconds;
    while (display && nowSeconds() < deadline) {
        if (!findViewable(display, pid, title))
            return true;
        usleep(1000);
    }
    return false;
}
