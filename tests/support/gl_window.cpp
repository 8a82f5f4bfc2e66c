/*
 * Gives a test a hidden window with a current GL context and, in the derived fixture, the
 * program's GPU resources on top, and compares pixels read back from it. The derived set-up runs
 * the base one first and goes on if that had no fatal failure. The built flag then decides which
 * of two shutdown paths ends the test.
 */
#include "support/gl_window.hpp"

#include "app/keyboard.hpp"
#include "app/tool_window.hpp"
#include "support/output_capture.hpp"

#include <cstdlib>
#include <ostream>
#include <string>

namespace {

// GLFW's own reason for a failure, for the failure message.
std::string lastGlfwError;

void keepGlfwError(int, const char* description)
{
    // Copied, because GLFW does not promise that the text outlives the callback.
    lastGlfwError = description;
}

} // namespace

void GlWindowTest::SetUp()
{
    // Whatever the display or platform, GLFW decides whether it can make a
    // context: an X display, a Wayland compositor or none at all.
    glfwSetErrorCallback(keepGlfwError);
    window = openToolWindow("Vantorel test", Visibility::hidden);
    ASSERT_NE(window, nullptr) << "no 3.3 core context: " << lastGlfwError;
    ASSERT_TRUE(loadGlEntryPoints());
}

void GlWindowTest::TearDown()
{
    glfwTerminate();
}

StartKeyState::StartKeyState() : savedWireframe(wireframeHeld), savedType(renderingType)
{
    wireframeHeld = false;
    renderingType = 1;
}

StartKeyState::~StartKeyState()
{
    wireframeHeld = savedWireframe;
    renderingType = savedType;
}

void ProgramStateTest::SetUp()
{
    GlWindowTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so this one has to stop
    // itself.
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(inBuildDirectory.changed);
    StdoutCapture capture;
    gpu = createGpuResources(window);
    // Set before the output is checked, so a failed check still leads to shutDown(gpu).
    built = true;
    ASSERT_EQ(capture.finish(), "") << "the program's files did not build or load";
}

void ProgramStateTest::TearDown()
{
    // shutDown takes the place of the base tear-down; if nothing was built, GLFW is all there is
    // to end.
    if (built)
        shutDown(gpu);
    else
        GlWindowTest::TearDown();
}

Rgba GlWindowTest::readPixel(int x, int y)
{
    unsigned char p[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
}

bool operator==(const Rgba& a, const Rgba& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

std::ostream& operator<<(std::ostream& out, const Rgba& c)
{
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

::testing::AssertionResult near(const Rgba& actual, const Rgba& expected, int tolerance)
{
    if (std::abs(actual.r - expected.r) <= tolerance &&
        std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.b - expected.b) <= tolerance &&
        std::abs(actual.a - expected.a) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << actual << " is not within " << tolerance << " of " << expected;
}
