#pragma once
// The decoded pictures of a file's first video track, one after the other,
// through the media framework's pull reader (software decoding), for the
// programs that draw camera videos.
#include <memory>
#include <string>

extern "C" {
struct AVFrame;
}

namespace cor {
class MediaAsset;
class MediaAssetReader;
class MediaAssetReaderFrameOutput;
}  // namespace cor

namespace cor_tools {

class VideoFrames {
 public:
  VideoFrames();
  ~VideoFrames();
  // False with a message when the file has no readable video track.
  bool Open(const std::string& path, std::string& error);
  // The next picture; false with a message on a decode error; true and an
  // empty frame at the end of the track.
  bool Next(std::shared_ptr<AVFrame>& frame, std::string& error);
  int Decoded() const { return decoded_; }

 private:
  std::shared_ptr<cor::MediaAsset> asset_;
  std::shared_ptr<cor::MediaAssetReader> reader_;
  std::shared_ptr<cor::MediaAssetReaderFrameOutput> frames_;
  int decoded_ = 0;
};

}  // namespace cor_tools
