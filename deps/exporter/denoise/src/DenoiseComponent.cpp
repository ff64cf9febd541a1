/*
 * Sends each frame through HDR on the caller's thread and then through denoising on a one-task
 * queue, either stage being optional. Init opens the stages that are on; SendUnit queues the unit,
 * runs HDR and dispatches the result; SendEOF drains HDR, then the denoiser, and waits. The two
 * threads share the base class's unit queue and storedError_, each under its own mutex.
 */
#include "exporter/denoise/DenoiseComponent.h"

#include "llog/llog.h"

namespace cor {

// A stage that is off counts as ended from the start. The base class gets true for locking,
// because results may arrive on the denoise queue's thread while the caller adds units.
DenoiseComponent::DenoiseComponent(bool hdrOn, bool denoiseOn, float hdrStrength, int32_t hdrEffectLevel,
                                   int32_t hdrAlgSwitch, float denoiseLevel, int32_t computeOption)
    : QueuedEnhancement("Denoise", ExporterErrorSite::DenoiseQueue, ExporterErrorSite::DenoiseMapping, true),
      hdrOn_(hdrOn),
      denoiseOn_(denoiseOn),
      hdrStrength_(hdrStrength),
      hdrEffectLevel_(hdrEffectLevel),
      hdrAlgSwitch_(hdrAlgSwitch),
      denoiseLevel_(denoiseLevel),
      computeOption_(computeOption),
      hdrEnded_(!hdrOn),
      denoiseEnded_(!denoiseOn) {}

DenoiseComponent::~DenoiseComponent() {
  // A running task finishes before the algorithms go.
  if (denoiseQueue_) denoiseQueue_->Stop();
}

void DenoiseComponent::UseAlgorithms(std::shared_ptr<HdrAlgorithm> hdr, std::shared_ptr<DenoiseAlgorithm> denoise) {
  hdr_ = std::move(hdr);
  denoise_ = std::move(denoise);
}

std::shared_ptr<Error> DenoiseComponent::Init() {
  const int32_t computeType = ToComputeType(computeOption_, {});
  const int32_t pixelFormat = ToPixelFormat(frameMapper ? frameMapper->GetPixelLayout() : -1);
  if (!hdrOn_) {
    // Even an algorithm passed to UseAlgorithms is dropped when its stage is off; the null pointer
    // is what makes the stage pass frames through.
    hdr_.reset();
  } else {
    if (!hdr_) hdr_ = MakeHdrAlgorithm();
    rir::Status s = hdr_->open(computeType, hdrAlgSwitch_ != 0 ? 2 : 1);
    if (!s.ok()) {
      LLOG(ERROR) << "open singleImageHdr fail!";
      return MakeStatusError(s);
    }
    hdr_->setStrength(hdrStrength_);
    // The level reaches only version 1, and only as 0 or 1: with switch 0 and level 3 the
    // algorithm keeps its own setting.
    if (hdrAlgSwitch_ == 0 && (hdrEffectLevel_ == 0 || hdrEffectLevel_ == 1)) hdr_->setEffectLevel(hdrEffectLevel_);
    s = hdr_->setPixelFormat(pixelFormat);
    if (!s.ok()) {
      LLOG(ERROR) << "singleImageHdrset pixel format fail!" << s;
      return MakeStatusError(s);
    }
    LLOG(INFO) << "open singleImageHdr success!";
  }
  if (!denoiseOn_) {
    denoise_.reset();
    return nullptr;
  }
  if (!denoise_) denoise_ = MakeDenoiseAlgorithm();
  rir::Status s = denoise_->open(computeType);
  if (!s.ok()) {
    LLOG(ERROR) << "open sequenceDenoise fail!" << s;
    denoise_.reset();
    return MakeStatusError(s);
  }
  denoise_->setDenoiseLevel(denoiseLevel_);
  // Made only once the denoiser is open; its existence later decides whether a frame is denoised
  // on the queue or handled on the caller's thread.
  if (!denoiseQueue_) denoiseQueue_ = std::make_shared<knife::DispatchQueue>(1, "DispatchQueue");
  s = denoise_->setPixelFormat(pixelFormat);
  if (!s.ok()) {
    LLOG(ERROR) << "sequenceDenoise set pixel format fail!" << s;
    return MakeStatusError(s);
  }
  LLOG(INFO) << "open sequenceDenoise success!";
  return nullptr;
}

std::shared_ptr<Error> DenoiseComponent::SendUnit(const std::shared_ptr<MediaUnit>& unit) {
  // A failure of the denoising stage ends the clip at once, not only at its end.
  if (auto err = StoredError()) return err;
  std::shared_ptr<cv::Mat> mat;
  if (auto err = MapUnit(unit, mat)) return err;
  // The unit must be waiting before any algorithm runs, since its result may come back on the
  // other thread before this call returns.
  Enqueue(unit);
  std::shared_ptr<cv::Mat> hdrOut;
  if (auto err = ProcessHDRMat(mat, hdrOut)) return err;
  // HDR kept the frame back; its unit stays queued until a later result claims it.
  if (!hdrOut) return nullptr;
  return DispatchDenoiseMat(hdrOut);
}

std::shared_ptr<Error> DenoiseComponent::SendEOF() {
  // HDR is emptied before the denoiser's drain is queued, so its late frames are still denoised
  // ahead of the end of the stream.
  while (hdr_ && !hdrEnded_) {
    std::shared_ptr<cv::Mat> out;
    if (auto err = ProcessHDRMat(std::make_shared<cv::Mat>(), out)) return err;
    if (out) {
      if (auto err = DispatchDenoiseMat(out)) return err;
    }
  }
  if (denoise_ && denoiseQueue_) denoiseQueue_->Dispatch([this] { DrainTask(); });
  // Only after this wait are the stored error and the read index final.
  if (denoiseQueue_) denoiseQueue_->WaitUntilIdle();
  if (auto err = StoredError()) return err;
  LogEnd("denoise");
  return nullptr;
}

void DenoiseComponent::WaitIdle() {
  if (denoiseQueue_) denoiseQueue_->WaitUntilIdle();
}

std::shared_ptr<Error> DenoiseComponent::ProcessHDRMat(const std::shared_ptr<cv::Mat>& in,
                                                       std::shared_ptr<cv::Mat>& out) {
  out.reset();
  if (!hdr_) {
    out = in;
    return nullptr;
  }
  auto result = std::make_shared<cv::Mat>();
  rir::Status s = hdr_->hdrVideoFrame(*in, *result);
  switch (s.code) {
    case 0:
      out = std::move(result);
      return nullptr;
    case -20:
      LLOG(ERROR) << "singleImageHdr eagain!" << s;
      return nullptr;
    case -21:
      hdrEnded_ = true;
      LLOG(INFO) << "singleImageHdr EOF!";
      return nullptr;
    default:
      LLOG(ERROR) << "singleImageHdr error!" << s;
      return MakeStatusError(s);
  }
}

std::shared_ptr<Error> DenoiseComponent::DispatchDenoiseMat(const std::shared_ptr<cv::Mat>& mat) {
  if (denoiseQueue_) {
    // Waits while the previous frame is still being denoised.
    denoiseQueue_->Dispatch([this, mat] { DenoiseTask(mat); });
    return nullptr;
  }
  // Without a queue the matrix passes through ProcessDenoiseMat unchanged and is paired with its
  // unit right here.
  std::vector<cv::Mat> results;
  if (auto err = ProcessDenoiseMat(*mat, results)) return err;
  for (const auto& r : results) {
    if (auto err = ReceiveMat(r)) return err;
  }
  return nullptr;
}

std::shared_ptr<Error> DenoiseComponent::ProcessDenoiseMat(const cv::Mat& in, std::vector<cv::Mat>& out) {
  if (!denoise_) {
    out.push_back(in);
    return nullptr;
  }
  return ReadListStatus(denoise_->denoiseVideoFrame(in, out), out, denoiseEnded_, "Denoise EOF!",
                        "Denoise send unit  error!");
}

void DenoiseComponent::DenoiseTask(const std::shared_ptr<cv::Mat>& mat) {
  // A frame already dispatched when an earlier one fails is skipped, not denoised.
  if (!StoredError()) DenoiseOnce(*mat);
}

void DenoiseComponent::DrainTask() {
  // An empty step may yield nothing yet, so it repeats until the end status sets denoiseEnded_ or
  // an error is stored.
  while (!denoiseEnded_ && !StoredError()) {
    if (!DenoiseOnce(cv::Mat())) return;
  }
}

bool DenoiseComponent::DenoiseOnce(const cv::Mat& in) {
  std::vector<cv::Mat> results;
  auto err = ProcessDenoiseMat(in, results);
  // Stops at the first result that cannot be paired, leaving the rest unsent.
  for (size_t i = 0; !err && i < results.size(); ++i) err = ReceiveMat(results[i]);
  StoreError(err);
  return !err;
}

std::shared_ptr<Error> DenoiseComponent::StoredError() const {
  std::lock_guard<std::mutex> lock(errorMutex_);
  return storedError_;
}

void DenoiseComponent::StoreError(const std::shared_ptr<Error>& error) {
  if (!error) return;
  std::lock_guard<std::mutex> lock(errorMutex_);
  // The first failure wins, so later ones cannot hide its cause.
  if (!storedError_) storedError_ = error;
}

}  // namespace cor
