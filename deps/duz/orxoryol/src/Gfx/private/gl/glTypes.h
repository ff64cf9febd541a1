#pragma once
// Conversions from the engine's codes to OpenGL enumerations. Codes outside
// a table are programming errors (fatal report), except the render-state
// tables indexed straight from the packed state words.
#include "Core/Types.h"
#include "Gfx/GfxTypes.h"

namespace Oryol {
namespace _priv {

class glTypes {
 public:
  struct vertexAttr {
    int32 count;
    uint32 type;
    bool normalized;
  };

  static uint32 asGLTexImageFormat(PixelFormat::Code c);  // sized internal format
  static uint32 asGLTexImageTransferFormat(PixelFormat::Code c);  // upload/read-back format
  static uint32 asGLTexImageType(PixelFormat::Code c);
  static uint32 asGLRenderbufferFormat(PixelFormat::Code c);
  static uint32 asGLTextureTarget(TextureType::Code c);
  static uint32 asGLCubeFaceTarget(int32 faceIndex);
  static uint32 asGLTexFilterMode(TextureFilterMode::Code c);
  static uint32 asGLTexWrapMode(TextureWrapMode::Code c);
  static uint32 asGLBufferUsage(Usage::Code c);
  static uint32 asGLIndexType(IndexType::Code c);
  static uint32 asGLPrimitiveType(PrimitiveType::Code c);
  static uint32 asGLPrimitiveMode(PrimitiveType::Code c);
  static uint32 asGLShaderType(ShaderStage::Code c);
  static vertexAttr asGLVertexAttr(VertexFormat::Code c);

  // Indexed by the packed render-state fields; not checked.
  static const uint32 CompareFuncs[Oryol::CompareFunc::NumCompareFuncs];
  static const uint32 StencilOps[Oryol::StencilOp::NumStencilOps];
  static const uint32 BlendFactors[Oryol::BlendFactor::NumBlendFactors];
  static const uint32 BlendOps[BlendOperation::NumBlendOperations];
  static const uint32 Faces[Oryol::Face::NumFaceCodes];
};

}  // namespace _priv
}  // namespace Oryol
