// Reading an image file as a plain sequence of bytes, never seeking, so
// whatever the path names is read once, in order, and no further than asked.
#pragma once

#include <cstddef>
#include <vector>

// A descriptor for path if it names a regular file (a pipe, a device or a
// directory is no image file), or -1. Close with closeImageFile.
int openImageFile(const char* path);
// Appends at most room more bytes to bytes: the number read, 0 at the end of
// the file, -1 on a read error.
long readImageBytes(int file, std::vector<unsigned char>& bytes, std::size_t room);
// How many bytes the file says it holds, as a hint for the buffer.
std::size_t imageFileSize(int file);
void closeImageFile(int file);
