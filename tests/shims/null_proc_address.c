/* Preloaded into the program: every GL entry point lookup finds nothing. */
typedef void (*GLFWglproc)(void);

GLFWglproc glfwGetProcAddress(const char* procname)
{
    (void)procname;
    return 0;
}
