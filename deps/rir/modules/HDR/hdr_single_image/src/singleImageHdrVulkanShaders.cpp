#include "singleImageHdrVulkanShaders.h"

namespace rir::hdrvk {

namespace {

// The cell mean of the reduction shaders, over SRC_TEX through SAMP: the
// texels whose centres fall in the cell of work pixel g, read at their
// centres (the linear sampler then returns them as stored).
const char* const kCellMean = R"(
vec4 cellMean(ivec2 g, ivec2 small) {
  ivec2 big = textureSize(sampler2D(SRC_TEX, SAMP), 0);
  float xn = 1.0 / float(big.x);
  float yn = 1.0 / float(big.y);
  float cw = float(big.x) / float(small.x);
  float ch = float(big.y) / float(small.y);
  int x0 = int(ceil(float(g.x) * cw));
  int x1 = min(int(ceil(float(g.x + 1) * cw)), big.x);
  int y0 = int(ceil(float(g.y) * ch));
  int y1 = min(int(ceil(float(g.y + 1) * ch)), big.y);
  vec4 sum = vec4(0.0);
  int n = 0;
  for (int r = y0; r < y1; r++) {
    for (int c = x0; c < x1; c++) {
      sum += textureLod(sampler2D(SRC_TEX, SAMP), vec2((float(c) + 0.5) * xn, (float(r) + 0.5) * yn), 0.0);
      n++;
    }
  }
  if (n > 0) return sum / float(n);
  // No texel in the cell: the source texel under the cell's centre.
  int nx = min(int(floor((float(g.x) + 0.5) * cw)), big.x - 1);
  int ny = min(int(floor((float(g.y) + 0.5) * ch)), big.y - 1);
  return textureLod(sampler2D(SRC_TEX, SAMP), vec2((float(nx) + 0.5) * xn, (float(ny) + 0.5) * yn), 0.0);
}

float greyOf(vec4 m) { return m.x * 0.114 + m.y * 0.587 + m.z * 0.299; }

// The cell mean m of work pixel g, its grey stored in DST_IMG; false for an
// invocation beyond the image.
bool reduceAt(ivec2 g, out vec4 m) {
  ivec2 small = imageSize(DST_IMG);
  if (g.x >= small.x || g.y >= small.y) return false;
  m = cellMean(g, small);
  imageStore(DST_IMG, g, vec4(greyOf(m), 0.0, 0.0, 0.0));
  return true;
}
)";

const char* const kGreyMain = R"(
void main() {
  vec4 m;
  reduceAt(ivec2(gl_GlobalInvocationID.xy), m);
}
)";

std::string reduction(int group, const std::string& names, const char* body) {
  return std::string("#version 450\nlayout(local_size_x = ") + std::to_string(group) +
         ", local_size_y = " + std::to_string(group) + ", local_size_z = 1) in;\n" + names + kCellMean + body;
}

const char* const kGrayNames = R"(
layout(set = 0, binding = 0) uniform texture2D rgba_tx;
layout(set = 0, binding = 1, r8) uniform writeonly image2D scaled_gray_tx;
layout(set = 0, binding = 2) uniform sampler sl;
#define SRC_TEX rgba_tx
#define DST_IMG scaled_gray_tx
#define SAMP sl
)";

const char* const kSkinBinding = R"(
layout(set = 0, binding = 3, r32f) uniform writeonly image2D skin_confid_tx;
)";

const char* const kGraySkinMain = R"(
const float skin_r = 0.71711814;
const float skin_g = 0.50702041;
const float skin_b = 0.47819653;
const float threshold_cosv_0 = 0.99;
const float threshold_cosv_1 = 0.993;
const float threshold_brightness_0 = 40.0;
const float threshold_brightness_1 = 60.0;
void main() {
  ivec2 g = ivec2(gl_GlobalInvocationID.xy);
  vec4 m;
  if (!reduceAt(g, m)) return;
  float norm = 255.0 * sqrt(m.x * m.x + m.y * m.y + m.z * m.z) + 0.001;
  float cosv = 255.0 * (skin_r * m.z + skin_g * m.y + skin_b * m.x) / norm;
  float wb = clamp((norm - threshold_brightness_0) / (threshold_brightness_1 - threshold_brightness_0), 0.0, 1.0);
  float ws = clamp((cosv - threshold_cosv_0) / (threshold_cosv_1 - threshold_cosv_0), 0.0, 1.0);
  imageStore(skin_confid_tx, g, vec4(wb * ws, 0.0, 0.0, 0.0));
}
)";

const char* const kConvertNames = R"(
layout(set = 0, binding = 0) uniform texture2D rgba_tex;
layout(set = 0, binding = 1, r8) uniform writeonly image2D scaled_gray_tex;
layout(set = 0, binding = 2) uniform sampler samp;
#define SRC_TEX rgba_tex
#define DST_IMG scaled_gray_tex
#define SAMP samp
)";

}  // namespace

const std::string kGrayShader = reduction(16, kGrayNames, kGreyMain);
const std::string kGraySkinShader = reduction(16, std::string(kGrayNames) + kSkinBinding, kGraySkinMain);
const std::string kConvertShader = reduction(8, kConvertNames, kGreyMain);

const std::string kHdrShader = R"(#version 450
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;
layout(set = 0, binding = 0) uniform texture2D src_tx;
layout(set = 0, binding = 1) uniform texture2D I1_tx;
layout(set = 0, binding = 2) uniform texture2D enhance_tx;
layout(set = 0, binding = 3, rgba8) uniform writeonly image2D hrd_tx;
layout(set = 0, binding = 4) uniform BufferObj { float weight; } buf_obj;
layout(set = 0, binding = 5) uniform sampler sl;
void main() {
  ivec2 g = ivec2(gl_GlobalInvocationID.xy);
  ivec2 size = imageSize(hrd_tx);
  if (g.x >= size.x || g.y >= size.y) return;
  // Corner coordinates put the first and last column and row on the edge
  // texels of the work-size images; the input is read texel by texel.
  vec2 corner = vec2(g) / vec2(max(size - 1, ivec2(1)));
  vec2 centre = (vec2(g) + 0.5) / vec2(size);
  float i = textureLod(sampler2D(I1_tx, sl), corner, 0.0).x * 255.0 + 1.0;
  vec4 s = textureLod(sampler2D(src_tx, sl), centre, 0.0);
  float e = textureLod(sampler2D(enhance_tx, sl), corner, 0.0).x + 1.0;
  float w = buf_obj.weight;
  vec3 o = clamp(e * (s.xyz / i), 0.0, 1.0) * w + s.xyz * (1.0 - w);
  imageStore(hrd_tx, g, vec4(o, s.w));
}
)";

const std::string kEnhanceShader = R"(#version 450
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;
layout(set = 0, binding = 0) uniform texture2D src_tex;
layout(set = 0, binding = 1) uniform texture2D i1_tex;
layout(set = 0, binding = 2) uniform texture2D enhance_tex;
layout(set = 0, binding = 3, rgba8) uniform writeonly image2D hdr_tex;
layout(set = 0, binding = 4) uniform sampler samp;
void main() {
  ivec2 g = ivec2(gl_GlobalInvocationID.xy);
  ivec2 size = imageSize(hdr_tex);
  if (g.x >= size.x || g.y >= size.y) return;
  vec2 p = (vec2(g) + 0.5) / vec2(size);
  // The input bytes (the 8-bit values themselves, not their float images).
  vec4 s = floor(textureLod(sampler2D(src_tex, samp), p, 0.0) * 255.0 + 0.5);
  float bgr_avg_value = float(int((s.x + s.y + s.z) / 3.0));
  float i = textureLod(sampler2D(i1_tex, samp), p, 0.0).x * 255.0 + 1.0;
  float e = textureLod(sampler2D(enhance_tex, samp), p, 0.0).x;
  float ratio = (e + 1.0) / i;
  if (ratio > 1.0) {
    vec3 wc = vec3(1.0) - min(vec3(1.0), abs(vec3(bgr_avg_value) - s.xyz) / 127.0);
    vec3 rc = (ratio - 1.0) * wc + 1.0;
    ratio = min(rc.x, min(rc.y, rc.z));
  } else if (e > 230.0) {
    float w = (255.0 - e) / 25.0;
    w = w * w;
    ratio = ratio * w + 1.0 - w;
  }
  vec3 v = s.xyz * ratio;
  float m = max(v.x, max(v.y, v.z));
  if (m > 255.0) {
    v = v * (255.0 / m) + 0.5;
  } else {
    v = v + 0.5;
  }
  vec3 t = min(floor(v), vec3(255.0));
  imageStore(hdr_tex, g, vec4(t, s.w) / 255.0);
}
)";

}  // namespace rir::hdrvk
