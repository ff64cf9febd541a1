#include "analyzer_frames.h"

#include <av_toolbox/media_sample.h>

#include <opencv2/imgproc.hpp>

#include "utilities/frame_conversion.h"

namespace atelier {

cv::Mat sampleToBgr(const std::shared_ptr<cor::MediaSample>& sample) {
  if (!sample || !sample->GetFrame()) return {};
  const auto image = util::FrameConversion::frameToMat(sample->GetFrame());
  return image ? *image : cv::Mat();
}

cv::Mat firstSampleImage(const std::shared_ptr<cor::VideoSampleGroup>& group, int width, int height) {
  if (!group || group->samples.empty()) return {};
  cv::Mat image = sampleToBgr(group->samples.front());
  if (image.empty()) return {};
  if (image.cols != width || image.rows != height) cv::resize(image, image, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
  return image;
}

cv::Mat withoutAlpha(const cv::Mat& image) {
  if (image.channels() != 4) return image;
  cv::Mat bgr;
  cv::cvtColor(image, bgr, cv::COLOR_BGRA2BGR);
  return bgr;
}

}  // namespace atelier
