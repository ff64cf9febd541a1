/*
 * Holds what the back ends share: settings, weight table, I420 conversion, optical flow, averaging
 * on the CPU and the sliding window. The setters come before init, which derives the flow size,
 * the table and the flow matrices from them. slideWindow converts each frame, stores it with its
 * reduced luma under the same index in frames_ and smallFrames_, and calls the virtual window
 * steps for upload and output. A stream that ends before the window is full is averaged here
 * instead, over the frames there are.
 */
#include "rir/sequenceDenoiseBase.h"

#include <cmath>

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "denoise_average.h"
#include "llog/llog.h"
#include "rir/parallel_for.h"

namespace rir {

namespace {

// Flow displacements at every pixel -> absolute sampling positions.
void addPositions(cv::Mat& map) {
  // cv::remap wants absolute source coordinates, x and y interleaved: at pixel (10, 4) a flow of
  // (1.5, -2) becomes (11.5, 2).
  ParallelFor(
      map.rows,
      [&map](int64_t first, int64_t last) {
        for (int y = static_cast<int>(first); y < last; ++y) {
          float* m = map.ptr<float>(y);
          const float fy = static_cast<float>(y);
          for (int x = 0; x < map.cols; ++x) {
            m[2 * x] += static_cast<float>(x);
            m[2 * x + 1] += fy;
          }
        }
      },
      16);
}

}  // namespace

sequenceDenoiseBase::sequenceDenoiseBase() = default;
sequenceDenoiseBase::~sequenceDenoiseBase() = default;

Status sequenceDenoiseBase::init(int32_t width, int32_t height, int32_t /*mode*/) {
  width_ = width;
  height_ = height;
  // (w / s) * 0.5 doubled, truncated: the truncated quotient.
  flowWidth_ = static_cast<int32_t>(static_cast<float>(width) / flowScale_ * 0.5f * 2.0f);
  flowHeight_ = static_cast<int32_t>(static_cast<float>(height) / flowScale_ * 0.5f * 2.0f);
  buildWeightTable();
  // One flow for each window slot. Matrices that already have the right shape are kept, so a
  // repeated init of the same size allocates nothing here.
  flows_.resize(refCount_);
  for (cv::Mat& f : flows_) {
    if (f.dims != 2 || f.type() != CV_32FC2 || f.rows != flowHeight_ || f.cols != flowWidth_ || !f.data)
      f.create(flowHeight_, flowWidth_, CV_32FC2);
  }
  return Status(kOk);
}

// I420 chroma has half the width and half the height, so an odd size has no whole chroma plane.
bool sequenceDenoiseBase::evenSize(int32_t width, int32_t height) {
  if (width % 2 == 0 && height % 2 == 0 && width > 0 && height > 0) return true;
  LLOG(ERROR) << "no support for width or height unalign to 2:" << "w=" << width << ",h=" << height;
  return false;
}

void sequenceDenoiseBase::buildWeightTable() { fillWeightTable(sigma_, weights_); }

void sequenceDenoiseBase::fillWeightTable(float sigma, std::vector<float>& weights) {
  weights.resize(512);
  for (int j = 0; j < 512; ++j) {
    const float k = static_cast<float>(std::abs(j - 256));
    // Full weight below sigma, then a curve falling to 0 at three times sigma. For sigma 6,
    // differences of 5, 9 and 18 give 1, 18 / 18 - 0.5 = 0.5 and 18 / 36 - 0.5 = 0. As setSigma
    // keeps sigma above 0, a difference of 0 takes the first branch and does not divide by zero.
    weights[j] = sigma > k ? 1.0f : std::max(0.0f, (sigma * 3.0f) / (k * 2.0f) - 0.5f);
  }
}

Status sequenceDenoiseBase::setPixelFormat(int32_t format) {
  // One unsigned comparison accepts exactly 2, 3 and 4: smaller and negative values wrap to huge
  // numbers, and 5 gives 3.
  if (static_cast<uint32_t>(format) - 2u <= 2u) {
    pixelFormat_ = format;
    return Status(kOk);
  }
  LLOG(ERROR) << "unsupport pixexl format:" << PixelFormatName(format);
  return Status(kInvalidParam, "unsupport pixel format");
}

// Zero, negative and NaN values become a tiny positive sigma, with which only samples equal to the
// reference get any weight. The table changes when it is next built.
void sequenceDenoiseBase::setSigma(float sigma) { sigma_ = sigma > 0.0f ? sigma : 0.0001f; }

void sequenceDenoiseBase::setFlowScale(float scale) {
  // The scale divides in init and multiplies in computeFlow. NaN fails the first test and infinity
  // the second.
  if (scale > 0.0f && std::isfinite(scale)) {
    flowScale_ = scale;
    return;
  }
  LLOG(WARNING) << "denoise flow scale must be positive, kept " << flowScale_ << ":" << scale;
}

void sequenceDenoiseBase::setRefCount(uint32_t count) {
  if (count > 0) {
    refCount_ = count;
    return;
  }
  LLOG(WARNING) << "denoise window must hold a frame, kept " << refCount_;
}

void sequenceDenoiseBase::convertToYuvImage(const cv::Mat& frame, cv::Mat& yuv, cv::Mat& small) {
  switch (pixelFormat_) {
    case kPixelBGRA32:
      cv::cvtColor(frame, yuv, cv::COLOR_BGRA2YUV_I420);
      break;
    case kPixelBGR24:
      cv::cvtColor(frame, yuv, cv::COLOR_BGR2YUV_I420);
      break;
    case kPixelYUV420:
      // A real copy, since the window keeps the frame after the call and in-place warping writes
      // into it.
      frame.copyTo(yuv);
      break;
    default:
      LLOG(ERROR) << "image type error!";
      return;
  }
  // Only the luma rows are reduced, as the optical flow works on a single 8-bit channel.
  cv::resize(yuv.rowRange(0, (2 * yuv.rows) / 3), small, cv::Size(flowWidth_, flowHeight_), 0, 0,
             cv::INTER_AREA);
}

void sequenceDenoiseBase::convertFromYuvImage(const cv::Mat& yuv, const cv::Mat& luma, cv::Mat& output) {
  // YUV420 hands the merged frame out; the colour formats convert from a
  // buffer kept for the next frame.
  cv::Mat merged;
  if (pixelFormat_ == kPixelYUV420) {
    merged = yuv.clone();
  } else {
    yuv.copyTo(merged_);
    merged = merged_;
  }
  // Only the luma is replaced; the chroma stays that of the reference frame.
  luma.copyTo(merged(cv::Rect(0, 0, luma.cols, luma.rows)));
  switch (pixelFormat_) {
    case kPixelBGRA32:
      cv::cvtColor(merged, output, cv::COLOR_YUV2BGRA_I420);
      break;
    case kPixelBGR24:
      cv::cvtColor(merged, output, cv::COLOR_YUV2BGR_I420);
      break;
    case kPixelYUV420:
      output = merged;
      break;
    default:
      break;
  }
}

void sequenceDenoiseBase::computeFlows(int32_t refIndex) { computeFlows(refIndex, smallFrames_, flows_); }

void sequenceDenoiseBase::computeFlows(int32_t refIndex, const std::deque<cv::Mat>& smallFrames,
                                       std::vector<cv::Mat>& flows) {
  // Each index writes its own flow matrix, so the parallel parts share no target. flows must
  // already have an entry for each small frame; the reference's entry is left untouched.
  ParallelFor(static_cast<int64_t>(smallFrames.size()), [&](int64_t first, int64_t last) {
    for (int64_t i = first; i < last; ++i) {
      if (i != refIndex) computeFlow(smallFrames[refIndex], smallFrames[i], flows[i]);
    }
  });
}

void sequenceDenoiseBase::computeFlow(const cv::Mat& from, const cv::Mat& to, cv::Mat& flow) {
  // Created anew for each call because the object keeps working buffers and computeFlows runs
  // calls side by side.
  cv::Ptr<cv::DISOpticalFlow> dis = cv::DISOpticalFlow::create(cv::DISOpticalFlow::PRESET_ULTRAFAST);
  // The algorithm takes a matrix of fitting size and type as its starting guess, so the vectors of
  // an earlier window are zeroed first.
  flow.setTo(cv::Scalar::all(0));
  dis->calc(from, to, flow);
  // The vectors count pixels of the reduced image; at scale 4 a shift of 1.5 becomes 6 full-size
  // pixels.
  flow.convertTo(flow, -1, flowScale_);
}

// With inPlace the warped luma overwrites the neighbours in frames_, which suits only a window not
// needed again; otherwise the results go to warped. Frame r is not warped in either case.
void sequenceDenoiseBase::averageReferenceOnCpu(int32_t r, bool inPlace, std::vector<cv::Mat>& warped,
                                                std::vector<cv::Mat>& outFrames) {
  if (flows_.size() < frames_.size()) flows_.resize(frames_.size());
  if (!inPlace && warped.size() < frames_.size()) warped.resize(frames_.size());
  computeFlows(r);
  const cv::Mat& first = frames_.front();
  const cv::Size luma(first.cols, (2 * first.rows) / 3);
  map_.create(luma, CV_32FC2);
  std::vector<const uint8_t*> neighbours;
  neighbours.reserve(frames_.size());
  for (size_t i = 0; i < frames_.size(); ++i) {
    if (static_cast<int32_t>(i) == r) continue;
    // Only spreads the vectors over more pixels; their lengths were already scaled by computeFlow.
    cv::resize(flows_[i], map_, luma, 0, 0, cv::INTER_LINEAR);
    addPositions(map_);
    cv::Mat own = frames_[i].rowRange(0, luma.height);
    if (inPlace) {
      // cv::remap cannot read and write the same matrix, and own is a view into the frame, hence
      // the copy.
      cv::Mat source = own.clone();
      cv::remap(source, own, map_, cv::noArray(), cv::INTER_NEAREST, cv::BORDER_CONSTANT, cv::Scalar(0));
      neighbours.push_back(own.data);
    } else {
      warped[i].create(luma, CV_8UC1);
      // Positions outside the picture read 0. The weight table limits their effect: with sigma 6
      // they count nothing where the reference is 18 or more.
      cv::remap(own, warped[i], map_, cv::noArray(), cv::INTER_NEAREST, cv::BORDER_CONSTANT, cv::Scalar(0));
      neighbours.push_back(warped[i].data);
    }
  }
  averaged_.create(height_, width_, CV_8UC1);
  // Reads each plane as one run of width * height bytes, so the rows must have no padding. The
  // neighbour pointers are raw, so their matrices must stay allocated until this returns.
  averageLuma(frames_[r].data, neighbours.data(), static_cast<int>(neighbours.size()), weights_.data(),
              averaged_.data, static_cast<size_t>(width_) * static_cast<size_t>(height_),
              static_cast<size_t>(width_));
  cv::Mat output;
  convertFromYuvImage(frames_[r], averaged_, output);
  outFrames.push_back(output);
}

void sequenceDenoiseBase::averageAllOnCpu(std::vector<cv::Mat>& outFrames) {
  // Not in place, because each frame is still a neighbour for the others. A lone frame has no
  // neighbours and keeps its luma.
  for (size_t i = 0; i < frames_.size(); ++i)
    averageReferenceOnCpu(static_cast<int32_t>(i), false, shortWarped_, outFrames);
  shortWarped_.clear();
}

// For n = 5, frames 0 to 3 return kEagain, frame 4 gives slots 0 and 1, each later frame gives
// slot 2, and the empty frame gives slots 2 to 4 of the last window.
Status sequenceDenoiseBase::slideWindow(const cv::Mat& frame, std::vector<cv::Mat>& outFrames) {
  if (eof_) return Status(kEof);
  const uint32_t n = refCount_;
  Status result(kOk);
  // Keeps the first failure and carries on, so one bad slot does not stop the slots after it.
  const auto keep = [&result](const Status& s) {
    if (result.ok() && !s.ok()) result = s;
  };
  if (hasPixels(frame)) {
    cv::Mat yuv, small;
    convertToYuvImage(frame, yuv, small);
    if (frames_.size() < n) {
      smallFrames_.push_back(small);
      frames_.push_back(yuv);
      const bool uploaded = uploadWindowFrame(yuv) == 0;
      if (frames_.size() < n) return uploaded ? Status(kEagain) : uploadFailed();
      if (!uploaded) keep(uploadFailed());
      computeFlows(0);
      for (outputIndex_ = 0; static_cast<uint32_t>(outputIndex_) < n / 2; ++outputIndex_)
        keep(outputWindowSlot(outputIndex_, outFrames));
      return result;
    }
    // Nothing is pushed here once the window is full; moving it on is left to outputAndSlide.
    keep(outputAndSlide(static_cast<int32_t>(n / 2), yuv, small, outFrames));
    return result;
  }
  // Set before the remaining output, so a second empty frame returns kEof even if the flush
  // failed.
  eof_ = true;
  if (frames_.size() < n) {
    // The device programs exist for the full window only: a shorter stream
    // is averaged on the CPU over the frames there are.
    if (frames_.empty()) return Status(kEof);
    averageAllOnCpu(outFrames);
    return Status(kOk);
  }
  for (outputIndex_ = static_cast<int32_t>(n / 2); static_cast<uint32_t>(outputIndex_) < n; ++outputIndex_)
    keep(outputWindowSlot(outputIndex_, outFrames));
  return result;
}

// A back end without a device window has no steps to take.
int32_t sequenceDenoiseBase::uploadWindowFrame(const cv::Mat&) { return -1; }

Status sequenceDenoiseBase::uploadFailed() const { return Status(kInvalidParam, "no device window"); }

Status sequenceDenoiseBase::outputWindowSlot(int32_t, std::vector<cv::Mat>&) { return uploadFailed(); }

Status sequenceDenoiseBase::outputAndSlide(int32_t, const cv::Mat&, const cv::Mat&, std::vector<cv::Mat>&) {
  return uploadFailed();
}

}  // namespace rir
