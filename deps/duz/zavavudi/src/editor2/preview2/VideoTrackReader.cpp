/*
 * Reads a video track clip by clip and gives out one sample group per call, joined by the outgoing
 * clip's samples while a transition runs. A clip's state holds one frame reader per file, or an
 * image reader; Seek positions them and NextSampleGroup goes on from currentClip_. Clips are
 * connected ahead of time or on their first read, and disconnected when the clip after them no
 * longer needs their frames. An error from reading or preparing the cache is kept in error_ and
 * returned by later calls, even after a Seek.
 */
#include "editor2/preview2/VideoTrackReader.h"

#include <chrono>
#include <cmath>
#include <iomanip>

extern "C" {
#include <libavutil/mathematics.h>
}

#include "av_toolbox/i_demuxer.h"
#include "av_toolbox/media_asset.h"
#include "editor2/preview2/FileSource.h"
#include "editor2/preview2/ImageClipReader.h"
#include "editor2/preview2/SampleCache.h"
#include "editor2/preview2/SampleGroupReference.h"
#include "editor2/preview2/SourceManager.h"
#include "llog/llog.h"
#include "player/Clip.h"
#include "player/DecoderPool.h"
#include "player/RenderTrack.h"

namespace cor {

namespace {

constexpr int kVideoStream = 0;
// Source times are doubles, so files of one clip count as being at the same time when they differ
// by no more than this.
constexpr double kSameSourceTimeMs = 1e-6;

double GroupTime(const std::shared_ptr<VideoSampleGroup>& group) {
  return group->samples.front()->GetMeta()->sampleTime;
}

// cs takes the outgoing clip's samples during a transition and is empty otherwise.
std::shared_ptr<VideoSampleGroup> NewGroup(const std::vector<std::shared_ptr<MediaSample>>& samples,
                                           const std::vector<std::shared_ptr<MediaSample>>& cs) {
  auto group = std::make_shared<VideoSampleGroup>(samples, cs);
  group->index = -1;
  return group;
}

int64_t ElapsedMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               since)
      .count();
}

// The reader's error carries the clip's label in front of its own text.
std::shared_ptr<Error> Labelled(const Clip& clip, const std::shared_ptr<Error>& error) {
  return MakeError(error->code, error->domain, clip.GetLabel() + error->desc);
}

}  // namespace

// Reports the first video track. When loading fails or there is no such track, the three outputs
// are left as they were.
bool ParseVideoInfo(const std::string& url, int32_t* width, int32_t* height, int64_t* durationMs,
                    int64_t mediaSize) {
  MediaAsset asset(url, mediaSize);
  if (auto err = asset.Load(kNoNetworkId)) {
    LLOG(ERROR) << "failed parse video: " << *err;
    return false;
  }
  auto tracks = asset.GetTracksWithMediaType(AVMEDIA_TYPE_VIDEO);
  if (tracks.empty()) return false;
  const auto& track = tracks.front();
  *width = track->width;
  *height = track->height;
  *durationMs = av_rescale_q(track->duration, track->time_base, AVRational{1, 1000});
  return true;
}

VideoTrackReader::VideoTrackReader(SourceManager* sourceManager,
                                   std::shared_ptr<RenderTrack> track,
                                   const std::map<int, cor::any>& options,
                                   const std::string& cacheDir, Notifier notify)
    : sourceManager_(sourceManager), track_(std::move(track)), options_(options),
      decoderPool_(std::make_shared<DecoderPool>()) {
  CHECK(sourceManager_ != nullptr);
  CHECK(track_ != nullptr);
  // The player never builds such a track; should one come, reading fails
  // with an error instead of ending the program.
  if (track_->GetClipCount() <= 0) {
    error_ = MakeError(-1, kPreview2ErrorDomain, "video track " + track_->GetName() + " has no clip");
    return;
  }
  // Has to come before the loop, which copies single-file clips together with the flags set here.
  SetupClipsConfig();
  for (int i = 0; i < track_->GetClipCount(); ++i) {
    auto state = std::make_shared<ClipState>();
    state->clip = track_->GetClip(i);
    const ClipType type = state->clip->GetClipType();
    if (type == ClipType::FILE) {
      auto fileClip = std::static_pointer_cast<FileClip>(state->clip);
      state->parts = fileClip->HasMultipleFiles()
                         ? fileClip->SplitByFile()
                         : std::vector<std::shared_ptr<FileClip>>{std::make_shared<FileClip>(*fileClip)};
      // Part j, reader j and source j belong to the same file; SeekClip and ConnectClip pair them
      // by index.
      for (size_t j = 0; j < state->parts.size(); ++j) {
        FileSource* source =
            sourceManager_->GetSource(track_->GetName(), i, static_cast<int>(j));
        auto reader = std::make_shared<FileClipFrameReader>(state->parts[j], source,
                                                            decoderPool_.get(), options_);
        reader->notifier_ = notify;
        reader->interrupter_ = sourceManager_->GetInterrupter();
        reader->cacheText_ = cacheDir;
        state->frameReaders.push_back(std::move(reader));
      }
    } else if (type == ClipType::IMAGE) {
      state->imageReader = std::make_shared<ImageClipReader>(
          std::static_pointer_cast<ImageClip>(state->clip), sourceManager_->GetInterrupter());
    } else {
      error_ = MakeError(-1, kPreview2ErrorDomain,
                         "video track clip " + std::to_string(i) + " of unsupported type: " +
                             std::to_string(static_cast<int>(type)));
      // Without states Seek does nothing, and reading returns error_ before it touches a clip.
      clipStates_.clear();
      return;
    }
    clipStates_.push_back(std::move(state));
  }
  Seek(0);
}

VideoTrackReader::~VideoTrackReader() {
  for (int i = 0; i < static_cast<int>(clipStates_.size()); ++i) DisconnectClip(i, false, true);
  // The frame readers use the pool: they go first.
  clipStates_.clear();
  decoderPool_.reset();
}

// Chooses background decoding and caching per file clip. A lone clip has no neighbour to switch to
// or from, so everything is turned off for it; with several clips, those after the first decode in
// the background.
void VideoTrackReader::SetupClipsConfig() {
  const int n = track_->GetClipCount();
  auto fileClip = [&](int i) {
    auto clip = track_->GetClip(i);
    return clip->GetClipType() == ClipType::FILE ? std::static_pointer_cast<FileClip>(clip)
                                                 : nullptr;
  };
  if (n == 1) {
    if (auto clip = fileClip(0)) clip->cacheHead = clip->cacheTail = clip->backgroundDecoding = false;
    return;
  }
  for (int i = 1; i < n; ++i) {
    if (auto clip = fileClip(i)) {
      clip->backgroundDecoding = true;
      LLOG(INFO) << "video clip " << i << " enable background decoding";
    }
  }
  for (int i = 0; i < n; ++i) {
    auto clip = fileClip(i);
    if (!clip) continue;
    clip->cacheTail = false;
    if (i == 0) {
      clip->cacheHead = false;
      continue;
    }
    auto prev = track_->GetClip(i - 1);
    const double prevSpan = prev->GetMediaEnd() - prev->mediaStart;
    // A long enough previous clip makes the head cache unnecessary. If it spans 2000 ms and its
    // own front transition takes 500, the remaining 1500 exceed 1300 and the cache is turned off;
    // with a transition of 1000 the flag stays as it was.
    if (clip->backgroundDecoding && prevSpan - prev->startCutscenesDuration > 1300) {
      clip->cacheHead = false;
      LLOG(INFO) << "video clip " << i << " disable front cache";
    }
  }
}

std::shared_ptr<Error> VideoTrackReader::Fail(std::shared_ptr<Error> error) {
  error_ = error;
  return error;
}

std::shared_ptr<Error> VideoTrackReader::PrepareCache(const ProgressCallback& progress) {
  if (error_) return error_;
  const int n = static_cast<int>(clipStates_.size());
  for (int i = 0; i < n; ++i) {
    const auto start = std::chrono::steady_clock::now();
    for (const auto& reader : clipStates_[i]->frameReaders) {
      if (auto err = reader->PrepareCache(sourceManager_->GetAssetCache())) return Fail(err);
    }
    const int64_t ms = ElapsedMs(start);
    if (ms > 100) LLOG(INFO) << "PrepareCache for clip: " << i << " cost: " << ms << "ms";
    // The fraction counts finished clips: the first of four reports index 0 and 0.25.
    if (progress) progress(i, static_cast<double>(i + 1) / n);
  }
  return nullptr;
}

// Returns the index of the clip that is read next, or 0 when the track has no states.
int VideoTrackReader::Seek(double t) {
  LLOG(INFO) << std::fixed << "seek to: " << t;
  if (clipStates_.empty()) return 0;
  // The readers of all clips are disconnected before any source is reset, because clips with the
  // same id share their sources.
  for (const auto& state : clipStates_) {
    for (const auto& reader : state->frameReaders)
      if (reader->IsConnected()) reader->Disconnect();
    state->heldGroup.reset();
    state->connected = false;
    state->frontCutsceneDone = false;
  }
  for (const auto& state : clipStates_) {
    for (const auto& part : state->parts) part->ClearSeekPosition();
    for (const auto& reader : state->frameReaders) {
      FileSource* source = reader->GetFileSource();
      source->keyFramesOnly = keyFrameOnly_;
      source->Reset(kVideoStream);
    }
    if (state->imageReader) state->imageReader->Reset();
    state->finished = false;
  }
  const int n = static_cast<int>(clipStates_.size());
  int k = -1;
  for (int i = 0; i < n; ++i) {
    const auto& clip = clipStates_[i]->clip;
    // The end is exclusive, so a time on the border of two clips goes to the later one. A time
    // that lies in no clip selects the last clip.
    if (clip->mediaStart <= t && t < clip->GetMediaEnd()) {
      k = i;
      break;
    }
  }
  const bool pastEnd = k < 0;
  if (pastEnd) k = n - 1;
  SeekClip(k, t, pastEnd);
  // Within a transition the outgoing clip must be positioned as well, since NextSampleGroup reads
  // its frames alongside those of clip k.
  if (k > 0 && IsSampleInFrontCutscenes(t, k)) SeekClip(k - 1, t, pastEnd);
  for (int i = 0; i < n; ++i) {
    if (i == k || i == k + 1) continue;
    for (const auto& reader : clipStates_[i]->frameReaders) reader->ReportSourceStopped();
  }
  currentClip_ = k;
  return k;
}

void VideoTrackReader::SeekClip(int index, double t, bool pastEnd) {
  const auto& state = clipStates_[index];
  const ClipType type = state->clip->GetClipType();
  if (type == ClipType::FILE) {
    // The parts must move first: the source seek below uses the read start that follows from their
    // new position.
    for (const auto& part : state->parts) part->SeekToMediaTime(t);
    for (size_t j = 0; j < state->frameReaders.size(); ++j) {
      state->frameReaders[j]->GetFileSource()->SetSeekTime(state->parts[j]->GetReadStart().first,
                                                           kVideoStream);
    }
    return;
  }
  CHECK(type == ClipType::IMAGE) << "clip type " << static_cast<int>(type) << "not support currently";
  if (pastEnd) {
    state->imageReader->SeekToClipEnd();
  } else {
    state->imageReader->SeekToMediaTime(t);
  }
}

// Finds the next group of the current clip, moving on over clips that have ended, then pairs it
// with a group of the previous clip if it falls in a transition. No error and an empty group mean
// the end of the track. Outside transitions it also lets the previous clip go and may connect the
// next one early.
std::shared_ptr<Error> VideoTrackReader::NextSampleGroup(std::shared_ptr<VideoSampleGroup>& group) {
  if (error_) return error_;
  const auto start = std::chrono::steady_clock::now();
  // Logs on each way out of the function. The reference lets it describe the group the caller ends
  // up with.
  struct Guard {
    std::chrono::steady_clock::time_point start;
    std::shared_ptr<VideoSampleGroup>& group;
    ~Guard() {
      const int64_t ms = ElapsedMs(start);
      if (ms > 70) {
        LLOG(WARNING) << "next video sample group cost too much time: " << ms << "ms"
                      << ", sample desc: " << (group ? group->DebugString() : std::string("null"));
      }
    }
  } guard{start, group};
  const int n = static_cast<int>(clipStates_.size());
  std::shared_ptr<VideoSampleGroup> g;
  for (;;) {
    if (auto err = NextSampleGroupOfClip(g, currentClip_)) return Fail(err);
    const auto& state = clipStates_[currentClip_];
    if (!g) {
      if (currentClip_ + 1 < n) {
        FinishClip(currentClip_);
        // Keeps the next clip's transition from reading this clip again, which would connect it
        // anew.
        state->finished = true;
        ++currentClip_;
        continue;
      }
      group.reset();
      return nullptr;
    }
    const auto& clip = state->clip;
    // The first group past the clip's end belongs to the transition. With an end at 5000 ms, a
    // group at 5033 is held and the next clip becomes current; the group at 5033 is then available
    // for pairing.
    if (currentClip_ + 1 < n && clip->endCutscenesDuration > 0 &&
        GroupTime(g) > clip->GetMediaEnd()) {
      state->heldGroup = g;
      FinishClip(currentClip_);
      ++currentClip_;
      continue;
    }
    break;
  }
  const int c = currentClip_;
  if (c > 0 && IsSampleInFrontCutscenes(GroupTime(g), c) && !clipStates_[c]->frontCutsceneDone) {
    const auto& prev = clipStates_[c - 1];
    if (prev->finished) {
      if (prev->connected) DisconnectClip(c - 1, true, true);
    } else {
      // A held group serves as long as it is not older than the current one. Held at 5033, it is
      // paired with groups at 5010 and 5027, while one at 5043 drops it and reads on. The outgoing
      // clip's frame is thus repeated or skipped to suit the current clip.
      if (prev->heldGroup && GroupTime(prev->heldGroup) < GroupTime(g)) prev->heldGroup.reset();
      while (!prev->heldGroup) {
        std::shared_ptr<VideoSampleGroup> h;
        if (auto err = NextSampleGroupOfClip(h, c - 1)) return Fail(err);
        // The outgoing clip ran out before the transition did. The rest of the transition shows
        // the current clip alone, and both flags stop further reads of the old one.
        if (!h) {
          DisconnectClip(c - 1, true, true);
          prev->finished = true;
          clipStates_[c]->frontCutsceneDone = true;
          break;
        }
        if (GroupTime(h) < GroupTime(g)) continue;
        prev->heldGroup = h;
      }
      if (prev->heldGroup) {
        group = NewGroup(g->samples, prev->heldGroup->samples);
        return nullptr;
      }
    }
  }
  // Reached only when no pair was returned above, so the previous clip's frames are no longer
  // needed and its sources can be reported as stopped.
  if (c > 0 && clipStates_[c - 1]->connected) DisconnectClip(c - 1, true, true);
  // Connecting early spares the switch the cost of doing it. It happens for clips without files,
  // for background decoding, and when the current clip is not a file or its sample came from the
  // end cacher; other clips connect on their first read.
  if (c + 1 < n && !clipStates_[c + 1]->connected) {
    const auto& next = clipStates_[c + 1];
    if (next->parts.empty() || next->parts.front()->backgroundDecoding ||
        IsFromEndCacher(g->samples.front()) ||
        clipStates_[c]->clip->GetClipType() != ClipType::FILE) {
      LLOG(INFO) << "pre-connect next clip, index: " << c + 1;
      PerformanceTrackingObj timer("pre-connect");
      ConnectClip(c + 1);
    }
  }
  group = g;
  return nullptr;
}

// An empty group without an error means that the clip has ended or that the index is out of range.
// A clip of several files gives one sample per file, all at the same source time.
std::shared_ptr<Error> VideoTrackReader::NextSampleGroupOfClip(
    std::shared_ptr<VideoSampleGroup>& group, int index) {
  group.reset();
  if (error_) return error_;
  if (index < 0 || index >= static_cast<int>(clipStates_.size())) return nullptr;
  const auto& state = clipStates_[index];
  if (!state->connected) ConnectClip(index);
  const ClipType type = state->clip->GetClipType();
  if (type == ClipType::FILE) {
    const size_t count = state->frameReaders.size();
    std::vector<std::shared_ptr<MediaSample>> slots(count);
    // The latest source time seen so far, which the files behind must catch up with. If file A
    // gives 0 and file B gives 40, the target becomes 40, and the next pass keeps B's sample and
    // reads only A. Should A then give 60, B has to read on in turn.
    SampleGroupReference<double> target;
    auto atTarget = [&](const std::shared_ptr<MediaSample>& s) {
      return s && target.IsSet() &&
             std::fabs(s->GetMeta()->srcTime - target.Get()) <= kSameSourceTimeMs;
    };
    for (;;) {
      bool all = count > 0;
      for (const auto& s : slots) all = all && atTarget(s);
      if (all) {
        group = NewGroup(slots, {});
        return nullptr;
      }
      for (size_t j = 0; j < count; ++j) {
        if (atTarget(slots[j])) continue;
        slots[j].reset();
        std::shared_ptr<MediaSample> s;
        const auto& reader = state->frameReaders[j];
        if (auto err = reader->NextSample(s)) return Labelled(*reader->GetClip(), err);
        if (!s) return nullptr;  // one file ended: the clip ends
        slots[j] = s;
        target.Offer(s->GetMeta()->srcTime);
      }
    }
  }
  CHECK(type == ClipType::IMAGE) << "TODO. clip type: " << static_cast<int>(type);
  std::shared_ptr<MediaSample> s;
  if (auto err = state->imageReader->NextSample(&s)) return Labelled(*state->clip, err);
  if (s) group = NewGroup({s}, {});
  return nullptr;
}

// Does nothing for a connected clip. For an image clip only the flag changes, as it needs no
// decoder.
void VideoTrackReader::ConnectClip(int index) {
  const auto& state = clipStates_[index];
  if (state->connected) return;
  state->connected = true;
  if (state->clip->GetClipType() != ClipType::FILE) return;
  DecoderPool::KeepList keep;
  std::vector<std::shared_ptr<FileClipFrameReader>> connecting;
  for (size_t j = 0; j < state->frameReaders.size(); ++j) {
    const auto& reader = state->frameReaders[j];
    if (reader->IsConnected()) continue;
    keep.emplace_back(state->parts[j]->GetUrl(), state->parts[j]->GetStreamSpecifier());
    connecting.push_back(reader);
  }
  // The pool gets the list of all parts in one call before any reader connects, so that it does
  // not decide on one part without knowing of the others.
  decoderPool_->KeepDecoders(keep);
  // An error of Connect stays with the frame reader and comes from its next read.
  for (const auto& reader : connecting) reader->Connect();
}

// A clip with a held group stays connected, because the transition into the next clip still reads
// from it. The clip before it can go in any case.
void VideoTrackReader::FinishClip(int index) {
  if (!clipStates_[index]->heldGroup) DisconnectClip(index, false, true);
  if (index > 0) DisconnectClip(index - 1, false, true);
}

// Also drops the held group, so a caller that still needs it must not come here first. The
// finished flag is left alone; only Seek clears it. An empty keep list asks the pool to keep no
// decoder for later.
void VideoTrackReader::DisconnectClip(int index, bool releaseSources, bool trimPool) {
  const auto& state = clipStates_[index];
  for (const auto& reader : state->frameReaders) {
    if (!reader->IsConnected()) continue;
    reader->Disconnect();
    if (releaseSources) reader->ReportSourceStopped();
  }
  if (trimPool) decoderPool_->KeepDecoders({});
  state->heldGroup.reset();
  state->connected = false;
  state->frontCutsceneDone = false;
}

// The transition's end is exclusive: with a media start of 5000 and a duration of 1000, 5999 is
// inside and 6000 is not. Times before the media start count as inside too. A duration of 0 means
// no transition.
bool VideoTrackReader::IsSampleInFrontCutscenes(double t, int clipIndex) const {
  CHECK(clipIndex >= 0);
  CHECK(clipIndex < static_cast<int>(clipStates_.size()));
  const auto& clip = clipStates_[clipIndex]->clip;
  return clip->startCutscenesDuration > 0 && t < clip->mediaStart + clip->startCutscenesDuration;
}

bool VideoTrackReader::IsFromEndCacher(const std::shared_ptr<MediaSample>& sample) {
  return sample && sample->GetMeta()->GetBool(kFromEndCacher, false);
}

}  // namespace cor
