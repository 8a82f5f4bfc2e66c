// The three keys on the real program: each test starts it on a private
// desktop (Xvfb or headless sway), sends keys and reads the window's pixels
// back.
#include "harness/process.hpp"
#include "harness/temporary_files.hpp"
#include "support/desktop.hpp"
#include "support/first_frame.hpp"
#include "support/quad_picture.hpp"
#include "support/x_display.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <ostream>
#include <thread>
#include <unistd.h>

namespace {

// One running program on a desktop of its own, its window focused.
class KeysEndToEnd : public ::testing::Test {
protected:
    explicit KeysEndToEnd(const std::vector<std::string>& serverArgs = {})
        : desktop(makeDesktop(serverArgs))
    {
    }

    void SetUp() override
    {
        if (onOwnDisplay())
            GTEST_SKIP() << "sends synthetic keys and moves the input focus: needs a private X "
                            "server, not the user's display";
        ASSERT_EQ(desktop->problem(), "");
        program = std::make_unique<Process>(programCommand(), desktop->env());
        ASSERT_TRUE(desktop->waitForWindowOf(*program, 30)) << program->output();
        expectPicture(Picture::bothImages);
    }

    void press(Key k) { ASSERT_TRUE(desktop->press(k)); }
    void release(Key k) { ASSERT_TRUE(desktop->release(k)); }
    void tap(Key k) { ASSERT_TRUE(desktop->tap(k)); }

    // Captures until the picture is the one expected, or fails after the time.
    QuadStats expectPicture(Picture expected, double seconds = 30)
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        QuadStats s;
        Image image;
        do {
            image = desktop->capture();
            s = measureQuad(image);
            if (classify(s) == expected)
                return s;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < deadline);
        ADD_FAILURE() << "no " << expected << " within " << seconds << " s; last frame: " << s
                      << " (" << classify(s) << "), saved as " << save(image);
        return s;
    }

    // Proves an absence: the picture stays the same for the whole time.
    void expectPictureStays(Picture expected, double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            const Image image = desktop->capture();
            const QuadStats s = measureQuad(image);
            ASSERT_EQ(classify(s), expected) << s << ", saved as " << save(image);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // A frame that did not match, kept for whoever reads the failure.
    static std::string save(const Image& image)
    {
        const TemporaryFile file = makeTemporaryFile("frame");
        if (file.fd < 0)
            return "nothing";
        close(file.fd);
        std::ofstream out(file.path, std::ios::binary);
        out << "P6\n" << image.width << " " << image.height << "\n255\n";
        out.write(reinterpret_cast<const char*>(image.rgb.data()),
                  static_cast<std::streamsize>(image.rgb.size()));
        return file.path + " (PPM)";
    }

    std::unique_ptr<Desktop> desktop;
    std::unique_ptr<Process> program;
};

TEST_F(KeysEndToEnd, RStepsThroughTheThreeRenderingTypesAndBack)
{
    const QuadStats first = expectPicture(Picture::bothImages);
    tap(Key::r);
    const QuadStats second = expectPicture(Picture::vertexColours);
    tap(Key::r);
    expectPicture(Picture::tintedImage);
    tap(Key::r);
    const QuadStats again = expectPicture(Picture::bothImages);
    // The same picture as at the start, turned further.
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(again.mean[c], first.mean[c], 6) << "channel " << c;
    // Blended red, green, blue and yellow average to (1/2, 2/3, 1/6) over
    // the quad's two triangles.
    EXPECT_NEAR(second.mean[0], 127.5, 8);
    EXPECT_NEAR(second.mean[1], 170, 8);
    EXPECT_NEAR(second.mean[2], 42.5, 8);
}

TEST_F(KeysEndToEnd, PHeldShowsOutlinesAndItsReleaseFillsTheQuadAgain)
{
    press(Key::p);
    expectPicture(Picture::outlines);
    // Long enough for auto-repeat to start (the X server's; on Wayland GLFW's
    // own): repeats change nothing.
    expectPictureStays(Picture::outlines, 1.5);
    release(Key::p);
    expectPicture(Picture::bothImages);
}

TEST_F(KeysEndToEnd, PHeldWhileTheFocusMovesAwayFillsTheQuadAgain)
{
    press(Key::p);
    expectPicture(Picture::outlines);
    desktop->focusElsewhere();
    expectPicture(Picture::bothImages);
}

TEST_F(KeysEndToEnd, EscapePressClosesWithStatusZero)
{
    // Held down, never let go: a program that closed on the release would
    // still be running.
    press(Key::escape);
    EXPECT_EQ(program->wait(30), 0);
    release(Key::escape);
}

TEST_F(KeysEndToEnd, DeleteRequestClosesWithStatusZero)
{
    desktop->requestClose();
    EXPECT_EQ(program->wait(30), 0);
}

// Without the X server's auto-repeat, so that Esc can be held down
// elsewhere and let go over the program's window without a repeat reaching
// it first.
class EscapeReleaseEndToEnd : public KeysEndToEnd {
protected:
    EscapeReleaseEndToEnd() : KeysEndToEnd({"-r"}) {}
};

TEST_F(EscapeReleaseEndToEnd, ReleaseOfEscapeAloneKeepsTheProgramRunning)
{
    // A release with nothing pressed, then a real release of a key that was
    // pressed while another window had the focus.
    release(Key::escape);
    desktop->focusElsewhere();
    press(Key::escape);
    desktop->focusProgram();
    release(Key::escape);
    // Proving an absence: the program keeps drawing for a while.
    expectPictureStays(Picture::bothImages, 1.0);
    EXPECT_TRUE(program->running());

    tap(Key::escape);
    EXPECT_EQ(program->wait(30), 0);
}

} // namespace
