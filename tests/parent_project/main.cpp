// Includes the program's headers as a parent project would, through the
// library's own include path, and links one of its steps.
#include "app/frame_transform.hpp"
#include "app/program.hpp"

int main()
{
    return buildFrameTransform(0.0f)[3][3] == 1.0f ? 0 : 1;
}
