/*
 * Supplies the desktop the end-to-end tests run on: the environment picks Wayland or X11, and the
 * X11 kind is built here from a private Xvfb server and one client connection to it. Searching,
 * focusing, capturing and closing windows go through that connection, while keys go through
 * xdotool. waitForWindowOf has to succeed first, because the later calls act on the window id it
 * stores.
 */
#include "support/desktop.hpp"

#include "support/wayland_desktop.hpp"
#include "support/x_display.hpp"

#include <cstdlib>
#include <cstring>
#include <iostream>

namespace {

// The group's processes, one a line: id, name, and /proc's state letter.
std::string describeGroup(int group)
{
    std::string out;
    for (const GroupMember& m : groupMembers(group))
        out += "    " + std::to_string(m.pid) + " (" + m.name + ") " + m.state + "\n";
    return out.empty() ? "    none\n" : out;
}

class XDesktop : public Desktop {
public:
    explicit XDesktop(const std::vector<std::string>& serverArgs)
        : server(serverArgs), x(server.name(), server.authority())
    {
    }

    std::string problem() const override
    {
        return server.name().empty() ? "Xvfb did not start" : "";
    }
    EnvChanges env() const override { return server.env(); }

    bool waitForWindowOf(const Process& program, double seconds) override
    {
        window = x.waitForWindowOf(program.id(), "Vantorel", seconds);
        // Without a window manager nothing else gives it the focus.
        if (window)
            x.focus(window);
        else
            std::cerr << "No window titled \"Vantorel\" of process " << program.id() << " on "
                      << server.name() << " within " << seconds << " s. The windows there:\n"
                      << x.describeWindows() << "The processes of its group:\n"
                      << describeGroup(program.id());
        return window != 0;
    }
    Image capture() override { return x.capture(window); }
    // No window is named to xdotool, so the key goes to whichever window holds the focus.
    bool press(Key key) override { return xdotool(server, {"keydown", name(key)}); }
    bool release(Key key) override { return xdotool(server, {"keyup", name(key)}); }
    void focusElsewhere() override
    {
        // Made on first use and kept, so repeated focus changes share one second window.
        if (!other)
            other = x.createOtherWindow();
        x.focus(other);
    }
    void focusProgram() override { x.focus(window); }
    void requestClose() override { x.sendDeleteRequest(window); }

private:
    static std::string name(Key key)
    {
        // Every key but escape and r falls through to "p", so a new Key needs its own branch here.
        return key == Key::escape ? "Escape" : key == Key::r ? "r" : "p";
    }

    // Must stay declared before x, which is constructed from its name and authority and destroyed
    // ahead of it.
    XvfbServer server;
    XConnection x;
    XWindow window = 0;
    XWindow other = 0;
};

} // namespace

bool onWayland()
{
#ifdef VANTOREL_WAYLAND_DESKTOP
    const char* desktop = std::getenv("VANTOREL_DESKTOP");
    // Unset or any other value, "Wayland" included, selects X11.
    return desktop && std::strcmp(desktop, "wayland") == 0;
#else
    // Built without the Wayland side: this GLFW runs on X11 only.
    return false;
#endif
}

std::unique_ptr<Desktop> makeDesktop(const std::vector<std::string>& xServerArgs)
{
#ifdef VANTOREL_WAYLAND_DESKTOP
    if (onWayland())
        return makeWaylandDesktop();
#endif
    return std::make_unique<XDesktop>(xServerArgs);
}
