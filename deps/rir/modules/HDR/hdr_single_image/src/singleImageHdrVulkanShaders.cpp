/*
 * Assembles the GLSL sources from shared text blocks when the program starts. The reduction
 * shaders share the cell mean and the grey store, the two colour shaders share the stretching of
 * the grey and E. The shared blocks name their images only through macros (SRC_TEX, DST_IMG and
 * SAMP, or GREY_TEX, E_TEX and GREY_SAMP), so each shader's declarations and defines must come
 * before the block that uses them. Binding numbers written here have to agree with the order in
 * which the host binds its resources.
 */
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

// The result of reduceAt can be ignored because nothing follows it: an invocation outside the
// image has stored nothing, and m is not used again.
const char* const kGreyMain = R"(
void main() {
  vec4 m;
  reduceAt(ivec2(gl_GlobalInvocationID.xy), m);
}
)";

// The order of the pieces matters: the version line first, then names with the macros, then
// kCellMean that uses them, then main. group must match the host's dispatch count: 100 pixels at
// 16 per group take 7 groups, or 112 invocations, and the last 12 leave through reduceAt. Cells
// share no texel and leave none out, since one cell's end is the next one's start: 5 source
// columns reduced to 2 give a cell width of 2.5 and the column ranges 0 to 2 and 3 to 4.
std::string reduction(int group, const std::string& names, const char* body) {
  return std::string("#version 450\nlayout(local_size_x = ") + std::to_string(group) +
         ", local_size_y = " + std::to_string(group) + ", local_size_z = 1) in;\n" + names + kCellMean + body;
}

// The grey target is r8, so the mean is rounded to a whole level when stored. Blue is in x: a pure
// blue cell gives 0.114, which is stored as level 29.
const char* const kGrayNames = R"(
layout(set = 0, binding = 0) uniform texture2D rgba_tx;
layout(set = 0, binding = 1, r8) uniform writeonly image2D scaled_gray_tx;
layout(set = 0, binding = 2) uniform sampler sl;
#define SRC_TEX rgba_tx
#define DST_IMG scaled_gray_tx
#define SAMP sl
)";

// Continues the numbering of kGrayNames, whose bindings end at 2. The r32f format keeps the
// confidence as a float instead of rounding it to 8 bits.
const char* const kSkinBinding = R"(
layout(set = 0, binding = 3, r32f) uniform writeonly image2D skin_confid_tx;
)";

// Confidence is a brightness ramp times a ramp on the cosine between the cell's mean colour and a
// unit-length skin direction. The 0.001 in norm keeps a black cell from dividing by zero. A
// neutral grey of 128 has norm about 222, so wb is 1, but its cosine is about 0.983, below 0.99,
// so the result is 0. With norm 50 and cosine 0.9915 both ramps stand at 0.5 and the result is
// 0.25. The bounds test looks at the grey image alone, so the skin image needs the same size.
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

// Same slots and formats as kGrayNames under other identifiers; the macros hide the difference
// from the shared code.
const char* const kConvertNames = R"(
layout(set = 0, binding = 0) uniform texture2D rgba_tex;
layout(set = 0, binding = 1, r8) uniform writeonly image2D scaled_gray_tex;
layout(set = 0, binding = 2) uniform sampler samp;
#define SRC_TEX rgba_tex
#define DST_IMG scaled_gray_tex
#define SAMP samp
)";


// The work-size grey stretched to the output pixel g as cv::resize stretches
// 8-bit images (bilinear at pixel centres, the edge columns repeated), in
// whole levels and with its arithmetic: weights in 1/2048, the rows blended
// in its vector form, ((b0 * (h0 >> 4)) >> 16) + ((b1 * (h1 >> 4)) >> 16)
// rounded off by 2 bits. A sampler's filter gives a float that rounds
// elsewhere, and a level of grey in the shadows is several of colour.
const char* const kStretchedGrey = R"(
// The texels cv::resize blends for the output pixel g of a picture of `size`
// stretched from one of `small`: bilinear at pixel centres, the corners p0
// and p1 and the fractions a (0 across at the edge columns).
void resizeTaps(ivec2 g, ivec2 size, ivec2 small, out ivec2 p0, out ivec2 p1, out vec2 a) {
  vec2 f = (vec2(g) + 0.5) * (vec2(small) / vec2(size)) - 0.5;
  vec2 f0 = floor(f);
  a = f - f0;
  p0 = ivec2(f0);
  if (p0.x < 0) { p0.x = 0; a.x = 0.0; }
  if (p0.x >= small.x - 1) { p0.x = small.x - 1; a.x = 0.0; }
  // Rows are only clamped: above the first and below the last the two rows
  // blended are the same one, with the weights of the position.
  p1 = ivec2(min(p0.x + 1, small.x - 1), clamp(p0.y + 1, 0, small.y - 1));
  p0.y = clamp(p0.y, 0, small.y - 1);
}
int greyTexel(ivec2 p) { return int(texelFetch(sampler2D(GREY_TEX, GREY_SAMP), p, 0).x * 255.0 + 0.5); }
float stretchedGrey(ivec2 g, ivec2 size) {
  ivec2 p0, p1;
  vec2 a;
  resizeTaps(g, size, textureSize(sampler2D(GREY_TEX, GREY_SAMP), 0), p0, p1, a);
  int ax0 = int(roundEven((1.0 - a.x) * 2048.0));
  int ax1 = 2048 - ax0;
  int ay0 = int(roundEven((1.0 - a.y) * 2048.0));
  int ay1 = 2048 - ay0;
  int h0 = greyTexel(p0) * ax0 + greyTexel(ivec2(p1.x, p0.y)) * ax1;
  int h1 = greyTexel(ivec2(p0.x, p1.y)) * ax0 + greyTexel(p1) * ax1;
  return float(clamp((((ay0 * (h0 >> 4)) >> 16) + ((ay1 * (h1 >> 4)) >> 16) + 2) >> 2, 0, 255));
}
// E (float) stretched as cv::resize stretches float images: the same
// positions, weights 1 - a and a in float.
float stretchedE(ivec2 g, ivec2 size) {
  ivec2 p0, p1;
  vec2 a;
  resizeTaps(g, size, textureSize(sampler2D(E_TEX, GREY_SAMP), 0), p0, p1, a);
  float h0 = texelFetch(sampler2D(E_TEX, GREY_SAMP), p0, 0).x * (1.0 - a.x) +
             texelFetch(sampler2D(E_TEX, GREY_SAMP), ivec2(p1.x, p0.y), 0).x * a.x;
  float h1 = texelFetch(sampler2D(E_TEX, GREY_SAMP), ivec2(p0.x, p1.y), 0).x * (1.0 - a.x) +
             texelFetch(sampler2D(E_TEX, GREY_SAMP), p1, 0).x * a.x;
  return h0 * (1.0 - a.y) + h1 * a.y;
}
)";

}  // namespace

// These strings are built during dynamic initialisation, so a static initialiser in another source
// file must not read them. The pieces above are constant pointers and are ready before that.
const std::string kGrayShader = reduction(16, kGrayNames, kGreyMain);
const std::string kGraySkinShader = reduction(16, std::string(kGrayNames) + kSkinBinding, kGraySkinMain);
// Shares its main with kGrayShader but runs in groups of 8, so its dispatch needs twice as many
// groups each way for the same image.
const std::string kConvertShader = reduction(8, kConvertNames, kGreyMain);

// The added ones keep a black grey from dividing by zero. With px 100, grey 49 and E 99, d is 50
// and gain 100, so v is 200; a weight of 0.5 gives 150. Alpha passes through unchanged. The shifts
// in stretchedGrey cancel the weights' scale: a flat grey of 100 gives h0 = 204800, 12800 after
// the shift by 4, two row terms that add up to 400, and (400 + 2) >> 2 = 100. The weight is read
// from a uniform buffer at binding 4, which puts the sampler at 5.
const std::string kHdrShader = std::string(R"(#version 450
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;
layout(set = 0, binding = 0) uniform texture2D src_tx;
layout(set = 0, binding = 1) uniform texture2D I1_tx;
layout(set = 0, binding = 2) uniform texture2D enhance_tx;
layout(set = 0, binding = 3, rgba8) uniform writeonly image2D hrd_tx;
layout(set = 0, binding = 4) uniform BufferObj { float weight; } buf_obj;
layout(set = 0, binding = 5) uniform sampler sl;
#define GREY_TEX I1_tx
#define E_TEX enhance_tx
#define GREY_SAMP sl
)") + kStretchedGrey + R"(
void main() {
  ivec2 g = ivec2(gl_GlobalInvocationID.xy);
  ivec2 size = imageSize(hrd_tx);
  if (g.x >= size.x || g.y >= size.y) return;
  // The CPU's steps: the work-size grey and E stretched at pixel centres
  // (the sampler's bilinear read there is cv::resize's), the grey to whole
  // levels, the gain's product and the blend truncated to whole levels.
  vec2 centre = (vec2(g) + 0.5) / vec2(size);
  float d = stretchedGrey(g, size) + 1.0;
  vec4 s = textureLod(sampler2D(src_tx, sl), centre, 0.0);
  vec3 px = floor(s.xyz * 255.0 + 0.5);
  float gain = stretchedE(g, size) + 1.0;
  vec3 v = clamp(floor(gain * (px / d)), 0.0, 255.0);
  float w = buf_obj.weight;
  vec3 o = floor(px * (1.0 - w) + v * w);
  imageStore(hrd_tx, g, vec4(o / 255.0, s.w));
}
)";

// There is no weight buffer here, so the sampler is at binding 4. A brightening ratio is limited
// by the channel farthest from the pixel's mean: bytes 30, 60, 210 have mean 100, the red distance
// 110 leaves a share of 0.134, and a ratio of 2 becomes 1.134, while a neutral pixel keeps 2. A
// darkening ratio fades towards 1 as E rises from 230 to 255: at E 240, w is 0.36 and 0.9 becomes
// 0.964. Overflow scales all three channels by 255 / m, which keeps their proportions where
// clipping would shift the hue.
const std::string kEnhanceShader = std::string(R"(#version 450
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;
layout(set = 0, binding = 0) uniform texture2D src_tex;
layout(set = 0, binding = 1) uniform texture2D i1_tex;
layout(set = 0, binding = 2) uniform texture2D enhance_tex;
layout(set = 0, binding = 3, rgba8) uniform writeonly image2D hdr_tex;
layout(set = 0, binding = 4) uniform sampler samp;
#define GREY_TEX i1_tex
#define E_TEX enhance_tex
#define GREY_SAMP samp
)") + kStretchedGrey + R"(
void main() {
  ivec2 g = ivec2(gl_GlobalInvocationID.xy);
  ivec2 size = imageSize(hdr_tex);
  if (g.x >= size.x || g.y >= size.y) return;
  vec2 p = (vec2(g) + 0.5) / vec2(size);
  // The input bytes (the 8-bit values themselves, not their float images).
  vec4 s = floor(textureLod(sampler2D(src_tex, samp), p, 0.0) * 255.0 + 0.5);
  float bgr_avg_value = float(int((s.x + s.y + s.z) / 3.0));
  // The grey stretched to whole levels and E truncated, as the CPU has them.
  float i = stretchedGrey(g, size) + 1.0;
  float e = floor(stretchedE(g, size));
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
