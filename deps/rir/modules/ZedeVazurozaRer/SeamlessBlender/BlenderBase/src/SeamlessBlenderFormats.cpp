#include "SeamlessBlender/SeamlessBlenderFormats.h"


#include <opencv2/imgproc.hpp>

#include "llog/llog.h"

namespace cor {

SeamlessBlenderBGR::~SeamlessBlenderBGR() = default;
SeamlessBlenderNV12::~SeamlessBlenderNV12() = default;
SeamlessBlenderYUV420P::~SeamlessBlenderYUV420P() = default;

int SeamlessBlenderBGR::seamFromColour(cv::InputArray images, bool frame) {
  // The CPU blender converts three channels itself and takes one as grey;
  // BGRA is converted here into a buffer kept from frame to frame.
  if (images.kind() == cv::_InputArray::MAT) {
    const cv::Mat image = images.getMat();
    if (image.depth() == CV_8U && image.channels() == 4) {
      cv::cvtColor(image, grey_, cv::COLOR_BGRA2GRAY);
      return SeamlessBlenderImpl::setImage(grey_, frame);
    }
  }
  return SeamlessBlenderImpl::setImage(images, frame);
}

int SeamlessBlenderBGR::setImage(cv::InputArray images) {
  const int64 start = cv::getTickCount();
  const int result = seamFromColour(images, false);
  const double seconds = static_cast<double>(cv::getTickCount() - start) / cv::getTickFrequency();
  LLOG(INFO) << "cor::SeamlessBlenderBGR::setImage" << " time:" << seconds;
  return result;
}

int SeamlessBlenderBGR::setFrame(cv::InputArray images) { return seamFromColour(images, true); }

}  // namespace cor
