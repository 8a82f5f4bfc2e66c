// WebGL 2 stand-ins for the two things the program's GL path needs that the
// browser lacks. Browser build only; call once, right after the loader.
#pragma once

// Replaces four of the loader's entry points: glShaderSource reads the
// shader files' GLSL 3.30 as GLSL ES 3.00, and glPolygonMode, glBufferData
// and glDrawElements together draw triangles as their outlines while line
// mode is set, as a desktop polygon mode would.
void installWebGlStandIns();
