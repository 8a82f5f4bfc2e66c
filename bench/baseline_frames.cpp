#include "bench/baseline_frames.hpp"

#include "app/frame_transform.hpp"
#include "app/keyboard.hpp"

#include <glm/gtc/type_ptr.hpp>

void bareFrame(GLFWwindow* window)
{
    glClear(GL_COLOR_BUFFER_BIT);
    glfwSwapBuffers(window);
    glfwPollEvents();
}

void CachedQuad::prepare(const ProgramState& state)
{
    glPolygonMode(GL_FRONT_AND_BACK, wireframeHeld ? GL_LINE : GL_FILL);
    glUseProgram(state.id);
    transformLocation = glGetUniformLocation(state.id, "transform");
    renderingTypeLocation = glGetUniformLocation(state.id, "renderingType");
    sentRenderingType = renderingType;
    glUniform1i(renderingTypeLocation, sentRenderingType);
    bindQuadTextures(state.textures);
    glBindVertexArray(state.mesh.vertexArray);
}

void CachedQuad::frame(const ProgramState& state)
{
    glClear(GL_COLOR_BUFFER_BIT);
    if (renderingType != sentRenderingType) {
        sentRenderingType = renderingType;
        glUniform1i(renderingTypeLocation, sentRenderingType);
    }
    const FrameTransform transform = buildFrameTransform(static_cast<float>(glfwGetTime()));
    glUniformMatrix4fv(transformLocation, 1, GL_TRUE, glm::value_ptr(transform));
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
    glfwSwapBuffers(state.window);
    glfwPollEvents();
}
