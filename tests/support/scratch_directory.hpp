// Working directories for tests: a scratch directory of the test's own,
// removed with everything in it, and a scoped change of the process's
// current directory for code that opens files by relative paths.
#pragma once

#include <string>
#include <vector>

class ScratchDirectory {
public:
    // Copies each file, given relative to the build directory, to the same
    // relative path inside the new directory.
    explicit ScratchDirectory(const std::vector<std::string>& files = {});
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    // Empty if the directory could not be made.
    std::string path;
};

class CurrentDirectory {
public:
    explicit CurrentDirectory(const std::string& directory);
    ~CurrentDirectory();
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

    // False if the change failed.
    bool changed = false;

private:
    std::string previous;
};
