# scripts/run --web, once the page is built: serves BUILD on 127.0.0.1 and
# prints the address. With a display it serves until interrupted; without
# one it opens the page in headless Chromium (SwiftShader), waits for the
# first frames, saves a screenshot of the canvas, presses Esc and exits
# with the program's exit status. Says everything on standard error but the
# program's own output.
#   web_run.py BUILD [SCREENSHOT]
import os
import signal
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import browser  # noqa: E402

# A closed terminal ends it as an interrupt does (SIGTERM too, in browser):
# the browser, its profile and the server go with it.
signal.signal(signal.SIGHUP, signal.default_int_handler)


def say(text):
    print(text, file=sys.stderr, flush=True)


def main():
    build = sys.argv[1]
    server = browser.Server(build)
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
    seconds = 3
    say("No display: opening it for %d seconds in headless Chromium (SwiftShader)." % seconds)
    chromium = browser.Browser("swiftshader")
    try:
        tab = chromium.new_tab()
        tab.open(address)
        # Its first frames, or its end if it failed to start.
        tab.wait_for("(o => o && (o.textContent.length > 0 || document.body.dataset.exitStatus"
                     " !== undefined))(document.getElementById('output'))", 60)
        time.sleep(seconds)
        status = tab.exit_status()
        if status is None:
            tab.screenshot(screenshot)
            say("Screenshot: %s (open it with any image viewer)." % screenshot)
            tab.tap("Escape")
            say("Pressed Esc.")
            try:
                tab.wait_for("document.body.dataset.exitStatus !== undefined", 10)
            except AssertionError:
                say("Vantorel did not end within 10 seconds of Esc.")
            status = tab.exit_status()
        sys.stdout.write(tab.output())
        if status is None:
            return 1
        say("Vantorel exited with status %d." % status)
        return status & 255
    finally:
        chromium.close()
        server.close()


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        sys.exit(130)  # stopped: the browser and the server are closed, nothing more to say
