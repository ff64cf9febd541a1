// The night video on OpenCL: the gain of the previous frame applied plane by
// plane by a kernel (truncating where the CPU rounds) while the calling
// thread computes the gain map of the current frame; the denoiser's CPU back
// end. A failed upload, plane kernel, wait or download gives -40 with the
// step's text and that frame is not handed to the denoiser.
#pragma once

#include <memory>

#include "rir/superNightVideoBase.h"
#include "superNightVideoClImp.h"

namespace rir {

class superNightVideoCl : public superNightVideoBase {
 public:
  Status init(int32_t width, int32_t height) override;
  Status run(cv::Mat& frame, std::vector<cv::Mat>& outFrames) override;

  // The previous frame's gain started on the device, the current frame's
  // gain map computed, the previous frame read back brightened; -20 when
  // there was no previous frame.
  Status adjustBrightness(cv::Mat& current);
  // The gain of `gain` on a BGR frame of the working size, on the device, in
  // place.
  Status brighten(cv::Mat& frame, const cv::Mat& gain);

  const std::shared_ptr<superNightVideoClImp>& impl() const { return impl_; }

 private:
  Status startBrightening(const cv::Mat& frame, const cv::Mat& gain);
  Status finishBrightening(cv::Mat& frame, Status started);

  std::shared_ptr<superNightVideoClImp> impl_;
  cv::Mat prevFrame_;
  cv::Mat prevGain_;  // shares gainFull_: uploaded before the next map is computed
};

}  // namespace rir
