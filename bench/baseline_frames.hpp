// The two frames runFrame is measured against, on the same window: the
// floor (clear and swap only) and the same quad drawn with nothing looked
// up or bound again per frame. Need the program started by startBenchProgram.
#pragma once

#include "bench/bench_program.hpp"

void bareFrame(GLFWwindow* window);

class CachedQuad {
public:
    // Looks the uniforms up and binds program, textures and vertex array,
    // once; call again after anything else has drawn.
    void prepare(const BenchProgram& state);
    void frame(const BenchProgram& state);

private:
    GLint transformLocation = -1;
    GLint renderingTypeLocation = -1;
    int sentRenderingType = 0;
};
