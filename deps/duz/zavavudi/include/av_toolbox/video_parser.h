// cor::VideoParser: one decoded picture of a video file near a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

extern "C" {
#include <libavutil/frame.h>
}

namespace cor {

class Demuxer;

class VideoParser {
 public:
  explicit VideoParser(const std::string& path);
  ~VideoParser();
  bool Open();
  // 0, or -1 no video stream, -2 seek failed, -3 no decoder / no frame. The
  // frame's pts is converted to milliseconds.
  int ScreenshotAt(int64_t time_ms, std::shared_ptr<AVFrame>& out);

 private:
  std::string path_;
  std::shared_ptr<Demuxer> demuxer_;
};

}  // namespace cor
