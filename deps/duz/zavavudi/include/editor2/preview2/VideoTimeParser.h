// Frame times of the video stream of a file, read from the demuxer's sample
// index without decoding.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "player/RenderTrack.h"

namespace cor {

// The file has no video stream with a sample index.
inline constexpr int kNoIndexedVideoStream = -733130664;

int ParseVideoTimes(const std::string& url, double start_ms, double end_ms, double lead_ms,
                    double tail_ms, std::vector<double>& out, bool exact);

class VideoTimeParser {
 public:
  VideoTimeParser(const std::string& url, double start_ms, double end_ms, double lead_ms,
                  double tail_ms);
  VideoTimeParser& SetExact();
  int Parse(std::vector<double>& out);

  std::string url;
  double startMs;
  double endMs;
  double leadMs;
  double tailMs;
  bool exact = false;
};

// Frame times of every clip of the first video track of a preview timeline,
// each clip's window widened by half of the transitions around it.
class PreviewerVideoTimePicker {
 public:
  // 0; AVERROR_EXTERNAL when no track is a video track; or the first failing
  // clip's negative result.
  int Calculte(const std::vector<std::shared_ptr<RenderTrackConfig>>& tracks,
               std::vector<std::shared_ptr<std::vector<double>>>& out);

  std::vector<std::shared_ptr<std::vector<double>>> times;
};

}  // namespace cor
