// cor::ImageClipReader: the video samples of one image clip of the preview
// timeline. The picture is decoded once on the process-wide pool
// "GlobalImageClipReader"; then every frame period of the clip gets a fresh
// copy of it, stamped with the clip's timing. Waiting for the decode wakes
// every 10 ms to notice the source manager's interruption.
#pragma once

#include <cstdint>
#include <memory>

#include "av_toolbox/error.h"
#include "av_toolbox/media_sample.h"

namespace knife {
class Job;
class JobWeaver;
}  // namespace knife

namespace cor {

class ImageClip;
class Interrupter;

inline constexpr const char* kImageClipReaderErrorDomain = "com.corvana.previewer2.ImageClipReader";

// What the decode job hands back inside its knife::Any.
struct DecodeJobResult {
  std::shared_ptr<Error> error;
  std::shared_ptr<MediaSample> sample;
};

// The image decode pool: 8 workers, made on first use and never destroyed.
knife::JobWeaver& GlobalImageClipReaderPool();

class ImageClipReader {
 public:
  // Queues the decode; does not wait.
  ImageClipReader(std::shared_ptr<ImageClip> clip, std::shared_ptr<Interrupter> interrupter);
  // Cancels a decode that has not completed; does not wait.
  ~ImageClipReader();

  ImageClipReader(const ImageClipReader&) = delete;
  ImageClipReader& operator=(const ImageClipReader&) = delete;

  // A sample and no error; no sample and no error once the clip has ended;
  // or an error (interruption, the decode's failure) with `sample` untouched.
  std::shared_ptr<Error> NextSample(std::shared_ptr<MediaSample>* sample);
  // The index of the frame due at `mediaTime`; a time the clip cannot map
  // leaves the index as it is.
  int32_t SeekToMediaTime(double mediaTime);
  // The last frame before the second half of the end cut scene.
  int32_t SeekToClipEnd();
  void Reset() { frameIndex_ = 0; }
  double NextMediaTime() const { return MediaTime(frameIndex_); }

  std::shared_ptr<knife::Job> GetDecodeJob() const { return decodeJob_; }

 private:
  double MediaTime(int32_t index) const;
  double ClipEnd() const;

  std::shared_ptr<ImageClip> clip_;
  std::shared_ptr<knife::Job> decodeJob_;
  std::shared_ptr<Error> error_;
  std::shared_ptr<MediaSample> sample_;
  bool decoded_ = false;
  int32_t frameIndex_ = 0;
  std::shared_ptr<Interrupter> interrupter_;
};

}  // namespace cor
