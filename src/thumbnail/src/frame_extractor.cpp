#include "thumbnail/frame_extractor.h"

#include <algorithm>
#include <chrono>

#include "av_toolbox/media_sample.h"
#include "llog/llog.h"
#include "llog/load_factor.h"
#include "player/Clip.h"
#include "thumbnail/single_frame_reader.h"

namespace atelier {

AsyncClipReader::AsyncClipReader(std::shared_ptr<SingleFrameReader> reader) : reader_(std::move(reader)) {}

AsyncClipReader::~AsyncClipReader() {
  pending_.reset();
  reader_.reset();
}

void AsyncClipReader::Start() { thread_ = std::thread([this] { Loop(); }); }

std::future<std::shared_ptr<cor::MediaSample>> AsyncClipReader::Request(int64_t timeMs) {
  auto promise = std::make_shared<std::promise<std::shared_ptr<cor::MediaSample>>>();
  std::lock_guard<std::mutex> lock(mutex_);
  pending_ = promise;
  wantedMs_ = timeMs;
  cv_.notify_one();
  return promise->get_future();
}

void AsyncClipReader::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    cv_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
}

void AsyncClipReader::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    cv_.wait(lock, [this] { return pending_ || stop_; });
    if (stop_) return;
    std::shared_ptr<cor::MediaSample> sample;
    reader_->Extract(sample, wantedMs_);
    pending_->set_value(sample);
    pending_.reset();
  }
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

int FrameExtractor::readerCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(readers_.size());
}

bool FrameExtractor::timedOut() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return timedOut_;
}

std::shared_ptr<cor::VideoSampleGroup> FrameExtractor::Extract(int64_t timeMs, std::chrono::milliseconds limit) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (timedOut_) return nullptr;
  std::vector<std::future<std::shared_ptr<cor::MediaSample>>> futures;
  futures.reserve(readers_.size());
  for (const auto& reader : readers_) futures.push_back(reader->Request(timeMs));
  // The limit guards against a reader that never answers (a file that
  // stalls): it is time of a quiet machine, each second of waiting counted
  // as 1/F of a second, F being how much slower the loaded machine is at
  // that moment, so a slow decode on a busy machine still gives its picture.
  using Clock = std::chrono::steady_clock;
  const double quietMs = static_cast<double>(limit.count());
  double usedMs = 0.0;
  Clock::time_point last = Clock::now();
  const auto answered = [&](std::future<std::shared_ptr<cor::MediaSample>>& future) {
    while (true) {
      const double factor = llog::MachineLoadFactor();
      const double stepMs = std::clamp((quietMs - usedMs) * factor, 1.0, 250.0);
      if (future.wait_for(std::chrono::duration<double, std::milli>(stepMs)) == std::future_status::ready) return true;
      const Clock::time_point now = Clock::now();
      usedMs += std::chrono::duration<double, std::milli>(now - last).count() / factor;
      last = now;
      if (usedMs >= quietMs) return false;
    }
  };
  std::vector<std::shared_ptr<cor::MediaSample>> samples;
  for (size_t i = 0; i < futures.size(); ++i) {
    if (!answered(futures[i])) {
      timedOut_ = true;
      LLOG(ERROR) << "FrameExtractor: no frame of " << path_ << " at " << timeMs << " ms within "
                  << limit.count() << " ms";
      return nullptr;
    }
    std::shared_ptr<cor::MediaSample> sample;
    try {
      sample = futures[i].get();
    } catch (const std::future_error&) {
      // A request replaced or dropped by a stop: no answer.
    }
    if (!sample) {
      LLOG(ERROR) << "Failed to get sample from FrameExtractor future";
      return nullptr;
    }
    const auto meta = sample->GetMeta();
    meta->clipIndex = 0;
    meta->urlIndex = static_cast<int32_t>(i);
    meta->urlCount = static_cast<int32_t>(readers_.size());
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
    readers.swap(readers_);
  }
  for (const auto& reader : readers) reader->Stop();
}

}  // namespace atelier
