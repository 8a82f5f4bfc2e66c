// The installed program: cmake --install into a prefix of the test's own,
// then the launcher started from an unrelated directory, as installed and
// through a symbolic link, must find the binary, the shaders and the images.
// Runs on the user's own display too: the window is closed the way a window
// manager asks, not with keys.
#include "harness/process.hpp"
#include "harness/temporary_files.hpp"
#include "support/version_line.hpp"
#include "support/x_display.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

class InstalledPrefix {
public:
    InstalledPrefix()
    {
        path = makeTemporaryDirectory("install");
        installed = runCommand({"cmake", "--install", VANTOREL_WORKDIR, "--prefix", path});
    }
    ~InstalledPrefix() { removeTemporary(path); }

    fs::path path;
    bool installed = false;
};

} // namespace

TEST(Install, LauncherStartsTheProgramWithItsFilesFromAnyDirectory)
{
    InstalledPrefix prefix;
    ASSERT_TRUE(prefix.installed);
    // A link in a user's own bin directory, away from the installed tree.
    const fs::path link = prefix.path / "home" / "bin" / "vantorel";
    fs::create_directories(link.parent_path());
    fs::create_symlink(prefix.path / "bin" / "vantorel", link);

    const struct {
        const char* how;
        fs::path command;
    } launches[] = {
        {"as installed", prefix.path / "bin" / "vantorel"},
        {"through a link", link},
    };
    for (const auto& launch : launches) {
        SCOPED_TRACE(launch.how);
        TestDisplay display;
        if (display.name().empty() && onOwnDisplay())
            GTEST_SKIP() << "no DISPLAY: watching the program's window needs an X display";
        ASSERT_FALSE(display.name().empty());
        // The launcher replaces itself with the binary: the same process.
        Process program({launch.command.string()}, display.env(), "/");
        XConnection x(display.name(), display.authority());
        const XWindow window = x.waitForWindowOf(program.id(), "Vantorel", 20);
        ASSERT_NE(window, 0u) << program.output();
        x.sendDeleteRequest(window);
        EXPECT_EQ(program.wait(20), 0);
        // A shader or image not found adds its own error lines.
        const std::string out = program.output();
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.find('\n'), out.size() - 1) << "more than the version line: " << out;
        EXPECT_TRUE(startsWithVersionLine(out)) << out;
    }
}
