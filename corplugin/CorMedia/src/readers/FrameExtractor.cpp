/*
 * Turns one request time into a group holding one decoded frame per opened file of a clip.
 * Extract() posts the time to every AsyncClipReader, each decoding on a thread of its own, then
 * collects the futures in part order; one failure fails the whole group. Sound takes no such
 * thread: ExtractAudio() calls the first part's reader directly. The threads are joined before the
 * readers are released.
 */
#include "readers/FrameExtractor.h"

#include <exception>
#include <map>
#include <new>

#include "av_toolbox/any.h"
#include "CorMedia/MediaSourceHub.h"
#include "av_toolbox/media_sample.h"
#include "av_toolbox/setting_keys.h"
#include "llog/llog.h"
#include "player/Clip.h"
#include "readers/SingleFrameReader.h"

namespace cormedia {

AsyncClipReader::AsyncClipReader(std::shared_ptr<SingleFrameReader> r) : reader(std::move(r)) {}

AsyncClipReader::~AsyncClipReader() {
  // The thread uses both the reader and the promise, so it is joined before either is let go.
  Stop();
  pending.reset();
  reader.reset();
}

void AsyncClipReader::Start(int kind) {
  if (kind == 0 && !thread.joinable()) thread = std::thread([this] { Loop(); });
}

std::future<std::shared_ptr<cor::MediaSample>> AsyncClipReader::Request(const FrameTime& time) {
  std::lock_guard<std::mutex> lock(mutex);
  // Loop() holds the mutex while it decodes, so a request made meanwhile waits for the lock. A
  // request not yet taken up is replaced here, and its future then reports a broken promise.
  pending = std::make_shared<std::promise<std::shared_ptr<cor::MediaSample>>>();
  requestTime = time;
  wakeUp.notify_all();
  return pending->get_future();
}

void AsyncClipReader::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    stop = true;
    wakeUp.notify_all();
  }
  if (thread.joinable()) thread.join();
}

void AsyncClipReader::Loop() {
  for (;;) {
    std::unique_lock<std::mutex> lock(mutex);
    wakeUp.wait(lock, [this] { return pending || stop; });
    // Stop is looked at before the request: one still pending at that point is not decoded.
    if (stop) return;
    std::shared_ptr<cor::MediaSample> sample;
    try {
      // A decode that ran out of memory reaches the future as memory
      // refused, a failure of its own.
      if (reader->Extract(sample, requestTime) == kOutOfMemory) throw std::bad_alloc();
      // Other failure codes do not throw: the sample stays empty, which Extract() takes as a
      // failure.
      pending->set_value(sample);
    } catch (...) {
      // The request fails; the thread serves the next one.
      pending->set_exception(std::current_exception());
    }
    // Cleared while the lock is still held, so that it cannot wipe out a request made after the
    // answer.
    pending.reset();
  }
}

FrameExtractor::FrameExtractor(std::shared_ptr<cor::Clip> clip_, int kind_, void* hwContext)
    : clip(std::move(clip_)), kind(kind_) {
  CHECK(clip && clip->GetClipType() == cor::ClipType::FILE);
  const auto file = std::static_pointer_cast<cor::FileClip>(clip);
  std::vector<std::shared_ptr<cor::FileClip>> parts;
  if (file->HasMultipleFiles())
    parts = file->SplitByFile();
  else
    parts.push_back(std::make_shared<cor::FileClip>(*file));

  std::map<cor::OutputSettingKey, cor::any> options;
  options[cor::OutputSettingKey::kCopyVideoHwaccel] = cor::any(false);
  options[cor::OutputSettingKey::kDecodeThreads] = cor::any(0);
  options[cor::OutputSettingKey::kEnableVideoHwaccel] = cor::any(hwContext != nullptr);
  if (hwContext) {
    options[cor::OutputSettingKey::kExternalHWAccelContext] = cor::any(hwContext);
    LLOG(INFO) << "use external hardware context: " << hwContext;
  }
  for (const auto& part : parts) {
    auto reader = std::make_shared<SingleFrameReader>(part, kind, 0);
    // A part that cannot be prepared is left out, so ReaderCount() may be below the number of
    // files, and zero when none opens.
    if (!reader->Prepare(options)) continue;
    auto async = std::make_shared<AsyncClipReader>(reader);
    async->Start(kind);
    // Both lists grow together, so an index means the same part in each.
    frameReaders.push_back(reader);
    readers.push_back(async);
  }
}

FrameExtractor::FrameExtractor(std::shared_ptr<cor::Clip> clip_, int kind_,
                               std::vector<std::shared_ptr<SingleFrameReader>> parts)
    : clip(std::move(clip_)), kind(kind_) {
  for (auto& reader : parts) {
    auto async = std::make_shared<AsyncClipReader>(reader);
    async->Start(kind);
    frameReaders.push_back(reader);
    readers.push_back(async);
  }
}

FrameExtractor::~FrameExtractor() { stopReaders(); }

void FrameExtractor::stopReaders() {
  // Every thread is joined before the lists let go. Afterwards a video Extract() gives an empty
  // group and ExtractAudio() gives -1.
  for (const auto& r : readers) r->Stop();
  readers.clear();
  frameReaders.clear();
}

std::shared_ptr<cor::VideoSampleGroup> FrameExtractor::Extract(int64_t timeMs) {
  return Extract(FrameTime::Milliseconds(timeMs));
}

std::shared_ptr<cor::VideoSampleGroup> FrameExtractor::Extract(const FrameTime& time, bool* outOfMemory) {
  if (outOfMemory) *outOfMemory = false;
  // Audio readers have no thread to fulfil a request, so waiting on its future would not end.
  if (kind != 0) return nullptr;
  std::lock_guard<std::mutex> lock(extractMutex);
  // Shared futures keep each request's state, and so an exception a reading
  // thread stored in it, alive on this thread until the group is done: the
  // exception is read here and released after that, whichever thread lets
  // go of the state last.
  std::vector<std::shared_future<std::shared_ptr<cor::MediaSample>>> futures;
  // All requests go out before the first wait, so the parts decode side by side.
  for (const auto& r : readers) futures.push_back(r->Request(time).share());
  std::vector<std::shared_ptr<cor::MediaSample>> samples;
  for (std::size_t i = 0; i < futures.size(); ++i) {
    std::shared_ptr<cor::MediaSample> sample;
    try {
      sample = futures[i].get();
    } catch (const std::exception& e) {
      LLOG(ERROR) << "Failed to get sample from FrameExtractor future: " << e.what();
      if (outOfMemory) *outOfMemory = SingleFrameReader::OutOfMemory(std::current_exception());
      return nullptr;
    } catch (...) {
      LLOG(ERROR) << "Failed to get sample from FrameExtractor future";
      return nullptr;
    }
    if (!sample) {
      LLOG(ERROR) << "Failed to get sample from FrameExtractor future";
      return nullptr;
    }
    if (auto meta = sample->GetMeta()) {
      meta->clipIndex = 0;
      // With two lens files open, the samples get urlIndex 0 and 1, both with urlCount 2.
      meta->urlIndex = static_cast<int32_t>(i);
      meta->urlCount = static_cast<int32_t>(readers.size());
      meta->sampleTime = meta->srcTime;
    }
    samples.push_back(sample);
  }
  return std::make_shared<cor::VideoSampleGroup>(samples, std::vector<std::shared_ptr<cor::MediaSample>>{});
}

// Sound has a mutex of its own, so it does not wait for a picture request under way in Extract().
int FrameExtractor::ExtractAudio(int64_t first, int64_t count, float** buffers) {
  std::lock_guard<std::mutex> lock(audioMutex);
  // No reader could open the file (deleted, or unreadable): nothing is
  // delivered, which is no success.
  if (frameReaders.empty()) return -1;
  return frameReaders.front()->ExtractAudio(first, count, buffers);
}

}  // namespace cormedia
