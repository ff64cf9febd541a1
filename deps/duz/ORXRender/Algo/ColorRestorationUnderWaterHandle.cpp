/*
 * Opens the underwater correction module for a frame size and gives the pipeline a step that runs
 * it on BGRA images; Process passes frames through that step and reports success regardless of the
 * outcome.
 */
#include "Algo/ColorRestorationUnderWaterHandle.h"

#include <sstream>

#include "llog/llog.h"

namespace orxrender {

bool ColorRestorationUnderWaterHandle::Init(Oryol::AppContext* context, int width, int height) {
  if (inited_ && width == GetWidth() && height == GetHeight()) return true;
  const int32_t computeType = firstComputeType(rir::UnderwaterCorrection2::GetComputeTypes());
  const bool rebuilt = rebuild(context, width, height, computeType, [&]() -> FrameStep {
    underWaterCorrection_ = std::make_shared<rir::UnderwaterCorrection2>();
    const rir::Status status = underWaterCorrection_->Open(width, height, rir::ComputeType(computeType));
    if (!status.ok()) {
      std::ostringstream name;
      rir::PrintComputeType(name, computeType);
      LLOG(ERROR) << "UnderwaterCorrection2 Open failed. Width:" << width << " Height:" << height
                  << " ComputeType:" << name.str();
      return nullptr;
    }
    underWaterCorrection_->SetPixelFormat(rir::kPixelBGRA32);
    // The step holds its own shared pointer, so its module outlives a later change of the member.
    auto module = underWaterCorrection_;
    return BgraModuleStep([module](const cv::Mat& in, cv::Mat& out) {
      const rir::Status s = module->ProcessVideoFrame(in, out);
      // kEagain gets no line here, but the code still goes back to the pipeline.
      if (!s.ok() && s.code != rir::kEagain) LLOG(ERROR) << "underwater status:" << s.ToString();
      return s.code;
    });
  });
  if (!rebuilt) return false;
  // Set even when the module did not open, so frames of the same size do not repeat the failing
  // open.
  inited_ = true;
  return true;
}

bool ColorRestorationUnderWaterHandle::Process(Oryol::Gfx*, const Oryol::Id& inputTexture,
                                               const std::vector<Oryol::PooledPass*>& passes) {
  processFrame(inputTexture, passes, [](int32_t code) {
    LLOG(ERROR) << "underWaterCorrection_.ProcessVideoFrame failed. errorString:" << rir::Status(code).ToString();
  });
  return true;
}

}  // namespace orxrender
