/* Preloaded into the program: once glfwCreateWindow has made a window,
   writes the GL_CONTEXT_PROFILE_MASK of its context, as GL reports it, to
   the file named by VANTOREL_PROFILE_MARK. The context is current only for
   the query; the program then finds none current, as it would have. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#define GL_CONTEXT_PROFILE_MASK 0x9126

typedef void (*GetIntegerv)(unsigned int pname, int* data);
typedef GLFWwindow* (*CreateWindow)(int, int, const char*, GLFWmonitor*, GLFWwindow*);

GLFWwindow* glfwCreateWindow(int width, int height, const char* title, GLFWmonitor* monitor,
                             GLFWwindow* share)
{
    CreateWindow create = (CreateWindow)dlsym(RTLD_NEXT, "glfwCreateWindow");
    GLFWwindow* window = create ? create(width, height, title, monitor, share) : NULL;
    const char* path = getenv("VANTOREL_PROFILE_MARK");
    FILE* mark = window && path ? fopen(path, "w") : NULL;
    if (mark) {
        GLFWwindow* previous = glfwGetCurrentContext();
        int mask = -1;
        glfwMakeContextCurrent(window);
        GetIntegerv getIntegerv = (GetIntegerv)glfwGetProcAddress("glGetIntegerv");
        if (getIntegerv)
            getIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
        glfwMakeContextCurrent(previous);
        fprintf(mark, "%d\n", mask);
        fclose(mark);
    }
    return window;
}
