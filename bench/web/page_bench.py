# The browser build against two pages measured in the same run, in the same
# Chromium, on the same renderer, with the program's own context attributes:
# the floor (bench/web/floor.html: the same GL work in plain JavaScript, no
# wasm) and a bare page (bench/web/bare.html: a clear every animation
# frame). Prints markdown tables: program / floor and floor / bare, and the
# program's first frame split by phase.
#   page_bench.py BUILD RENDERER... [--loads N] [--seconds S]
# First frame: from the start of navigation to the first frame the browser
# has done with: the first animation frame that draws (a clear, on the bare
# page), then a read-back of one pixel at the next animation frame, which
# returns only once the GPU process has run everything before it; the same
# rule on all three pages (median of N fresh loads each, alternated). CPU
# per frame: the renderer processes' CPU time over S seconds of drawing, by
# the frames counted in the page meanwhile (the GPU process's alongside,
# where SwiftShader and ANGLE do the drawing). Peak memory: the largest peak
# resident size (VmHWM) of a renderer process. Sizes: gzip and brotli.
import argparse
import gzip
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "harness"))
import browser  # noqa: E402
import page_server  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))

# Marks the page's phases and counts its animation frames, on any of the
# three pages. Installed before the page's own scripts: the program's module
# object and file system are caught as its scripts define them, the GL calls
# on the context's prototype. CONTENT is the call that makes a frame's
# picture: drawElements, or clear on the bare page.
WATCH = """(() => {
  const bench = window.vantorelBench = {marks: {}, frames: 0};
  const mark = (name) => { if (!(name in bench.marks)) bench.marks[name] = performance.now(); };
  const caught = (name, take) => {
    let value;
    Object.defineProperty(window, name, {configurable: true, get: () => value,
                                         set: (v) => { value = v; take(v); }});
  };
  caught("Module", (m) => {
    const ready = m.onRuntimeInitialized;
    m.onRuntimeInitialized = function () { mark("main"); if (ready) ready(); };
  });
  for (const name of ["instantiate", "instantiateStreaming"]) {
    const instantiate = WebAssembly[name];
    WebAssembly[name] = function (...args) {
      return instantiate.apply(this, args).then((r) => { mark("module ready"); return r; });
    };
  }
  let textures = 0;
  caught("FS", (fs) => {
    const close = fs.close;
    fs.close = function (stream) {
      if (stream && /resources\\//.test(stream.path || "")) mark("texture " + textures + " read");
      return close.apply(this, arguments);
    };
  });
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (...args) {
    const context = getContext.apply(this, args);
    if (context) mark("context");
    return context;
  };
  const gl = WebGL2RenderingContext.prototype;
  const around = (name, before, after) => {
    const call = gl[name];
    gl[name] = function (...args) {
      before && before.call(this, args);
      const result = call.apply(this, args);
      after && after.call(this, args);
      return result;
    };
  };
  around("createShader", () => mark("shaders read"));
  around("getProgramParameter", null, () => mark("shaders built"));
  around("createTexture", () => { ++textures; mark("texture " + textures + " start"); });
  around("texImage2D", () => mark("texture " + textures + " decoded"));
  around("generateMipmap", null, () => mark("texture " + textures + " uploaded"));
  around(CONTENT, function () {
    if ("first draw" in bench.marks) return;
    mark("first draw");
    requestAnimationFrame(() => {
      this.readPixels(0, 0, 1, 1, this.RGBA, this.UNSIGNED_BYTE, new Uint8Array(4));
      mark("displayed");
    });
  });
  const count = () => { ++bench.frames; requestAnimationFrame(count); };
  requestAnimationFrame(count);
})();"""

# The program's phases in order, each measured from the one before it.
PHASES = ["module ready", "main", "context", "shaders read", "shaders built",
          "texture 1 start", "texture 1 read", "texture 1 decoded", "texture 1 uploaded",
          "texture 2 start", "texture 2 read", "texture 2 decoded", "texture 2 uploaded",
          "first draw", "displayed"]
PHASE_NAMES = {
    "module ready": "navigation to the wasm module instantiated",
    "main": "to main",
    "context": "to the WebGL 2 context",
    "shaders read": "the shader files read",
    "shaders built": "the shaders compiled and linked",
    "texture 1 start": "the mesh, to texture 1",
    "texture 1 read": "texture 1's file read",
    "texture 1 decoded": "texture 1 vetted and decoded",
    "texture 1 uploaded": "texture 1 uploaded, mipmaps asked for",
    "texture 2 start": "to texture 2",
    "texture 2 read": "texture 2's file read",
    "texture 2 decoded": "texture 2 vetted and decoded",
    "texture 2 uploaded": "texture 2 uploaded, mipmaps asked for",
    "first draw": "to the first draw",
    "displayed": "the first frame done by the GPU process",
}


def processes(chromium, kind):
    return [p for p in chromium.send("SystemInfo.getProcessInfo")["processInfo"]
            if p["type"] == kind]


def peak_resident_kb(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def watch(content):
    return WATCH.replace("CONTENT", json.dumps(content))


def loaded(chromium, url, content):
    tab = chromium.new_tab()
    tab.bring_to_front()
    tab.open(url, watch(content))
    tab.wait_for("window.vantorelBench && vantorelBench.marks.displayed", 60)
    return tab


def marks(renderer, url, content):
    chromium = browser.Browser(renderer)
    try:
        return loaded(chromium, url, content).evaluate("vantorelBench.marks")
    finally:
        chromium.close()


def context_attributes(renderer, url):
    chromium = browser.Browser(renderer)
    try:
        tab = loaded(chromium, url, "drawElements")
        return tab.evaluate("JSON.stringify(Module.canvas.getContext('webgl2')"
                            ".getContextAttributes())")
    finally:
        chromium.close()


def steady_state(renderer, url, content, seconds):
    """(renderer ms per frame, GPU process ms per frame, peak renderer MB)."""
    chromium = browser.Browser(renderer)
    try:
        tab = loaded(chromium, url, content)
        time.sleep(1)  # past start-up's compiles and uploads

        def sample():
            frames = tab.evaluate("vantorelBench.frames")
            cpu = {kind: sum(p["cpuTime"] for p in processes(chromium, kind))
                   for kind in ("renderer", "GPU")}
            return frames, cpu

        frames0, cpu0 = sample()
        time.sleep(seconds)
        frames1, cpu1 = sample()
        frames = max(frames1 - frames0, 1)
        per_frame = {k: 1000 * (cpu1[k] - cpu0[k]) / frames for k in cpu0}
        peak = max(peak_resident_kb(p["id"]) for p in processes(chromium, "renderer"))
        return per_frame["renderer"], per_frame["GPU"], peak / 1024
    finally:
        chromium.close()


def brotli_size(raw):
    """Brotli at its best, or None without the brotli command."""
    if not shutil.which("brotli"):
        return None
    return len(subprocess.run(["brotli", "-c", "-q", "11"], input=raw, stdout=subprocess.PIPE,
                              check=True).stdout)


def sizes(build):
    rows = []
    total = {"gzip": 0, "brotli": 0}
    for name in ("vantorel.wasm", "vantorel.js", "vantorel.data", "vantorel.data.js",
                 "vantorel.html"):
        with open(os.path.join(build, name), "rb") as f:
            raw = f.read()
        packed = {"gzip": len(gzip.compress(raw, 9)), "brotli": brotli_size(raw)}
        if name in ("vantorel.wasm", "vantorel.js"):
            for kind in total:
                total[kind] = None if packed[kind] is None or total[kind] is None \
                    else total[kind] + packed[kind]
        rows.append("| %s | %.1f KB | %.1f KB | %s |" % (
            name, len(raw) / 1000, packed["gzip"] / 1000, kb(packed["brotli"])))
    return rows, total


def kb(size):
    return "-" if size is None else "%.1f KB" % (size / 1000)


# The two baseline pages, served with the program's files the floor loads.
BASELINE_PAGES = ("floor.html", "bare.html")


def baselines(build):
    """A folder with the two baseline pages and the program's own files."""
    folder = tempfile.mkdtemp(prefix="vantorel-bench-web-")
    for name in BASELINE_PAGES:
        shutil.copy(os.path.join(HERE, name), os.path.join(folder, name))
    for name in page_server.data_files(build):
        os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
        shutil.copy(os.path.join(build, name), os.path.join(folder, name))
    return folder


def ratio(a, b):
    return a / b if b else float("inf")


def measure(renderer, pages, loads, seconds):
    """Rows of the figures table and the program's phase medians."""
    program, floor, bare = pages
    attributes = context_attributes(renderer, program[0])
    fragment = "#" + urllib.parse.quote(attributes)
    pages = [program, (floor[0] + fragment, floor[1]), (bare[0] + fragment, bare[1])]
    print("  context attributes: %s" % attributes, file=sys.stderr, flush=True)
    # Alternated, so a machine growing busier weighs on all three alike.
    runs = {url: [] for url, _ in pages}
    for _ in range(loads):
        for url, content in pages:
            runs[url].append(marks(renderer, url, content))
    first = {url: statistics.median(m["displayed"] for m in runs[url]) for url, _ in pages}
    steady = {url: steady_state(renderer, url, content, seconds) for url, content in pages}
    p, f, b = (url for url, _ in pages)
    rows = [
        ("first frame done, ms", first[p], first[f], first[b], 1.3),
        ("renderer process CPU per frame, ms", steady[p][0], steady[f][0], steady[b][0], 1.1),
        ("GPU process CPU per frame, ms", steady[p][1], steady[f][1], steady[b][1], None),
        ("renderer process peak memory, MB", steady[p][2], steady[f][2], steady[b][2], None),
    ]
    table = ["| %s | %s | %.2f | %.2f | %.2f | %.2f | %.2f | %s |" % (
        renderer, figure, mine, low, base, ratio(mine, low), ratio(low, base),
        "<= %.1f" % target if target else "-") for figure, mine, low, base, target in rows]
    phases = {}
    for i, name in enumerate(PHASES):
        spans = [m[name] - (m[PHASES[i - 1]] if i else 0) for m in runs[p]
                 if name in m and (i == 0 or PHASES[i - 1] in m)]
        phases[name] = statistics.median(spans) if spans else None
    return table, phases


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("renderers", nargs="+")
    parser.add_argument("--loads", type=int, default=7)
    parser.add_argument("--seconds", type=float, default=10)
    args = parser.parse_args()
    folder = baselines(args.build)
    program_server = page_server.Server(args.build, page_server.page_files(args.build))
    baseline_server = page_server.Server(folder, BASELINE_PAGES +
                                         tuple(page_server.data_files(args.build)))
    pages = [(program_server.url + "vantorel.html", "drawElements"),
             (baseline_server.url + "floor.html", "drawElements"),
             (baseline_server.url + "bare.html", "clear")]
    out = ["| renderer | figure | program | floor | bare page | program / floor | "
           "floor / bare | target (program / floor) |", "|---|---|---|---|---|---|---|---|"]
    split = {}
    try:
        for renderer in args.renderers:
            name = browser.renderer(renderer) or "no WebGL 2"
            print("%s: %s" % (renderer, name), file=sys.stderr, flush=True)
            table, split[renderer] = measure(renderer, pages, args.loads, args.seconds)
            out += table
    finally:
        program_server.close()
        baseline_server.close()
        shutil.rmtree(folder, ignore_errors=True)
    out += ["", "The program's first frame by phase, ms (medians, each from the one before):",
            "", "| phase | " + " | ".join(args.renderers) + " |",
            "|---|" + "---|" * len(args.renderers)]
    for phase in PHASES:
        out.append("| %s | %s |" % (PHASE_NAMES[phase], " | ".join(
            "-" if split[r][phase] is None else "%.1f" % split[r][phase]
            for r in args.renderers)))
    size_rows, total = sizes(args.build)
    out += ["", "| file | raw | gzip | brotli |", "|---|---|---|---|"] + size_rows
    out.append("| .wasm + .js | | %s (target <= 170 KB) | %s (target <= 145 KB) |" % (
        kb(total["gzip"]), kb(total["brotli"])))
    print("\n".join(out))


if __name__ == "__main__":
    main()
