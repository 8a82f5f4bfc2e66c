/*
 * Walks the X window tree from the root to find a viewable window by title and owner, or to list
 * what such a walk meets, and reads a window's pixels into an RGB image. Both walks start at depth
 * 2 and recurse, so they cover the same three levels below the root. Each public function returns
 * an empty result for a null display, then installs an error handler that stays in place for the
 * whole process. Windows can vanish between two requests, and with that handler the failure shows
 * up as a return value to test.
 */
#include "harness/x_window.hpp"

#include <X11/Xlib.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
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
    // Xlib hands back format 32 data as an array of longs, whatever the size of a long, so the
    // value is read as unsigned long.
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 32 && count == 1)
        pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    // Xlib may allocate data even for an empty property, so it is freed whether or not a pid was
    // read.
    if (data)
        XFree(data);
    return pid;
}

// Owned by the process pid or by one in the process group it leads: a
// Windows program under Wine, started through cmd.exe, is a process of its
// own in that group.
bool ownedBy(Display* display, Window window, int pid)
{
    const long owner = owningPid(display, window);
    // The owner > 0 test matters because getpgid(0) would return the caller's own group.
    return owner == pid || (owner > 0 && getpgid(static_cast<pid_t>(owner)) == pid);
}

bool hasTitle(Display* display, Window window, const std::string& title)
{
    char* name = nullptr;
    const bool same = XFetchName(display, window, &name) && name && title == name;
    if (name)
        XFree(name);
    return same;
}

Window findBelow(Display* display, Window parentWindow, int pid, const std::string& title,
                 int depth)
{
    Window root, parent, found = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parentWindow, &root, &parent, &children, &count))
        return 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        // A window is viewable only if all its ancestors are mapped, so skipping this one with its
        // whole subtree loses no match.
        if (!XGetWindowAttributes(display, children[i], &attributes) ||
            attributes.map_state != IsViewable)
            continue;
        if (hasTitle(display, children[i], title) &&
            (pid <= 0 || ownedBy(display, children[i], pid)))
            found = children[i];
        else if (depth > 0)
            found = findBelow(display, children[i], pid, title, depth - 1);
    }
    if (children)
        XFree(children);
    return found;
}

// Xlib's default handler ends the process on an error such as BadWindow.
int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

void describeBelow(Display* display, Window parentWindow, int depth, std::string& out)
{
    Window root, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parentWindow, &root, &parent, &children, &count))
        return;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        char* name = nullptr;
        XFetchName(display, children[i], &name);
        const bool shown = XGetWindowAttributes(display, children[i], &attributes) &&
                           attributes.map_state == IsViewable;
        // Indents by level: depth 2 gives 0 spaces, 1 gives 2, 0 gives 4. A starting depth above 2
        // would make the count negative before the cast.
        out += std::string(static_cast<size_t>(4 - 2 * depth), ' ') + "\"" + (name ? name : "") +
               "\" of process " + std::to_string(owningPid(display, children[i])) +
               (shown ? ", shown\n" : ", not shown\n");
        if (name)
            XFree(name);
        if (depth > 0)
            describeBelow(display, children[i], depth - 1, out);
    }
    if (children)
        XFree(children);
}

} // namespace

XWindow findWindow(Display* display, int pid, const std::string& title)
{
    if (!display)
        return 0;
    XSetErrorHandler(ignoreErrors);
    // A window manager puts each top-level window into a frame of its own.
    return findBelow(display, DefaultRootWindow(display), pid, title, 2);
}

std::string describeWindows(Display* display)
{
    std::string out;
    if (!display)
        return out;
    XSetErrorHandler(ignoreErrors);
    describeBelow(display, DefaultRootWindow(display), 2, out);
    return out.empty() ? "    none\n" : out;
}

Image captureWindow(Display* display, XWindow window)
{
    XWindowAttributes attributes;
    if (!display)
        return {};
    XSetErrorHandler(ignoreErrors);
    if (!XGetWindowAttributes(display, window, &attributes))
        return {};
    return captureWindow(display, window, 0, 0, attributes.width, attributes.height);
}

Image captureWindow(Display* display, XWindow window, int x, int y, int width, int height)
{
    Image image;
    if (!display)
        return image;
    XSetErrorHandler(ignoreErrors);
    // Null also when the window is not viewable or the rectangle reaches outside it.
    XImage* pixels = XGetImage(display, window, x, y, static_cast<unsigned>(width),
                               static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!pixels)
        return image;
    image.width = width;
    image.height = height;
    image.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const unsigned long p = XGetPixel(pixels, column, row);
            unsigned char* out = &image.rgb[(static_cast<size_t>(row) * width + column) * 3];
            // The fixed shifts rely on red, green and blue masks of 0xFF0000, 0xFF00 and 0xFF:
            // pixel 0x1E8C96 gives 30, 140, 150.
            out[0] = static_cast<unsigned char>((p & pixels->red_mask) >> 16);
            out[1] = static_cast<unsigned char>((p & pixels->green_mask) >> 8);
            out[2] = static_cast<unsigned char>(p & pixels->blue_mask);
        }
    }
    XDestroyImage(pixels);
    return image;
}
