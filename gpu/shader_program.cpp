// Reads both shader files, compiles each stage and links them, reporting
// every failure on standard output and carrying on.
#include "gpu/shader_program.hpp"

#include <fstream>
#include <iostream>
#include <sstream>

ShaderProgram::ShaderProgram(const char* vertexPath, const char* fragmentPath)
{
    std::string vertexCode;
    std::string fragmentCode;
    std::ifstream vShaderFile;
    std::ifstream fShaderFile;
    // Set before opening, so that a file that cannot be opened raises at once
    // and the fragment file is never tried after a failed vertex file.
    vShaderFile.exceptions(std::ifstream::failbit | std::ifstream::badbit);
    fShaderFile.exceptions(std::ifstream::failbit | std::ifstream::badbit);
    try {
        vShaderFile.open(vertexPath);
        fShaderFile.open(fragmentPath);
        std::stringstream vShaderStream;
        std::stringstream fShaderStream;
        vShaderStream << vShaderFile.rdbuf();
        fShaderStream << fShaderFile.rdbuf();
        vShaderFile.close();
        fShaderFile.close();
        vertexCode = vShaderStream.str();
        fragmentCode = fShaderStream.str();
    } catch (const std::ios_base::failure& e) {
#ifdef __EMSCRIPTEN__
        // The browser build's C++ library words the failure its own way; the
        // page prints the desktop's line, whose library says this.
        const char* reason = "basic_ios::clear: iostream error";
#else
        const char* reason = e.what();
#endif
        std::cout << "ERROR::SHADER::FILE_NOT_SUCCESSFULLY_READ: " << reason << std::endl;
    }

    // No lengths are passed: GL takes each source up to its first NUL byte.
    const char* vShaderCode = vertexCode.c_str();
    const char* fShaderCode = fragmentCode.c_str();

    GLuint vertex = glCreateShader(GL_VERTEX_SHADER);
    glShaderSource(vertex, 1, &vShaderCode, nullptr);
    glCompileShader(vertex);
    reportBuildErrors(vertex, "VERTEX");

    GLuint fragment = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(fragment, 1, &fShaderCode, nullptr);
    glCompileShader(fragment);
    reportBuildErrors(fragment, "FRAGMENT");

    id = glCreateProgram();
    glAttachShader(id, vertex);
    glAttachShader(id, fragment);
    glLinkProgram(id);
    reportBuildErrors(id, "PROGRAM");

    glDeleteShader(vertex);
    glDeleteShader(fragment);
}

void ShaderProgram::reportBuildErrors(GLuint object, std::string kind)
{
    // Exact match only: "program" or "PROGRAM " is reported as a shader.
    const bool isProgram = kind == "PROGRAM";
    // Both start defined: a query on an object of the other kind is an
    // error on which GL writes nothing.
    GLint success = 0;
    if (isProgram)
        glGetProgramiv(object, GL_LINK_STATUS, &success);
    else
        glGetShaderiv(object, GL_COMPILE_STATUS, &success);
    if (success)
        return;

    // A longer log arrives cut to 1023 characters; its length is not asked.
    GLchar infoLog[1024] = "";
    if (isProgram)
        glGetProgramInfoLog(object, 1024, nullptr, infoLog);
    else
        glGetShaderInfoLog(object, 1024, nullptr, infoLog);
    std::cout << (isProgram ? "ERROR::PROGRAM_LINKING_ERROR of type: "
                            : "ERROR::SHADER_COMPILATION_ERROR of type: ")
              << kind << "\n"
              << infoLog << "\n -- --------------------------------------------------- -- "
              << std::endl;
}
