// The frame matrix against its worked values, and its upload as the shaders
// receive it. The upload cases need a GL context (GlWindowTest).
#include "app/frame_transform.hpp"
#include "gpu/shader_program.hpp"
#include "support/gl_window.hpp"

#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <string>

namespace {

const float pi = 3.14159265358979323846f;
const float halfPi = 1.57079632679489661923f;
// Within a float's rounding for values up to 1.
const float floatTolerance = 1.2e-7f;

// Where the vertex stage puts a position: the matrix arrives transposed.
glm::vec4 place(const FrameTransform& m, glm::vec2 position)
{
    return glm::transpose(m) * glm::vec4(position, 0.0f, 1.0f);
}

struct StoredFloats {
    float angle;
    float values[16];
};

// Storage order; the offset sits in floats 3 and 7 and floats 12 and 13 stay
// zero. At 1 radian: 0.5 cos 1 and 0.5 sin 1 as floats, to nine places.
const StoredFloats storedFloats[] = {
    {0.0f, {0.5f, 0, 0, 0.5f, 0, 0.5f, 0, -0.5f, 0, 0, 1, 0, 0, 0, 0, 1}},
    {1.0f,
     {0.270151138f, 0.420735478f, 0, 0.5f, -0.420735478f, 0.270151138f, 0, -0.5f, 0, 0, 1, 0, 0, 0,
      0, 1}},
};

TEST(BuildFrameTransform, StoresTheDocumentedSixteenFloats)
{
    for (const auto& row : storedFloats) {
        const FrameTransform m = buildFrameTransform(row.angle);
        const float* stored = glm::value_ptr(m);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(stored[i], row.values[i], floatTolerance)
                << "float " << i << " at angle " << row.angle;
    }
}

struct CornerRow {
    float angle;
    glm::vec2 placed[4];
};

// The quad's vertices in their mesh order: top right, bottom right, bottom
// left, top left.
const glm::vec2 corners[4] = {{0.5f, 0.5f}, {0.5f, -0.5f}, {-0.5f, -0.5f}, {-0.5f, 0.5f}};

const CornerRow cornerRows[] = {
    {0.0f, {{0.75f, -0.25f}, {0.75f, -0.75f}, {0.25f, -0.75f}, {0.25f, -0.25f}}},
    {1.0f,
     {{0.845443308f, -0.575292170f},
      {0.424707830f, -0.845443308f},
      {0.154556692f, -0.424707830f},
      {0.575292170f, -0.154556692f}}},
    // Clockwise: the top-right vertex is now at the lower right.
    {halfPi, {{0.75f, -0.75f}, {0.25f, -0.75f}, {0.25f, -0.25f}, {0.75f, -0.25f}}},
    {pi, {{0.25f, -0.75f}, {0.25f, -0.25f}, {0.75f, -0.25f}, {0.75f, -0.75f}}},
};

TEST(BuildFrameTransform, PlacesTheCornersWhereTheVertexStageDrawsThem)
{
    for (const auto& row : cornerRows) {
        const FrameTransform m = buildFrameTransform(row.angle);
        for (int v = 0; v < 4; ++v) {
            const glm::vec4 p = place(m, corners[v]);
            EXPECT_NEAR(p.x, row.placed[v].x, floatTolerance)
                << "vertex " << v << " at " << row.angle;
            EXPECT_NEAR(p.y, row.placed[v].y, floatTolerance)
                << "vertex " << v << " at " << row.angle;
            EXPECT_EQ(p.z, 0.0f);
            EXPECT_EQ(p.w, 1.0f);
        }
    }
}

TEST(BuildFrameTransform, KeepsTheCentreAtTheMiddleOfTheLowerRightQuarter)
{
    // Negative, small, around whole turns and far beyond them: the angle is
    // used as given, never reduced.
    const float angles[] = {-7.0f, -1.0f, 0.0f,       1e-6f,  0.25f,    1.0f,       halfPi, 2.0f,
                            pi,    4.5f,  6.2831855f, 100.0f, 16384.0f, 1048576.0f, 3.0e7f};
    for (float angle : angles) {
        const glm::vec4 centre = place(buildFrameTransform(angle), {0.0f, 0.0f});
        EXPECT_EQ(centre.x, 0.5f) << "angle " << angle;
        EXPECT_EQ(centre.y, -0.5f) << "angle " << angle;
        EXPECT_EQ(centre.z, 0.0f) << "angle " << angle;
        EXPECT_EQ(centre.w, 1.0f) << "angle " << angle;
    }
}

TEST(BuildFrameTransform, ZScaleIsOneMinusCosinePlusCosineInFloat)
{
    // The float just below 1.
    const float belowOne = std::nextafter(1.0f, 0.0f);
    struct {
        float angle;
        float expected;
    } const documented[] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {halfPi, belowOne}};
    for (const auto& row : documented)
        EXPECT_EQ(buildFrameTransform(row.angle)[2][2], row.expected) << "angle " << row.angle;

    // The matrix's own cosine is float 0 doubled (exact); the library's
    // float cosine may be one unit in the last place from the double one
    // rounded, which moves e between its two values, so e is checked
    // against the cosine actually used.
    for (int step = -1000; step <= 1000; ++step) {
        const float angle = 0.01f * static_cast<float>(step);
        const FrameTransform m = buildFrameTransform(angle);
        const float* stored = glm::value_ptr(m);
        const float c = 2.0f * stored[0];
        EXPECT_NEAR(c, std::cos(static_cast<double>(angle)), floatTolerance) << "angle " << angle;
        EXPECT_NEAR(2.0f * stored[1], std::sin(static_cast<double>(angle)), floatTolerance)
            << "angle " << angle;
        // volatile keeps each step a float operation, as the definition has it.
        volatile float oneMinus = 1.0f - c;
        const float e = oneMinus + c;
        EXPECT_EQ(stored[10], e) << "angle " << angle;
        EXPECT_TRUE(stored[10] == 1.0f || stored[10] == belowOne)
            << stored[10] << " at angle " << angle;
    }
}

// A program holding "transform" at a location of its own choosing, so that a
// location remembered from another program would miss it.
GLuint programWithTransformAt(GLint location)
{
    const std::string vertex =
        "#version 330 core\n"
        "#extension GL_ARB_explicit_uniform_location : require\n"
        "layout (location = " +
        std::to_string(location) +
        ") uniform mat4 transform;\n"
        "void main() { gl_Position = transform * vec4(0.0, 0.0, 0.0, 1.0); }\n";
    const char* fragment = "#version 330 core\n"
                           "out vec4 colour;\n"
                           "void main() { colour = vec4(1.0); }\n";
    const char* vertexText = vertex.c_str();
    const GLuint vs = glCreateShader(GL_VERTEX_SHADER);
    glShaderSource(vs, 1, &vertexText, nullptr);
    glCompileShader(vs);
    const GLuint fs = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(fs, 1, &fragment, nullptr);
    glCompileShader(fs);
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    return program;
}

class UpdateFrameTransformTest : public GlWindowTest {
protected:
    // The uniform as GL holds it, column-major.
    static glm::mat4 uploaded(GLuint program)
    {
        glm::mat4 m(0.0f);
        glGetUniformfv(program, glGetUniformLocation(program, "transform"), glm::value_ptr(m));
        return m;
    }

    // The clock goes on between setting it and the upload, so the angle
    // uploaded is the float of some time in between; the entries move by at
    // most half that span, since they are 0.5 cos and 0.5 sin.
    static ::testing::AssertionResult uploadedAt(GLuint program, double setTime, double readTime)
    {
        const float from = static_cast<float>(setTime), to = static_cast<float>(readTime);
        const glm::mat4 expected = glm::transpose(buildFrameTransform(from));
        const glm::mat4 actual = uploaded(program);
        const float tolerance = 0.5f * (to - from) + floatTolerance;
        for (int i = 0; i < 16; ++i)
            if (!(std::abs(glm::value_ptr(actual)[i] - glm::value_ptr(expected)[i]) <= tolerance))
                return ::testing::AssertionFailure()
                       << "float " << i << " of the uniform is " << glm::value_ptr(actual)[i]
                       << ", not " << glm::value_ptr(expected)[i] << " (clock set to " << setTime
                       << ")";
        // Where a translation column would be: only the transposed upload of
        // the bottom-row offset puts it here.
        if (actual[3][0] != 0.5f || actual[3][1] != -0.5f || actual[0][3] != 0.0f ||
            actual[1][3] != 0.0f)
            return ::testing::AssertionFailure() << "the offset is not where the shader reads it";
        return ::testing::AssertionSuccess();
    }
};

TEST_F(UpdateFrameTransformTest, UploadsTheTransposedMatrixOfTheClock)
{
    const ShaderProgram shader(VANTOREL_WORKDIR "/Vantorel_shader.vs",
                               VANTOREL_WORKDIR "/Vantorel_shader.fs");
    glUseProgram(shader.id);
    for (double time : {0.0, 1.0, 1.5707963267948966, 4.0, 100.0, 20000.0}) {
        glfwSetTime(time);
        // Twice: nothing may carry over from one frame to the next.
        updateFrameTransform(shader.id);
        updateFrameTransform(shader.id);
        EXPECT_TRUE(uploadedAt(shader.id, time, glfwGetTime()));
    }
}

TEST_F(UpdateFrameTransformTest, LooksTheUniformUpInTheProgramItIsGiven)
{
    const ShaderProgram shader(VANTOREL_WORKDIR "/Vantorel_shader.vs",
                               VANTOREL_WORKDIR "/Vantorel_shader.fs");
    const GLuint other = programWithTransformAt(7);
    ASSERT_EQ(glGetUniformLocation(other, "transform"), 7);
    ASSERT_NE(glGetUniformLocation(shader.id, "transform"), 7);

    glfwSetTime(2.0);
    glUseProgram(shader.id);
    updateFrameTransform(shader.id);
    glUseProgram(other);
    updateFrameTransform(other);
    const double readTime = glfwGetTime();
    EXPECT_TRUE(uploadedAt(shader.id, 2.0, readTime));
    EXPECT_TRUE(uploadedAt(other, 2.0, readTime));
    glDeleteProgram(other);
}

TEST_F(UpdateFrameTransformTest, ReadsTheAngleFromTheClockEveryFrameHoursIn)
{
    const ShaderProgram shader(VANTOREL_WORKDIR "/Vantorel_shader.vs",
                               VANTOREL_WORKDIR "/Vantorel_shader.fs");
    glUseProgram(shader.id);
    // Millisecond frames an hour and nine hours in. An angle summed from
    // frame to frame in float is rounded at every step to the float grid,
    // whose spacing is a quarter of a millisecond an hour in, so it drifts;
    // from 32768 s on the spacing is 4 ms and a millisecond no longer moves
    // it at all. The float of the clock itself has no such error.
    for (double start : {3600.0, 32768.0}) {
        int wrong = 0;
        for (int frame = 0; frame < 2000; ++frame) {
            const double time = start + 0.001 * frame;
            glfwSetTime(time);
            updateFrameTransform(shader.id);
            const ::testing::AssertionResult upload = uploadedAt(shader.id, time, glfwGetTime());
            if (!upload && wrong++ < 5)
                ADD_FAILURE() << "frame " << frame << ": " << upload.message();
        }
        EXPECT_EQ(wrong, 0) << "frames from " << start << " s";
    }
}

} // namespace
