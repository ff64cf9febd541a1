// The program generator of the render engine: one table row per program (or
// per family of colour-input variants) becomes the program's ShaderSetup,
// with GLSL 3.30 sources assembled from the row and the module's embedded
// GLSL texts.
//
// A row lists, in order: the vertex attributes (code and format), per stage
// the uniform blocks (flat vec4 arrays) and the textures, and the two body
// texts. The generator declares every attribute (explicit location = its
// code), block and sampler in the source in table order, so the slots of the
// setup (counted per stage and kind from 0) follow the source's declaration
// order. Camera-image families expand into four programs:
//   ""      RGB texture                    sampler as declared
//   "_YUV"  planar 4:2:0                   sampler (Y), "_sub0" (U), "_sub1" (V)
//   "_NV12" Y plane and interleaved UV     sampler (Y), "_sub0" (UV)
//   "_OES"  external image (type 4)        sampler as an external sampler
// The added planes follow their image sampler directly; later textures move
// up. A body samples an image sampler S through `sample_S(coord)`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Gfx/GfxSetup.h"

namespace orxrender {
namespace programs {

enum class Variant { RGB, YUV, NV12, OES };
constexpr Variant kAllVariants[] = {Variant::RGB, Variant::YUV, Variant::NV12, Variant::OES};

// The box-sampling form a family's camera-image samples use.
enum class BoxForm { PerTexel, Stride2 };

struct Attribute {
  Oryol::VertexAttr::Code attr;
  Oryol::VertexFormat::Code format;
};

struct Block {
  const char* name;
  int vec4Count;
};

struct Texture {
  const char* name;
  bool image = false;  // a camera image: expands per variant
  bool rect = false;   // a rectangle texture (texel coordinates)
  bool volume = false; // a 3-D texture
};

struct ProgramRow {
  const char* name = "";
  bool family = false;         // four colour-input variants
  bool externalImage = false;  // image samplers are external images in every form
  BoxForm box = BoxForm::Stride2;
  std::vector<Attribute> attributes;
  std::vector<Block> vsBlocks;
  std::vector<Block> fsBlocks;
  std::vector<Texture> vsTextures;
  std::vector<Texture> fsTextures;
  // The fragment textures of the "_OES" program when it orders them otherwise.
  std::vector<const char*> oesFsOrder;
  std::vector<const char*> defines;
  const char* vsBody = "";
  const char* fsBody = "";
};

const char* VariantSuffix(Variant v);
std::string ProgramName(const ProgramRow& row, Variant v);
// True when the program's image samplers are external images (no desktop GL
// compiles them).
bool UsesExternalImage(const ProgramRow& row, Variant v);

// FNV-1a (32 bit) of a block's member text.
uint32_t LayoutHash(const std::string& memberText);
// The member text of a block: "vec4 <name>[<count>]".
std::string BlockMemberText(const Block& block);

// The program of a row in one colour-input form (RGB for rows without
// variants).
Oryol::ShaderSetup Generate(const ProgramRow& row, Variant v);

// The row of `name` in `rows`; a name without a row is a programming error.
const ProgramRow& FindRow(const std::vector<ProgramRow>& rows, const char* name);

}  // namespace programs
}  // namespace orxrender

// Declares the setup functions of a program and of a family's four variants.
#define ORXRENDER_DECLARE_PROGRAM(NAME) \
  struct NAME {                         \
    static Oryol::ShaderSetup Setup();  \
  };
#define ORXRENDER_DECLARE_PROGRAM_FAMILY(NAME) \
  ORXRENDER_DECLARE_PROGRAM(NAME)              \
  ORXRENDER_DECLARE_PROGRAM(NAME##_YUV)        \
  ORXRENDER_DECLARE_PROGRAM(NAME##_NV12)       \
  ORXRENDER_DECLARE_PROGRAM(NAME##_OES)

// Defines them from the rows of `ROWS()`.
#define ORXRENDER_DEFINE_PROGRAM(ROWS, NAME)                                       \
  Oryol::ShaderSetup NAME::Setup() {                                               \
    return ::orxrender::programs::Generate(::orxrender::programs::FindRow(ROWS(), #NAME), \
                                           ::orxrender::programs::Variant::RGB);   \
  }
#define ORXRENDER_DEFINE_PROGRAM_VARIANT(ROWS, NAME, SUFFIX, VARIANT)                \
  Oryol::ShaderSetup NAME##SUFFIX::Setup() {                                         \
    return ::orxrender::programs::Generate(::orxrender::programs::FindRow(ROWS(), #NAME), \
                                           ::orxrender::programs::Variant::VARIANT); \
  }
#define ORXRENDER_DEFINE_PROGRAM_FAMILY(ROWS, NAME)       \
  ORXRENDER_DEFINE_PROGRAM(ROWS, NAME)                    \
  ORXRENDER_DEFINE_PROGRAM_VARIANT(ROWS, NAME, _YUV, YUV) \
  ORXRENDER_DEFINE_PROGRAM_VARIANT(ROWS, NAME, _NV12, NV12) \
  ORXRENDER_DEFINE_PROGRAM_VARIANT(ROWS, NAME, _OES, OES)
