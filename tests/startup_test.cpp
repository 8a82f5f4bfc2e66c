// The real program as a process: its three start-up failures, and a normal
// run that prints the version line, reaches the frame loop and ends on Esc.
#include "support/process.hpp"
#include "support/scratch_directory.hpp"
#include "support/x_display.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>

namespace {

// Whatever the driver calls its version, the line starts "major.minor".
bool startsWithVersionLine(const std::string& out)
{
    return out.size() > 3 && std::isdigit(static_cast<unsigned char>(out[0])) && out[1] == '.' &&
           std::isdigit(static_cast<unsigned char>(out[2])) && out.find('\n') != std::string::npos;
}

bool isClearColour(const unsigned char* p)
{
    return std::abs(p[0] - 51) <= 2 && std::abs(p[1] - 77) <= 2 && std::abs(p[2] - 77) <= 2;
}

// The terminate marker and the given shims, ahead of whatever the sanitizer
// run already preloads.
std::string withPreloads(std::vector<std::string> shims)
{
    shims.insert(shims.begin(), VANTOREL_TERMINATE_SHIM);
    if (const char* preloaded = std::getenv("LD_PRELOAD"))
        shims.push_back(preloaded);
    std::string list;
    for (const auto& shim : shims)
        list += (list.empty() ? "" : ":") + shim;
    return list;
}

// Waits for the window, gives it the focus and presses Esc.
int closeWithEscape(const XvfbServer& server, Process& program)
{
    XConnection x(server.name());
    const XWindow window = x.waitForWindow("Vantorel", 20);
    if (!window)
        return -2;
    x.focus(window);
    xdotool(server, {"key", "Escape"});
    return program.wait(20);
}

} // namespace

struct FailureCase {
    const char* name;
    bool display;
    std::vector<std::string> serverArgs;
    bool loaderFinds; // false: glfwGetProcAddress finds nothing
    std::string output;
    bool terminates;
};

// glfwInit fails without a display; glfwCreateWindow fails on a display
// without GLX, and the library is terminated; the loader fails with the
// library left up.
const FailureCase failureCases[] = {
    {"no display", false, {}, true, "", false},
    {"display without GLX", true, {"-extension", "GLX"}, true, "", true},
    {"loader finds no entry points", true, {}, false, "Failed to initialize GLAD\n", false},
};

TEST(Startup, EachStartUpFailureExitsWithMinusOne)
{
    for (const FailureCase& c : failureCases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        const std::string mark = dir.path + "/terminated";
        XvfbServer server(c.serverArgs);
        ASSERT_FALSE(server.name().empty());
        EnvChanges env =
            c.display ? server.env()
                      : EnvChanges{{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
        env["VANTOREL_TERMINATE_MARK"] = mark;
        env["LD_PRELOAD"] =
            withPreloads(c.loaderFinds ? std::vector<std::string>{}
                                       : std::vector<std::string>{VANTOREL_NULL_PROC_SHIM});
        Process program(programCommand(), env);
        EXPECT_EQ(program.wait(20), 255);
        EXPECT_EQ(program.output(), c.output);
        EXPECT_EQ(std::filesystem::exists(mark), c.terminates);
    }
}

TEST(Startup, NormalRunPrintsOnlyTheVersionLineAndEscapeExitsWithZero)
{
    ScratchDirectory dir;
    const std::string mark = dir.path + "/terminated";
    XvfbServer server;
    ASSERT_FALSE(server.name().empty());
    EnvChanges env = server.env();
    env["VANTOREL_TERMINATE_MARK"] = mark;
    env["LD_PRELOAD"] = withPreloads({});
    Process program(programCommand(), env);
    EXPECT_EQ(closeWithEscape(server, program), 0);
    EXPECT_TRUE(std::filesystem::exists(mark)) << "the library was not terminated";
    const std::string out = program.output();
    EXPECT_TRUE(startsWithVersionLine(out)) << out;
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.find('\n'), out.size() - 1) << "more than the version line: " << out;
}

TEST(Startup, MissingShaderFilesStillReachTheFrameLoop)
{
    ScratchDirectory dir({"resources/image_icon1.jpg", "resources/image_icon2_w_transparency.png"});
    XvfbServer server;
    ASSERT_FALSE(server.name().empty());
    Process program(programCommand(), server.env(), dir.path);
    EXPECT_EQ(closeWithEscape(server, program), 0);
    const std::string out = program.output();
    const auto firstLineEnd = out.find('\n');
    ASSERT_NE(firstLineEnd, std::string::npos);
    EXPECT_TRUE(startsWithVersionLine(out)) << out;
    const std::string rest = out.substr(firstLineEnd + 1);
    EXPECT_EQ(rest.rfind("ERROR::SHADER::FILE_NOT_SUCCESSFULLY_READ: ", 0), 0u) << rest;
    EXPECT_NE(rest.find("ERROR::PROGRAM_LINKING_ERROR of type: PROGRAM\n"), std::string::npos)
        << rest;
}

TEST(Startup, VersionLineIsWrittenBeforeTheProgramIsEndedByASignal)
{
    XvfbServer server;
    ASSERT_FALSE(server.name().empty());
    Process program(programCommand(), server.env());
    XConnection x(server.name());
    const XWindow window = x.waitForWindow("Vantorel", 20);
    ASSERT_NE(window, 0u) << program.output();
    // The window is mapped before the version line is printed; the clear
    // colour shows only once the frame loop runs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool looping = false;
    while (!looping && std::chrono::steady_clock::now() < deadline) {
        const Image image = x.capture(window);
        looping = image.width > 10 && image.height > 10 && isClearColour(image.at(10, 10));
    }
    ASSERT_TRUE(looping);
    // Standard output is a file here, which the C library buffers whole.
    program.terminate();
    EXPECT_EQ(program.wait(20), 128 + SIGTERM);
    const std::string out = program.output();
    EXPECT_TRUE(startsWithVersionLine(out)) << out;
    EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
}
