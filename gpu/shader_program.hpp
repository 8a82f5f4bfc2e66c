// Builds one linked GL program from a vertex and a fragment source file.
// Needs a current context with loaded entry points. Construction never fails
// towards the caller: read, compile and link failures go to standard output.
#pragma once

#include "gpu/gl.hpp"

#include <string>

class ShaderProgram {
public:
    ShaderProgram(const char* vertexPath, const char* fragmentPath);

    // Kept even when linking failed; the program object is never deleted
    // here, it ends with the context.
    GLuint id;

private:
    void reportBuildErrors(GLuint object, std::string kind);

    // The tests reach reportBuildErrors through this.
    friend struct ShaderProgramProbe;
};
