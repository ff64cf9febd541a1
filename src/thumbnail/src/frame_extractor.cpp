#include "thumbnail/frame_extractor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <utility>

#include "av_toolbox/media_sample.h"
#include "llog/llog.h"
#include "llog/load_factor.h"
#include "player/Clip.h"
#include "thumbnail/single_frame_reader.h"

namespace atelier {

using SamplePromise = std::promise<std::shared_ptr<cor::MediaSample>>;

// What a reader's thread and its owner share: the thread keeps it while it
// runs, so a thread let go inside a read still has its reader when the read
// returns.
struct AsyncClipReader::State {
  std::shared_ptr<SingleFrameReader> reader;
  std::mutex mutex;
  std::condition_variable cv;
  int64_t wantedMs = 0;
  bool stop = false;
  // The request waiting for the thread, and the one it is reading for.
  std::shared_ptr<SamplePromise> pending;
  std::shared_ptr<SamplePromise> reading;
  bool busy = false;
  std::atomic<bool> finished{false};
};

namespace {

void readLoop(const std::shared_ptr<AsyncClipReader::State>& state) {
  std::unique_lock<std::mutex> lock(state->mutex);
  while (true) {
    state->cv.wait(lock, [&] { return state->pending || state->stop; });
    if (state->stop) break;
    state->reading = std::move(state->pending);
    state->busy = true;
    const int64_t wanted = state->wantedMs;
    lock.unlock();
    std::shared_ptr<cor::MediaSample> sample;
    state->reader->Extract(sample, wanted);
    lock.lock();
    state->busy = false;
    // Answered empty already when the reader was stopped during the read.
    if (state->reading) state->reading->set_value(sample);
    state->reading.reset();
  }
  lock.unlock();
  // The decoder ends on the thread that used it.
  state->reader.reset();
  state->finished.store(true);
}

// Reader threads let go inside a read. Never destroyed: a thread still inside
// its read when the program ends is never met by a destroyed std::thread
// (which would end the program).
struct AbandonedReaders {
  std::mutex mutex;
  // Each thread with the flag it sets as its last step.
  std::vector<std::pair<std::thread, std::shared_ptr<const std::atomic<bool>>>> threads;

  static AbandonedReaders& instance() {
    static auto* readers = new AbandonedReaders;
    // At exit the threads whose reads returned are joined.
    static const bool joinAtExit = [] { return std::atexit([] { JoinAbandonedReaders(); }) == 0; }();
    (void)joinAtExit;
    return *readers;
  }
};

}  // namespace

int JoinAbandonedReaders() {
  AbandonedReaders& abandoned = AbandonedReaders::instance();
  std::vector<std::thread> done;
  // What the joined threads leave (an extractor built after its open was let
  // go among it) ends after the joins, outside the lock.
  std::vector<std::shared_ptr<const std::atomic<bool>>> leftBehind;
  int left = 0;
  {
    std::lock_guard<std::mutex> lock(abandoned.mutex);
    auto& threads = abandoned.threads;
    for (auto it = threads.begin(); it != threads.end();) {
      if (it->second->load()) {
        done.push_back(std::move(it->first));
        leftBehind.push_back(std::move(it->second));
        it = threads.erase(it);
      } else {
        ++it;
      }
    }
    left = static_cast<int>(threads.size());
  }
  for (std::thread& thread : done) thread.join();
  return left;
}

AsyncClipReader::AsyncClipReader(std::shared_ptr<SingleFrameReader> reader) : state_(std::make_shared<State>()) {
  state_->reader = std::move(reader);
}

AsyncClipReader::~AsyncClipReader() { Stop(); }

void AsyncClipReader::Start() {
  thread_ = std::thread([state = state_] { readLoop(state); });
}

std::future<std::shared_ptr<cor::MediaSample>> AsyncClipReader::Request(int64_t timeMs) {
  auto promise = std::make_shared<SamplePromise>();
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (state_->stop) {
    promise->set_value(nullptr);
  } else {
    state_->pending = promise;
    state_->wantedMs = timeMs;
    state_->cv.notify_one();
  }
  return promise->get_future();
}

void AsyncClipReader::Stop() {
  bool inRead = false;
  std::shared_ptr<SingleFrameReader> reading;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stop = true;
    inRead = state_->busy;
    if (inRead) reading = state_->reader;
    if (state_->pending) state_->pending->set_value(nullptr);
    state_->pending.reset();
    if (state_->reading) state_->reading->set_value(nullptr);
    state_->reading.reset();
    state_->cv.notify_all();
  }
  if (!thread_.joinable()) return;
  if (!inRead) {
    thread_.join();
    return;
  }
  reading->Interrupt();
  LLOG(WARNING) << "FrameExtractor: a reader still inside a read is let go";
  AbandonedReaders& abandoned = AbandonedReaders::instance();
  {
    std::lock_guard<std::mutex> lock(abandoned.mutex);
    abandoned.threads.emplace_back(std::move(thread_), std::shared_ptr<const std::atomic<bool>>(state_, &state_->finished));
  }
  JoinAbandonedReaders();
}

FrameExtractor::FrameExtractor(std::shared_ptr<cor::Clip> clip) : clip_(std::move(clip)) {
  std::vector<std::shared_ptr<cor::FileClip>> files;
  if (const auto file = std::dynamic_pointer_cast<cor::FileClip>(clip_)) {
    path_ = file->GetUrl();
    if (file->GetUrls().size() >= 2) {
      files = file->SplitByFile();
    } else {
      files.push_back(std::make_shared<cor::FileClip>(*file));
    }
  }
  for (auto& file : files) {
    auto reader = std::make_shared<SingleFrameReader>(std::move(file), 0);
    if (!reader->Prepare()) continue;
    auto clipReader = std::make_shared<AsyncClipReader>(std::move(reader));
    clipReader->Start();
    readers_.push_back(std::move(clipReader));
  }
}

FrameExtractor::~FrameExtractor() { Stop(); }

std::shared_ptr<FrameExtractor> FrameExtractor::Open(std::shared_ptr<cor::Clip> clip, std::chrono::milliseconds limit,
                                                     const std::function<bool()>& wanted) {
  struct Opening {
    std::mutex mutex;
    std::condition_variable cv;
    std::shared_ptr<FrameExtractor> built;
    bool done = false;
    std::atomic<bool> finished{false};
  };
  auto opening = std::make_shared<Opening>();
  std::thread thread([opening, clip = std::move(clip)]() mutable {
    auto built = std::make_shared<FrameExtractor>(std::move(clip));
    {
      std::lock_guard<std::mutex> lock(opening->mutex);
      opening->built = std::move(built);
      opening->done = true;
    }
    opening->cv.notify_all();
    opening->finished.store(true);
  });
  // The open is waited for as a frame is: a slow open on a busy machine is
  // not failed, one that never returns ends the wait all the same.
  llog::LoadStretchedWait wait{limit};
  std::unique_lock<std::mutex> lock(opening->mutex);
  while (!opening->done) {
    if (!wanted() || wait.Over()) {
      lock.unlock();
      LLOG(ERROR) << "FrameExtractor: the files of the clip did not open within " << limit.count()
                  << " ms; their open is let go";
      AbandonedReaders& abandoned = AbandonedReaders::instance();
      {
        std::lock_guard<std::mutex> held(abandoned.mutex);
        abandoned.threads.emplace_back(std::move(thread),
                                       std::shared_ptr<const std::atomic<bool>>(opening, &opening->finished));
      }
      JoinAbandonedReaders();
      return nullptr;
    }
    opening->cv.wait_for(lock, wait.Next(std::chrono::milliseconds(50)));
  }
  std::shared_ptr<FrameExtractor> built = std::move(opening->built);
  lock.unlock();
  thread.join();
  return built;
}

int FrameExtractor::readerCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(readers_.size());
}

bool FrameExtractor::timedOut() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return timedOut_;
}

std::shared_ptr<cor::VideoSampleGroup> FrameExtractor::Extract(int64_t timeMs, std::chrono::milliseconds limit) {
  std::lock_guard<std::mutex> serial(extractMutex_);
  std::vector<std::shared_ptr<AsyncClipReader>> readers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (timedOut_) return nullptr;
    readers = readers_;
  }
  std::vector<std::future<std::shared_ptr<cor::MediaSample>>> futures;
  futures.reserve(readers.size());
  for (const auto& reader : readers) futures.push_back(reader->Request(timeMs));
  // The limit guards against a reader that never answers (a file that
  // stalls): time of a quiet machine stretched by the load, up to its
  // ceiling, so a slow decode on a busy machine still gives its picture and
  // a stuck one ends the wait all the same.
  llog::LoadStretchedWait wait{limit};
  const auto answered = [&](std::future<std::shared_ptr<cor::MediaSample>>& future) {
    while (future.wait_for(wait.Next(std::chrono::milliseconds(250))) != std::future_status::ready)
      if (wait.Over()) return false;
    return true;
  };
  std::vector<std::shared_ptr<cor::MediaSample>> samples;
  for (size_t i = 0; i < futures.size(); ++i) {
    if (!answered(futures[i])) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        timedOut_ = true;
      }
      LLOG(ERROR) << "FrameExtractor: no frame of " << path_ << " at " << timeMs << " ms within "
                  << limit.count() << " ms";
      // Its readers still inside the file are let go; the owner builds a new
      // extractor for the next request.
      Stop();
      return nullptr;
    }
    std::shared_ptr<cor::MediaSample> sample;
    try {
      sample = futures[i].get();
    } catch (const std::future_error&) {
      // A request replaced by a later one: no answer.
    }
    if (!sample) {
      std::lock_guard<std::mutex> lock(mutex_);
      LLOG_IF(ERROR, !stopped_) << "Failed to get sample from FrameExtractor future";
      return nullptr;
    }
    const auto meta = sample->GetMeta();
    meta->clipIndex = 0;
    meta->urlIndex = static_cast<int32_t>(i);
    meta->urlCount = static_cast<int32_t>(readers.size());
    meta->sampleTime = static_cast<double>(timeMs);
    meta->srcTime = static_cast<double>(timeMs);
    samples.push_back(std::move(sample));
  }
  return std::make_shared<cor::VideoSampleGroup>(samples, std::vector<std::shared_ptr<cor::MediaSample>>{});
}

void FrameExtractor::Stop() {
  std::vector<std::shared_ptr<AsyncClipReader>> readers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    readers.swap(readers_);
  }
  for (const auto& reader : readers) reader->Stop();
}

}  // namespace atelier
