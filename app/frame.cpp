// The frame steps, top to bottom as a GL trace shows them. Every step runs
// every frame, changed or not: program, uniforms, textures and vertex array
// are set where they are used.
#include "app/frame.hpp"

#include "app/frame_transform.hpp"
#include "app/keyboard.hpp"

void drawFrame(GLuint id, const QuadMesh& mesh, const QuadTextures& textures)
{
    applyPolygonMode();
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(id);
    sendRenderingType(id);
    updateFrameTransform(id);
    bindQuadTextures(textures);
    drawQuadMesh(mesh);
}

void runFrame(GLFWwindow* window, GLuint id, const QuadMesh& mesh, const QuadTextures& textures)
{
    drawFrame(id, mesh, textures);
    // Unpaced: no swap interval is requested, so the loop runs as fast as
    // the swap returns.
    glfwSwapBuffers(window);
    glfwPollEvents();
}
