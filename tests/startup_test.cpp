// The real program as a process: its start-up failures; a normal run on a
// core-profile context that prints the version line, reaches the frame loop
// and ends on Esc; and what it has written by its first frame.
#include "gpu/gl.hpp"
#include "harness/process.hpp"
#include "support/desktop.hpp"
#include "support/first_frame.hpp"
#include "support/scratch_directory.hpp"
#include "support/shims.hpp"
#include "support/version_line.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Preloads the terminate marker and the given shims.
void preloadWithMarker(EnvChanges& env, std::vector<std::string> shims)
{
    shims.insert(shims.begin(), VANTOREL_TERMINATE_SHIM);
    preloadShims(env, shims);
}

// The GL_VERSION of a 3.3 core context made the program's way on the
// desktop, as tests/gl_stack prints it; empty if it made none.
std::string versionOfAContextOn(const Desktop& desktop)
{
    Process stack({VANTOREL_GL_STACK}, desktop.env());
    if (stack.wait(20) != 0)
        return "";
    std::istringstream lines(stack.output());
    const std::string label = "GL_VERSION:  ";
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(label, 0) == 0)
            return line.substr(label.size());
    return "";
}

// Presses Esc on the focused window; the exit status.
int closeWithEscape(Desktop& desktop, Process& program)
{
    desktop.tap(Key::escape);
    return program.wait(20);
}

} // namespace

struct FailureCase {
    const char* name;
    bool display;
    std::vector<std::string> serverArgs; // X11 only: Wayland has no GLX to leave out
    EnvChanges driverEnv;
    bool loaderFinds; // false: glfwGetProcAddress finds nothing
    std::string output;
    bool terminates;
};

// glfwInit fails without a display; glfwCreateWindow fails on a display
// without GLX, or where no 3.3 core context is offered (Mesa's version
// override caps every Mesa driver at 3.2), and the library is terminated;
// the loader fails with the library left up.
const FailureCase failureCases[] = {
    {"no display", false, {}, {}, true, "", false},
    {"display without GLX", true, {"-extension", "GLX"}, {}, true, "", true},
    {"no 3.3 core context", true, {}, {{"MESA_GL_VERSION_OVERRIDE", "3.2"}}, true, "", true},
    {"loader finds no entry points", true, {}, {}, false, "Failed to initialize GLAD\n", false},
};

// Preloaded libraries do not reach a program given as a command (a Windows
// binary under Wine): there the exit status and output are checked, the
// rest is reported as skipped.
const char* const notPreloadedReason =
    "the program runs under a command (Wine), which preloaded libraries do not reach";

TEST(Startup, EachStartUpFailureExitsWithMinusOne)
{
    const bool preloads = !programGivenAsCommand();
    std::string notRun;
    for (const FailureCase& c : failureCases) {
        SCOPED_TRACE(c.name);
        if (!c.loaderFinds && !preloads)
            continue;
        if (!c.serverArgs.empty() && onWayland()) {
            notRun += std::string(notRun.empty() ? "" : "; ") + c.name +
                      " (a server without GLX exists on X11 only)";
            continue;
        }
        ScratchDirectory dir;
        const std::string mark = dir.path + "/terminated";
        const auto desktop = makeDesktop(c.serverArgs);
        ASSERT_EQ(desktop->problem(), "");
        EnvChanges env =
            c.display ? desktop->env()
                      : EnvChanges{{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
        env.insert(c.driverEnv.begin(), c.driverEnv.end());
        if (preloads) {
            env["VANTOREL_TERMINATE_MARK"] = mark;
            preloadWithMarker(env, c.loaderFinds
                                       ? std::vector<std::string>{}
                                       : std::vector<std::string>{VANTOREL_NULL_PROC_SHIM});
        }
        Process program(programCommand(), env);
        EXPECT_EQ(program.wait(20), 255);
        EXPECT_EQ(program.output(), c.output);
        if (preloads) {
            EXPECT_EQ(std::filesystem::exists(mark), c.terminates);
        }
    }
    if (!preloads)
        GTEST_SKIP() << "checked the exit status and output only, and not the loader's failure "
                        "nor whether the library was terminated: "
                     << notPreloadedReason;
    if (!notRun.empty())
        GTEST_SKIP() << "the other cases passed; not run on Wayland: " << notRun;
}

TEST(Startup, NormalRunOnACoreContextPrintsOnlyTheVersionLineAndEscapeExitsWithZero)
{
    ScratchDirectory dir;
    const std::string mark = dir.path + "/terminated";
    const std::string profileMark = dir.path + "/profile";
    const std::string eventMark = dir.path + "/events";
    const auto desktop = makeDesktop();
    ASSERT_EQ(desktop->problem(), "");
    const bool preloads = !programGivenAsCommand();
    EnvChanges env = desktop->env();
    if (preloads) {
        env["VANTOREL_TERMINATE_MARK"] = mark;
        env["VANTOREL_PROFILE_MARK"] = profileMark;
        env["VANTOREL_EVENT_MARK"] = eventMark;
        preloadWithMarker(env, {VANTOREL_PROFILE_SHIM, VANTOREL_EVENT_SHIM});
    }
    Process program(programCommand(), env);
    ASSERT_TRUE(desktop->waitForWindowOf(program, 20)) << program.output();
    EXPECT_EQ(closeWithEscape(*desktop, program), 0);
    const std::string out = program.output();
    EXPECT_TRUE(startsWithVersionLine(out)) << out;
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.find('\n'), out.size() - 1) << "more than the version line: " << out;
    if (!preloads)
        GTEST_SKIP() << "checked the output and the exit only, and not the version line's text, "
                        "the context's profile, the event polls nor whether the library was "
                        "terminated: "
                     << notPreloadedReason;
    // The driver's own words, whatever they are: the same as another context
    // of the same kind on the same desktop gets.
    EXPECT_EQ(out, versionOfAContextOn(*desktop) + "\n");
    EXPECT_TRUE(std::filesystem::exists(mark)) << "the library was not terminated";
    // A driver may give a newer version than asked for, but never another
    // profile.
    int profile = -1;
    std::ifstream(profileMark) >> profile;
    EXPECT_EQ(profile, GL_CONTEXT_CORE_PROFILE_BIT) << "the context's profile mask";
    // The loop is unpaced: every frame swaps, then polls once, and nothing
    // ever waits for an event.
    std::ifstream events(eventMark);
    std::string swapsWord, pollsWord, waitsWord, unevenWord;
    long swaps = 0, polls = -1, waits = -1, uneven = -1;
    events >> swapsWord >> swaps >> pollsWord >> polls >> waitsWord >> waits >> unevenWord >>
        uneven;
    EXPECT_GE(swaps, 1) << "no frame was swapped";
    EXPECT_EQ(polls, swaps) << "event polls";
    EXPECT_EQ(waits, 0) << "waits for events";
    EXPECT_EQ(uneven, 0) << "frames without exactly one poll after their swap";
}

// Everything before the first frame is on standard output by then: each
// report is flushed as it is made, though the output is a file.
TEST(Startup, MissingShaderFilesAreReportedBeforeTheFirstFrame)
{
    ScratchDirectory dir({"resources/image_icon1.jpg", "resources/image_icon2_w_transparency.png"});
    const auto desktop = makeDesktop();
    ASSERT_EQ(desktop->problem(), "");
    Process program(programCommand(), desktop->env(), dir.path);
    ASSERT_TRUE(desktop->waitForWindowOf(program, 20)) << program.output();
    EXPECT_TRUE(waitForPicture(*desktop, program, showsAFrame, 20));
    const std::string out = program.output();
    EXPECT_EQ(closeWithEscape(*desktop, program), 0);
    EXPECT_EQ(program.output(), out) << "printed after the first frame";

    const auto firstLineEnd = out.find('\n');
    ASSERT_NE(firstLineEnd, std::string::npos);
    EXPECT_TRUE(startsWithVersionLine(out)) << out;
    const std::string rest = out.substr(firstLineEnd + 1);
    EXPECT_EQ(rest.rfind("ERROR::SHADER::FILE_NOT_SUCCESSFULLY_READ: ", 0), 0u) << rest;
    const std::string linkReport = "ERROR::PROGRAM_LINKING_ERROR of type: PROGRAM\n";
    const auto link = rest.find(linkReport);
    ASSERT_NE(link, std::string::npos) << rest;
    // The link report is the last, and complete up to its closing line.
    const std::string closing = "\n -- --------------------------------------------------- -- \n";
    EXPECT_EQ(rest.find(closing, link), rest.size() - closing.size()) << rest;
}

TEST(Startup, VersionLineIsWrittenBeforeTheProgramIsEndedByASignal)
{
    const auto desktop = makeDesktop();
    ASSERT_EQ(desktop->problem(), "");
    Process program(programCommand(), desktop->env());
    ASSERT_TRUE(desktop->waitForWindowOf(program, 20)) << program.output();
    // The window is mapped before the version line is printed.
    ASSERT_TRUE(waitForPicture(*desktop, program, showsAFrame, 20));
    // Standard output is a file here, which the C library buffers whole.
    program.terminate();
    EXPECT_EQ(program.wait(20), 128 + SIGTERM);
    const std::string out = program.output();
    EXPECT_TRUE(startsWithVersionLine(out)) << out;
    EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
}
