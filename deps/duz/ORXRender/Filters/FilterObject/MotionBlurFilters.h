// Mixing frames over time: MotionBlurFilter mixes the current frame over an
// accumulated result its user hands in; MotionBlurProFilter keeps its own
// history (the previous output, copied into a GPU buffer after each draw)
// and mixes each new frame into it. With the weight set to 1 and then
// w -> w / (w + 1) per frame, the output is the running mean since then.
#pragma once

#include <memory>

#include "Algo/AccelerationBuffer.h"
#include "Filters/FilterObject/FilterObject.h"

namespace orxrender {

class MotionBlurFilter : public FilterObject {
 public:
  std::string GetName() const override { return "MotionBlurFilter"; }
  std::string GetTypeTag() const override { return "AlphaBlend"; }
  // The current frame's weight: 1 gives it exactly, 0 the accumulated
  // result (alpha included); not range-checked.
  void SetWeight(float weight) { params_[0] = weight; }
  float GetWeight() const { return params_[0]; }
  void SetInputTexture(const Oryol::Id& texture) override { drawState_.FSTexture[0] = texture; }
  void SetBackgroundTexture(const Oryol::Id& texture) { drawState_.FSTexture[1] = texture; }
  void ApplyUniforms() override;
  Oryol::ShaderSetup GetShaderSetup() override;

 private:
  float params_[4] = {0, 0, 0, 0};
};

class MotionBlurProFilter : public FilterObject {
 public:
  std::string GetName() const override { return "MotionBlurProFilter"; }
  std::string GetTypeTag() const override { return "MotionBlurPro"; }
  bool NeedsFullFrame() const override { return true; }
  void SetWeight(float weight);
  float GetWeight() const { return weight_; }
  // The next Render draws the current frame alone.
  void Reset() { reset_ = true; }
  bool IsReset() const { return reset_; }
  // A new input size makes a new history buffer (the reset flag stays).
  void UpdateTextures(const std::vector<Oryol::Id>& textures, const std::vector<Oryol::PooledPass*>& passes) override;
  using FilterObject::UpdateTextures;
  // Slot 0 the frame, slot 1 the history.
  void SetInputTexture(const Oryol::Id& texture) override;
  // Draws, then copies the first target (the default framebuffer for none)
  // into the history without waiting for the GPU.
  void Render(const FilterRect& rect, const std::vector<Oryol::PooledPass*>& targets) override;
  void ApplyUniforms() override;
  Oryol::ShaderSetup GetShaderSetup() override;
  const std::shared_ptr<AccelerationBuffer>& History() const { return history_; }
  float WeightInUse() const { return block_[0]; }

 private:
  std::shared_ptr<AccelerationBuffer> history_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  float weight_ = 0.5f;
  bool reset_ = true;
  float block_[4] = {0, 0, 0, 0};
};

}  // namespace orxrender
