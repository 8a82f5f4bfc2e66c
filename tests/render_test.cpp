// Whole frames drawn by drawFrame with the real shaders, mesh and images, read
// back from the back buffer with the clock set to a known angle. Runs in the
// build directory, where the program finds its files.
#include "app/frame.hpp"
#include "app/keyboard.hpp"
#include "harness/clear_colour.hpp"
#include "support/gl_window.hpp"
#include "support/texture_queries.hpp"

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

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
    // The mesh position drawn at the centre of pixel (x, y): the vertex
    // stage's placement undone.
    glm::vec2 positionAt(int x, int y) const
    {
        const glm::vec4 ndc((x + 0.5f) * 2.0f / frameWidth - 1.0f,
                            (y + 0.5f) * 2.0f / frameHeight - 1.0f, 0.0f, 1.0f);
        const glm::vec4 p = glm::inverse(transform) * ndc;
        return {p.x, p.y};
    }
    // The pixel at the centre of which the mesh position lies.
    glm::ivec2 pixelOf(glm::vec2 position) const
    {
        const glm::vec4 ndc = transform * glm::vec4(position, 0.0f, 1.0f);
        return {static_cast<int>(std::floor((ndc.x + 1.0f) * frameWidth / 2)),
                static_cast<int>(std::floor((ndc.y + 1.0f) * frameHeight / 2))};
    }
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

// What GL_LINEAR samples at (s, t) under GL_REPEAT: texel centres at
// (i + 0.5) / size, t = 0 the file's bottom row (the image is decoded top row
// first). Alpha is 1 where the image has none.
glm::vec4 sampleLinear(const DecodedImage& image, float s, float t)
{
    const float x = s * image.width - 0.5f, y = t * image.height - 0.5f;
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    auto texel = [&](int i, int j) {
        i = (i % image.width + image.width) % image.width;
        j = (j % image.height + image.height) % image.height;
        glm::vec4 c(0.0f, 0.0f, 0.0f, 1.0f);
        for (int channel = 0; channel < image.channels; ++channel)
            c[channel] = image.channel(i, image.height - 1 - j, channel);
        return c;
    };
    const float fx = x - x0, fy = y - y0;
    return glm::mix(glm::mix(texel(x0, y0), texel(x0 + 1, y0), fx),
                    glm::mix(texel(x0, y0 + 1), texel(x0 + 1, y0 + 1), fx), fy);
}

// The vertex colours blended over the triangle that covers (s, t): vertices
// 0, 1, 3 (red top right, green bottom right, yellow top left) above the
// diagonal, vertices 1, 2, 3 (blue bottom left) below it.
glm::vec3 vertexColourAt(float s, float t)
{
    const glm::vec3 red(1, 0, 0), green(0, 1, 0), blue(0, 0, 1), yellow(1, 1, 0);
    if (s + t >= 1.0f)
        return (s + t - 1.0f) * red + (1.0f - t) * green + (1.0f - s) * yellow;
    return s * green + (1.0f - s - t) * blue + t * yellow;
}

struct QuadImages {
    DecodedImage base = decodeUnflipped(texture1Source.path, texture1Source.channels);
    DecodedImage overlay = decodeUnflipped(texture2Source.path, texture2Source.channels);

    // What a rendering type shows at texture coordinate (s, t); upsideDown
    // samples the images as textures uploaded the wrong way up would hold
    // them.
    Rgba shown(int type, float s, float t, bool upsideDown = false) const
    {
        const float imageT = upsideDown ? 1.0f - t : t;
        const glm::vec3 colour = vertexColourAt(s, t);
        const glm::vec4 first = sampleLinear(base, s, imageT);
        const glm::vec4 second = sampleLinear(overlay, s, imageT);
        const glm::vec3 c = type == 2   ? colour
                            : type == 3 ? glm::vec3(first) * colour
                                        : glm::mix(glm::vec3(first), glm::vec3(second), second.a);
        auto byte = [](float v) { return static_cast<int>(std::lround(255.0f * v)); };
        return {byte(c.r), byte(c.g), byte(c.b), 255};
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

TEST_F(RenderTest, EachRenderingTypeShowsItsPictureTheRightWayUp)
{
    const QuadImages images;
    ASSERT_FALSE(images.base.pixels.empty() || images.overlay.pixels.empty());
    struct Spot {
        int type;
        const char* name;
        float x, y; // fraction of the image from its top-left corner
    };
    // Well inside the quad and away from the images' own edges. Where an
    // image shows, the spot must look different upside down, or it would not
    // see a texture uploaded the wrong way up.
    const Spot spots[] = {
        {1, "sky, upper right", 0.8f, 0.25f},
        {1, "ground, lower right", 0.8f, 0.75f},
        {1, "marker square, top left", 0.13f, 0.1f},
        {1, "chevron, upper middle", 0.5f, 0.3f},
        {1, "arrow shaft", 0.56f, 0.8f},
        {2, "above the diagonal, near the top", 0.7f, 0.2f},
        {2, "above the diagonal, near the right", 0.9f, 0.6f},
        {2, "below the diagonal, near the bottom", 0.3f, 0.8f},
        {2, "below the diagonal, near the left", 0.1f, 0.4f},
        {3, "sky, upper right", 0.8f, 0.25f},
        {3, "ground, lower right", 0.8f, 0.75f},
        {3, "ground, lower left", 0.2f, 0.8f},
        {3, "marker square, top left", 0.13f, 0.1f},
        {3, "arrow shaft", 0.56f, 0.8f},
    };
    const Frame frames[] = {render(1, false, 0.0), render(2, false, 0.0), render(3, false, 0.0)};
    for (const Spot& spot : spots) {
        SCOPED_TRACE(testing::Message() << "type " << spot.type << ", " << spot.name);
        const Frame& frame = frames[spot.type - 1];
        const glm::ivec2 pixel = frame.pixelOf({spot.x - 0.5f, 0.5f - spot.y});
        const glm::vec2 texCoord = frame.positionAt(pixel.x, pixel.y) + 0.5f;
        const Rgba expected = images.shown(spot.type, texCoord.x, texCoord.y);
        if (spot.type != 2) {
            EXPECT_FALSE(near(images.shown(spot.type, texCoord.x, texCoord.y, true), expected, 30))
                << "the spot looks the same upside down";
        }
        EXPECT_TRUE(near(frame.at(pixel.x, pixel.y), expected, 3))
            << "pixel (" << pixel.x << ", " << pixel.y << ")";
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
