// The program's start-up and shut-down steps, which main() calls in order;
// the tests and the benchmarks call the same ones. Needs a display for
// openWindow; createGpuResources needs the working directory to hold the
// shaders and images.
#pragma once

#include "gpu/gl.hpp"
#include "gpu/quad_mesh.hpp"
#include "gpu/quad_textures.hpp"

// What start-up builds on the GPU for the frames: the shader program's name,
// read once after it is built, the quad's mesh and its two textures.
struct GpuResources {
    GLuint id = 0;
    QuadMesh mesh{};
    QuadTextures textures{};
};

// glfwInit, the three context hints and the 800 x 600 window "Vantorel", its
// context made current. Null when the library or the window fails; after a
// failed window the library is terminated again.
GLFWwindow* openWindow();
// The GL entry points, through GLFW. On failure says so on standard output.
bool loadGlEntryPoints();
// The driver's GL version, one line on standard output, written out at once.
void printVersion();
// The shader program, the mesh, the textures and their sampler units, the
// clear colour and the key callback: everything before the first frame.
GpuResources createGpuResources(GLFWwindow* window);
// runFrame until the window is flagged to close.
void runFrameLoop(GLFWwindow* window, const GpuResources& gpu);
// The mesh, then the library with the window and the context, and with the
// context the textures and the shader program.
void shutDown(const GpuResources& gpu);
