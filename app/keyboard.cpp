// Esc closes, P held shows outlines, R steps the rendering type. Modifiers
// play no part and auto-repeats change nothing.
#include "app/keyboard.hpp"

bool wireframeHeld = false;
int renderingType = 1;

int nextRenderingType(int type)
{
    ++type;
    return type > 3 ? 1 : type;
}

void onKey(GLFWwindow* window, int key, int /*scancode*/, int action, int /*mods*/)
{
    switch (key) {
    case GLFW_KEY_ESCAPE:
        if (action == GLFW_PRESS)
            glfwSetWindowShouldClose(window, GLFW_TRUE);
        break;
    case GLFW_KEY_P:
        // A window losing the focus reports a release of every key still
        // down, so outlines never outlive the held key.
        if (action == GLFW_PRESS)
            wireframeHeld = true;
        else if (action == GLFW_RELEASE)
            wireframeHeld = false;
        break;
    case GLFW_KEY_R:
        if (action == GLFW_PRESS)
            renderingType = nextRenderingType(renderingType);
        break;
    default:
        break;
    }
}

void applyPolygonMode()
{
    glPolygonMode(GL_FRONT_AND_BACK, wireframeHeld ? GL_LINE : GL_FILL);
}

void sendRenderingType(GLuint id)
{
    glUniform1i(glGetUniformLocation(id, "renderingType"), renderingType);
}
