// atelier::SingleFrameReader: the decoded video frame at a clip time of one
// file. Prepare opens the file once (pull reader, software-decoding frame
// output); each Extract seeks and decodes forward. Not thread-safe: its
// clip reader calls it from one thread.
#pragma once

#include <cstdint>
#include <memory>

namespace cor {
class FileClip;
class MediaAsset;
struct MediaAssetTrack;
class MediaAssetReader;
class MediaAssetReaderFrameOutput;
class MediaSample;
}  // namespace cor

namespace atelier {

class SingleFrameReader {
 public:
  SingleFrameReader(std::shared_ptr<cor::FileClip> clip, int trackIndex);
  ~SingleFrameReader();
  SingleFrameReader(const SingleFrameReader&) = delete;
  SingleFrameReader& operator=(const SingleFrameReader&) = delete;

  // Opens the clip's first url (the MJPEG demuxer on) and builds the reader
  // and the output of the video track at the track index.
  bool Prepare();
  // The frame at clip time `clipTimeMs` (after the start of the clip's source
  // range): the one at that time, else the last before it, else the first
  // after it. False (and an E line) when none is delivered.
  bool Extract(std::shared_ptr<cor::MediaSample>& sample, int64_t clipTimeMs);

 private:
  std::shared_ptr<cor::FileClip> clip_;
  std::shared_ptr<cor::MediaAssetTrack> track_;
  std::shared_ptr<cor::MediaAssetReader> reader_;
  std::shared_ptr<cor::MediaAssetReaderFrameOutput> output_;
  int trackIndex_;
  bool started_ = false;
};

}  // namespace atelier
