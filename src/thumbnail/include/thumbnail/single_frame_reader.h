// atelier::SingleFrameReader: the decoded video frame at a clip time of one
// file. Prepare opens the file once (pull reader, software-decoding frame
// output); an Extract seeks to the key frame before its time and decodes
// forward, or, asked for a later time with no key frame between, reads on
// from the last frame it handed out (a strip's pictures of a file with few
// key frames then decode each frame once, not each from the file's start).
// Not thread-safe: its clip reader calls it from one thread.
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
  // Any thread: ends a read that is under way (the file's reads fail from
  // here on); the reader is of no further use.
  void Interrupt();
  // Diagnostics: the seeks made so far.
  int seekCount() const { return seeks_; }

 private:
  std::shared_ptr<cor::FileClip> clip_;
  std::shared_ptr<cor::MediaAssetTrack> track_;
  std::shared_ptr<cor::MediaAssetReader> reader_;
  std::shared_ptr<cor::MediaAssetReaderFrameOutput> output_;
  int trackIndex_;
  bool started_ = false;
  // Whether the output can read on to the timestamp: it lies at least two
  // frames past the last frame handed out (the output has taken the one
  // after that frame from the decoder) and no key frame of the index lies
  // between the two.
  bool readsOnTo(int64_t ts) const;
  int64_t lastPts_ = 0;
  bool haveLast_ = false;
  int seeks_ = 0;
};

}  // namespace atelier
