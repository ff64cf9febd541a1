/*
 * Runs a clip's frames through the cartoon effect on the calling thread. Init has to open the
 * effect first; after that SendUnit and SendEOF both lead to ProcessCartoonMat, which turns status
 * codes into a picture, nothing or an error, while the base class pairs pictures with waiting
 * units.
 */
#include "exporter/denoise/CartoonComponent.h"

#include "llog/llog.h"

namespace cor {

// The last base argument leaves the queue unlocked, as units and results meet on one thread.
CartoonComponent::CartoonComponent(int32_t computeOption)
    : QueuedEnhancement("cartoon", ExporterErrorSite::CartoonQueue, ExporterErrorSite::CartoonMapping, false),
      computeOption_(computeOption) {}

std::shared_ptr<Error> CartoonComponent::Init() {
  if (!cartoon_) cartoon_ = MakeCartoonAlgorithm();
  rir::Status s = cartoon_->open(ToComputeType(computeOption_, {}));
  if (!s.ok()) {
    LLOG(ERROR) << "open cartoon fail!";
    return MakeStatusError(s);
  }
  // The layout is read once, here, so a mapper set later does not change the format.
  cartoon_->setPixelFormat(ToPixelFormat(frameMapper ? frameMapper->GetPixelLayout() : -1));
  LLOG(INFO) << "open cartoon success!";
  return nullptr;
}

std::shared_ptr<Error> CartoonComponent::SendUnit(const std::shared_ptr<MediaUnit>& unit) {
  return SendThrough(unit,
                     [this](const cv::Mat& in, std::vector<cv::Mat>& out) { return ProcessCartoonMat(in, out); });
}

std::shared_ptr<Error> CartoonComponent::SendEOF() {
  return DrainThrough(
      ended_, [this](const cv::Mat& in, std::vector<cv::Mat>& out) { return ProcessCartoonMat(in, out); },
      "cartoon");
}

std::shared_ptr<Error> CartoonComponent::ProcessCartoonMat(const cv::Mat& in, std::vector<cv::Mat>& out) {
  if (!cartoon_) return MakeStatusError(rir::Status(-11, "not open"));
  cv::Mat result;
  // A header copy: the effect reads the input's pixels in place.
  rir::Status s = cartoon_->CartoonFrame(cv::Mat(in), &result);
  switch (s.code) {
    case 0:
      out.push_back(result);
      return nullptr;
    case -20:
      LLOG(INFO) << "cartoon eagain!";
      return nullptr;
    case -21:
      ended_ = true;
      LLOG(INFO) << "cartoon EOF!";
      // The end status may still bring a last picture, which is handed on; ended_ stops the drain.
      if (!result.empty()) out.push_back(result);
      return nullptr;
    default:
      LLOG(INFO) << "cartoon send unit  error!";
      return MakeStatusError(s);
  }
}

}  // namespace cor
