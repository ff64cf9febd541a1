// cormedia::FrameExtractor: the decoded frames of a clip of one or two lens
// files for a time, each file decoded on its own thread
// (cormedia::AsyncClipReader), and the clip's audio on the calling thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "readers/SingleFrameReader.h"

namespace cor {
class Clip;
class MediaSample;
class VideoSampleGroup;
}  // namespace cor

namespace cormedia {

class SingleFrameReader;

class AsyncClipReader {
 public:
  explicit AsyncClipReader(std::shared_ptr<SingleFrameReader> reader);
  ~AsyncClipReader();
  AsyncClipReader(const AsyncClipReader&) = delete;
  AsyncClipReader& operator=(const AsyncClipReader&) = delete;

  // Starts the decoding thread (video readers only).
  void Start(int kind);
  // The sample at the time (empty when the reader delivers none); a failure
  // inside the reader reaches the future as its exception.
  std::future<std::shared_ptr<cor::MediaSample>> Request(const FrameTime& time);
  // Wakes the thread and joins it; a decode in progress finishes first.
  void Stop();

 private:
  void Loop();

  std::shared_ptr<SingleFrameReader> reader;
  std::thread thread;
  std::mutex mutex;
  FrameTime requestTime;
  bool stop = false;
  std::condition_variable wakeUp;
  std::shared_ptr<std::promise<std::shared_ptr<cor::MediaSample>>> pending;
};

class FrameExtractor {
 public:
  // clip must be a file clip (a check ends the program otherwise); kind 0
  // video, 1 audio; hwContext the CUDA context to decode with, or null.
  FrameExtractor(std::shared_ptr<cor::Clip> clip, int kind, void* hwContext);
  // Over readers made by the caller (prepared), one per part in part order.
  FrameExtractor(std::shared_ptr<cor::Clip> clip, int kind, std::vector<std::shared_ptr<SingleFrameReader>> parts);
  ~FrameExtractor();

  // The frames of every part at timeMs (each part's first picture at or
  // after it), in part order; empty on failure and for an audio extractor;
  // an empty group without readers.
  std::shared_ptr<cor::VideoSampleGroup> Extract(int64_t timeMs);
  // The same at a request time of either kind (SingleFrameReader); a
  // failure for want of memory sets *outOfMemory (when given).
  std::shared_ptr<cor::VideoSampleGroup> Extract(const FrameTime& time, bool* outOfMemory = nullptr);
  // The first part's audio (-1 without readers; the reader's answer).
  int ExtractAudio(int64_t first, int64_t count, float** buffers);
  void stopReaders();
  std::size_t ReaderCount() const { return readers.size(); }

 private:
  std::vector<std::shared_ptr<AsyncClipReader>> readers;
  std::vector<std::shared_ptr<SingleFrameReader>> frameReaders;
  std::shared_ptr<cor::Clip> clip;
  std::mutex extractMutex;
  std::mutex audioMutex;
  int kind;
};

}  // namespace cormedia
