// The real program started where neither image exists: both failure lines
// after the version line, on standard output before the first frame, the
// quad still drawn, and a normal exit on Esc. Starts its own desktop (Xvfb or
// headless sway).
#include "harness/process.hpp"
#include "support/first_frame.hpp"
#include "support/scratch_directory.hpp"
#include "support/version_line.hpp"

#include <gtest/gtest.h>

namespace {

// The quad turns about the middle of the window's lower-right quarter; 20
// pixels around that point are covered at every angle.
bool quadDrawn(const Image& image)
{
    if (!showsAFrame(image))
        return false;
    for (int y = 430; y <= 470; y += 10)
        for (int x = 580; x <= 620; x += 10)
            if (showsClearColour(image, x, y))
                return false;
    return showsClearColour(image, 200, 150) && showsClearColour(image, 600, 150) &&
           showsClearColour(image, 200, 450);
}

} // namespace

TEST(MissingImages, BothLinesFollowTheVersionLineBeforeTheQuadIsDrawn)
{
    ScratchDirectory dir({"Vantorel_shader.vs", "Vantorel_shader.fs"});
    ASSERT_FALSE(dir.path.empty());
    const auto desktop = makeDesktop();
    ASSERT_EQ(desktop->problem(), "");
    Process program(programCommand(), desktop->env(), dir.path);

    ASSERT_TRUE(desktop->waitForWindowOf(program, 20)) << program.output();
    // The window is mapped before its first frame is swapped.
    EXPECT_TRUE(waitForPicture(*desktop, program, quadDrawn, 20));
    // Read while the program runs: each line is flushed as it is printed,
    // though the output is a file.
    const std::string out = program.output();

    EXPECT_TRUE(desktop->tap(Key::escape));
    EXPECT_EQ(program.wait(20), 0);
    EXPECT_EQ(program.output(), out) << "printed after the first frame";

    ASSERT_TRUE(startsWithVersionLine(out)) << out;
    EXPECT_EQ(out.substr(out.find('\n') + 1),
              "Failed to load texture 1\nFailed to load texture 2\n");
}
