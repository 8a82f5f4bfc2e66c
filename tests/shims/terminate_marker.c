/* Preloaded into the program: notes each glfwTerminate call in the file
   named by VANTOREL_TERMINATE_MARK, then terminates the library for real. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

void glfwTerminate(void)
{
    const char* path = getenv("VANTOREL_TERMINATE_MARK");
    FILE* mark = path ? fopen(path, "a") : NULL;
    if (mark) {
        fputs("glfwTerminate\n", mark);
        fclose(mark);
    }
    void (*terminate)(void) = (void (*)(void))dlsym(RTLD_NEXT, "glfwTerminate");
    if (terminate)
        terminate();
}
