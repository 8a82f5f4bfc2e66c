/*
 * Puts counting wrappers in front of glibc's allocator for the whole process. The malloc family
 * and operator new take memory from the __libc_ functions and pass their return address to
 * noteAllocation, which counts it by thread and by caller, but only between startAllocCounting and
 * stopAllocCounting. Separately, noteUploaded records image buffers and noteFree strikes them off
 * as they are freed, whether or not counting is on. An AddressSanitizer build gets stubs that
 * return zeros instead.
 */
#include "bench/alloc_counter.hpp"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with this macro, Clang through __has_feature; the nested test
// keeps that call away from a preprocessor that could not parse it.
#define VANTOREL_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTOREL_OWN_ALLOCATOR 1
#endif
#endif

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <new>
#include <pthread.h>

#ifndef VANTOREL_OWN_ALLOCATOR

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allThreads{0};
std::atomic<long> callingThread{0};
std::atomic<long> fromExecutable{0};
pthread_t countedThread;

// The image buffers handed to GL, until they are freed. A handful of slots
// is enough: the program uploads two.
void* uploaded[16];
std::atomic_flag uploadedLock = ATOMIC_FLAG_INIT;
std::atomic<int> uploadedLive{0};
std::atomic<int> uploadsNoted{0};

} // namespace

// The linker's bounds of the executable's own code: the program's library,
// glad and the benchmark, all linked statically.
extern "C" char __executable_start;
extern "C" char etext;

namespace {

// The caller is read in each replaced function and passed in: a return address taken here could be
// the wrapper's own, which lies in the executable, and driver allocations would count as ours.
void noteAllocation(const void* caller)
{
    if (counting.load(std::memory_order_relaxed)) {
        allThreads.fetch_add(1, std::memory_order_relaxed);
        if (pthread_equal(pthread_self(), countedThread))
            callingThread.fetch_add(1, std::memory_order_relaxed);
        const char* c = static_cast<const char*>(caller);
        if (c >= &__executable_start && c < &etext)
            fromExecutable.fetch_add(1, std::memory_order_relaxed);
    }
}

void noteFree(void* p)
{
    if (!p || uploadedLive.load(std::memory_order_relaxed) == 0)
        return;
    while (uploadedLock.test_and_set(std::memory_order_acquire)) {
    }
    // The decoder's allocator hands out the memory after a header of one
    // max_align_t (its block's size), so the block freed starts there.
    const auto* block = static_cast<const char*>(p);
    // Where max_align_t takes 32 bytes, pixels noted at 0x1020 are struck off by the free of
    // 0x1000.
    for (void*& slot : uploaded) {
        if (slot == p || slot == block + sizeof(std::max_align_t)) {
            slot = nullptr;
            uploadedLive.fetch_sub(1);
            break;
        }
    }
    uploadedLock.clear(std::memory_order_release);
}

} // namespace

extern "C" {
// glibc's own entry points: calling malloc from the replacements would re-enter them.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size)
{
    void* p = __libc_malloc(size);
    noteAllocation(__builtin_return_address(0));
    return p;
}

void* calloc(std::size_t count, std::size_t size)
{
    void* p = __libc_calloc(count, size);
    noteAllocation(__builtin_return_address(0));
    return p;
}

void* realloc(void* old, std::size_t size)
{
    noteFree(old);
    void* p = __libc_realloc(old, size);
    noteAllocation(__builtin_return_address(0));
    return p;
}

void* memalign(std::size_t alignment, std::size_t size)
{
    void* p = __libc_memalign(alignment, size);
    noteAllocation(__builtin_return_address(0));
    return p;
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    void* p = __libc_memalign(alignment, size);
    noteAllocation(__builtin_return_address(0));
    return p;
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    void* p = __libc_memalign(alignment, size);
    noteAllocation(__builtin_return_address(0));
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}

void free(void* p)
{
    // Struck off before the memory goes back, since another thread could be handed the same
    // address at once and note it.
    noteFree(p);
    __libc_free(p);
}
}

// Replaced too, so that an allocation made by our own C++ code is told by
// the caller of operator new rather than by libstdc++ calling malloc.
void* operator new(std::size_t size)
{
    // Goes past the malloc above, so one new is counted once. C lets malloc(0) return null but new
    // may not, so a size of zero asks for one byte.
    void* p = __libc_malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    noteAllocation(__builtin_return_address(0));
    return p;
}

void* operator new[](std::size_t size)
{
    void* p = __libc_malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    noteAllocation(__builtin_return_address(0));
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
    // The upload figures are left alone: they run for the life of the process.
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

void noteUploaded(const void* pixels)
{
    // Null pixels only reserve texture storage, so there is no buffer to follow.
    if (!pixels)
        return;
    uploadsNoted.fetch_add(1);
    while (uploadedLock.test_and_set(std::memory_order_acquire)) {
    }
    for (void*& slot : uploaded) {
        if (!slot) {
            slot = const_cast<void*>(pixels);
            uploadedLive.fetch_add(1);
            break;
        }
    }
    uploadedLock.clear(std::memory_order_release);
}

int uploadsNotedCount()
{
    return uploadsNoted.load();
}

int uploadedBlocksLive()
{
    return uploadedLive.load();
}

#else

// Lets a caller tell the zeros below from a measured result.
bool allocCountingAvailable()
{
    return false;
}
void startAllocCounting() {}
AllocCounts stopAllocCounting()
{
    return {};
}
void noteUploaded(const void*) {}
int uploadsNotedCount()
{
    return 0;
}
int uploadedBlocksLive()
{
    return 0;
}

#endif
