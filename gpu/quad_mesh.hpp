// The one quad: four vertices in three separate attribute buffers plus an
// index buffer, recorded in one vertex array. Every operation needs the
// current context; create before the first draw, delete before the context ends.
#pragma once

#include "gpu/gl.hpp"

struct QuadMesh {
    GLuint vertexArray;
    GLuint positionBuffer;
    GLuint colorBuffer;
    GLuint texCoordBuffer;
    GLuint elementBuffer;
};

// Leaves the vertex array bound and GL_ARRAY_BUFFER bound to texCoordBuffer.
QuadMesh createQuadMesh();
// Expects the program in use with its uniforms set and the textures bound.
void drawQuadMesh(const QuadMesh& mesh);
void deleteQuadMesh(const QuadMesh& mesh);
