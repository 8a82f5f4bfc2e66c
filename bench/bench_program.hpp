// The program as the frame and memory benchmarks run it: its window, shown,
// and its GPU resources, made by the program's own start-up steps. Needs a
// display and the build directory as the working directory.
#pragma once

#include "app/program.hpp"

struct BenchProgram {
    GLFWwindow* window = nullptr;
    GpuResources gpu;
};

// openWindow, loadGlEntryPoints and createGpuResources, as main() calls
// them. False, having said so, without a window or entry points; the
// program's shutDown ends it.
bool startBenchProgram(BenchProgram& program);
