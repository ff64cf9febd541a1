/*
 * Brightens frames on OpenCL one call late and feeds them to the denoiser. run keeps the current
 * frame and its gain map for the next call; adjustBrightness starts the device on the previous
 * pair, computes the new map meanwhile, then waits and reads back. An empty frame still sends the
 * kept one through, and later empty frames drain the denoiser.
 */
#include "superNightVideoCl.h"

#include "llog/llog.h"

namespace rir {

namespace {

Status clStep(const char* step) { return Status(kOpenCL2Error, step); }

}  // namespace

Status superNightVideoCl::init(int32_t width, int32_t height) {
  denoiser_.open(kComputeSimd);
  denoiser_.setSigma(noiseLevel_);
  denoiser_.setFlowScale(4.0f);
  superNightVideoBase::init(width, height);
  impl_ = std::make_shared<superNightVideoClImp>();
  const int32_t r = impl_->init(width, height, 0, 0);
  if (r != 0) {
    LLOG(ERROR) << "init failed! ret:" << r;
    impl_.reset();
    return Status(-1);
  }
  return Status();
}

Status superNightVideoCl::startBrightening(const cv::Mat& frame, const cv::Mat& gain) {
  if (impl_->uploadBrightnessAdjustmentTaskTextures(frame, gain) != 0) return clStep("brightness upload failed");
  for (int32_t plane = 0; plane < 3; ++plane)
    if (impl_->execBrightnessAdjustmentTask(plane, gainStrength_) != 0) return clStep("brightness kernel failed");
  return Status();
}

Status superNightVideoCl::finishBrightening(cv::Mat& frame, Status started) {
  // Nothing may still run on the planes, whatever happened before.
  const int32_t waited = impl_->waitCompleted();
  if (!started.ok()) return started;
  if (waited != 0) return clStep("brightness wait failed");
  if (impl_->downloadBrightnessAdjustmentTaskTextures(frame) != 0) return clStep("brightness download failed");
  return Status();
}

Status superNightVideoCl::brighten(cv::Mat& frame, const cv::Mat& gain) {
  if (!impl_) return Status(kUninited, "not open");
  return finishBrightening(frame, startBrightening(frame, gain));
}

Status superNightVideoCl::adjustBrightness(cv::Mat& current) {
  Status started;
  if (!prevFrame_.empty()) started = startBrightening(prevFrame_, prevGain_);
  if (!current.empty()) {
    computeGainMap(current, gainFull_);
    // The map in gainFull_ is already computed here, so run can store it with this frame for the
    // next call.
    if (prevFrame_.empty()) return Status(kEagain);
  }
  if (!prevFrame_.empty()) return finishBrightening(prevFrame_, started);
  return Status();
}

Status superNightVideoCl::run(cv::Mat& frame, std::vector<cv::Mat>& outFrames) {
  convertImgToBGR(frame);
  // A deep copy, since the frame is kept until the next call and the caller may reuse its buffer
  // by then.
  cv::Mat current = frame.clone();
  const Status adjusted = adjustBrightness(current);
  if (!adjusted.ok()) {
    // -20, or a failed device step: this frame is dropped, the next goes on.
    prevFrame_ = current;
    prevGain_ = gainFull_;
    return adjusted;
  }
  // When the current and the kept frame are both empty, this passes an empty frame and asks the
  // denoiser for what it still holds.
  Status s = denoiser_.denoiseVideoFrame(prevFrame_, outFrames);
  for (cv::Mat& out : outFrames) convertBGRToImg(out);
  prevFrame_ = current;
  prevGain_ = gainFull_;
  return s;
}

}  // namespace rir
