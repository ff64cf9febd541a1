// The images the analyzers look at, made from the samples the frame parser
// hands them.
#pragma once

#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>

namespace cor {
class MediaSample;
class VideoSampleGroup;
}  // namespace cor

namespace bva {
class Detector;
struct IOUTrackerConfig;
struct SphericalDetectorConfig;
}  // namespace bva

namespace atelier {

// The person, car and dog detector of the hero-follow and multi-target
// analyzers from the data folder's model (logged at I with its path), with
// the decoding the model's description gives: score threshold 0.4, overlap
// 0.45, the back end and thread count given.
std::shared_ptr<bva::Detector> openDetector(int forwardType, int threads);
// What both analyzers give the vision library's trackers: the multi-view
// detector's record and the frame-to-frame tracker's record.
bva::SphericalDetectorConfig multiViewDetectorConfig();
bva::IOUTrackerConfig frameTrackerConfig(int32_t minTrackLength);

// The sample's frame as 8-bit BGR; empty without a frame.
cv::Mat sampleToBgr(const std::shared_ptr<cor::MediaSample>& sample);
// The group's first sample as BGR resized (bilinear) to width x height;
// empty for a missing group, a group without samples or without a frame.
cv::Mat firstSampleImage(const std::shared_ptr<cor::VideoSampleGroup>& group, int width, int height);
// Drops the fourth channel of an RGBA image (channel order kept).
cv::Mat withoutAlpha(const cv::Mat& image);

}  // namespace atelier
