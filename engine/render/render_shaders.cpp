/*
 * Holds the GLSL ES 3.00 sources of the renderer as vertex and fragment pairs for surfaces, shadow
 * depth, sky and particles. The outputs of a vertex shader must match the inputs of its fragment
 * shader in name and type, and vertex buffers must follow the attribute locations written here.
 * Each string starts with its #version line, because GLSL accepts nothing but blanks and comments
 * before it.
 */
#include "engine/render/render_shaders.h"

namespace engine::render::shaders {

// The separate normal matrix keeps normals perpendicular under uneven scale: with x scaled by 2,
// normal (1,1,0) becomes (0.5,1,0), still at right angles to the stretched tangent (2,-1,0). The
// alpha of a_color and a_emissive carries the lit and fogged switches, not opacity.
const char* const kSurfaceVertex = R"(#version 300 es
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_model0;
layout(location = 3) in vec4 a_model1;
layout(location = 4) in vec4 a_model2;
layout(location = 5) in vec4 a_model3;
layout(location = 6) in vec4 a_color;     // rgb, a = 1 when lit
layout(location = 7) in vec4 a_emissive;  // rgb, a = 1 when fogged
// The inverse transpose of the model's 3x3 part, made on the CPU once per object.
layout(location = 8) in vec3 a_normal0;
layout(location = 9) in vec3 a_normal1;
layout(location = 10) in vec3 a_normal2;
uniform mat4 u_viewProj;
uniform mat4 u_lightViewProj;
out vec3 v_world;
out vec3 v_normal;
out vec4 v_color;
out vec4 v_emissive;
out vec4 v_lightPos;
void main() {
  mat4 model = mat4(a_model0, a_model1, a_model2, a_model3);
  vec4 world = model * vec4(a_position, 1.0);
  v_normal = normalize(mat3(a_normal0, a_normal1, a_normal2) * a_normal);
  v_world = world.xyz;
  v_color = a_color;
  v_emissive = a_emissive;
  v_lightPos = u_lightViewProj * world;
  gl_Position = u_viewProj * world;
}
)";

// Points outside the shadow map count as lit, and 0.0015 is taken off the depth so that a surface
// does not shadow itself. Wrapped diffuse is 1 facing the light, about 0.23 edge-on and 0 from a
// dot product of -0.3 down. Emissive is added after lighting, so shadows do not dim it, but fog
// still covers it. With fog from 40 to 160, a distance of 100 gives f = 0.5 and a fog share of
// 0.75.
const char* const kSurfaceFragment = R"(#version 300 es
precision highp float;
precision highp sampler2DShadow;
in vec3 v_world;
in vec3 v_normal;
in vec4 v_color;
in vec4 v_emissive;
in vec4 v_lightPos;
uniform vec3 u_lightDirection;  // the way the light travels
uniform vec3 u_lightColor;
uniform vec3 u_ambientSky;
uniform vec3 u_ambientGround;
uniform vec3 u_cameraPosition;
uniform vec3 u_fogColor;
uniform vec2 u_fogRange;  // start, end; end <= start turns fog off
uniform float u_shadowStrength;
uniform int u_shadowsOn;
uniform sampler2DShadow u_shadowMap;
out vec4 o_color;

float Lightness() {
  if (u_shadowsOn == 0) return 1.0;
  vec3 p = v_lightPos.xyz / v_lightPos.w * 0.5 + 0.5;
  if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
  // One tap: a 2x2 comparison with linear filtering already softens the edge by a texel. The
  // texture reads are most of a pixel's cost on a software rasteriser, so four taps cost a
  // third of the frame for little to see.
  return texture(u_shadowMap, vec3(p.xy, p.z - 0.0015));
}

void main() {
  vec3 base = v_color.rgb;
  vec3 color = base;
  if (v_color.a > 0.5) {
    vec3 n = normalize(v_normal);
    vec3 toLight = -u_lightDirection;
    // Wrapped diffuse keeps the side away from the light from going flat.
    float diffuse = max((dot(n, toLight) + 0.3) / 1.3, 0.0);
    float shadow = mix(1.0, Lightness(), u_shadowStrength);
    vec3 ambient = mix(u_ambientGround, u_ambientSky, n.y * 0.5 + 0.5);
    color = base * (ambient + u_lightColor * diffuse * shadow);
  }
  color += v_emissive.rgb;
  if (v_emissive.a > 0.5 && u_fogRange.y > u_fogRange.x) {
    float d = distance(v_world, u_cameraPosition);
    float f = clamp((d - u_fogRange.x) / (u_fogRange.y - u_fogRange.x), 0.0, 1.0);
    color = mix(color, u_fogColor, f * (2.0 - f));
  }
  o_color = vec4(color, 1.0);
}
)";

// Uses the same locations for position and model matrix as the surface shader, so one vertex
// layout can serve both; change them together. Location 1 is left out because depth needs no
// normal.
const char* const kShadowVertex = R"(#version 300 es
layout(location = 0) in vec3 a_position;
layout(location = 2) in vec4 a_model0;
layout(location = 3) in vec4 a_model1;
layout(location = 4) in vec4 a_model2;
layout(location = 5) in vec4 a_model3;
uniform mat4 u_lightViewProj;
void main() {
  mat4 model = mat4(a_model0, a_model1, a_model2, a_model3);
  gl_Position = u_lightViewProj * model * vec4(a_position, 1.0);
}
)";

// The empty body is enough: the rasteriser writes depth without any colour output.
const char* const kShadowFragment = R"(#version 300 es
precision mediump float;
void main() {}
)";

// Needs no vertex buffer: vertex IDs 0, 1 and 2 give corners (-1,-1), (3,-1) and (-1,3), a
// triangle that contains the whole screen. With z equal to w its depth is 1, so it passes against
// a cleared depth buffer under GL_LEQUAL but would fail under GL_LESS.
const char* const kSkyVertex = R"(#version 300 es
uniform mat4 u_inverseViewProj;
out vec3 v_direction;
void main() {
  vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  // The view direction is linear across the screen before it is normalised, so the corners'
  // directions interpolate to each pixel's exactly.
  vec4 nearPoint = u_inverseViewProj * vec4(corner, -1.0, 1.0);
  vec4 farPoint = u_inverseViewProj * vec4(corner, 1.0, 1.0);
  v_direction = farPoint.xyz / farPoint.w - nearPoint.xyz / nearPoint.w;
  gl_Position = vec4(corner, 1.0, 1.0);
}
)";

const char* const kSkyFragment = R"(#version 300 es
precision highp float;
in vec3 v_direction;
uniform vec3 u_skyColor;
uniform vec3 u_horizonColor;
out vec4 o_color;
void main() {
  float up = clamp(normalize(v_direction).y, 0.0, 1.0);
  // Most of the change from horizon to sky happens near the horizon.
  float t = 1.0 - (1.0 - up) * (1.0 - up) * (1.0 - up);
  o_color = vec4(mix(u_horizonColor, u_skyColor, t), 1.0);
}
)";

// Positions arrive in world space, so no model matrix is applied. The corners of a quad should
// carry the same shape value, or it would be interpolated across the quad.
const char* const kParticleVertex = R"(#version 300 es
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_corner;  // xy in -1..1, z = shape (0 square, 1 glow)
layout(location = 2) in vec4 a_color;
uniform mat4 u_viewProj;
out vec3 v_corner;
out vec4 v_color;
void main() {
  v_corner = a_corner;
  v_color = a_color;
  gl_Position = u_viewProj * vec4(a_position, 1.0);
}
)";

// A glow fades with the square of its distance from the rim: halfway out, alpha is multiplied by
// 0.25 and the colour moves 15% towards white. At the quad's corners the length exceeds 1, so the
// clamp gives 0 and the pixel is discarded, leaving a round shape.
const char* const kParticleFragment = R"(#version 300 es
precision mediump float;
in vec3 v_corner;
in vec4 v_color;
out vec4 o_color;
void main() {
  vec4 color = v_color;
  if (v_corner.z > 0.5) {
    float d = length(v_corner.xy);
    float glow = clamp(1.0 - d, 0.0, 1.0);
    color.rgb = mix(color.rgb, vec3(1.0), glow * glow * 0.6);
    color.a *= glow * glow;
  }
  if (color.a < 0.004) discard;
  o_color = color;
}
)";

}  // namespace engine::render::shaders
