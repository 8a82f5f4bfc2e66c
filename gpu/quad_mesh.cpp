// Uploads the quad once and draws it as two indexed triangles sharing the
// diagonal from vertex 1 (bottom right) to vertex 3 (top left).
#include "gpu/quad_mesh.hpp"

namespace {

// Vertex order: top right, bottom right, bottom left, top left.
const GLfloat positions[] = {
    0.5f, 0.5f, 0.0f, 0.5f, -0.5f, 0.0f, -0.5f, -0.5f, 0.0f, -0.5f, 0.5f, 0.0f,
};
const GLfloat colors[] = {
    1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f,
};
const GLfloat texCoords[] = {
    1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f,
};
const GLuint indices[] = {0, 1, 3, 1, 2, 3};

// The stride is one element's size rather than 0 ("tightly packed"); both
// mean the same to GL, but the explicit size is what a trace shows.
void fillAttributeBuffer(GLuint buffer, GLuint location, GLint components, const GLfloat* data,
                         GLsizeiptr bytes)
{
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, bytes, data, GL_STATIC_DRAW);
    glVertexAttribPointer(location, components, GL_FLOAT, GL_FALSE,
                          components * static_cast<GLsizei>(sizeof(GLfloat)), nullptr);
    glEnableVertexAttribArray(location);
}

} // namespace

QuadMesh createQuadMesh()
{
    QuadMesh mesh;
    glGenVertexArrays(1, &mesh.vertexArray);
    glGenBuffers(1, &mesh.positionBuffer);
    glGenBuffers(1, &mesh.colorBuffer);
    glGenBuffers(1, &mesh.texCoordBuffer);
    glGenBuffers(1, &mesh.elementBuffer);

    // Bound first, so the formats, enables and element buffer below are
    // recorded in it. Nothing is unbound afterwards.
    glBindVertexArray(mesh.vertexArray);
    fillAttributeBuffer(mesh.positionBuffer, 0, 3, positions, sizeof(positions));
    fillAttributeBuffer(mesh.colorBuffer, 1, 3, colors, sizeof(colors));
    fillAttributeBuffer(mesh.texCoordBuffer, 2, 2, texCoords, sizeof(texCoords));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.elementBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
    return mesh;
}

void drawQuadMesh(const QuadMesh& mesh)
{
    // Still bound since creation; bound again every frame all the same, so a
    // frame never depends on what ran before it.
    glBindVertexArray(mesh.vertexArray);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
}

void deleteQuadMesh(const QuadMesh& mesh)
{
    glDeleteVertexArrays(1, &mesh.vertexArray);
    glDeleteBuffers(1, &mesh.positionBuffer);
    glDeleteBuffers(1, &mesh.colorBuffer);
    glDeleteBuffers(1, &mesh.texCoordBuffer);
    glDeleteBuffers(1, &mesh.elementBuffer);
}
