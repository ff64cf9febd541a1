/*
 * Passes both directions between AVFrame and cv::Mat to util::FrameConversion; the way back to a
 * frame takes its pixel format from pixelFormat_.
 */
#include "project/rendering/default_frame_mapper.h"

#include "utilities/frame_conversion.h"

namespace atelier {

std::shared_ptr<cv::Mat> DefaultFrameMapper::MapMediaSample2CVMat(const std::shared_ptr<AVFrame>& frame) {
  return util::FrameConversion::frameToMat(frame);
}

std::shared_ptr<AVFrame> DefaultFrameMapper::MapCVMat2MediaSample(const cv::Mat& image) {
  return util::FrameConversion::matToFrame(image, static_cast<AVPixelFormat>(pixelFormat_));
}

}  // namespace atelier
