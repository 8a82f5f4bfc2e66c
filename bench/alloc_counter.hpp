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

// Watches blocks of exactly these byte sizes (a decoded image's) from now
// on: how many were allocated and how many are still live.
void watchBlockSizes(std::size_t first, std::size_t second);
int watchedBlocksAllocated();
int watchedBlocksLive();
// Marks the watched block at `pixels` as handed to GL as an image; how many
// such blocks are still live. A driver's own blocks of the same size (its
// copy of the texture) are never marked.
void noteUploaded(const void* pixels);
int uploadedBlocksLive();
