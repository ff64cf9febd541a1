#include "Algo/ColorRestorationUnderWaterHandle.h"

#include "llog/llog.h"

namespace orxrender {

bool ColorRestorationUnderWaterHandle::Init(Oryol::AppContext* context, int width, int height) {
  if (inited_ && width == GetWidth() && height == GetHeight()) return true;
  if (!rebuild(context, width, height)) return false;
  if (!stepOpen_) {
    LLOG(ERROR) << "UnderwaterCorrection2 Open failed. Width:" << width << " Height:" << height
                << " ComputeType:" << "cpu";
  }
  inited_ = true;
  return true;
}

bool ColorRestorationUnderWaterHandle::Process(Oryol::Gfx*, const Oryol::Id& inputTexture,
                                               const std::vector<Oryol::PooledPass*>& passes) {
  processFrame(inputTexture, passes, [](int32_t code) {
    LLOG(ERROR) << "underWaterCorrection_.ProcessVideoFrame failed. errorString:" << StepStatusText(code);
  });
  return true;
}

}  // namespace orxrender
