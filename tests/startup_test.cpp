// The real program as a process: its three start-up failures, and a normal
// run that prints the version line, reaches the frame loop and ends on Esc.
#include "support/process.hpp"
#include "support/scratch_directory.hpp"
#include "support/x_display.hpp"

#include <gtest/gtest.h>

#include <cctype>

namespace {

// Whatever the driver calls its version, the line starts "major.minor".
bool startsWithVersionLine(const std::string& out)
{
    return out.size() > 3 && std::isdigit(static_cast<unsigned char>(out[0])) && out[1] == '.' &&
           std::isdigit(static_cast<unsigned char>(out[2])) && out.find('\n') != std::string::npos;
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

TEST(Startup, WithoutDisplayExitsWithMinusOneAndPrintsNothing)
{
    Process program(programCommand(),
                    {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
    EXPECT_EQ(program.wait(20), 255);
    EXPECT_EQ(program.output(), "");
}

TEST(Startup, WithoutGlxExitsWithMinusOneAndPrintsNothing)
{
    XvfbServer server({"-extension", "GLX"});
    ASSERT_FALSE(server.name().empty());
    Process program(programCommand(), server.env());
    EXPECT_EQ(program.wait(20), 255);
    EXPECT_EQ(program.output(), "");
}

TEST(Startup, LoaderWithoutEntryPointsPrintsItsLineAndExitsWithMinusOne)
{
    XvfbServer server;
    ASSERT_FALSE(server.name().empty());
    EnvChanges env = server.env();
    // Ahead of whatever the sanitizer run already preloads.
    const char* preloaded = std::getenv("LD_PRELOAD");
    env["LD_PRELOAD"] =
        std::string(VANTOREL_NULL_PROC_SHIM) + (preloaded ? std::string(":") + preloaded : "");
    Process program(programCommand(), env);
    EXPECT_EQ(program.wait(20), 255);
    EXPECT_EQ(program.output(), "Failed to initialize GLAD\n");
}

TEST(Startup, NormalRunPrintsOnlyTheVersionLineAndEscapeExitsWithZero)
{
    XvfbServer server;
    ASSERT_FALSE(server.name().empty());
    Process program(programCommand(), server.env());
    EXPECT_EQ(closeWithEscape(server, program), 0);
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
