#include "support/x_display.hpp"

#include <X11/Xauth.h>
#include <X11/Xlib.h>

#include "harness/temporary_files.hpp"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

XvfbServer::XvfbServer(const std::vector<std::string>& extraArgs)
{
    runtimeDir = makeTemporaryDirectory("runtime");
    int fds[2];
    if (runtimeDir.empty() || pipe2(fds, O_CLOEXEC) != 0)
        return;
    ChildSetup setup;
    authorityFile = runtimeDir + "/Xauthority";
    setup.argv = {VANTOREL_SOURCE_DIR "/scripts/private-xvfb", std::to_string(fds[1]),
                  authorityFile};
    setup.argv.insert(setup.argv.end(), extraArgs.begin(), extraArgs.end());
    setup.errors = -1;
    setup.inherited = fds[1];
    setup.deathSignal = SIGTERM;
    server = std::make_unique<ChildProcess>(setup);
    close(fds[1]);
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (!number.empty())
        displayName = ":" + number;
}

XvfbServer::~XvfbServer()
{
    // What the program left running on this server ends first: Wine's
    // desktop process outlives the program a moment, and crashes when its
    // server goes away before it.
    if (const auto settle = programSettleCommand(); !settle.empty() && !displayName.empty())
        runCommand(settle, env());
    // SIGTERM: Xvfb then removes its socket and lock file.
    if (server)
        server->stop(SIGTERM, 10);
    removeTemporary(runtimeDir);
}

EnvChanges XvfbServer::env() const
{
    // X11 only: GLFW 3.4 would try Wayland first. The runtime directory is
    // the desktop's own, whatever the caller has: without one, libwayland
    // and Vulkan layers (zink) complain on standard error. The cookie is
    // the server's own.
    return {{"DISPLAY", displayName},
            {"XAUTHORITY", authorityFile},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"XDG_SESSION_TYPE", std::string("x11")},
            {"XDG_RUNTIME_DIR", runtimeDir}};
}

bool onOwnDisplay()
{
    const char* own = std::getenv("VANTOREL_OWN_DISPLAY");
    return own && std::strcmp(own, "1") == 0;
}

TestDisplay::TestDisplay()
{
    if (!onOwnDisplay()) {
        server = std::make_unique<XvfbServer>();
        return;
    }
    if (const char* display = std::getenv("DISPLAY"))
        ownName = display;
}

EnvChanges TestDisplay::env() const
{
    if (server)
        return server->env();
    return {{"DISPLAY", ownName},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"XDG_SESSION_TYPE", std::string("x11")}};
}

XConnection::XConnection(const std::string& displayName, const std::string& authority)
{
    if (authority.empty()) {
        display = XOpenDisplay(displayName.c_str());
        return;
    }
    // The cookie is given to this one connection: the test process talks
    // to several servers, each with its own.
    FILE* file = std::fopen(authority.c_str(), "rb");
    Xauth* entry = file ? XauReadAuth(file) : nullptr;
    if (file)
        std::fclose(file);
    if (!entry)
        return;
    XSetAuthorization(entry->name, entry->name_length, entry->data, entry->data_length);
    display = XOpenDisplay(displayName.c_str());
    XSetAuthorization(nullptr, 0, nullptr, 0);
    XauDisposeAuth(entry);
}

XConnection::~XConnection()
{
    if (display)
        XCloseDisplay(display);
}

XWindow XConnection::waitForWindow(const std::string& title, double seconds)
{
    return waitForWindowOf(0, title, seconds);
}

XWindow XConnection::waitForWindowOf(int pid, const std::string& title, double seconds)
{
    if (!display)
        return 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (const XWindow found = findWindow(display, pid, title))
            return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

std::string XConnection::describeWindows()
{
    return ::describeWindows(display);
}

namespace {

// Where the window's picture is: a Windows program under Wine, with no
// window manager, draws its own frame into the top-level window and its GL
// picture into the one child window inside it. Other windows have none.
Window pictureWindow(Display* display, Window window)
{
    Window root, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    Window picture = window;
    if (XQueryTree(display, window, &root, &parent, &children, &count) && count == 1)
        picture = children[0];
    if (children)
        XFree(children);
    return picture;
}

bool asksForTakeFocus(Display* display, Window window, Atom takeFocus)
{
    Atom* protocols = nullptr;
    int count = 0;
    bool asks = false;
    if (XGetWMProtocols(display, window, &protocols, &count)) {
        for (int i = 0; i < count; ++i)
            asks = asks || protocols[i] == takeFocus;
        XFree(protocols);
    }
    return asks;
}

} // namespace

Image XConnection::capture(XWindow topLevel)
{
    return captureWindow(display, pictureWindow(display, topLevel));
}

void XConnection::sendDeleteRequest(XWindow window)
{
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

void XConnection::focus(XWindow window)
{
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    // What a window manager also does for a window that lists WM_TAKE_FOCUS
    // among its protocols, as Wine's do: without it Wine gives a window no
    // keys again once the focus has been elsewhere. GLFW's windows do not.
    const Atom takeFocus = XInternAtom(display, "WM_TAKE_FOCUS", False);
    if (asksForTakeFocus(display, window, takeFocus)) {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(takeFocus);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
    }
    XSync(display, False);
}

XWindow XConnection::createOtherWindow()
{
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 100, 100, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    return window;
}

bool xdotool(const XvfbServer& server, const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runCommand(argv, server.env());
}
