#include "av_toolbox/stream_index.h"

#include <cstdlib>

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
    if (e) out.push_back(StreamIndexEntry{e->timestamp, e->flags});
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
  int64_t first = 0, shown = 0;
  for (int i = 0; i < n; ++i) {
    const AVIndexEntry* e = avformat_index_get_entry(stream, i);
    if (!e || (e->flags & AVINDEX_DISCARD_FRAME)) continue;
    if (shown == 0) first = e->timestamp;
    const double off = static_cast<double>(e->timestamp - first) - static_cast<double>(shown) * step;
    if (off > step / 4 || off < -step / 4) return kNone;
    ++shown;
  }
  return shown >= 2 ? rate : kNone;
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
