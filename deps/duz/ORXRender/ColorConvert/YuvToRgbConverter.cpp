/*
 * Feeds the Y and chroma planes, a colour matrix and a chroma offset to a fragment program chosen
 * by the plane count, and draws a quad with it. Init has to come first, because it fills the
 * uniform blocks and builds the mesh and pipeline that Draw applies. SetInputTextures then puts
 * the plane ids into the same draw state, and the caller opens the render pass around Draw.
 */
#include "ColorConvert/YuvToRgbConverter.h"

#include <cstring>

#include <glm/gtc/type_ptr.hpp>

#include "ColorConvert/Programs/ConverterPrograms.h"
#include "Media/ColorFormat.h"

namespace orxrender {

using namespace Oryol;

YuvToRgbConverter::YuvToRgbConverter(int32_t outputFormat, int32_t inputTextureType, bool twoPlane,
                                     const glm::mat4& matrix, float chromaOffset)
    : ColorConverter(outputFormat, inputTextureType, twoPlane, matrix, chromaOffset) {}

YuvToRgbConverter::~YuvToRgbConverter() {
  // The label stays Invalid until Init reaches its end, so a converter that was never initialised
  // skips the engine call.
  if (label_ != ResourceLabels::Invalid && appContext_) gfx()->DestroyResources(label_);
}

void YuvToRgbConverter::Init(AppContext* appContext) {
  ColorConverter::Init(appContext);
  blocks_.reset(new Blocks());
  std::memset(blocks_.get(), 0, sizeof(Blocks));
  const glm::mat4 identity(1.0f);
  for (VSBlock* vs : {&blocks_->twoVs, &blocks_->threeVs}) std::memcpy(vs->transform, glm::value_ptr(identity), 64);
  for (FSBlock* fs : {&blocks_->twoFs, &blocks_->threeFs}) std::memcpy(fs->matrix, glm::value_ptr(identity), 64);
  Gfx* g = gfx();
  // Resources created between push and pop share one label, which lets the destructor release
  // mesh, shader and pipeline with a single call.
  g->PushResourceLabel();
  FSBlock& fs = twoPlane_ ? blocks_->twoFs : blocks_->threeFs;
  std::memcpy(fs.matrix, glm::value_ptr(matrix_), 64);
  fs.chromaOffset[0] = chromaOffset_;
  drawState_.Mesh[0] = convert_detail::CreateQuadMesh(g, false);
  const Id shader = g->CreateResource(twoPlane_ ? NV12ToRGBProgram::Setup() : YUV420PToRGBProgram::Setup());
  drawState_.Pipeline = convert_detail::CreateQuadPipeline(g, shader);
  label_ = g->PopResourceLabel();
}

void YuvToRgbConverter::SetInputTextures(const std::vector<Id>& textures, int32_t, int32_t) {
  const size_t planes = twoPlane_ ? 2 : 3;
  // A short list leaves the remaining slots at their earlier ids; surplus ids are ignored.
  for (size_t i = 0; i < planes && i < textures.size(); i++) drawState_.FSTexture[i] = textures[i];
}

void YuvToRgbConverter::Draw() {
  Gfx* g = gfx();
  const VSBlock& vs = twoPlane_ ? blocks_->twoVs : blocks_->threeVs;
  const FSBlock& fs = twoPlane_ ? blocks_->twoFs : blocks_->threeFs;
  g->ApplyDrawState(drawState_);
  g->ApplyUniformBlock(ShaderStage::VertexShader, 0, convert_detail::BlockHash("VSParam", 4), &vs, 64);
  // 80 bytes are 16 matrix floats plus 4 offset floats, of which Init sets the first and leaves
  // the others zero.
  g->ApplyUniformBlock(ShaderStage::FragmentShader, 0, convert_detail::BlockHash("FSParam", 5), &fs, 80);
  g->Draw(0);
}

std::shared_ptr<ColorConverter> YuvToRgbConverterFactory::Create() {
  return std::make_shared<YuvToRgbConverter>(RGBA8, inputTextureType_, twoPlane_, matrix_, chromaOffset_);
}

}  // namespace orxrender
