#include "sequenceDenoiseCpu.h"

#include <opencv2/imgproc.hpp>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "denoise_average.h"
#include "llog/llog.h"

namespace rir {

namespace {

bool hasPixels(const cv::Mat& frame) { return frame.data && frame.total() > 0 && frame.dims > 0; }

// Flow displacements at every pixel -> absolute sampling positions.
void addPositions(cv::Mat& map) {
  tbb::parallel_for(tbb::blocked_range<int>(0, map.rows, 16), [&map](const tbb::blocked_range<int>& rows) {
    for (int y = rows.begin(); y < rows.end(); ++y) {
      float* m = map.ptr<float>(y);
      const float fy = static_cast<float>(y);
      for (int x = 0; x < map.cols; ++x) {
        m[2 * x] += static_cast<float>(x);
        m[2 * x + 1] += fy;
      }
    }
  });
}

}  // namespace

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
  smallFrames_.clear();
  frames_.clear();
  return Status(kOk);
}

void sequenceDenoiseCpu::denoiseReference(int32_t r, std::vector<cv::Mat>& outFrames) {
  computeFlows(r);
  const cv::Mat& first = frames_.front();
  const cv::Size luma(first.cols, (2 * first.rows) / 3);
  map_.create(luma, CV_32FC2);
  std::vector<const uint8_t*> neighbours;
  neighbours.reserve(frames_.size());
  for (size_t i = 0; i < frames_.size(); ++i) {
    if (static_cast<int32_t>(i) == r) continue;
    cv::resize(flows_[i], map_, luma, 0, 0, cv::INTER_LINEAR);
    addPositions(map_);
    cv::Mat own = frames_[i].rowRange(0, luma.height);
    if (mode_ == kInputImage) {
      cv::Mat source = own.clone();
      cv::remap(source, own, map_, cv::noArray(), cv::INTER_NEAREST, cv::BORDER_CONSTANT, cv::Scalar(0));
      neighbours.push_back(own.data);
    } else {
      cv::remap(own, warped_[i], map_, cv::noArray(), cv::INTER_NEAREST, cv::BORDER_CONSTANT, cv::Scalar(0));
      neighbours.push_back(warped_[i].data);
    }
  }
  averaged_.create(height_, width_, CV_8UC1);
  averageLuma(frames_[r].data, neighbours.data(), static_cast<int>(neighbours.size()), weights_.data(),
              averaged_.data, static_cast<size_t>(width_) * static_cast<size_t>(height_),
              static_cast<size_t>(width_));
  cv::Mat output;
  convertFromYuvImage(frames_[r], averaged_, output);
  outFrames.push_back(output);
}

}  // namespace rir
