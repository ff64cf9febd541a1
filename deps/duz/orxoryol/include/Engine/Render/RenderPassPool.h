#pragma once
// A small cache of offscreen render passes (an RGBA8 colour texture, with a
// 16-bit depth buffer when asked, and a pass over it), keyed by size, depth
// format, sample count and wrap mode. Passes handed out belong to the
// caller until it recycles them; a miss that needs a new pass first evicts
// the oldest free pass when the free list is full. Render thread only.
#include <vector>

#include "Core/AppContext.h"
#include "Core/Assertion.h"
#include "Gfx/Gfx.h"

namespace Oryol {

class PooledPass {
 public:
  Id pass;
  TextureSetup textureSetup;
  PassSetup passSetup;
  ResourceLabel label = ResourceLabels::Invalid;
  // The colour texture (what filters read as their input).
  Id texture;
};

class RenderPassPool {
 public:
  RenderPassPool(AppContext* ctx, int32 maxFreePasses) : appContext_(ctx), maxFreePasses(maxFreePasses) {}
  ~RenderPassPool() { Clear(); }
  RenderPassPool(const RenderPassPool&) = delete;
  RenderPassPool& operator=(const RenderPassPool&) = delete;

  PooledPass Obtain(int32 width, int32 height, bool withDepth, bool multisample, uint16 wrap) {
    const PixelFormat::Code depthFormat = withDepth ? PixelFormat::D16 : PixelFormat::InvalidPixelFormat;
    const int32 sampleCount = (multisample && gfx()->QueryFeature(GfxFeature::MSAARenderTargets)) ? 4 : 1;
    for (auto it = freePasses.begin(); it != freePasses.end(); ++it) {
      const TextureSetup& ts = it->textureSetup;
      if (ts.Width == width && ts.Height == height && ts.DepthFormat == depthFormat &&
          ts.SampleCount == sampleCount && ts.Sampler.WrapU == wrap && ts.Sampler.WrapV == wrap) {
        PooledPass found = *it;
        freePasses.erase(it);
        return found;
      }
    }
    if (static_cast<int32>(freePasses.size()) >= maxFreePasses && !freePasses.empty()) {
      if (freePasses.front().label != ResourceLabels::Invalid) gfx()->DestroyResources(freePasses.front().label);
      freePasses.erase(freePasses.begin());
    }
    Gfx* g = gfx();
    g->PushResourceLabel();
    PooledPass result;
    result.textureSetup = TextureSetup::RenderTarget2D(width, height, PixelFormat::RGBA8, depthFormat);
    result.textureSetup.Sampler.MinFilter = TextureFilterMode::Linear;
    result.textureSetup.Sampler.MagFilter = TextureFilterMode::Linear;
    result.textureSetup.Sampler.WrapU = wrap;
    result.textureSetup.Sampler.WrapV = wrap;
    result.textureSetup.SampleCount = sampleCount;
    result.texture = g->CreateResource(result.textureSetup);
    result.passSetup = PassSetup::From(result.texture, withDepth ? result.texture : Id::InvalidId());
    result.pass = g->CreateResource(result.passSetup);
    result.label = g->PopResourceLabel();
    return result;
  }

  void Recycle(const PooledPass& pass) { freePasses.push_back(pass); }

  void Clear() {
    for (const PooledPass& p : freePasses) {
      if (p.label != ResourceLabels::Invalid) gfx()->DestroyResources(p.label);
    }
    freePasses.clear();
  }

  Gfx* gfx() const {
    o_assert(this->appContext_);
    return appContext_->gfx();
  }

  int32 MaxFreePasses() const { return maxFreePasses; }
  const std::vector<PooledPass>& FreePasses() const { return freePasses; }

 private:
  AppContext* appContext_;
  int32 maxFreePasses;
  std::vector<PooledPass> freePasses;
};

}  // namespace Oryol
