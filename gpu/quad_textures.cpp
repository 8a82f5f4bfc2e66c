// Decodes the two images with stb_image and uploads them as 2D textures.
#include "gpu/quad_textures.hpp"

#include "gpu/texture_decoding.hpp"

#include "vetting/image_vetting.hpp"

#include <stb_image.h>

#include <iostream>
#include <vector>

const TextureSource texture1Source = {"resources/image_icon1.jpg", GL_RGB, 3,
                                      "Failed to load texture 1"};
const TextureSource texture2Source = {"resources/image_icon2_w_transparency.png", GL_RGBA, 4,
                                      "Failed to load texture 2"};

namespace {

GLuint loadTexture(const TextureSource& source, GLint maxSize)
{
    GLuint texture;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The parameters are set before the image exists, so a texture whose
    // file fails to load still has them. Only level 0 is ever sampled:
    // GL_LINEAR, although mipmaps are generated.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    int width, height;
    unsigned char* pixels = decodeTextureImage(source, maxSize, &width, &height);
    if (pixels) {
        // Rows of a width like 333 x 3 bytes are not 4-byte aligned; GL's
        // default alignment would read past the end of the buffer.
        const GLint alignment = unpackAlignmentFor(width, source.channels);
        if (alignment != 4)
            glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(source.format), width, height, 0,
                     source.format, GL_UNSIGNED_BYTE, pixels);
        if (alignment != 4)
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glGenerateMipmap(GL_TEXTURE_2D);
    } else {
        std::cout << source.failureLine << std::endl;
    }
    stbi_image_free(pixels);
    return texture;
}

} // namespace

GLint unpackAlignmentFor(int width, int channels)
{
    return (width * channels) % 4 == 0 ? 4 : 1;
}

unsigned char* decodeTextureImage(const TextureSource& source, int maxSize, int* width, int* height)
{
    // stb_image was never meant for untrusted files: it decodes only bytes
    // that a hardened decoder has read in full, and the very bytes it read,
    // so a file that changes while it is read cannot show it other bytes.
    const std::vector<unsigned char> file = readVettedImage(source.path, maxSize);
    if (file.empty())
        return nullptr;
    // Asking for the channel count the upload reads means a greyscale JPEG
    // or a PNG without alpha arrives converted, never as a shorter buffer.
    int channels;
    return stbi_load_from_memory(file.data(), static_cast<int>(file.size()), width, height,
                                 &channels, source.channels);
}

QuadTextures loadQuadTextures()
{
    // Decoded images arrive bottom row first, the row GL takes as t = 0.
    stbi_set_flip_vertically_on_load(1);
    GLint maxSize;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    QuadTextures textures;
    textures.texture1 = loadTexture(texture1Source, maxSize);
    textures.texture2 = loadTexture(texture2Source, maxSize);
    return textures;
}

void assignSamplerUnits(GLuint id)
{
    glUseProgram(id);
    glUniform1i(glGetUniformLocation(id, "texture1"), 0);
    glUniform1i(glGetUniformLocation(id, "texture2"), 1);
}

void bindQuadTextures(const QuadTextures& textures)
{
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, textures.texture1);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, textures.texture2);
}
