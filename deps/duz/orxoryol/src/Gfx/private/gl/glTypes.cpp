/*
 * Translates engine codes into OpenGL enumerations, mostly by using the code as an index into a
 * constant table. Row order is therefore the contract: each table has to list its rows in the
 * order of the matching enumeration, and a new code needs a new row at the same position. The
 * as... functions check the code first and report a bad one through o_error, while the public
 * render-state arrays are read directly. Nothing here calls GL or keeps state, so no context is
 * needed.
 */
#include "Gfx/private/gl/glTypes.h"

#include "Core/Assertion.h"
#include "Gfx/private/gl/gl_impl.h"

#ifndef GL_TEXTURE_EXTERNAL_OES
// Defined by hand where the GL headers lack the name, so that the tables below compile on every
// platform.
#define GL_TEXTURE_EXTERNAL_OES 0x8D65
#endif
#ifndef GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG
// The four names belong to one extension, so testing the first covers them all.
#define GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG 0x8C00
#define GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG 0x8C01
#define GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG 0x8C02
#define GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG 0x8C03
#endif

namespace Oryol {
namespace _priv {

namespace {

// Internal format, transfer format, pixel type (0: none).
struct pixelFormatGL {
  uint32 internal;
  uint32 transfer;
  uint32 type;
};

// Indexed by PixelFormat::Code. Compressed formats repeat their internal format in the transfer
// column and have type 0, because GL's compressed uploads take a byte size instead of a pixel
// type. A row that is left out at the end would be filled with zeros without a compile error.
constexpr pixelFormatGL kPixelFormats[PixelFormat::NumPixelFormats] = {
    {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE},
    {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE},
    {GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT},
    {GL_RGB16, GL_RGB, GL_UNSIGNED_SHORT},
    {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
    {GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
    {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV},
    {GL_RGBA32F, GL_RGBA, GL_FLOAT},
    {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT},
    {GL_R32F, GL_RED, GL_FLOAT},
    {GL_R16F, GL_RED, GL_HALF_FLOAT},
    {GL_RG8, GL_RG, GL_UNSIGNED_BYTE},
    {GL_RG16, GL_RG, GL_UNSIGNED_SHORT},
    {GL_R8, GL_RED, GL_UNSIGNED_BYTE},
    {GL_R16, GL_RED, GL_UNSIGNED_SHORT},
    {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0},
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0},
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0},
    {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT},
    {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8},
    {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 0},
    {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0},
    {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0},
    {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0},
    {GL_COMPRESSED_RGB8_ETC2, GL_COMPRESSED_RGB8_ETC2, 0},
    {GL_COMPRESSED_SRGB8_ETC2, GL_COMPRESSED_SRGB8_ETC2, 0},
};

constexpr uint32 kTextureTargets[TextureType::NumTextureTypes] = {
    GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_3D, GL_TEXTURE_2D_ARRAY, GL_TEXTURE_EXTERNAL_OES,
    GL_TEXTURE_RECTANGLE,
};

// Follows GL's own face order, +X, -X, +Y, -Y, +Z, -Z, in which the enumeration values are
// consecutive.
constexpr uint32 kCubeFaces[6] = {
    GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_Y,
    GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z,
};

// The first two rows ignore mipmaps, and they are the only ones GL accepts as a magnification
// filter. The mipmap rows work for minification only.
constexpr uint32 kFilterModes[TextureFilterMode::NumTextureFilterModes] = {
    GL_NEAREST, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_NEAREST,
    GL_LINEAR_MIPMAP_LINEAR,
};

constexpr uint32 kWrapModes[TextureWrapMode::NumTextureWrapModes] = {GL_CLAMP_TO_EDGE, GL_REPEAT,
                                                                     GL_MIRRORED_REPEAT};
constexpr uint32 kUsages[Usage::NumUsages] = {GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_STREAM_DRAW};
// Keeps strips as they are, for draw calls. The third row is GL_LINE_STRIP here but GL_LINES in
// kPrimModes.
constexpr uint32 kPrimTypes[PrimitiveType::NumPrimitiveTypes] = {GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES,
                                                                  GL_TRIANGLE_STRIP};
// Strips are reduced to the primitive they consist of, which leaves only points, lines and
// triangles. Those are the three modes that glBeginTransformFeedback accepts.
constexpr uint32 kPrimModes[PrimitiveType::NumPrimitiveTypes] = {GL_POINTS, GL_LINES, GL_LINES, GL_TRIANGLES,
                                                                  GL_TRIANGLES};

// Component count, component type, normalized flag. The flag decides what the shader sees: an
// unsigned byte of 255 arrives as 255.0 without it and as 1.0 with it. The last row packs all four
// components into one 32-bit word, so its count is still 4.
constexpr glTypes::vertexAttr kVertexAttrs[VertexFormat::NumVertexFormats] = {
    {1, GL_FLOAT, false}, {2, GL_FLOAT, false}, {3, GL_FLOAT, false}, {4, GL_FLOAT, false},
    {4, GL_BYTE, false},  {4, GL_BYTE, true},   {4, GL_UNSIGNED_BYTE, false}, {4, GL_UNSIGNED_BYTE, true},
    {2, GL_SHORT, false}, {2, GL_SHORT, true},  {4, GL_SHORT, false}, {4, GL_SHORT, true},
    {4, GL_UNSIGNED_INT_2_10_10_10_REV, true},
};

}  // namespace

// Eight rows, so valid codes run from 0 to 7 and fit in three bits.
const uint32 glTypes::CompareFuncs[Oryol::CompareFunc::NumCompareFuncs] = {
    GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS,
};
const uint32 glTypes::StencilOps[Oryol::StencilOp::NumStencilOps] = {
    GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP,
};
// Fifteen rows, codes 0 to 14. The four constant factors at the end take their value from the
// colour set with glBlendColor.
const uint32 glTypes::BlendFactors[Oryol::BlendFactor::NumBlendFactors] = {
    GL_ZERO,           GL_ONE,           GL_SRC_COLOR,           GL_ONE_MINUS_SRC_COLOR,
    GL_SRC_ALPHA,      GL_ONE_MINUS_SRC_ALPHA, GL_DST_COLOR,     GL_ONE_MINUS_DST_COLOR,
    GL_DST_ALPHA,      GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE, GL_CONSTANT_COLOR,
    GL_ONE_MINUS_CONSTANT_COLOR, GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA,
};
// Subtract is source minus destination, reverse subtract is destination minus source.
const uint32 glTypes::BlendOps[BlendOperation::NumBlendOperations] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT,
                                                                     GL_FUNC_REVERSE_SUBTRACT};
const uint32 glTypes::Faces[Oryol::Face::NumFaceCodes] = {GL_FRONT, GL_BACK, GL_FRONT_AND_BACK};

uint32 glTypes::asGLTexImageFormat(PixelFormat::Code c) {
  if (!PixelFormat::IsValid(c)) o_error("glTypes::asGLTexImageFormat(): invalid param!\n");
  return kPixelFormats[c].internal;
}

// For a compressed format this gives the compressed format itself, which is what
// glCompressedTexSubImage2D expects as its format argument.
uint32 glTypes::asGLTexImageTransferFormat(PixelFormat::Code c) {
  if (!PixelFormat::IsValid(c)) o_error("glTypes::asGLTexImageFormat(): invalid param!\n");
  return kPixelFormats[c].transfer;
}

// Rejects compressed formats as well, since their type is 0, so callers have to branch on
// compression before asking. The validity test comes first because it guards the table read behind
// it.
uint32 glTypes::asGLTexImageType(PixelFormat::Code c) {
  if (!PixelFormat::IsValid(c) || kPixelFormats[c].type == 0) o_error("glTypes::asGLTexImageType(): invalid param!\n");
  return kPixelFormats[c].type;
}

// Takes only the two depth formats; a colour format is an error even though the table above has a
// row for it. The default branch returns nothing and relies on o_error not coming back, as in the
// other switches here.
uint32 glTypes::asGLRenderbufferFormat(PixelFormat::Code c) {
  switch (c) {
    case PixelFormat::D16: return GL_DEPTH_COMPONENT16;
    case PixelFormat::D24S8: return GL_DEPTH24_STENCIL8;
    default: o_error("glTypes::asGLRenderbufferFormat(): invalid param!\n");
  }
}

uint32 glTypes::asGLTextureTarget(TextureType::Code c) {
  if (c < 0 || c >= TextureType::NumTextureTypes) o_error("glTypes::asGLTextureTarget(): invalid param!\n");
  return kTextureTargets[c];
}

// Reports no error: indices 0 to 4 are read from the table, and 5 as well as anything out of range
// gives the negative Z face.
uint32 glTypes::asGLCubeFaceTarget(int32 faceIndex) {
  return (faceIndex >= 0 && faceIndex < 5) ? kCubeFaces[faceIndex] : GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
}

uint32 glTypes::asGLTexFilterMode(TextureFilterMode::Code c) {
  if (c < 0 || c >= TextureFilterMode::NumTextureFilterModes) o_error("glTypes::asGLTexFilterMode(): invalid param!\n");
  return kFilterModes[c];
}

uint32 glTypes::asGLTexWrapMode(TextureWrapMode::Code c) {
  if (c < 0 || c >= TextureWrapMode::NumTextureWrapModes) o_error("glTypes::asGLTexWrapMode(): invalid param!\n");
  return kWrapModes[c];
}

uint32 glTypes::asGLBufferUsage(Usage::Code c) {
  if (c < 0 || c >= Usage::NumUsages) o_error("glTypes::asGLBufferUsage(): invalid param!\n");
  return kUsages[c];
}

// IndexType::None ends in the error branch, so a mesh without indices must not get here.
uint32 glTypes::asGLIndexType(IndexType::Code c) {
  switch (c) {
    case IndexType::Index16: return GL_UNSIGNED_SHORT;
    case IndexType::Index32: return GL_UNSIGNED_INT;
    default: o_error("glTypes::asGLIndexType(): invalid param!\n");
  }
}

uint32 glTypes::asGLPrimitiveType(PrimitiveType::Code c) {
  if (c < 0 || c >= PrimitiveType::NumPrimitiveTypes) o_error("glTypes::asGLPrimitiveType(): invalid param!\n");
  return kPrimTypes[c];
}

// Differs from asGLPrimitiveType only for the two strip types.
uint32 glTypes::asGLPrimitiveMode(PrimitiveType::Code c) {
  if (c < 0 || c >= PrimitiveType::NumPrimitiveTypes) o_error("glTypes::asGLPrimitiveMode(): invalid param!\n");
  return kPrimModes[c];
}

uint32 glTypes::asGLShaderType(ShaderStage::Code c) {
  switch (c) {
    case ShaderStage::VertexShader: return GL_VERTEX_SHADER;
    case ShaderStage::FragmentShader: return GL_FRAGMENT_SHADER;
    default: o_error("glTypes::asGLShaderType(): invalid param!\n");
  }
}

// Returns a copy of the row: code 7, for example, gives four normalized unsigned bytes. Stride and
// offset are not part of it, as they depend on the vertex layout.
glTypes::vertexAttr glTypes::asGLVertexAttr(VertexFormat::Code c) {
  if (c < 0 || c >= VertexFormat::NumVertexFormats) o_error("VertexFormat::ByteSize() called with invalid format!\n");
  return kVertexAttrs[c];
}

}  // namespace _priv
}  // namespace Oryol
