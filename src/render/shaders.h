/*
 * Holds GLSL sources as string constants in vertex and fragment pairs: lit world geometry drawn in
 * instances, a sky behind it, particles, and a UI layer in screen pixels. Within a pair, the
 * vertex stage's outputs feed the fragment stage's inputs by name, so a varying must be renamed or
 * retyped in both strings or the program won't link. World and sky write plain colour, while
 * particles and UI write colour already multiplied by alpha, so the two groups need different
 * blend functions. Each string begins with #version right after the opening bracket, because GLSL
 * ES 3.00 accepts nothing before it, not even a blank line.
 */
#pragma once
// The renderer's shaders, one dialect for desktop GL ES 3.0 and WebGL2.

namespace render::shaders {

// The four iModel vectors are the columns of the instance's matrix. The vertex alpha is a tint
// mask, not opacity: at 0 the vertex keeps its own colour, at 1 it is fully multiplied by the
// instance colour. Opacity comes from iColor.a alone.
inline constexpr const char* kWorldVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aUv;
layout(location = 4) in vec4 iModel0;
layout(location = 5) in vec4 iModel1;
layout(location = 6) in vec4 iModel2;
layout(location = 7) in vec4 iModel3;
layout(location = 8) in vec4 iColor;
layout(location = 9) in float iGlow;
uniform mat4 uViewProjection;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
out vec2 vUv;
out float vGlow;
void main() {
  mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
  vec4 world = model * vec4(aPosition, 1.0);
  vWorld = world.xyz;
  vNormal = mat3(model) * aNormal;
  vColor = vec4(mix(aColor.rgb, aColor.rgb * iColor.rgb, aColor.a), iColor.a);
  vUv = aUv;
  vGlow = iGlow;
  gl_Position = uViewProjection * world;
}
)";

inline constexpr const char* kWorldFragment = R"(#version 300 es
precision highp float;
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec2 vUv;
in float vGlow;
uniform vec3 uCamera;
uniform vec3 uLight;
uniform vec3 uSunColor;
uniform vec3 uSkyLight;
uniform vec3 uFogColor;
uniform vec2 uFog;
uniform int uTextured;
uniform vec3 uTint;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
  vec3 n = normalize(vNormal);
  vec3 albedo = vColor.rgb;
  if (uTextured == 1) {
    vec4 t = texture(uTexture, vUv);
    albedo = mix(t.rgb, t.rgb * uTint, t.a);
  }
  float diffuse = max(dot(n, uLight), 0.0);
  float sky = 0.5 + 0.5 * n.y;
  vec3 light = uSkyLight * sky + vec3(0.12) + uSunColor * diffuse * 0.78;
  vec3 color = albedo * light;
  color = mix(color, albedo * 1.2 + vec3(0.08), vGlow);
  float d = length(vWorld - uCamera);
  float fog = clamp((d - uFog.x) / (uFog.y - uFog.x), 0.0, 1.0);
  color = mix(color, uFogColor, fog * (2.0 - fog));
  fragColor = vec4(color, vColor.a);
}
)";

// Needs no vertex buffer: vertex ids 0, 1 and 2 give (-1,-1), (3,-1) and (-1,3), one triangle that
// covers the whole screen. Depth 0.999 keeps it just inside the far plane.
inline constexpr const char* kSkyVertex = R"(#version 300 es
out vec2 vNdc;
void main() {
  vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));
  vNdc = p;
  gl_Position = vec4(p, 0.999, 1.0);
}
)";

// The view ray joins the pixel's unprojected near and far points. The cloud branch divides by
// ray.y, hence the 0.02 cut, and cover starts from zero there so no edge shows.
inline constexpr const char* kSkyFragment = R"(#version 300 es
precision highp float;
in vec2 vNdc;
uniform mat4 uInverseViewProjection;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uLight;
uniform vec3 uSunColor;
out vec4 fragColor;
void main() {
  vec4 a = uInverseViewProjection * vec4(vNdc, -1.0, 1.0);
  vec4 b = uInverseViewProjection * vec4(vNdc, 1.0, 1.0);
  vec3 ray = normalize(b.xyz / b.w - a.xyz / a.w);
  float h = clamp(ray.y, 0.0, 1.0);
  vec3 color = mix(uHorizon, uTop, pow(h, 0.55));
  // Soft clouds on a high layer, thinning towards the horizon.
  if (ray.y > 0.02) {
    vec2 p = ray.xz / ray.y * 2.2;
    float c = 0.0, a = 0.55;
    for (int i = 0; i < 4; ++i) {
      c += a * (sin(p.x * 1.7 + sin(p.y * 1.3)) * sin(p.y * 1.9 + sin(p.x * 0.7)) * 0.5 + 0.5);
      p = mat2(1.6, 1.2, -1.2, 1.6) * p;
      a *= 0.5;
    }
    float cover = smoothstep(0.56, 0.8, c) * smoothstep(0.02, 0.12, ray.y);
    color = mix(color, vec3(1.0), cover * 0.6);
  }
  float sun = max(dot(ray, uLight), 0.0);
  color += uSunColor * vec3(1.0, 0.94, 0.8) * (pow(sun, 300.0) * 0.9 + pow(sun, 12.0) * 0.12);
  fragColor = vec4(color, 1.0);
}
)";

// Positions are already in world space; there is no model matrix.
inline constexpr const char* kParticleVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProjection;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

// Only the texture's alpha is used, as the particle's shape; its colour comes from the vertex.
inline constexpr const char* kParticleFragment = R"(#version 300 es
precision highp float;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
  float a = texture(uTexture, vUv).a * vColor.a;
  fragColor = vec4(vColor.rgb * a, a);
}
)";

// Pixel (0,0) is the bottom-left corner, y up: on an 800 x 600 uScreen, (400,150) lands at
// (0,-0.5). aParams.x picks the fragment mode, so it must be equal on all corners of a quad.
inline constexpr const char* kUiVertex = R"(#version 300 es
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aParams;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
out vec4 vParams;
void main() {
  vUv = aUv;
  vColor = aColor;
  vParams = aParams;
  gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Modes: 0 a sprite, 1 distance-field text with a dark outline, 2 a rounded box (params: half
// width, half height, corner radius in pixels; uv runs 0..1 over the box).
inline constexpr const char* kUiFragment = R"(#version 300 es
precision highp float;
in vec2 vUv;
in vec4 vColor;
in vec4 vParams;
uniform sampler2D uSprites;
uniform sampler2D uFont;
out vec4 fragColor;
void main() {
  int mode = int(vParams.x + 0.5);
  vec4 c;
  if (mode == 1) {
    // Distance in screen pixels from the glyph's edge, positive inside.
    float d = (texture(uFont, vUv).r - 0.502) * vParams.y;
    float inner = clamp(d + 0.5, 0.0, 1.0);
    float outer = clamp(d + vParams.z + 0.5, 0.0, 1.0);
    vec3 rgb = mix(vec3(0.03, 0.04, 0.08), vColor.rgb, inner);
    float a = mix(outer * 0.85, 1.0, inner) * vColor.a;
    if (vParams.z <= 0.0) { rgb = vColor.rgb; a = inner * vColor.a; }
    c = vec4(rgb * a, a);
  } else if (mode == 2) {
    vec2 half_ = vParams.yz;
    float r = min(vParams.w, min(half_.x, half_.y));
    vec2 p = (vUv * 2.0 - 1.0) * half_;
    vec2 q = abs(p) - half_ + r;
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    float a = clamp(0.5 - d, 0.0, 1.0) * vColor.a;
    // A lighter top half gives buttons some body.
    vec3 rgb = vColor.rgb * (1.0 + 0.12 * step(0.0, p.y) * smoothstep(-half_.y, half_.y, p.y));
    c = vec4(rgb * a, a);
  } else {
    vec4 t = texture(uSprites, vUv);
    float a = t.a * vColor.a;
    c = vec4(t.rgb * vColor.rgb * a, a);
  }
  fragColor = c;
}
)";

}  // namespace render::shaders
