// The two textures as GL reports them after loadQuadTextures, compared with
// the image files themselves, and the sampler units and texture binds.
// Runs in the build directory, where the program finds its files.
#include "gpu/quad_textures.hpp"
#include "gpu/shader_program.hpp"
#include "support/gl_window.hpp"
#include "support/output_capture.hpp"
#include "support/scratch_directory.hpp"
#include "support/texture_queries.hpp"

#include <stb_image.h>

#include <algorithm>
#include <cstring>
#include <ios>
#include <memory>
#include <vector>

namespace {

// The fixture loads both textures anew for each test. The tests of size, parameters and pixels
// walk one table, binding each texture in turn and asking GL about it. The rest check context
// state in the order a caller meets it: what loading leaves bound, what bindQuadTextures changes,
// and which units assignSamplerUnits gives the shader's samplers.
struct TextureCase {
    const char* path;
    GLuint QuadTextures::*texture;
    GLenum format;
    GLenum sizedFormat; // what some drivers report for the unsized format
    // Has to agree with format, 3 for GL_RGB and 4 for GL_RGBA: it sizes the memory that
    // glGetTexImage fills in that format.
    int channels;
};

const TextureCase textures[] = {
    {"resources/image_icon1.jpg", &QuadTextures::texture1, GL_RGB, GL_RGB8, 3},
    {"resources/image_icon2_w_transparency.png", &QuadTextures::texture2, GL_RGBA, GL_RGBA8, 4},
};

class QuadTexturesTest : public GlWindowTest {
protected:
    void SetUp() override
    {
        GlWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(inBuildDirectory.changed);
        StdoutCapture capture;
        loaded = loadQuadTextures();
        // A failed load is reported on standard output, so empty output stands for both images
        // having been read.
        ASSERT_EQ(capture.finish(), "");
    }

    // As a member it is constructed before SetUp runs and lasts through the test body, which opens
    // the same relative paths again.
    CurrentDirectory inBuildDirectory{VANTOREL_WORKDIR};
    QuadTextures loaded = {};
};

} // namespace

TEST_F(QuadTexturesTest, LevelZeroHasTheFileSizeAndTheUploadFormat)
{
    for (const auto& c : textures) {
        SCOPED_TRACE(c.path);
        int width = 0, height = 0, channels = 0;
        ASSERT_TRUE(stbi_info(c.path, &width, &height, &channels));
        // The queries below take no texture name; they answer for the texture bound here.
        glBindTexture(GL_TEXTURE_2D, loaded.*c.texture);
        EXPECT_EQ(textureLevelParameter(0, GL_TEXTURE_WIDTH), width);
        EXPECT_EQ(textureLevelParameter(0, GL_TEXTURE_HEIGHT), height);
        const GLint internalFormat = textureLevelParameter(0, GL_TEXTURE_INTERNAL_FORMAT);
        EXPECT_TRUE(internalFormat == static_cast<GLint>(c.format) ||
                    internalFormat == static_cast<GLint>(c.sizedFormat))
            << "internal format 0x" << std::hex << internalFormat;
    }
}

TEST_F(QuadTexturesTest, BothHaveTheFourParametersAndAMipmapChain)
{
    for (const auto& c : textures) {
        SCOPED_TRACE(c.path);
        glBindTexture(GL_TEXTURE_2D, loaded.*c.texture);
        EXPECT_EQ(textureParameter(GL_TEXTURE_WRAP_S), GL_REPEAT);
        EXPECT_EQ(textureParameter(GL_TEXTURE_WRAP_T), GL_REPEAT);
        // GL's defaults differ here, so these two show the calls were made.
        EXPECT_EQ(textureParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
        EXPECT_EQ(textureParameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);

        const GLint width = textureLevelParameter(0, GL_TEXTURE_WIDTH);
        const GLint height = textureLevelParameter(0, GL_TEXTURE_HEIGHT);
        EXPECT_EQ(textureLevelParameter(1, GL_TEXTURE_WIDTH), width / 2);
        EXPECT_EQ(textureLevelParameter(1, GL_TEXTURE_HEIGHT), height / 2);
        int last = 0;
        // Finds the level where both sides have shrunk to 1. For 200 x 300, 300 >> 8 is 1 and 300
        // >> 9 is 0, so last is 8.
        while ((width >> (last + 1)) > 0 || (height >> (last + 1)) > 0)
            ++last;
        // The shorter side stops at 1 while the longer goes on halving: 200 >> 8 is 0, but the
        // level is 1 wide. A level that was never made would report 0.
        EXPECT_EQ(textureLevelParameter(last, GL_TEXTURE_WIDTH), std::max(width >> last, 1))
            << "level " << last;
    }
}

TEST_F(QuadTexturesTest, RowZeroHoldsTheBottomRowOfTheFile)
{
    for (const auto& c : textures) {
        SCOPED_TRACE(c.path);
        const DecodedImage file = decodeUnflipped(c.path, c.channels);
        ASSERT_FALSE(file.pixels.empty());
        const size_t row = static_cast<size_t>(file.width) * c.channels;
        std::vector<unsigned char> texels(row * file.height);
        glBindTexture(GL_TEXTURE_2D, loaded.*c.texture);
        // By default GL starts each row it writes at a multiple of 4 bytes. An RGB row of 5
        // pixels, 15 bytes, would then take 16, which shifts later rows and can overrun texels.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, c.format, GL_UNSIGNED_BYTE, texels.data());

        // The whole image, so a flip anywhere but row 0 shows too.
        for (int y = 0; y < file.height; ++y) {
            // The file's rows run from the top and the texture's from the bottom: with 4 rows,
            // texture row 0 is compared with file row 3.
            const unsigned char* fileRow = file.pixels.data() + (file.height - 1 - y) * row;
            ASSERT_EQ(std::memcmp(&texels[y * row], fileRow, row), 0)
                << "texture row " << y << " is not file row " << file.height - 1 - y;
        }
    }
}

TEST_F(QuadTexturesTest, LoadingLeavesTheSecondTextureOnUnitZeroAndUnitOneEmpty)
{
    EXPECT_EQ(integerState(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    // The second texture has taken the first one's place on unit 0, so a draw that samples both
    // needs bindQuadTextures first.
    EXPECT_EQ(textureOnUnit(0), static_cast<GLint>(loaded.texture2));
    EXPECT_EQ(textureOnUnit(1), 0);
    // 4 is GL's initial value: a loader that changes it for its uploads has to put it back.
    EXPECT_EQ(integerState(GL_UNPACK_ALIGNMENT), 4);
}

TEST_F(QuadTexturesTest, BindsPutEachTextureOnItsUnitAndLeaveUnitOneActive)
{
    bindQuadTextures(loaded);
    // A later glBindTexture without glActiveTexture would therefore replace the second texture,
    // not the first.
    EXPECT_EQ(integerState(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
    EXPECT_EQ(textureOnUnit(0), static_cast<GLint>(loaded.texture1));
    EXPECT_EQ(textureOnUnit(1), static_cast<GLint>(loaded.texture2));
}

TEST_F(QuadTexturesTest, SamplersAreTiedToUnitsZeroAndOneAndTheProgramStaysInUse)
{
    StdoutCapture capture;
    ShaderProgram program("Vantorel_shader.vs", "Vantorel_shader.fs");
    ASSERT_EQ(capture.finish(), "");
    const GLint texture1 = glGetUniformLocation(program.id, "texture1");
    const GLint texture2 = glGetUniformLocation(program.id, "texture2");
    // A uniform the shaders do not use has location -1, and glUniform1i silently ignores that
    // location, so both must be found before the values mean anything.
    ASSERT_NE(texture1, -1);
    ASSERT_NE(texture2, -1);
    // Start from values that neither default nor the wanted ones match.
    glUseProgram(program.id);
    glUniform1i(texture1, 5);
    glUniform1i(texture2, 5);
    // With no program in use, the check below shows that assignSamplerUnits itself put this one in
    // use, as glUniform1i requires.
    glUseProgram(0);

    assignSamplerUnits(program.id);
    EXPECT_EQ(integerState(GL_CURRENT_PROGRAM), static_cast<GLint>(program.id));
    GLint unit = -1;
    glGetUniformiv(program.id, texture1, &unit);
    EXPECT_EQ(unit, 0);
    glGetUniformiv(program.id, texture2, &unit);
    EXPECT_EQ(unit, 1);
}
