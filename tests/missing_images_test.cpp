// The real program started where neither image exists: both failure lines
// after the version line, the quad still drawn, and a normal exit on Esc.
// Starts its own Xvfb server.
#include "support/process.hpp"
#include "support/scratch_directory.hpp"
#include "support/x_display.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>

namespace {

bool isBackground(const Image& image, int x, int y)
{
    const unsigned char* p = image.at(x, y);
    return std::abs(p[0] - 51) <= 1 && std::abs(p[1] - 77) <= 1 && std::abs(p[2] - 77) <= 1;
}

// The quad turns about the middle of the window's lower-right quarter; 20
// pixels around that point are covered at every angle.
bool quadDrawn(const Image& image)
{
    if (image.width != 800 || image.height != 600)
        return false;
    for (int y = 430; y <= 470; y += 10)
        for (int x = 580; x <= 620; x += 10)
            if (isBackground(image, x, y))
                return false;
    return isBackground(image, 200, 150) && isBackground(image, 600, 150) &&
           isBackground(image, 200, 450);
}

} // namespace

TEST(MissingImages, BothLinesFollowTheVersionLineAndTheQuadIsStillDrawn)
{
    ScratchDirectory dir({"Vantorel_shader.vs", "Vantorel_shader.fs"});
    ASSERT_FALSE(dir.path.empty());
    XvfbServer server;
    ASSERT_FALSE(server.name().empty());
    Process program(programCommand(), server.env(), dir.path);

    XConnection x(server.name());
    const XWindow window = x.waitForWindow("Vantorel", 20);
    ASSERT_NE(window, 0u) << program.output();
    // The window may be mapped before its first frame is swapped.
    bool drawn = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!drawn && program.running() && std::chrono::steady_clock::now() < deadline)
        drawn = quadDrawn(x.capture(window));
    EXPECT_TRUE(drawn);

    x.focus(window);
    EXPECT_TRUE(xdotool(server, {"key", "Escape"}));
    EXPECT_EQ(program.wait(20), 0);

    const std::string out = program.output();
    const auto versionEnd = out.find('\n');
    ASSERT_NE(versionEnd, std::string::npos) << out;
    // Whatever the driver calls its version, it starts "major.minor".
    EXPECT_TRUE(versionEnd >= 3 && std::isdigit(static_cast<unsigned char>(out[0])) &&
                out[1] == '.')
        << out;
    EXPECT_EQ(out.substr(versionEnd + 1), "Failed to load texture 1\nFailed to load texture 2\n");
}
