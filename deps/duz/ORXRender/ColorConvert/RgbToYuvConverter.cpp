/*
 * Packs a picture's luma and chroma into one RGBA8 target with two draws of the same quad. Init
 * derives the colour coefficients and the vertical orientation from the constructor's arguments,
 * then creates one mesh and a pipeline per plane. SetInputTexture gives both passes the same
 * source, and Convert places them in separate viewport regions. Init has to come before Convert,
 * which reads the blocks and draw states it prepared.
 */
#include "ColorConvert/RgbToYuvConverter.h"

#include <cstring>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "ColorConvert/ColorConverter.h"
#include "ColorConvert/ColorMatrices.h"
#include "ColorConvert/Programs/ConverterPrograms.h"
#include "Core/Assertion.h"

namespace orxrender {

using namespace Oryol;

RgbToYuvConverter::RgbToYuvConverter(int32_t range, int32_t outputFormat, int32_t width, int32_t height,
                                     bool sourceFlipFlag, bool lumaFirst)
    : range_(range),
      outputFormat_(outputFormat),
      width_(width),
      height_(height),
      sourceFlipFlag(sourceFlipFlag),
      lumaFirst(lumaFirst) {}

RgbToYuvConverter::~RgbToYuvConverter() {
  if (label_ != ResourceLabels::Invalid && appContext_) gfx()->DestroyResources(label_);
}

Gfx* RgbToYuvConverter::gfx() const {
  o_assert(this->appContext_);
  return appContext_->gfx();
}

void RgbToYuvConverter::Init(AppContext* appContext) {
  appContext_ = appContext;
  blocks_.reset(new Blocks());
  // Size components not assigned below stay 0, as do the coefficients when the range is neither 0
  // nor 1.
  std::memset(blocks_.get(), 0, sizeof(Blocks));
  const glm::mat4 identity(1.0f);
  std::memcpy(blocks_->yVs.transform, glm::value_ptr(identity), 64);
  std::memcpy(blocks_->uvVs.transform, glm::value_ptr(identity), 64);
  if (range_ == 0 || range_ == 1) {
    const bool video = range_ == 0;
    // Scale and offset squeeze full-range values into video range: white gives Y = 0.8588 + 0.0627
    // = 0.9216, or 235 of 255, and black gives 16.
    const float ys = video ? 0.85882354f : 1.0f;
    const float cs = video ? 0.8784314f : 1.0f;
    const float yOff = video ? 0.0627451f : 0.0f;
    const float cOff = video ? 0.50196081f : 0.5f;
    for (int k = 0; k < 3; k++) {
      blocks_->yFs[k] = kRgbToY[k] * ys;
      blocks_->uvFs[k] = kRgbToU[k] * cs;
      // U's weights and offset fill the first vec4, V's the second, hence the start at index 4.
      blocks_->uvFs[4 + k] = kRgbToV[k] * cs;
    }
    blocks_->yFs[3] = yOff;
    blocks_->uvFs[3] = cOff;
    blocks_->uvFs[7] = cOff;
    glm::mat4 transform = identity;
    // Equal flags, both true or both false, mirror y; differing flags keep the identity.
    if (sourceFlipFlag == lumaFirst) transform = glm::scale(identity, glm::vec3(1.0f, -1.0f, 1.0f));
    std::memcpy(blocks_->yVs.transform, glm::value_ptr(transform), 64);
    std::memcpy(blocks_->uvVs.transform, glm::value_ptr(transform), 64);
    blocks_->yVs.size[0] = float(width_);
    blocks_->uvVs.size[0] = float(width_);
    blocks_->uvVs.size[1] = float(height_);
  }
  Gfx* g = gfx();
  // Everything created up to the pop shares one label, so the destructor frees both passes'
  // resources in one call.
  g->PushResourceLabel();
  const Id mesh = convert_detail::CreateQuadMesh(g, false);
  const Id yShader = g->CreateResource(RGBToYUV_YPlnaeProgram::Setup());
  const Id uvShader = g->CreateResource(RGBToYUV_UVPlnaeProgram::Setup());
  yState_.Mesh[0] = mesh;
  uvState_.Mesh[0] = mesh;
  yState_.Pipeline = convert_detail::CreateQuadPipeline(g, yShader);
  uvState_.Pipeline = convert_detail::CreateQuadPipeline(g, uvShader);
  label_ = g->PopResourceLabel();
}

void RgbToYuvConverter::SetInputTexture(const Id& texture) {
  yState_.FSTexture[0] = texture;
  uvState_.FSTexture[0] = texture;
}

void RgbToYuvConverter::SetInputTexture(const std::vector<Id>& textures) {
  // Only the first texture is used; an empty list keeps the previous input.
  if (!textures.empty()) SetInputTexture(textures.front());
}

void RgbToYuvConverter::Convert() {
  Gfx* g = gfx();
  // One RGBA pixel stores four bytes, so a 1920-wide row takes 480 pixels. The division truncates,
  // so the width must be a multiple of 4.
  const int32 w4 = width_ / 4;
  const uint32_t vsHash = convert_detail::BlockHash("VSParam", 5);
  auto yPass = [&](int32 y0) {
    g->ApplyViewPort(0, y0, w4, height_, false);
    g->ApplyDrawState(yState_);
    g->ApplyUniformBlock(ShaderStage::VertexShader, 0, vsHash, &blocks_->yVs, 80);
    g->ApplyUniformBlock(ShaderStage::FragmentShader, 0, convert_detail::BlockHash("FSParam", 1), blocks_->yFs, 16);
    g->Draw(0);
  };
  auto uvPass = [&](int32 y0) {
    // Half the rows at the same width: 960 UV pairs also fill 1920 bytes.
    g->ApplyViewPort(0, y0, w4, height_ / 2, false);
    g->ApplyDrawState(uvState_);
    g->ApplyUniformBlock(ShaderStage::VertexShader, 0, vsHash, &blocks_->uvVs, 80);
    g->ApplyUniformBlock(ShaderStage::FragmentShader, 0, convert_detail::BlockHash("FSParam", 2), blocks_->uvFs, 32);
    g->Draw(0);
  };
  // The regions must abut for a contiguous read-back. At height 1080, luma first puts Y at rows
  // 0..1079 and UV at 1080..1619; otherwise UV takes 0..539 and Y starts at 540.
  if (lumaFirst) {
    yPass(0);
    uvPass(height_);
  } else {
    uvPass(0);
    yPass(height_ / 2);
  }
}

}  // namespace orxrender
