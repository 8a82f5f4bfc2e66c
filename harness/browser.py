# The page in Debian's Chromium, for the browser tests, the benchmark and
# scripts/run --web: a browser driven through the DevTools protocol over a
# pipe (no port), the page's interface (output, exit status, canvas pixels,
# keys) and variants of the page to serve (page_server.py serves them).
# Standard library only.
import atexit
import base64
import ctypes
import fcntl
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

import page_server

# The two renderers the page is tested on. SwiftShader needs no display;
# llvmpipe is reached through ANGLE's GL back end and needs an X server
# (DISPLAY), and Chromium blocklists it for WebGL 2 without the last flag.
RENDERERS = {
    "swiftshader": ["--headless=new", "--enable-unsafe-swiftshader"],
    "llvmpipe": ["--headless=new", "--use-angle=gl", "--ignore-gpu-blocklist"],
}

# Quiet and private: nothing fetched, nothing kept.
QUIET = ["--no-first-run", "--no-default-browser-check", "--disable-background-networking",
         "--disable-component-update", "--disable-sync", "--disable-quic",
         "--disable-features=Translate,MediaRouter", "--window-size=1024,768",
         "--remote-debugging-pipe"]

# What is still open or on disk when the process ends early (an
# interrupt, a failed assertion outside a test): closed and removed then.
_live_browsers = []
_scratch_directories = []


@atexit.register
def _clean_up():
    for b in list(_live_browsers):
        b.close()
    for d in _scratch_directories:
        shutil.rmtree(d, ignore_errors=True)


# SIGTERM (from a script's trap or a test runner) ends the process as an
# interrupt would, so the clean-up above runs.
signal.signal(signal.SIGTERM, signal.default_int_handler)

def page_variant(build, changes, packager):
    """A directory to serve: the build's page with its data package made
    again from the build's files, each path in changes left out (None) or
    replaced by the bytes given. The caller removes it."""
    directory = tempfile.mkdtemp(prefix="vantorel-page-")
    _scratch_directories.append(directory)
    # Copies: the server follows no links.
    for name in page_server.page_files(build):
        if name not in ("vantorel.data", "vantorel.data.js"):
            os.makedirs(os.path.dirname(os.path.join(directory, name)), exist_ok=True)
            shutil.copyfile(os.path.join(build, name), os.path.join(directory, name))
    files = os.path.join(directory, "files")
    packed = []
    for path in page_server.data_files(build):
        if path in changes and changes[path] is None:
            continue
        os.makedirs(os.path.dirname(os.path.join(files, path)), exist_ok=True)
        if path in changes:
            with open(os.path.join(files, path), "wb") as out:
                out.write(changes[path])
        else:
            shutil.copyfile(os.path.join(build, path), os.path.join(files, path))
        packed.append(path)
    subprocess.run([sys.executable, packager, "../vantorel.data", "--preload"] + packed +
                   ["--js-output=../vantorel.data.js"], cwd=files, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return directory


def _tie_to_parent():
    # Dies with the process that started it, even one killed outright.
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


class Browser:
    """One Chromium with a profile of its own, driven over the DevTools pipe."""

    def __init__(self, renderer, extra_flags=()):
        self.profile = tempfile.mkdtemp(prefix="vantorel-chromium-")
        _scratch_directories.append(self.profile)
        flags = RENDERERS[renderer] + QUIET + list(extra_flags) + [
            "--user-data-dir=" + os.path.join(self.profile, "profile"),
            "--crash-dumps-dir=" + os.path.join(self.profile, "crash")]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # Chromium refuses root otherwise
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()

        def in_child():
            _tie_to_parent()
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)

        # The pipe ends are moved to 3 and 4, the numbers Chromium reads and
        # writes; they are copied out of the way first. Kept open: the child
        # closes other descriptors after in_child has run.
        to_browser_r = _above(to_browser_r)
        from_browser_w = _above(from_browser_w)
        # Its own words on standard error are kept: they say why it could
        # not start, or why its GPU process went away.
        self._stderr = open(os.path.join(self.profile, "stderr.log"), "w+b")
        self.process = subprocess.Popen(
            ["chromium"] + flags + ["about:blank"], preexec_fn=in_child,
            pass_fds=(3, 4, to_browser_r, from_browser_w), env=_private_env(self.profile),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self._stderr)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self._next_id = 0
        self._closed = False
        self._replies = {}
        self._events = []
        self._lock = threading.Condition()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        _live_browsers.append(self)
        try:
            self.send("Browser.getVersion", timeout=60)
        except (RuntimeError, OSError):
            message = self._start_failure()
            self.close()
            raise StartError(message) from None

    def stderr(self):
        """What Chromium has written to standard error so far."""
        self._stderr.seek(0)
        return self._stderr.read().decode(errors="replace")

    def _start_failure(self):
        said = self.stderr().strip()
        text = "Chromium did not start"
        text += (": it said\n" + "\n".join("  " + line for line in said.splitlines()[-15:])
                 if said else " and said nothing.")
        if "sandbox" in said.lower():
            text += ("\nIts sandbox needs user namespaces, or else Debian's chromium-sandbox"
                     " package: install chromium-sandbox (scripts/install-deps web does), or allow"
                     " unprivileged user namespaces.")
        if "display" in said.lower() or "ozone" in said.lower():
            text += ("\nIt found no display: run it headless, or set DISPLAY to a running"
                     " X server (scripts/test --web starts a private Xvfb).")
        return text

    def _read(self):
        buffer = b""
        while True:
            chunk = os.read(self._from_browser, 65536)
            if not chunk:
                break
            buffer += chunk
            *messages, buffer = buffer.split(b"\0")
            with self._lock:
                for raw in messages:
                    message = json.loads(raw)
                    if "id" in message:
                        self._replies[message["id"]] = message
                    else:
                        self._events.append(message)
                self._lock.notify_all()
        with self._lock:
            self._closed = True
            self._lock.notify_all()

    def send(self, method, params=None, session=None, timeout=30):
        with self._lock:
            self._next_id += 1
            ident = self._next_id
        message = {"id": ident, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        with self._lock:
            while ident not in self._replies:
                left = deadline - time.monotonic()
                if left <= 0 or self._closed:
                    raise RuntimeError("no reply to %s" % method)
                self._lock.wait(left)
            reply = self._replies.pop(ident)
        if "error" in reply:
            raise RuntimeError("%s: %s" % (method, reply["error"]))
        return reply.get("result", {})

    def events(self, method, session=None):
        with self._lock:
            return [e["params"] for e in self._events
                    if e["method"] == method and (session is None or e.get("sessionId") == session)]

    def new_tab(self, url="about:blank"):
        target = self.send("Target.createTarget", {"url": url})["targetId"]
        session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})
        return Tab(self, target, session["sessionId"])

    def close(self):
        if self not in _live_browsers:
            return
        _live_browsers.remove(self)
        try:
            self.send("Browser.close", timeout=10)
            self.process.wait(10)
        except (RuntimeError, OSError, subprocess.TimeoutExpired):
            self.process.kill()
            self.process.wait()
        os.close(self._to_browser)
        self._stderr.close()
        shutil.rmtree(self.profile, ignore_errors=True)


def _private_env(folder):
    """The environment with every place Chromium and the libraries it loads
    write to (its crash reports, dconf, Mesa's shader cache, fontconfig's
    cache) in folder: with HOME unset they would go to fixed names in
    TMPDIR, often the shared /tmp. TMPDIR stays: Chromium's socket folder
    there has a name of its own and goes when Chromium ends, and a longer
    path to it would pass the 108 bytes a socket's path may have."""
    env = dict(os.environ)
    for name, below in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"),
                        ("XDG_CACHE_HOME", "cache"), ("XDG_DATA_HOME", "data"),
                        ("XDG_RUNTIME_DIR", "runtime")):
        env[name] = os.path.join(folder, below)
        os.mkdir(env[name], 0o700)
    return env


class StartError(RuntimeError):
    """Chromium could not start; the message holds its own reason."""


def _above(fd):
    moved = fcntl.fcntl(fd, fcntl.F_DUPFD, 10)
    os.close(fd)
    return moved


class Tab:
    def __init__(self, browser, target, session):
        self.browser, self.target, self.session = browser, target, session
        self.send("Page.enable")
        self.send("Runtime.enable")

    def send(self, method, params=None, timeout=30):
        return self.browser.send(method, params, self.session, timeout)

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True})
        if "exceptionDetails" in result:
            raise RuntimeError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def open(self, url, before_load=None):
        if before_load:
            self.send("Page.addScriptToEvaluateOnNewDocument", {"source": before_load})
        self.send("Page.navigate", {"url": url})

    def console(self):
        """Every console line of the page so far, as text."""
        return [" ".join(str(a.get("value", a.get("description", ""))) for a in e["args"])
                for e in self.browser.events("Runtime.consoleAPICalled", self.session)]

    def wait_for(self, expression, seconds=30):
        """The expression's value once it is neither null nor false."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            value = self.evaluate(expression)
            if value not in (None, False):
                return value
            time.sleep(0.05)
        raise AssertionError("not within %s s: %s" % (seconds, expression))

    def output(self):
        return self.evaluate("document.getElementById('output').textContent")

    def exit_status(self):
        """The program's exit status, or None while it runs."""
        value = self.evaluate("document.body ? document.body.dataset.exitStatus : undefined")
        return None if value is None else int(value)

    def key(self, kind, name, auto_repeat=False):
        """kind is keyDown or keyUp; name Escape, KeyP or KeyR."""
        codes = {"Escape": ("Escape", 27), "KeyP": ("p", 80), "KeyR": ("r", 82)}
        key, code = codes[name]
        self.send("Input.dispatchKeyEvent", {
            "type": kind, "key": key, "code": name, "windowsVirtualKeyCode": code,
            "nativeVirtualKeyCode": code, "autoRepeat": auto_repeat})

    def tap(self, name):
        self.key("keyDown", name)
        self.key("keyUp", name)

    def pointer(self, kind, phase, x, y):
        """A finger (kind touch) or the left mouse button (kind mouse) at
        the page's point x, y: phase down, move (held), up, or cancel (touch only)."""
        if kind == "touch":
            types = {"down": "touchStart", "move": "touchMove", "up": "touchEnd",
                     "cancel": "touchCancel"}
            points = [{"x": x, "y": y}] if phase in ("down", "move") else []
            self.send("Input.dispatchTouchEvent", {"type": types[phase], "touchPoints": points})
            return
        types = {"down": "mousePressed", "move": "mouseMoved", "up": "mouseReleased"}
        self.send("Input.dispatchMouseEvent", {
            "type": types[phase], "x": x, "y": y, "button": "left" if phase != "move" else "none",
            "buttons": 1 if phase != "up" else 0, "clickCount": 1 if phase != "move" else 0})

    def quad_stats(self):
        """The drawn quad's shares (dict), or None once the context is gone."""
        return self.evaluate(_QUAD_STATS)

    def phone_screen(self):
        """Lays the page out as a phone's browser does: 390 x 844 CSS
        pixels, three device pixels to one, taking the page's viewport."""
        self.send("Emulation.setDeviceMetricsOverride", {
            "width": 390, "height": 844, "deviceScaleFactor": 3, "mobile": True})

    def screenshot(self, path):
        """The canvas as the page shows it, as a PNG file."""
        x, y = self.evaluate("(c => { c.scrollIntoView({block: 'center'});"
                             " const r = c.getBoundingClientRect(); return [r.x + scrollX,"
                             " r.y + scrollY]; })(document.getElementById('canvas'))")
        shot = self.send("Page.captureScreenshot", {
            "format": "png",
            "clip": {"x": x, "y": y, "width": 800, "height": 600, "scale": 1}})
        with open(path, "wb") as out:
            out.write(base64.b64decode(shot["data"]))

    def bring_to_front(self):
        self.send("Page.bringToFront")

    def close_page(self):
        """Closes the page as its window's close button would."""
        self.send("Page.close")

    def exceptions(self):
        """Every error the page left uncaught so far, as text."""
        return [e["exceptionDetails"].get("exception", {}).get("description")
                for e in self.browser.events("Runtime.exceptionThrown", self.session)]

    def close(self):
        self.browser.send("Target.closeTarget", {"targetId": self.target})


# The quad's pixels in the lower-right quarter of the frame just drawn, read
# back in the page right after the program's frame callback (the second
# animation frame from now runs after the program's, which was scheduled
# first), and summed up there: how many differ from the clear colour by
# more than 2 (a unit of rounding and then some), and shares of those as in
# the desktop's end-to-end tests. Null once the program's context is gone.
_QUAD_STATS = """new Promise(resolve => requestAnimationFrame(() => requestAnimationFrame(() => {
  const gl = Module.ctx;
  if (!gl || gl.isContextLost() || gl.drawingBufferWidth < 800) { resolve(null); return; }
  const px = new Uint8Array(400 * 300 * 4);
  gl.readPixels(400, 0, 400, 300, gl.RGBA, gl.UNSIGNED_BYTE, px);
  const clear = [0.2 * 255, 0.3 * 255, 0.3 * 255];
  let covered = 0, white = 0, dark = 0, purple = 0, lit = 0;
  const sum = [0, 0, 0];
  for (let i = 0; i < px.length; i += 4) {
    const r = px[i], g = px[i + 1], b = px[i + 2];
    if (Math.abs(r - clear[0]) <= 2 && Math.abs(g - clear[1]) <= 2 && Math.abs(b - clear[2]) <= 2)
      continue;
    ++covered;
    const low = Math.min(r, g, b), high = Math.max(r, g, b);
    white += low >= 200;
    dark += high < 100;
    purple += r > 100 && b > 150 && g < 100;
    lit += high > 60;
    sum[0] += r; sum[1] += g; sum[2] += b;
  }
  const share = n => covered ? n / covered : 0;
  resolve({covered, white: share(white), dark: share(dark), purple: share(purple),
           lit: share(lit), mean: sum.map(share)});
})))"""


# The WebGL 2 renderer a page gets, or null.
RENDERER_QUERY = (
    "(() => { const gl = document.createElement('canvas').getContext('webgl2');"
    " if (!gl) return null; const info = gl.getExtension('WEBGL_debug_renderer_info');"
    " return gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER); })()")


def renderer(name):
    """The WebGL 2 renderer Chromium gives with the named flags, or None."""
    b = Browser(name)
    try:
        return b.new_tab().evaluate(RENDERER_QUERY)
    finally:
        b.close()


if __name__ == "__main__":
    # harness/browser.py NAME...: the renderer behind each, as the tests get it.
    import sys
    for name in sys.argv[1:]:
        try:
            print("%s: %s" % (name, renderer(name) or "no WebGL 2"))
        except StartError as error:
            sys.exit(str(error))
