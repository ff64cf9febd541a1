// The cartoon look: the cartoon handle stylises each frame of at least
// 128 x 128 even pixels into its result buffer, which the filter draws
// opaque (the copy program with alpha forced to 1). Until the handle has a
// result the filter draws its input, opaque as well. Only direct copy runs
// here.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Algo/CartoonHandle.h"
#include "Filters/FilterObject/FilterObject.h"

namespace orxrender {

class CartoonFilter : public FilterObject {
 public:
  CartoonFilter();
  ~CartoonFilter() override;
  std::string GetName() const override { return "CartoonFilter"; }
  std::string GetTypeTag() const override { return "Cartoon"; }

  void SetCopyMode(int32_t mode);
  int32_t GetCopyMode() const { return handle_->copyMode_; }
  CartoonHandle& Handle() { return *handle_; }
  // What kept the last frame from being processed (a size the handle does
  // not take, a module that did not open or failed); empty before the
  // first frame and after a processed one.
  std::string WhatIsMissing() const override { return lastIssue_; }

  using FilterObject::UpdateTextures;
  void UpdateTextures(const std::vector<Oryol::Id>& textures, const std::vector<Oryol::PooledPass*>& passes) override;
  void SetInputTexture(const Oryol::Id& texture) override;
  void ApplyUniforms() override;
  Oryol::ShaderSetup GetShaderSetup() override;

 private:
  std::string lastIssue_;
  std::unique_ptr<CartoonHandle> handle_;
  // x > 0: the alpha becomes y.
  float alphaOverride_[4] = {1.0f, 1.0f, 0.0f, 0.0f};
};

}  // namespace orxrender
