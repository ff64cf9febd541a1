// GLSL 450 compute shaders of the Vulkan seamless blender, compiled at run
// time. Both run 16 × 16 work groups over the belt.
#pragma once

#include <string>

namespace cor::vkseam {

// The head of both shaders: version, work group, and the four bilinear
// weights of texels (ix, iy), (ix + 1, iy), (ix, iy + 1), (ix + 1, iy + 1)
// at (x, y).
inline constexpr const char kHead[] = R"GLSL(#version 450
layout(local_size_x = 16, local_size_y = 16) in;

vec4 bilinearRatios(float x, float y, float ix, float iy) {
  const float ratioX = 1.0 - x + ix;
  const float ratioY = 1.0 - y + iy;
  const float ratio0 = ratioX * ratioY;
  return vec4(ratio0, ratioY - ratio0, ratioX - ratio0, 1.0 - ratioX - ratioY + ratio0);
}
)GLSL";

// Map derivation: the sphere-to-line value of every belt texel, then the lens's
// fish-sphere texture read there with the wrapped bilinear interpolation (both
// axes wrap; a position that cannot land inside after wrapping reads texel 0,
// as the CPU sampler does). Src_size is the panorama size.
inline constexpr const char kGenMapBody[] = R"GLSL(
layout(set = 0, binding = 0) uniform texture2D left_fish_sphere_map;
layout(set = 0, binding = 1) uniform texture2D right_fish_sphere_map;
layout(set = 0, binding = 2) uniform texture2D left_sphere_line_map;
layout(set = 0, binding = 3) uniform texture2D right_sphere_line_map;
layout(set = 0, binding = 4) uniform sampler samp;
layout(set = 0, binding = 5, rg32f) uniform writeonly image2D left_fish_line_map;
layout(set = 0, binding = 6, rg32f) uniform writeonly image2D right_fish_line_map;
layout(push_constant) uniform Src_size { int width; int height; } src_size;

float cfmod(float a, float b) { return a - b * trunc(a / b); }

vec2 texel(texture2D map, float x, float y) {
  return textureLod(sampler2D(map, samp), vec2(x + 0.5, y + 0.5), 0.0).xy;
}

vec2 BilinearInterp(texture2D map, float x, float y) {
  const float w = float(src_size.width);
  const float h = float(src_size.height);
  if (x < 0.0) x = cfmod(x, w) + w; else if (x >= w) x = cfmod(x, w);
  if (y < 0.0) y = cfmod(y, h) + h; else if (y >= h) y = cfmod(y, h);
  if (!(x >= 0.0 && x < w)) x = 0.0;
  if (!(y >= 0.0 && y < h)) y = 0.0;
  const float ix = float(int(x));
  const float iy = float(int(y));
  float nx = ix + 1.0;
  float ny = iy + 1.0;
  if (nx >= w) nx -= w;
  if (ny >= h) ny -= h;
  const vec4 r = bilinearRatios(x, y, ix, iy);
  return r.x * texel(map, ix, iy) + r.y * texel(map, nx, iy) + r.z * texel(map, ix, ny) +
         r.w * texel(map, nx, ny);
}

void main() {
  const ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  const ivec2 size = imageSize(left_fish_line_map);
  if (p.x >= size.x || p.y >= size.y) return;
  const vec2 at = vec2(p) + 0.5;
  const vec2 l = textureLod(sampler2D(left_sphere_line_map, samp), at, 0.0).xy;
  const vec2 r = textureLod(sampler2D(right_sphere_line_map, samp), at, 0.0).xy;
  imageStore(left_fish_line_map, p, vec4(BilinearInterp(left_fish_sphere_map, l.x, l.y), 0.0, 0.0));
  imageStore(right_fish_line_map, p, vec4(BilinearInterp(right_fish_sphere_map, r.x, r.y), 0.0, 0.0));
}
)GLSL";

// Belt mapping: every belt texel reads its fisheye-to-line value and samples
// its source there (normalised positions times the source size, clamped to the
// image, bilinear over the 8-bit texels, truncated); an entry of exactly
// (0, 0) has no source and gives 0. Src_size is the source size.
inline constexpr const char kMapLineBody[] = R"GLSL(
layout(set = 0, binding = 0) uniform utexture2D left_src_image;
layout(set = 0, binding = 1) uniform utexture2D right_src_image;
layout(set = 0, binding = 2) uniform texture2D left_fish_line_map;
layout(set = 0, binding = 3) uniform texture2D right_fish_line_map;
layout(set = 0, binding = 4) uniform sampler samp;
layout(set = 0, binding = 5, r8) uniform writeonly image2D left_line_image;
layout(set = 0, binding = 6, r8) uniform writeonly image2D right_line_image;
layout(push_constant) uniform Src_size { int x; int y; } src_size;

float texel(utexture2D img, float x, float y) {
  return float(textureLod(usampler2D(img, samp), vec2(x + 0.5, y + 0.5), 0.0).x);
}

float sampleSource(utexture2D img, vec2 v) {
  if (v.x == 0.0 && v.y == 0.0) return 0.0;
  const float width = float(src_size.x - 1);
  const float height = float(src_size.y - 1);
  const float fx = clamp(v.x * float(src_size.x), 0.0, width);
  const float fy = clamp(v.y * float(src_size.y), 0.0, height);
  const float ix = floor(fx);
  const float iy = floor(fy);
  const float nx = min(ix + 1.0, width);
  const float ny = min(iy + 1.0, height);
  const vec4 r = bilinearRatios(fx, fy, ix, iy);
  const float sum = r.x * texel(img, ix, iy) + r.y * texel(img, nx, iy) +
                    r.z * texel(img, ix, ny) + r.w * texel(img, nx, ny);
  return float(int(sum)) / 255.0;
}

void main() {
  const ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  const ivec2 size = imageSize(left_line_image);
  if (p.x >= size.x || p.y >= size.y) return;
  const vec2 at = vec2(p) + 0.5;
  const vec2 l = textureLod(sampler2D(left_fish_line_map, samp), at, 0.0).xy;
  const vec2 r = textureLod(sampler2D(right_fish_line_map, samp), at, 0.0).xy;
  imageStore(left_line_image, p, vec4(sampleSource(left_src_image, l), 0.0, 0.0, 0.0));
  imageStore(right_line_image, p, vec4(sampleSource(right_src_image, r), 0.0, 0.0, 0.0));
}
)GLSL";

inline std::string genMapSource() { return std::string(kHead) + kGenMapBody; }
inline std::string mapLineSource() { return std::string(kHead) + kMapLineBody; }

}  // namespace cor::vkseam
