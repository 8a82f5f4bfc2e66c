// The quad's GL objects as GL itself reports them after createQuadMesh and
// deleteQuadMesh: buffer contents, attribute formats and bindings.
// Needs a display for the hidden GL window.
#include "gpu/quad_mesh.hpp"
#include "support/gl_window.hpp"
#include "support/texture_queries.hpp"

#include <cstring>
#include <vector>

namespace {

// The fixture makes a new mesh for each test, and the tests compare GL's answers with the tables
// below, so a change to the quad's data or layout has to be made here too. The tables name a
// buffer by pointer to member, because its GL name exists only once the mesh is created; a test
// applies that pointer to the fixture's mesh. Attributes are read from the vertex array that
// createQuadMesh leaves bound, so the attribute test binds nothing itself.
const GLfloat positions[] = {0.5f,  0.5f,  0.0f, 0.5f,  -0.5f, 0.0f,
                             -0.5f, -0.5f, 0.0f, -0.5f, 0.5f,  0.0f};
const GLfloat colors[] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f};
const GLfloat texCoords[] = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
// Both triangles share the edge from vertex 1 to vertex 3: 0, 1, 3 is the upper-right half and 1,
// 2, 3 the lower-left.
const GLuint indices[] = {0, 1, 3, 1, 2, 3};

struct BufferCase {
    const char* name;
    GLuint QuadMesh::*buffer;
    const void* expected;
    // Taken from the array, since sizeof on the void pointer would give the pointer's size: 12
    // floats of 4 bytes make 48 for the positions.
    size_t bytes;
};

const BufferCase buffers[] = {
    {"positions", &QuadMesh::positionBuffer, positions, sizeof(positions)},
    {"colours", &QuadMesh::colorBuffer, colors, sizeof(colors)},
    {"texture coordinates", &QuadMesh::texCoordBuffer, texCoords, sizeof(texCoords)},
    {"indices", &QuadMesh::elementBuffer, indices, sizeof(indices)},
};

struct AttributeCase {
    GLuint location;
    GLuint QuadMesh::*buffer;
    GLint components;
    // In bytes: three floats make 12, two make 8.
    GLint stride;
};

const AttributeCase attributes[] = {
    {0, &QuadMesh::positionBuffer, 3, 12},
    {1, &QuadMesh::colorBuffer, 3, 12},
    {2, &QuadMesh::texCoordBuffer, 2, 8},
};

// Answers for whichever vertex array is bound at the time of the call.
GLint attribute(GLuint location, GLenum name)
{
    // A query that GL rejects writes nothing, and -1 matches none of the expected values.
    GLint value = -1;
    glGetVertexAttribiv(location, name, &value);
    return value;
}

class QuadMeshTest : public GlWindowTest {
protected:
    void SetUp() override
    {
        GlWindowTest::SetUp();
        // A failed ASSERT in the base class returns only from its own SetUp, so without this check
        // the mesh would be created even when the window could not be.
        if (!HasFatalFailure())
            mesh = createQuadMesh();
    }

    QuadMesh mesh = {};
};

} // namespace

TEST_F(QuadMeshTest, EachBufferHoldsItsArrayByteForByte)
{
    for (const auto& c : buffers) {
        SCOPED_TRACE(c.name);
        // The copy-read target leaves the bindings under test alone.
        glBindBuffer(GL_COPY_READ_BUFFER, mesh.*c.buffer);
        GLint size = -1, usage = -1;
        glGetBufferParameteriv(GL_COPY_READ_BUFFER, GL_BUFFER_SIZE, &size);
        glGetBufferParameteriv(GL_COPY_READ_BUFFER, GL_BUFFER_USAGE, &usage);
        EXPECT_EQ(size, static_cast<GLint>(c.bytes));
        EXPECT_EQ(usage, GL_STATIC_DRAW);
        std::vector<unsigned char> contents(c.bytes);
        // If the buffer is smaller than expected, GL refuses the read and the vector keeps its
        // zeros; the error stays pending for the glGetError check at the end.
        glGetBufferSubData(GL_COPY_READ_BUFFER, 0, static_cast<GLsizeiptr>(c.bytes),
                           contents.data());
        EXPECT_EQ(std::memcmp(contents.data(), c.expected, c.bytes), 0);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(QuadMeshTest, EachAttributeReadsItsOwnBufferWithItsFormat)
{
    for (const auto& c : attributes) {
        SCOPED_TRACE("location " + std::to_string(c.location));
        EXPECT_EQ(attribute(c.location, GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_TRUE);
        EXPECT_EQ(attribute(c.location, GL_VERTEX_ATTRIB_ARRAY_SIZE), c.components);
        EXPECT_EQ(attribute(c.location, GL_VERTEX_ATTRIB_ARRAY_TYPE), GL_FLOAT);
        // GL reports the stride as given: 0 ("tightly packed") would read 0.
        EXPECT_EQ(attribute(c.location, GL_VERTEX_ATTRIB_ARRAY_STRIDE), c.stride);
        EXPECT_EQ(attribute(c.location, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED), GL_FALSE);
        EXPECT_EQ(attribute(c.location, GL_VERTEX_ATTRIB_ARRAY_INTEGER), GL_FALSE);
        EXPECT_EQ(attribute(c.location, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING),
                  static_cast<GLint>(mesh.*c.buffer));
        // Starts non-null, so the null expected below must have come from GL.
        void* offset = reinterpret_cast<void*>(1);
        glGetVertexAttribPointerv(c.location, GL_VERTEX_ATTRIB_ARRAY_POINTER, &offset);
        EXPECT_EQ(offset, nullptr);
    }
    EXPECT_EQ(attribute(3, GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_FALSE);
}

TEST_F(QuadMeshTest, CreateLeavesTheVertexArrayAndTheTexCoordBufferBound)
{
    EXPECT_EQ(integerState(GL_VERTEX_ARRAY_BINDING), static_cast<GLint>(mesh.vertexArray));
    // Unlike the element buffer, this binding belongs to the context and not to the vertex array.
    EXPECT_EQ(integerState(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(mesh.texCoordBuffer));
    EXPECT_EQ(integerState(GL_ELEMENT_ARRAY_BUFFER_BINDING),
              static_cast<GLint>(mesh.elementBuffer));
}

TEST_F(QuadMeshTest, TheElementBufferIsRecordedInTheVertexArray)
{
    GLuint other;
    glGenVertexArrays(1, &other);
    glBindVertexArray(other);
    // A new vertex array has no element buffer, so the mesh's can come back below only if its own
    // vertex array recorded it.
    EXPECT_EQ(integerState(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);
    glBindVertexArray(mesh.vertexArray);
    EXPECT_EQ(integerState(GL_ELEMENT_ARRAY_BUFFER_BINDING),
              static_cast<GLint>(mesh.elementBuffer));
    glDeleteVertexArrays(1, &other);
}

TEST_F(QuadMeshTest, DrawBindsTheVertexArrayAgain)
{
    // createQuadMesh left the array bound; without this the test would pass even if drawQuadMesh
    // bound nothing.
    glBindVertexArray(0);
    drawQuadMesh(mesh);
    EXPECT_EQ(integerState(GL_VERTEX_ARRAY_BINDING), static_cast<GLint>(mesh.vertexArray));
}

TEST_F(QuadMeshTest, DeleteLeavesAllFiveNamesUnused)
{
    const GLuint names[] = {mesh.positionBuffer, mesh.colorBuffer, mesh.texCoordBuffer,
                            mesh.elementBuffer};
    // Shows that the names were live objects first; otherwise the checks after the delete would
    // also pass for names never used.
    for (GLuint name : names)
        ASSERT_TRUE(glIsBuffer(name));
    ASSERT_TRUE(glIsVertexArray(mesh.vertexArray));

    deleteQuadMesh(mesh);
    EXPECT_FALSE(glIsVertexArray(mesh.vertexArray));
    for (GLuint name : names)
        EXPECT_FALSE(glIsBuffer(name)) << "buffer " << name;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
