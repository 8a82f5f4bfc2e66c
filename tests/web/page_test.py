# End-to-end tests of the page in Debian's Chromium, driven through the
# DevTools protocol, and in Debian's Firefox, driven through WebDriver BiDi:
# the real program as the browser runs it, its output read from the page,
# keys sent as the browser's own key events, and the frame's pixels read
# back right after the program drew it. Each case runs in the engine named
# by VANTOREL_ENGINE (chromium, harness/browser.py, on the renderer named
# by VANTOREL_RENDERER; or firefox, harness/firefox.py), against the page
# built in VANTOREL_WEB_BUILD.
#   page_test.py --list      prints the cases, one a line, for CTest
#   page_test.py CASE...     runs them (unittest names)
import contextlib
import os
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "harness"))
import browser  # noqa: E402
import firefox  # noqa: E402

BUILD = os.environ.get("VANTOREL_WEB_BUILD", "")
ENGINE = os.environ.get("VANTOREL_ENGINE", "chromium")
RENDERER = os.environ.get("VANTOREL_RENDERER", "swiftshader")
PACKAGER = os.environ.get("VANTOREL_FILE_PACKAGER",
                          "/usr/share/emscripten/tools/file_packager.py")

# Records the calls the shut-down makes and the program's exit, on the
# console, where they outlive a page that is closing: the canvas width
# shows whether glfwTerminate, which shrinks it to 1, has run yet.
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
    new MutationObserver(() => console.log("exit " + document.body.dataset.exitStatus +
        " canvas " + document.getElementById("canvas").width))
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

# The desktop's read message, word for word (its C++ library's wording).
READ_MESSAGE = "ERROR::SHADER::FILE_NOT_SUCCESSFULLY_READ: basic_ios::clear: iostream error\n"


# The pictures told apart as the desktop's end-to-end tests do: the filled
# quad covers about 30,000 pixels at every angle, its outlines under 4,000.
def classify(s):
    if s is None:
        return "no context"
    if 50 < s["covered"] < 4000:
        return "outlines"
    if s["covered"] < 25000:
        return "unclear"
    if s["white"] > 0.05 and s["purple"] > 0.02 and s["dark"] < 0.01:
        return "both images"
    if s["white"] < 0.002 and s["purple"] < 0.002 and s["dark"] < 0.002:
        return "vertex colours"
    if s["white"] < 0.002 and s["purple"] < 0.002 and s["dark"] > 0.1:
        return "tinted image"
    return "unclear"


def cut_short(path, size):
    with open(os.path.join(BUILD, path), "rb") as f:
        return f.read(size)


# Damage the decoder itself would not notice, so only the vetting before it
# refuses these: a JPEG without its quantisation tables (the decoder would
# dequantise with tables it never wrote), and a PNG header whose checksum is
# wrong (the decoder does not check checksums).
def without_quantisation_tables(path):
    with open(os.path.join(BUILD, path), "rb") as f:
        data = f.read()
    kept, i = bytearray(data[:2]), 2
    while data[i + 1] != 0xDA:
        end = i + 2 + int.from_bytes(data[i + 2:i + 4], "big")
        if data[i + 1] != 0xDB:
            kept += data[i:end]
        i = end
    return bytes(kept + data[i:])


def with_a_wrong_header_checksum(path):
    with open(os.path.join(BUILD, path), "rb") as f:
        data = bytearray(f.read())
    data[29] ^= 0xFF  # the IHDR chunk's CRC follows its 13 bytes of data
    return bytes(data)


class PageTest(unittest.TestCase):
    # What a case changes in the browser: Chromium's flags, Firefox's prefs.
    flags = ()
    prefs = {}

    def setUp(self):
        if ENGINE == "firefox":
            self.browser = firefox.Browser(self.prefs)
        else:
            if RENDERER == "llvmpipe" and not os.environ.get("DISPLAY"):
                self.skipTest("llvmpipe through ANGLE's GL needs an X server: no DISPLAY")
            self.browser = browser.Browser(RENDERER, self.flags)
        self.addCleanup(self.browser.close)

    def open(self, changes=None, before_load=None):
        """Serves the page (with its data package changed, if asked) in a
        new tab; returns the tab once the program has printed something or
        ended."""
        directory = BUILD
        if changes is not None:
            directory = browser.page_variant(BUILD, changes, PACKAGER)
            self.addCleanup(shutil.rmtree, directory, True)
        server = browser.Server(directory)
        self.addCleanup(server.close)
        tab = self.browser.new_tab()
        # A page in the background draws nothing.
        tab.bring_to_front()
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
            s = tab.quad_stats()
            if classify(s) == expected:
                return s
            if time.monotonic() > deadline:
                self.fail("no %s within %s s; last frame: %s (%s)" % (expected, seconds, s,
                                                                    classify(s)))

    def expect_picture_stays(self, tab, expected, seconds, during=None):
        """Proves an absence: every frame read for the whole time is the
        expected picture; during() runs between the reads."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            s = tab.quad_stats()
            self.assertEqual(classify(s), expected, s)
            if during:
                during()

    def expect_no_uncaught_exception(self, tab):
        self.assertEqual(tab.exceptions(), [])

    def expect_exit(self, tab, status, seconds=30):
        tab.wait_for("document.body.dataset.exitStatus !== undefined", seconds)
        self.assertEqual(tab.exit_status(), status)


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
        tab = self.open()
        self.expect_picture(tab, "both images")
        tab.key("keyDown", "KeyP")
        self.expect_picture(tab, "outlines")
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
        other = self.browser.new_tab()
        other.bring_to_front()
        tab.bring_to_front()
        self.expect_picture(tab, "both images")

    def test_escape_acts_on_its_press_only_and_shuts_down_in_order_with_status_zero(self):
        tab = self.open(before_load=WATCH_SHUT_DOWN)
        self.expect_picture(tab, "both images")
        # A release with nothing pressed, then a press held down and never
        # let go: a program that closed on the release would not end.
        self.expect_picture_stays(tab, "both images", 0.5, lambda: tab.key("keyUp", "Escape"))
        if not ERRORS_JUDGED_AFTER_SHUT_DOWN:
            self.expect_no_uncaught_exception(tab)
        tab.key("keyDown", "Escape")
        self.expect_exit(tab, 0)
        self.assertEqual(tab.console()[1:], SHUT_DOWN)
        if ERRORS_JUDGED_AFTER_SHUT_DOWN:
            self.expect_no_uncaught_exception(tab)

    def test_closing_the_page_shuts_down_in_order_with_status_zero(self):
        tab = self.open(before_load=WATCH_SHUT_DOWN)
        self.expect_picture(tab, "both images")
        if not ERRORS_JUDGED_AFTER_SHUT_DOWN:
            self.expect_no_uncaught_exception(tab)
        tab.close_page()
        expected = SHUT_DOWN
        if ENGINE == "firefox":
            # Firefox unloads a closed page straight after its close event;
            # the exit, which Emscripten's runtime makes in the next
            # animation frame, never comes there.
            expected = SHUT_DOWN[:-1]
        deadline = time.monotonic() + 30
        while tab.console()[1:] != expected and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(tab.console()[1:], expected)
        if ERRORS_JUDGED_AFTER_SHUT_DOWN:
            self.expect_no_uncaught_exception(tab)


class Files(PageTest):
    # Image files cut short within their headers, and a file that is no
    # image at all: refused by every version of the decoder; and damage that
    # only the vetting before the decoder refuses.
    def test_missing_and_damaged_images_print_their_line_and_the_other_image_is_drawn(self):
        rows = [
            ("image 1 left out", {"resources/image_icon1.jpg": None}, 1),
            ("image 2 left out", {"resources/image_icon2_w_transparency.png": None}, 2),
            ("image 1 cut short", {"resources/image_icon1.jpg": cut_short(
                "resources/image_icon1.jpg", 40)}, 1),
            ("image 2 cut short", {"resources/image_icon2_w_transparency.png": cut_short(
                "resources/image_icon2_w_transparency.png", 40)}, 2),
            ("image 1 is text", {"resources/image_icon1.jpg": b"not an image\n"}, 1),
            ("image 1 without quantisation tables", {"resources/image_icon1.jpg":
                without_quantisation_tables("resources/image_icon1.jpg")}, 1),
            ("image 2 with a wrong header checksum", {"resources/image_icon2_w_transparency.png":
                with_a_wrong_header_checksum("resources/image_icon2_w_transparency.png")}, 2),
        ]
        for name, changes, slot in rows:
            with self.subTest(name), self.tab(changes) as tab:
                # The first image shows alone in rendering type 3; the
                # second over it in type 1, where a failed second image is
                # opaque black.
                if slot == 2:
                    tab.tap("KeyR")
                    tab.tap("KeyR")
                deadline = time.monotonic() + 30
                s = tab.quad_stats()
                while not (s and s["covered"] > 25000 and
                           (s["purple"] > 0.02 if slot == 1 else s["lit"] > 0.3)):
                    self.assertLess(time.monotonic(), deadline, s)
                    s = tab.quad_stats()
                out = tab.output()
                self.assertEqual(out[out.index("\n") + 1:], "Failed to load texture %d\n" % slot)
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


class NoWebGl2(PageTest):
    flags = ("--disable-webgl2",)
    prefs = {"webgl.enable-webgl2": False}

    def test_without_webgl_2_nothing_is_printed_and_the_status_is_minus_one(self):
        tab = self.open()
        self.expect_exit(tab, -1)
        self.assertEqual(tab.output(), "")


if __name__ == "__main__":
    if sys.argv[1:] == ["--list"]:
        for case in unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__]):
            for test in case:
                print(test.id().split(".", 1)[1])
        sys.exit(0)
    if not BUILD:
        sys.exit("VANTOREL_WEB_BUILD names no build directory")
    unittest.main(verbosity=2)
