// The tests' private Xvfb servers (scripts/private-xvfb, the same as the
// scripts' display) let in only clients that show the server's own cookie:
// their sockets are open to every local user. The private sway keeps its
// sockets in a folder no one else may enter.
#include "support/scratch_directory.hpp"
#include "support/x_display.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(PrivateDisplay, LetsInOnlyClientsWithItsOwnCookie)
{
    const XvfbServer server;
    const XvfbServer other;
    ASSERT_FALSE(server.name().empty());
    ASSERT_FALSE(other.name().empty());
    const ScratchDirectory dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string noCookie = dir.path + "/empty";
    std::ofstream{noCookie};
    const struct {
        const char* who;
        std::string authority;
        bool admitted;
    } clients[] = {
        {"with the server's cookie", server.authority(), true},
        {"with no cookie", noCookie, false},
        {"with another server's cookie", other.authority(), false},
    };
    for (const auto& client : clients) {
        SCOPED_TRACE(client.who);
        EnvChanges env = server.env();
        env["XAUTHORITY"] = client.authority;
        EXPECT_EQ(runCommand({"xdotool", "getmouselocation"}, env), client.admitted);
    }
}

TEST(PrivateDisplay, SwayRefusesARuntimeFolderOthersCanEnter)
{
    const ScratchDirectory dir;
    ASSERT_FALSE(dir.path.empty());
    ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
    // Its words go to standard error; sway is not needed to see them.
    Process sway({"sh", "-c", "exec \"$0\" 2>&1", VANTOREL_SOURCE_DIR "/scripts/private-sway"},
                 {{"XDG_RUNTIME_DIR", dir.path}});
    EXPECT_EQ(sway.wait(30), 1);
    EXPECT_NE(sway.output().find("is not a folder of this user's, 0700"), std::string::npos)
        << sway.output();
}
