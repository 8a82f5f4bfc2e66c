# The browser build against a bare WebGL 2 page (bench/web/bare.html: clear
# and present, every animation frame), both measured in the same run, in
# the same Chromium, on the same renderer; every figure is the program's
# over the bare page's. Prints a markdown table.
#   page_bench.py BUILD RENDERER... [--loads N] [--seconds S]
# First frame: from the start of navigation to the end of the first
# animation frame that clears the canvas (median of N fresh loads each).
# CPU per frame: the renderer processes' CPU time over S seconds of
# drawing, by the frames counted in the page meanwhile (the GPU process's
# alongside, where SwiftShader and ANGLE do the drawing). Peak memory: the
# largest peak resident size (VmHWM) of a renderer process.
import argparse
import gzip
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "harness"))
import browser  # noqa: E402
import page_server  # noqa: E402

# Notes the first clear and counts animation frames, in either page alike.
# A message posted during the frame is handled once the frame is done.
WATCH = """(() => {
  const bench = window.vantorelBench = {firstFrame: null, frames: 0};
  const clear = WebGL2RenderingContext.prototype.clear;
  WebGL2RenderingContext.prototype.clear = function (...args) {
    if (bench.cleared === undefined) {
      bench.cleared = performance.now();
      const done = new MessageChannel();
      done.port1.onmessage = () => { bench.firstFrame = performance.now(); };
      done.port2.postMessage(0);
    }
    return clear.apply(this, args);
  };
  const count = () => { ++bench.frames; requestAnimationFrame(count); };
  requestAnimationFrame(count);
})();"""


def processes(chromium, kind):
    return [p for p in chromium.send("SystemInfo.getProcessInfo")["processInfo"]
            if p["type"] == kind]


def peak_resident_kb(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def first_frame_ms(renderer, url):
    chromium = browser.Browser(renderer)
    try:
        tab = chromium.new_tab()
        tab.bring_to_front()
        tab.open(url, WATCH)
        return tab.wait_for("window.vantorelBench && vantorelBench.firstFrame", 60)
    finally:
        chromium.close()


def steady_state(renderer, url, seconds):
    """(renderer ms per frame, GPU process ms per frame, peak renderer MB)."""
    chromium = browser.Browser(renderer)
    try:
        tab = chromium.new_tab()
        tab.bring_to_front()
        tab.open(url, WATCH)
        tab.wait_for("window.vantorelBench && vantorelBench.firstFrame", 60)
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


def sizes(build):
    rows = []
    total_gzip = 0
    for name in ("vantorel.wasm", "vantorel.js", "vantorel.data", "vantorel.data.js",
                 "vantorel.html"):
        with open(os.path.join(build, name), "rb") as f:
            raw = f.read()
        packed = len(gzip.compress(raw, 9))
        if name in ("vantorel.wasm", "vantorel.js"):
            total_gzip += packed
        rows.append("| %s | %.1f KB | %.1f KB |" % (name, len(raw) / 1000, packed / 1000))
    return rows, total_gzip


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("renderers", nargs="+")
    parser.add_argument("--loads", type=int, default=7)
    parser.add_argument("--seconds", type=float, default=10)
    args = parser.parse_args()
    bare_dir = os.path.dirname(os.path.abspath(__file__))
    program_server = page_server.Server(args.build, page_server.page_files(args.build))
    bare_server = page_server.Server(bare_dir, ["bare.html"])
    program = program_server.url + "vantorel.html"
    bare = bare_server.url + "bare.html"
    out = ["| renderer | figure | program | bare page | ratio | target |",
           "|---|---|---|---|---|---|"]
    try:
        for renderer in args.renderers:
            name = browser.renderer(renderer) or "no WebGL 2"
            print("%s: %s" % (renderer, name), file=sys.stderr, flush=True)
            # Alternated, so a machine growing busier weighs on both alike.
            loads = {program: [], bare: []}
            for _ in range(args.loads):
                for url in (program, bare):
                    loads[url].append(first_frame_ms(renderer, url))
            first = {u: statistics.median(v) for u, v in loads.items()}
            steady = {u: steady_state(renderer, u, args.seconds) for u in (program, bare)}
            rows = [
                ("page load to first frame, ms", first[program], first[bare], 1.5),
                ("renderer process CPU per frame, ms", steady[program][0], steady[bare][0], 1.3),
                ("GPU process CPU per frame, ms", steady[program][1], steady[bare][1], None),
                ("renderer process peak memory, MB", steady[program][2], steady[bare][2], None),
            ]
            for figure, mine, base, target in rows:
                ratio = mine / base if base else float("inf")
                out.append("| %s | %s | %.2f | %.2f | %.2f | %s |" % (
                    renderer, figure, mine, base, ratio,
                    "<= %.1f" % target if target else "-"))
    finally:
        program_server.close()
        bare_server.close()
    size_rows, total = sizes(args.build)
    out += ["", "| file | raw | gzip |", "|---|---|---|"] + size_rows
    out.append("| .wasm + .js | | %.1f KB (target < 160 KB) |" % (total / 1000))
    print("\n".join(out))


if __name__ == "__main__":
    main()
