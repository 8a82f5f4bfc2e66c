/*
 * Wraps GL's queries so that each returns its value, and copies stb_image's decode into a vector.
 */
#include "support/texture_queries.hpp"

#include <stb_image.h>

GLint textureLevelParameter(int level, GLenum name)
{
    // A query that raises a GL error writes nothing, so -1 comes back.
    GLint value = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &value);
    return value;
}

GLint textureParameter(GLenum name)
{
    GLint value = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
}

GLint integerState(GLenum name)
{
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

GLint textureOnUnit(int unit)
{
    // The unit stays active, so later texture queries read from it.
    glActiveTexture(GL_TEXTURE0 + unit);
    return integerState(GL_TEXTURE_BINDING_2D);
}

DecodedImage decodeUnflipped(const char* path, int channels)
{
    stbi_set_flip_vertically_on_load(0);
    DecodedImage image;
    int fileChannels;
    unsigned char* pixels = stbi_load(path, &image.width, &image.height, &fileChannels, channels);
    if (pixels) {
        image.channels = channels;
        // stbi_load converts to the requested channel count, so the size follows from that and not
        // from fileChannels.
        image.pixels.assign(pixels,
                            pixels + static_cast<size_t>(image.width) * image.height * channels);
    }
    stbi_image_free(pixels);
    return image;
}
