/*
 * Runs a private sway in its own runtime directory, questions it through swaymsg and grim, and
 * types into it over a separate Wayland connection. The SwaySession constructor returns once the
 * compositor answers a command, or sets failure; env() then points the helper programs at that
 * session. window() searches the tree swaymsg prints, and callers can pass its rectangle to
 * capture(). VirtualKeyboard needs a started session: it binds the seat and the keyboard manager,
 * hands over a keymap, and then sends key events.
 */
#include "support/wayland_session.hpp"

#include "harness/temporary_files.hpp"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace {

// The first wayland-N socket in the directory, or empty.
std::string socketIn(const std::string& dir)
{
    std::string name;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* entry = readdir(d)) {
            const std::string candidate = entry->d_name;
            // libwayland keeps a lock file such as wayland-1.lock beside the socket; the dot rules
            // it out.
            if (candidate.rfind("wayland-", 0) == 0 && candidate.find('.') == std::string::npos)
                name = candidate;
        }
        closedir(d);
    }
    return name;
}

// The number after "key": in the text from `from` on, or -1.
long numberAfter(const std::string& text, const std::string& key, std::string::size_type from)
{
    const auto at = text.find("\"" + key + "\":", from);
    if (at == std::string::npos)
        return -1;
    // The 3 covers two quotes and the colon: for x in "x":240, the number starts 4 characters on,
    // and strtol stops at the comma.
    return std::strtol(text.c_str() + at + key.size() + 3, nullptr, 10);
}

} // namespace

SwaySession::SwaySession()
{
    // 0700, as libwayland wants a runtime directory.
    runtimeDir = makeTemporaryDirectory("wayland");
    if (runtimeDir.empty()) {
        failure = "no runtime directory";
        return;
    }
    const std::string ipc = runtimeDir + "/ipc.sock";
    const int log =
        open((runtimeDir + "/sway.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ChildSetup setup;
    setup.argv = {VANTOREL_SOURCE_DIR "/scripts/private-sway"};
    setup.env = {{"XDG_RUNTIME_DIR", runtimeDir}};
    setup.output = log;
    setup.errors = log;
    setup.deathSignal = SIGTERM;
    compositor = std::make_unique<ChildProcess>(setup);
    if (log >= 0)
        close(log);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        // Checked on each round, so that a compositor that ended is reported at once and not after
        // the full wait.
        if (!compositor->running()) {
            failure = "sway ended at start-up (is it installed?)";
            return;
        }
        // Set before command() runs, because env() passes it on. The sockets can exist before sway
        // answers, so a command that does nothing has to succeed as well.
        displayName = socketIn(runtimeDir);
        if (!displayName.empty() && std::filesystem::exists(ipc) && command("nop"))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    failure = "sway did not start within 20 seconds";
}

SwaySession::~SwaySession()
{
    // Stopped before its directory is removed, since its sockets and log are in there. There is no
    // compositor if the directory could not be made.
    if (compositor)
        compositor->stop(SIGTERM, 10);
    removeTemporary(runtimeDir);
}

// swaymsg finds the compositor through SWAYSOCK, the same ipc.sock the constructor waits for; grim
// and other clients use WAYLAND_DISPLAY inside XDG_RUNTIME_DIR.
EnvChanges SwaySession::env() const
{
    // Software rendering: a compositor without a GPU gives its clients
    // none, and Mesa's EGL would otherwise try the GPU and zink first and
    // say so on standard error (Mesa 26).
    return {{"XDG_RUNTIME_DIR", runtimeDir},
            {"WAYLAND_DISPLAY", displayName},
            {"SWAYSOCK", runtimeDir + "/ipc.sock"},
            {"DISPLAY", std::nullopt},
            {"XDG_SESSION_TYPE", std::string("wayland")},
            {"LIBGL_ALWAYS_SOFTWARE", std::string("1")}};
}

bool SwaySession::command(const std::string& text)
{
    return runCommand({"swaymsg", "-q", text}, env());
}

WaylandWindow SwaySession::window(int windowPid, const std::string& title)
{
    Process query({"swaymsg", "-t", "get_tree"}, env(), ".");
    WaylandWindow w;
    // A failed query gives the same answer as a missing window, so callers that poll just ask
    // again.
    if (query.wait(10) != 0)
        return w;
    // Without white space the tree is easy to search: each window's node
    // lists "focused", then "rect", then "name", then "pid".
    std::string tree;
    // This strips spaces inside names too, so a title to search for must have none.
    for (const char c : query.output())
        if (c != ' ' && c != '\n' && c != '\t')
            tree += c;
    // The comma ends the number, so pid 12 does not match 123.
    const std::string pidKey = "\"pid\":" + std::to_string(windowPid) + ",";
    const auto pidAt = tree.find(pidKey);
    if (pidAt == std::string::npos)
        return w;
    // Searching backwards from the pid finds the nearest keys, those of the same node. The opening
    // quote keeps "window_rect" and "deco_rect" from matching.
    const auto nameAt = tree.rfind("\"name\":", pidAt);
    const auto rectAt = tree.rfind("\"rect\":", pidAt);
    const auto focusedAt = tree.rfind("\"focused\":", pidAt);
    // The 9 is the 8 characters before the title and the closing quote; "Vantorel" makes 17.
    if (nameAt == std::string::npos || rectAt == std::string::npos ||
        focusedAt == std::string::npos ||
        tree.compare(nameAt, 9 + title.size(), "\"name\":\"" + title + "\"") != 0)
        return w;
    w.found = true;
    w.x = static_cast<int>(numberAfter(tree, "x", rectAt));
    w.y = static_cast<int>(numberAfter(tree, "y", rectAt));
    w.width = static_cast<int>(numberAfter(tree, "width", rectAt));
    w.height = static_cast<int>(numberAfter(tree, "height", rectAt));
    w.focused = tree.compare(focusedAt, 14, "\"focused\":true") == 0;
    return w;
}

Image SwaySession::capture(int x, int y, int width, int height)
{
    Image image;
    const std::string path = runtimeDir + "/capture.ppm";
    // The form grim takes, such as "240,60 800x600".
    const std::string geometry = std::to_string(x) + "," + std::to_string(y) + " " +
                                 std::to_string(width) + "x" + std::to_string(height);
    if (!runCommand({"grim", "-t", "ppm", "-g", geometry, path}, env()))
        return image;
    // grim writes binary PPM: "P6", width, height, 255, then the rows.
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maxValue = 0;
    in >> magic >> w >> h >> maxValue;
    // Takes just the one white-space byte after 255. Skipping more could swallow a first sample of
    // 10 or 32, and skipping none would shift all samples by one.
    in.get();
    if (magic != "P6" || maxValue != 255 || w <= 0 || h <= 0)
        return image;
    image.rgb.resize(static_cast<size_t>(w) * h * 3);
    if (!in.read(reinterpret_cast<char*>(image.rgb.data()),
                 static_cast<std::streamsize>(image.rgb.size()))) {
        image.rgb.clear();
        return image;
    }
    // Set only after all rows were read, so a file cut short never gets a size.
    image.width = w;
    image.height = h;
    return image;
}

namespace {

// The two interfaces of the virtual-keyboard protocol, written out as
// libwayland's scanner would have: requests only, no events.
const wl_interface* const noTypes[] = {nullptr, nullptr, nullptr, nullptr};

// A request's position is its opcode on the wire, so the order is fixed. In the signatures u is a
// 32-bit number and h a file descriptor; noTypes has an entry for each argument of the longest,
// "uuuu".
const wl_message keyboardRequests[] = {
    {"keymap", "uhu", const_cast<const wl_interface**>(noTypes)},
    {"key", "uuu", const_cast<const wl_interface**>(noTypes)},
    {"modifiers", "uuuu", const_cast<const wl_interface**>(noTypes)},
    {"destroy", "", const_cast<const wl_interface**>(noTypes)},
};
const wl_interface keyboardInterface = {"zwp_virtual_keyboard_v1", 1, 4,
                                        keyboardRequests,          0, nullptr};

// One entry per letter of "on": the seat passed in, then the new keyboard.
const wl_interface* createTypes[] = {&wl_seat_interface, &keyboardInterface};
const wl_message managerRequests[] = {{"create_virtual_keyboard", "on", createTypes}};
const wl_interface managerInterface = {
    "zwp_virtual_keyboard_manager_v1", 1, 1, managerRequests, 0, nullptr};

// Positions in keyboardRequests; 2 is modifiers, which is not sent here.
enum : uint32_t { keymapRequest = 0, keyRequest = 1, destroyRequest = 3 };

struct Globals {
    wl_seat* seat = nullptr;
    wl_proxy* manager = nullptr;
};

// Runs once per global the compositor offers. The first of each kind is kept, so a second seat
// neither replaces nor leaks it.
void announce(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals->seat)
        globals->seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, managerInterface.name) == 0 && !globals->manager)
        globals->manager =
            static_cast<wl_proxy*>(wl_registry_bind(registry, name, &managerInterface, 1));
}

// libwayland aborts on an event whose handler is null, so this one must exist.
void withdraw(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registryListener = {announce, withdraw};

// An ordinary US keymap as text, as the protocol wants it: in a file.
int keymapFile(uint32_t& size)
{
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context)
        return -1;
    const xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    int fd = -1;
    if (keymap) {
        char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
        fd = memfd_create("vantorel-keymap", MFD_CLOEXEC);
        // The size includes the terminating null, and a short write below counts as failure.
        size = static_cast<uint32_t>(std::strlen(text) + 1);
        if (fd >= 0 && write(fd, text, size) != static_cast<ssize_t>(size)) {
            close(fd);
            fd = -1;
        }
        std::free(text);
        xkb_keymap_unref(keymap);
    }
    xkb_context_unref(context);
    return fd;
}

uint32_t milliseconds()
{
    using namespace std::chrono;
    // Cut to 32 bits, the time wraps about every 49.7 days.
    return static_cast<uint32_t>(
        duration_cast<std::chrono::milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

VirtualKeyboard::VirtualKeyboard(const SwaySession& session)
{
    display = wl_display_connect(session.socketPath().c_str());
    if (!display) {
        failure = "cannot connect to the compositor";
        return;
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &globals);
    // The compositor answers the roundtrip after announcing its globals, so announce has run for
    // them by the time this returns.
    wl_display_roundtrip(display);
    // The listener points at the local globals, so the registry must not outlive them; the objects
    // bound through it stay valid.
    wl_registry_destroy(registry);
    if (!globals.seat || !globals.manager) {
        failure = "the compositor has no seat or no virtual-keyboard protocol (wlroots only)";
        if (globals.seat)
            wl_proxy_destroy(reinterpret_cast<wl_proxy*>(globals.seat));
        if (globals.manager)
            wl_proxy_destroy(globals.manager);
        return;
    }
    // Opcode 0 is the manager's only request; the last null holds the place of the new object's
    // id.
    keyboard =
        wl_proxy_marshal_flags(globals.manager, 0, &keyboardInterface, 1, 0, globals.seat, nullptr);
    uint32_t size = 0;
    const int fd = keymapFile(size);
    if (fd < 0) {
        failure = "no keymap (is xkb-data installed?)";
    } else {
        wl_proxy_marshal_flags(keyboard, keymapRequest, nullptr, 1, 0,
                               WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, size);
        // libwayland duplicated the descriptor when it queued the request, so this copy can go.
        close(fd);
    }
    // The compositor keeps both; the test needs neither again.
    wl_proxy_destroy(globals.manager);
    wl_proxy_destroy(reinterpret_cast<wl_proxy*>(globals.seat));
    // Sends what is queued and waits, which brings out a protocol error here and not at the first
    // key. An earlier failure keeps its message.
    if (wl_display_roundtrip(display) < 0 && failure.empty())
        failure = "the compositor refused the virtual keyboard";
}

VirtualKeyboard::~VirtualKeyboard()
{
    // The keyboard's proxy must be destroyed while its display is still connected.
    if (keyboard)
        wl_proxy_marshal_flags(keyboard, destroyRequest, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
    if (display)
        wl_display_disconnect(display);
}

bool VirtualKeyboard::send(int evdevCode, bool pressed)
{
    // After a failure the keyboard or even the display may be null.
    if (!failure.empty())
        return false;
    // The code goes out without the 8 that xkb keycodes add: escape is 1 here and 9 in the keymap.
    wl_proxy_marshal_flags(
        keyboard, keyRequest, nullptr, 1, 0, milliseconds(), static_cast<uint32_t>(evdevCode),
        pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    // Waits until the compositor has handled the key; the program may still have to read it.
    return wl_display_roundtrip(display) >= 0;
}
