/*
 * Brightens and denoises a stream with one call of delay: a call applies the stored gain to the
 * previous frame on a worker while it computes the map of the current one, then hands the
 * brightened frame to the denoiser. The first frame is only stored, and an empty frame pushes the
 * last one through.
 */
#include "superNightVideoCpu.h"

#include "apply_gain.h"
#include "night_thread.h"

namespace rir {

Status superNightVideoCpu::init(int32_t width, int32_t height) {
  denoiser_.open(simd_ ? kComputeSimd : kComputeCpu);
  denoiser_.setFlowScale(4.0f);
  denoiser_.setSigma(noiseLevel_);
  return superNightVideoBase::init(width, height);
}

void superNightVideoCpu::applyGain(cv::Mat& frame, const cv::Mat& gain) const {
  const float s = gainStrength_;
  const float k = (1.0f - s) * 255.0f / s;
  night::applyGainFrame(frame, gain, k);
}

Status superNightVideoCpu::adjustBrightness(cv::Mat& current) {
  night::JoinedThread worker;
  if (!prevFrame_.empty()) worker.start([this] { applyGain(prevFrame_, prevGain_); });
  const bool started = !prevFrame_.empty();
  if (!current.empty()) {
    computeGainMap(current, gainFull_);
    if (!started) return Status(kEagain);
  }
  worker.joinAndRethrow();
  return Status();
}

Status superNightVideoCpu::run(cv::Mat& frame, std::vector<cv::Mat>& outFrames) {
  convertImgToBGR(frame);
  cv::Mat current = frame.clone();
  const Status adjusted = adjustBrightness(current);
  if (adjusted.code == kEagain) {
    prevFrame_ = current;
    // Cloned because the next call may rewrite gainFull_ while the worker still reads prevGain_.
    prevGain_ = gainFull_.clone();
    return adjusted;
  }
  Status s = denoiser_.denoiseVideoFrame(prevFrame_, outFrames);
  for (cv::Mat& out : outFrames) convertBGRToImg(out);
  prevFrame_ = current;
  prevGain_ = current.empty() ? cv::Mat() : gainFull_.clone();
  return s;
}

}  // namespace rir
