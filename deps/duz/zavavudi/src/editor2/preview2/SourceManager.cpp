/*
 * Builds and owns the file sources of a set of render tracks and hands out raw pointers to them by
 * track name, clip index and part index. Sources of ordinary tracks are keyed by clip id, those of
 * background music by clip index. An asset cache is created only when the first video track uses
 * one remote file in several clips, and the non-music sources share it. Interrupting runs the
 * registered callbacks first, then interrupts the sources and empties the cache.
 */
#include "editor2/preview2/SourceManager.h"

#include "knifebase/StringUtil.h"
#include "llog/llog.h"

namespace cor {

namespace {

int to_int(size_t value) { return static_cast<int>(value); }

}  // namespace

int Interrupter::AddCallback(std::function<void()> callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  int id = ++lastId_;
  entries_.push_back(Entry{std::move(callback), id});
  // An interrupt that came before this registration would otherwise be missed, so the callbacks
  // run at once, on the caller's thread.
  if (interrupted_.load() != 0) {
    for (auto& entry : entries_) entry.callback();
  }
  return id;
}

// Takes the mutex that Interrupt holds while it runs the callbacks, so the removed callback is no
// longer running once this returns. For the same reason a callback must not add or remove
// callbacks: the mutex is not recursive. Id 0 stands for no registration.
void Interrupter::RemoveCallback(int id) {
  if (id == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto itr = entries_.begin(); itr != entries_.end(); ++itr) {
    if (itr->id == id) {
      entries_.erase(itr);
      return;
    }
  }
}

void Interrupter::Interrupt() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Set under the lock that AddCallback takes, so a callback is either in the list here or finds
  // the flag set when it is added.
  interrupted_.store(1);
  for (auto& entry : entries_) entry.callback();
}

size_t Interrupter::CallbackCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

// Other clip types are skipped. The file clips must number at least two, share one http or https
// URL and have a width and height other than 0. Clips A, image, A pass; A, B or a single A do not.
bool SourceManager::AssetCacheRuleHolds(const std::vector<std::shared_ptr<RenderTrack>>& tracks) {
  std::shared_ptr<RenderTrack> video;
  for (const auto& track : tracks) {
    if (track->GetType() == AVType::VIDEO) {
      video = track;
      break;
    }
  }
  if (!video) return false;
  std::string url;
  int fileClips = 0;
  for (int i = 0; i < video->GetClipCount(); ++i) {
    auto clip = std::dynamic_pointer_cast<FileClip>(video->GetClip(i));
    if (!clip || clip->GetClipType() != ClipType::FILE) continue;
    if (fileClips == 0) {
      url = clip->GetUrl();
      if (!knife::StartsWithIgnoreCase(url, "http://") &&
          !knife::StartsWithIgnoreCase(url, "https://"))
        return false;
    } else if (clip->GetUrl() != url) {
      return false;
    }
    if (clip->GetWidth() == 0 || clip->GetHeight() == 0) return false;
    ++fileClips;
  }
  return fileClips >= 2;
}

SourceManager::SourceManager(const std::vector<std::shared_ptr<RenderTrack>>& tracks,
                             const std::map<int, cor::any>& options,
                             BufferIOSourceListener listener)
    : tracks_(tracks), options(options), interrupter(std::make_shared<Interrupter>()) {
  if (AssetCacheRuleHolds(tracks_)) {
    LLOG(INFO) << "SimpleAssetCache enabled";
    assetCache = std::make_shared<SimpleAssetCache>();
  }
  for (const auto& track : tracks_) {
    const int count = track->GetClipCount();
    if (track->IsBgm()) {
      // One slot per clip, left null where the clip is not a file, so that GetSource can index by
      // clip index.
      bgmSources.resize(count);
      for (int i = 0; i < count; ++i) {
        auto clip = std::dynamic_pointer_cast<FileClip>(track->GetClip(i));
        if (!clip || clip->GetClipType() != ClipType::FILE) continue;
        bgmSources[i] =
            std::make_shared<FileSource>(clip->GetUrl(), clip->GetMediaSize(0),
                                         clip->GetSrcStart().first, true, false, this->options);
      }
      continue;
    }
    for (int i = 0; i < count; ++i) {
      auto clip = std::dynamic_pointer_cast<FileClip>(track->GetClip(i));
      if (!clip || clip->GetClipType() != ClipType::FILE) continue;
      const int sourceId = clip->GetClipId();
      // Clips with the same id share one set of sources, made from the first of them.
      if (sourceItems_.count(sourceId) != 0) continue;
      SourceItem item;
      const auto& urls = clip->GetUrls();
      for (int j = 0; j < static_cast<int>(urls.size()); ++j) {
        auto source =
            std::make_shared<FileSource>(urls[j], clip->GetMediaSize(j), clip->GetSrcStart().first,
                                         clip->FileHasAudio(j), clip->HasVideo(), this->options);
        source->SetListener(listener);
        source->SetClipIndex(i);
        source->SetPartIndex(j);
        source->SetAssetCache(assetCache);
        item.parts.push_back(source);
      }
      sourceItems_[sourceId] = std::move(item);
    }
  }
}

SourceManager::~SourceManager() {
  assetCache.reset();
  interrupter.reset();
  bgmSources.clear();
  sourceItems_.clear();
  options.clear();
  tracks_.clear();
}

// The manager keeps ownership, so the pointer must not outlive it. An unknown track, a clip that
// is not a file or a part index past the end fails a CHECK instead of giving null.
FileSource* SourceManager::GetSource(const std::string& trackName, int clipIndex, int partIndex) {
  auto itr = tracks_.begin();
  for (; itr != tracks_.end(); ++itr) {
    if ((*itr)->GetName() == trackName) break;
  }
  CHECK(itr != tracks_.end()) << "track not found: " << trackName;
  const auto& track = *itr;
  if (track->IsBgm()) {
    FileSource* source = clipIndex >= 0 && clipIndex < static_cast<int>(bgmSources.size()) &&
                                 clipIndex < track->GetClipCount()
                             ? bgmSources[clipIndex].get()
                             : nullptr;
    CHECK(source != nullptr) << "this bgm clip is not file clip: " << clipIndex;
    return source;
  }
  auto clip = std::dynamic_pointer_cast<FileClip>(track->GetClip(clipIndex));
  if (clip && clip->GetClipType() != ClipType::FILE) clip.reset();
  CHECK(clip != nullptr) << "this clip is not a file clip: " << clipIndex;
  const int sourceId = clip->GetClipId();
  CHECK(sourceItems_.count(sourceId) == 1)
      << "no this clip found: " << clipIndex << ", source id: " << sourceId;
  SourceItem& sourceItem = sourceItems_[sourceId];
  CHECK_OP(partIndex, to_int(sourceItem.parts.size()), <);
  return sourceItem.parts[partIndex].get();
}

void SourceManager::Interrupt() {
  interrupter->Interrupt();
  for (auto& [id, item] : sourceItems_) {
    for (auto& source : item.parts) source->Interrupt();
  }
  for (auto& source : bgmSources) {
    if (source) source->Interrupt();
  }
  if (assetCache) assetCache->Clear();
}

}  // namespace cor
