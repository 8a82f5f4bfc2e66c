/* Preloaded into the program: glfwGetTime answers the seconds given in
   VANTOREL_CLOCK, always the same, so every frame is drawn at one angle. */
#include <stdlib.h>

double glfwGetTime(void)
{
    const char* clock = getenv("VANTOREL_CLOCK");
    return clock ? atof(clock) : 0.0;
}
