// Fixtures with a real GL 3.3 core context: a hidden 800 x 600 GLFW window
// on the display in DISPLAY made as the program makes its own, entry points
// loaded, current for the whole test; and the same with everything the
// program builds before its first frame.
#pragma once

#include "app/program.hpp"
#include "gpu/gl.hpp"
#include "support/scratch_directory.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

struct Rgba {
    int r, g, b, a;
};

class GlWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // One pixel of the current read buffer, counted from the lower left.
    static Rgba readPixel(int x, int y);

    GLFWwindow* window = nullptr;
};

// The keys' two variables at the program's start state while it lives, put
// back as they were afterwards.
class StartKeyState {
public:
    StartKeyState();
    ~StartKeyState();
    StartKeyState(const StartKeyState&) = delete;
    StartKeyState& operator=(const StartKeyState&) = delete;

private:
    bool savedWireframe;
    int savedType;
};

// The program's real shaders, mesh and textures, built by its own start-up
// step from the build directory as the program finds them, with its start
// state of the keys' two variables, and shut down as the program does; the
// variables are put back afterwards.
class ProgramStateTest : public GlWindowTest {
protected:
    void SetUp() override;
    void TearDown() override;

    GpuResources gpu;

private:
    CurrentDirectory inBuildDirectory{VANTOREL_WORKDIR};
    StartKeyState keys;
    bool built = false;
};

bool operator==(const Rgba& a, const Rgba& b);
std::ostream& operator<<(std::ostream& out, const Rgba& c);
// Each channel within tolerance of the other's.
::testing::AssertionResult near(const Rgba& actual, const Rgba& expected, int tolerance);
