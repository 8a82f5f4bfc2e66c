// The three keys and the two variables they drive. onKey runs only inside
// glfwPollEvents, between frames, so the variables need no locking.
#pragma once

#include "gpu/gl.hpp"

extern bool wireframeHeld;
extern int renderingType;

void onKey(GLFWwindow* window, int key, int scancode, int action, int mods);
// 1, 2, 3, then 1 again.
int nextRenderingType(int type);

// The per-frame uses: the first GL call of a frame, and the upload right
// after the program is put in use.
void applyPolygonMode();
void sendRenderingType(GLuint id);
