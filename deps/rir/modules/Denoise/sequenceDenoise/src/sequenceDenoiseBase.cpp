#include "rir/sequenceDenoiseBase.h"

#include <cmath>

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>
#include <tbb/task_group.h>

#include "llog/llog.h"

namespace rir {

sequenceDenoiseBase::sequenceDenoiseBase() = default;
sequenceDenoiseBase::~sequenceDenoiseBase() = default;

Status sequenceDenoiseBase::init(int32_t width, int32_t height, int32_t /*mode*/) {
  width_ = width;
  height_ = height;
  // (w / s) * 0.5 doubled, truncated: the truncated quotient.
  flowWidth_ = static_cast<int32_t>(static_cast<float>(width) / flowScale_ * 0.5f * 2.0f);
  flowHeight_ = static_cast<int32_t>(static_cast<float>(height) / flowScale_ * 0.5f * 2.0f);
  buildWeightTable();
  flows_.resize(refCount_);
  for (cv::Mat& f : flows_) {
    if (f.dims != 2 || f.type() != CV_32FC2 || f.rows != flowHeight_ || f.cols != flowWidth_ || !f.data)
      f.create(flowHeight_, flowWidth_, CV_32FC2);
  }
  return Status(kOk);
}

void sequenceDenoiseBase::buildWeightTable() { fillWeightTable(sigma_, weights_); }

void sequenceDenoiseBase::fillWeightTable(float sigma, std::vector<float>& weights) {
  weights.resize(512);
  for (int j = 0; j < 512; ++j) {
    const float k = static_cast<float>(std::abs(j - 256));
    weights[j] = sigma > k ? 1.0f : std::max(0.0f, (sigma * 3.0f) / (k * 2.0f) - 0.5f);
  }
}

Status sequenceDenoiseBase::setPixelFormat(int32_t format) {
  if (static_cast<uint32_t>(format) - 2u <= 2u) {
    pixelFormat_ = format;
    return Status(kOk);
  }
  LLOG(ERROR) << "unsupport pixexl format:" << PixelFormatName(format);
  return Status(kInvalidParam, "unsupport pixel format");
}

void sequenceDenoiseBase::setSigma(float sigma) { sigma_ = sigma > 0.0f ? sigma : 0.0001f; }

void sequenceDenoiseBase::setFlowScale(float scale) {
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
      frame.copyTo(yuv);
      break;
    default:
      LLOG(ERROR) << "image type error!";
      return;
  }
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
  tbb::task_group_context context;
  tbb::task_group group(context);
  for (size_t i = 0; i < smallFrames.size(); ++i) {
    if (static_cast<int32_t>(i) == refIndex) continue;
    group.run([this, &smallFrames, &flows, refIndex, i] {
      computeFlow(smallFrames[refIndex], smallFrames[i], flows[i]);
    });
  }
  group.wait();
}

void sequenceDenoiseBase::computeFlow(const cv::Mat& from, const cv::Mat& to, cv::Mat& flow) {
  cv::Ptr<cv::DISOpticalFlow> dis = cv::DISOpticalFlow::create(cv::DISOpticalFlow::PRESET_ULTRAFAST);
  flow.setTo(cv::Scalar::all(0));
  dis->calc(from, to, flow);
  flow.convertTo(flow, -1, flowScale_);
}

}  // namespace rir
