/*
 * Holds the GLSL of the fisheye programs and the table that pairs each vertex stage with a
 * fragment stage, its attributes, uniform sizes and samplers. The stitch programs lay the picture
 * out as a panorama, and the render programs put it on geometry whose positions also serve as
 * directions. The fixed-grid stitch stages compute the lens coordinates in the shader; the other
 * vertex stages take them from the mesh. Fragment stages are shared, so the vertex outputs they
 * read must keep their names and meaning in every pairing. FisheyeProgram looks up a row by name
 * and generates the shader from it.
 */
#include "FisheyePrograms.h"

namespace cormedia {

namespace {

using orxrender::programs::Attribute;
using orxrender::programs::BoxForm;
using orxrender::programs::ProgramRow;
using A = Oryol::VertexAttr;
using F = Oryol::VertexFormat;

// Helpers of every program of the table.
#define CM_COMMON                                                                        \
  "const float CM_PI = 3.14159265358979;\n"                                              \
  "vec3 cmPanorama(float phi, float theta) {\n"                                          \
  "  return vec3(-sin(phi) * sin(theta), cos(phi), sin(phi) * cos(theta));\n"            \
  "}\n"                                                                                  \
  "float cmPoly(vec4 k, float k4, float a) { return k.x + a * (k.y + a * (k.z + a * (k.w + a * k4))); }\n" \
  "vec2 cmProject(vec3 p, vec4 k, float k4, float fov, vec2 size, vec3 circle) {\n"      \
  "  float halfFov = fov * 0.5;\n"                                                       \
  "  float theta = min(degrees(atan(length(p.xy), p.z)), halfFov);\n"                    \
  "  float phi = atan(p.y, p.x);\n"                                                      \
  "  float r = cmPoly(k, k4, theta) / cmPoly(k, k4, halfFov) * circle.z;\n"             \
  "  return vec2((r * cos(phi) + circle.x) / size.x, (r * sin(phi) + circle.y) / size.y);\n" \
  "}\n"                                                                                  \
  "float cmSCurve(float x) {\n"                                                          \
  "  x = clamp(x, 0.0, 1.0);\n"                                                          \
  "  return x <= 0.5 ? 0.5 * pow(2.0 * x, 5.2) : 1.0 - 0.5 * pow(2.0 * (1.0 - x), 5.2);\n" \
  "}\n"                                                                                  \
  "float cmAlpha(vec3 p, float b) {\n"                                                   \
  "  return clamp(((90.0 - degrees(atan(length(p.xy), -p.z))) + b * 0.5) / b, 0.0, 1.0);\n" \
  "}\n"

// Double stitch, vertex stage. VSParam: [0-3] L1, [4-7] L2, [8-11] lens
// values (a0..a3), (a4, fov, blend, width), (height, cx1, cy1, r1),
// (cx2, cy2, r2, 1), [12-15] Q, [16-19] S, [20-23] P V M.
const char kDoubleStitchVs[] = CM_COMMON R"(
out vec3 direction;
out float alpha;
out vec2 lens1;
out vec2 lens2;
void main() {
  mat4 pvm = mat4(VSParam[20], VSParam[21], VSParam[22], VSParam[23]);
  gl_Position = pvm * vec4(position, 1.0);
  vec3 d = cmPanorama(CM_PI * (1.0 - texcoord0.y), 2.0 * CM_PI * texcoord0.x);
  mat3 q = mat3(mat4(VSParam[12], VSParam[13], VSParam[14], VSParam[15]));
  mat3 s = mat3(mat4(VSParam[16], VSParam[17], VSParam[18], VSParam[19]));
  vec3 p = inverse(s * q) * d;
  direction = p;
  alpha = cmAlpha(p, VSParam[9].z);
  mat3 l1 = mat3(mat4(VSParam[0], VSParam[1], VSParam[2], VSParam[3]));
  mat3 l2 = mat3(mat4(VSParam[4], VSParam[5], VSParam[6], VSParam[7]));
  vec2 size = vec2(VSParam[9].w, VSParam[10].x);
  lens1 = cmProject(l1 * p, VSParam[8], VSParam[9].x, VSParam[9].y, size, VSParam[10].yzw);
  lens2 = cmProject(l2 * p, VSParam[8], VSParam[9].x, VSParam[9].y, size, VSParam[11].xyz);
}
)";

// Double stitch, fragment stage. FSParam: (mirror, narrowing, blend, -).
const char kDoubleStitchFs[] = CM_COMMON R"(
in vec3 direction;
in float alpha;
in vec2 lens1;
in vec2 lens2;
vec4 colour1(vec2 t) {
  if (FSParam[0].x == 1.0) t.x = 0.5 - t.x;
#ifdef TWO_TEXTURES
  return texture(samplerImageLeft, vec2(2.0 * t.x, t.y));
#else
  return texture(samplerImage, t);
#endif
}
vec4 colour2(vec2 t) {
#ifdef TWO_TEXTURES
  return texture(samplerImageRight, vec2((t.x - 0.5) * 2.0, t.y));
#else
  return texture(samplerImage, t);
#endif
}
void main() {
  if (alpha >= 1.0) {
    fragColor = vec4(colour1(lens1).rgb, 1.0);
    return;
  }
  if (alpha <= 0.0) {
    fragColor = vec4(colour2(lens2).rgb, 1.0);
    return;
  }
  vec3 p = normalize(direction);
  float blend = FSParam[0].z;
  float b = blend;
#ifdef TWO_TEXTURES
  bool narrowing = true;
#else
  bool narrowing = FSParam[0].y == 1.0;
#endif
  if (narrowing && p.y < 0.0) b = clamp((1.0 - pow(-p.y, 4.0)) * blend, 5.0, blend);
  float w = cmSCurve(cmAlpha(p, b));
  fragColor = vec4(mix(colour2(lens2), colour1(lens1), w).rgb, 1.0);
}
)";

// Single stitch, vertex stage. VSParam: [0-3] L, [4-7] lens values (a0..a3),
// (a4, fov, 0, width), (height, cx, cy, r), (span, pi - span/2, 0, 1),
// [8-11] Mp^-1 Q Mp, [12-15] S, [16-19] P V M.
const char kSingleStitchVs[] = CM_COMMON R"(
out vec3 direction;
out vec2 lens;
void main() {
  mat4 pvm = mat4(VSParam[16], VSParam[17], VSParam[18], VSParam[19]);
  gl_Position = pvm * vec4(position, 1.0);
  float theta = texcoord0.x * VSParam[7].x + VSParam[7].y;
  vec3 d = cmPanorama(CM_PI * (1.0 - texcoord0.y), theta);
  mat3 q = mat3(mat4(VSParam[8], VSParam[9], VSParam[10], VSParam[11]));
  mat3 s = mat3(mat4(VSParam[12], VSParam[13], VSParam[14], VSParam[15]));
  vec3 p = inverse(q) * (inverse(s) * d);
  direction = p;
  mat3 l = mat3(mat4(VSParam[0], VSParam[1], VSParam[2], VSParam[3]));
  lens = cmProject(l * p, VSParam[4], VSParam[5].x, VSParam[5].y, vec2(VSParam[5].w, VSParam[6].x), VSParam[6].yzw);
}
)";

// Single programs, fragment stage. FSParam: (minimum, maximum polar angle).
const char kSingleFs[] = CM_COMMON R"(
in vec3 direction;
in vec2 lens;
void main() {
  vec3 p = direction;
  float a = atan(length(p.xy), p.z);
  if (a > FSParam[0].y || a < FSParam[0].x) {
    fragColor = vec4(0.0, 0.0, 0.0, 1.0);
    return;
  }
  fragColor = vec4(texture(samplerImage, lens).rgb, 1.0);
}
)";

// Dynamic-vertex stitch programs: the grid is in clip space and every
// vertex carries its lens coordinates, direction (and weight).
const char kDynamicDoubleStitchVs[] = R"(
out vec3 direction;
out float alpha;
out vec2 lens1;
out vec2 lens2;
void main() {
  gl_Position = position;
  direction = instance0.xyz;
  alpha = instance1;
  lens1 = texcoord0;
  lens2 = texcoord1;
}
)";

// Passes the record straight through, without uniforms or helpers, because the processor has
// already applied the rotation and the projection. The outputs have to be called direction and
// lens, the names kSingleFs reads.
const char kDynamicSingleStitchVs[] = R"(
out vec3 direction;
out vec2 lens;
void main() {
  gl_Position = position;
  direction = instance0.xyz;
  lens = texcoord0;
}
)";

// Double sphere, vertex stage: VSParam = the clip matrix.
const char kDoubleRenderVs[] = R"(
out vec3 direction;
out vec2 lens1;
out vec2 lens2;
void main() {
  gl_Position = mat4(VSParam[0], VSParam[1], VSParam[2], VSParam[3]) * vec4(position, 1.0);
  direction = position;
  lens1 = texcoord0;
  lens2 = texcoord1;
}
)";

// Double sphere, fragment stage. FSParam: one texture (narrowing, layout-1
// clipping, blend, -); two textures (narrowing, blend, -, -).
const char kDoubleRenderFs[] = CM_COMMON R"(
in vec3 direction;
in vec2 lens1;
in vec2 lens2;
vec4 lensColour(sampler2D image, vec2 t, bool clip) {
  if (clip && (t.y < 0.0 || t.y > 1.0)) return vec4(0.0, 0.0, 0.0, 1.0);
  return texture(image, t);
}
void main() {
  vec3 p = direction;
  bool narrowing = FSParam[0].x == 1.0;
#ifdef TWO_TEXTURES
  float blend = FSParam[0].y;
  bool clip = false;
#else
  float blend = FSParam[0].z;
  bool clip = FSParam[0].y == 1.0;
#endif
  float w;
  if (p.y > 0.0) {
    w = cmSCurve(cmAlpha(p, blend));
  } else if (narrowing) {
    vec3 q = normalize(p);
    float b = clamp((1.0 - pow(-q.y, 4.0)) * blend, 5.0, blend);
    w = cmSCurve(cmAlpha(p, b));
  } else {
    float a = (blend * 0.5 + 90.0) - degrees(abs(atan(p.x, -p.z)));
    w = cmSCurve(a / blend);
  }
#ifdef TWO_TEXTURES
  vec4 c1 = lensColour(samplerImageLeft, lens1, false);
  vec4 c2 = lensColour(samplerImageRight, lens2, false);
#else
  vec4 c1 = lensColour(samplerImage, lens1, clip);
  vec4 c2 = lensColour(samplerImage, lens2, clip);
#endif
  fragColor = vec4(mix(c2, c1, w).rgb, 1.0);
}
)";

// Single sphere, vertex stage: VSParam [0-3] the clip matrix, [4-7] the
// texture-coordinate transform.
const char kSingleRenderVs[] = R"(
out vec3 direction;
out vec2 lens;
void main() {
  gl_Position = mat4(VSParam[0], VSParam[1], VSParam[2], VSParam[3]) * vec4(position, 1.0);
  lens = (mat4(VSParam[4], VSParam[5], VSParam[6], VSParam[7]) * vec4(texcoord0, 0.0, 1.0)).xy;
  direction = position;
}
)";

// Dynamic-vertex sphere programs: gl_Position = (VSParam m) position with
// m the vertex's matrix (columns instance0 to instance3).
const char kDynamicDoubleRenderVs[] = R"(
out vec3 direction;
out vec2 lens1;
out vec2 lens2;
void main() {
  mat4 m = mat4(instance0, instance1, instance2, instance3);
  gl_Position = (mat4(VSParam[0], VSParam[1], VSParam[2], VSParam[3]) * m) * vec4(position, 1.0);
  direction = position;
  lens1 = texcoord0;
  lens2 = texcoord1;
}
)";

// The vertex's own matrix m acts first and the shared clip matrix second. Only gl_Position is
// moved: direction stays the unrotated position, so the polar limits in kSingleFs stay fixed to
// the lens and do not turn with m. Unlike kSingleRenderVs, it applies no transform to the texture
// coordinates.
const char kDynamicSingleRenderVs[] = R"(
out vec3 direction;
out vec2 lens;
void main() {
  mat4 m = mat4(instance0, instance1, instance2, instance3);
  gl_Position = (mat4(VSParam[0], VSParam[1], VSParam[2], VSParam[3]) * m) * vec4(position, 1.0);
  direction = position;
  lens = texcoord0;
}
)";

#undef CM_COMMON

// Three-component positions are for the programs that multiply by a matrix in the shader, which
// add w = 1 themselves.
const Attribute kPosition3{A::Position, F::Float3};
const Attribute kTexcoord0{A::TexCoord0, F::Float2};
const Attribute kTexcoord1{A::TexCoord1, F::Float2};
// The dynamic stitch stages assign this to gl_Position unchanged, so the mesh has to supply clip
// coordinates including w.
const Attribute kPosition4{A::Position, F::Float4};
const Attribute kInstance0{A::Instance0, F::Float4};
// A single float, the seam weight of the dynamic double stitch. kColumn1 uses the same Instance1
// slot for four floats, so the two constants cannot be swapped or appear in one row.
const Attribute kInstance1{A::Instance1, F::Float};
// The four columns of the per-vertex matrix of the dynamic render programs, in the order in which
// mat4() takes them.
const Attribute kColumn0{A::Instance0, F::Float4};
const Attribute kColumn1{A::Instance1, F::Float4};
const Attribute kColumn2{A::Instance2, F::Float4};
const Attribute kColumn3{A::Instance3, F::Float4};

// The GLSL uses its attributes, uniforms and samplers without declaring them, so a row has to list
// each one its two stages read. The number beside VSParam or FSParam counts four-float vectors and
// has to cover the highest index used.
std::vector<ProgramRow> makeRows() {
  std::vector<ProgramRow> rows;
  // VSParam[23] is the last vector read, hence 24. The fragment stage returns early where the
  // interpolated weight is 0 or 1 and samples one lens only. This also holds for a narrowed seam,
  // since narrowing only shrinks the blend: 80 degrees from -z gives 1 for a blend of 20, and
  // still 1 for a blend of 10.
  rows.push_back({"DoubleFisheyeStitchProgram", false, false, BoxForm::PerTexel, {kPosition3, kTexcoord0},
                  {{"VSParam", 24}}, {{"FSParam", 1}}, {}, {{"samplerImage"}}, {}, {}, kDoubleStitchVs,
                  kDoubleStitchFs});
  // Same sources as the row above; TWO_TEXTURES selects the other samplers. The lens coordinates
  // still describe both images side by side, so each half is stretched to a full texture: x = 0.25
  // reads the left image at 0.5, and x = 0.75 the right image at 0.5. Narrowing is always on in
  // this form, whatever FSParam[0].y holds.
  rows.push_back({"DoubleFisheye2TexturesStitchProgram", false, false, BoxForm::PerTexel, {kPosition3, kTexcoord0},
                  {{"VSParam", 24}}, {{"FSParam", 1}}, {}, {{"samplerImageLeft"}, {"samplerImageRight"}}, {},
                  {"TWO_TEXTURES"}, kDoubleStitchVs, kDoubleStitchFs});
  // Four vectors fewer than the double program, as there is one lens matrix. VSParam[7] places the
  // columns: a span of pi gives longitudes from pi / 2 to 3 pi / 2, centred on -z. FSParam carries
  // the polar limits here, not the blend settings.
  rows.push_back({"SingleFisheyeStitchProgram", false, false, BoxForm::PerTexel, {kPosition3, kTexcoord0},
                  {{"VSParam", 20}}, {{"FSParam", 1}}, {}, {{"samplerImage"}}, {}, {}, kSingleStitchVs, kSingleFs});
  // No vertex uniforms, as the grid arrives in clip space. The attributes have to agree with
  // doubleLayout() and its 52-byte record. The fragment stage is that of the fixed-grid program,
  // so FSParam keeps the same meaning.
  rows.push_back({"DynamicVertexDoubleFisheyeStitchProgram", false, false, BoxForm::PerTexel,
                  {kPosition4, kTexcoord0, kTexcoord1, kInstance0, kInstance1}, {}, {{"FSParam", 1}}, {},
                  {{"samplerImage"}}, {}, {}, kDynamicDoubleStitchVs, kDoubleStitchFs});
  // DynamicVertexDoubleFisheyeStitchObject hands this name and the one above to its base class, so
  // the strings have to stay the same in both places.
  rows.push_back({"DynamicVertexDoubleFisheye2TexturesStitchProgram", false, false, BoxForm::PerTexel,
                  {kPosition4, kTexcoord0, kTexcoord1, kInstance0, kInstance1}, {}, {{"FSParam", 1}}, {},
                  {{"samplerImageLeft"}, {"samplerImageRight"}}, {}, {"TWO_TEXTURES"}, kDynamicDoubleStitchVs,
                  kDoubleStitchFs});
  // The attributes agree with singleLayout(). The direction has four floats in the record, but the
  // vertex stage reads only its xyz.
  rows.push_back({"DynamicVertexSingleFisheyeStitchProgram", false, false, BoxForm::PerTexel,
                  {kPosition4, kTexcoord0, kInstance0}, {}, {{"FSParam", 1}}, {}, {{"samplerImage"}}, {}, {},
                  kDynamicSingleStitchVs, kSingleFs});
  // FSParam is (narrowing, clipping, blend). With clipping on, a coordinate whose y lies outside 0
  // to 1 gives black instead of whatever the sampler's wrap mode would return.
  rows.push_back({"DoubleFisheyeRenderProgram", false, false, BoxForm::PerTexel, {kPosition3, kTexcoord0, kTexcoord1},
                  {{"VSParam", 4}}, {{"FSParam", 1}}, {}, {{"samplerImage"}}, {}, {}, kDoubleRenderVs,
                  kDoubleRenderFs});
  // TWO_TEXTURES changes the layout of FSParam here: the blend moves from z to y, and clipping is
  // off. The coordinates are used as they come, so unlike in the stitch program each set has to
  // span its own texture.
  rows.push_back({"DoubleFisheye2TexturesRenderProgram", false, false, BoxForm::PerTexel,
                  {kPosition3, kTexcoord0, kTexcoord1}, {{"VSParam", 4}}, {{"FSParam", 1}}, {},
                  {{"samplerImageLeft"}, {"samplerImageRight"}}, {}, {"TWO_TEXTURES"}, kDoubleRenderVs,
                  kDoubleRenderFs});
  // Eight vectors: the clip matrix and then the texture-coordinate transform. The polar test uses
  // the raw position, which needs no unit length because the angle does not depend on scale.
  rows.push_back({"SingleFisheyeRenderProgram", false, false, BoxForm::PerTexel, {kPosition3, kTexcoord0},
                  {{"VSParam", 8}}, {{"FSParam", 1}}, {}, {{"samplerImage"}}, {}, {}, kSingleRenderVs, kSingleFs});
  // The matrix columns take the place of per-vertex work on the processor's side of the seam: the
  // weight is still computed per pixel from the unrotated position, so the seam stays fixed to the
  // lenses while the geometry moves.
  rows.push_back({"DynamicVertexDoubleFisheyeRenderProgram", false, false, BoxForm::PerTexel,
                  {kPosition3, kTexcoord0, kTexcoord1, kColumn0, kColumn1, kColumn2, kColumn3}, {{"VSParam", 4}},
                  {{"FSParam", 1}}, {}, {{"samplerImage"}}, {}, {}, kDynamicDoubleRenderVs, kDoubleRenderFs});
  // FSParam follows the two-texture render layout, (narrowing, blend), as in the fixed-geometry
  // counterpart.
  rows.push_back({"DynamicVertexDoubleFisheye2TexturesRenderProgram", false, false, BoxForm::PerTexel,
                  {kPosition3, kTexcoord0, kTexcoord1, kColumn0, kColumn1, kColumn2, kColumn3}, {{"VSParam", 4}},
                  {{"FSParam", 1}}, {}, {{"samplerImageLeft"}, {"samplerImageRight"}}, {}, {"TWO_TEXTURES"},
                  kDynamicDoubleRenderVs, kDoubleRenderFs});
  // Only the clip matrix is needed, four vectors against eight for SingleFisheyeRenderProgram,
  // because the coordinates are passed on untransformed.
  rows.push_back({"DynamicVertexSingleFisheyeRenderProgram", false, false, BoxForm::PerTexel,
                  {kPosition3, kTexcoord0, kColumn0, kColumn1, kColumn2, kColumn3}, {{"VSParam", 4}},
                  {{"FSParam", 1}}, {}, {{"samplerImage"}}, {}, {}, kDynamicSingleRenderVs, kSingleFs});
  return rows;
}

}  // namespace

const std::vector<ProgramRow>& FisheyeProgramRows() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // and later calls share the same rows.
  static const std::vector<ProgramRow> rows = makeRows();
  return rows;
}

// Generates the setup anew on each call; only the table is kept. The name has to match a row's
// string exactly.
Oryol::ShaderSetup FisheyeProgram(const char* name) {
  return orxrender::programs::Generate(orxrender::programs::FindRow(FisheyeProgramRows(), name),
                                       orxrender::programs::Variant::RGB);
}

}  // namespace cormedia
