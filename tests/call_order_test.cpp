// The real program under apitrace: every GL call it makes from start-up to
// shut-down, in order, with its arguments. GLFW's and the loader's own calls
// before the first shader, and apitrace's fake calls, are left out.
#include "harness/clear_colour.hpp"
#include "harness/process.hpp"
#include "support/scratch_directory.hpp"
#include "support/shims.hpp"
#include "support/x_display.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The program's sequence as steps of a few calls each, one pattern per
// call, '*' standing for any text (a driver-chosen uniform location, the
// matrix values, a source text). A failure names the step where the trace
// first departs from it.
struct Step {
    // Opens the failure message that departure() builds, so it reads as a noun phrase before ":
    // expected".
    const char* name;
    // One entry stands for exactly one call of the trace, in order. Adjacent literals join, so a
    // pattern broken over two or three source lines is still a single entry; a comma added inside
    // one would turn it into two expected calls.
    std::vector<std::string> calls;
};

// Each texture gets the same four, before its image.
const std::vector<std::string> textureParameters = {
    "glTexParameteri(target = GL_TEXTURE_2D, pname = GL_TEXTURE_WRAP_S, param = GL_REPEAT)",
    "glTexParameteri(target = GL_TEXTURE_2D, pname = GL_TEXTURE_WRAP_T, param = GL_REPEAT)",
    "glTexParameteri(target = GL_TEXTURE_2D, pname = GL_TEXTURE_MIN_FILTER, param = GL_LINEAR)",
    "glTexParameteri(target = GL_TEXTURE_2D, pname = GL_TEXTURE_MAG_FILTER, param = GL_LINEAR)",
};

// Object names are written out because creation order fixes them here: shaders and programs share
// one GL name space, so the program is 3 after shaders 1 and 2, while buffers and textures each
// count from 1. Sizes follow from the data: 4 vertices of 3 floats make 48 bytes, 4 of 2 floats
// 32, 6 unsigned indices 24; 512 x 512 pixels take 786432 bytes at 3 bytes each and 1048576 at 4.
// The list copies textureParameters during initialisation, so that vector has to stay defined
// above it.
const std::vector<Step> startUp = {
    {"the vertex shader",
     {
         "glCreateShader(type = GL_VERTEX_SHADER) = 1",
         "glShaderSource(shader = 1, count = 1, string = &\"#version 330 core*\", length = NULL)",
         "glCompileShader(shader = 1)",
         "glGetShaderiv(shader = 1, pname = GL_COMPILE_STATUS, params = &1)",
     }},
    {"the fragment shader",
     {
         "glCreateShader(type = GL_FRAGMENT_SHADER) = 2",
         "glShaderSource(shader = 2, count = 1, string = &\"#version 330 core*\", length = NULL)",
         "glCompileShader(shader = 2)",
         "glGetShaderiv(shader = 2, pname = GL_COMPILE_STATUS, params = &1)",
     }},
    {"the program's link",
     {
         "glCreateProgram() = 3",
         "glAttachShader(program = 3, shader = 1)",
         "glAttachShader(program = 3, shader = 2)",
         "glLinkProgram(program = 3)",
         "glGetProgramiv(program = 3, pname = GL_LINK_STATUS, params = &1)",
     }},
    {"the shaders' deletion",
     {
         "glDeleteShader(shader = 1)",
         "glDeleteShader(shader = 2)",
     }},
    {"the quad mesh's names",
     {
         "glGenVertexArrays(n = 1, arrays = &1)",
         "glGenBuffers(n = 1, buffers = &1)",
         "glGenBuffers(n = 1, buffers = &2)",
         "glGenBuffers(n = 1, buffers = &3)",
         "glGenBuffers(n = 1, buffers = &4)",
     }},
    {"the vertex array's binding",
     {
         "glBindVertexArray(array = 1)",
     }},
    {"the position buffer",
     {
         "glBindBuffer(target = GL_ARRAY_BUFFER, buffer = 1)",
         "glBufferData(target = GL_ARRAY_BUFFER, size = 48, data = blob(48), usage = "
         "GL_STATIC_DRAW)",
         "glVertexAttribPointer(index = 0, size = 3, type = GL_FLOAT, normalized = GL_FALSE, "
         "stride = 12, pointer = NULL)",
         "glEnableVertexAttribArray(index = 0)",
     }},
    {"the colour buffer",
     {
         "glBindBuffer(target = GL_ARRAY_BUFFER, buffer = 2)",
         "glBufferData(target = GL_ARRAY_BUFFER, size = 48, data = blob(48), usage = "
         "GL_STATIC_DRAW)",
         "glVertexAttribPointer(index = 1, size = 3, type = GL_FLOAT, normalized = GL_FALSE, "
         "stride = 12, pointer = NULL)",
         "glEnableVertexAttribArray(index = 1)",
     }},
    {"the texture coordinate buffer",
     {
         "glBindBuffer(target = GL_ARRAY_BUFFER, buffer = 3)",
         "glBufferData(target = GL_ARRAY_BUFFER, size = 32, data = blob(32), usage = "
         "GL_STATIC_DRAW)",
         "glVertexAttribPointer(index = 2, size = 2, type = GL_FLOAT, normalized = GL_FALSE, "
         "stride = 8, pointer = NULL)",
         "glEnableVertexAttribArray(index = 2)",
     }},
    {"the index buffer",
     {
         "glBindBuffer(target = GL_ELEMENT_ARRAY_BUFFER, buffer = 4)",
         "glBufferData(target = GL_ELEMENT_ARRAY_BUFFER, size = 24, data = blob(24), "
         "usage = GL_STATIC_DRAW)",
     }},
    {"the texture size limit",
     {
         "glGetIntegerv(pname = GL_MAX_TEXTURE_SIZE, params = &*)",
     }},
    {"texture 1's name and binding",
     {
         "glGenTextures(n = 1, textures = &1)",
         "glBindTexture(target = GL_TEXTURE_2D, texture = 1)",
     }},
    {"texture 1's parameters", textureParameters},
    {"texture 1's image and mipmaps",
     {
         "glTexImage2D(target = GL_TEXTURE_2D, level = 0, internalformat = GL_RGB, width = 512, "
         "height = 512, border = 0, format = GL_RGB, type = GL_UNSIGNED_BYTE, pixels = "
         "blob(786432))",
         "glGenerateMipmap(target = GL_TEXTURE_2D)",
     }},
    {"texture 2's name and binding",
     {
         "glGenTextures(n = 1, textures = &2)",
         "glBindTexture(target = GL_TEXTURE_2D, texture = 2)",
     }},
    {"texture 2's parameters", textureParameters},
    {"texture 2's image and mipmaps",
     {
         "glTexImage2D(target = GL_TEXTURE_2D, level = 0, internalformat = GL_RGBA, width = 512, "
         "height = 512, border = 0, format = GL_RGBA, type = GL_UNSIGNED_BYTE, pixels = "
         "blob(1048576))",
         "glGenerateMipmap(target = GL_TEXTURE_2D)",
     }},
    {"the sampler units",
     {
         "glUseProgram(program = 3)",
         "glGetUniformLocation(program = 3, name = \"texture1\") = *",
         "glUniform1i(location = *, v0 = 0)",
         "glGetUniformLocation(program = 3, name = \"texture2\") = *",
         "glUniform1i(location = *, v0 = 1)",
     }},
    {"the clear colour",
     {
         "glClearColor(red = 0.2, green = 0.3, blue = 0.3, alpha = 1)",
     }},
};

// One pass of the render loop, 14 calls long, closed by the swap. The test presses no key before
// Escape, so the rendering type stays at 1 throughout. Texture units 0 and 1 are the values the
// start-up gave to the two samplers, so the binds here and those uniforms have to change together.
const std::vector<Step> frame = {
    {"the polygon mode",
     {
         "glPolygonMode(face = GL_FRONT_AND_BACK, mode = GL_FILL)",
     }},
    {"the clear",
     {
         "glClear(mask = GL_COLOR_BUFFER_BIT)",
     }},
    {"the program in use",
     {
         "glUseProgram(program = 3)",
     }},
    {"the rendering type",
     {
         "glGetUniformLocation(program = 3, name = \"renderingType\") = *",
         "glUniform1i(location = *, v0 = 1)",
     }},
    {"the transform",
     {
         "glGetUniformLocation(program = 3, name = \"transform\") = *",
         "glUniformMatrix4fv(location = *, count = 1, transpose = GL_TRUE, value = {*})",
     }},
    {"the texture binds",
     {
         "glActiveTexture(texture = GL_TEXTURE0)",
         "glBindTexture(target = GL_TEXTURE_2D, texture = 1)",
         "glActiveTexture(texture = GL_TEXTURE1)",
         "glBindTexture(target = GL_TEXTURE_2D, texture = 2)",
     }},
    {"the draw",
     {
         "glBindVertexArray(array = 1)",
         "glDrawElements(mode = GL_TRIANGLES, count = 6, type = GL_UNSIGNED_INT, indices = NULL)",
     }},
    {"the swap",
     {
         "glXSwapBuffers(*)",
     }},
};

// These five deletions are all that may follow the last swap. One more call, such as the deletion
// of a texture or of the program, makes the remainder too long and fails the test, so a new
// clean-up call needs an entry here.
const std::vector<Step> shutDown = {
    {"the quad mesh's deletion",
     {
         "glDeleteVertexArrays(n = 1, arrays = &1)",
         "glDeleteBuffers(n = 1, buffers = &1)",
         "glDeleteBuffers(n = 1, buffers = &2)",
         "glDeleteBuffers(n = 1, buffers = &3)",
         "glDeleteBuffers(n = 1, buffers = &4)",
     }},
};

// '*' matches any text; everything else stands for itself.
bool matches(const std::string& call, const std::string& pattern)
{
    // The pattern is cut at each star, so n stars give n + 1 pieces, some possibly empty:
    // "glXSwapBuffers(*)" becomes "glXSwapBuffers(" and ")". There is no escape, so a pattern
    // cannot demand a literal asterisk.
    std::vector<std::string> pieces;
    std::string piece;
    for (const char c : pattern) {
        if (c == '*') {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    // The text after the last star is stored even when empty; a pattern ending in a star then has
    // an empty last piece, which fits any ending.
    pieces.push_back(piece);
    // Without a star there is one piece, and the whole call has to be equal to it.
    if (pieces.size() == 1)
        return call == pattern;
    const std::string& last = pieces.back();
    // The first piece has to start the call and the last one end it. The length test keeps the two
    // from sharing characters: "ab*ba" must not match "aba", which has 3 characters against the 4
    // needed. It also has to come before the compare, whose start position would wrap around for a
    // call shorter than the last piece.
    if (call.rfind(pieces.front(), 0) != 0 || call.size() < pieces.front().size() + last.size() ||
        call.compare(call.size() - last.size(), last.size(), last) != 0)
        return false;
    size_t at = pieces.front().size();
    const size_t end = call.size() - last.size();
    // Pieces between two stars have to appear in order, without overlap, between the prefix and
    // the suffix. Taking the leftmost place for each is enough, as it leaves the most room for the
    // rest. The glUniformMatrix4fv pattern needs this loop: its middle piece runs from ", count =
    // 1" to "value = {".
    for (size_t i = 1; i + 1 < pieces.size(); ++i) {
        at = call.find(pieces[i], at);
        if (at == std::string::npos || at + pieces[i].size() > end)
            return false;
        at += pieces[i].size();
    }
    return true;
}

size_t callCount(const std::vector<Step>& steps)
{
    // Since every pattern consumes one trace call, this sum is also the length of the sequence in
    // the trace, which the test uses to tell frames from the shut-down.
    size_t count = 0;
    for (const Step& step : steps)
        count += step.calls.size();
    return count;
}

// Matches the steps' calls from `at` on, which it moves past them; empty if
// all match, otherwise the step and the call where the trace first departs.
std::string departure(const std::vector<std::string>& trace, size_t& at,
                      const std::vector<Step>& steps)
{
    for (const Step& step : steps) {
        for (const std::string& pattern : step.calls) {
            // Checked before trace[at] is read, so a trace that breaks off inside a step gives a
            // message instead of an access past the end.
            if (at >= trace.size())
                return std::string(step.name) + ": expected " + pattern + ", got the trace's end";
            // On a mismatch `at` stays on the offending call. The number reported is an index into
            // the vector passed in, not the call number apitrace prints.
            if (!matches(trace[at], pattern))
                return std::string(step.name) + ": expected " + pattern + ", got " + trace[at] +
                       " (call " + std::to_string(at) + ")";
            ++at;
        }
    }
    return "";
}

// The dump's calls, one string each (a source text spans several lines),
// without call numbers, fake calls or the window system's calls but the swap
// and any swap interval.
std::vector<std::string> calls(const std::string& dump)
{
    std::vector<std::string> result;
    std::istringstream lines(dump);
    std::string line;
    while (std::getline(lines, line)) {
        // A call's first line is its number, a space and the call: for "12 glClear(...)" the first
        // non-digit is at 2 and the text kept starts at 3. The npos test covers lines that are
        // empty or all digits. Other lines continue the call before them, except blank lines and
        // those starting with "//"; anything ahead of the first call is dropped.
        const size_t digits = line.find_first_not_of("0123456789");
        if (digits > 0 && digits != std::string::npos && line[digits] == ' ')
            result.push_back(line.substr(digits + 1));
        else if (!result.empty() && !line.empty() && line.rfind("//", 0) != 0)
            result.back() += "\n" + line;
    }
    // Filtering waits until the calls are joined, because the "// fake" mark is looked for at the
    // very end of a call, which may lie lines below its number.
    std::vector<std::string> kept;
    for (const auto& call : result) {
        const bool fake = call.size() > 7 && call.compare(call.size() - 7, 7, "// fake") == 0;
        // Swap interval calls are kept on purpose: the test asserts that there are none, and
        // dropping them here would make that check pass whatever the program did.
        const bool windowSystem = call.rfind("glX", 0) == 0 &&
                                  call.rfind("glXSwapBuffers", 0) != 0 &&
                                  call.find("SwapInterval") == std::string::npos;
        if (!fake && !windowSystem)
            kept.push_back(call);
    }
    return kept;
}

bool isBackground(const unsigned char* p)
{
    // Reads three bytes, so p has to point at a whole pixel.
    return isClearColour(p[0], p[1], p[2]);
}

// Until the first frame the window holds no background colour at all; the
// quad's centre stays at (600, 450) from the top left whatever its angle.
bool quadHidden(const Image& image)
{
    // The size test comes first so that neither pixel is read outside a smaller image. A
    // background pixel near the corner shows that the window has been cleared, and a different
    // colour at the centre shows that the quad has been drawn. In an 800 x 600 window an offset of
    // (0.5, -0.5) lands at x = 1.5 / 2 * 800 = 600 and y = 1.5 / 2 * 600 = 450.
    return image.width < 800 || image.height < 600 || !isBackground(image.at(10, 10)) ||
           isBackground(image.at(600, 450));
}

// The shim that hides libGLX.so.0 from GLFW, ahead of whatever the
// sanitizer run already preloads.
EnvChanges tracedEnvironment(const XvfbServer& server)
{
    EnvChanges env = server.env();
    preloadShims(env, {VANTOREL_NO_LIBGLX_SHIM});
    return env;
}

} // namespace

TEST(CallOrder, StartUpFramesAndShutDownMakeExactlyTheirCalls)
{
    const ScratchDirectory dir;
    const std::string tracePath = dir.path + "/run.trace";

    // Declared outside the block below so that the display outlives both the traced program and
    // the connection to it.
    XvfbServer server;
    ASSERT_FALSE(server.name().empty());
    {
        Process program({"apitrace", "trace", "-o", tracePath, VANTOREL_BINARY},
                        tracedEnvironment(server));
        XConnection x(server.name(), server.authority());
        const XWindow window = x.waitForWindow("Vantorel", 30);
        ASSERT_NE(window, 0u);
        // Once the quad shows, frames follow each other unpaced; a moment
        // more gives many of them, so their repetition is seen.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Reaching the deadline is no failure in itself; the trace decides afterwards what was
        // drawn.
        while (quadHidden(x.capture(window)) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // The key press goes to whichever window has the focus, so this has to come before it.
        x.focus(window);
        ASSERT_TRUE(xdotool(server, {"key", "Escape"}));
        // Only a normal exit runs the clean-up whose calls are compared at the end, and the trace
        // is read only once its writer has finished.
        ASSERT_EQ(program.wait(30), 0);
    }
    // Colour codes would put other characters before the call numbers and inside the calls, and
    // neither calls() nor the patterns allow for them.
    Process dump({"apitrace", "dump", "--color=never", tracePath});
    ASSERT_EQ(dump.wait(60), 0);
    const std::vector<std::string> all = calls(dump.output());

    const auto first = std::find_if(all.begin(), all.end(), [](const std::string& call) {
        return call.rfind("glCreateShader", 0) == 0;
    });
    // Both assertions guard the iterator: the next lines dereference first - 1, and the slice
    // below starts at first.
    ASSERT_NE(first, all.end());
    // Nothing of ours comes between the loader's last query and the shaders.
    ASSERT_NE(first, all.begin());
    EXPECT_TRUE(matches(*(first - 1), "glGetIntegerv(pname = GL_NUM_EXTENSIONS, params = &*)"))
        << *(first - 1);
    // No swap interval is ever requested, by us or on our behalf.
    for (const auto& call : all)
        EXPECT_EQ(call.find("SwapInterval"), std::string::npos) << call;
    // From here on index 0 is the first glCreateShader.
    std::vector<std::string> ours(first, all.end());
    // At least 58 + 2 * 14 + 5 = 91 calls. This also keeps the unsigned subtraction in the loop
    // condition below from wrapping around on a short trace.
    ASSERT_GE(ours.size(), callCount(startUp) + 2 * callCount(frame) + callCount(shutDown));

    // One position runs through all three phases; each departure() call resumes where the one
    // before stopped.
    size_t at = 0;
    const std::string startUpDeparture = departure(ours, at, startUp);
    ASSERT_TRUE(startUpDeparture.empty()) << "start-up, " << startUpDeparture;
    // Every frame repeats the whole sequence; the program ends right after a swap.
    const size_t frameLength = callCount(frame), shutDownLength = callCount(shutDown);
    size_t frames = 0;
    // The last five calls are held back for the shut-down. With 91 calls, frames start at 58 and
    // 72; at 86 another would end at 100, past the limit of 86, and the loop stops with 5 left.
    while (at + frameLength <= ours.size() - shutDownLength) {
        const std::string frameDeparture = departure(ours, at, frame);
        // This has to abort the test: after a departure `at` may not have moved, and going on
        // could repeat the same comparison for ever.
        ASSERT_TRUE(frameDeparture.empty()) << "frame " << frames << ", " << frameDeparture;
        ++frames;
    }
    EXPECT_GE(frames, 2u);
    // The loop leaves at least the five shut-down calls, so a failure here means there are more,
    // up to 13 extra, and ours[at] in the message is a valid element.
    ASSERT_EQ(ours.size() - at, shutDownLength) << "calls after the last frame: " << ours[at];
    const std::string shutDownDeparture = departure(ours, at, shutDown);
    EXPECT_TRUE(shutDownDeparture.empty()) << "shut-down, " << shutDownDeparture;
}
