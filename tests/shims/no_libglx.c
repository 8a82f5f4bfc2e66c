/* Preloaded under apitrace: GLFW 3.4 opens libGLX.so.0 first, whose calls
   apitrace does not see, since it wraps libGL only. Refusing that one name
   makes GLFW fall back to libGL.so.1; every other open is passed on. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <string.h>

void* dlopen(const char* file, int mode)
{
    static void* (*next)(const char*, int);
    if (file && strcmp(file, "libGLX.so.0") == 0)
        return NULL;
    if (!next)
        next = (void* (*)(const char*, int))dlsym(RTLD_NEXT, "dlopen");
    return next(file, mode);
}
