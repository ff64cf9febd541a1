#include "av_toolbox/stream_index.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

extern "C" {
#include <libavformat/avformat.h>
}

#include "av_toolbox/demuxer.h"

namespace cor {

std::vector<StreamIndexEntry> ReadStreamIndex(AVStream* stream) {
  std::vector<StreamIndexEntry> out;
  if (!stream) return out;
  const int n = avformat_index_get_entries_count(stream);
  out.reserve(n > 0 ? n : 0);
  for (int i = 0; i < n; ++i) {
    const AVIndexEntry* e = avformat_index_get_entry(stream, i);
    if (e) out.push_back(StreamIndexEntry{e->timestamp, e->flags, e->pos});
  }
  return out;
}

int64_t ShownFrameCount(AVStream* stream) {
  if (!stream || stream->nb_frames <= 0) return 0;
  const int n = avformat_index_get_entries_count(stream);
  if (n <= 0) return stream->nb_frames;
  // The run of hidden samples before the first one shown counts against the
  // stored count: a cut keeps the samples back to its key frame there.
  int lead = 0;
  while (lead < n) {
    const AVIndexEntry* e = avformat_index_get_entry(stream, lead);
    if (!e || !(e->flags & AVINDEX_DISCARD_FRAME)) break;
    ++lead;
  }
  // Samples hidden after a shown one are an edit list's that ends before the
  // media does (a trim that leaves the rest in the file) when the shown ones
  // fill the track's duration at the index's sample spacing. Otherwise they
  // come of a damaged header (a media time scale of 0 leaves one shown entry
  // of sixty samples), and the file is held to every frame it stores.
  int64_t shown = 0, spacing = 0, previous = AV_NOPTS_VALUE;
  for (int i = lead; i < n; ++i) {
    const AVIndexEntry* e = avformat_index_get_entry(stream, i);
    if (!e) continue;
    if (!(e->flags & AVINDEX_DISCARD_FRAME)) ++shown;
    if (previous != AV_NOPTS_VALUE && e->timestamp > previous &&
        (spacing == 0 || e->timestamp - previous < spacing))
      spacing = e->timestamp - previous;
    previous = e->timestamp;
  }
  const int64_t stored = stream->nb_frames - lead;
  if (shown >= 2 && shown < stored && spacing > 0 && stream->duration > 0 &&
      std::llabs(shown * spacing - stream->duration) <= spacing)
    return shown;
  return stored;
}

AVRational EvenFrameRate(AVStream* stream) {
  constexpr AVRational kNone{0, 1};
  if (!stream) return kNone;
  const AVRational rate = stream->r_frame_rate, tb = stream->time_base;
  if (rate.num <= 0 || rate.den <= 0 || tb.num <= 0 || tb.den <= 0) return kNone;
  // One frame of the rate in ticks of the time base.
  const double step = static_cast<double>(rate.den) * tb.den / (static_cast<double>(rate.num) * tb.num);
  const int n = avformat_index_get_entries_count(stream);
  // Each run of samples between gaps lies on its own grid, which starts at
  // its first sample; a gap (a step of more than a frame and a half) starts
  // a new run, and the frame before it is held over it.
  int64_t runStart = 0, previous = 0, shown = 0, inRun = 0, gaps = 0;
  for (int i = 0; i < n; ++i) {
    const AVIndexEntry* e = avformat_index_get_entry(stream, i);
    if (!e || (e->flags & AVINDEX_DISCARD_FRAME)) continue;
    if (shown > 0 && static_cast<double>(e->timestamp - previous) > step * 1.5) {
      ++gaps;
      inRun = 0;
    }
    if (inRun == 0) runStart = e->timestamp;
    const double off = static_cast<double>(e->timestamp - runStart) - static_cast<double>(inRun) * step;
    if (off > step / 4 || off < -step / 4) return kNone;
    previous = e->timestamp;
    ++inRun;
    ++shown;
  }
  // Most steps are one frame: a long first frame or a dropped frame here
  // and there, not steps that vary throughout.
  const int64_t steps = shown - 1;
  return shown >= 2 && 4 * gaps <= steps ? rate : kNone;
}

int64_t EditedDuration(const AVStream* stream, const std::vector<StreamIndexEntry>& entries, int64_t movieEnd) {
  const int64_t stored = stream->duration;
  if (stored <= 0) return stored;  // AV_NOPTS_VALUE is negative too
  const int64_t start = stream->start_time != AV_NOPTS_VALUE && stream->start_time > 0 ? stream->start_time : 0;
  bool hides = false;
  int64_t last = AV_NOPTS_VALUE;
  for (const StreamIndexEntry& e : entries) {
    if (e.flags & AVINDEX_DISCARD_FRAME)
      hides = true;
    else if (last == AV_NOPTS_VALUE || e.timestamp > last)
      last = e.timestamp;
  }
  if (!hides || last == AV_NOPTS_VALUE || last < start + stored) return stored;
  int64_t step = 0, later = AV_NOPTS_VALUE;
  int seen = 0;
  for (auto e = entries.rbegin(); e != entries.rend() && seen < 16; ++e) {
    if (e->flags & AVINDEX_DISCARD_FRAME) continue;
    if (later != AV_NOPTS_VALUE && later > e->timestamp && (step == 0 || later - e->timestamp < step))
      step = later - e->timestamp;
    later = e->timestamp;
    ++seen;
  }
  if (step <= 0) return stored;
  const int64_t delay = stream->codecpar && stream->codecpar->video_delay > 0 ? stream->codecpar->video_delay : 0;
  const int64_t low = last + step, high = last + (delay + 1) * step;
  const int64_t end = movieEnd == AV_NOPTS_VALUE ? low : std::clamp(movieEnd, low, high);
  return std::max(stored, end - start);
}

EditedIndex::EditedIndex(std::vector<StreamIndexEntry> entries, int64_t margin)
    : entries_(std::move(entries)), unneeded_(entries_.size(), false), margin_(margin) {
  const int n = static_cast<int>(entries_.size());
  if (n == 0) return;
  runs_.push_back(0);
  for (int i = 1; i < n; ++i) {
    if (entries_[i].timestamp < entries_[i - 1].timestamp && (entries_[i].flags & AVINDEX_KEYFRAME))
      runs_.push_back(i);
  }
  // Each edit's hidden samples after its last shown one, up to where the
  // next edit starts over (or the index ends).
  int64_t repeated = -1;  // the position of the last edit's one key frame
  for (size_t r = 0; r < runs_.size(); ++r) {
    const int end = r + 1 < runs_.size() ? runs_[r + 1] : n;
    for (int i = end - 1; i >= runs_[r] && (entries_[i].flags & AVINDEX_DISCARD_FRAME); --i) {
      unneeded_[i] = true;
      ++unneededCount_;
    }
    // An edit that shows one key frame alone, the one the edit before
    // showed alone too (an editor's list of many short edits of one
    // picture): the picture decoded for the first is held over the others.
    const int shown = SoleShownKeyFrame(runs_[r], end);
    if (shown >= 0 && entries_[shown].pos == repeated && entries_[shown].pos >= 0) {
      unneeded_[shown] = true;
      ++unneededCount_;
    }
    repeated = shown >= 0 ? entries_[shown].pos : -1;
  }
}

int EditedIndex::SoleShownKeyFrame(int begin, int end) const {
  if (begin >= end || !(entries_[begin].flags & AVINDEX_KEYFRAME) || (entries_[begin].flags & AVINDEX_DISCARD_FRAME))
    return -1;
  for (int i = begin + 1; i < end; ++i)
    if (!(entries_[i].flags & AVINDEX_DISCARD_FRAME)) return -1;
  return begin;
}

int EditedIndex::Find(int64_t dts, int64_t pos, bool hidden) {
  const int n = static_cast<int>(entries_.size());
  for (int k = 0; k < n; ++k) {
    const int i = (next_ + k) % n;
    if (entries_[i].timestamp == dts && entries_[i].pos == pos &&
        ((entries_[i].flags & AVINDEX_DISCARD_FRAME) != 0) == hidden) {
      next_ = i + 1 < n ? i + 1 : 0;
      return i;
    }
  }
  return -1;
}

bool EditedIndex::Unneeded(int entry) const {
  return entry >= 0 && static_cast<size_t>(entry) < unneeded_.size() && unneeded_[entry];
}

int EditedIndex::StartFor(int64_t t) const {
  const int n = static_cast<int>(entries_.size());
  for (size_t r = 0; r < runs_.size(); ++r) {
    const int begin = runs_[r], end = r + 1 < runs_.size() ? runs_[r + 1] : n;
    bool shows = false;
    for (int i = begin; i < end && !shows; ++i)
      shows = !(entries_[i].flags & AVINDEX_DISCARD_FRAME) && entries_[i].timestamp >= t - margin_;
    if (!shows) continue;
    // Decode times: a key frame decoded the margin before t is shown at or
    // before it.
    int start = begin;
    for (int i = begin; i < end && entries_[i].timestamp <= t - margin_; ++i)
      if (entries_[i].flags & AVINDEX_KEYFRAME) start = i;
    return start;
  }
  return -1;
}

AVStream* FirstIndexedVideoStream(Demuxer& demuxer) {
  for (int i = 0; i < demuxer.GetStreamCount(); ++i) {
    AVStream* st = demuxer.GetStream(i);
    if (st && st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
        avformat_index_get_entries_count(st) > 0)
      return st;
  }
  return nullptr;
}

}  // namespace cor
