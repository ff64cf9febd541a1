// The time of every frame of a video file and of its key frames, read from
// the file's sample index (decode order, no decoding), and which of those
// frames survive an export with speed ranges.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

#include "av_toolbox/error.h"
#include "exporter/ExporterClip.h"

namespace cor {

inline constexpr const char* kVideoTimePickerDomain = "VideoTimePicker";
inline constexpr int32_t kVideoTimePickerOpenFailed = 0;
inline constexpr int32_t kVideoTimePickerNoVideo = 1;

class VideoTimePicker {
 public:
  explicit VideoTimePicker(const std::string& url) : url_(url) {}

  // Reads the index of the first video stream that has one. Code 0 when the
  // file cannot be opened, 1 when no video stream has an index.
  std::shared_ptr<Error> open();
  // The frame times, in index order, that the export of startMs..endMs with
  // these speed segments writes at least once. Empty before a successful open.
  std::vector<int64_t> FrameTimesForExport(int64_t startMs, int64_t endMs,
                                           const std::vector<ClipSpeedSegment>& segments) const;

  const std::vector<int64_t>& FrameTimesMs() const { return frameTimesMs_; }
  const std::vector<int64_t>& KeyFrameTimesMs() const { return keyFrameTimesMs_; }
  AVRational TimeBase() const { return timeBase_; }

 private:
  std::string url_;
  AVRational timeBase_{0, 1};
  std::vector<int64_t> frameTimesMs_;
  std::vector<int64_t> keyFrameTimesMs_;
};

}  // namespace cor
