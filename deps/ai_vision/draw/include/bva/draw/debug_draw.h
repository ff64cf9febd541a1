// Debug pictures of the detectors and trackers: detections, tracks on the
// panorama, a track list, and a few diagnostic views (masks, skeletons, flow,
// heat maps, quality and score texts). Images are 8-bit BGR; text is OpenCV's
// Hershey simplex font. Colours come from one palette of 56 entries.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "bva/detect/object_detection.h"
#include "bva/tracking/track_sequence.h"

namespace bva::util {

// Entry i modulo 56 of the palette (negative ids wrap too).
cv::Scalar PaletteColor(long long i);

void DrawDetection(const std::string& label, float score, const cv::Rect2d& box, cv::Mat& image,
                   const cv::Scalar& colour, bool drawText, bool drawCenter, int thickness, double textScale);
// Detection i in palette colour i; showScore false writes the label alone.
void DrawDetections(const std::vector<ObjectDetection>& detections, cv::Mat& image, bool drawText, bool showScore,
                    bool drawCenter, int thickness, double textScale);

using Tracks = std::vector<std::shared_ptr<TrackSequence>>;
// The track's box at frameIndex (shifted by offset) with its id; nothing when
// the track has no box at that frame.
void DrawTrackBox(const TrackSequence& track, cv::Mat& image, long long frameIndex, cv::Point offset,
                  const cv::Scalar& colour, int thickness, int textThickness);
void DrawTracks(const Tracks& tracks, const Tracks& otherTracks, cv::Mat& image, long long frameIndex,
                const cv::Rect& region);
// The panorama padded by a quarter of its width from the opposite side on
// each side, with the tracks drawn across the seam.
cv::Mat DrawTracksOnPanorama(cv::Mat& out, const Tracks& tracks, const Tracks& otherTracks, const cv::Mat& panorama,
                             long long frameIndex);
cv::Mat DrawTracksOnPanorama(cv::Mat& out, const Tracks& tracks, const cv::Mat& panorama, long long frameIndex);
void DrawTracksOnPanorama(cv::Mat& image, const Tracks& tracks, long long frameIndex);

struct TrackListEntry {
  long long id = 0;
  std::vector<cv::Rect2d> boxes;
  std::vector<float> scores;
  long long last_frame = -1;
};
void DrawTrackList(cv::Mat& image, const std::vector<TrackListEntry>& tracks, long long frameIndex, bool crowded);
void DrawQualityScore(cv::Mat& image, double mean, double std);
// Consumes the entries.
void DrawScoreList(cv::Mat& image, std::vector<std::pair<float, std::string>>& entries);

struct PersonInstance {
  cv::Rect box;
  float score = 0;
  cv::Mat mask;  // one channel, 255 inside
};
cv::Mat OverlayMask(cv::Mat& out, const cv::Mat& image, const cv::Mat& mask, const cv::Scalar& colour);
cv::Mat DrawPersonMasks(cv::Mat& out, const std::vector<PersonInstance>& instances, const cv::Mat& image);
// Keypoints (x, y, score) of the COCO skeleton's 17 points.
void DrawSkeleton(const cv::Mat& image, const std::vector<cv::Point3f>& keypoints, cv::Mat& out);
void DrawFlow(const cv::Mat& flowX, const cv::Mat& flowY, cv::Mat& out, int step, double arrowScale,
              double flowScale);
void ToHeatMap(const cv::Mat& image, cv::Mat& out);

}  // namespace bva::util
