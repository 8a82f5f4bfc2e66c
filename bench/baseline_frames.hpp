// The two frames runFrame is measured against, on the same window: the
// floor (clear and swap only) and the same quad drawn with nothing looked
// up or bound again per frame. Need the program's state from startProgram.
#pragma once

#include "harness/program_start.hpp"

void bareFrame(GLFWwindow* window);

class CachedQuad {
public:
    // Looks the uniforms up and binds program, textures and vertex array,
    // once; call again after anything else has drawn.
    void prepare(const ProgramState& state);
    void frame(const ProgramState& state);

private:
    GLint transformLocation = -1;
    GLint renderingTypeLocation = -1;
    int sentRenderingType = 0;
};
