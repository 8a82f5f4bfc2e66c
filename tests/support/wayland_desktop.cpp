/*
 * Implements Desktop by joining a private sway session with a virtual keyboard connected to it.
 * waitForWindowOf comes first: it stores the program's pid and window rectangle, which capture,
 * the focus changes and requestClose then use. Focus is moved by sway commands or a new window,
 * then polled from sway's tree.
 */
#include "support/wayland_desktop.hpp"

#include "support/wayland_session.hpp"

#include <chrono>
#include <thread>

namespace {

class WaylandDesktop : public Desktop {
public:
    WaylandDesktop() : keyboard(session) {}

    std::string problem() const override
    {
        // The session's problem goes first, since the keyboard cannot connect without a session.
        return !session.problem().empty() ? session.problem() : keyboard.problem();
    }
    EnvChanges env() const override { return session.env(); }

    bool waitForWindowOf(const Process& program, double seconds) override
    {
        pid = program.id();
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            // Floating, it keeps the 800 x 600 it asked for.
            window = session.window(pid, "Vantorel");
            // Focus and size both count: keys go to the focused window, and capture() takes the
            // rectangle stored here.
            if (window.found && window.focused && window.width == 800 && window.height == 600)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    Image capture() override
    {
        return session.capture(window.x, window.y, window.width, window.height);
    }
    bool press(Key key) override { return keyboard.send(code(key), true); }
    bool release(Key key) override { return keyboard.send(code(key), false); }
    // The first call starts the terminal; later calls focus that same window by its pid.
    void focusElsewhere() override
    {
        // A new window takes the focus; a terminal is what a user opens.
        if (!other)
            other = std::make_unique<Process>(std::vector<std::string>{"foot"}, session.env(), ".");
        else
            session.command("[pid=" + std::to_string(other->id()) + "] focus");
        waitForFocus(false);
    }
    void focusProgram() override
    {
        session.command("[pid=" + std::to_string(pid) + "] focus");
        waitForFocus(true);
    }
    // sway's kill asks the window to close, as a close button would, and sends the process no
    // signal.
    void requestClose() override { session.command("[pid=" + std::to_string(pid) + "] kill"); }

private:
    // The kernel's key codes, which the virtual keyboard sends as they are.
    static int code(Key key) { return key == Key::escape ? 1 : key == Key::r ? 19 : 25; }

    void waitForFocus(bool onProgram)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline &&
               session.window(pid, "Vantorel").focused != onProgram)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    // The order matters: the keyboard connects to the session while it is constructed, so the
    // session is declared first. Destruction runs in reverse, so the keyboard disconnects before
    // the session ends.
    SwaySession session;
    VirtualKeyboard keyboard;
    int pid = -1;
    WaylandWindow window;
    std::unique_ptr<Process> other;
};

} // namespace

std::unique_ptr<Desktop> makeWaylandDesktop()
{
    return std::make_unique<WaylandDesktop>();
}
