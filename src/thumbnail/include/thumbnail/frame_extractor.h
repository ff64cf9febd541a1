// atelier::FrameExtractor: the decoded frame at one time from every file of
// a clip at once (one frame per lens file), through one long-lived clip
// reader thread per file, so that files and decoders are opened once per
// footage and later requests only seek and decode.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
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
// unanswered one, which is then dropped unanswered. A request never waits for
// a read under way.
class AsyncClipReader {
 public:
  explicit AsyncClipReader(std::shared_ptr<SingleFrameReader> reader);
  ~AsyncClipReader();
  AsyncClipReader(const AsyncClipReader&) = delete;
  AsyncClipReader& operator=(const AsyncClipReader&) = delete;

  void Start();
  std::future<std::shared_ptr<cor::MediaSample>> Request(int64_t timeMs);
  // Ends the reader without waiting for a read: a thread waiting for a
  // request is joined; one inside a read (a file that stopped answering) has
  // its read interrupted and its request answered empty, and is let go to
  // the abandoned readers (JoinAbandonedReaders), which join it once its read
  // has returned.
  void Stop();

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::thread thread_;
};

// Joins the reader threads let go inside a read whose read has returned
// since; never waits for one still inside its read. The number still inside
// a read. Called whenever a reader is let go, by the thumbnail service when
// it stops, and at the program's exit.
int JoinAbandonedReaders();

class FrameExtractor {
 public:
  // Opens and probes every file of the clip (on the calling thread).
  explicit FrameExtractor(std::shared_ptr<cor::Clip> clip);
  ~FrameExtractor();

  // The extractor of `clip` built on a thread of its own and waited for as
  // Extract waits for a frame (`limit` of a quiet machine stretched by the
  // load, at most llog::kMaxLoadStretch times it), and only while `wanted`
  // answers true (asked every 50 ms): an open that outlives the wait (a file
  // whose open blocks, on a share that stopped answering) is let go with its
  // thread to the abandoned readers, and the answer is null.
  static std::shared_ptr<FrameExtractor> Open(std::shared_ptr<cor::Clip> clip, std::chrono::milliseconds limit,
                                              const std::function<bool()>& wanted);
  FrameExtractor(const FrameExtractor&) = delete;
  FrameExtractor& operator=(const FrameExtractor&) = delete;

  // One sample per prepared file, in url order (part index i of the reader
  // count); empty when a reader delivers nothing or the extractor is stopped
  // meanwhile; no samples after Stop or when no file could be prepared.
  // Blocks until the readers answered, at most `limit` of a quiet machine
  // (each second of waiting counts as 1/F of a second on a machine F times as
  // loaded as its processors, so a slow decode on a busy machine is not
  // failed), and never more than llog::kMaxLoadStretch times `limit`: a
  // reader that has not answered by then leaves the result empty, the
  // extractor timed out and stopped (its readers inside a read abandoned: a
  // decoder stuck in a damaged file or a file that stopped answering), and
  // its owner builds a new one for the next request. Calls are served one at
  // a time; Stop from another thread ends a running one at once.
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
  bool stopped_ = false;
  mutable std::mutex mutex_;
  // Serves one Extract at a time (never held by Stop).
  std::mutex extractMutex_;
};

}  // namespace atelier
