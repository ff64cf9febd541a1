// A fixed 2-D look: "lookup_miss_etikate.png" through an inner LookupFilter
// (intensity 1). The outer filter begins the pass; the inner one draws.
#pragma once

#include <memory>

#include "Filters/ColorAdjustment/LookupFilter.h"

namespace orxrender {

class MissEtikateFilter : public FilterObject {
 public:
  MissEtikateFilter();
  ~MissEtikateFilter() override;
  std::string GetName() const override { return "MissEtikateFilter"; }
  std::string GetTypeTag() const override { return "MissEti"; }
  void SetInputTexture(const Oryol::Id& texture) override { inner_->SetInputTexture(texture); }
  void UpdateTextures(const std::vector<Oryol::Id>& textures) override { inner_->UpdateTextures(textures); }
  using FilterObject::UpdateTextures;
  void Draw(const FilterRect& rect) override { inner_->Draw(rect); }
  // Names the inner filter's image and gives it this filter's context; no
  // pipeline of its own.
  void InitResources() override;
  // Empty: the outer filter never draws with a program of its own.
  Oryol::ShaderSetup GetShaderSetup() override { return Oryol::ShaderSetup(); }
  std::string WhatIsMissing() const override { return inner_->WhatIsMissing(); }
  const LookupFilter& Inner() const { return *inner_; }

 private:
  std::unique_ptr<LookupFilter> inner_;
};

}  // namespace orxrender
