// The images the analyzers look at, made from the samples the frame parser
// hands them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

extern "C" {
struct AVFrame;
}

namespace cor {
class MediaSample;
class PlanRoad;
class Scaler;
class VideoSampleGroup;
}  // namespace cor
namespace orxrender {
class SequenceStabilizer;
}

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
// The group's first sample as BGR, turned as a player shows it (the
// sample's rotation), resized (bilinear) to width x height; empty for a
// missing group, a group without samples or without a frame.
cv::Mat firstSampleImage(const std::shared_ptr<cor::VideoSampleGroup>& group, int width, int height);
// Drops the fourth channel of an RGBA image (channel order kept).
cv::Mat withoutAlpha(const cv::Mat& image);

// The samples with each decoded frame scaled to half its width and height
// (an average of each 2 x 2 block), their metadata shared: the saliency
// pass draws 832 x 416 and 640 x 320 pictures of about 8.8 pixels a degree,
// which a half-size 5.7K lens frame (7.2 pixels a degree of lens) still
// carries, and a software renderer then converts and samples a quarter of
// the pixels. Frames of a lens under 1920 pixels wide, or that cannot be
// scaled, are kept as decoded. scaler is made on first use and kept.
std::vector<std::shared_ptr<cor::MediaSample>> halfSizeSamples(
    const std::vector<std::shared_ptr<cor::MediaSample>>& samples, std::unique_ptr<cor::Scaler>& scaler);

// The CPU blend plan that draws a width x height analysis panorama in place
// of the renderer's flat panorama (FlatRender), where the OpenGL renderer of
// the context current on this thread is a software one, the recording one
// file, its stabiliser (if any) turns a frame at a time and the offset gives
// a lens model; logged at I (with `picture`, what it draws). Null where the
// renderer draws it. A software OpenGL draws the picture several times
// slower than the plan makes it from the decoded lens frame.
std::unique_ptr<cor::PlanRoad> softwareAnalysisPlan(const std::string& offset, int width, int height,
                                                    bool dualFile,
                                                    const std::shared_ptr<orxrender::SequenceStabilizer>& stabilizer,
                                                    const char* picture);
// The plan's panorama of the sample's lens frame as the renderer draws its
// flat panorama: turned by `content` (ContentTurn of the model's rotation
// matrix; null: none) and by the stabiliser's orientation at 0 ms whatever
// the frame's time (the renderer's render does not follow the frames'
// times, and the analyses' results rest on its picture), with neither the
// dynamic stitcher's settings nor image fusion. Null with the cause.
std::shared_ptr<AVFrame> planPanorama(cor::PlanRoad& plan, const std::shared_ptr<cor::MediaSample>& lenses,
                                      const std::array<float, 9>* content, std::string& error);

}  // namespace atelier
