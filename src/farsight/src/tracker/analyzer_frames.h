// The images the analyzers look at, made from the samples the frame parser
// hands them.
#pragma once

#include <memory>
#include <opencv2/core.hpp>

namespace cor {
class MediaSample;
class VideoSampleGroup;
}  // namespace cor

namespace atelier {

// The sample's frame as 8-bit BGR; empty without a frame.
cv::Mat sampleToBgr(const std::shared_ptr<cor::MediaSample>& sample);
// The group's first sample as BGR resized (bilinear) to width x height;
// empty for a missing group, a group without samples or without a frame.
cv::Mat firstSampleImage(const std::shared_ptr<cor::VideoSampleGroup>& group, int width, int height);
// Drops the fourth channel of an RGBA image (channel order kept).
cv::Mat withoutAlpha(const cv::Mat& image);

}  // namespace atelier
