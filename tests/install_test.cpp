// The installed program: cmake --install into a prefix of the test's own,
// then the launcher started from an unrelated directory, as installed and
// through a symbolic link, must find the binary, the shaders and the images.
#include "harness/process.hpp"
#include "support/x_display.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

class InstalledPrefix {
public:
    InstalledPrefix()
    {
        char name[] = "/tmp/vantorel-install-XXXXXX";
        path = mkdtemp(name);
        installed = runCommand({"cmake", "--install", VANTOREL_WORKDIR, "--prefix", path});
    }
    ~InstalledPrefix() { fs::remove_all(path); }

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
        XvfbServer server;
        ASSERT_FALSE(server.name().empty());
        Process program({launch.command.string()}, server.env(), "/");
        XConnection x(server.name());
        const XWindow window = x.waitForWindow("Vantorel", 20);
        ASSERT_NE(window, 0u) << program.output();
        x.focus(window);
        ASSERT_TRUE(xdotool(server, {"key", "Escape"}));
        EXPECT_EQ(program.wait(20), 0);
        // A shader or image not found adds its own error lines.
        const std::string out = program.output();
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.find('\n'), out.size() - 1) << "more than the version line: " << out;
        EXPECT_EQ(out.rfind("4.5 (Core Profile) Mesa", 0), 0u) << out;
    }
}
