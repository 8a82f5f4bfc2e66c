// A fixture with a real GL 3.3 core context: a hidden 800 x 600 GLFW window
// on the display in DISPLAY, entry points loaded, current for the whole test.
#pragma once

#include "gpu/gl.hpp"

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

bool operator==(const Rgba& a, const Rgba& b);
std::ostream& operator<<(std::ostream& out, const Rgba& c);
// Each channel within tolerance of the other's.
::testing::AssertionResult near(const Rgba& actual, const Rgba& expected, int tolerance);
