#version 330 core
// Places the quad with the frame matrix and hands its colour and texture
// coordinate on to the fragment stage.
layout (location = 0) in vec3 position;
layout (location = 1) in vec3 color;
layout (location = 2) in vec2 texCoord;

out vec3 vertexColor;
out vec2 fragTexCoord;

uniform mat4 transform;

void main()
{
    gl_Position = transform * vec4(position, 1.0);
    vertexColor = color;
    fragTexCoord = texCoord;
}
