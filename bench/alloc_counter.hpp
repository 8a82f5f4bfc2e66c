// Counts heap allocations of the whole process while switched on, by
// replacing malloc, its relatives and operator new in the executable that
// links this file. glibc only; a sanitizer build keeps its own allocator and
// counts nothing.
#pragma once

#include <cstddef>

bool allocCountingAvailable();

struct AllocCounts {
    long allThreads = 0;
    // The thread that called startAllocCounting: the one running the frames.
    long callingThread = 0;
    // Called directly from the executable's own code (operator new counted
    // at its caller): the program's library and the benchmark, not the
    // driver, GLFW or the C++ library.
    long ourCode = 0;
};
void startAllocCounting();
AllocCounts stopAllocCounting();

// Notes a buffer handed to GL as an image: how many were noted, and how
// many of them are not yet freed.
void noteUploaded(const void* pixels);
int uploadsNotedCount();
int uploadedBlocksLive();
