/*
 * Draws a full-viewport quad that turns two rectangle textures into RGBA through the colour
 * matrix. Init builds the mesh, program and pipeline under one resource label and fills the
 * uniform blocks; SetInputTextures then binds the planes and fits the quad to their size. Draw
 * submits that stored state, so it can be repeated without setting the inputs again.
 */
#include "ColorConvert/OpenGLTextureRectNV12ToRgbConverter.h"

#include <cstring>

#include <glm/gtc/type_ptr.hpp>

#include "ColorConvert/Programs/ConverterPrograms.h"
#include "Media/ColorFormat.h"

namespace orxrender {

using namespace Oryol;

OpenGLTextureRectNV12ToRgbConverter::OpenGLTextureRectNV12ToRgbConverter(const glm::mat4& matrix, float chromaOffset)
    : ColorConverter(RGBA8, TextureType::TextureRectangle, true, matrix, chromaOffset) {}

OpenGLTextureRectNV12ToRgbConverter::~OpenGLTextureRectNV12ToRgbConverter() {
  // The label is set last in Init, so a converter that was never initialised has nothing to
  // destroy.
  if (label_ != ResourceLabels::Invalid && appContext_) gfx()->DestroyResources(label_);
}

void OpenGLTextureRectNV12ToRgbConverter::Init(AppContext* appContext) {
  ColorConverter::Init(appContext);
  blocks_.reset(new Blocks());
  const glm::mat4 identity(1.0f);
  std::memcpy(blocks_->vs, glm::value_ptr(identity), 64);
  std::memcpy(blocks_->fs, glm::value_ptr(matrix_), 64);
  Gfx* g = gfx();
  g->PushResourceLabel();
  // Dynamic, because SetInputTextures rewrites the vertices.
  drawState_.Mesh[0] = convert_detail::CreateQuadMesh(g, true);
  const Id shader = g->CreateResource(NV12RectToRGBProgram::Setup());
  drawState_.Pipeline = convert_detail::CreateQuadPipeline(g, shader);
  label_ = g->PopResourceLabel();
}

void OpenGLTextureRectNV12ToRgbConverter::SetInputTextures(const std::vector<Id>& textures, int32_t width,
                                                           int32_t height) {
  // The initial 1 x 1 matches the new mesh. A first 1920 x 1080 input writes those extents;
  // repeating that size skips the upload.
  if (width != width_ || height != height_) {
    width_ = width;
    height_ = height;
    float vertices[convert_detail::kQuadFloats];
    convert_detail::QuadVertices(float(width), float(height), vertices);
    gfx()->UpdateVertices(drawState_.Mesh[0], vertices, int32(sizeof(vertices)));
    vertexUpdates_++;
  }
  // Extra ids are ignored, and a shorter list leaves the remaining slots as they were.
  for (size_t i = 0; i < 2 && i < textures.size(); i++) drawState_.FSTexture[i] = textures[i];
}

void OpenGLTextureRectNV12ToRgbConverter::Draw() {
  Gfx* g = gfx();
  g->ApplyDrawState(drawState_);
  // Blocks follow the draw state, which selects their program; 64 bytes are the four vec4 in the
  // hash.
  g->ApplyUniformBlock(ShaderStage::VertexShader, 0, convert_detail::BlockHash("VSParam", 4), blocks_->vs, 64);
  g->ApplyUniformBlock(ShaderStage::FragmentShader, 0, convert_detail::BlockHash("FSParam", 4), blocks_->fs, 64);
  g->Draw(0);
}

std::shared_ptr<ColorConverter> OpenGLTextureRectNV12ToRgbConverterFactory::Create() {
  return std::make_shared<OpenGLTextureRectNV12ToRgbConverter>(matrix_, chromaOffset_);
}

}  // namespace orxrender
