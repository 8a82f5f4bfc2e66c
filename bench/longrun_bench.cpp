// Resident memory over a long run of runFrame: after 10 s and at the end
// (5 minutes unless --seconds says otherwise), sampled every 10 s in
// between. Run from the build directory. Options: --seconds S (300).
#include "app/frame.hpp"
#include "bench/bench_program.hpp"
#include "bench/measure.hpp"

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv)
{
    const double seconds = argValue(argc, argv, "--seconds", 300);
    // A short smoke run still gets an early and a late reading.
    const double early = std::min(10.0, seconds / 2);
    BenchProgram state;
    if (!startBenchProgram(state))
        return 1;
    const double start = nowSeconds();
    double nextSample = early;
    long frames = 0;
    double earlyMb = 0, elapsed = 0;
    std::vector<double> samples;
    while ((elapsed = nowSeconds() - start) < seconds) {
        runFrame(state.window, state.gpu.id, state.gpu.mesh, state.gpu.textures);
        ++frames;
        if (elapsed >= nextSample) {
            const double mb = statusKb("VmRSS") / 1024.0;
            if (samples.empty())
                earlyMb = mb;
            samples.push_back(mb);
            std::printf("%6.0f s  %9ld frames  RSS %.2f MB\n", elapsed, frames, mb);
            std::fflush(stdout);
            nextSample += 10;
        }
    }
    const double endMb = statusKb("VmRSS") / 1024.0;
    const double peakMb = statusKb("VmHWM") / 1024.0;
    samples.push_back(endMb);
    shutDown(state.gpu);

    std::printf("%ld frames in %.0f s; peak RSS %.2f MB\n", frames, elapsed, peakMb);
    // A one-off step (a driver pool growing once) is not growth; a leak
    // shows in the second half as much as in the first.
    const double midMb = samples[samples.size() / 2];
    const Spread s = summarize(samples);
    printRow("RSS after " + fixed(seconds, 0) + " s / after " + fixed(early, 0) + " s, MB",
             fixed(endMb, 2), fixed(earlyMb, 2), fixed(endMb / earlyMb, 3),
             "samples " + range(s, 2) + "; growth " + fixed(1024 * (endMb - earlyMb), 0) + " kB, " +
                 fixed(1024 * (endMb - midMb), 0) + " kB in the second half");
    return 0;
}
