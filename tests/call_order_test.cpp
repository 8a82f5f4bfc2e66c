// The real program under apitrace: every GL call it makes from start-up to
// shut-down, in order, with its arguments. GLFW's and the loader's own calls
// before the first shader, and apitrace's fake calls, are left out.
#include "support/process.hpp"
#include "support/x_display.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace {

// One pattern per call, '*' standing for any text (a driver-chosen uniform
// location, the matrix values, a source text).
const std::vector<std::string> startUp = {
    "glCreateShader(type = GL_VERTEX_SHADER) = 1",
    "glShaderSource(shader = 1, count = 1, string = &\"#version 330 core*\", length = NULL)",
    "glCompileShader(shader = 1)",
    "glGetShaderiv(shader = 1, pname = GL_COMPILE_STATUS, params = &1)",
    "glCreateShader(type = GL_FRAGMENT_SHADER) = 2",
    "glShaderSource(shader = 2, count = 1, string = &\"#version 330 core*\", length = NULL)",
    "glCompileShader(shader = 2)",
    "glGetShaderiv(shader = 2, pname = GL_COMPILE_STATUS, params = &1)",
    "glCreateProgram() = 3",
    "glAttachShader(program = 3, shader = 1)",
    "glAttachShader(program = 3, shader = 2)",
    "glLinkProgram(program = 3)",
    "glGetProgramiv(program = 3, pname = GL_LINK_STATUS, params = &1)",
    "glDeleteShader(shader = 1)",
    "glDeleteShader(shader = 2)",
    "glGenVertexArrays(n = 1, arrays = &1)",
    "glGenBuffers(n = 1, buffers = &1)",
    "glGenBuffers(n = 1, buffers = &2)",
    "glGenBuffers(n = 1, buffers = &3)",
    "glGenBuffers(n = 1, buffers = &4)",
    "glBindVertexArray(array = 1)",
    "glBindBuffer(target = GL_ARRAY_BUFFER, buffer = 1)",
    "glBufferData(target = GL_ARRAY_BUFFER, size = 48, data = blob(48), usage = GL_STATIC_DRAW)",
    "glVertexAttribPointer(index = 0, size = 3, type = GL_FLOAT, normalized = GL_FALSE, "
    "stride = 12, pointer = NULL)",
    "glEnableVertexAttribArray(index = 0)",
    "glBindBuffer(target = GL_ARRAY_BUFFER, buffer = 2)",
    "glBufferData(target = GL_ARRAY_BUFFER, size = 48, data = blob(48), usage = GL_STATIC_DRAW)",
    "glVertexAttribPointer(index = 1, size = 3, type = GL_FLOAT, normalized = GL_FALSE, "
    "stride = 12, pointer = NULL)",
    "glEnableVertexAttribArray(index = 1)",
    "glBindBuffer(target = GL_ARRAY_BUFFER, buffer = 3)",
    "glBufferData(target = GL_ARRAY_BUFFER, size = 32, data = blob(32), usage = GL_STATIC_DRAW)",
    "glVertexAttribPointer(index = 2, size = 2, type = GL_FLOAT, normalized = GL_FALSE, "
    "stride = 8, pointer = NULL)",
    "glEnableVertexAttribArray(index = 2)",
    "glBindBuffer(target = GL_ELEMENT_ARRAY_BUFFER, buffer = 4)",
    "glBufferData(target = GL_ELEMENT_ARRAY_BUFFER, size = 24, data = blob(24), "
    "usage = GL_STATIC_DRAW)",
    "glGenTextures(n = 1, textures = &1)",
    "glBindTexture(target = GL_TEXTURE_2D, texture = 1)",
    "glTexParameteri(target = GL_TEXTURE_2D, pname = GL_TEXTURE_WRAP_S, param = GL_REPEAT)",
    "glTexParameteri(target = GL_TEXTURE_2D, pname = GL_TEXTURE_WRAP_T, param = GL_REPEAT)",
    "glTexParameteri(target = GL_TEXTURE_2D, pname = GL_TEXTURE_MIN_FILTER, param = GL_LINEAR)",
    "glTexParameteri(target = GL_TEXTURE_2D, pname = GL_TEXTURE_MAG_FILTER, param = GL_LINEAR)",
    "glTexImage2D(target = GL_TEXTURE_2D, level = 0, internalformat = GL_RGB, width = 512, "
    "height = 512, border = 0, format = GL_RGB, type = GL_UNSIGNED_BYTE, pixels = blob(786432))",
    "glGenerateMipmap(target = GL_TEXTURE_2D)",
    "glGenTextures(n = 1, textures = &2)",
    "glBindTexture(target = GL_TEXTURE_2D, texture = 2)",
    "glTexParameteri(target = GL_TEXTURE_2D, pname = GL_TEXTURE_WRAP_S, param = GL_REPEAT)",
    "glTexParameteri(target = GL_TEXTURE_2D, pname = GL_TEXTURE_WRAP_T, param = GL_REPEAT)",
    "glTexParameteri(target = GL_TEXTURE_2D, pname = GL_TEXTURE_MIN_FILTER, param = GL_LINEAR)",
    "glTexParameteri(target = GL_TEXTURE_2D, pname = GL_TEXTURE_MAG_FILTER, param = GL_LINEAR)",
    "glTexImage2D(target = GL_TEXTURE_2D, level = 0, internalformat = GL_RGBA, width = 512, "
    "height = 512, border = 0, format = GL_RGBA, type = GL_UNSIGNED_BYTE, pixels = blob(1048576))",
    "glGenerateMipmap(target = GL_TEXTURE_2D)",
    "glUseProgram(program = 3)",
    "glGetUniformLocation(program = 3, name = \"texture1\") = *",
    "glUniform1i(location = *, v0 = 0)",
    "glGetUniformLocation(program = 3, name = \"texture2\") = *",
    "glUniform1i(location = *, v0 = 1)",
    "glClearColor(red = 0.2, green = 0.3, blue = 0.3, alpha = 1)",
};

const std::vector<std::string> frame = {
    "glPolygonMode(face = GL_FRONT_AND_BACK, mode = GL_FILL)",
    "glClear(mask = GL_COLOR_BUFFER_BIT)",
    "glUseProgram(program = 3)",
    "glGetUniformLocation(program = 3, name = \"renderingType\") = *",
    "glUniform1i(location = *, v0 = 1)",
    "glGetUniformLocation(program = 3, name = \"transform\") = *",
    "glUniformMatrix4fv(location = *, count = 1, transpose = GL_TRUE, value = {*})",
    "glActiveTexture(texture = GL_TEXTURE0)",
    "glBindTexture(target = GL_TEXTURE_2D, texture = 1)",
    "glActiveTexture(texture = GL_TEXTURE1)",
    "glBindTexture(target = GL_TEXTURE_2D, texture = 2)",
    "glBindVertexArray(array = 1)",
    "glDrawElements(mode = GL_TRIANGLES, count = 6, type = GL_UNSIGNED_INT, indices = NULL)",
    "glXSwapBuffers(*)",
};

const std::vector<std::string> shutDown = {
    "glDeleteVertexArrays(n = 1, arrays = &1)", "glDeleteBuffers(n = 1, buffers = &1)",
    "glDeleteBuffers(n = 1, buffers = &2)",     "glDeleteBuffers(n = 1, buffers = &3)",
    "glDeleteBuffers(n = 1, buffers = &4)",
};

bool matches(const std::string& call, const std::string& pattern)
{
    std::string expression;
    for (const char c : pattern) {
        if (c == '*')
            expression += "[\\s\\S]*";
        else if (std::string("\\^$.|?+()[]{}").find(c) != std::string::npos)
            expression += std::string("\\") + c;
        else
            expression += c;
    }
    return std::regex_match(call, std::regex(expression));
}

// The dump's calls, one string each (a source text spans several lines),
// without call numbers, fake calls or the window system's calls but the swap.
std::vector<std::string> calls(const std::string& dump)
{
    std::vector<std::string> result;
    std::istringstream lines(dump);
    std::string line;
    const std::regex numbered("^[0-9]+ (.*)$");
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, m, numbered))
            result.push_back(m[1]);
        else if (!result.empty() && !line.empty() && line.rfind("//", 0) != 0)
            result.back() += "\n" + line;
    }
    std::vector<std::string> kept;
    for (const auto& call : result) {
        const bool fake = call.size() > 7 && call.compare(call.size() - 7, 7, "// fake") == 0;
        const bool windowSystem = call.rfind("glX", 0) == 0 && call.rfind("glXSwapBuffers", 0) != 0;
        if (!fake && !windowSystem)
            kept.push_back(call);
    }
    return kept;
}

std::string run(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[65536];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

} // namespace

TEST(CallOrder, StartUpFramesAndShutDownMakeExactlyTheirCalls)
{
    char name[] = "/tmp/vantorel-trace-XXXXXX";
    const std::string dir = mkdtemp(name);
    const std::string tracePath = dir + "/run.trace";

    XvfbServer server;
    ASSERT_FALSE(server.name().empty());
    {
        Process program({"apitrace", "trace", "-o", tracePath, VANTOREL_BINARY}, server.env());
        XConnection x(server.name());
        const XWindow window = x.waitForWindow("Vantorel", 30);
        ASSERT_NE(window, 0u);
        // Long enough for many frames, so their repetition is seen.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        x.focus(window);
        ASSERT_TRUE(xdotool(server, {"key", "Escape"}));
        ASSERT_EQ(program.wait(30), 0);
    }
    const std::vector<std::string> all = calls(run("apitrace dump --color=never " + tracePath));
    std::filesystem::remove_all(dir);

    const auto first = std::find_if(all.begin(), all.end(), [](const std::string& call) {
        return call.rfind("glCreateShader", 0) == 0;
    });
    ASSERT_NE(first, all.end());
    std::vector<std::string> ours(first, all.end());
    ASSERT_GE(ours.size(), startUp.size() + 2 * frame.size() + shutDown.size());

    size_t at = 0;
    for (const auto& pattern : startUp) {
        EXPECT_TRUE(matches(ours[at], pattern))
            << "call " << at << ": " << ours[at] << "\nexpected: " << pattern;
        ++at;
    }
    // Every frame repeats the whole sequence; the program ends right after a swap.
    size_t frames = 0;
    while (at + frame.size() <= ours.size() - shutDown.size()) {
        for (const auto& pattern : frame) {
            ASSERT_TRUE(matches(ours[at], pattern)) << "frame " << frames << ", call " << at << ": "
                                                    << ours[at] << "\nexpected: " << pattern;
            ++at;
        }
        ++frames;
    }
    EXPECT_GE(frames, 2u);
    ASSERT_EQ(ours.size() - at, shutDown.size()) << "calls after the last frame: " << ours[at];
    for (const auto& pattern : shutDown) {
        EXPECT_TRUE(matches(ours[at], pattern)) << ours[at] << "\nexpected: " << pattern;
        ++at;
    }
}
