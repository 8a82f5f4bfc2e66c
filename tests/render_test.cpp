// Whole frames drawn by drawFrame with the real shaders, mesh and images, read
// back from the back buffer with the clock set to a known angle. Runs in the
// build directory, where the program finds its files.
#include "app/frame.hpp"
#include "app/keyboard.hpp"
#include "gpu/shader_program.hpp"
#include "support/gl_window.hpp"
#include "support/output_capture.hpp"
#include "support/scratch_directory.hpp"
#include "support/texture_queries.hpp"

#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

const int frameWidth = 800;
const int frameHeight = 600;
const Rgba background = {51, 77, 77, 255};

// Where the quad lies at t = 0 and t = pi/2, in pixels from the lower left.
const int quadLeft = 500, quadRight = 700, quadBottom = 75, quadTop = 225;

struct Frame {
    std::vector<unsigned char> rgba;

    Rgba at(int x, int y) const
    {
        const unsigned char* p = &rgba[(static_cast<size_t>(y) * frameWidth + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    bool isBackground(int x, int y) const { return near(at(x, y), background, 1); }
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

class RenderTest : public GlWindowTest {
protected:
    void SetUp() override
    {
        GlWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(inBuildDirectory.changed);
        StdoutCapture capture;
        program = std::make_unique<ShaderProgram>("Vantorel_shader.vs", "Vantorel_shader.fs");
        mesh = createQuadMesh();
        textures = loadQuadTextures();
        assignSamplerUnits(program->id);
        glClearColor(0.2f, 0.3f, 0.3f, 1.0f);
        ASSERT_EQ(capture.finish(), "");
    }

    void TearDown() override
    {
        renderingType = savedRenderingType;
        wireframeHeld = savedWireframeHeld;
        GlWindowTest::TearDown();
    }

    Frame render(int type, bool wireframe, double time)
    {
        renderingType = type;
        wireframeHeld = wireframe;
        // The clock runs on after glfwSetTime. A frame is kept once it was
        // drawn within 4 ms of setting it, so its angle is off by at most
        // 0.004 radian: under half a pixel at the quad's corners.
        bool onTime = false;
        for (int attempt = 0; attempt < 200 && !onTime; ++attempt) {
            glfwSetTime(time);
            drawFrame(program->id, mesh, textures);
            onTime = glfwGetTime() - time < 0.004;
        }
        EXPECT_TRUE(onTime) << "no frame was drawn within 4 ms of setting the clock";
        Frame frame;
        frame.rgba.resize(static_cast<size_t>(frameWidth) * frameHeight * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, frameWidth, frameHeight, GL_RGBA, GL_UNSIGNED_BYTE, frame.rgba.data());
        return frame;
    }

    const int savedRenderingType = renderingType;
    const bool savedWireframeHeld = wireframeHeld;
    CurrentDirectory inBuildDirectory{VANTOREL_WORKDIR};
    std::unique_ptr<ShaderProgram> program;
    QuadMesh mesh = {};
    QuadTextures textures = {};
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
    EXPECT_TRUE(near(frame.at(100, 500), background, 1)) << frame.at(100, 500);
}

TEST_F(RenderTest, VertexColoursReachTheirCorners)
{
    const double quarterTurn = 1.5707963267948966;
    const Rgba red = {255, 0, 0, 255}, green = {0, 255, 0, 255}, blue = {0, 0, 255, 255},
               yellow = {255, 255, 0, 255};
    struct Corner {
        const char* name;
        double time;
        int x, y;
        Rgba expected;
    };
    // Two pixels in from each corner; a quarter turn clockwise later vertex 0
    // (red) has moved from the top right to the bottom right.
    const Corner corners[] = {
        {"top right", 0, quadRight - 2, quadTop - 2, red},
        {"bottom right", 0, quadRight - 2, quadBottom + 1, green},
        {"bottom left", 0, quadLeft + 1, quadBottom + 1, blue},
        {"top left", 0, quadLeft + 1, quadTop - 2, yellow},
        {"top right, quarter turn", quarterTurn, quadRight - 2, quadTop - 2, yellow},
        {"bottom right, quarter turn", quarterTurn, quadRight - 2, quadBottom + 1, red},
        {"bottom left, quarter turn", quarterTurn, quadLeft + 1, quadBottom + 1, green},
        {"top left, quarter turn", quarterTurn, quadLeft + 1, quadTop - 2, blue},
    };
    for (const auto& c : corners) {
        const Frame frame = render(2, false, c.time);
        EXPECT_TRUE(near(frame.at(c.x, c.y), c.expected, 12)) << c.name;
    }
}

TEST_F(RenderTest, TheImagesShowTheRightWayUp)
{
    const DecodedImage base = decodeUnflipped("resources/image_icon1.jpg", 3);
    const DecodedImage overlay = decodeUnflipped("resources/image_icon2_w_transparency.png", 4);
    ASSERT_FALSE(base.pixels.empty() || overlay.pixels.empty());
    ASSERT_EQ(base.width, overlay.width);
    ASSERT_EQ(base.height, overlay.height);
    const int size = base.width;

    // What rendering type 1 shows at a texel: the second image over the first
    // where it is opaque.
    auto shown = [&](int x, int y) {
        int channel[3];
        const float a = overlay.channel(x, y, 3);
        for (int c = 0; c < 3; ++c)
            channel[c] = static_cast<int>(std::lround(
                255.0f * (base.channel(x, y, c) * (1 - a) + overlay.channel(x, y, c) * a)));
        return Rgba{channel[0], channel[1], channel[2], 255};
    };
    struct Spot {
        const char* name;
        float x, y; // fraction of the image from its top-left corner
    };
    const Spot spots[] = {
        {"sky, upper right", 0.8f, 0.25f},
        {"ground, lower right", 0.8f, 0.75f},
        {"marker square, top left", 0.11f, 0.11f},
        {"chevron, upper middle", 0.5f, 0.3f},
    };

    const Frame frame = render(1, false, 0.0);
    for (const auto& s : spots) {
        SCOPED_TRACE(s.name);
        const int px = quadLeft + static_cast<int>(s.x * (quadRight - quadLeft));
        const int py = quadTop - 1 - static_cast<int>(s.y * (quadTop - quadBottom));
        // The texel under that pixel's centre; t = 0 is the file's bottom row.
        const float u = (px + 0.5f - quadLeft) / (quadRight - quadLeft);
        const float t = (py + 0.5f - quadBottom) / (quadTop - quadBottom);
        const int x = std::min(static_cast<int>(u * size), size - 1);
        const int y = size - 1 - std::min(static_cast<int>(t * size), size - 1);
        // The spot must look different upside down, or it proves nothing.
        ASSERT_FALSE(near(shown(x, size - 1 - y), shown(x, y), 60));
        EXPECT_TRUE(near(frame.at(px, py), shown(x, y), 10))
            << "pixel (" << px << ", " << py << ")";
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
