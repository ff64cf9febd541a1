/*
 * Turns a program row into an Oryol ShaderSetup by joining text fragments into GLSL and
 * registering the matching inputs. Generate drives both halves: vertexSource and fragmentSource
 * write the declarations, while addBlocks and addTextures register the same blocks and textures on
 * the setup. Both halves walk the same lists through the same expansion helpers, which keeps slot
 * numbers in step with the source; a change to list order or expansion must reach both. No state
 * is kept between calls.
 */
#include "RenderObject/Programs/ProgramGenerator.h"

#include <cstring>

#include "RenderObject/Programs/glsl_embedded.h"
#include "llog/llog.h"

namespace orxrender {
namespace programs {
namespace {

using Oryol::ShaderStage;
using Oryol::TextureType;
using Oryol::VertexFormat;

// GLSL wants #version before everything but white space and comments, and #extension lines before
// any real code, so both sources start with these texts.
const char kVersion[] = "#version 330\n";
const char k420Pack[] =
    "#ifdef GL_ARB_shading_language_420pack\n"
    "#extension GL_ARB_shading_language_420pack : require\n"
    "#endif\n";
const char kExternalImage[] =
    "#ifdef GL_OES_EGL_image_external_essl3\n"
    "#extension GL_OES_EGL_image_external_essl3 : require\n"
    "#elif defined(GL_OES_EGL_image_external)\n"
    "#extension GL_OES_EGL_image_external : require\n"
    "#endif\n";

const char* glslVectorType(VertexFormat::Code f) {
  switch (f) {
    case VertexFormat::Float: return "float";
    case VertexFormat::Float2: return "vec2";
    case VertexFormat::Float3: return "vec3";
    default: return "vec4";
  }
}

// One declared sampler of a stage: its name, whether it is an external
// image, and the image sampler it belongs to (for wrappers).
struct Sampler {
  std::string name;
  bool external = false;
  bool rect = false;
  bool volume = false;
};

// The samplers of a stage's texture list in one variant, in slot order.
std::vector<Sampler> expandTextures(const std::vector<Texture>& list, Variant v, bool externalImage) {
  // For a list of image A and plain texture B, YUV gives A, A_sub0, A_sub1, B in slots 0 to 3,
  // while NV12 puts B in slot 2 and RGB puts it in slot 1.
  std::vector<Sampler> out;
  for (const Texture& t : list) {
    out.push_back({t.name, t.image && (externalImage || v == Variant::OES), t.rect, t.volume});
    if (!t.image) continue;
    if (v == Variant::YUV) {
      out.push_back({std::string(t.name) + "_sub0"});
      out.push_back({std::string(t.name) + "_sub1"});
    } else if (v == Variant::NV12) {
      out.push_back({std::string(t.name) + "_sub0"});
    }
  }
  return out;
}

// The fragment texture list of a row in a variant (the "_OES" order when the
// row gives one).
std::vector<Texture> fragmentTextures(const ProgramRow& row, Variant v) {
  if (v != Variant::OES || row.oesFsOrder.empty()) return row.fsTextures;
  // Only the listed names are copied, so a texture left out of oesFsOrder is missing from the
  // external-image program, both in its source and in its setup.
  std::vector<Texture> out;
  for (const char* name : row.oesFsOrder) {
    const Texture* found = nullptr;
    for (const Texture& t : row.fsTextures) {
      if (std::strcmp(t.name, name) == 0) found = &t;
    }
    CHECK(found != nullptr) << "texture " << name << " of " << row.name;
    out.push_back(*found);
  }
  return out;
}

void declareBlocks(std::string& src, const std::vector<Block>& blocks) {
  for (const Block& b : blocks) src += "uniform " + BlockMemberText(b) + ";\n";
}

void declareSamplers(std::string& src, const std::vector<Sampler>& samplers) {
  for (const Sampler& s : samplers) {
    // External is tested before rect and rect before volume; addTextures uses the same order, so
    // the declared sampler and the registered type agree.
    src += s.external ? "uniform samplerExternalOES "
           : s.rect   ? "uniform sampler2DRect "
           : s.volume ? "uniform sampler3D "
                      : "uniform sampler2D ";
    src += s.name + ";\n";
  }
}

void defines(std::string& src, const ProgramRow& row) {
  for (const char* d : row.defines) src += std::string("#define ") + d + "\n";
}

// The box-sampling helpers with the sampler type of an external image.
std::string externalBoxSampling() {
  std::string text = glsl::box_sampling;
  const std::string from = "sampler2D";
  const std::string to = "samplerExternalOES";
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// `sample_S(coord)` for every image sampler S of the fragment stage.
void imageWrappers(std::string& src, const std::vector<Texture>& list, Variant v) {
  for (const Texture& t : list) {
    if (!t.image) continue;
    const std::string s = t.name;
    // For NV12 and a sampler S this yields sample_S calling sampleImage(S, S_sub0, c); bodies can
    // then ignore how many planes there are.
    std::string args = s;
    if (v == Variant::YUV) args += ", " + s + "_sub0, " + s + "_sub1";
    if (v == Variant::NV12) args += ", " + s + "_sub0";
    src += "vec4 sample_" + s + "(vec2 c) { return sampleImage(" + args + ", c); }\n";
  }
}

const char* variantText(Variant v) {
  switch (v) {
    case Variant::YUV: return glsl::variant_yuv;
    case Variant::NV12: return glsl::variant_nv12;
    case Variant::OES: return glsl::variant_oes;
    default: return glsl::variant_rgb;
  }
}

std::string vertexSource(const ProgramRow& row) {
  std::string src = kVersion;
  src += k420Pack;
  // A vertex shader has no derivatives to choose a mip level from, so the fetch names level 0
  // explicitly.
  src += "#define TEX_FETCH(t, c) textureLod(t, c, 0.0)\n";
  defines(src, row);
  for (const Attribute& a : row.attributes) {
    src += "layout(location = " + std::to_string(int(a.attr)) + ") in " + glslVectorType(a.format) + " " +
           Oryol::VertexAttr::ToString(a.attr) + ";\n";
  }
  declareBlocks(src, row.vsBlocks);
  // Vertex textures are expanded as RGB whatever the variant, so a family's programs share one
  // vertex source.
  declareSamplers(src, expandTextures(row.vsTextures, Variant::RGB, false));
  src += glsl::shared;
  src += row.vsBody;
  return src;
}

std::string fragmentSource(const ProgramRow& row, Variant v) {
  const bool external = UsesExternalImage(row, v);
  std::string src = kVersion;
  if (external) src += kExternalImage;
  src += k420Pack;
  src += "#define TEX_FETCH(t, c) texture(t, c)\n";
  src += row.box == BoxForm::PerTexel ? "#define IMAGE_BOX boxSampling\n" : "#define IMAGE_BOX boxSamplingStride2\n";
  defines(src, row);
  declareBlocks(src, row.fsBlocks);
  const std::vector<Texture> textures = fragmentTextures(row, v);
  declareSamplers(src, expandTextures(textures, v, row.externalImage));
  src += "out vec4 fragColor;\n";
  src += glsl::box_sampling;
  // The first copy stays in place; the second adds overloads that differ in sampler type.
  if (external) src += externalBoxSampling();
  src += glsl::shared;
  // Rows outside a family get no sample_ wrappers, so their body has to sample its textures
  // directly.
  if (row.family) {
    src += glsl::tex_format;
    src += variantText(v);
    imageWrappers(src, textures, v);
    src += glsl::lens_pair;
  }
  src += row.fsBody;
  return src;
}

void addBlocks(Oryol::ShaderSetup& setup, const std::vector<Block>& blocks, ShaderStage::Code stage, int& ordinal) {
  int slot = 0;
  for (const Block& b : blocks) {
    // The ordinal runs on across stages while slots restart: two vertex blocks and one fragment
    // block become _10 and _11 in slots 0 and 1, then _12 in slot 0.
    const std::string instance = "_" + std::to_string(10 + ordinal++);
    setup.AddUniformBlock(b.name, instance.c_str(), LayoutHash(BlockMemberText(b)), b.vec4Count * 16, stage, slot++);
  }
}

void addTextures(Oryol::ShaderSetup& setup, const std::vector<Sampler>& samplers, ShaderStage::Code stage) {
  int slot = 0;
  for (const Sampler& s : samplers) {
    const TextureType::Code type = s.external ? TextureType::TextureExternal
                                   : s.rect   ? TextureType::TextureRectangle
                                   : s.volume ? TextureType::Texture3D
                                              : TextureType::Texture2D;
    setup.AddTexture(s.name.c_str(), type, stage, slot++);
  }
}

}  // namespace

const char* VariantSuffix(Variant v) {
  switch (v) {
    case Variant::YUV: return "_YUV";
    case Variant::NV12: return "_NV12";
    case Variant::OES: return "_OES";
    default: return "";
  }
}

std::string ProgramName(const ProgramRow& row, Variant v) {
  // The name also becomes the setup's Locator, so the suffix keeps a family's programs apart.
  return std::string(row.name) + (row.family ? VariantSuffix(v) : "");
}

bool UsesExternalImage(const ProgramRow& row, Variant v) {
  return row.externalImage || (row.family && v == Variant::OES);
}

uint32_t LayoutHash(const std::string& memberText) {
  uint32_t h = 2166136261u;
  // Unsigned char keeps bytes above 127 from being sign-extended, and the product wraps modulo
  // 2^32 as the hash requires; empty text returns the starting value.
  for (unsigned char c : memberText) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

std::string BlockMemberText(const Block& block) {
  // The source declaration and the layout hash both use this text, so even a changed space alters
  // the hashes.
  return std::string("vec4 ") + block.name + "[" + std::to_string(block.vec4Count) + "]";
}

Oryol::ShaderSetup Generate(const ProgramRow& row, Variant v) {
  // A row without variants gives the same program whichever variant is asked for.
  if (!row.family) v = Variant::RGB;
  const std::string name = ProgramName(row, v);
  Oryol::ShaderSetup setup{Oryol::Locator(name.c_str())};
  Oryol::VertexLayout layout;
  for (const Attribute& a : row.attributes) layout.Add(a.attr, a.format);
  setup.SetInputLayout(layout);
  setup.SetProgramFromSources(Oryol::ShaderLang::GLSL330, vertexSource(row).c_str(), fragmentSource(row, v).c_str());
  int ordinal = 0;
  addBlocks(setup, row.vsBlocks, ShaderStage::VertexShader, ordinal);
  addTextures(setup, expandTextures(row.vsTextures, Variant::RGB, false), ShaderStage::VertexShader);
  addBlocks(setup, row.fsBlocks, ShaderStage::FragmentShader, ordinal);
  addTextures(setup, expandTextures(fragmentTextures(row, v), v, row.externalImage), ShaderStage::FragmentShader);
  return setup;
}

const ProgramRow& FindRow(const std::vector<ProgramRow>& rows, const char* name) {
  // The returned reference points into rows, so the table must outlive its use. Names must match
  // exactly, and the first match wins.
  for (const ProgramRow& r : rows) {
    if (std::strcmp(r.name, name) == 0) return r;
  }
  CHECK(false) << "no program row " << name;
  return rows.front();
}

}  // namespace programs
}  // namespace orxrender
