#version 330 core
// What each renderingType shows (R steps through them):
//   1  both images: the second laid over the first where it is opaque
//   2  the vertex colours alone, blended across the quad
//   3  the first image tinted by the vertex colours
in vec3 vertexColor;
in vec2 fragTexCoord;

out vec4 fragColor;

uniform sampler2D texture1;
uniform sampler2D texture2;
uniform int renderingType;

void main()
{
    vec4 base = texture(texture1, fragTexCoord);
    if (renderingType == 2) {
        fragColor = vec4(vertexColor, 1.0);
    } else if (renderingType == 3) {
        fragColor = vec4(base.rgb * vertexColor, 1.0);
    } else {
        vec4 overlay = texture(texture2, fragTexCoord);
        fragColor = vec4(mix(base.rgb, overlay.rgb, overlay.a), 1.0);
    }
}
