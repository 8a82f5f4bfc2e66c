# End-to-end tests of the page in Debian's Chromium, driven through the
# DevTools protocol, and in Debian's Firefox, driven through WebDriver BiDi:
# the real program as the browser runs it, its output read from the page,
# keys sent as the browser's own key events, and the frame's pixels read
# back right after the program drew it. Each case runs in the engine named
# by VANTOREL_ENGINE (chromium, harness/browser.py, on the renderer named
# by VANTOREL_RENDERER; or firefox, harness/firefox.py), against the page
# built in VANTOREL_WEB_BUILD.
#   page_test.py --list      prints the classes of cases, one a line, for CTest
#   page_test.py NAME...     runs them, or single cases (unittest names);
#                            exits with 77 when every case was skipped
import contextlib
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "harness"))
import browser  # noqa: E402
import firefox  # noqa: E402
import page_server  # noqa: E402

BUILD = os.environ.get("VANTOREL_WEB_BUILD", "")
ENGINE = os.environ.get("VANTOREL_ENGINE", "chromium")
RENDERER = os.environ.get("VANTOREL_RENDERER", "swiftshader")
PACKAGER = os.environ.get("VANTOREL_FILE_PACKAGER",
                          "/usr/share/emscripten/tools/file_packager.py")

# Records the calls the shut-down makes and the program's exit (each time
# the status is written), on the console, where they outlive a page that
# is closing: the canvas width shows whether glfwTerminate, which shrinks
# it to 1, has run yet.
WATCH_SHUT_DOWN = """(() => {
  const proto = WebGL2RenderingContext.prototype;
  for (const name of ["deleteVertexArray", "deleteBuffer"]) {
    const real = proto[name];
    proto[name] = function (...args) {
      console.log("call " + name + " canvas " + this.canvas.width);
      return real.apply(this, args);
    };
  }
  document.addEventListener("DOMContentLoaded", () => {
    new MutationObserver(records => records.forEach(() => console.log("exit " +
        document.body.dataset.exitStatus + " canvas " + document.getElementById("canvas").width)))
      .observe(document.body, {attributes: true, attributeFilter: ["data-exit-status"]});
  });
})();"""

# Firefox ESR 140 now and then reports an uncaught 'Permission denied to
# access property "length"' once the shut-down has written the lines above
# (3 closes of 8 with them, none of 8 without; never in Firefox 153):
# there a watched page is judged for uncaught errors up to its shut-down.
ERRORS_JUDGED_AFTER_SHUT_DOWN = ENGINE != "firefox"

SHUT_DOWN = ["call deleteVertexArray canvas 800"] + ["call deleteBuffer canvas 800"] * 4 + [
    "exit 0 canvas 1"]

# Counts the draw calls made once a press of Esc has reached the page, in
# window.drawsAfterEscape: the listener, registered before the program's,
# runs before its key callback.
COUNT_DRAWS_AFTER_ESCAPE = """(() => {
  let pressed = false;
  window.drawsAfterEscape = 0;
  addEventListener("keydown", e => { pressed = pressed || e.code === "Escape"; }, true);
  const proto = WebGL2RenderingContext.prototype;
  for (const name of ["drawElements", "drawArrays"]) {
    const real = proto[name];
    proto[name] = function (...args) {
      window.drawsAfterEscape += pressed;
      return real.apply(this, args);
    };
  }
})();"""

# Keeps the last matrix the program uploaded (its only one, the quad's
# transform), in window.lastTransform as rows.
WATCH_TRANSFORM = """(() => {
  const proto = WebGL2RenderingContext.prototype;
  const real = proto.uniformMatrix4fv;
  proto.uniformMatrix4fv = function (location, transpose, data, offset = 0) {
    const m = data.subarray(offset, offset + 16);
    window.lastTransform = [0, 1, 2, 3].map(r => [0, 1, 2, 3].map(c =>
      transpose ? m[4 * r + c] : m[4 * c + r]));
    return real.apply(this, arguments);
  };
})();"""

# The quad's outlines in the frame just drawn (read back as quad_pixels does)
# sampled along each of the lines wireframe mode draws: its four sides and the
# diagonal from vertex 1 (bottom right) to vertex 3 (top left), placed by the
# matrix the frame was drawn with. For each line, at how many of its 8 points
# anything is drawn within 2 pixels, the width of a driver's choice of pixels.
OUTLINE_LINES = """new Promise(resolve => requestAnimationFrame(() => requestAnimationFrame(() => {
  const gl = Module.ctx, m = window.lastTransform;
  const px = new Uint8Array(400 * 300 * 4);
  gl.readPixels(400, 0, 400, 300, gl.RGBA, gl.UNSIGNED_BYTE, px);
  const clear = [0.2 * 255, 0.3 * 255, 0.3 * 255];
  const drawn = (x, y) => {
    const i = (y * 400 + x - 400) * 4;
    return x >= 400 && x < 800 && y >= 0 && y < 300 &&
      [0, 1, 2].some(c => Math.abs(px[i + c] - clear[c]) > 2);
  };
  const corner = [[0.5, 0.5], [0.5, -0.5], [-0.5, -0.5], [-0.5, 0.5]].map(([x, y]) =>
    [(m[0][0] * x + m[0][1] * y + m[0][3] + 1) * 400,
     (m[1][0] * x + m[1][1] * y + m[1][3] + 1) * 300]);
  resolve([[0, 1], [1, 2], [2, 3], [3, 0], [1, 3]].map(([a, b]) => {
    let hits = 0;
    for (let k = 1; k <= 8; ++k) {
      const t = 0.1 * k + 0.05;
      const x = Math.floor(corner[a][0] + t * (corner[b][0] - corner[a][0]));
      const y = Math.floor(corner[a][1] + t * (corner[b][1] - corner[a][1]));
      let near = false;
      for (let dy = -2; dy <= 2; ++dy)
        for (let dx = -2; dx <= 2; ++dx)
          near = near || drawn(x + dx, y + dy);
      hits += near;
    }
    return hits;
  }));
})))"""
OUTLINE_LINE_NAMES = ("right side", "bottom side", "left side", "top side", "diagonal")

# The desktop's read message, word for word (its C++ library's wording).
READ_MESSAGE = "ERROR::SHADER::FILE_NOT_SUCCESSFULLY_READ: basic_ios::clear: iostream error\n"


# The tests' one judge of a picture, built for this machine beside the page.
PICTURE_JUDGE = os.path.join(BUILD, "test-tools", "picture_judge")


def judge(tab):
    """The judge's verdict on the frame just drawn: its picture, whether the
    quad is filled, its shares; None once the program's context is gone."""
    rgb = tab.quad_pixels()
    if rgb is None:
        return None
    verdict = subprocess.run([PICTURE_JUDGE], input=b"P6 400 300 255\n" + rgb,
                             stdout=subprocess.PIPE, check=True).stdout
    return json.loads(verdict)


def picture(verdict):
    return "no context" if verdict is None else verdict["picture"]


# The tests' one catalogue of image files, built for this machine beside
# the page too.
MAKE_TEST_IMAGE = os.path.join(BUILD, "test-tools", "make_test_image")


def test_image(name):
    """The bytes of the catalogue's image of that name."""
    with tempfile.TemporaryDirectory(prefix="vantorel-image-") as folder:
        path = os.path.join(folder, name)
        subprocess.run([MAKE_TEST_IMAGE, name, path], check=True)
        with open(path, "rb") as f:
            return f.read()


def close_unless_closed(tab):
    try:
        tab.close()
    except RuntimeError:
        pass  # the browser no longer knows it: closed already


class PageTest(unittest.TestCase):
    # What a case changes in the browser: Chromium's flags, Firefox's prefs.
    flags = ()
    prefs = {}
    # The cases of a class run in one process and share one browser: a
    # Firefox takes about 7 s of CPU to start, a Chromium on llvmpipe 3.
    # Each case has tabs of its own, closed after it; after a case that
    # failed, which may leave the browser in any state, the next case gets a
    # new one.
    shared_browser = None

    @classmethod
    def end_shared_browser(cls):
        if cls.shared_browser:
            cls.shared_browser.close()
            cls.shared_browser = None

    @classmethod
    def tearDownClass(cls):
        cls.end_shared_browser()

    def run(self, result=None):
        problems = len(result.failures) + len(result.errors) if result else 0
        super().run(result)
        if result and len(result.failures) + len(result.errors) > problems:
            self.end_shared_browser()
        return result

    def setUp(self):
        if ENGINE != "firefox" and RENDERER == "llvmpipe" and not os.environ.get("DISPLAY"):
            self.skipTest("llvmpipe through ANGLE's GL needs an X server: no DISPLAY")
        if not self.shared_browser:
            type(self).shared_browser = (firefox.Browser(self.prefs) if ENGINE == "firefox" else
                                         browser.Browser(RENDERER, self.flags))
        self.browser = self.shared_browser

    def new_tab(self):
        """A tab of the case's own, closed after the case unless closed by then."""
        tab = self.browser.new_tab()
        self.addCleanup(close_unless_closed, tab)
        return tab

    def open(self, changes=None, before_load=None, phone_screen=False):
        """Serves the page (with its data package changed, if asked) in a
        new tab, laid out on a phone's screen from the start if asked;
        returns the tab once the program has printed something or ended."""
        directory = BUILD
        if changes is not None:
            directory = browser.page_variant(BUILD, changes, PACKAGER)
            self.addCleanup(shutil.rmtree, directory, True)
        server = page_server.Server(directory, page_server.page_files(directory))
        self.addCleanup(server.close)
        tab = self.new_tab()
        # A page in the background draws nothing.
        tab.bring_to_front()
        if phone_screen:
            tab.phone_screen()
        tab.open(server.url + "vantorel.html", before_load)
        # The page may still be the blank one, or parsed only in part.
        tab.wait_for("(o => o && (o.textContent.length > 0 || document.body.dataset.exitStatus"
                     " !== undefined))(document.getElementById('output'))")
        return tab

    @contextlib.contextmanager
    def tab(self, changes):
        """open() for one row of a table: the tab is closed after the row."""
        tab = self.open(changes)
        try:
            yield tab
        finally:
            tab.close()

    def expect_picture(self, tab, expected, seconds=30):
        deadline = time.monotonic() + seconds
        while True:
            s = judge(tab)
            if picture(s) == expected:
                return s
            # A program that has ended draws nothing more: said at once, with
            # the page's status, the canvas's size (no frame is read from a
            # drawing buffer smaller than 800 x 600) and the browser's own
            # words, which tell why.
            if time.monotonic() > deadline or tab.exit_status() is not None:
                self.fail("no %s within %s s; last frame: %s (%s); the page: %s; the canvas:"
                          " %s; the browser said: %s" % (
                              expected, seconds, s, picture(s),
                              tab.evaluate("document.getElementById('status').textContent"),
                              tab.evaluate("(c => c.width + ' x ' + c.height)"
                                           "(document.getElementById('canvas'))"),
                              self.browser.stderr()[-2000:]))

    def expect_picture_stays(self, tab, expected, seconds, during=None):
        """Proves an absence: every frame read for the whole time is the
        expected picture; during() runs between the reads."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            s = judge(tab)
            self.assertEqual(picture(s), expected, s)
            if during:
                during()

    def expect_no_uncaught_exception(self, tab):
        self.assertEqual(tab.exceptions(), [])

    def expect_exit(self, tab, status, seconds=30):
        tab.wait_for("document.body.dataset.exitStatus !== undefined", seconds)
        self.assertEqual(tab.exit_status(), status)


# What the page shows people: its status line, its problem note (null
# while hidden), and whether the end panel stands in the canvas's place.
PAGE_STATE = """(() => {
  const problem = document.getElementById("problem");
  const ended = document.getElementById("ended");
  const box = ended.getBoundingClientRect();
  return {status: document.getElementById("status").textContent,
          problem: problem.hidden ? null : problem.textContent,
          ended: getComputedStyle(ended).display !== "none" &&
                 getComputedStyle(canvas).visibility === "hidden" &&
                 box.width > 300 && Math.abs(box.width / box.height - 4 / 3) < 0.01 &&
                 ended.textContent === document.getElementById("status").textContent,
          buttons: [...document.querySelectorAll("#controls button")].map(b => !b.disabled)};
})()"""


def button_centre(tab, key):
    """The page's point at the middle of the button for key, scrolled into view."""
    return tab.evaluate("(b => { b.scrollIntoView({block: 'center'});"
                        " const r = b.getBoundingClientRect();"
                        " return [r.x + r.width / 2, r.y + r.height / 2]; })"
                        "(document.querySelector('#controls [data-key=%s]'))" % key)


class Running(PageTest):
    def test_version_line_alone_one_canvas_focused(self):
        tab = self.open()
        self.expect_picture(tab, "both images")
        out = tab.output()
        self.assertEqual(out.count("\n"), 1, out)
        self.assertTrue(out.endswith("\n") and len(out) > 1, out)
        self.assertEqual(tab.console(), [out[:-1]])
        self.assertEqual(tab.evaluate(
            "[document.querySelectorAll('canvas').length, canvas.width, canvas.height,"
            " document.activeElement === canvas]"), [1, 800, 600, True])
        self.assertIsNone(tab.exit_status())
        self.expect_no_uncaught_exception(tab)

    def test_the_page_names_the_program_and_its_keys_and_follows_it_to_its_end(self):
        tab = self.open()
        self.expect_picture(tab, "both images")
        self.assertEqual(tab.evaluate("document.querySelector('h1').textContent"), "Vantorel")
        words = tab.evaluate("document.body.innerText")
        for said in ("textured quad", "WebGL 2", "next rendering type", "outlines while held",
                     "end the program", "The keys R, P and Esc"):
            self.assertIn(said, words)
        self.assertEqual(tab.evaluate(PAGE_STATE), {"status": "running", "problem": None,
                                                    "ended": False, "buttons": [True] * 3})
        tab.tap("Escape")
        self.expect_exit(tab, 0)
        self.assertEqual(tab.evaluate(PAGE_STATE), {
            "status": "ended (status 0): reload to run again", "problem": None, "ended": True,
            "buttons": [False] * 3})

    # Both ways the runtime may size the drawing buffer to the canvas's
    # layout: when the window is made, and when the device pixel ratio
    # changes under a running page.
    def test_on_a_phone_screen_the_canvas_fits_the_width_and_draws_800_by_600(self):
        for first in (True, False):
            with self.subTest("phone screen %s the page loads" % ("before" if first else "after")):
                tab = self.open(phone_screen=first)
                if not first:
                    tab.phone_screen()
                self.expect_picture(tab, "both images")
                self.assertEqual(tab.evaluate(
                    "(r => [innerWidth, r.right <= innerWidth, Math.round(r.width * 3 / 4) ==="
                    " Math.round(r.height), canvas.width, canvas.height])"
                    "(canvas.getBoundingClientRect())"), [390, True, True, 800, 600])
                tab.close()

    # Each way a press on a button ends: lifted, the pointer leaving the
    # button (a mouse; a finger is held by its button until lifted), and a
    # touch the browser cancels (a case of its own: Firefox cannot be made
    # to cancel one).
    def test_the_buttons_press_the_keys_by_touch_and_by_mouse(self):
        for kind, release in [("mouse", "up"), ("mouse", "leave"), ("touch", "up")]:
            with self.subTest("%s, P released by %s" % (kind, release)):
                self.press_the_buttons(kind, release)

    def test_a_touch_the_browser_cancels_releases_the_button(self):
        if ENGINE == "firefox":
            self.skipTest("WebDriver BiDi's input actions have no way to cancel a touch")
        self.press_the_buttons("touch", "cancel")

    def press_the_buttons(self, kind, release):
        """R, then P released as named, then Esc, on the page's buttons."""
        with self.tab(None) as tab:
            self.expect_picture(tab, "both images")
            r = button_centre(tab, "KeyR")
            tab.pointer(kind, "down", *r)
            self.expect_picture(tab, "vertex colours")
            # Held, it steps no further; lifted, neither.
            self.expect_picture_stays(tab, "vertex colours", 0.5)
            tab.pointer(kind, "up", *r)
            self.expect_picture_stays(tab, "vertex colours", 0.3)
            p = button_centre(tab, "KeyP")
            tab.pointer(kind, "down", *p)
            self.expect_picture(tab, "outlines")
            self.expect_picture_stays(tab, "outlines", 0.5)
            if release == "leave":
                tab.pointer(kind, "move", p[0], p[1] - 200)
                self.expect_picture(tab, "vertex colours")
                tab.pointer(kind, "up", p[0], p[1] - 200)
            else:
                tab.pointer(kind, release, *p)
                self.expect_picture(tab, "vertex colours")
            # The keyboard still reaches the program.
            self.assertTrue(tab.evaluate("document.activeElement === canvas"))
            e = button_centre(tab, "Escape")
            tab.pointer(kind, "down", *e)
            tab.pointer(kind, "up", *e)
            self.expect_exit(tab, 0)

    def test_r_steps_through_the_three_rendering_types_and_back(self):
        tab = self.open()
        first = self.expect_picture(tab, "both images")
        tab.tap("KeyR")
        second = self.expect_picture(tab, "vertex colours")
        tab.tap("KeyR")
        self.expect_picture(tab, "tinted image")
        tab.tap("KeyR")
        again = self.expect_picture(tab, "both images")
        for c in range(3):
            self.assertAlmostEqual(again["mean"][c], first["mean"][c], delta=6)
        # Blended red, green, blue and yellow average to (1/2, 2/3, 1/6).
        for c, mean in enumerate((127.5, 170, 42.5)):
            self.assertAlmostEqual(second["mean"][c], mean, delta=8)

    def test_r_held_steps_once_its_auto_repeat_changes_nothing(self):
        tab = self.open()
        self.expect_picture(tab, "both images")
        tab.key("keyDown", "KeyR")
        self.expect_picture(tab, "vertex colours")
        self.expect_picture_stays(tab, "vertex colours", 1.0,
                                  lambda: tab.key("keyDown", "KeyR", auto_repeat=True))
        tab.key("keyUp", "KeyR")
        self.expect_picture_stays(tab, "vertex colours", 0.3)

    def test_p_held_shows_outlines_through_its_repeats_and_its_release_fills_again(self):
        tab = self.open(before_load=WATCH_TRANSFORM)
        self.expect_picture(tab, "both images")
        tab.key("keyDown", "KeyP")
        self.expect_picture(tab, "outlines")
        # Every side of both triangles, not only a count of pixels.
        self.assertEqual(dict(zip(OUTLINE_LINE_NAMES, tab.evaluate(OUTLINE_LINES))),
                         dict.fromkeys(OUTLINE_LINE_NAMES, 8))
        self.expect_picture_stays(tab, "outlines", 1.0,
                                  lambda: tab.key("keyDown", "KeyP", auto_repeat=True))
        tab.key("keyUp", "KeyP")
        self.expect_picture(tab, "both images")

    def test_p_held_while_the_focus_moves_to_another_frame_of_the_page_fills_again(self):
        tab = self.open()
        tab.key("keyDown", "KeyP")
        self.expect_picture(tab, "outlines")
        tab.evaluate("const frame = document.createElement('iframe');"
                     " document.body.appendChild(frame); frame.contentWindow.focus();")
        self.expect_picture(tab, "both images")

    def test_p_held_while_the_focus_moves_to_another_tab_fills_again(self):
        tab = self.open()
        tab.key("keyDown", "KeyP")
        self.expect_picture(tab, "outlines")
        # A hidden page draws nothing: the picture is read once it is back.
        other = self.new_tab()
        other.bring_to_front()
        tab.bring_to_front()
        self.expect_picture(tab, "both images")

    def test_escape_acts_on_its_press_only_and_shuts_down_in_order_with_status_zero(self):
        tab = self.open(before_load=WATCH_SHUT_DOWN + COUNT_DRAWS_AFTER_ESCAPE)
        self.expect_picture(tab, "both images")
        # A release with nothing pressed, then a press held down and never
        # let go: a program that closed on the release would not end.
        self.expect_picture_stays(tab, "both images", 0.5, lambda: tab.key("keyUp", "Escape"))
        if not ERRORS_JUDGED_AFTER_SHUT_DOWN:
            self.expect_no_uncaught_exception(tab)
        tab.key("keyDown", "Escape")
        self.expect_exit(tab, 0)
        self.assertEqual(tab.console()[1:], SHUT_DOWN)
        # The frame after the press is the shut-down, not one more picture.
        self.assertEqual(tab.evaluate("window.drawsAfterEscape"), 0)
        if ERRORS_JUDGED_AFTER_SHUT_DOWN:
            self.expect_no_uncaught_exception(tab)

    def test_closing_the_page_shuts_down_in_order_with_status_zero(self):
        tab = self.open(before_load=WATCH_SHUT_DOWN)
        self.expect_picture(tab, "both images")
        if not ERRORS_JUDGED_AFTER_SHUT_DOWN:
            self.expect_no_uncaught_exception(tab)
        tab.close_page()
        deadline = time.monotonic() + 30
        while tab.console()[1:] != SHUT_DOWN and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(tab.console()[1:], SHUT_DOWN)
        if ERRORS_JUDGED_AFTER_SHUT_DOWN:
            self.expect_no_uncaught_exception(tab)


class Files(PageTest):
    # Image files cut short within their headers, and a file that is no
    # image at all: refused by every version of the decoder; and damage that
    # only the vetting before the decoder refuses: a JPEG without its
    # quantisation tables (the decoder would dequantise with tables it never
    # wrote), and a PNG header whose checksum is wrong (the decoder does not
    # check checksums).
    def test_missing_and_damaged_images_print_their_line_and_the_other_image_is_drawn(self):
        rows = [
            ("image 1 left out", {"resources/image_icon1.jpg": None}, 1),
            ("image 2 left out", {"resources/image_icon2_w_transparency.png": None}, 2),
            ("image 1 cut short", {"resources/image_icon1.jpg":
                                   test_image("JpegCutShortInItsHeaders")}, 1),
            ("image 2 cut short", {"resources/image_icon2_w_transparency.png":
                                   test_image("PngCutShortInItsHeaders")}, 2),
            ("image 1 is text", {"resources/image_icon1.jpg": b"not an image\n"}, 1),
            ("image 1 without quantisation tables", {"resources/image_icon1.jpg":
                test_image("JpegWithoutQuantisationTable")}, 1),
            ("image 2 with a wrong header checksum", {"resources/image_icon2_w_transparency.png":
                test_image("PngWithAWrongHeaderCrc")}, 2),
        ]
        for name, changes, slot in rows:
            with self.subTest(name), self.tab(changes) as tab:
                # The first image shows alone in rendering type 3; the
                # second over it in type 1, where a failed second image is
                # opaque black.
                if slot == 2:
                    tab.tap("KeyR")
                    tab.tap("KeyR")
                self.expect_picture(tab, "the second image alone" if slot == 1 else
                                    "tinted image")
                out = tab.output()
                self.assertEqual(out[out.index("\n") + 1:], "Failed to load texture %d\n" % slot)
                tab.tap("Escape")
                self.expect_exit(tab, 0)

    # Each in place of one of the two: the page's memory grows for them, and
    # they load as on the desktop, with no failure line.
    def test_photograph_sized_and_deep_images_load_as_on_the_desktop(self):
        rows = [
            ("a 1920 x 1080 JPEG as image 1", {"resources/image_icon1.jpg":
                                               test_image("JpegOf1920x1080")}),
            ("a 1920 x 1080 PNG as image 2", {"resources/image_icon2_w_transparency.png":
                                              test_image("PngOf1920x1080")}),
            ("a 2048 x 2048 PNG as image 1", {"resources/image_icon1.jpg":
                                              test_image("PngOf2048x2048")}),
            ("a 1920 x 1080 PNG of 16-bit RGBA as image 2",
             {"resources/image_icon2_w_transparency.png": test_image("SixteenBitPngOf1920x1080")}),
        ]
        for name, changes in rows:
            with self.subTest(name), self.tab(changes) as tab:
                deadline = time.monotonic() + 30
                s = judge(tab)
                while not (s and s["filled"]):
                    self.assertLess(time.monotonic(), deadline, (s, tab.output()))
                    s = judge(tab)
                out = tab.output()
                self.assertEqual(out.count("\n"), 1, out)
                self.expect_no_uncaught_exception(tab)
                tab.tap("Escape")
                self.expect_exit(tab, 0)

    def test_missing_shaders_print_the_desktop_read_message_and_the_program_runs_on(self):
        for name in ("Vantorel_shader.vs", "Vantorel_shader.fs"):
            with self.subTest(name), self.tab({name: None}) as tab:
                # Nothing is drawn without a program: every frame is clear.
                self.expect_picture(tab, "unclear")
                out = tab.output()
                rest = out[out.index("\n") + 1:]
                self.assertTrue(rest.startswith(READ_MESSAGE), rest)
                self.assertEqual(rest.count("FILE_NOT_SUCCESSFULLY_READ"), 1, rest)
                self.assertIn("ERROR::SHADER_COMPILATION_ERROR of type: VERTEX\n", rest)
                self.assertIn("ERROR::SHADER_COMPILATION_ERROR of type: FRAGMENT\n", rest)
                closing = "ERROR::PROGRAM_LINKING_ERROR of type: PROGRAM\n"
                self.assertIn(closing, rest)
                self.assertTrue(rest.endswith(
                    "\n -- --------------------------------------------------- -- \n"), rest)
                tab.tap("Escape")
                self.expect_exit(tab, 0)

    def test_compile_reports_give_the_shader_files_own_line_numbers(self):
        with open(os.path.join(BUILD, "Vantorel_shader.fs"), "rb") as f:
            lines = f.read().split(b"\n")
        lines[19] += b" undeclaredName;"
        tab = self.open({"Vantorel_shader.fs": b"\n".join(lines)})
        out = tab.wait_for("document.getElementById('output').textContent.includes('PROGRAM')"
                           " && document.getElementById('output').textContent")
        report = out[out.index("of type: FRAGMENT\n"):out.index("of type: PROGRAM")]
        self.assertIn(":20:", report)
        self.assertNotIn(":21:", report)


# The browser gives the page no memory past what it started with, as a
# browser out of memory does: every growth of the page's memory fails with
# the RangeError a refused growth raises. Counts the growths asked for in
# window.refusedGrowths.
NO_MEMORY_GROWTH = """(() => {
  window.refusedGrowths = 0;
  WebAssembly.Memory.prototype.grow = function () {
    window.refusedGrowths += 1;
    throw new RangeError("WebAssembly.Memory.grow(): Maximum memory size exceeded");
  };
})();"""


class NoMemoryGrowth(PageTest):
    # Images that load when the page's memory grows (the case above), each
    # in place of one of the two while the memory cannot grow: the PNG's
    # pixels do not fit for stb_image, the progressive JPEG's coefficients
    # (24 MiB at 4:4:4) not for libjpeg-turbo in the vetting. A failed
    # allocation is that texture's failure, as a damaged file is.
    def test_an_image_the_memory_cannot_hold_prints_its_line_and_the_program_runs_on(self):
        rows = [
            ("a 2048 x 2048 PNG as image 1", {"resources/image_icon1.jpg":
                                              test_image("PngOf2048x2048")}, 1),
            ("a 2048 x 2048 progressive JPEG as image 2",
             {"resources/image_icon2_w_transparency.png":
              test_image("ProgressiveJpegOf2048x2048At444")}, 2),
        ]
        for name, changes, slot in rows:
            with self.subTest(name):
                tab = self.open(changes, NO_MEMORY_GROWTH)
                try:
                    self.expect_failure_of(tab, slot)
                finally:
                    tab.close()

    def expect_failure_of(self, tab, slot):
        if slot == 2:
            tab.tap("KeyR")
            tab.tap("KeyR")
        # The other image is drawn, as after any failed image.
        self.expect_picture(tab, "the second image alone" if slot == 1 else "tinted image")
        out = tab.output()
        self.assertEqual(out[out.index("\n") + 1:], "Failed to load texture %d\n" % slot)
        self.assertGreater(tab.evaluate("window.refusedGrowths"), 0)
        self.expect_no_uncaught_exception(tab)
        tab.tap("Escape")
        self.expect_exit(tab, 0)


class NoWebGl2(PageTest):
    flags = ("--disable-webgl2",)
    prefs = {"webgl.enable-webgl2": False}

    def test_without_webgl_2_nothing_is_printed_and_the_status_is_minus_one(self):
        tab = self.open()
        self.expect_exit(tab, -1)
        self.assertEqual(tab.output(), "")
        state = tab.evaluate(PAGE_STATE)
        self.assertEqual(state["status"], "failed (status -1): reload to run again")
        self.assertTrue(state["ended"])
        for said in ("no WebGL 2", "Try another browser", "hardware acceleration",
                     "GPU blocklist", "--ignore-gpu-blocklist"):
            self.assertIn(said, state["problem"])


class OpenedAsFile(PageTest):
    def test_opened_as_a_file_the_page_says_to_serve_its_folder(self):
        tab = self.new_tab()
        tab.bring_to_front()
        tab.open(pathlib.Path(BUILD, "vantorel.html").resolve().as_uri())
        tab.wait_for("document.readyState === 'complete'")
        if ENGINE == "firefox":
            # Firefox lets a page opened as a file read the files beside it:
            # the program runs, and the page has nothing to say.
            self.expect_picture(tab, "both images")
            self.assertEqual(tab.evaluate(PAGE_STATE), {
                "status": "running", "problem": None, "ended": False, "buttons": [True] * 3})
            return
        state = tab.evaluate(PAGE_STATE)
        self.assertEqual(state["status"], "not started: the page must be served")
        self.assertTrue(state["ended"])
        for said in ("opened as a file", "scripts/run --web", "static web server"):
            self.assertIn(said, state["problem"])
        self.assertEqual(tab.output(), "")
        self.assertIsNone(tab.exit_status())


# The exit status of a run whose every case was skipped.
ALL_SKIPPED = 77

if __name__ == "__main__":
    if sys.argv[1:] == ["--list"]:
        for case in unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__]):
            for test in case:
                print(test.id().split(".")[1])
                break
        sys.exit(0)
    if not BUILD:
        sys.exit("VANTOREL_WEB_BUILD names no build directory")
    result = unittest.main(verbosity=2, exit=False).result
    if result.testsRun and len(result.skipped) == result.testsRun:
        sys.exit(ALL_SKIPPED)
    sys.exit(0 if result.wasSuccessful() else 1)
