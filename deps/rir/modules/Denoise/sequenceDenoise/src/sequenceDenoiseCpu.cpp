/*
 * Keeps a sliding window of converted frames and hands one slot at a time to averageReferenceOnCpu
 * as the reference. A video fills the window first, then gives out its first half and middle
 * together, then one middle frame per call, and an empty frame flushes the rest. An image set
 * borrows the same stores for a single call and leaves them empty. init has to run first, since it
 * sets the mode and the warp buffers.
 */
#include "sequenceDenoiseCpu.h"

#include <opencv2/imgproc.hpp>

#include "llog/llog.h"

namespace rir {

Status sequenceDenoiseCpu::init(int32_t width, int32_t height, int32_t mode) {
  sequenceDenoiseBase::init(width, height, mode);
  if (mode != kInputImage) {
    warped_.resize(refCount_);
    for (cv::Mat& w : warped_) {
      if (w.dims != 2 || w.type() != CV_8UC1 || w.rows != height_ || w.cols != width_ || !w.data)
        w.create(height_, width_, CV_8UC1);
    }
  }
  mode_ = mode;
  return Status(kOk);
}

void sequenceDenoiseCpu::storeFrame(const cv::Mat& frame) {
  if (frames_.size() >= refCount_) {
    // The oldest entry leaves both stores together, so that a slot number names the same frame in
    // each.
    spareFrame_ = std::move(frames_.front());
    spareSmall_ = std::move(smallFrames_.front());
    frames_.pop_front();
    smallFrames_.pop_front();
  }
  convertToYuvImage(frame, spareFrame_, spareSmall_);
  smallFrames_.push_back(std::move(spareSmall_));
  frames_.push_back(std::move(spareFrame_));
  spareFrame_ = cv::Mat();
  spareSmall_ = cv::Mat();
}

Status sequenceDenoiseCpu::denoiseVideoFrame(const cv::Mat& frame, std::vector<cv::Mat>& outFrames) {
  if (eof_) return Status(kEof);
  const uint32_t n = refCount_;
  if (hasPixels(frame)) {
    storeFrame(frame);
    if (frames_.size() < n) return Status(kEagain);
    // With n = 7 the seventh frame brings slots 0 to 3 and leaves outputIndex_ at 4. Later calls
    // output slot 3 of the shifted window, and the flush resumes at slot 4.
    if (outputIndex_ == 0) {
      for (uint32_t slot = 0; slot <= n / 2; ++slot) {
        denoiseReference(static_cast<int32_t>(slot), outFrames);
        ++outputIndex_;
      }
    } else {
      denoiseReference(static_cast<int32_t>(n / 2), outFrames);
    }
    return Status(kOk);
  }
  // End of stream: every frame not yet out, each averaged over the frames
  // there are (a stream shorter than the window included).
  eof_ = true;
  const size_t before = outFrames.size();
  while (static_cast<uint32_t>(outputIndex_) < n && static_cast<size_t>(outputIndex_) < frames_.size()) {
    denoiseReference(outputIndex_, outFrames);
    ++outputIndex_;
  }
  return outFrames.size() > before ? Status(kOk) : Status(kEof);
}

Status sequenceDenoiseCpu::denoiseImage(std::vector<cv::Mat>& images, uint32_t refIndex, cv::Mat& output) {
  if (refIndex >= images.size()) {
    LLOG(VERBOSE) << "refindex:" << refIndex << " >= image count:" << images.size();
    return Status(kInvalidParam);
  }
  // A later set larger than the first needs a flow field per member.
  if (flows_.size() < images.size()) flows_.resize(images.size());
  for (cv::Mat& image : images) {
    cv::Mat yuv, small;
    convertToYuvImage(image, yuv, small);
    smallFrames_.push_back(small);
    frames_.push_back(yuv);
    image.release();
  }
  std::vector<cv::Mat> out;
  denoiseReference(static_cast<int32_t>(refIndex), out);
  out.front().copyTo(output);
  // The next set's refIndex is used directly as a slot, so nothing may stay behind in the stores.
  smallFrames_.clear();
  frames_.clear();
  return Status(kOk);
}

void sequenceDenoiseCpu::denoiseReference(int32_t r, std::vector<cv::Mat>& outFrames) {
  averageReferenceOnCpu(r, mode_ == kInputImage, warped_, outFrames);
}

}  // namespace rir
