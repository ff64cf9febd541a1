/*
 * Holds the input checks and the copy-mode rule that filters with an algorithm handle call before
 * they touch that handle. It keeps no state: results go back through return values and reference
 * parameters, and problems go to the log. The filter headers are included because the type test
 * needs the complete classes.
 */
#include "Filters/ColorAdjustment/HandleFilterSupport.h"

#include "Filters/ColorAdjustment/CartoonFilter.h"
#include "Filters/ColorAdjustment/ColorRestorationUnderWaterFilter.h"
#include "Filters/ColorAdjustment/HDRProFilter.h"
#include "Filters/ColorAdjustment/HueliftFilter.h"
#include "llog/llog.h"

namespace orxrender {

bool HandleInputSize(Oryol::Gfx* gfx, const std::vector<Oryol::Id>& textures,
                     const std::vector<Oryol::PooledPass*>& passes, int& width, int& height) {
  if (textures.empty() || passes.empty()) {
    LLOG(ERROR) << "Invalid RenderPassItems.";
    return false;
  }
  const Oryol::TextureSetup setup = gfx->QueryTextureSetup(textures.front());
  width = setup.Width;
  height = setup.Height;
  return true;
}

HandleSize CheckHandleSize(int width, int height) {
  // Size is tested before parity, so 127 x 127 counts as TooSmall and 129 x 128 as Odd; 128 x 128
  // fits.
  if (width < 128 || height < 128) {
    LLOG(WARNING) << "texture size too small." << " width:" << width << " height:" << height;
    return HandleSize::TooSmall;
  }
  if (width % 2 != 0 || height % 2 != 0) {
    LLOG(WARNING) << "texture size is not align to 2." << " width: " << width << " height:" << height;
    return HandleSize::Odd;
  }
  return HandleSize::Fits;
}

std::string HandleSizeIssue(int width, int height) {
  return "an input of at least 128 x 128 pixels (got " + std::to_string(width) + " x " + std::to_string(height) + ")";
}

// Goes by concrete type, so a new filter that needs its frame in a pass must be added to this
// list.
bool TakesFramePass(const FilterObject& filter) {
  return dynamic_cast<const HueliftFilter*>(&filter) != nullptr ||
         dynamic_cast<const ColorRestorationUnderWaterFilter*>(&filter) != nullptr ||
         dynamic_cast<const CartoonFilter*>(&filter) != nullptr || dynamic_cast<const HDRProFilter*>(&filter) != nullptr;
}

void RequestDirectCopy(int32_t requested, int32_t& handleCopyMode, bool& handleInited) {
  if (requested != 1) LLOG(ERROR) << "Windows/Linux only supports DIRECTLY_COPY mode.";
  // The flag is cleared only on a real change, so repeating the call does not force a rebuild each
  // time.
  if (handleCopyMode != 1) {
    handleCopyMode = 1;
    handleInited = false;
  }
}

}  // namespace orxrender
