// Start-up: from process start to the first swapped frame, step by step, for
// the program's own start-up steps (those main() calls) against a bare
// window that clears and swaps once; each in a fresh child process, in
// alternating order. The GPU resources' parts (shader build, mesh,
// textures, and the RSS across the texture upload) are timed in a child of
// their own, against the images' decode time. Also peak and current memory,
// the real binary's time to its first visible frame, and the start-up with
// a first image whose small file declares 20000 x 20000 pixels, refused
// from its header. And the image vetting's cost against the whole start-up,
// and the start-up with each hostile first image the vetting refuses (time
// to the first frame and peak memory against the start-up as shipped). Run
// from the build directory.
// Options: --rounds N (9), --program PATH (the real binary).
#include "app/frame.hpp"
#include "app/program.hpp"
#include "app/tool_window.hpp"
#include "bench/first_pixel.hpp"
#include "bench/measure.hpp"
#include "gpu/quad_mesh.hpp"
#include "gpu/quad_textures.hpp"
#include "gpu/shader_program.hpp"
#include "gpu/texture_decoding.hpp"
#include "harness/process.hpp"
#include "harness/temporary_files.hpp"
#include "support/image_files.hpp"
#include "vetting/image_vetting.hpp"

#include <stb_image.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// ---- child side: one start-up, reported as lines on standard output ----

double spawnedAt = 0;

void mark(const char* stage)
{
    std::printf("STAGE %s %.6f\n", stage, nowSeconds() - spawnedAt);
}

void memory(const char* name, long kb)
{
    std::printf("MEM %s %ld\n", name, kb);
}

// Frames after the first, so both peaks include a steady frame loop.
const int laterFrames = 100;

// The program's start-up, each step timed from outside as main() calls it.
int runProgramChild(bool hold)
{
    mark("main");
    GLFWwindow* window = openToolWindow("Vantorel bench", Visibility::shown);
    if (!window)
        return 1;
    mark("window+context");
    if (!loadGlEntryPoints())
        return 1;
    printVersion();
    mark("loader");
    const GpuResources gpu = createGpuResources(window);
    mark("gpu resources");
    runFrame(window, gpu.id, gpu.mesh, gpu.textures);
    mark("first frame");
    std::fflush(stdout);
    while (hold)
        runFrame(window, gpu.id, gpu.mesh, gpu.textures);
    for (int i = 0; i < laterFrames; ++i)
        runFrame(window, gpu.id, gpu.mesh, gpu.textures);
    memory("hwm", statusKb("VmHWM"));
    memory("rss", statusKb("VmRSS"));
    shutDown(gpu);
    return 0;
}

// The heavy parts of createGpuResources one by one, in its order, each the
// first of its kind in a fresh process as it is in the program.
int runPartsChild()
{
    GLFWwindow* window = openToolWindow("Vantorel bench", Visibility::shown);
    if (!window || !loadGlEntryPoints())
        return 1;
    mark("loader");
    const ShaderProgram shader("Vantorel_shader.vs", "Vantorel_shader.fs");
    mark("shader build");
    const QuadMesh mesh = createQuadMesh();
    mark("mesh");
    const long rssBefore = statusKb("VmRSS");
    loadQuadTextures();
    mark("textures");
    memory("rss-before-textures", rssBefore);
    memory("rss-after-textures", statusKb("VmRSS"));
    deleteQuadMesh(mesh);
    glfwTerminate();
    return 0;
}

int runBareChild(bool hold)
{
    mark("main");
    GLFWwindow* window = openToolWindow("Vantorel bench", Visibility::shown);
    if (!window)
        return 1;
    mark("window+context");
    // Two entry points by hand: the bare window has no loader.
    const auto clearColor =
        reinterpret_cast<PFNGLCLEARCOLORPROC>(glfwGetProcAddress("glClearColor"));
    const auto clear = reinterpret_cast<PFNGLCLEARPROC>(glfwGetProcAddress("glClear"));
    clearColor(0.2f, 0.3f, 0.3f, 1.0f);
    clear(GL_COLOR_BUFFER_BIT);
    glfwSwapBuffers(window);
    mark("first frame");
    std::fflush(stdout);
    while (hold)
        glfwWaitEvents();
    for (int i = 0; i < laterFrames; ++i) {
        clear(GL_COLOR_BUFFER_BIT);
        glfwSwapBuffers(window);
        glfwPollEvents();
    }
    memory("hwm", statusKb("VmHWM"));
    memory("rss", statusKb("VmRSS"));
    glfwTerminate();
    return 0;
}

// ---- parent side ----

struct Report {
    std::map<std::string, double> stages; // seconds since spawn, by stage
    std::map<std::string, double> memoryKb;
};

bool runChild(const std::string& self, const std::string& mode, Report& report,
              const std::string& workdir)
{
    const double start = nowSeconds();
    Process child({self, "--child", mode, "--spawned", fixed(start, 6), "--workdir", workdir}, {},
                  ".");
    if (child.wait(120) != 0)
        return false;
    const std::string text = child.output();
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // "KIND name with spaces value"
        const auto first = line.find(' '), last = line.rfind(' ');
        if (first == std::string::npos || last <= first)
            continue;
        const std::string kind = line.substr(0, first);
        const std::string name = line.substr(first + 1, last - first - 1);
        const double value = std::atof(line.c_str() + last + 1);
        if (kind == "STAGE")
            report.stages[name] = value;
        else if (kind == "MEM")
            report.memoryKb[name] = value;
    }
    // Each child's last step: the parts child draws no frame.
    return report.stages.count(mode == "parts" ? "textures" : "first frame") != 0;
}

// A working directory like the build directory, but with these bytes as
// the first image, followed by a hole up to length bytes if that is longer.
// Empty, with the reason on standard error, if it could not be made whole.
std::string workdirWithFirstImage(const Bytes& bytes, std::uintmax_t length = 0)
{
    namespace fs = std::filesystem;
    const std::string name = makeTemporaryDirectory("bench");
    if (name.empty())
        return "";
    const fs::path dir = name;
    try {
        fs::create_directory(dir / "resources");
        for (const char* file : {"Vantorel_shader.vs", "Vantorel_shader.fs", texture2Source.path})
            fs::copy_file(file, dir / file);
        std::ofstream(dir / texture1Source.path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
        if (length > bytes.size())
            fs::resize_file(dir / texture1Source.path, length);
    } catch (const fs::filesystem_error& e) {
        removeTemporary(name);
        std::fprintf(stderr,
                     "%s (bench_startup copies the shaders and images from its working "
                     "directory: run it from the build directory)\n",
                     e.what());
        return "";
    }
    return dir.string();
}

// A first image of a few hundred bytes whose header declares 20000 x 20000
// pixels: beyond the texture limit of llvmpipe and most GPUs, and 1.2 GB
// once decoded.
std::string oversizedWorkdir()
{
    return workdirWithFirstImage(withDimensions(rgbJpeg(16, 16), 20000, 20000));
}

// The hostile first images, as large as the files that stalled, crashed
// or bloated the program before the vetting.
struct Hostile {
    const char* name;
    std::string workdir;
    std::vector<Report> reports;
};

std::vector<Hostile> hostileWorkdirs()
{
    std::ifstream shipped(texture1Source.path, std::ios::binary);
    const Bytes usual((std::istreambuf_iterator<char>(shipped)), std::istreambuf_iterator<char>());
    return {
        {"DHT of 656 codes", workdirWithFirstImage(withOversizedHuffmanTable(greyJpeg(5, 3))), {}},
        {"6000 empty scans, 4096 x 4096",
         workdirWithFirstImage(emptyScansJpeg(4096, 4096, 6000)),
         {}},
        {"PNG of 1 x 1 inflating to 1 GiB",
         workdirWithFirstImage(pngInflatingTo(1, 1, std::uint64_t{1} << 30)),
         {}},
        {"PNG of 16384 x 1, 272 MiB of zeros in a later IDAT",
         workdirWithFirstImage(pngWithImageDataInALaterChunk(16384, 272u << 20)),
         {}},
        {"sparse 1 GiB file", workdirWithFirstImage(usual, std::uintmax_t{1} << 30), {}},
    };
}

double decodeSeconds()
{
    const double start = nowSeconds();
    stbi_set_flip_vertically_on_load(1);
    for (const TextureSource* source : {&texture1Source, &texture2Source}) {
        int w, h, c;
        stbi_image_free(stbi_load(source->path, &w, &h, &c, source->channels));
    }
    return nowSeconds() - start;
}

// Both images read and vetted as the loading does it, without decoding.
double vettingSeconds()
{
    const double start = nowSeconds();
    for (const TextureSource* source : {&texture1Source, &texture2Source})
        readVettedImage(source->path, 16384);
    return nowSeconds() - start;
}

double decodedMegabytes()
{
    double bytes = 0;
    for (const TextureSource* source : {&texture1Source, &texture2Source}) {
        int w = 0, h = 0, c = 0;
        if (stbi_info(source->path, &w, &h, &c))
            bytes += static_cast<double>(w) * h * source->channels;
    }
    return bytes / (1024 * 1024);
}

// Seconds from spawning the command to its first frame on the display.
double firstVisibleFrame(WindowWatcher& watcher, const std::vector<std::string>& argv,
                         const std::string& title)
{
    const double start = nowSeconds();
    double seen = -1;
    pid_t pid = -1;
    {
        // Killed when it goes.
        Process child(argv, {}, ".");
        pid = child.id();
        // Top left is background in the program's picture: the quad stays in
        // the lower-right quarter.
        seen = watcher.waitForClearColour(pid, title, 20, 20, 20);
    }
    if (!watcher.waitForNoWindow(pid, title, 20))
        return -1;
    return seen < 0 ? -1 : seen - start;
}

std::vector<double> stageDurations(const std::vector<Report>& reports, const std::string& stage,
                                   const std::string& previous)
{
    std::vector<double> values;
    for (const auto& r : reports)
        values.push_back(1000 *
                         (r.stages.at(stage) - (previous.empty() ? 0 : r.stages.at(previous))));
    return values;
}

std::vector<double> memoryMb(const std::vector<Report>& reports, const std::string& name)
{
    std::vector<double> values;
    for (const auto& r : reports)
        values.push_back(r.memoryKb.at(name) / 1024);
    return values;
}

std::vector<double> differences(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> d;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        d.push_back(a[i] - b[i]);
    return d;
}

void rowAgainst(const std::string& figure, const std::vector<double>& ours,
                const std::vector<double>& base, int decimals)
{
    const Spread o = summarize(ours), b = summarize(base);
    std::vector<double> ratios;
    for (size_t i = 0; i < ours.size() && i < base.size(); ++i)
        ratios.push_back(ours[i] / base[i]);
    printRow(figure, fixed(o.median, decimals), fixed(b.median, decimals),
             fixed(summarize(ratios).median, 2), range(o, decimals) + " vs " + range(b, decimals));
}

void rowAlone(const std::string& figure, const std::vector<double>& ours, int decimals)
{
    const Spread o = summarize(ours);
    printRow(figure, fixed(o.median, decimals), "-", "-", range(o, decimals));
}

int runParent(int argc, char** argv)
{
    const int rounds = static_cast<int>(argValue(argc, argv, "--rounds", 9));
    std::string program = VANTOREL_BINARY;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--program")
            program = argv[i + 1];
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return 1;
    self[n] = '\0';
    WindowWatcher watcher;
    // Every child runs on the X display the watcher sees, also on a desktop
    // where GLFW would choose Wayland.
    if (watcher.connected())
        unsetenv("WAYLAND_DISPLAY");

    const std::string oversized = oversizedWorkdir();
    if (oversized.empty()) {
        std::fprintf(stderr, "could not make the oversized image's working directory\n");
        return 1;
    }
    std::vector<Hostile> hostile = hostileWorkdirs();
    for (const Hostile& h : hostile)
        if (h.workdir.empty()) {
            std::fprintf(stderr, "could not make the hostile images' working directories\n");
            removeTemporary(oversized);
            for (const Hostile& made : hostile)
                removeTemporary(made.workdir);
            return 1;
        }
    std::vector<Report> ours, bare, refused, parts;
    std::vector<double> decode, vetting;
    for (int round = 0; round < rounds; ++round) {
        Report o, b, r, p;
        // The four kinds of start-up take turns at going first.
        struct Run {
            const char* mode;
            Report* report;
            std::string workdir;
        };
        Run runs[] = {{"program", &o, "."},
                      {"bare", &b, "."},
                      {"program", &r, oversized},
                      {"parts", &p, "."}};
        for (int i = 0; i < 4; ++i) {
            const Run& run = runs[(round + i) % 4];
            if (!runChild(self, run.mode, *run.report, run.workdir)) {
                std::fprintf(stderr, "a start-up child failed\n");
                return 1;
            }
        }
        ours.push_back(o);
        bare.push_back(b);
        refused.push_back(r);
        parts.push_back(p);
        for (Hostile& h : hostile) {
            Report report;
            if (!runChild(self, "program", report, h.workdir)) {
                std::fprintf(stderr, "a start-up child with a hostile image failed\n");
                return 1;
            }
            h.reports.push_back(report);
        }
        decode.push_back(1000 * decodeSeconds());
        vetting.push_back(1000 * vettingSeconds());
        std::printf("round %d: program %.1f ms, bare %.1f ms, oversized image %.1f ms to the first "
                    "frame\n",
                    round + 1, 1000 * o.stages["first frame"], 1000 * b.stages["first frame"],
                    1000 * r.stages["first frame"]);
    }
    removeTemporary(oversized);
    for (const Hostile& h : hostile)
        removeTemporary(h.workdir);

    const auto oursTotal = stageDurations(ours, "first frame", "");
    const auto bareTotal = stageDurations(bare, "first frame", "");
    const Spread dec = summarize(decode);
    rowAgainst("start-up to first frame, ms", oursTotal, bareTotal, 1);
    const Spread over = summarize(differences(oursTotal, bareTotal));
    const double budget = 50 + dec.median;
    printRow("start-up over bare window, ms (budget 50 + decode)", fixed(over.median, 1),
             fixed(budget, 1), fixed(over.median / budget, 2), range(over, 1));
    rowAgainst("  process start to main, ms", stageDurations(ours, "main", ""),
               stageDurations(bare, "main", ""), 1);
    rowAgainst("  window+context, ms", stageDurations(ours, "window+context", "main"),
               stageDurations(bare, "window+context", "main"), 1);
    rowAlone("  loader and version line, ms", stageDurations(ours, "loader", "window+context"), 2);
    rowAlone("  GPU resources, ms", stageDurations(ours, "gpu resources", "loader"), 1);
    rowAlone("    of which shader build, ms", stageDurations(parts, "shader build", "loader"), 1);
    rowAlone("    of which mesh, ms", stageDurations(parts, "mesh", "shader build"), 2);
    rowAgainst("    of which textures, ms (baseline: decode alone)",
               stageDurations(parts, "textures", "mesh"), decode, 1);
    rowAgainst("  first frame, ms (baseline: bare clear+swap)",
               stageDurations(ours, "first frame", "gpu resources"),
               stageDurations(bare, "first frame", "window+context"), 1);

    rowAgainst("peak RSS (VmHWM), MB", memoryMb(ours, "hwm"), memoryMb(bare, "hwm"), 1);
    const Spread hwmOver = summarize(differences(memoryMb(ours, "hwm"), memoryMb(bare, "hwm")));
    printRow("peak RSS over bare window, MB (budget 10)", fixed(hwmOver.median, 1), "10.0",
             fixed(hwmOver.median / 10, 2), range(hwmOver, 1));
    rowAgainst("RSS after 100 frames, MB", memoryMb(ours, "rss"), memoryMb(bare, "rss"), 1);
    rowAgainst("start-up to first frame, ms, first image declaring 20000 x 20000 / as shipped",
               stageDurations(refused, "first frame", ""), oursTotal, 1);
    rowAgainst("peak RSS (VmHWM), MB, first image declaring 20000 x 20000 / as shipped",
               memoryMb(refused, "hwm"), memoryMb(ours, "hwm"), 1);
    {
        const Spread v = summarize(vetting), total = summarize(oursTotal);
        printRow("image vetting of both files, ms / start-up to first frame (target 10 ms or 3 %)",
                 fixed(v.median, 2), fixed(total.median, 1), fixed(v.median / total.median, 3),
                 range(v, 2));
    }
    for (const Hostile& h : hostile) {
        rowAgainst(std::string("start-up to first frame, ms, first image: ") + h.name +
                       " / as shipped (target 1.2)",
                   stageDurations(h.reports, "first frame", ""), oursTotal, 1);
        rowAgainst(std::string("peak RSS (VmHWM), MB, first image: ") + h.name +
                       " / as shipped (target 1.2)",
                   memoryMb(h.reports, "hwm"), memoryMb(ours, "hwm"), 1);
    }
    const auto textureGrowth =
        differences(memoryMb(parts, "rss-after-textures"), memoryMb(parts, "rss-before-textures"));
    const Spread tg = summarize(textureGrowth);
    printRow("RSS growth across loadQuadTextures, MB (baseline: decoded images)",
             fixed(tg.median, 2), fixed(decodedMegabytes(), 2),
             fixed(tg.median / decodedMegabytes(), 2), range(tg, 2));

    // The first visible frame is watched over X; a Wayland-only desktop
    // still gets every other figure.
    if (!watcher.connected())
        std::fprintf(stderr, "no X display: the first visible frame is not measured\n");
    else if (access(program.c_str(), X_OK) == 0) {
        std::vector<double> real, bareVisible;
        for (int round = 0; round < rounds; ++round) {
            const std::vector<std::string> bareArgs = {self, "--child", "bare-hold", "--spawned",
                                                       "0"};
            const bool programFirst = round % 2 == 0;
            double r, b;
            if (programFirst) {
                r = firstVisibleFrame(watcher, {program}, "Vantorel");
                b = firstVisibleFrame(watcher, bareArgs, "Vantorel bench");
            } else {
                b = firstVisibleFrame(watcher, bareArgs, "Vantorel bench");
                r = firstVisibleFrame(watcher, {program}, "Vantorel");
            }
            if (r < 0 || b < 0) {
                std::fprintf(stderr, "no first frame seen on the display\n");
                return 1;
            }
            real.push_back(1000 * r);
            bareVisible.push_back(1000 * b);
        }
        rowAgainst("real binary: spawn to first visible frame, ms", real, bareVisible, 1);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) != "--child")
            continue;
        spawnedAt = argValue(argc, argv, "--spawned", 0);
        for (int j = 1; j + 1 < argc; ++j)
            if (std::string(argv[j]) == "--workdir" && chdir(argv[j + 1]) != 0)
                return 1;
        const std::string mode = argv[i + 1];
        if (spawnedAt == 0)
            spawnedAt = nowSeconds();
        if (mode == "program")
            return runProgramChild(false);
        if (mode == "parts")
            return runPartsChild();
        if (mode == "bare")
            return runBareChild(false);
        if (mode == "bare-hold")
            return runBareChild(true);
        return 2;
    }
    return runParent(argc, argv);
}
