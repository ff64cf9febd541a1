/*
 * Places file, image and empty clips on a media timeline and converts times between that timeline
 * and the source. A constructor copies its config into the clip; Build then sets the media start,
 * duration and transition lengths, and the mapping methods work from those fields, so Build has to
 * succeed first. For file clips Build also expands the configured time scales into a gapless list,
 * fullTimeScales, which the mapping, repeat and span methods walk while adding up media time.
 * Build failures are kept in valid and errorMessage, and mapping returns false while valid is
 * false.
 */
#include "player/Clip.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

#include "TimelineText.h"
#include "llog/llog.h"

namespace cor {

namespace {

using timeline::Classic;
using timeline::Fixed;
using timeline::FloatEqual;
using timeline::Num;

double Hold(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

// Empty detail: the scales fit the source range.
std::string CheckTimeScales(double start, double end, const std::vector<TimeScale>& scales) {
  // A scale must start at or after the previous end, and the first one at or after the start of
  // the source range. Touching scales and gaps both pass.
  double prevEnd = start;
  for (size_t i = 0; i < scales.size(); ++i) {
    const TimeScale& s = scales[i];
    std::ostringstream os = Classic();
    // A factor is media time per source time, and Build divides by it, so zero is refused along
    // with negatives.
    if (s.factor <= 0) {
      os << " idx " << i << " factor: " << s.factor;
      return os.str();
    }
    if (prevEnd > s.scaleEndTimeMs || s.scaleEndTimeMs > end) {
      os << " startTimeInSrc " << start << " endTimeInSrc " << end << ", timescale idx " << i
         << " scaleEndTimeMs " << s.scaleEndTimeMs << " prevEnd " << prevEnd;
      return os.str();
    }
    // Catches overlaps that the end test lets through: after 0~500, a scale 400~800 ends late
    // enough but starts too early.
    if (prevEnd > s.scaleStartTimeMs) {
      os << " startTimeInSrc " << start << " endTimeInSrc " << end << ", timescale idx " << i
         << " scaleStartTimeMs " << s.scaleStartTimeMs << " prevEnd " << prevEnd;
      return os.str();
    }
    // A scale running backwards would give a negative media length.
    if (s.scaleStartTimeMs > s.scaleEndTimeMs) {
      os << " startTimeInSrc " << start << " endTimeInSrc " << end << ", timescale idx " << i
         << " scaleStartTimeMs " << s.scaleStartTimeMs << " scaleEndTimeMs " << s.scaleEndTimeMs;
      return os.str();
    }
    prevEnd = s.scaleEndTimeMs;
  }
  return std::string();
}

}  // namespace

std::shared_ptr<EmptyClipConfig> MakeEmptyClipConfig(double durationMs,
                                                     double endCutscenesDuration) {
  auto c = std::make_shared<EmptyClipConfig>();
  c->durationMs = durationMs;
  c->endCutscenesDuration = endCutscenesDuration;
  return c;
}

// Build sets name, trackName and index before its checks, so its error messages can use this
// label.
std::string Clip::GetLabel() const {
  if (!name.empty()) return name;
  std::ostringstream os = Classic();
  os << trackName << "[" << index << "][" << GetClipType() << "]";
  return os.str();
}

// Stops half an end transition before the clip body ends. With mediaStart 1000, start transition
// 200, duration 5000 and end transition 400: 1000 + 100 + 5000 - 200 = 5900.
double Clip::GetMediaEnd() const {
  return mediaStart + startCutscenesDuration * 0.5 + duration - endCutscenesDuration * 0.5;
}

// Half a transition past the body: 5900 + 400 = 6300 in the same example. This is the upper limit
// when media times are mapped.
double Clip::GetExtendedMediaEnd() const { return GetMediaEnd() + endCutscenesDuration; }

std::string Clip::ToString() const {
  std::ostringstream os = Classic();
  os << GetLabel() << "{media: " << mediaStart << "~" << GetMediaEnd() << "}";
  return os.str();
}

// The config must not be null, as it is dereferenced here. The clip keeps its own copy, so later
// changes to the caller's object don't reach it.
FileClip::FileClip(const std::shared_ptr<FileClipConfig>& config)
    : fileCount(static_cast<int32_t>(config->urls.size())), config_(*config) {
  // The configured transition after the clip; Build stores the laid-out one.
  endCutscenesDuration = config_.endCutscenesDuration;
}

namespace {

std::shared_ptr<FileClipConfig> MakeFileClipConfig(
    std::vector<std::string> urls, double startTimeMsInSrc, double endTimeMsInSrc,
    double totalSrcDuration, AVType avType, std::vector<TimeScale> timescales, double endCutscenes,
    double minScale, double volume, double afadeIn, double afadeOut, bool loop, double loopOffset,
    double muteScaleThreshold, bool denoise, double fps) {
  auto c = std::make_shared<FileClipConfig>(avType);
  c->urls = std::move(urls);
  c->startTimeMsInSrc = startTimeMsInSrc;
  c->endTimeMsInSrc = endTimeMsInSrc;
  c->totalSrcDuration = totalSrcDuration;
  c->timescales = std::move(timescales);
  c->endCutscenesDuration = endCutscenes;
  c->minScale = minScale;
  c->volume = volume;
  c->afadeIn = afadeIn;
  c->afadeOut = afadeOut;
  c->loop = loop;
  c->loopOffset = loopOffset;
  c->muteScaleThreshold = muteScaleThreshold;
  c->denoise = denoise;
  c->fps = fps;
  return c;
}

}  // namespace

FileClip::FileClip(std::vector<std::string> urls, double startTimeMsInSrc, double endTimeMsInSrc,
                   double totalSrcDuration, AVType avType, std::vector<TimeScale> timescales,
                   double endCutscenes, double minScale, double volume, double afadeIn,
                   double afadeOut, bool loop, double loopOffset, double muteScaleThreshold,
                   bool denoise, double fps)
    : FileClip(MakeFileClipConfig(std::move(urls), startTimeMsInSrc, endTimeMsInSrc,
                                  totalSrcDuration, avType, std::move(timescales), endCutscenes,
                                  minScale, volume, afadeIn, afadeOut, loop, loopOffset,
                                  muteScaleThreshold, denoise, fps)) {}

FileClip::FileClip(const std::string& url, double startTimeMsInSrc, double endTimeMsInSrc,
                   double totalSrcDuration, AVType avType, std::vector<TimeScale> timescales,
                   double endCutscenes, double minScale, double volume, double afadeIn,
                   double afadeOut, bool loop, double loopOffset, double muteScaleThreshold,
                   bool denoise, double fps)
    : FileClip(std::vector<std::string>{url}, startTimeMsInSrc, endTimeMsInSrc, totalSrcDuration,
               avType, std::move(timescales), endCutscenes, minScale, volume, afadeIn, afadeOut,
               loop, loopOffset, muteScaleThreshold, denoise, fps) {}

std::shared_ptr<ClipConfig> FileClip::GetConfig() const {
  return std::make_shared<FileClipConfig>(config_);
}

// Lays the clip out at media time start, with S and E as the transition lengths before and after
// it. It checks the scales, fills the gaps, sums the duration and then widens the outer entries by
// half a transition. On an error it returns before the timing fields and built are written.
void FileClip::Build(const std::string& track, int32_t idx, double start, double S, double E) {
  trackName = track;
  index = idx;
  if (!config_.name.empty()) name = config_.name;
  std::string detail =
      CheckTimeScales(config_.startTimeMsInSrc, config_.endTimeMsInSrc, config_.timescales);
  if (!detail.empty()) {
    errorMessage = GetLabel() + " invalid timescale:" + detail;
    valid = false;
    LLOG(ERROR) << errorMessage;
    return;
  }
  fullTimeScales.clear();
  // t is the end of what is covered so far. For source 0~10000 and one scale 2000~4000 with factor
  // 2, the list becomes 0~2000, 2000~4000 and 4000~10000.
  double t = config_.startTimeMsInSrc;
  for (const TimeScale& s : config_.timescales) {
    if (t < s.scaleStartTimeMs) fullTimeScales.push_back({t, s.scaleStartTimeMs, 1.0, 30.0, false});
    fullTimeScales.push_back(s);
    t = s.scaleEndTimeMs;
  }
  if (t < config_.endTimeMsInSrc)
    fullTimeScales.push_back({t, config_.endTimeMsInSrc, 1.0, 30.0, false});
  // Happens when no scales are configured and the range is empty or reversed, which
  // CheckTimeScales does not test. front() and back() below need an entry.
  if (fullTimeScales.empty()) {
    std::ostringstream os = Classic();
    os << GetLabel() << " fullTimeScales empty!! startTimeMsInSrc " << config_.startTimeMsInSrc
       << " endTimeMsInSrc " << config_.endTimeMsInSrc << " timescales "
       << config_.timescales.size();
    errorMessage = os.str();
    valid = false;
    LLOG(ERROR) << errorMessage;
    return;
  }
  // Summed before the widening below, so that duration excludes the outer transition halves. In
  // the example: 2000 + 2000 * 2 + 6000 = 12000.
  double d = 0;
  for (const TimeScale& s : fullTimeScales) d += (s.scaleEndTimeMs - s.scaleStartTimeMs) * s.factor;
  if (S > 0) {
    TimeScale& first = fullTimeScales.front();
    // S is media time, so half of it is divided by the factor to get source time: S = 200 with
    // factor 2 moves the start back by 50 ms.
    first.scaleStartTimeMs -= S * 0.5 / first.factor;
    // Below 0 the source has no frames. GetRepeatedSamplesMediaTime yields nothing for an entry
    // without a positive repeatFps, so a rate is set.
    if (first.scaleStartTimeMs < 0 && first.repeatFps <= 0) {
      LLOG(INFO) << "add repeat to fps 30 param for repeating start cutscens of clip: "
                 << GetLabel();
      first.repeatFps = 30;
    }
  }
  // With a single entry, first and last are the same object, which is then widened on both sides.
  if (E > 0) {
    TimeScale& last = fullTimeScales.back();
    last.scaleEndTimeMs += E * 0.5 / last.factor;
    if (last.scaleEndTimeMs > config_.totalSrcDuration && last.repeatFps <= 0) {
      LLOG(INFO) << "add repeat to fps 30 param for repeating end cutscens of clip: "
                 << GetLabel();
      last.repeatFps = 30;
    }
  }
  // Kept unclamped: srcStartExtend can be negative and srcEndExtend can exceed totalSrcDuration.
  srcStartExtend = fullTimeScales.front().scaleStartTimeMs;
  srcEndExtend = fullTimeScales.back().scaleEndTimeMs;
  duration = d;
  startCutscenesDuration = S;
  endCutscenesDuration = E;
  mediaStart = start;
  built = true;
}

// Finds the entry covering media time t and divides the distance into it by the factor.
// srcTimeExtend may lie outside the file; srcTime is clamped to 0~totalSrcDuration and, for slowed
// video, snapped to a frame. repeatOffset may be null; -1 means there is no offset to report.
bool FileClip::MapMediaTimeToSrcTime(double t, double* srcTime, double* srcTimeExtend,
                                     double* repeatOffset) const {
  if (!valid) return false;
  if (repeatOffset) *repeatOffset = -1;
  CHECK(!FloatEqual(mediaStart, -1.0));
  const double X = GetExtendedMediaEnd();
  if (t < mediaStart) {
    // Up to 100 ms outside the clip is rounded to the nearer edge; further out fails. With
    // mediaStart 1000, t = 950 maps to the start and t = 850 returns false.
    if (t < mediaStart - 100) {
      LLOG(ERROR) << "FileClip: map media time " << Num(t)
                  << " failed, clip media time range: " << Num(mediaStart) << "~" << Num(X);
      return false;
    }
    LLOG(INFO) << "file clip: map media time to src time, round media time to file clip start "
                  "time: "
               << Num(t) << " -> " << Num(mediaStart);
    *srcTimeExtend = srcStartExtend;
    *srcTime = Hold(srcStartExtend, 0, config_.totalSrcDuration);
    return true;
  }
  if (t > X) {
    if (t > X + 100) {
      LLOG(ERROR) << "FileClip: map media time " << Num(t)
                  << " failed, clip media time range: " << Num(mediaStart) << "~" << Num(X);
      return false;
    }
    LLOG(INFO) << "file clip: map media time to src time, round media time to file clip end "
                  "time: "
               << Num(t) << " -> " << Num(X);
    *srcTimeExtend = srcEndExtend;
    *srcTime = Hold(srcEndExtend, 0, config_.totalSrcDuration);
    return true;
  }
  // m is the media time at which the current entry begins. The test end >= t gives a time on a
  // boundary to the earlier entry.
  double m = mediaStart;
  const TimeScale* found = nullptr;
  for (const TimeScale& p : fullTimeScales) {
    const double end = m + (p.scaleEndTimeMs - p.scaleStartTimeMs) * p.factor;
    if (end >= t) {
      found = &p;
      break;
    }
    m = end;
  }
  double src;
  double rounded;
  // X and the running sum are added up differently, so floating-point rounding can leave t
  // slightly past the last entry.
  if (!found) {
    src = fullTimeScales.back().scaleEndTimeMs;
    rounded = src;
  } else {
    const TimeScale& p = *found;
    const double offset = (t - m) / p.factor;
    src = p.scaleStartTimeMs + offset;
    rounded = src;
    if (src >= 0 && config_.avType == AVType::VIDEO && p.factor > 1 && config_.fps > 1 &&
        config_.fps < 1000) {
      const double frameMs = 1000 / config_.fps;
      // Rounds down to whole frames from the entry start; the added 0.5 ms keeps a time just short
      // of a frame from dropping to the one before. At 25 fps a frame is 40 ms, so offsets 50 and
      // 39.6 both give q = 40.
      const double q = frameMs * static_cast<int32_t>((offset + 0.5) / frameMs);
      rounded = p.scaleStartTimeMs + q;
      if (repeatOffset) {
        // The distance past that frame, back in media time: (50 - 40) * 4 = 40 for factor 4. With
        // a repeat rate it is reported once it reaches a whole step, 33 ms at repeatFps 30.
        const double r = (offset - q) * p.factor;
        if (p.repeatFps <= 0 || r >= static_cast<int64_t>(1000 / p.repeatFps)) *repeatOffset = r;
      }
    }
  }
  *srcTimeExtend = Hold(src, srcStartExtend, srcEndExtend);
  *srcTime = Hold(Hold(rounded, srcStartExtend, srcEndExtend), 0, config_.totalSrcDuration);
  return true;
}

// Inverse of MapMediaTimeToSrcTime. A source time outside the extended range is clamped to the
// nearer edge however far out it is, without the 100 ms limit, and still returns true.
bool FileClip::MapSrcTimeToMediaTime(double s, double* mediaTime) const {
  if (!valid) return false;
  const double X = GetExtendedMediaEnd();
  if (s < srcStartExtend) {
    LLOG(INFO) << "FileClip: map src time to media time, src time: " << Fixed(s)
               << ", clip start time in src: " << Fixed(srcStartExtend)
               << ", clamp to use clip start src time to map, mapped to: " << Fixed(mediaStart);
    *mediaTime = mediaStart;
    return true;
  }
  if (s > srcEndExtend) {
    LLOG(INFO) << "FileClip: map src time to media time " << Fixed(s)
               << ", clip end time in src: " << Fixed(srcEndExtend)
               << ", clamp to clip end src time to map, mapped to: " << Fixed(X);
    *mediaTime = X;
    return true;
  }
  double m = mediaStart;
  // Entries before s add their full scaled length, the one holding s adds its part. For 0~2000 at
  // factor 1 and 2000~4000 at factor 2, s = 2500 lies 2000 + 500 * 2 = 3000 ms after mediaStart.
  for (const TimeScale& p : fullTimeScales) {
    if (s <= p.scaleEndTimeMs) {
      m += (s - p.scaleStartTimeMs) * p.factor;
      break;
    }
    m += (p.scaleEndTimeMs - p.scaleStartTimeMs) * p.factor;
  }
  *mediaTime = Hold(m, mediaStart, X);
  return true;
}

std::pair<double, double> FileClip::GetSrcStart() const {
  return {Hold(srcStartExtend, 0, config_.totalSrcDuration), srcStartExtend};
}

// With an end transition this is the source time at GetMediaEnd, half a transition before the body
// ends, or 0 when the mapping fails.
double FileClip::GetSrcEnd() const {
  if (endCutscenesDuration == 0) return config_.endTimeMsInSrc;
  double src = 0, ext = 0;
  if (!MapMediaTimeToSrcTime(GetMediaEnd(), &src, &ext)) return 0;
  return src;
}

// Stores the position that GetReadStart returns. The mapping already absorbs 100 ms on either
// side, so the fallback below handles times further out and an invalid clip.
void FileClip::SeekToMediaTime(double t) {
  double src = 0, ext = 0;
  if (MapMediaTimeToSrcTime(t, &src, &ext)) {
    seekSrcTime = src;
    seekSrcTimeExtend = ext;
    seekPositionSet = true;
    return;
  }
  LLOG(ERROR) << "can't seek to media time: " << Fixed(t) << ", out range: " << Fixed(mediaStart)
              << "~" << Fixed(GetMediaEnd());
  // Without a stored position GetReadStart goes back to the clip start.
  if (t < mediaStart) {
    seekPositionSet = false;
  } else {
    seekSrcTime = GetSrcEnd();
    seekSrcTimeExtend = Hold(seekSrcTime, 0, config_.totalSrcDuration);
    seekPositionSet = true;
  }
}

std::pair<double, double> FileClip::GetReadStart() const {
  if (seekPositionSet) return {seekSrcTime, seekSrcTimeExtend};
  return GetSrcStart();
}

// Lists extra media times for repeating the sample at mediaTime before the next one, spaced by the
// repeatFps of the entry holding srcPts. The list is empty when source time does not advance, no
// entry matches or the entry has no repeat rate. repeatOffset can be set even if the list comes
// back empty.
std::vector<double> FileClip::GetRepeatedSamplesMediaTime(double srcPts, double srcTime,
                                                          double mediaTime, double nextSrcTime,
                                                          double nextMediaTimeMs,
                                                          double* repeatOffset) const {
  std::vector<double> repeatedMediaTimes;
  if (repeatOffset) *repeatOffset = -1;
  if (srcTime >= nextSrcTime) return repeatedMediaTimes;
  double m = mediaStart;
  const TimeScale* q = nullptr;
  for (const TimeScale& p : fullTimeScales) {
    // Half-open, unlike the media lookup: a sample on a boundary belongs to the later entry. m
    // ends up as the media start of the entry found.
    if (p.scaleStartTimeMs <= srcPts && srcPts < p.scaleEndTimeMs) {
      q = &p;
      break;
    }
    m += (p.scaleEndTimeMs - p.scaleStartTimeMs) * p.factor;
  }
  if (!q || q->repeatFps <= 0) return repeatedMediaTimes;
  const TimeScale& scale = *q;
  double scaleEndMediaTimeMs = 0;
  CHECK(MapSrcTimeToMediaTime(scale.scaleEndTimeMs, &scaleEndMediaTimeMs))
      << "map scale end time: " << scale.scaleEndTimeMs;
  // Uses the frame grid of MapMediaTimeToSrcTime but reports the offset when it exceeds one source
  // frame length. At 25 fps and factor 4, 120 ms into the entry is offset 30, still frame 0, so r
  // = 120, above 40.
  if (scale.factor > 1 && config_.fps > 1 && config_.fps < 1000) {
    const double frameMs = 1000 / config_.fps;
    const double offset = (mediaTime - m) / scale.factor;
    const double r =
        (offset - frameMs * static_cast<int32_t>((offset + 0.5) / frameMs)) * scale.factor;
    if (r > frameMs && repeatOffset) *repeatOffset = r;
  }
  const double interval = 1 / scale.repeatFps;
  // Whole steps up to the next sample or the entry's end, whichever is sooner, less one. From 0 to
  // 160 at repeatFps 30 that is 4.8, cut to 4, so n = 3 and the times are 33, 67 and 100.
  const int32_t n =
      static_cast<int32_t>((std::min(scaleEndMediaTimeMs, nextMediaTimeMs) - mediaTime) / 1000 /
                           interval) -
      1;
  if (n <= 0) return repeatedMediaTimes;
  for (int32_t k = 1; k <= n; ++k) {
    repeatedMediaTimes.push_back(
        std::min(std::round(k * interval * 1000 + mediaTime), nextMediaTimeMs - 1));
  }
  CHECK_OP(repeatedMediaTimes.back(), nextMediaTimeMs, <);
  return repeatedMediaTimes;
}

// Fills the time after the last sample at 30 per second, for video up to the extended end and
// otherwise to the media end. From 0 with end 90, 2.7 steps round up to 3, so n = 2 and the times
// are 33 and 67.
std::vector<double> FileClip::GetEndRepeatedSamplesMediaTime(double mediaTime) const {
  std::vector<double> times;
  const double end = config_.avType == AVType::VIDEO ? GetExtendedMediaEnd() : GetMediaEnd();
  const int32_t n = static_cast<int32_t>(std::ceil((end - mediaTime) / 1000 / (1.0 / 30))) - 1;
  if (n <= 0) return times;
  // Rounded times are held at least 1 ms before the end.
  const double cap = std::floor(end - 1);
  for (int32_t k = 1; k <= n; ++k)
    times.push_back(std::min(std::round(k * (1.0 / 30) * 1000 + mediaTime), cap));
  return times;
}

// Gives a frame interval in milliseconds when the factor at srcTime is below minScale; on false,
// interval is untouched. A minScale of 0 turns this off. With frameRate 30, minScale 0.5 and
// factor 0.25 it is 1000 / 60, cut to 16.
bool FileClip::GetMinScaleFrameInterval(double srcTime, double frameRate,
                                        int64_t* interval) const {
  if (config_.minScale == 0 || srcTime < srcStartExtend || srcTime > srcEndExtend) return false;
  for (const TimeScale& s : fullTimeScales) {
    if (s.scaleEndTimeMs < srcTime) continue;
    if (config_.minScale > s.factor) {
      *interval = static_cast<int64_t>(1000 / (frameRate / config_.minScale));
      return true;
    }
    return false;
  }
  return false;
}

// The tolerance treats a factor that is off 1 by mere rounding as unscaled.
bool FileClip::IsInScaledTimeScale(double srcTime) const {
  for (const TimeScale& s : fullTimeScales) {
    if (s.scaleStartTimeMs <= srcTime && srcTime < s.scaleEndTimeMs)
      return std::fabs(s.factor - 1.0) > 1e-6;
  }
  return false;
}

// Adds up the scaled parts of a source span that may cross entries. For 0~2000 at factor 1 and
// 2000~4000 at factor 2, a span of 1000 from 1500 gives 500 + 500 * 2 = 1500. A span reaching
// outside the extended range, or without positive length, comes back unscaled.
double FileClip::MapSrcSpanToMediaDuration(double srcStart, double srcLength) const {
  const double end = srcStart + srcLength;
  if (srcStart < srcStartExtend || end > srcEndExtend || srcLength <= 0) return srcLength;
  double sum = 0, cur = srcStart;
  for (size_t i = 0; i < fullTimeScales.size(); ++i) {
    const TimeScale& s = fullTimeScales[i];
    if (s.scaleEndTimeMs <= cur) continue;
    const double seg = std::min(end, s.scaleEndTimeMs);
    sum += (seg - cur) * s.factor;
    cur = seg;
    if (s.scaleEndTimeMs >= end) break;
    if (i + 1 == fullTimeScales.size()) sum += end - seg;
  }
  return sum;
}

// Makes one clip per url from this clip's present state, so after Build the parts share its
// layout. Just the first can keep hasAudio; fileIndex records the place in the list.
std::vector<std::shared_ptr<FileClip>> FileClip::SplitByFile() const {
  std::vector<std::shared_ptr<FileClip>> clips;
  for (size_t i = 0; i < config_.urls.size(); ++i) {
    auto clip = std::make_shared<FileClip>(*this);
    clip->config_.urls = {config_.urls[i]};
    clip->config_.hasAudio = config_.hasAudio && i == 0;
    clip->fileIndex = static_cast<int32_t>(i);
    clips.push_back(std::move(clip));
  }
  return clips;
}

// Compares with the expanded list, including filled gaps and widened ends, not with the configured
// scales. Entries beyond the compared ones are ignored, so an empty argument matches.
bool FileClip::IsSameTimeScales(const std::vector<TimeScale>& scales) const {
  if (fullTimeScales.size() < scales.size()) return false;
  for (size_t i = 0; i < scales.size(); ++i) {
    const TimeScale& a = scales[i];
    const TimeScale& b = fullTimeScales[i];
    if (!FloatEqual(a.scaleStartTimeMs, b.scaleStartTimeMs) ||
        !FloatEqual(a.scaleEndTimeMs, b.scaleEndTimeMs) || !FloatEqual(a.factor, b.factor))
      return false;
  }
  return true;
}

std::string FileClip::ToString() const {
  std::ostringstream os = Classic();
  os << GetLabel() << "\n" << std::fixed << std::setprecision(6);
  const double originStart = mediaStart + startCutscenesDuration * 0.5;
  os << "{start extend media: " << mediaStart << "~" << GetMediaEnd() << "},\n";
  os << "{origin media      : " << originStart << "~" << originStart + duration << "},\n";
  os << "{src             : " << config_.startTimeMsInSrc << "~" << config_.endTimeMsInSrc
     << "},\n";
  os << "{src start extend: " << srcStartExtend << "~" << GetSrcEnd() << "},\n";
  os << "{src all extend  : " << srcStartExtend << "~" << srcEndExtend << "},\n";
  os << "{scale: ";
  for (size_t i = 0; i < fullTimeScales.size(); ++i) {
    const TimeScale& s = fullTimeScales[i];
    // The last entry is printed with the configured end instead of its widened one.
    const double end = i + 1 == fullTimeScales.size() ? config_.endTimeMsInSrc : s.scaleEndTimeMs;
    os << s.scaleStartTimeMs << "~" << end << "@" << s.factor << "x, ";
  }
  os << "},";
  os << "{end cutscenes duration: " << endCutscenesDuration << "},";
  os << "{total src duration: " << config_.totalSrcDuration << "},";
  os << "{min scale: " << config_.minScale << "},";
  if (config_.avType == AVType::AUDIO) {
    os << "{volume: " << config_.volume << "},";
    os << "{afade in: " << config_.afadeIn << ", out: " << config_.afadeOut << "},";
  } else {
    os << "{w: " << config_.width << ", h: " << config_.height << ", fps: " << config_.fps << "},";
  }
  os << "{uri: ";
  for (size_t i = 0; i < config_.urls.size(); ++i) os << (i ? ", " : "") << config_.urls[i];
  os << " }";
  return os.str();
}

EmptyClip::EmptyClip(const std::shared_ptr<EmptyClipConfig>& config) : config_(*config) {
  endCutscenesDuration = config_.endCutscenesDuration;
}

EmptyClip::EmptyClip(double durationMs, double endCutscenes)
    : EmptyClip(MakeEmptyClipConfig(durationMs, endCutscenes)) {}

std::shared_ptr<ClipConfig> EmptyClip::GetConfig() const {
  return std::make_shared<EmptyClipConfig>(config_);
}

// Zero is an accepted length; a negative one leaves the clip invalid and not built.
void EmptyClip::Build(const std::string& track, int32_t idx, double start, double S, double E) {
  trackName = track;
  index = idx;
  if (!config_.name.empty()) name = config_.name;
  if (config_.durationMs < 0) {
    std::ostringstream os = Classic();
    os << GetLabel() << " invalid durationMs " << config_.durationMs;
    errorMessage = os.str();
    valid = false;
    LLOG(ERROR) << errorMessage;
    return;
  }
  mediaStart = start;
  duration = config_.durationMs;
  startCutscenesDuration = S;
  endCutscenesDuration = E;
  built = true;
}

ImageClip::ImageClip(const std::shared_ptr<ImageClipConfig>& config) : config_(*config) {
  endCutscenesDuration = config_.endCutscenesDuration;
}

namespace {

std::shared_ptr<ImageClipConfig> MakeImageClipConfig(double durationMs, double fps,
                                                     double endCutscenes) {
  auto c = std::make_shared<ImageClipConfig>();
  c->durationMs = durationMs;
  c->fps = fps;
  c->endCutscenesDuration = endCutscenes;
  return c;
}

std::shared_ptr<ImageClipConfig> WithPath(std::shared_ptr<ImageClipConfig> c, std::string path) {
  c->path = std::move(path);
  return c;
}

// Shares ownership of the frame instead of copying its pixels.
std::shared_ptr<ImageClipConfig> WithFrame(std::shared_ptr<ImageClipConfig> c,
                                           std::shared_ptr<AVFrame> frame) {
  c->frame = std::move(frame);
  c->fromMemory = true;
  return c;
}

}  // namespace

ImageClip::ImageClip(std::string path, double durationMs, double fps, double endCutscenes)
    : ImageClip(WithPath(MakeImageClipConfig(durationMs, fps, endCutscenes), std::move(path))) {}

ImageClip::ImageClip(std::shared_ptr<AVFrame> frame, double durationMs, double fps,
                     double endCutscenes)
    : ImageClip(WithFrame(MakeImageClipConfig(durationMs, fps, endCutscenes), std::move(frame))) {}

std::shared_ptr<ClipConfig> ImageClip::GetConfig() const {
  return std::make_shared<ImageClipConfig>(config_);
}

void ImageClip::Build(const std::string& track, int32_t idx, double start, double S, double E) {
  if (!config_.name.empty()) name = config_.name;
  trackName = track;
  mediaStart = start;
  index = idx;
  startCutscenesDuration = S;
  endCutscenesDuration = E;
  duration = config_.durationMs;
  built = true;
}

// Source time 0 lies half a start transition after mediaStart, and from there it runs one to one
// with media time. With mediaStart 1000, S 200, E 400 and duration 5000, t = 1000 gives -100
// extended and 0 clamped.
bool ImageClip::MapMediaTimeToSrcTime(double t, double* srcTime, double* srcTimeExtend) const {
  if (!valid) return false;
  CHECK(!FloatEqual(mediaStart, -1.0));
  const double X = GetExtendedMediaEnd();
  const double S = startCutscenesDuration, E = endCutscenesDuration;
  // The clamped time stops where the end transition begins: 5000 - 200 = 4800. The extended one
  // runs on to 4800 + 400 = 5200 at media time 6300.
  const double L = duration - E * 0.5;
  if (t < mediaStart) {
    if (t < mediaStart - 100) {
      LLOG(ERROR) << "ImageClip: map media time " << Fixed(t)
                  << " failed, clip media time range: " << Fixed(mediaStart) << "~" << Fixed(X);
      return false;
    }
    *srcTime = 0;
    *srcTimeExtend = -S * 0.5;
    LLOG(INFO) << "ImageClip: map media time, round input media time " << Fixed(t)
               << " to media start time: " << Fixed(mediaStart) << ", mapped src time: 0";
    return true;
  }
  if (t > X) {
    if (t > X + 100) {
      LLOG(ERROR) << "ImageClip: map media time " << Fixed(t)
                  << " failed, clip media time range: " << Fixed(mediaStart) << "~" << Fixed(X);
      return false;
    }
    *srcTime = L;
    *srcTimeExtend = L + E;
    LLOG(INFO) << "ImageClip: map media time, round input media time " << Fixed(t)
               << " to media end time: " << Fixed(X) << ", mapped src time: " << Fixed(L);
    return true;
  }
  *srcTimeExtend = t - (mediaStart + S * 0.5);
  *srcTime = Hold(*srcTimeExtend, 0, L);
  return true;
}

// Undoes the srcTimeExtend mapping. Unlike in FileClip, a time more than 100 ms outside the
// extended range fails instead of being clamped.
bool ImageClip::MapSrcTimeToMediaTime(double s, double* mediaTime) const {
  if (!valid) return false;
  const double lo = -startCutscenesDuration * 0.5;
  const double hi = duration + endCutscenesDuration * 0.5;
  if (s < lo || s > hi) {
    if (s < lo - 100 || s > hi + 100) {
      LLOG(ERROR) << "ImageClip: map src time" << Fixed(s) << " to media time failed";
      return false;
    }
    *mediaTime = s < lo ? mediaStart : GetExtendedMediaEnd();
    return true;
  }
  *mediaTime = mediaStart + startCutscenesDuration * 0.5 + s;
  return true;
}

std::string ImageClip::ToString() const {
  std::ostringstream os = Classic();
  const double originStart = mediaStart + startCutscenesDuration * 0.5;
  os << std::fixed << std::setprecision(6) << GetLabel() << "\n";
  os << "{start extend media: " << mediaStart << "~" << GetMediaEnd() << "},\n";
  os << "{origin media      : " << originStart << "~" << originStart + duration << "},\n";
  os << "{end cutscenes duration: " << endCutscenesDuration << "},";
  os << "{fps: " << config_.fps << "}";
  return os.str();
}

}  // namespace cor
