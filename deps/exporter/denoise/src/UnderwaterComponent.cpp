/*
 * Sends video units through the underwater corrector, which is opened late because its size comes
 * from the first mapped matrix. The opening runs as SendThrough's check, before the unit is
 * queued, so a failed open leaves the queue as it was and the next unit tries again. Each
 * processed matrix gives at most one result, and the end code sets the flag that stops the
 * draining in SendEOF.
 */
#include "exporter/denoise/UnderwaterComponent.h"

#include "llog/llog.h"

namespace cor {

UnderwaterComponent::UnderwaterComponent(int32_t computeOption)
    : QueuedEnhancement("UnderwaterCorrection2", ExporterErrorSite::UnderwaterQueue,
                        ExporterErrorSite::UnderwaterMapping, false),
      computeOption_(computeOption) {}

std::shared_ptr<Error> UnderwaterComponent::OpenCorrector(const cv::Mat& first) {
  if (corrector_) return nullptr;
  auto corrector = injected_ ? injected_ : MakeUnderwaterAlgorithm();
  // The corrector checks every frame against this size, so it is the
  // matrix's (for planar YUV 4:2:0 one and a half picture heights).
  rir::Status s = corrector->Open(first.cols, first.rows, ToComputeType(computeOption_, {}));
  if (!s.ok()) {
    LLOG(ERROR) << "open UnderwaterCorrection2 fail!";
    return MakeStatusError(s);
  }
  pixelFormat_ = ToPixelFormat(frameMapper ? frameMapper->GetPixelLayout() : -1);
  corrector->SetPixelFormat(pixelFormat_);
  // Stored only once opening has succeeded, because a non-null corrector_ is what tells later
  // units and SendEOF that the corrector is open.
  corrector_ = std::move(corrector);
  LLOG(INFO) << "open UnderwaterCorrection2 success!";
  return nullptr;
}

std::shared_ptr<Error> UnderwaterComponent::SendUnit(const std::shared_ptr<MediaUnit>& unit) {
  return SendThrough(
      unit, [this](const cv::Mat& in, std::vector<cv::Mat>& out) { return ProcessMat(in, out); },
      [this](const cv::Mat& first) { return OpenCorrector(first); });
}

std::shared_ptr<Error> UnderwaterComponent::SendEOF() {
  // With no corrector there is nothing to drain, and ProcessMat would dereference a null pointer.
  if (!corrector_) {
    LogEnd("UnderwaterCorrection2");
    return nullptr;
  }
  return DrainThrough(
      ended_, [this](const cv::Mat& in, std::vector<cv::Mat>& out) { return ProcessMat(in, out); },
      "UnderwaterCorrection2");
}

std::shared_ptr<Error> UnderwaterComponent::ProcessMat(const cv::Mat& in, std::vector<cv::Mat>& out) {
  // The buffer takes the first matrix's size and type and is then reused. Draining passes empty
  // matrices, but by then a real frame has already allocated it.
  if (firstFrame_ || !output_) {
    output_ = std::make_shared<cv::Mat>(in.rows, in.cols, in.type());
    firstFrame_ = false;
  }
  rir::Status s = corrector_->Process(in, *output_);
  switch (s.code) {
    case 0:
      // Cloned because copies of a cv::Mat share pixels, and the next Process call writes into
      // output_ again.
      out.push_back(output_->clone());
      return nullptr;
    case -20:
      LLOG(INFO) << "UnderwaterCorrection2 eagain!";
      return nullptr;
    case -21:
      ended_ = true;
      LLOG(INFO) << "UnderwaterCorrection2 EOF!";
      return nullptr;
    default:
      LLOG(INFO) << "UnderwaterCorrection2 send unit  error!";
      return MakeStatusError(s);
  }
}

}  // namespace cor
