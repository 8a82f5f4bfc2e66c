// WebGL 2 takes GLSL ES 3.00 sources and has no polygon mode. The stand-ins
// sit in the loader's table, so the program's own calls stay as they are
// on the desktop, and a trace of them reads the same.
#include "gpu/webgl_stand_ins.hpp"

#include "gpu/gl.hpp"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

PFNGLSHADERSOURCEPROC browserShaderSource;
PFNGLBUFFERDATAPROC browserBufferData;
PFNGLDRAWELEMENTSPROC browserDrawElements;

GLenum polygonMode = GL_FILL;
// What each element buffer holds, by buffer name: a line list is made from
// it while line mode is set.
std::map<GLuint, std::vector<unsigned char>> elementData;
GLuint outlineBuffer;

// The version line becomes three, and the directive on the third numbers the
// next line 2 again: compile reports keep the files' own line numbers.
void APIENTRY shaderSourceAsEs(GLuint shader, GLsizei count, const GLchar* const* strings,
                               const GLint* lengths)
{
    const char desktopVersion[] = "#version 330 core\n";
    if (count != 1 || lengths != nullptr ||
        std::strncmp(strings[0], desktopVersion, sizeof desktopVersion - 1) != 0) {
        browserShaderSource(shader, count, strings, lengths);
        return;
    }
    const std::string es = std::string("#version 300 es\nprecision highp float;\n#line 2\n") +
                           (strings[0] + sizeof desktopVersion - 1);
    const char* source = es.c_str();
    browserShaderSource(shader, 1, &source, nullptr);
}

void APIENTRY recordPolygonMode(GLenum /*face*/, GLenum mode)
{
    polygonMode = mode;
}

void APIENTRY bufferDataKeepingElements(GLenum target, GLsizeiptr size, const void* data,
                                        GLenum usage)
{
    if (target == GL_ELEMENT_ARRAY_BUFFER) {
        GLint bound = 0;
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        elementData[static_cast<GLuint>(bound)] =
            bytes ? std::vector<unsigned char>(bytes, bytes + size) : std::vector<unsigned char>();
    }
    browserBufferData(target, size, data, usage);
}

// Each triangle a, b, c of the bound element buffer becomes the lines a-b,
// b-c and c-a, drawn from a buffer of their own; the vertex array gets its
// element buffer back afterwards.
void APIENTRY drawElementsInPolygonMode(GLenum mode, GLsizei count, GLenum type, const void* offset)
{
    if (polygonMode != GL_LINE || mode != GL_TRIANGLES || type != GL_UNSIGNED_INT) {
        browserDrawElements(mode, count, type, offset);
        return;
    }
    GLint bound = 0;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
    const auto held = elementData.find(static_cast<GLuint>(bound));
    if (held == elementData.end()) {
        browserDrawElements(mode, count, type, offset);
        return;
    }
    const std::size_t first = reinterpret_cast<std::size_t>(offset) / sizeof(GLuint);
    const std::size_t available = held->second.size() / sizeof(GLuint);
    std::vector<GLuint> lines;
    for (std::size_t i = first; i + 3 <= first + count && i + 3 <= available; i += 3) {
        GLuint corner[3];
        std::memcpy(corner, held->second.data() + i * sizeof(GLuint), sizeof corner);
        lines.insert(lines.end(),
                     {corner[0], corner[1], corner[1], corner[2], corner[2], corner[0]});
    }
    if (outlineBuffer == 0)
        glGenBuffers(1, &outlineBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, outlineBuffer);
    browserBufferData(GL_ELEMENT_ARRAY_BUFFER,
                      static_cast<GLsizeiptr>(lines.size() * sizeof(GLuint)), lines.data(),
                      GL_STREAM_DRAW);
    browserDrawElements(GL_LINES, static_cast<GLsizei>(lines.size()), GL_UNSIGNED_INT, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(bound));
}

} // namespace

void installWebGlStandIns()
{
    browserShaderSource = glad_glShaderSource;
    browserBufferData = glad_glBufferData;
    browserDrawElements = glad_glDrawElements;
    glad_glShaderSource = shaderSourceAsEs;
    glad_glPolygonMode = recordPolygonMode;
    glad_glBufferData = bufferDataKeepingElements;
    glad_glDrawElements = drawElementsInPolygonMode;
}
