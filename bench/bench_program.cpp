/*
 * Runs the program's start-up steps in order and stops at the first failure, before any call
 * through an unloaded entry point.
 */
#include "bench/bench_program.hpp"

#include "app/tool_window.hpp"

#include <cstdio>

bool startBenchProgram(BenchProgram& program)
{
    program.window = openToolWindow("Vantorel bench", Visibility::shown);
    if (!program.window || !loadGlEntryPoints()) {
        std::fprintf(stderr, "no window or no GL entry points\n");
        return false;
    }
    program.gpu = createGpuResources(program.window);
    return true;
}
