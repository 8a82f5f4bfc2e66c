// Heap allocations per frame: runFrame against the same quad drawn with
// everything cached and against the bare clear and swap (what the driver and
// GLFW allocate there is not ours), the allocations made by our own code,
// and whether a decoded image outlives its upload, which fails the run. Run
// from the build directory. Options: --frames N per run (1000), --rounds N
// (5).
#include "app/frame.hpp"
#include "app/tool_window.hpp"
#include "bench/alloc_counter.hpp"
#include "bench/baseline_frames.hpp"
#include "bench/measure.hpp"

#include <cstdio>

namespace {

enum Mode { Bare, Program, Cached, DrawOnly, modeCount };
const char* const modeNames[modeCount] = {"bare clear+swap", "runFrame", "cached draw",
                                          "drawFrame alone"};

PFNGLTEXIMAGE2DPROC uploadImage = nullptr;

// glTexImage2D as the program calls it, noting the buffer it uploads.
void GLAD_API_PTR notedUpload(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                              GLsizei height, GLint border, GLenum format, GLenum type,
                              const void* pixels)
{
    noteUploaded(pixels);
    uploadImage(target, level, internalFormat, width, height, border, format, type, pixels);
}

AllocCounts countFrames(Mode mode, const BenchProgram& state, CachedQuad& cached, long frames)
{
    AllocCounts counts;
    if (mode == DrawOnly) {
        // Counted only around the draw steps; swap and poll run uncounted.
        for (long i = 0; i < frames; ++i) {
            startAllocCounting();
            drawFrame(state.gpu.id, state.gpu.mesh, state.gpu.textures);
            const AllocCounts c = stopAllocCounting();
            counts.allThreads += c.allThreads;
            counts.callingThread += c.callingThread;
            counts.ourCode += c.ourCode;
            glfwSwapBuffers(state.window);
            glfwPollEvents();
        }
        return counts;
    }
    if (mode == Cached)
        cached.prepare(state);
    startAllocCounting();
    for (long i = 0; i < frames; ++i) {
        if (mode == Bare)
            bareFrame(state.window);
        else if (mode == Cached)
            cached.frame(state);
        else
            runFrame(state.window, state.gpu.id, state.gpu.mesh, state.gpu.textures);
    }
    return stopAllocCounting();
}

} // namespace

int main(int argc, char** argv)
{
    const long frames = static_cast<long>(argValue(argc, argv, "--frames", 1000));
    const int rounds = static_cast<int>(argValue(argc, argv, "--rounds", 5));
    if (!allocCountingAvailable()) {
        std::printf("allocation counting is off in a sanitizer build\n");
        return 0;
    }
    BenchProgram state;
    startAllocCounting();
    // The program's own steps, with its glTexImage2D watched from the moment
    // the entry points exist.
    state.window = openToolWindow("Vantorel bench", Visibility::shown);
    if (!state.window || !loadGlEntryPoints()) {
        std::fprintf(stderr, "no window or no GL entry points\n");
        return 1;
    }
    uploadImage = glad_glTexImage2D;
    glad_glTexImage2D = notedUpload;
    state.gpu = createGpuResources(state.window);
    // Shows the counter does see our code: the shader builder's strings and
    // streams are ours.
    const AllocCounts startup = stopAllocCounting();
    std::printf("start-up: %ld allocations, %ld from our code\n", startup.allThreads,
                startup.ourCode);
    const int decodedAllocated = uploadsNotedCount();
    const int decodedLive = uploadedBlocksLive();
    CachedQuad cached;

    // Warm: the first draws compile shader variants and fill driver caches.
    for (int m = 0; m < modeCount; ++m)
        countFrames(static_cast<Mode>(m), state, cached, 100);

    std::vector<double> all[modeCount], ours[modeCount];
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < modeCount; ++i) {
            const Mode mode = static_cast<Mode>((round + i) % modeCount);
            const AllocCounts c = countFrames(mode, state, cached, frames);
            all[mode].push_back(static_cast<double>(c.allThreads) / frames);
            ours[mode].push_back(static_cast<double>(c.ourCode) / frames);
            std::printf("round %d %-16s %ld frames: %ld allocations (%ld on the frame thread, "
                        "%ld from our code)\n",
                        round + 1, modeNames[mode], frames, c.allThreads, c.callingThread,
                        c.ourCode);
        }
    }
    shutDown(state.gpu);

    Spread a[modeCount], o[modeCount];
    for (int m = 0; m < modeCount; ++m) {
        a[m] = summarize(all[m]);
        o[m] = summarize(ours[m]);
    }
    const std::string counted = std::to_string(rounds * frames) + " frames each";
    printRow("allocations/frame, runFrame / cached draw", fixed(a[Program].median, 2),
             fixed(a[Cached].median, 2), "diff " + fixed(a[Program].median - a[Cached].median, 2),
             range(a[Program], 2) + " vs " + range(a[Cached], 2));
    printRow("allocations/frame, runFrame / bare clear+swap", fixed(a[Program].median, 2),
             fixed(a[Bare].median, 2), "diff " + fixed(a[Program].median - a[Bare].median, 2),
             range(a[Program], 2) + " vs " + range(a[Bare], 2));
    printRow("allocations/frame made by our code, runFrame", fixed(o[Program].median, 3),
             "0 (goal)", "-", range(o[Program], 3) + ", " + counted);
    printRow("allocations/frame inside drawFrame (driver, our code)",
             fixed(a[DrawOnly].median, 2) + ", " + fixed(o[DrawOnly].median, 3), "-", "-",
             range(a[DrawOnly], 2));
    printRow("decoded image buffers live after upload", std::to_string(decodedLive), "0 (goal)",
             "-", std::to_string(decodedAllocated) + " uploaded");
    // A leak, not a figure to weigh: each one keeps a whole image in memory.
    if (decodedLive != 0) {
        std::fprintf(stderr, "%d decoded image buffers outlived their upload\n", decodedLive);
        return 1;
    }
    return 0;
}
