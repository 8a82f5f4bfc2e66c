// Builds the frame matrix from the clock and uploads it every frame.
#include "app/frame_transform.hpp"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

FrameTransform buildFrameTransform(float angle)
{
    FrameTransform transform(1.0f);
    transform[0][0] = 0.5f;
    transform[1][1] = 0.5f;
    transform = glm::rotate(transform, angle, glm::vec3(0.0f, 0.0f, 1.0f));

    // The offset goes into the bottom row (floats 3 and 7), not the last
    // column. That is a translation only because updateFrameTransform
    // uploads with transpose GL_TRUE: the two belong together. "Fixing"
    // either one alone puts the offset into the shader's w row, and the
    // perspective divide then draws a distorted quad near the centre.
    glm::mat4 offset(1.0f);
    offset[0][3] = 0.5f;
    offset[1][3] = -0.5f;
    return transform * offset;
}

void updateFrameTransform(GLuint id)
{
    // The clock is never accumulated or reduced: each frame's angle is the
    // time since glfwInit, rounded to a float.
    const FrameTransform transform = buildFrameTransform(static_cast<float>(glfwGetTime()));
    // Looked up by name every frame on purpose, like every uniform here.
    glUniformMatrix4fv(glGetUniformLocation(id, "transform"), 1, GL_TRUE,
                       glm::value_ptr(transform));
}
