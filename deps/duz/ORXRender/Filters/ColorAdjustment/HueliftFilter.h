// Colour enhancement of every rendered frame by the Huelift handle
// (enhancement, denoising or both by mode), drawn with a plain copy of the
// handle's result; until the handle has a result (first frames below 128
// pixels, a failed Init, a module that did not open) the input is drawn.
//
// Inputs below 128 pixels either way or of odd size are not processed (a
// warning each frame). Only direct copy (copy mode 1) runs here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Algo/HueliftHandle.h"
#include "Filters/FilterObject/FilterObject.h"

namespace orxrender {

class HueliftFilter : public FilterObject {
 public:
  HueliftFilter();
  ~HueliftFilter() override;
  std::string GetName() const override { return "HueliftFilter"; }
  std::string GetTypeTag() const override { return "Huelift"; }

  // The requested mode (1 after construction); the handle takes it at the
  // next frame of valid size. The getter gives the mode the handle runs.
  void SetMode(int32_t mode) { holder_->requestedMode = mode; }
  int32_t GetMode() const { return int32_t(holder_->handle.mode_); }
  void SetCopyMode(int32_t mode);
  int32_t GetCopyMode() const { return holder_->handle.copyMode_; }
  HueliftHandle& Handle() { return holder_->handle; }
  // What kept the last frame from being enhanced (a size the handle does
  // not take, a module that did not open or failed); empty before the
  // first frame and after an enhanced one.
  std::string WhatIsMissing() const override { return lastIssue_; }

  using FilterObject::UpdateTextures;
  // Processes the first input when its size fits, then draws the current
  // result (or the input while there is none).
  void UpdateTextures(const std::vector<Oryol::Id>& textures, const std::vector<Oryol::PooledPass*>& passes) override;
  void SetInputTexture(const Oryol::Id& texture) override;
  Oryol::ShaderSetup GetShaderSetup() override;

  // The single-image HDR algorithm version (1 or 2), set before the first
  // frame.
  int32_t version = 1;
  // How the owner uses the filter: 0 unset, 1 photo, 2 video.
  int32_t mediaOption = 0;

 private:
  void constructHuelift(int width, int height);

  struct Holder {
    HueliftHandle handle;
    int32_t requestedMode = 1;
  };
  std::unique_ptr<Holder> holder_;
  int32_t expectedCopyMode_ = 1;
  std::string lastIssue_;
};

}  // namespace orxrender
