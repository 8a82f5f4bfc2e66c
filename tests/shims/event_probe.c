/* Preloaded into the program: counts its swaps, its event polls and any
   wait for events, and at exit writes them to the file named by
   VANTOREL_EVENT_MARK as "swaps S polls P waits W unevenFrames U", where an
   uneven frame is a swap not followed by exactly one poll before the next
   swap or the exit. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

static long swaps, polls, waits, uneven, pollsSinceSwap;

static void* next(const char* name)
{
    return dlsym(RTLD_NEXT, name);
}

void glfwSwapBuffers(GLFWwindow* window)
{
    if (swaps > 0 && pollsSinceSwap != 1)
        ++uneven;
    ++swaps;
    pollsSinceSwap = 0;
    ((void (*)(GLFWwindow*))next("glfwSwapBuffers"))(window);
}

void glfwPollEvents(void)
{
    ++polls;
    ++pollsSinceSwap;
    ((void (*)(void))next("glfwPollEvents"))();
}

void glfwWaitEvents(void)
{
    ++waits;
    ((void (*)(void))next("glfwWaitEvents"))();
}

void glfwWaitEventsTimeout(double timeout)
{
    ++waits;
    ((void (*)(double))next("glfwWaitEventsTimeout"))(timeout);
}

__attribute__((destructor)) static void writeMark(void)
{
    const char* path = getenv("VANTOREL_EVENT_MARK");
    FILE* mark = path ? fopen(path, "w") : NULL;
    if (!mark)
        return;
    if (swaps > 0 && pollsSinceSwap != 1)
        ++uneven;
    fprintf(mark, "swaps %ld polls %ld waits %ld unevenFrames %ld\n", swaps, polls, waits, uneven);
    fclose(mark);
}
