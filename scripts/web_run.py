# scripts/run --web, once the page is built: serves BUILD on 127.0.0.1 and
# prints the address. With a display it serves until interrupted; without
# one it opens the page in headless Chromium (SwiftShader), waits one turn
# of the quad, saves a screenshot of the canvas, presses Esc and exits with
# the program's exit status. Says everything on standard error but the
# program's own output, which it passes on as it comes. With --held-clock
# the page's clock is held for the screenshot, at exactly one turn
# (scripts/pictures, for docs/browser.png).
#   web_run.py BUILD [SCREENSHOT [--held-clock]]
import math
import os
import signal
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import browser  # noqa: E402
import page_server  # noqa: E402

# A closed terminal ends it as an interrupt does (SIGTERM too, in browser):
# the browser, its profile and the server go with it.
signal.signal(signal.SIGHUP, signal.default_int_handler)


def say(text):
    print(text, file=sys.stderr, flush=True)


def main():
    build = sys.argv[1]
    server = page_server.Server(build, page_server.page_files(build))
    address = server.url + "vantorel.html"
    say("Serving %s at %s (this machine only)." % (build, address))
    if len(sys.argv) < 3:
        say("Open that address in a browser with WebGL 2; Ctrl-C ends serving.")
        try:
            while True:
                time.sleep(3600)
        except KeyboardInterrupt:
            return 0
    screenshot = sys.argv[2]
    held = sys.argv[3:] == ["--held-clock"]
    say("No display: opening it in headless Chromium (SwiftShader) for one turn of the quad"
        " (%.3f seconds)." % TURN)
    try:
        chromium = browser.Browser("swiftshader")
    except browser.StartError as error:
        say(str(error))
        server.close()
        return 1
    try:
        tab = chromium.new_tab()
        tab.open(address, HOLD_CLOCK if held else NOTE_START)
        shown = 0
        # Its first frames, or its end if it failed to start.
        tab.wait_for("(o => o && (o.textContent.length > 0 || document.body.dataset.exitStatus"
                     " !== undefined))(document.getElementById('output'))", 60)
        if held:
            tab.evaluate(TURN_CLOCK)
        else:
            shown = show_output(tab, shown)
            tab.evaluate(AFTER_A_TURN)
        status = tab.exit_status()
        if status is None:
            tab.screenshot(screenshot)
            say("Screenshot: %s (open it with any image viewer)." % screenshot)
            shown = show_output(tab, shown)
            tab.tap("Escape")
            say("Pressed Esc.")
            try:
                tab.wait_for("document.body.dataset.exitStatus !== undefined", 10)
            except AssertionError:
                say("Vantorel did not end within 10 seconds of Esc.")
            status = tab.exit_status()
        show_output(tab, shown)
        if status is None:
            return 1
        say("Vantorel exited with status %d." % status)
        return status & 255
    finally:
        chromium.close()
        server.close()


# The quad turns one radian per second of the program's clock: a whole turn
# in, both images point up again, as in the desktop's screenshot.
TURN = 2 * math.pi

# The page's clock held still from the start (the program's reads 0), then
# moved on by exactly one turn: the same picture, byte for byte, every run.
HOLD_CLOCK = "(() => { let now = 0; performance.now = () => now;" \
             " window.turnHeldClock = () => { now = %r; }; })();" % (TURN * 1000)
# The program's clock starts at its glfwInit, the first reading of the
# page's clock once the page shows it running. One turn after that the
# page's clock stops, at a whole turn, for the screenshot, which would
# otherwise catch a later frame on a busy machine.
NOTE_START = """(() => { const real = performance.now.bind(performance); let held = null;
  performance.now = () => {
    if (held !== null) return held;
    const now = real(), status = document.getElementById("status");
    if (window.programStart === undefined && status && status.textContent === "running")
      window.programStart = now;
    return now;
  };
  window.holdClockAfter = (ms, resolve) => { const frame = () => {
    if (document.body.dataset.exitStatus !== undefined) return resolve(true);
    if (real() - programStart < ms) return requestAnimationFrame(frame);
    held = programStart + ms;
    requestAnimationFrame(() => requestAnimationFrame(() => resolve(true))); }; frame(); };
})();"""
AFTER_A_TURN = "new Promise(resolve => holdClockAfter(%r, resolve))" % (TURN * 1000)
TURN_CLOCK = """new Promise(resolve => { turnHeldClock();
  requestAnimationFrame(() => requestAnimationFrame(() => resolve(true))); })"""


def show_output(tab, shown):
    """Writes what the program has printed since shown characters; returns
    how many it has printed now."""
    text = tab.output()
    sys.stdout.write(text[shown:])
    sys.stdout.flush()
    return len(text)


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        sys.exit(130)  # stopped: the browser and the server are closed, nothing more to say
