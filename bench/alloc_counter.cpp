#include "bench/alloc_counter.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define VANTOREL_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTOREL_OWN_ALLOCATOR 1
#endif
#endif

#include <atomic>
#include <cerrno>
#include <new>
#include <pthread.h>

#ifndef VANTOREL_OWN_ALLOCATOR

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allThreads{0};
std::atomic<long> callingThread{0};
std::atomic<long> fromExecutable{0};
pthread_t countedThread;

std::atomic<std::size_t> watchedSizes[2] = {{0}, {0}};
std::atomic<int> watchedAllocated{0};
// A handful of slots is enough: the watched sizes are rare.
void* watched[16];
// Which of them were handed to GL as an image.
bool uploaded[16];
std::atomic_flag watchedLock = ATOMIC_FLAG_INIT;
std::atomic<int> watchedLive{0};

} // namespace

// The linker's bounds of the executable's own code: the program's library,
// glad and the benchmark, all linked statically.
extern "C" char __executable_start;
extern "C" char etext;

namespace {

void noteAllocation(void* p, std::size_t size, const void* caller)
{
    if (counting.load(std::memory_order_relaxed)) {
        allThreads.fetch_add(1, std::memory_order_relaxed);
        if (pthread_equal(pthread_self(), countedThread))
            callingThread.fetch_add(1, std::memory_order_relaxed);
        const char* c = static_cast<const char*>(caller);
        if (c >= &__executable_start && c < &etext)
            fromExecutable.fetch_add(1, std::memory_order_relaxed);
    }
    if (p && size != 0 &&
        (size == watchedSizes[0].load(std::memory_order_relaxed) ||
         size == watchedSizes[1].load(std::memory_order_relaxed))) {
        while (watchedLock.test_and_set(std::memory_order_acquire)) {
        }
        for (int i = 0; i < 16; ++i) {
            if (!watched[i]) {
                watched[i] = p;
                uploaded[i] = false;
                watchedLive.fetch_add(1);
                break;
            }
        }
        watchedAllocated.fetch_add(1);
        watchedLock.clear(std::memory_order_release);
    }
}

void noteFree(void* p)
{
    if (!p || watchedLive.load(std::memory_order_relaxed) == 0)
        return;
    while (watchedLock.test_and_set(std::memory_order_acquire)) {
    }
    for (int i = 0; i < 16; ++i) {
        if (watched[i] == p) {
            watched[i] = nullptr;
            uploaded[i] = false;
            watchedLive.fetch_sub(1);
            break;
        }
    }
    watchedLock.clear(std::memory_order_release);
}

} // namespace

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size)
{
    void* p = __libc_malloc(size);
    noteAllocation(p, size, __builtin_return_address(0));
    return p;
}

void* calloc(std::size_t count, std::size_t size)
{
    void* p = __libc_calloc(count, size);
    noteAllocation(p, count * size, __builtin_return_address(0));
    return p;
}

void* realloc(void* old, std::size_t size)
{
    noteFree(old);
    void* p = __libc_realloc(old, size);
    noteAllocation(p, size, __builtin_return_address(0));
    return p;
}

void* memalign(std::size_t alignment, std::size_t size)
{
    void* p = __libc_memalign(alignment, size);
    noteAllocation(p, size, __builtin_return_address(0));
    return p;
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    void* p = __libc_memalign(alignment, size);
    noteAllocation(p, size, __builtin_return_address(0));
    return p;
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    void* p = __libc_memalign(alignment, size);
    noteAllocation(p, size, __builtin_return_address(0));
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}

void free(void* p)
{
    noteFree(p);
    __libc_free(p);
}
}

// Replaced too, so that an allocation made by our own C++ code is told by
// the caller of operator new rather than by libstdc++ calling malloc.
void* operator new(std::size_t size)
{
    void* p = __libc_malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    noteAllocation(p, size, __builtin_return_address(0));
    return p;
}

void* operator new[](std::size_t size)
{
    void* p = __libc_malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    noteAllocation(p, size, __builtin_return_address(0));
    return p;
}

void operator delete(void* p) noexcept
{
    free(p);
}

void operator delete[](void* p) noexcept
{
    free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    free(p);
}

bool allocCountingAvailable()
{
    return true;
}

void startAllocCounting()
{
    allThreads = 0;
    callingThread = 0;
    fromExecutable = 0;
    countedThread = pthread_self();
    counting = true;
}

AllocCounts stopAllocCounting()
{
    counting = false;
    return {allThreads.load(), callingThread.load(), fromExecutable.load()};
}

void watchBlockSizes(std::size_t first, std::size_t second)
{
    watchedSizes[0] = first;
    watchedSizes[1] = second;
}

int watchedBlocksAllocated()
{
    return watchedAllocated.load();
}

int watchedBlocksLive()
{
    return watchedLive.load();
}

void noteUploaded(const void* pixels)
{
    while (watchedLock.test_and_set(std::memory_order_acquire)) {
    }
    for (int i = 0; i < 16; ++i)
        if (pixels && watched[i] == pixels)
            uploaded[i] = true;
    watchedLock.clear(std::memory_order_release);
}

int uploadedBlocksLive()
{
    while (watchedLock.test_and_set(std::memory_order_acquire)) {
    }
    int live = 0;
    for (int i = 0; i < 16; ++i)
        live += watched[i] && uploaded[i];
    watchedLock.clear(std::memory_order_release);
    return live;
}

#else

bool allocCountingAvailable()
{
    return false;
}
void startAllocCounting() {}
AllocCounts stopAllocCounting()
{
    return {};
}
void watchBlockSizes(std::size_t, std::size_t) {}
int watchedBlocksAllocated()
{
    return 0;
}
int watchedBlocksLive()
{
    return 0;
}
void noteUploaded(const void*) {}
int uploadedBlocksLive()
{
    return 0;
}

#endif
