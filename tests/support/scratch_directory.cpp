/*
 * Two scope guards: one fills a temporary directory with copies of chosen files and removes it at
 * the end, the other enters a directory and later returns to the previous one. Used together, the
 * directory change belongs second, so that it is undone before the directory is removed.
 */
#include "support/scratch_directory.hpp"

#include "harness/temporary_files.hpp"

#include <filesystem>

ScratchDirectory::ScratchDirectory(const std::vector<std::string>& files)
{
    path = makeTemporaryDirectory("workdir");
    if (path.empty())
        return;
    // A copy that throws (a full disk) ends the constructor, and a
    // destructor runs only after one that finished.
    try {
        for (const auto& file : files) {
            const auto target = std::filesystem::path(path) / file;
            // copy_file makes no folders, so "a/b.txt" needs "a" first.
            std::filesystem::create_directories(target.parent_path());
            std::filesystem::copy_file(std::filesystem::path(VANTOREL_WORKDIR) / file, target);
        }
    } catch (...) {
        removeTemporary(path);
        throw;
    }
}

ScratchDirectory::~ScratchDirectory()
{
    removeTemporary(path);
}

CurrentDirectory::CurrentDirectory(const std::string& directory)
{
    std::error_code error;
    previous = std::filesystem::current_path(error).string();
    // Without a known way back the directory is not changed at all.
    if (!error)
        std::filesystem::current_path(directory, error);
    changed = !error;
}

CurrentDirectory::~CurrentDirectory()
{
    std::error_code ignored;
    if (changed)
        std::filesystem::current_path(previous, ignored);
}
