/*
 * Opens the cartoon module for a frame size and gives the pipeline a step that runs it on BGRA
 * images; Process passes frames through that step and logs its failure codes.
 */
#include "Algo/CartoonHandle.h"

#include "llog/llog.h"

namespace orxrender {

bool CartoonHandle::Init(Oryol::AppContext* context, int width, int height) {
  if (inited_ && width == GetWidth() && height == GetHeight()) return true;
  const int32_t computeType = firstComputeType(rir::CartoonStyle::GetComputeTypes());
  rir::Status openStatus;
  const bool rebuilt = rebuild(context, width, height, computeType, [&]() -> FrameStep {
    cartoon_ = std::make_shared<rir::CartoonStyle>();
    openStatus = cartoon_->open(computeType);
    if (!openStatus.ok()) return nullptr;
    cartoon_->setPixelFormat(rir::kPixelBGRA32);
    // The step holds its own shared pointer, so its module stays alive even after a rebuild
    // replaces cartoon_.
    auto module = cartoon_;
    return BgraModuleStep([module](const cv::Mat& in, cv::Mat& out) { return module->CartoonFrame(in, &out).code; });
  });
  if (!rebuilt) return false;
  if (!stepOpen_) {
    // Without a failed open it was the size (logged by the rebuild).
    if (!openStatus.ok()) LLOG(ERROR) << "Cartoon open failed. errorInfo:" << openStatus.ToString();
    // Cleared so that the size test at the top cannot accept a handle without a step.
    inited_ = false;
    return false;
  }
  inited_ = true;
  return true;
}

bool CartoonHandle::Process(Oryol::Gfx*, const Oryol::Id& inputTexture,
                            const std::vector<Oryol::PooledPass*>& passes) {
  return processFrame(inputTexture, passes, [](int32_t code) {
    LLOG(ERROR) << "Cartoon process failed. errorInfo:" << rir::Status(code).ToString();
  });
}

}  // namespace orxrender
