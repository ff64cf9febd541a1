/*
 * Runs each frame through the Huelift handle and draws the handle's result, or the input while
 * there is none. UpdateTextures checks the size, has constructHuelift bring the handle up to date,
 * processes the pass and records in lastIssue_ why a frame was not enhanced. Setters only note a
 * request, which takes effect at the next frame that fits.
 */
#include "Filters/ColorAdjustment/HueliftFilter.h"

#include "Filters/ColorAdjustment/HandleFilterSupport.h"
#include "Filters/FilterObject/FilterPrograms.h"
#include "llog/llog.h"

namespace orxrender {

HueliftFilter::HueliftFilter() : holder_(std::make_unique<Holder>()) { holder_->handle.copyMode_ = 1; }

HueliftFilter::~HueliftFilter() { holder_.reset(); }

void HueliftFilter::SetCopyMode(int32_t mode) {
  RequestDirectCopy(mode, holder_->handle.copyMode_, holder_->handle.inited_);
}

void HueliftFilter::constructHuelift(int width, int height) {
  HueliftHandle& h = holder_->handle;
  // Init runs only if something it depends on has changed: size, mode, copy mode, version, or
  // inited_ cleared by SetCopyMode.
  if (h.inited_ && width == h.GetWidth() && height == h.GetHeight() && int32_t(h.mode_) == holder_->requestedMode &&
      h.copyMode_ == expectedCopyMode_ && h.GetVersion() == version) {
    return;
  }
  // The mode has to be in the handle before Init, which does not receive it as an argument.
  h.mode_ = HueliftMode(holder_->requestedMode);
  if (!h.Init(appContext_, width, height, version)) LLOG(ERROR) << "initResult failed";
}

void HueliftFilter::UpdateTextures(const std::vector<Oryol::Id>& textures,
                                   const std::vector<Oryol::PooledPass*>& passes) {
  int width = 0, height = 0;
  // With an empty list lastIssue_ keeps the text of the frame before.
  if (!HandleInputSize(gfx(), textures, passes, width, height)) return;
  if (CheckHandleSize(width, height) == HandleSize::Fits) {
    constructHuelift(width, height);
    const bool processed = holder_->handle.Process(gfx(), textures.front(), passes);
    lastIssue_ = processed ? std::string() : "a result of the Huelift modules (mode " +
                                                 std::to_string(int32_t(holder_->handle.mode_)) + "; see the log)";
  } else {
    lastIssue_ = HandleSizeIssue(width, height) + " of even size";
  }
  FilterObject::UpdateTextures(textures);
}

void HueliftFilter::SetInputTexture(const Oryol::Id& texture) {
  drawState_.FSTexture[0] = holder_->handle.HasResult() ? holder_->handle.ResultTexture() : texture;
}

Oryol::ShaderSetup HueliftFilter::GetShaderSetup() { return HueliftProgram::Setup(); }


}  // namespace orxrender
