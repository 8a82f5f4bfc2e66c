// One frame of the program, in its fixed order. The program's loop and the
// benchmarks call the same code. Needs the context current and every GPU
// resource created.
#pragma once

#include "gpu/gl.hpp"
#include "gpu/quad_mesh.hpp"
#include "gpu/quad_textures.hpp"

// Everything up to the draw, into the back buffer.
void drawFrame(GLuint id, const QuadMesh& mesh, const QuadTextures& textures);
// drawFrame, then the swap and the event poll in which onKey runs.
void runFrame(GLFWwindow* window, GLuint id, const QuadMesh& mesh, const QuadTextures& textures);
