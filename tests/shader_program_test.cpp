// The shader program builder against the real driver: what it prints for
// each kind of source file, byte for byte, and what it leaves linked. The
// expected reports are built from logs the test fetches from GL itself.
#include "gpu/shader_program.hpp"
#include "harness/temporary_files.hpp"
#include "support/gl_window.hpp"
#include "support/output_capture.hpp"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/inotify.h>
#include <unistd.h>

// Writes pairs of shader sources to a temporary directory, builds a ShaderProgram from their paths
// while standard output is captured, and compares the text with a report assembled by the helpers
// below. The helpers compile and link the same sources separately, so the driver's own wording
// never has to be written down here. Capture starts before the constructor runs, because that is
// where the reports are printed. The probe passes an object and a kind straight to
// reportBuildErrors, which lets the last test try kinds of its own.
struct ShaderProgramProbe {
    static void report(ShaderProgram& program, GLuint object, const std::string& kind)
    {
        program.reportBuildErrors(object, kind);
    }
};

namespace {

const std::string validVertex = R"(#version 330 core
layout (location = 0) in vec3 position;
uniform mat4 transform;
void main() { gl_Position = transform * vec4(position, 1.0); }
)";
// The first line is 18 characters with its newline, so the table's cut at 30 leaves "out vec4 fra"
// on the second, a declaration with no end.
const std::string validFragment = R"(#version 330 core
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";
const std::string brokenVertex = "#version 330 core\nvoid main() { gl_Position = nope; }\n";
const std::string brokenFragment = "#version 330 core\nvoid main() { fragColor = 1; }\n";

const std::string trailer = "\n -- --------------------------------------------------- -- \n";

std::string firstCharacters(const std::string& log)
{
    // A 1024-byte buffer filled by GL holds 1023 characters and a closing NUL. A shorter log comes
    // back whole.
    return log.substr(0, 1023);
}

GLuint compiledShader(GLenum type, const std::string& source)
{
    const GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    // With no lengths given, GL reads up to the first NUL. The compile status is left to the
    // caller, who also owns the shader.
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

std::string shaderLog(GLenum type, const std::string& source)
{
    const GLuint shader = compiledShader(type, source);
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    std::string log(65536, '\0');
    glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
    glDeleteShader(shader);
    log.resize(log.find('\0'));
    // Warnings from a shader that compiled are dropped, so expectedReports can take an empty
    // string to mean there is nothing to report.
    return status ? std::string() : log;
}

// The link log of the two sources, or nothing if they link.
std::optional<std::string> linkLog(const std::string& vertex, const std::string& fragment)
{
    const GLuint program = glCreateProgram();
    for (const auto& [type, source] :
         {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
        const GLuint shader = compiledShader(type, source);
        glAttachShader(program, shader);
        // Deleting an attached shader only marks it; GL frees it once the program is deleted
        // below.
        glDeleteShader(shader);
    }
    // Linking goes ahead even if a stage failed to compile, since a link report is expected after
    // the compile reports.
    glLinkProgram(program);
    GLint status = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    std::string log(65536, '\0');
    glGetProgramInfoLog(program, static_cast<GLsizei>(log.size()), nullptr, log.data());
    glDeleteProgram(program);
    log.resize(log.find('\0'));
    if (status)
        return std::nullopt;
    // A failed link with an empty log is still a value here, not nullopt, so its report is still
    // expected.
    return log;
}

std::string readMessage()
{
    std::ifstream stream;
    // Set before open, so that the failed open throws. The text of what() depends on the standard
    // library and is therefore provoked, not spelled out.
    stream.exceptions(std::ifstream::failbit | std::ifstream::badbit);
    try {
        stream.open("/nonexistent/vantorel");
    } catch (const std::ios_base::failure& e) {
        return std::string("ERROR::SHADER::FILE_NOT_SUCCESSFULLY_READ: ") + e.what() + "\n";
    }
    return "open did not fail";
}

// What the builder must print for the two sources GL ends up compiling.
std::string expectedReports(const std::string& vertex, const std::string& fragment)
{
    std::string out;
    for (const auto& [type, kind, source] :
         {std::tuple{GL_VERTEX_SHADER, "VERTEX", vertex},
          std::tuple{GL_FRAGMENT_SHADER, "FRAGMENT", fragment}}) {
        const std::string log = shaderLog(type, source);
        if (!log.empty())
            out += std::string("ERROR::SHADER_COMPILATION_ERROR of type: ") + kind + "\n" +
                   firstCharacters(log) + trailer;
    }
    if (const auto log = linkLog(vertex, fragment))
        out += "ERROR::PROGRAM_LINKING_ERROR of type: PROGRAM\n" + firstCharacters(*log) + trailer;
    return out;
}

// Text up to the first NUL, as GL takes a source given without lengths.
std::string upToNul(const std::string& text)
{
    // Without a NUL, find gives npos and substr returns the whole text.
    return text.substr(0, text.find('\0'));
}

// Many errors in one source: a log far longer than the 1023 characters kept.
std::string manyErrors()
{
    std::string source = "#version 330 core\nvoid main() {\n";
    for (int i = 0; i < 80; ++i)
        source += "  undeclared_" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    return source + "}\n";
}

struct Case {
    const char* name;
    // Both files must be set when readFails is false, because the test then dereferences them.
    std::optional<std::string> vertexFile; // nullopt: the file does not exist
    std::optional<std::string> fragmentFile;
    bool readFails;
    bool links;
};

// The rows fix only the read and link outcome; whether a compile report is due comes from the
// driver. The NULs are added as std::string(1, '\0') because a plain literal would end at the NUL
// when converted.
const Case cases[] = {
    {"both valid", validVertex, validFragment, false, true},
    {"vertex file missing", std::nullopt, validFragment, true, false},
    {"fragment file missing", validVertex, std::nullopt, true, false},
    {"both files missing", std::nullopt, std::nullopt, true, false},
    {"empty vertex file", std::string(), validFragment, false, false},
    {"empty fragment file", validVertex, std::string(), false, false},
    {"NUL ends the vertex source", validVertex + std::string(1, '\0') + "garbage(", validFragment,
     false, true},
    {"NUL cuts the fragment source short", validVertex,
     validFragment.substr(0, 30) + std::string(1, '\0') + validFragment.substr(30), false, false},
    {"vertex does not compile", brokenVertex, validFragment, false, false},
    {"neither stage compiles", brokenVertex, brokenFragment, false, false},
    {"log longer than 1023 characters", manyErrors(), validFragment, false, false},
};

class ShaderProgramTest : public GlWindowTest {
protected:
    void SetUp() override
    {
        GlWindowTest::SetUp();
        dir = makeTemporaryDirectory("shaders");
    }
    void TearDown() override
    {
        removeTemporary(dir);
        GlWindowTest::TearDown();
    }

    // Returns the path even when nothing is written, which is how a missing file is set up. The
    // temporary stream closes at the end of its statement, so the content is on disk before the
    // path is used, and binary mode keeps the bytes as given.
    std::string write(const char* file, const std::optional<std::string>& content)
    {
        const std::string path = dir + "/" + file;
        if (content)
            std::ofstream(path, std::ios::binary) << *content;
        return path;
    }

    std::string dir;
};

GLint linkStatus(GLuint program)
{
    GLint status = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    return status;
}

} // namespace

TEST_F(ShaderProgramTest, ReportsEachSourceExactly)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string vertexPath = write("shader.vs", c.vertexFile);
        const std::string fragmentPath = write("shader.fs", c.fragmentFile);

        StdoutCapture capture;
        ShaderProgram program(vertexPath.c_str(), fragmentPath.c_str());
        const std::string out = capture.finish();

        // A failed read leaves both stages empty, whatever was readable.
        const std::string vertex = c.readFails ? "" : upToNul(*c.vertexFile);
        const std::string fragment = c.readFails ? "" : upToNul(*c.fragmentFile);
        const std::string expected =
            (c.readFails ? readMessage() : "") + expectedReports(vertex, fragment);
        EXPECT_EQ(out, expected);
        EXPECT_EQ(linkStatus(program.id), c.links ? GL_TRUE : GL_FALSE);
        // The name is kept, linked or not.
        EXPECT_TRUE(glIsProgram(program.id));
        // The cases share two file names. Left in place, shader.vs from "both valid" would be
        // found by "vertex file missing". Removing a file that was never written is no error.
        std::filesystem::remove(vertexPath);
        std::filesystem::remove(fragmentPath);
    }
}

TEST_F(ShaderProgramTest, LongLogIsCutTo1023Characters)
{
    // With a shorter log nothing would be cut, and the check below would say nothing about the
    // limit.
    ASSERT_GT(shaderLog(GL_VERTEX_SHADER, manyErrors()).size(), 1023u);
    const std::string vertexPath = write("shader.vs", manyErrors());
    const std::string fragmentPath = write("shader.fs", validFragment);
    StdoutCapture capture;
    ShaderProgram program(vertexPath.c_str(), fragmentPath.c_str());
    const std::string out = capture.finish();
    const std::string prefix = "ERROR::SHADER_COMPILATION_ERROR of type: VERTEX\n";
    ASSERT_EQ(out.rfind(prefix, 0), 0u);
    // The prefix is 48 characters, so the trailer must start at 48 + 1023 = 1071.
    EXPECT_EQ(out.find(trailer), prefix.size() + 1023);
}

TEST_F(ShaderProgramTest, FragmentFileIsNeverOpenedAfterTheVertexFileFails)
{
    const std::string fragmentPath = write("shader.fs", validFragment);
    // Non-blocking, so that the read below returns -1 at once when no event is queued instead of
    // hanging.
    const int watcher = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watcher, 0);
    // Added after the file is written, or the test's own open would be counted.
    ASSERT_GE(inotify_add_watch(watcher, fragmentPath.c_str(), IN_OPEN), 0);

    StdoutCapture capture;
    ShaderProgram program((dir + "/missing.vs").c_str(), fragmentPath.c_str());
    const std::string out = capture.finish();

    char events[4096];
    EXPECT_LT(read(watcher, events, sizeof events), 0) << "the fragment file was opened";
    close(watcher);
    EXPECT_EQ(out.rfind(readMessage(), 0), 0u);
    // The search starts behind the first message, so only a second one can match.
    EXPECT_EQ(out.find("FILE_NOT_SUCCESSFULLY_READ", readMessage().size()), std::string::npos)
        << "read twice";
}

TEST_F(ShaderProgramTest, OnlyTheExactKindProgramIsTreatedAsTheProgram)
{
    const std::string vertexPath = write("shader.vs", validVertex);
    const std::string fragmentPath = write("shader.fs", validFragment);
    ShaderProgram program(vertexPath.c_str(), fragmentPath.c_str());

    // A shader that failed to compile, handed over under near-miss kinds: each
    // must be queried as a shader, so its compile log is what comes out.
    const GLuint shader = compiledShader(GL_VERTEX_SHADER, brokenVertex);
    // Taken from a second shader with the same source, and compared uncut below, so this log has
    // to fit in 1023 characters.
    const std::string log = shaderLog(GL_VERTEX_SHADER, brokenVertex);
    ASSERT_FALSE(log.empty());

    // Differences in case, a trailing space, one letter too few and one too many: a comparison
    // that ignores case or looks only at a prefix would fail here.
    for (const char* kind : {"program", "Program", "PROGRAm", "PROGRAM ", "PROGRA", "PROGRAMS"}) {
        SCOPED_TRACE(kind);
        StdoutCapture capture;
        ShaderProgramProbe::report(program, shader, kind);
        EXPECT_EQ(capture.finish(), std::string("ERROR::SHADER_COMPILATION_ERROR of type: ") +
                                        kind + "\n" + log + trailer);
    }
    glDeleteShader(shader);

    // The exact kind queries the link status: a linked program prints nothing.
    StdoutCapture capture;
    ShaderProgramProbe::report(program, program.id, "PROGRAM");
    EXPECT_EQ(capture.finish(), "");
}
