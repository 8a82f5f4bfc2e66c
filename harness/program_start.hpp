// The program's start-up as the tests and the benchmarks repeat it: the
// same context hints, window and steps, in app/main.cpp's order, from the
// library's functions. Needs a display; the steps after the loader need the
// working directory to hold the shaders and images.
#pragma once

#include "gpu/gl.hpp"
#include "gpu/quad_mesh.hpp"
#include "gpu/quad_textures.hpp"

#include <functional>

// glfwInit, the program's three context hints and an 800 x 600 window with
// the title, made current; hidden unless visible. Null if any of it fails.
GLFWwindow* openProgramWindow(const char* title, bool visible);
// The loader, as the program calls it.
bool loadEntryPoints();

struct ProgramState {
    GLFWwindow* window = nullptr;
    GLuint id = 0;
    QuadMesh mesh{};
    QuadTextures textures{};
};

// The steps of the start-up, each reported once it is done.
enum class StartStep { windowAndContext, loader, shaderBuild, mesh, textures, samplersAndCallback };
using StepDone = std::function<void(StartStep)>;

// Everything the program builds on state.window's current context before
// its first frame: shader program, mesh, textures, sampler units, clear
// colour and key callback.
void buildProgramState(ProgramState& state, const StepDone& done = {});

// openProgramWindow, loadEntryPoints, then buildProgramState. False if there
// is no window or no entry points.
bool startProgram(ProgramState& state, const char* title, bool visible, const StepDone& done = {});
// The program's shut-down: the mesh, then the window and the library.
void stopProgram(const ProgramState& state);
