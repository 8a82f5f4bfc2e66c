#include "harness/interrupt_cleanup.hpp"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Fixed slots, filled before they count: the handler may run at any moment,
// on any thread, so it reads no memory that is allocated or moved.
constexpr int childSlots = 64;
std::atomic<int> children[childSlots];

struct PathSlot {
    std::atomic<bool> used{false};
    char path[PATH_MAX];
};
constexpr int pathSlots = 64;
PathSlot paths[pathSlots];
// Between threads that track paths; the handler only reads.
std::mutex pathsLock;

void sleepTenMilliseconds()
{
    const timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
}

// Stops the child's process group: SIGTERM (servers then remove their
// sockets), SIGKILL after three seconds.
void stopChild(int pid)
{
    kill(-pid, SIGTERM);
    for (int i = 0; i < 300 && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
        sleepTenMilliseconds();
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, WNOHANG);
}

bool removeTree(int parent, const char* name);

// Removes everything in an open directory; true if it is empty then. Entries
// are read by getdents64, which needs no allocation, again from the start
// after each pass that removed something.
bool emptyDirectory(int dir)
{
    for (int pass = 0; pass < 100; ++pass) {
        bool removedAny = false, leftAny = false;
        lseek(dir, 0, SEEK_SET);
        alignas(8) char buffer[4096];
        long count;
        while ((count = syscall(SYS_getdents64, dir, buffer, sizeof buffer)) > 0) {
            for (long at = 0; at < count;) {
                // linux_dirent64: inode (8 bytes), offset (8), record length
                // (2), type (1), then the name.
                unsigned short length;
                std::memcpy(&length, buffer + at + 16, sizeof length);
                const char* entry = buffer + at + 19;
                at += length;
                if (std::strcmp(entry, ".") == 0 || std::strcmp(entry, "..") == 0)
                    continue;
                if (removeTree(dir, entry))
                    removedAny = true;
                else
                    leftAny = true;
            }
        }
        if (!leftAny)
            return true;
        if (!removedAny)
            return false;
    }
    return false;
}

// Removes a file, or a directory with everything in it, using only calls
// that are safe in a signal handler.
bool removeTree(int parent, const char* name)
{
    if (unlinkat(parent, name, 0) == 0 || errno == ENOENT)
        return true;
    const int dir = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return false;
    const bool empty = emptyDirectory(dir);
    close(dir);
    return empty && unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

// The process that installed the handler; a child between fork and exec
// has it too, and must leave the clean-up to its parent.
pid_t owner = 0;

void cleanUpAndEnd(int signal)
{
    if (getpid() != owner)
        _exit(128 + signal);
    // On the main thread only, the one that makes children and files: run
    // anywhere else (a driver's thread), the clean-up would race with it.
    if (syscall(SYS_gettid) != getpid()) {
        syscall(SYS_tgkill, getpid(), getpid(), signal);
        return;
    }
    for (auto& slot : children)
        if (const int pid = slot.load())
            kill(-pid, SIGTERM);
    for (auto& slot : children)
        if (const int pid = slot.load())
            stopChild(pid);
    for (auto& slot : paths)
        if (slot.used.load(std::memory_order_acquire))
            removeTree(AT_FDCWD, slot.path);
    // Ended by the signal, as without the handler: delivered once the
    // handler returns.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigaction(signal, &action, nullptr);
    raise(signal);
}

void installHandler()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        owner = getpid();
        struct sigaction action = {};
        action.sa_handler = cleanUpAndEnd;
        sigemptyset(&action.sa_mask);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&action.sa_mask, signal);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction previous;
            // A signal ignored by whoever started us (SIGINT in a
            // background job) stays ignored; one handled already is theirs.
            if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_DFL)
                sigaction(signal, &action, nullptr);
        }
    });
}

} // namespace

void trackChild(int pid)
{
    installHandler();
    for (auto& slot : children) {
        int free = 0;
        if (slot.compare_exchange_strong(free, pid))
            return;
    }
}

void untrackChild(int pid)
{
    for (auto& slot : children) {
        int tracked = pid;
        if (slot.compare_exchange_strong(tracked, 0))
            return;
    }
}

void trackTemporaryPath(const std::string& path)
{
    installHandler();
    if (path.size() >= PATH_MAX)
        return;
    std::lock_guard<std::mutex> lock(pathsLock);
    for (auto& slot : paths) {
        if (!slot.used.load()) {
            std::memcpy(slot.path, path.c_str(), path.size() + 1);
            slot.used.store(true, std::memory_order_release);
            return;
        }
    }
}

void untrackTemporaryPath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(pathsLock);
    for (auto& slot : paths) {
        if (slot.used.load() && path == slot.path) {
            slot.used.store(false);
            return;
        }
    }
}
