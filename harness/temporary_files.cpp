#include "harness/temporary_files.hpp"

#include "harness/interrupt_cleanup.hpp"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <stdlib.h>

namespace {

std::string pattern(const std::string& label)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/vantorel-" + label + "-XXXXXX";
}

} // namespace

std::string makeTemporaryDirectory(const std::string& label)
{
    std::string path = pattern(label);
    if (!mkdtemp(path.data()))
        return "";
    trackTemporaryPath(path);
    return path;
}

TemporaryFile makeTemporaryFile(const std::string& label)
{
    TemporaryFile file;
    std::string path = pattern(label);
    file.fd = mkostemp(path.data(), O_CLOEXEC);
    if (file.fd >= 0) {
        file.path = path;
        trackTemporaryPath(path);
    }
    return file;
}

void removeTemporary(const std::string& path)
{
    if (path.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
    untrackTemporaryPath(path);
}
