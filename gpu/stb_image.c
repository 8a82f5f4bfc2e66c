/* stb_image's implementation, compiled here from Debian's header on every
   platform: JPEG and PNG only, the two formats the vetting passes, and every
   byte of memory it is handed filled first, so a file that still makes it
   read memory it never wrote gives the same picture on every run. */
#include "gpu/stb_heap_fill.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

static unsigned char heapFill = 0;

void setStbHeapFill(unsigned char byte)
{
    heapFill = byte;
}

/* Each block starts with its size, for realloc to fill the grown tail; the
   union keeps the alignment malloc gives. */
typedef union {
    size_t size;
    max_align_t alignment;
} BlockHeader;

static void* filledMalloc(size_t size)
{
    BlockHeader* block;
    if (size > SIZE_MAX - sizeof *block)
        return NULL;
    /* calloc's zeros cost nothing for memory fresh from the system. */
    block = heapFill == 0 ? calloc(1, sizeof *block + size) : malloc(sizeof *block + size);
    if (!block)
        return NULL;
    if (heapFill != 0)
        memset(block + 1, heapFill, size);
    block->size = size;
    return block + 1;
}

static void* filledRealloc(void* memory, size_t size)
{
    BlockHeader* block;
    size_t oldSize;
    if (!memory)
        return filledMalloc(size);
    if (size > SIZE_MAX - sizeof *block)
        return NULL;
    oldSize = ((BlockHeader*)memory - 1)->size;
    block = realloc((BlockHeader*)memory - 1, sizeof *block + size);
    if (!block)
        return NULL;
    if (size > oldSize)
        memset((unsigned char*)(block + 1) + oldSize, heapFill, size - oldSize);
    block->size = size;
    return block + 1;
}

static void filledFree(void* memory)
{
    if (memory)
        free((BlockHeader*)memory - 1);
}

#define STBI_MALLOC(size) filledMalloc(size)
#define STBI_REALLOC(memory, size) filledRealloc(memory, size)
#define STBI_FREE(memory) filledFree(memory)
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
