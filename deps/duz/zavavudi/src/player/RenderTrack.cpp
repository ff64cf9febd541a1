/*
 * Turns a list of clip configs into built clips laid end to end on a track, and maps times between
 * the track and the clips' sources. BuildTrack first builds the configs in order; an audio track
 * then has its loop clip expanded to the hint track's duration and, if asked, is silenced where
 * the hint video has small timescale factors. The hint track must therefore be built first. Public
 * methods share one recursive mutex, so they can call each other while it is held.
 */
#include "player/RenderTrack.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <locale>
#include <sstream>

#include "TimelineText.h"
#include "llog/llog.h"

namespace cor {

namespace {

using timeline::Classic;
using timeline::FloatEqual;
using timeline::Num;

// The stretch of the track a built clip owns.
double Span(const Clip& clip) { return clip.GetMediaEnd() - clip.mediaStart; }

// The cast is unchecked, so callers must first make sure that the clip type is FILE.
std::shared_ptr<FileClipConfig> FileConfigOf(const Clip& clip) {
  return std::static_pointer_cast<FileClipConfig>(clip.GetConfig());
}

// A piece of a loop or of a muted clip: never loops itself.
std::shared_ptr<FileClipConfig> PieceOf(const FileClipConfig& config) {
  // Works on a copy because the source config is shared with the track config and with other
  // pieces.
  auto piece = std::make_shared<FileClipConfig>(config);
  piece->loop = false;
  piece->loopOffset = 0;
  return piece;
}

// One counter serves video and audio tracks in the whole process, and being atomic it gives
// distinct numbers across threads. A video track followed by an audio track may be named vtrack_0
// and atrack_1.
int NextTrackNumber() {
  static std::atomic<int> counter{0};
  return counter.fetch_add(1);
}

}  // namespace

RenderTrackConfig::RenderTrackConfig(AVType type, std::string name,
                                     std::vector<std::shared_ptr<ClipConfig>> clips, double weight,
                                     bool muteAccordingHint)
    : type(type),
      name(std::move(name)),
      clips(std::move(clips)),
      weight(weight),
      muteAccordingHint(muteAccordingHint) {}

std::shared_ptr<RenderTrackConfig> MakeVideoTrackConfig(
    const std::vector<std::shared_ptr<ClipConfig>>& clips) {
  return std::make_shared<RenderTrackConfig>(AVType::VIDEO, "video", clips, 0.0, false);
}

std::shared_ptr<RenderTrackConfig> MakeAudioTrackConfig(
    const std::vector<std::shared_ptr<ClipConfig>>& clips, double weight) {
  return std::make_shared<RenderTrackConfig>(AVType::AUDIO, "audio", clips, weight, false);
}

// Of the three factories here, this is the one that sets muteAccordingHint, so tracks made by the
// other two pass through MuteRangeAccordingHint unchanged.
std::shared_ptr<RenderTrackConfig> MakeBgmTrackConfig(
    const std::vector<std::shared_ptr<ClipConfig>>& clips, double weight) {
  auto config = std::make_shared<RenderTrackConfig>(AVType::AUDIO, "bgm", clips, weight, true);
  config->isBgm = true;
  return config;
}

RenderTrack::RenderTrack(std::shared_ptr<RenderTrackConfig> config) : config_(std::move(config)) {}

RenderTrack::RenderTrack(AVType type, bool muteAccordingHint)
    : config_(std::make_shared<RenderTrackConfig>(
          type, (type == AVType::VIDEO ? "vtrack_" : "atrack_") + std::to_string(NextTrackNumber()),
          std::vector<std::shared_ptr<ClipConfig>>(), 1.0, muteAccordingHint)) {}

// Stores the clip's config and not the clip itself; BuildTrack creates a new clip from it. Clips
// must be added before the build to take effect. The returned index counts configs, and can differ
// from a GetClip index once loops or mutes have split clips.
int RenderTrack::AddClip(const std::shared_ptr<Clip>& clip) {
  CHECK(clip != nullptr);
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const int index = static_cast<int>(config_->clips.size());
  config_->clips.push_back(clip->GetConfig());
  return index;
}

std::shared_ptr<Clip> RenderTrack::GetClip(int index) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // A negative index is refused like one past the end.
  if (index < 0 || index >= static_cast<int>(clips_.size())) {
    ::LogMessageFatal("index < static_cast<int>(clips_.size())", LLOG_FILE, __func__, __LINE__)
            .stream()
        << "GetClip, bad index: " << Num(index) << ", total clip count: " << Num(clips_.size());
  }
  return clips_[index];
}

int RenderTrack::GetClipCount() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return static_cast<int>(clips_.size());
}

AVType RenderTrack::GetType() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return config_->type;
}

std::string RenderTrack::GetName() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return config_->name;
}

bool RenderTrack::IsValid() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return valid_;
}

bool RenderTrack::HasBuilt() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return built_;
}

// Sums the spans of built clips, so the result is 0 until the track has been built.
double RenderTrack::GetDuration() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  double sum = 0;
  for (const auto& clip : clips_) sum += Span(*clip);
  return sum;
}

int64_t RenderTrack::GetDurationMs() const { return std::llround(GetDuration()); }

std::string RenderTrack::GetErrorMessage() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return errorMessage_;
}

// Takes no lock, since it runs inside a build that already holds the mutex. It only records the
// failure, so the caller has to return by itself.
void RenderTrack::Fail(const std::string& message) {
  errorMessage_ = message;
  LLOG(ERROR) << errorMessage_;
  valid_ = false;
}

// Call it once per track, because BuildRenderTrack appends to clips_ without clearing it. An audio
// track that fails stays unbuilt, whereas a video track is marked as built either way, so check
// IsValid as well as HasBuilt.
void RenderTrack::BuildTrack(const std::shared_ptr<RenderTrack>& hintTrack) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  BuildRenderTrack();
  if (config_->type == AVType::VIDEO) {
    built_ = true;
    return;
  }
  if (!valid_) return;
  CHECK(hintTrack != nullptr);
  // The hint's duration and clip positions are read below, and they exist only after its own
  // build.
  CHECK(hintTrack->HasBuilt());
  // Expansion comes before muting, so that each repeat of the loop is compared with the hint at
  // its real place on the track.
  DecompressLoopClip(hintTrack->GetDuration());
  if (!valid_) return;
  MuteRangeAccordingHint(hintTrack);
  built_ = true;
}

// Places each clip where the previous one's span ends and passes the previous end cutscenes on as
// this clip's start cutscenes, so neighbours agree on their overlap. For three file clips with end
// values 500, 300 and 0, the start and end pairs are 0/500, 500/300 and 300/0. The first bad clip
// stops the build, and the clips before it stay in clips_.
void RenderTrack::BuildRenderTrack() {
  const std::string& trackName = config_->name;
  const auto& configs = config_->clips;
  double mediaStart = 0.0;
  double prevEnd = 0.0;
  for (size_t i = 0; i < configs.size(); ++i) {
    const std::shared_ptr<ClipConfig>& config = configs[i];
    const bool last = i + 1 == configs.size();
    std::shared_ptr<Clip> clip;
    double E = 0.0;
    // A positive value on the last clip is logged and treated as 0, since no clip follows. The
    // config itself is not changed.
    auto lastClipEnd = [&](double value) {
      if (!last || value <= 0) return value;
      LLOG(ERROR) << "invalid end cutscenes in last clip of track: " << trackName
                  << "value: " << Num(value) << ", should be: 0";
      return 0.0;
    };
    switch (config->GetClipType()) {
      case ClipType::FILE: {
        auto fileConfig = std::static_pointer_cast<FileClipConfig>(config);
        clip = std::make_shared<FileClip>(fileConfig);
        // A file clip must match the track's type, so a video config in an audio track makes the
        // whole track invalid.
        if (fileConfig->avType != config_->type) {
          std::ostringstream os = Classic();
          os << config_->type << " track add " << fileConfig->avType << " clip, index " << i;
          Fail(os.str());
          return;
        }
        E = lastClipEnd(fileConfig->endCutscenesDuration);
        break;
      }
      case ClipType::IMAGE: {
        auto imageConfig = std::static_pointer_cast<ImageClipConfig>(config);
        clip = std::make_shared<ImageClip>(imageConfig);
        E = lastClipEnd(imageConfig->endCutscenesDuration);
        break;
      }
      case ClipType::EMPTY: {
        auto emptyConfig = std::static_pointer_cast<EmptyClipConfig>(config);
        clip = std::make_shared<EmptyClip>(emptyConfig);
        E = emptyConfig->endCutscenesDuration;
        break;
      }
      default:
        CHECK(false) << "Not support clip type: " << static_cast<int>(config->GetClipType());
    }
    clip->Build(trackName, static_cast<int32_t>(i), mediaStart, prevEnd, E);
    if (!clip->IsValid()) {
      LLOG(ERROR) << "bad clip config: "
                  << "\n"
                  << clip->ToString();
      errorMessage_ = "bad clip config: " + clip->GetErrorMessage();
      valid_ = false;
      return;
    }
    clips_.push_back(clip);
    mediaStart += Span(*clip);
    prevEnd = E;
  }
}

// Replaces a loop clip with plain pieces that fill the track up to targetDuration. With a target
// of 10000, a span of 3000 and an offset of 1000, the first piece is 2000 long, two full pieces
// add 6000 and a tail of 2000 completes it.
void RenderTrack::DecompressLoopClip(double targetDuration) {
  const std::string& trackName = config_->name;
  double before = 0.0;
  size_t loopIndex = 0;
  std::shared_ptr<FileClip> loopClip;
  for (; loopIndex < clips_.size(); ++loopIndex) {
    const auto& clip = clips_[loopIndex];
    if (clip->GetClipType() == ClipType::FILE && FileConfigOf(*clip)->loop) {
      loopClip = std::static_pointer_cast<FileClip>(clip);
      break;
    }
    before += Span(*clip);
  }
  if (!loopClip) return;
  // Pieces are appended at the end of clips_, so a clip after the loop would be out of order. This
  // also rejects a second loop clip, because the search stops at the first.
  if (loopIndex + 1 != clips_.size()) {
    LLOG(ERROR) << "the loop clip is not the last one! track info: "
                << "\n";
    DumpDesc();
    std::ostringstream os = Classic();
    os << "the loop clip is not the last one! track info: clip count: " << clips_.size()
       << " loopAudioClipIndex " << loopIndex;
    errorMessage_ = os.str();
    valid_ = false;
    return;
  }
  const std::shared_ptr<FileClipConfig> loopConfig = FileConfigOf(*loopClip);
  // Piece limits are found by adding track time to source time one to one, which holds only when
  // every factor is 1.
  for (const TimeScale& scale : loopConfig->timescales) {
    if (std::fabs(scale.factor - 1.0) > 1e-6) {
      std::ostringstream os = Classic();
      os << loopClip->GetLabel()
         << " loop clip has timescales but the factor is not 1.0, value: " << scale.factor;
      Fail(os.str());
      return;
    }
  }
  // The pieces are built with no cutscenes and their lengths are simply added up, so an overlap
  // anywhere in the track would upset the sum.
  for (const auto& clip : clips_) {
    if (clip->endCutscenesDuration > 0) {
      std::ostringstream os = Classic();
      os << clip->GetLabel() << " in render track with loop clip has end cutscenes, value "
         << clip->endCutscenesDuration;
      Fail(os.str());
      return;
    }
  }
  // The loop clip is removed before the remaining time is checked. If the other clips already
  // reach the target, it disappears without a replacement.
  clips_.pop_back();
  double remaining = targetDuration - before;
  if (remaining <= 0) return;
  const double span = Span(*loopClip);
  const double offset = loopConfig->loopOffset;
  // An offset at or past the span leaves no first piece to play.
  if (offset >= span) {
    std::ostringstream os = Classic();
    os << loopClip->GetLabel() << " loop offset " << offset << " is not inside the loop clip span "
       << span;
    Fail(os.str());
    return;
  }
  // The first piece runs from the offset to the end of the loop clip, or stops earlier if the
  // target is reached sooner.
  const double first = std::min(remaining, span - offset);
  double mediaStart = clips_.empty() ? 0.0 : clips_.back()->GetMediaEnd();

  auto firstConfig = PieceOf(*loopConfig);
  firstConfig->startTimeMsInSrc = offset + loopClip->GetSrcStart().first;
  firstConfig->endTimeMsInSrc = firstConfig->startTimeMsInSrc + first;
  auto firstClip = std::make_shared<FileClip>(firstConfig);
  firstClip->Build(trackName, static_cast<int32_t>(clips_.size()), mediaStart, 0, 0);
  CHECK(firstClip->IsValid());
  clips_.push_back(firstClip);
  remaining -= first;
  if (remaining <= 0) return;

  // Truncation counts whole repeats only: 8000 left with a span of 3000 gives 2 and leaves 2000
  // for the tail.
  const int n = static_cast<int>(remaining / span);
  remaining -= n * span;
  mediaStart += Span(*firstClip);
  auto addPiece = [&](const std::shared_ptr<FileClipConfig>& piece) {
    // Ids continue from the loop clip's own by position. For music with id 10000 alone on its
    // track, the pieces are 10000, 10001, 10002 and so on.
    piece->clipId = static_cast<int32_t>(clips_.size()) + firstConfig->clipId;
    auto fileClip = std::make_shared<FileClip>(piece);
    fileClip->Build(trackName, static_cast<int32_t>(clips_.size()), mediaStart, 0, 0);
    CHECK(fileClip->IsValid());
    clips_.push_back(fileClip);
    mediaStart += Span(*fileClip);
  };
  for (int k = 0; k < n; ++k) addPiece(PieceOf(*loopConfig));
  // An exact fit leaves nothing over, and so no tail of zero length is built.
  if (remaining > 0) {
    auto tail = PieceOf(*loopConfig);
    tail->endTimeMsInSrc = tail->startTimeMsInSrc + remaining;
    addPiece(tail);
  }
}

// Rebuilds the clip list with silence wherever the hint video is scaled below its threshold. If
// music covers 0 to 10000 and the hint has a factor of 0.5 under a threshold of 0.8 from 4000 to
// 6000, the result is sound for 4000, silence for 2000 and sound for 4000. The total length is
// kept, so later clips do not move.
void RenderTrack::MuteRangeAccordingHint(const std::shared_ptr<RenderTrack>& hintTrack) {
  CHECK(config_->type == AVType::AUDIO);
  if (!config_->muteAccordingHint) return;
  const std::string& trackName = config_->name;
  std::vector<std::shared_ptr<Clip>> list;
  auto runningStart = [&] { return list.empty() ? 0.0 : list.back()->GetMediaEnd(); };
  // Clips are built again even when uncut, because earlier splits change their index on the track.
  auto append = [&](const std::shared_ptr<Clip>& clip, double S, double E) {
    clip->Build(trackName, static_cast<int32_t>(list.size()), runningStart(), S, E);
    list.push_back(clip);
  };
  for (const auto& c : clips_) {
    if (c->GetClipType() != ClipType::FILE) {
      append(c, c->startCutscenesDuration, c->endCutscenesDuration);
      continue;
    }
    auto fileClip = std::static_pointer_cast<FileClip>(c);
    const double start = c->mediaStart;
    const double end = c->GetMediaEnd();
    const std::shared_ptr<FileClipConfig> config = FileConfigOf(*c);

    std::vector<std::pair<double, double>> ranges;
    for (int j = 0; j < hintTrack->GetClipCount(); ++j) {
      const std::shared_ptr<Clip> v = hintTrack->GetClip(j);
      // Hint clips are in track order, so none after this one can overlap either.
      if (v->mediaStart >= end) break;
      if (start >= v->GetMediaEnd() || v->GetClipType() != ClipType::FILE) continue;
      auto video = std::static_pointer_cast<FileClip>(v);
      const double threshold = FileConfigOf(*video)->muteScaleThreshold;
      // A threshold of zero or less turns muting off for this hint clip.
      if (threshold <= 0) continue;
      for (const TimeScale& scale : video->fullTimeScales) {
        double m0 = 0.0, m1 = 0.0;
        // Scales are given in source time, so both ends are mapped to track time before they are
        // compared with the audio clip.
        video->MapSrcTimeToMediaTime(scale.scaleStartTimeMs, &m0);
        video->MapSrcTimeToMediaTime(scale.scaleEndTimeMs, &m1);
        if (m0 >= end) break;
        // Only factors strictly below the threshold mute; one equal to it stays audible.
        if (start >= m1 || scale.factor >= threshold) continue;
        // The range is cut to the part inside both the audio clip and the hint clip. A stretch
        // from 900 to 1500 against audio starting at 1000 and a hint clip ending at 1400 gives
        // 1000 to 1400.
        const double lo = std::max(start, m0);
        const double hi = std::min({end, m1, v->GetMediaEnd()});
        if (hi > lo) ranges.emplace_back(lo, hi);
      }
    }
    if (ranges.empty()) {
      append(std::make_shared<FileClip>(config), c->startCutscenesDuration,
             c->endCutscenesDuration);
      continue;
    }
    muteRanges_.insert(muteRanges_.end(), ranges.begin(), ranges.end());
    // Uses the old clip's mapping, which is still valid because clips_ is not replaced until the
    // end.
    auto srcOf = [&](double mediaTime) {
      double srcTime = 0.0, srcTimeExtend = 0.0;
      fileClip->MapMediaTimeToSrcTime(mediaTime, &srcTime, &srcTimeExtend);
      return srcTime;
    };
    auto sounding = [&](double from, double to, double fadeIn, double fadeOut) {
      auto piece = std::make_shared<FileClipConfig>(*config);
      piece->startTimeMsInSrc = srcOf(from);
      piece->endTimeMsInSrc = srcOf(to);
      piece->afadeIn = fadeIn;
      piece->afadeOut = fadeOut;
      append(std::make_shared<FileClip>(piece), 0, 0);
    };
    double cur = start;
    for (const auto& range : ranges) {
      const double lo = range.first, hi = range.second;
      // Nothing sounds before a range that begins at the clip's start or right where the last one
      // ended.
      if (cur < lo) {
        // Only the piece at the clip's start keeps the configured fade-in, limited to the piece's
        // length: a fade of 500 on a piece of 300 becomes 300. Pieces that resume after silence
        // start without one.
        const double fadeIn =
            FloatEqual(cur, start) ? std::min(lo - cur, std::round(config->afadeIn)) : 0.0;
        sounding(cur, lo, fadeIn, config->afadeOut);
      }
      append(std::make_shared<EmptyClip>(hi - lo, 0.0), 0, 0);
      cur = hi;
    }
    // Whatever follows the last range carries the clip's closing fade, limited to its length. A
    // range that reaches the clip's end leaves no such piece.
    if (cur < end) sounding(cur, end, 0.0, std::min(end - cur, std::round(config->afadeOut)));
  }
  clips_ = std::move(list);
}

bool RenderTrack::AccurateMapMediaTimeToSrcTime(double mediaTime, int* clipIndex, double* srcTime,
                                                double* srcTimeExtend, double* repeatOffset) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return AccurateMapMediaTimeToSrcTimeLocked(mediaTime, clipIndex, srcTime, srcTimeExtend,
                                             repeatOffset);
}

bool RenderTrack::AccurateMapSrcTimeToMediaTime(int clipIndex, double srcTime,
                                                double* mediaTime) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return AccurateMapSrcTimeToMediaTimeLocked(clipIndex, srcTime, mediaTime);
}

// Expects the mutex to be held. Times up to 100 outside the track are moved to the nearest edge
// and larger misses are refused: on a track from 0 to 5000, 5080 becomes 5000 while 5101 fails.
// clipIndex is written only on success.
bool RenderTrack::AccurateMapMediaTimeToSrcTimeLocked(double mediaTime, int* clipIndex,
                                                      double* srcTime, double* srcTimeExtend,
                                                      double* repeatOffset) const {
  if (clips_.empty() || !IsValid()) return false;
  const double first = clips_.front()->mediaStart;
  const double last = clips_.back()->GetMediaEnd();
  if (mediaTime < first) {
    if (mediaTime < first - 100) {
      LLOG(WARNING) << "failed map media time to src time, media time: " << Num(mediaTime)
                    << " too small";
      DumpDesc();
      return false;
    }
    LLOG(WARNING) << "map media time to src time, round media time: " << Num(mediaTime) << "->"
                  << Num(first);
    mediaTime = first;
  } else if (mediaTime > last) {
    if (mediaTime > last + 100) {
      LLOG(WARNING) << "failed map media time to src time, media time: " << Num(mediaTime)
                    << " too big";
      DumpDesc();
      return false;
    }
    LLOG(INFO) << "map media time to src time, round media time: " << Num(mediaTime) << "->"
               << Num(last);
    mediaTime = last;
  }
  size_t i = 0;
  for (; i < clips_.size(); ++i) {
    const double end = clips_[i]->GetMediaEnd();
    // A time on a boundary belongs to the later clip, as the end must lie strictly beyond it. The
    // last clip has no successor and so also accepts its own end.
    if (end > mediaTime || (i + 1 == clips_.size() && FloatEqual(end, mediaTime))) break;
  }
  if (i == clips_.size() || mediaTime < clips_[i]->mediaStart) {
    LLOG(WARNING) << "failed map media time to src time, media time: " << Num(mediaTime);
    DumpDesc();
    return false;
  }
  const std::shared_ptr<Clip>& clip = clips_[i];
  switch (clip->GetClipType()) {
    // Silence has no source, so the lookup succeeds with a source time of 0.
    case ClipType::EMPTY:
      *srcTime = 0;
      *clipIndex = static_cast<int>(i);
      LLOG(INFO) << "map media time to clip " << clip->GetLabel()
                 << ", media time: " << Num(mediaTime);
      return true;
    case ClipType::FILE:
      if (!static_cast<const FileClip&>(*clip).MapMediaTimeToSrcTime(mediaTime, srcTime,
                                                                     srcTimeExtend, repeatOffset)) {
        LLOG(ERROR) << "file clip map media time: " << Num(mediaTime);
        return false;
      }
      break;
    case ClipType::IMAGE:
      if (!static_cast<const ImageClip&>(*clip).MapMediaTimeToSrcTime(mediaTime, srcTime,
                                                                      srcTimeExtend)) {
        LLOG(ERROR) << "image clip map media time: " << Num(mediaTime);
        return false;
      }
      break;
  }
  *clipIndex = static_cast<int>(i);
  return true;
}

// The index refers to built clips, after loops and mutes have split them, as returned by the
// opposite mapping.
bool RenderTrack::AccurateMapSrcTimeToMediaTimeLocked(int clipIndex, double srcTime,
                                                      double* mediaTime) const {
  if (!IsValid()) return false;
  if (clipIndex < 0 || clipIndex >= static_cast<int>(clips_.size())) {
    LLOG(WARNING) << "failed map src time to media time, clip index out range, clip index: "
                  << Num(clipIndex) << " src time: " << Num(srcTime);
    DumpDesc();
    return false;
  }
  const std::shared_ptr<Clip>& clip = clips_[clipIndex];
  switch (clip->GetClipType()) {
    case ClipType::FILE:
      return static_cast<const FileClip&>(*clip).MapSrcTimeToMediaTime(srcTime, mediaTime);
    case ClipType::IMAGE:
      return static_cast<const ImageClip&>(*clip).MapSrcTimeToMediaTime(srcTime, mediaTime);
    // Empty clips end up here, so an index that the opposite mapping returned for silence cannot
    // be mapped back.
    default:
      break;
  }
  LLOG(WARNING) << "failed map src time to media time, clip type not support map, clip index: "
                << Num(clipIndex) << " src time: " << Num(srcTime);
  DumpDesc();
  return false;
}

// Called from mapping and build steps that already hold the mutex, which works because it is
// recursive.
void RenderTrack::DumpDesc() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  LLOG(INFO) << config_->name << ", duration: " << Num(GetDuration())
             << ", clip count: " << Num(clips_.size()) << "\n";
  for (const auto& clip : clips_) LLOG(INFO) << "    " << clip->ToString() << "\n";
}

}  // namespace cor
