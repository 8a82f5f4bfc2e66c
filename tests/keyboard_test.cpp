// The key table on a real window, and the two per-frame uses of its
// variables in frames drawn with the clock set by the test. Needs DISPLAY.
#include "app/frame.hpp"
#include "app/keyboard.hpp"
#include "support/gl_window.hpp"

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// Starts every test from the program's start state and puts the two
// variables back afterwards; each test has a window, and so a close flag, of
// its own.
class KeyboardTest : public GlWindowTest {
protected:
    // With the scancode the platform has for the key, as GLFW would pass it.
    void send(int key, int action, int mods = 0)
    {
        const int scancode = key == GLFW_KEY_UNKNOWN ? 0 : glfwGetKeyScancode(key);
        onKey(window, key, scancode, action, mods);
    }

private:
    StartKeyState keys;
};

enum class Effect { none, close, outlinesOn, outlinesOff, step };

struct KeyRow {
    const char* name;
    int key;
    int action;
    Effect effect;
};

const KeyRow keyRows[] = {
    {"Esc press", GLFW_KEY_ESCAPE, GLFW_PRESS, Effect::close},
    {"Esc release", GLFW_KEY_ESCAPE, GLFW_RELEASE, Effect::none},
    {"Esc repeat", GLFW_KEY_ESCAPE, GLFW_REPEAT, Effect::none},
    {"P press", GLFW_KEY_P, GLFW_PRESS, Effect::outlinesOn},
    {"P release", GLFW_KEY_P, GLFW_RELEASE, Effect::outlinesOff},
    {"P repeat", GLFW_KEY_P, GLFW_REPEAT, Effect::none},
    {"R press", GLFW_KEY_R, GLFW_PRESS, Effect::step},
    {"R release", GLFW_KEY_R, GLFW_RELEASE, Effect::none},
    {"R repeat", GLFW_KEY_R, GLFW_REPEAT, Effect::none},
};

// Keys that match no row: the unknown key, the neighbours of the three
// key codes, and the modifier keys pressed by themselves.
const int otherKeys[] = {GLFW_KEY_UNKNOWN,
                         GLFW_KEY_O,
                         GLFW_KEY_Q,
                         GLFW_KEY_S,
                         GLFW_KEY_ENTER,
                         GLFW_KEY_SPACE,
                         GLFW_KEY_LEFT_SHIFT,
                         GLFW_KEY_RIGHT_SHIFT,
                         GLFW_KEY_LEFT_CONTROL,
                         GLFW_KEY_RIGHT_CONTROL,
                         GLFW_KEY_LEFT_ALT,
                         GLFW_KEY_RIGHT_ALT,
                         GLFW_KEY_LEFT_SUPER,
                         GLFW_KEY_RIGHT_SUPER,
                         GLFW_KEY_CAPS_LOCK};
const int actions[] = {GLFW_PRESS, GLFW_RELEASE, GLFW_REPEAT};

const int modifierSets[] = {0,
                            GLFW_MOD_SHIFT,
                            GLFW_MOD_CONTROL,
                            GLFW_MOD_ALT,
                            GLFW_MOD_SUPER,
                            GLFW_MOD_CAPS_LOCK | GLFW_MOD_NUM_LOCK,
                            GLFW_MOD_SHIFT | GLFW_MOD_CONTROL | GLFW_MOD_ALT | GLFW_MOD_SUPER};

struct State {
    bool wireframe;
    int type;
};

// Every row starts from each of these, so that "none" also means "no reset".
const State startStates[] = {{false, 1}, {true, 2}, {false, 3}, {true, 3}};

State expectedAfter(Effect effect, State start)
{
    const int stepped[] = {0, 2, 3, 1}; // indexed by the type before the press
    switch (effect) {
    case Effect::outlinesOn:
        return {true, start.type};
    case Effect::outlinesOff:
        return {false, start.type};
    case Effect::step:
        return {start.wireframe, stepped[start.type]};
    default:
        return start;
    }
}

TEST_F(KeyboardTest, EachEventHasTheEffectOfItsRowWhateverTheModifiers)
{
    std::vector<KeyRow> rows(std::begin(keyRows), std::end(keyRows));
    for (int key : otherKeys)
        for (int action : actions)
            rows.push_back({"another key", key, action, Effect::none});

    for (const KeyRow& row : rows) {
        for (int mods : modifierSets) {
            for (const State& start : startStates) {
                wireframeHeld = start.wireframe;
                renderingType = start.type;
                glfwSetWindowShouldClose(window, GLFW_FALSE);

                send(row.key, row.action, mods);

                const State expected = expectedAfter(row.effect, start);
                SCOPED_TRACE(::testing::Message() << row.name << " (key " << row.key << ", action "
                                                  << row.action << ", mods " << mods << ") from ("
                                                  << start.wireframe << ", " << start.type << ")");
                EXPECT_EQ(wireframeHeld, expected.wireframe);
                EXPECT_EQ(renderingType, expected.type);
                EXPECT_EQ(glfwWindowShouldClose(window) == GLFW_TRUE, row.effect == Effect::close);
            }
        }
    }
}

TEST_F(KeyboardTest, ThreePressesOfRComeBackToOneAndHeldRStepsOnce)
{
    const int afterEachPress[] = {2, 3, 1, 2, 3, 1};
    for (int expected : afterEachPress) {
        send(GLFW_KEY_R, GLFW_PRESS);
        // What a held key sends next: repeats, then one release.
        for (int i = 0; i < 5; ++i)
            send(GLFW_KEY_R, GLFW_REPEAT);
        send(GLFW_KEY_R, GLFW_RELEASE);
        EXPECT_EQ(renderingType, expected);
    }
}

TEST_F(KeyboardTest, PHeldKeepsOutlinesUntilItsRelease)
{
    send(GLFW_KEY_P, GLFW_PRESS);
    for (int i = 0; i < 5; ++i) {
        send(GLFW_KEY_P, GLFW_REPEAT);
        EXPECT_TRUE(wireframeHeld);
    }
    send(GLFW_KEY_P, GLFW_RELEASE);
    EXPECT_FALSE(wireframeHeld);
}

GLint polygonMode()
{
    // Core profiles report one value, older ones front and back.
    GLint mode[2] = {-1, -1};
    glGetIntegerv(GL_POLYGON_MODE, mode);
    return mode[0];
}

TEST_F(KeyboardTest, PressAndReleaseOfPInOnePollDrawFilled)
{
    send(GLFW_KEY_P, GLFW_PRESS);
    send(GLFW_KEY_P, GLFW_RELEASE);
    applyPolygonMode();
    EXPECT_EQ(polygonMode(), GL_FILL);
}

TEST_F(KeyboardTest, PolygonModeFollowsWireframeHeld)
{
    const struct {
        bool held;
        GLint mode;
    } rows[] = {{true, GL_LINE}, {false, GL_FILL}, {true, GL_LINE}};
    for (const auto& row : rows) {
        wireframeHeld = row.held;
        applyPolygonMode();
        EXPECT_EQ(polygonMode(), row.mode) << "wireframeHeld " << row.held;
    }
}

// The program's real shaders, mesh and textures, for the per-frame uses.
class KeyboardFrameTest : public ProgramStateTest {
protected:
    glm::mat4 drawAt(double time)
    {
        glfwSetTime(time);
        drawFrame(gpu.id, gpu.mesh, gpu.textures);
        glm::mat4 m(0.0f);
        glGetUniformfv(gpu.id, glGetUniformLocation(gpu.id, "transform"), glm::value_ptr(m));
        return m;
    }
};

TEST_F(KeyboardFrameTest, RenderingTypeReachesTheShaderProgram)
{
    for (int type : {1, 2, 3, 1}) {
        renderingType = type;
        glUseProgram(gpu.id);
        sendRenderingType(gpu.id);
        GLint received = -1;
        glGetUniformiv(gpu.id, glGetUniformLocation(gpu.id, "renderingType"), &received);
        EXPECT_EQ(received, type);
    }
}

TEST_F(KeyboardFrameTest, KeysLeaveTheMatrixUntouched)
{
    const double time = 1.0;
    const glm::mat4 plain = drawAt(time);
    const double plainEnd = glfwGetTime();
    const State states[] = {{true, 1}, {false, 2}, {true, 3}, {false, 3}};
    for (const State& keys : states) {
        wireframeHeld = keys.wireframe;
        renderingType = keys.type;
        const glm::mat4 keyed = drawAt(time);
        // The clock runs on between setting and upload; the entries are half
        // a cosine or sine, so they drift by at most half the elapsed time.
        const float drift = static_cast<float>(0.5 * (std::max(glfwGetTime(), plainEnd) - time));
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(glm::value_ptr(keyed)[i], glm::value_ptr(plain)[i], drift + 1.2e-7f)
                << "float " << i << " with (" << keys.wireframe << ", " << keys.type << ")";
    }
}

} // namespace
