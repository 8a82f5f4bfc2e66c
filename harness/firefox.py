# The page in Debian's Firefox ESR, for the browser tests: one Firefox in a
# real window on a private Xvfb of its own (Mesa's llvmpipe behind it),
# driven through its built-in WebDriver BiDi on 127.0.0.1, with the same
# page interface as harness/browser.py's Chromium tabs. Needs Debian's
# python3-websocket and firefox-esr.
import base64
import json
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time

import browser
import websocket

HERE = os.path.dirname(os.path.abspath(__file__))
PRIVATE_XVFB = os.path.join(HERE, "..", "scripts", "private-xvfb")
WRAPPER_ERROR = 'Error: Permission denied to access property "length"'

# Quiet and offline: no first-run or update pages, no telemetry, no
# fetches of lists or add-ons, no connection beyond 127.0.0.1 (HTTP and TLS
# go to a proxy that refuses them; a SOCKS proxy too would move the
# protocol's own server from 127.0.0.1 to the name localhost), nothing restored from an earlier run. The
# renderer is named as the driver names it, not in Firefox's coarse words.
PREFS = {
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.page": 0,
    "browser.startup.homepage": "about:blank",
    "browser.startup.homepage_override.mstone": "ignore",
    "startup.homepage_welcome_url": "",
    "startup.homepage_welcome_url.additional": "",
    "browser.aboutwelcome.enabled": False,
    "browser.newtabpage.enabled": False,
    "browser.sessionstore.resume_from_crash": False,
    "browser.tabs.warnOnClose": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "datareporting.healthreport.uploadEnabled": False,
    "toolkit.telemetry.enabled": False,
    "toolkit.telemetry.unified": False,
    "toolkit.telemetry.archive.enabled": False,
    "app.update.auto": False,
    "app.update.enabled": False,
    "app.normandy.enabled": False,
    "app.shield.optoutstudies.enabled": False,
    "extensions.update.enabled": False,
    "extensions.getAddons.cache.enabled": False,
    "extensions.blocklist.enabled": False,
    "browser.safebrowsing.malware.enabled": False,
    "browser.safebrowsing.phishing.enabled": False,
    "browser.safebrowsing.downloads.enabled": False,
    "browser.search.update": False,
    "media.gmp-manager.updateEnabled": False,
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "network.dns.disablePrefetch": True,
    "network.prefetch-next": False,
    "network.http.speculative-parallel-limit": 0,
    "network.trr.mode": 5,
    "network.proxy.type": 1,
    "network.proxy.http": "127.0.0.1",
    "network.proxy.http_port": 1,
    "network.proxy.ssl": "127.0.0.1",
    "network.proxy.ssl_port": 1,
    "webgl.sanitize-unmasked-renderer": False,
}

# The key values of WebDriver's actions: Esc is a private-use code point.
KEYS = {"Escape": "\ue00c", "KeyP": "p", "KeyR": "r"}


class Browser:
    """One Firefox with a profile and a display of its own."""

    def __init__(self, prefs=None):
        self.folder = tempfile.mkdtemp(prefix="vantorel-firefox-")
        browser._scratch_directories.append(self.folder)
        self.xvfb = self.process = self.socket = self._drain = None
        self._said = []
        self._replies, self._events = {}, []
        self._next_id, self._closed = 0, False
        self._lock = threading.Condition()
        browser._live_browsers.append(self)
        try:
            self._start(dict(PREFS, **(prefs or {})))
        except BaseException:
            self.close()
            raise

    def _start(self, prefs):
        profile = os.path.join(self.folder, "profile")
        os.mkdir(profile)
        with open(os.path.join(profile, "user.js"), "w") as out:
            for name, value in prefs.items():
                out.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
        # A display of its own: several Firefox windows on one server would
        # take the focus from each other, and a page losing it releases keys.
        # Its screen leaves room for the page around the 800 x 600 canvas.
        # It lets in only clients with its cookie, kept in the run's folder.
        authority = os.path.join(self.folder, "Xauthority")
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            [PRIVATE_XVFB, str(write_end), authority, "-screen", "0", "1280x1024x24"],
            pass_fds=(write_end,), preexec_fn=browser._tie_to_parent,
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start for Firefox")
        # Firefox writes into HOME and the XDG folders: all are the run's.
        env = {k: v for k, v in os.environ.items() if k != "WAYLAND_DISPLAY"}
        env["DISPLAY"] = ":" + number
        env["XAUTHORITY"] = authority
        # A crash ends the run; no report window is left behind it.
        env["MOZ_CRASHREPORTER_DISABLE"] = "1"
        for name in ("HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                     "XDG_STATE_HOME", "XDG_RUNTIME_DIR"):
            env[name] = os.path.join(self.folder, name.lower())
            os.mkdir(env[name], 0o700)
        self.process = subprocess.Popen(
            ["firefox-esr", "--remote-debugging-port=0", "--profile", profile, "--no-remote",
             "about:blank"], env=env, preexec_fn=browser._tie_to_parent,
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        for line in self.process.stderr:
            line = line.decode(errors="replace").rstrip()
            self._said.append(line)
            address = re.search(r"WebDriver BiDi listening on (ws://127\.0\.0\.1:\d+)", line)
            if address:
                break
        else:
            raise RuntimeError("Firefox did not start:\n" + "\n".join(self._said[-20:]))
        # Read on, so that a full pipe never stops Firefox; kept, since its
        # words tell why a page went wrong.
        self._drain = threading.Thread(target=self._keep_stderr, daemon=True)
        self._drain.start()
        # Firefox refuses a handshake that names an origin.
        self.socket = websocket.create_connection(address.group(1) + "/session",
                                                  suppress_origin=True)
        threading.Thread(target=self._read, daemon=True).start()
        # The reply waits for Firefox's start-up, which on a loaded machine
        # takes a minute or more; the bound only ends a Firefox that hangs.
        self.version = self.send("session.new", {"capabilities": {}},
                                 timeout=240)["capabilities"]["browserVersion"]
        self.send("session.subscribe", {"events": ["log.entryAdded"]})

    def _keep_stderr(self):
        for line in self.process.stderr:
            self._said.append(line.decode(errors="replace").rstrip())

    def stderr(self):
        """What Firefox has written to standard error so far."""
        return "\n".join(self._said)

    def _read(self):
        try:
            while True:
                message = json.loads(self.socket.recv())
                with self._lock:
                    if "id" in message:
                        self._replies[message["id"]] = message
                    else:
                        self._events.append(message)
                    self._lock.notify_all()
        except (websocket.WebSocketException, OSError, ValueError):
            pass
        with self._lock:
            self._closed = True
            self._lock.notify_all()

    def send(self, method, params=None, timeout=30):
        with self._lock:
            self._next_id += 1
            ident = self._next_id
        self.socket.send(json.dumps({"id": ident, "method": method, "params": params or {}}))
        deadline = time.monotonic() + timeout
        with self._lock:
            while ident not in self._replies:
                left = deadline - time.monotonic()
                if left <= 0 or self._closed:
                    raise RuntimeError("no reply to %s" % method)
                self._lock.wait(left)
            reply = self._replies.pop(ident)
        if reply.get("type") == "error":
            raise RuntimeError("%s: %s: %s" % (method, reply["error"], reply.get("message")))
        return reply["result"]

    def log(self, context):
        """The page's log entries so far (console lines, uncaught errors)."""
        with self._lock:
            return [e["params"] for e in self._events if e["method"] == "log.entryAdded" and
                    e["params"].get("source", {}).get("context") == context]

    def new_tab(self):
        return Tab(self, self.send("browsingContext.create", {"type": "tab"})["context"])

    def close(self):
        if self not in browser._live_browsers:
            return
        browser._live_browsers.remove(self)
        if self.process:
            try:
                if not self.socket:
                    raise RuntimeError("no protocol to close it through")
                self.send("browser.close", timeout=10)
                self.process.wait(10)
            except (RuntimeError, OSError, websocket.WebSocketException,
                    subprocess.TimeoutExpired):
                self.process.kill()
                self.process.wait()
            if self._drain:
                self._drain.join()
            self.process.stderr.close()
        if self.socket:
            self.socket.close()
        if self.xvfb:
            # SIGTERM: Xvfb then removes its socket and lock file.
            self.xvfb.terminate()
            self.xvfb.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


def _value(remote):
    """A WebDriver BiDi remote value as Python's JSON-like value."""
    kind, value = remote["type"], remote.get("value")
    if kind in ("array", "set"):
        return [_value(v) for v in value]
    if kind in ("object", "map"):
        return {k if isinstance(k, str) else _value(k): _value(v) for k, v in value}
    if kind == "number" and isinstance(value, str):
        return float(value.replace("Infinity", "inf"))  # NaN, -0, Infinity
    if kind in ("string", "number", "boolean"):
        return value
    return None


class Tab:
    def __init__(self, firefox, context):
        self.browser, self.context = firefox, context

    def send(self, method, params=None, timeout=30):
        return self.browser.send(method, dict(params or {}, context=self.context), timeout)

    def evaluate(self, expression):
        result = self.browser.send("script.evaluate", {
            "expression": expression, "target": {"context": self.context},
            "awaitPromise": True, "resultOwnership": "none"})
        if result["type"] == "exception":
            raise RuntimeError("%s: %s" % (expression, result["exceptionDetails"]["text"]))
        return _value(result["result"])

    def open(self, url, before_load=None):
        if before_load:
            self.browser.send("script.addPreloadScript", {
                "functionDeclaration": "() => {\n%s\n}" % before_load,
                "contexts": [self.context]})
        self.send("browsingContext.navigate", {"url": url, "wait": "none"})

    def console(self):
        """Every console line of the page so far, as text."""
        return [e["text"] for e in self.browser.log(self.context) if e["type"] == "console"]

    def exceptions(self):
        """Every error the page left uncaught so far, as text, but the one
        Firefox ESR 140 raises now and then against the tests' own preloaded
        wrappers of the page's WebGL calls (seen only with those scripts,
        never in Firefox 153): not the page's."""
        return [e["text"] for e in self.browser.log(self.context)
                if e["type"] == "javascript" and e["text"] != WRAPPER_ERROR]

    wait_for = browser.Tab.wait_for
    output = browser.Tab.output
    exit_status = browser.Tab.exit_status
    quad_stats = browser.Tab.quad_stats
    tap = browser.Tab.tap

    def key(self, kind, name, auto_repeat=False):
        """kind is keyDown or keyUp; name Escape, KeyP or KeyR. A key
        pressed again while down is its auto-repeat."""
        self.send("input.performActions", {"actions": [{
            "type": "key", "id": "keyboard", "actions": [{"type": kind, "value": KEYS[name]}]}]})

    def pointer(self, kind, phase, x, y):
        """A finger (kind touch) or the left mouse button (kind mouse) at
        the page's point x, y: phase down, move (held) or up. WebDriver's
        actions have no way to cancel a touch."""
        steps = {"down": [{"type": "pointerMove", "x": x, "y": y},
                          {"type": "pointerDown", "button": 0}],
                 "move": [{"type": "pointerMove", "x": x, "y": y}],
                 "up": [{"type": "pointerUp", "button": 0}]}[phase]
        self.send("input.performActions", {"actions": [{
            "type": "pointer", "id": kind, "parameters": {"pointerType": kind},
            "actions": steps}]})

    def phone_screen(self):
        """Lays the page out on a phone's screen: 390 x 844 CSS pixels,
        three device pixels to one."""
        self.send("browsingContext.setViewport", {
            "viewport": {"width": 390, "height": 844}, "devicePixelRatio": 3})

    def screenshot(self, path):
        """The canvas as the page shows it, as a PNG file."""
        shot = self.send("browsingContext.captureScreenshot", {
            "clip": {"type": "box", "x": 0, "y": 0, "width": 800, "height": 600}})
        with open(path, "wb") as out:
            out.write(base64.b64decode(shot["data"]))

    def bring_to_front(self):
        self.send("browsingContext.activate")

    def close_page(self):
        """Closes the page as its window's close button would."""
        self.send("browsingContext.close", {"promptUnload": True})

    def close(self):
        self.send("browsingContext.close")


def renderer():
    """Firefox's version, and the WebGL 2 renderer it gives or None."""
    b = Browser()
    try:
        return b.version, b.new_tab().evaluate(browser.RENDERER_QUERY)
    finally:
        b.close()


if __name__ == "__main__":
    # harness/firefox.py: Firefox's version and the renderer behind its
    # WebGL 2, as the tests get them.
    version, name = renderer()
    print("firefox %s: %s" % (version, name or "no WebGL 2"))
