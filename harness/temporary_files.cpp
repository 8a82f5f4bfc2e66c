/*
 * Makes uniquely named files and directories and keeps them registered for the interrupt clean-up
 * while they exist. Both makers pass their creating call to makeTracked(), which draws names until
 * one is free. removeTemporary() deletes the path and ends its registration.
 */
#include "harness/temporary_files.hpp"

#include "harness/interrupt_cleanup.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>

namespace {

// "TMPDIR/vantorel-LABEL-" and six random letters or digits.
std::string candidate(const std::string& label)
{
    thread_local std::mt19937 random{std::random_device{}()};
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/vantorel-" + label + "-";
    // sizeof counts the closing null: 62 characters give 63, so the highest index is 61, the '9'.
    std::uniform_int_distribution<int> pick(0, sizeof letters - 2);
    for (int i = 0; i < 6; ++i)
        path += letters[pick(random)];
    return path;
}

// Tracked before it exists, so an interrupt at any moment finds it: create
// makes it, false if the name is taken.
template <typename Create> std::string makeTracked(const std::string& label, Create create)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = candidate(label);
        trackTemporaryPath(path);
        if (create(path))
            return path;
        // Saved at once, since untracking may change errno. Only a taken name is worth another
        // try; a missing directory, for one, would fail each time.
        const int error = errno;
        untrackTemporaryPath(path);
        if (error != EEXIST)
            break;
    }
    return "";
}

} // namespace

std::string makeTemporaryDirectory(const std::string& label)
{
    return makeTracked(label,
                       [](const std::string& path) { return mkdir(path.c_str(), 0700) == 0; });
}

TemporaryFile makeTemporaryFile(const std::string& label)
{
    TemporaryFile file;
    file.path = makeTracked(label, [&file](const std::string& path) {
        // O_EXCL makes an existing name fail with EEXIST, which leads to the next attempt, instead
        // of opening someone else's file.
        file.fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        return file.fd >= 0;
    });
    return file;
}

void removeTemporary(const std::string& path)
{
    if (path.empty())
        return;
    std::error_code ignored;
    // Removed before it is untracked, so an interrupt in between still finds it. The error code
    // keeps remove_all from throwing on a file system error.
    std::filesystem::remove_all(path, ignored);
    untrackTemporaryPath(path);
}
