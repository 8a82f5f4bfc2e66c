// Whole frames drawn by drawFrame with the real shaders, mesh and images, read
// back from the back buffer with the clock set to a known angle; and the
// real program's frames at clocks held still, compared with the reference
// frames in tests/reference/. Runs in the build directory, where the program
// finds its files.
#include "app/frame.hpp"
#include "app/keyboard.hpp"
#include "harness/clear_colour.hpp"
#include "support/gl_window.hpp"
#include "support/held_frame.hpp"
#include "support/x_display.hpp"

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const int frameWidth = 800;
const int frameHeight = 600;
const double fullTurn = 6.283185307179586;

// Where the quad lies at t = 0 and t = pi/2, in pixels from the lower left.
const int quadLeft = 500, quadRight = 700, quadBottom = 75, quadTop = 225;

struct Frame {
    std::vector<unsigned char> rgba;
    // The matrix the frame was drawn with, as the vertex stage received it.
    glm::mat4 transform{1.0f};

    Rgba at(int x, int y) const
    {
        const unsigned char* p = &rgba[(static_cast<size_t>(y) * frameWidth + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    // The angle the clock gave the frame, from the uploaded matrix's 0.5 cos
    // and 0.5 sin.
    double angle() const { return std::atan2(transform[1][0], transform[0][0]); }
    bool isBackground(int x, int y) const
    {
        const Rgba p = at(x, y);
        return isClearColour(p.r, p.g, p.b);
    }
    // Whether the colour lies, channel by channel and give or take 2, within
    // the range of the 3 x 3 pixels around (x, y): what the picture moved by
    // less than a pixel can show there.
    bool spans(int x, int y, const Rgba& colour) const
    {
        const int wanted[3] = {colour.r, colour.g, colour.b};
        for (int c = 0; c < 3; ++c) {
            int low = 255, high = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const Rgba p = at(x + dx, y + dy);
                    const int value = c == 0 ? p.r : c == 1 ? p.g : p.b;
                    low = std::min(low, value);
                    high = std::max(high, value);
                }
            if (wanted[c] < low - 2 || wanted[c] > high + 2)
                return false;
        }
        return true;
    }
    // Anything drawn within `radius` pixels of (x, y).
    bool drawnNear(int x, int y, int radius) const
    {
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx)
                if (!isBackground(x + dx, y + dy))
                    return true;
        return false;
    }
};

class RenderTest : public ProgramStateTest {
protected:
    Frame render(int type, bool wireframe, double time)
    {
        renderingType = type;
        wireframeHeld = wireframe;
        // The clock runs on after glfwSetTime. A frame is kept once the angle
        // it was drawn at, read back from its upload, is within 0.001 radian
        // of the one asked for: an eighth of a pixel at the quad's corners.
        Frame frame;
        const GLint location = glGetUniformLocation(gpu.id, "transform");
        bool kept = false;
        for (int attempt = 0; attempt < 100 && !kept; ++attempt) {
            glfwSetTime(time);
            drawFrame(gpu.id, gpu.mesh, gpu.textures);
            glGetUniformfv(gpu.id, location, glm::value_ptr(frame.transform));
            kept = std::abs(std::remainder(frame.angle() - time, fullTurn)) < 0.001;
        }
        EXPECT_TRUE(kept) << "no frame was drawn within 0.001 radian of " << time << ", last at "
                          << frame.angle();
        frame.rgba.resize(static_cast<size_t>(frameWidth) * frameHeight * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, frameWidth, frameHeight, GL_RGBA, GL_UNSIGNED_BYTE, frame.rgba.data());
        return frame;
    }
};

} // namespace

TEST_F(RenderTest, AtTimeZeroTheQuadCoversExactlyItsRectangle)
{
    const Frame frame = render(2, false, 0.0);
    // Every pixel, so just inside and just outside each edge are checked too.
    int wrong = 0;
    for (int y = 0; y < frameHeight; ++y) {
        for (int x = 0; x < frameWidth; ++x) {
            const bool inside = x >= quadLeft && x < quadRight && y >= quadBottom && y < quadTop;
            if (inside == frame.isBackground(x, y) && wrong++ < 10)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << frame.at(x, y)
                              << (inside ? ", background inside the quad" : " outside the quad");
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(RenderTest, VertexColoursReachTheirCornersAndTurnClockwise)
{
    const double quarterTurn = 1.5707963267948966, halfTurn = 3.141592653589793;
    const Rgba red = {255, 0, 0, 255}, green = {0, 255, 0, 255}, blue = {0, 0, 255, 255},
               yellow = {255, 255, 0, 255};
    struct Corner {
        const char* name;
        int x, y;
    };
    // Two pixels in from each corner of the area the quad covers at t = 0 and
    // at every quarter turn.
    const Corner corners[] = {{"top right", quadRight - 2, quadTop - 2},
                              {"bottom right", quadRight - 2, quadBottom + 1},
                              {"bottom left", quadLeft + 1, quadBottom + 1},
                              {"top left", quadLeft + 1, quadTop - 2}};
    struct Turn {
        double time;
        Rgba expected[4]; // in the order of corners
    };
    // A quarter turn clockwise later vertex 0 (red) has moved from the top
    // right to the bottom right.
    const Turn turns[] = {{0, {red, green, blue, yellow}},
                          {quarterTurn, {yellow, red, green, blue}},
                          {halfTurn, {blue, yellow, red, green}}};
    for (const Turn& turn : turns) {
        const Frame frame = render(2, false, turn.time);
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(near(frame.at(corners[i].x, corners[i].y), turn.expected[i], 12))
                << corners[i].name << " at t = " << turn.time;
    }
}

TEST_F(RenderTest, WireframeDrawsTheDiagonalFromVertexOneToVertexThree)
{
    const Frame frame = render(2, true, 0.0);
    struct Point {
        const char* name;
        int x, y;
    };
    const Point drawn[] = {
        {"diagonal, near vertex 1", 650, 112},
        {"diagonal, middle", 600, 150},
        {"diagonal, near vertex 3", 550, 187},
        {"right edge", quadRight, 150},
        {"bottom edge", 600, quadBottom},
        {"left edge", quadLeft, 150},
        {"top edge", 600, quadTop},
    };
    const Point empty[] = {
        {"other diagonal, near vertex 0", 650, 187},
        {"other diagonal, near vertex 2", 550, 112},
        {"inside the lower-left triangle", 540, 100},
        {"inside the upper-right triangle", 660, 200},
    };
    for (const auto& p : drawn)
        EXPECT_TRUE(frame.drawnNear(p.x, p.y, 1)) << p.name;
    for (const auto& p : empty)
        EXPECT_FALSE(frame.drawnNear(p.x, p.y, 3)) << p.name;
}

TEST_F(RenderTest, AFrameDoesNotDependOnTheStateLeftBeforeIt)
{
    const Frame clean = render(1, false, 0.0);
    glBindVertexArray(0);
    glUseProgram(0);
    for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE0}) {
        glActiveTexture(unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    const Frame again = render(1, false, 0.0);
    // The two frames' angles differ by a little, so the picture may have
    // moved by a fraction of a pixel.
    int differ = 0;
    for (int y = 1; y < frameHeight - 1; ++y)
        for (int x = 1; x < frameWidth - 1; ++x)
            if (!clean.spans(x, y, again.at(x, y)) && differ++ < 10)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << again.at(x, y)
                              << ", was " << clean.at(x, y);
    EXPECT_EQ(differ, 0);
}

// Where the second image is transparent the first shows through, and the
// frame stays opaque: a compositor blends a window with what lies behind it
// by its alpha. Drawn into an RGBA8 framebuffer of its own, since the
// window's may have no alpha to read back.
TEST_F(RenderTest, BothImagesGiveAnOpaqueFrameWhereTheSecondIsTransparent)
{
    GLuint colour = 0, framebuffer = 0;
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, frameWidth, frameHeight);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    const GLenum complete = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    const Frame frame = render(1, false, 0.0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &colour);
    ASSERT_EQ(complete, static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    int translucent = 0;
    for (int y = quadBottom; y < quadTop; ++y)
        for (int x = quadLeft; x < quadRight; ++x)
            if (frame.at(x, y).a != 255 && translucent++ < 10)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << frame.at(x, y);
    EXPECT_EQ(translucent, 0);
}

namespace {

// Frames of the real program, each made by scripts/pictures at its clock
// (tests/pictures.cpp), as the lower-right quarter of the window.
struct ReferenceFrame {
    const char* file;
    HeldFrame frame;
};

const ReferenceFrame referenceFrames[] = {
    {"type-1-at-0s.png", {0, 1, false}},
    {"type-2-at-0s.png", {0, 2, false}},
    {"type-3-at-0s.png", {0, 3, false}},
    {"type-1-at-1s.png", {1, 1, false}},
};

// Drivers differ in how they filter and where they place a texture
// coordinate by a fraction of a texel, which moves a channel by a few units
// where the images change sharply.
const int referenceTolerance = 8;

// Whether the quad's outline passes within 1.5 pixels of the centre of pixel
// (x, y) of the window (from the top left) at the clock's angle: which
// pixels of an edge a driver fills is its own choice.
bool nearQuadEdge(int x, int y, double clock)
{
    const double c = std::cos(static_cast<float>(clock)), s = std::sin(static_cast<float>(clock));
    auto inside = [&](double px, double py) {
        // The vertex stage's placement undone, from window pixels.
        const double u = (px / 400 - 1 - 0.5) / 0.5, v = (py / 300 - 1 + 0.5) / 0.5;
        return std::abs(c * u - s * v) < 0.5 && std::abs(s * u + c * v) < 0.5;
    };
    const double px = x + 0.5, py = frameHeight - y - 0.5;
    const bool centre = inside(px, py);
    for (double dy : {-1.5, 0.0, 1.5})
        for (double dx : {-1.5, 0.0, 1.5})
            if (inside(px + dx, py + dy) != centre)
                return true;
    return false;
}

void PrintTo(const ReferenceFrame& row, std::ostream* out)
{
    *out << row.file;
}

class ReferenceFrames : public ::testing::TestWithParam<ReferenceFrame> {};

} // namespace

TEST_P(ReferenceFrames, TheProgramDrawsItsReferenceBeyondTheQuadsEdges)
{
    if (programGivenAsCommand())
        GTEST_SKIP() << "holds the program's clock with a preloaded library, which does not reach "
                        "a program given as a command (Wine)";
    if (onOwnDisplay())
        GTEST_SKIP() << "sends synthetic keys: needs a private X server, not the user's display";
    const ReferenceFrame& row = GetParam();
    const std::string path = std::string(VANTOREL_SOURCE_DIR) + "/tests/reference/" + row.file;
    int width = 0, height = 0, channels = 0;
    unsigned char* reference = stbi_load(path.c_str(), &width, &height, &channels, 3);
    ASSERT_NE(reference, nullptr) << path;
    const std::vector<unsigned char> expected(reference, reference + width * height * 3);
    stbi_image_free(reference);
    ASSERT_EQ(width, 400);
    ASSERT_EQ(height, 300);

    const auto desktop = makeDesktop();
    ASSERT_EQ(desktop->problem(), "");
    std::string problem;
    const Image window = captureHeldFrame(*desktop, row.frame, problem);
    ASSERT_EQ(problem, "");
    const Image quarter = lowerRightQuarter(window);

    int differ = 0, largest = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (nearQuadEdge(x + 400, y + 300, row.frame.clock))
                continue;
            const unsigned char* got = quarter.at(x, y);
            const unsigned char* want = &expected[(y * width + x) * 3];
            int worst = 0;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(got[c] - want[c]));
            largest = std::max(largest, worst);
            if (worst > referenceTolerance && differ++ < 10)
                ADD_FAILURE() << "pixel (" << x + 400 << ", " << y + 300
                              << ") from the top left is (" << int(got[0]) << ", " << int(got[1])
                              << ", " << int(got[2]) << "), the reference (" << int(want[0]) << ", "
                              << int(want[1]) << ", " << int(want[2]) << ")";
        }
    }
    EXPECT_EQ(differ, 0) << "pixels off by more than " << referenceTolerance << "; the largest "
                         << "difference is " << largest;
    RecordProperty("largestDifference", largest);
}

INSTANTIATE_TEST_SUITE_P(Clocks, ReferenceFrames, ::testing::ValuesIn(referenceFrames),
                         [](const ::testing::TestParamInfo<ReferenceFrame>& info) {
                             std::string name = info.param.file;
                             name = name.substr(0, name.find('.'));
                             std::string result;
                             for (char ch : name)
                                 if (ch != '-')
                                     result += ch;
                             return result;
                         });
