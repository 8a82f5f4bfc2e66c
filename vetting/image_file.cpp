#include "vetting/image_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// A FIFO without a writer would block open() for good; opening without
// blocking returns at once, and fstat then turns it away. Windows has
// neither FIFOs nor O_NONBLOCK, but needs O_BINARY to read bytes unchanged.
#ifdef O_NONBLOCK
const int openFlags = O_RDONLY | O_NONBLOCK;
#else
const int openFlags = O_RDONLY | O_BINARY;
#endif

} // namespace

int openImageFile(const char* path)
{
    const int file = open(path, openFlags);
    if (file < 0)
        return -1;
    struct stat status;
    if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(file);
        return -1;
    }
    return file;
}

long readImageBytes(int file, std::vector<unsigned char>& bytes, std::size_t room)
{
    const std::size_t start = bytes.size();
    bytes.resize(start + room);
    long count;
    do
        count = static_cast<long>(read(file, bytes.data() + start, static_cast<unsigned>(room)));
    while (count < 0 && errno == EINTR);
    bytes.resize(start + (count > 0 ? static_cast<std::size_t>(count) : 0));
    return count;
}

std::size_t imageFileSize(int file)
{
    struct stat status;
    return fstat(file, &status) == 0 && status.st_size > 0
               ? static_cast<std::size_t>(status.st_size)
               : 0;
}

void closeImageFile(int file)
{
    close(file);
}
