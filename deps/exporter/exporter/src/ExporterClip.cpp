/*
 * Works out, for the clips of a timeline, which source range to read, how long it lasts in the
 * output and how far it stretches for a transition. Speed segments are sorted and their gaps
 * filled once, at construction, and the duration and transition sums walk that list. ClipItemInfo
 * pairs a clip with the one before it, because the earlier clip's transition decides where reading
 * of the later one starts. A separate counter holds written frames against the clips' quotas.
 */
#include "exporter/ExporterClip.h"

#include <algorithm>

namespace cor {

namespace {

ClipSpeedSegment Filler(int64_t start, int64_t end) { return ClipSpeedSegment{1.0, start, end, 0.0}; }

int64_t Trunc(double v) { return static_cast<int64_t>(v); }

}  // namespace

ExporterClip::~ExporterClip() = default;

// Fills the uncovered parts of the range with segments at scale 1.0. One segment 2000 to 3000 in a
// clip from 0 to 5000 gives three: 0 to 2000, 2000 to 3000 and 3000 to 5000.
std::vector<ClipSpeedSegment> NormalizeSpeedSegments(std::vector<ClipSpeedSegment> segments,
                                                     int64_t start, int64_t end) {
  if (segments.empty()) return {Filler(start, end)};
  std::stable_sort(segments.begin(), segments.end(),
                   [](const ClipSpeedSegment& a, const ClipSpeedSegment& b) { return a.start < b.start; });
  std::vector<ClipSpeedSegment> out;
  out.reserve(segments.size() * 2 + 2);
  if (start < segments.front().start) out.push_back(Filler(start, segments.front().start));
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i > 0 && segments[i].start > segments[i - 1].end)
      out.push_back(Filler(segments[i - 1].end, segments[i].start));
    out.push_back(segments[i]);
  }
  if (segments.back().end < end) out.push_back(Filler(segments.back().end, end));
  return out;
}

ExporterFileClip::ExporterFileClip(const std::vector<std::string>& files, int64_t s, int64_t e,
                                   const std::vector<ClipSpeedSegment>& speedSegments,
                                   std::shared_ptr<const VideoSourceContext> context)
    : ExporterClip(kExporterFileClip),
      start(s),
      end(e),
      segments(NormalizeSpeedSegments(speedSegments, s, e)),
      urls(files) {
  sourceContext = std::move(context);
}

ExporterFileClip::ExporterFileClip(const std::string& url, int64_t s, int64_t e,
                                   const std::vector<ClipSpeedSegment>& speedSegments,
                                   std::shared_ptr<const VideoSourceContext> context)
    : ExporterFileClip(std::vector<std::string>{url}, s, e, speedSegments, std::move(context)) {}

int64_t ExporterFileClip::GetDuration() {
  int64_t total = 0;
  for (const auto& seg : segments) {
    if (seg.start <= end && start < seg.end) {
      // The overlap with the clip's range in source time, times the scale, is output time: 1000 ms
      // at 2.0 last 2000 ms.
      const double part =
          static_cast<double>(std::min(seg.end, end) - std::max(seg.start, start)) * seg.timeScale;
      total = Trunc(static_cast<double>(total) + part);
    }
  }
  return total;
}

// Moves the start back by half the incoming transition, divided by the scale to get source time:
// start 5000, incoming 1000 and scale 2.0 give 4750. The result can be negative near the start of
// the source; GetLeadInFrames counts on that.
int64_t ExporterFileClip::GetTransitionStartTime(double& scale, int64_t incoming) {
  scale = 1.0;
  int64_t t = start;
  for (const auto& seg : GetTransitionSegments()) {
    if (seg.start <= t && t < seg.end) {
      scale = seg.timeScale;
      t = Trunc(static_cast<double>(t) - static_cast<double>(incoming) * 0.5 / seg.timeScale);
    }
  }
  return t;
}

int64_t ExporterFileClip::GetTransitionEndTime(double& scale) {
  scale = 1.0;
  int64_t t = end;
  for (const auto& seg : GetTransitionSegments()) {
    if (seg.start < t && t <= seg.end) {
      scale = seg.timeScale;
      t = Trunc(static_cast<double>(t) + static_cast<double>(transition) * 0.5 / seg.timeScale);
    }
  }
  return t;
}

std::vector<ClipSpeedSegment> ExporterFileClip::GetTransitionSegments() const {
  std::vector<ClipSpeedSegment> out;
  for (const auto& seg : segments) {
    const double x = static_cast<double>(transition) / seg.timeScale;
    ClipSpeedSegment s = seg;
    if (seg.start <= start && start < seg.end) {
      // The widened range stops at source time 0; it takes the full transition on each side, not
      // half.
      s.start = std::max<int64_t>(Trunc(static_cast<double>(seg.start) - x), 0);
      if (seg.end >= end) s.end = Trunc(static_cast<double>(seg.end) + x);
      out.push_back(s);
    } else if (seg.start > start && seg.start < end && end <= seg.end) {
      s.end = Trunc(static_cast<double>(seg.end) + x);
      out.push_back(s);
    } else if (seg.start > start && seg.end <= end) {
      out.push_back(s);
    }
  }
  return out;
}

ExporterImageClip::ExporterImageClip(const std::string& file, int64_t d)
    : ExporterClip(kExporterImageClip), path(file), duration(d) {
  noAudio = true;
}

int64_t ExporterImageClip::GetTransitionStartTime(double& scale, int64_t incoming) {
  scale = 1.0;
  // A still image has no source before 0, so a transition of 1000 gives -500.
  return Trunc(0.0 - static_cast<double>(incoming) * 0.5);
}

int64_t ExporterImageClip::GetTransitionEndTime(double& scale) {
  scale = 1.0;
  return Trunc(static_cast<double>(duration) + static_cast<double>(transition) * 0.5);
}

ClipItemInfo::ClipItemInfo(const std::shared_ptr<ExporterClip>& p,
                           const std::shared_ptr<ExporterClip>& c)
    : prev(p), cur(c) {
  if (prev && prev->transition > 0)
    start = cur->GetTransitionStartTime(startScale, prev->transition);
  else
    start = cur->GetStartTime();
  if (cur->transition > 0)
    end = cur->GetTransitionEndTime(endScale);
  else
    end = cur->GetEndTime();
}

// Half of the previous transition is added and half of this clip's own is taken off: 4000 ms with
// 1000 before and 600 after gives 500 + 4000 - 300 = 4200.
int64_t ClipItemInfo::GetOwnDuration() const {
  const int64_t a = prev ? Trunc(static_cast<double>(prev->transition) * 0.5) : 0;
  return Trunc(static_cast<double>(a + cur->GetDuration()) -
               static_cast<double>(cur->transition) * 0.5);
}

int32_t ClipItemInfo::GetLeadInFrames(double fps) const {
  if (!prev) return 0;
  const double d = 1000.0 / fps;
  double scale = 1.0;
  const int64_t b = cur->GetTransitionStartTime(scale, prev->transition);
  if (b >= 0) return 0;
  // A negative start is time that no source frame covers. -500 ms at 30 fps and scale 1.0 gives 15
  // frames.
  return static_cast<int32_t>(0.5 - static_cast<double>(b) * scale / d);
}

int32_t ClipItemInfo::GetPrevTailFrames(double fps, int64_t t) const {
  if (!prev) return 0;
  const double d = 1000.0 / fps;
  double scale = 1.0;
  const int64_t b = prev->GetTransitionEndTime(scale);
  if (t >= b) return 0;
  // Frames missing between t and the stretched end of the previous clip: 400 ms at 25 fps gives
  // 10.
  return static_cast<int32_t>(static_cast<double>(b - t) * scale / d + 0.5);
}

int64_t ClipItemInfo::GetPrevTailTime(double fps, int64_t t) const {
  if (!prev) return 0;
  return Trunc(static_cast<double>(GetPrevTailFrames(fps, t)) * 1000.0 / fps);
}

std::vector<ClipSpeedSegment> ClipItemInfo::GetReadSegments() const {
  if (auto* file = dynamic_cast<ExporterFileClip*>(cur.get())) return file->GetTransitionSegments();
  return {ClipSpeedSegment{1.0, GetReadStart(), end, 0.0}};
}

void ClipWriteTimeChecker::Clear() { *this = ClipWriteTimeChecker(); }

void ClipWriteTimeChecker::UpdateClip(const ExporterClip& clip) {
  hasQuota = clip.frameQuota > 0;
  hasTransition = clip.transition > 0;
  quotaOnly = hasQuota && !hasTransition;
  quotaWithTransition = hasQuota && hasTransition;
  if (hasQuota) {
    // Quotas of clips in a row add up, 30 and then 20 make 50, so frames one clip left unused pass
    // to the next. A clip without a quota resets both counters.
    total += clip.frameQuota;
  } else {
    count = 0;
    total = 0;
  }
}

bool ClipWriteTimeChecker::AllowUnit() {
  if (quotaOnly) {
    if (count + 1 > total) return false;
    ++count;
    return true;
  }
  // With a transition, frames are counted but not refused, so count can pass total; Remaining then
  // reports 0.
  if (hasQuota) ++count;
  return true;
}

int32_t ClipWriteTimeChecker::Remaining() const { return std::max(total - count, 0); }

}  // namespace cor
