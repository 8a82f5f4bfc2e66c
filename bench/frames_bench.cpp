// Frames per second of the program's runFrame against a bare clear and swap
// and against the same quad drawn with everything cached, in alternating
// runs on one visible window. Run from the build directory (shaders, images).
// Options: --rounds N (31), --seconds S per run (0.25).
#include "app/frame.hpp"
#include "bench/baseline_frames.hpp"
#include "bench/measure.hpp"

#include <cstdio>

namespace {

enum Mode { Bare, Program, Cached, modeCount };
const char* const modeNames[modeCount] = {"bare clear+swap", "runFrame", "cached draw"};

double framesPerSecond(Mode mode, BenchProgram& state, CachedQuad& cached, double seconds)
{
    if (mode == Cached)
        cached.prepare(state);
    auto frame = [&] {
        switch (mode) {
        case Bare:
            bareFrame(state.window);
            break;
        case Program:
            runFrame(state.window, state.gpu.id, state.gpu.mesh, state.gpu.textures);
            break;
        default:
            cached.frame(state);
            break;
        }
    };
    // A few untimed frames, so no run pays for what the previous one left
    // in flight.
    for (int i = 0; i < 10; ++i)
        frame();
    long frames = 0;
    const double start = nowSeconds();
    double elapsed = 0;
    do {
        frame();
        ++frames;
        elapsed = nowSeconds() - start;
    } while (elapsed < seconds);
    return static_cast<double>(frames) / elapsed;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = static_cast<int>(argValue(argc, argv, "--rounds", 31));
    const double seconds = argValue(argc, argv, "--seconds", 0.25);
    BenchProgram state;
    if (!startBenchProgram(state))
        return 1;
    std::printf("GL renderer: %s, %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    CachedQuad cached;
    // The first draws compile llvmpipe's shader variants; keep them out.
    framesPerSecond(Program, state, cached, seconds / 4);
    framesPerSecond(Cached, state, cached, seconds / 4);

    std::vector<double> fps[modeCount];
    std::vector<double> overCached, overBare, cachedOverBare;
    for (int round = 0; round < rounds; ++round) {
        double now[modeCount];
        // The order turns every round, so a drift in the machine's load
        // falls on every mode alike.
        for (int i = 0; i < modeCount; ++i) {
            const Mode mode = static_cast<Mode>((round + i) % modeCount);
            now[mode] = framesPerSecond(mode, state, cached, seconds);
            fps[mode].push_back(now[mode]);
        }
        overCached.push_back(now[Program] / now[Cached]);
        overBare.push_back(now[Program] / now[Bare]);
        cachedOverBare.push_back(now[Cached] / now[Bare]);
        std::printf("round %d: bare %.0f  runFrame %.0f  cached %.0f frames/s\n", round + 1,
                    now[Bare], now[Program], now[Cached]);
    }
    shutDown(state.gpu);

    Spread s[modeCount];
    for (int m = 0; m < modeCount; ++m) {
        s[m] = summarize(fps[m]);
        std::printf("%-16s median %.0f frames/s (%s), %.1f us/frame\n", modeNames[m], s[m].median,
                    range(s[m], 0).c_str(), 1e6 / s[m].median);
    }
    const Spread rc = summarize(overCached), rb = summarize(overBare);
    const Spread cb = summarize(cachedOverBare);
    printRow("frames/s, runFrame / cached draw", fixed(s[Program].median, 0),
             fixed(s[Cached].median, 0), fixed(rc.median, 3), "ratio " + range(rc, 3));
    printRow("frames/s, runFrame / bare clear+swap", fixed(s[Program].median, 0),
             fixed(s[Bare].median, 0), fixed(rb.median, 3), "ratio " + range(rb, 3));
    // The driver's own price for the quad, which no change of ours can lower.
    printRow("frames/s, cached draw / bare clear+swap", fixed(s[Cached].median, 0),
             fixed(s[Bare].median, 0), fixed(cb.median, 3), "ratio " + range(cb, 3));
    return 0;
}
