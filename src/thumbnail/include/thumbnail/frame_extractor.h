// atelier::FrameExtractor: the decoded frame at one time from every file of
// a clip at once (one frame per lens file), through one long-lived clip
// reader thread per file, so that files and decoders are opened once per
// footage and later requests only seek and decode.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cor {
class Clip;
class MediaSample;
class VideoSampleGroup;
}  // namespace cor

namespace atelier {

class SingleFrameReader;

// One file's reader on its own thread: the latest request replaces an
// unanswered one, which is then dropped unanswered.
class AsyncClipReader {
 public:
  explicit AsyncClipReader(std::shared_ptr<SingleFrameReader> reader);
  // Owners call Stop first (a joinable thread cannot be destroyed).
  ~AsyncClipReader();
  AsyncClipReader(const AsyncClipReader&) = delete;
  AsyncClipReader& operator=(const AsyncClipReader&) = delete;

  void Start();
  std::future<std::shared_ptr<cor::MediaSample>> Request(int64_t timeMs);
  void Stop();

 private:
  void Loop();

  std::shared_ptr<SingleFrameReader> reader_;
  std::thread thread_;
  std::mutex mutex_;
  int64_t wantedMs_ = 0;
  bool stop_ = false;
  std::condition_variable cv_;
  std::shared_ptr<std::promise<std::shared_ptr<cor::MediaSample>>> pending_;
};

class FrameExtractor {
 public:
  explicit FrameExtractor(std::shared_ptr<cor::Clip> clip);
  ~FrameExtractor();
  FrameExtractor(const FrameExtractor&) = delete;
  FrameExtractor& operator=(const FrameExtractor&) = delete;

  // One sample per prepared file, in url order (part index i of the reader
  // count); empty when a reader delivers nothing; no samples after Stop or
  // when no file could be prepared. Blocks until the readers answered, at
  // most `limit` of a quiet machine (each second of waiting counts as 1/F of
  // a second on a machine F times as loaded as its processors, so a slow
  // decode on a busy machine is not failed): a reader that has not answered
  // by then leaves the result empty and the extractor timed out (a decoder
  // stuck in a damaged file; its owner retires the extractor rather than
  // waiting for it).
  std::shared_ptr<cor::VideoSampleGroup> Extract(
      int64_t timeMs, std::chrono::milliseconds limit = std::chrono::milliseconds(15000));
  bool timedOut() const;
  void Stop();
  // The first url of the clip it was built from.
  const std::string& path() const { return path_; }
  int readerCount() const;

 private:
  std::vector<std::shared_ptr<AsyncClipReader>> readers_;
  std::shared_ptr<cor::Clip> clip_;
  std::string path_;
  bool timedOut_ = false;
  mutable std::mutex mutex_;
};

}  // namespace atelier
