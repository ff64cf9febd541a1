/*
 * Passes the first input texture through the underwater handle and draws the outcome with a copy
 * program. UpdateTextures prepares the handle, processes the frame and notes a failure for
 * WhatIsMissing; SetInputTexture then picks the handle's result or, failing that, the input.
 */
#include "Filters/ColorAdjustment/ColorRestorationUnderWaterFilter.h"

#include "Filters/ColorAdjustment/HandleFilterSupport.h"
#include "Filters/FilterObject/FilterPrograms.h"
#include "llog/llog.h"

namespace orxrender {

ColorRestorationUnderWaterFilter::ColorRestorationUnderWaterFilter()
    : handle_(std::make_unique<ColorRestorationUnderWaterHandle>()) {
  handle_->copyMode_ = 1;
}

ColorRestorationUnderWaterFilter::~ColorRestorationUnderWaterFilter() { handle_.reset(); }

void ColorRestorationUnderWaterFilter::SetCopyMode(int32_t mode) {
  RequestDirectCopy(mode, handle_->copyMode_, handle_->inited_);
}

void ColorRestorationUnderWaterFilter::UpdateTextures(const std::vector<Oryol::Id>& textures,
                                                      const std::vector<Oryol::PooledPass*>& passes) {
  int width = 0, height = 0;
  if (!HandleInputSize(gfx(), textures, passes, width, height)) return;
  // Tests against TooSmall instead of Fits, which lets odd sizes through. Init below runs even for
  // a size that is too small, and its outcome is judged through the result count.
  const bool process = CheckHandleSize(width, height) != HandleSize::TooSmall;
  handle_->Init(appContext_, width, height);
  if (process) {
    // An unchanged count after Process means that this frame produced no new result.
    const int before = handle_->ResultCount();
    handle_->Process(gfx(), textures.front(), passes);
    lastIssue_ = handle_->ResultCount() != before ? std::string()
                                                   : "a result of the underwater correction (see the log)";
  } else {
    lastIssue_ = HandleSizeIssue(width, height);
  }
  FilterObject::UpdateTextures(textures);
}

void ColorRestorationUnderWaterFilter::SetInputTexture(const Oryol::Id& texture) {
  if (!handle_->HasResult()) {
    drawState_.FSTexture[0] = texture;
    return;
  }
  const Oryol::Id result = handle_->ResultBuffer()->GetOryolID();
  if (!result.IsValid()) LLOG(ERROR) << "false: the result buffer has no texture";
  // An invalid result id falls back to the input, so the draw still has a texture to sample.
  drawState_.FSTexture[0] = result.IsValid() ? result : texture;
}

Oryol::ShaderSetup ColorRestorationUnderWaterFilter::GetShaderSetup() { return HueliftProgram::Setup(); }


}  // namespace orxrender
