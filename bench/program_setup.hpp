// The program's own start-up, reproduced step by step from the library's
// functions, for benchmarks that then run the frame path. Needs an X display.
#pragma once

#include "gpu/gl.hpp"
#include "gpu/quad_mesh.hpp"
#include "gpu/quad_textures.hpp"

// glfwInit, the program's three context hints and a visible 800 x 600
// window, made current. Null if any of it fails.
GLFWwindow* openProgramWindow();
bool loadEntryPoints();

struct ProgramState {
    GLFWwindow* window = nullptr;
    GLuint id = 0;
    QuadMesh mesh{};
    QuadTextures textures{};
};

// Everything the program builds before its first frame, in its order, with
// the working directory holding the shaders and images. False if no window.
bool startProgram(ProgramState& state);
void stopProgram(const ProgramState& state);
