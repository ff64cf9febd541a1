// The OpenCL back end of the multi-frame denoiser (compute type opencl):
// conversions and flows on the CPU (the base's), the weighted average of the
// luma on the device by the kernel `step1`, whose work overlaps the flows of
// the next reference. Windows of 5, 7, 8 or 9 frames and even sizes only; a
// stream shorter than the window goes through the CPU averaging at its end.
// A failed upload, kernel, wait or download gives -40 with the step's text
// and no frame for that reference.
#pragma once

#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "rir/sequenceDenoiseBase.h"
#include "sequenceDenoiseClImpl.h"

namespace rir {

class sequenceDenoiseCl : public sequenceDenoiseBase {
 public:
  sequenceDenoiseCl() = default;
  ~sequenceDenoiseCl() override = default;

  Status init(int32_t width, int32_t height, int32_t mode) override;
  Status denoiseVideoFrame(const cv::Mat& frame, std::vector<cv::Mat>& outFrames) override;
  Status denoiseImage(std::vector<cv::Mat>& images, uint32_t refIndex, cv::Mat& output) override;

  const std::shared_ptr<sequenceDenoiseClImpl>& impl() const { return impl_; }

 protected:
  int32_t uploadWindowFrame(const cv::Mat& yuv) override;
  Status uploadFailed() const override;
  Status outputWindowSlot(int32_t a, std::vector<cv::Mat>& outFrames) override;
  Status outputAndSlide(int32_t a, const cv::Mat& yuv, const cv::Mat& small, std::vector<cv::Mat>& outFrames) override;

 private:
  // The output of window slot a; `small` (when not empty) is the small luma
  // of the frame about to enter, whose window's flows are computed while
  // the device works.
  Status denoiseReference(int32_t a, const cv::Mat& small, std::vector<cv::Mat>& outFrames);
  // The device part of one reference: flows up, kernel, `cpuWork` while it
  // runs, wait, luma down. 0 or -40 with the failing step's text.
  template <class Work>
  Status deviceAverage(int32_t a, Work&& cpuWork);

  std::shared_ptr<sequenceDenoiseClImpl> impl_;
  cv::Mat denoisedLuma_;
};

}  // namespace rir
