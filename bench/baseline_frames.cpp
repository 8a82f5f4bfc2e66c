/*
 * Draws the comparison frames with the same swap and event poll as runFrame. CachedQuad::prepare
 * sets the GL state and stores the uniform locations; frame relies on both, so prepare must come
 * first.
 */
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

void CachedQuad::prepare(const BenchProgram& state)
{
    // Read only here: pressing P between two calls of prepare leaves the polygon mode as it is.
    glPolygonMode(GL_FRONT_AND_BACK, wireframeHeld ? GL_LINE : GL_FILL);
    glUseProgram(state.gpu.id);
    transformLocation = glGetUniformLocation(state.gpu.id, "transform");
    renderingTypeLocation = glGetUniformLocation(state.gpu.id, "renderingType");
    sentRenderingType = renderingType;
    glUniform1i(renderingTypeLocation, sentRenderingType);
    bindQuadTextures(state.gpu.textures);
    glBindVertexArray(state.gpu.mesh.vertexArray);
}

void CachedQuad::frame(const BenchProgram& state)
{
    glClear(GL_COLOR_BUFFER_BIT);
    // A key handled in the last poll may have changed the type; otherwise the program object keeps
    // the value sent before.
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
