#include "av_toolbox/mp4_movie.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace cor::mp4 {
namespace {

// A movie box larger than this is not read (the index of hours of video at
// a high rate stays well under it).
constexpr uint64_t kMostMovieBox = uint64_t(512) << 20;

uint32_t Rd32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
uint64_t Rd64(const uint8_t* p) { return (uint64_t(Rd32(p)) << 32) | Rd32(p + 4); }

// A box inside [data, data + size): its type and payload.
struct Span {
  uint32_t type = 0;
  const uint8_t* body = nullptr;
  size_t size = 0;
};

// The boxes of [p, p + n) in turn; false on a malformed size.
template <typename F>
bool EachBox(const uint8_t* p, size_t n, F&& f) {
  size_t at = 0;
  while (at + 8 <= n) {
    uint64_t size = Rd32(p + at);
    const uint32_t type = Rd32(p + at + 4);
    size_t header = 8;
    if (size == 1) {
      if (at + 16 > n) return false;
      size = Rd64(p + at + 8);
      header = 16;
    } else if (size == 0) {
      size = n - at;
    }
    if (size < header || size > n - at) return false;
    if (!f(Span{type, p + at + header, static_cast<size_t>(size - header)})) return false;
    at += static_cast<size_t>(size);
  }
  return true;
}

// The first child box of the given type; an empty span when there is none.
Span Child(const Span& parent, uint32_t type) {
  Span found;
  EachBox(parent.body, parent.size, [&](const Span& s) {
    if (s.type == type && !found.body) found = s;
    return true;
  });
  return found;
}

// The time scale of an 'mvhd' or 'mdhd' payload; 0 when it is short.
uint32_t TimeScale(const Span& header) {
  if (!header.body || header.size < 4) return 0;
  const size_t at = header.body[0] == 1 ? 20 : 12;
  return header.size >= at + 4 ? Rd32(header.body + at) : 0;
}

bool ReadEditList(const Span& elst, MovieTrack& track) {
  if (elst.size < 8) return false;
  const bool wide = elst.body[0] == 1;
  const uint64_t count = Rd32(elst.body + 4);
  const size_t entry = wide ? 20 : 12;
  if (count > (elst.size - 8) / entry) return false;
  track.hasEditList = true;
  track.edits.reserve(static_cast<size_t>(count));
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* e = elst.body + 8 + i * entry;
    Edit edit;
    if (wide) {
      edit.duration = static_cast<int64_t>(Rd64(e));
      edit.mediaTime = static_cast<int64_t>(Rd64(e + 8));
      edit.rate = static_cast<int32_t>(Rd32(e + 16));
    } else {
      edit.duration = Rd32(e);
      edit.mediaTime = static_cast<int32_t>(Rd32(e + 4));
      edit.rate = static_cast<int32_t>(Rd32(e + 8));
    }
    if (edit.duration < 0) return false;
    track.edits.push_back(edit);
  }
  return true;
}

// The offsets as FFmpeg's MP4 reader takes them: a table with an offset
// beyond 2^28 ticks either way before its last two entries is dropped as
// invalid (every sample shown at its decode time), and the decode times move
// back by the most negative offset of the entries before the last two (-2^31
// taken as 1 - 2^31).
bool ReadCompositionOffsets(const Span& ctts, MovieTrack& track) {
  if (ctts.size < 8) return false;
  const uint64_t count = Rd32(ctts.body + 4);
  if (count > (ctts.size - 8) / 8) return false;
  track.compositionOffsets.reserve(static_cast<size_t>(count));
  int32_t least = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* e = ctts.body + 8 + i * 8;
    const int32_t offset = static_cast<int32_t>(Rd32(e + 4));
    track.compositionOffsets.emplace_back(Rd32(e), offset);
    if (i + 2 >= count) continue;
    const int64_t size = offset < 0 ? -static_cast<int64_t>(offset) : offset;
    if (size > (int64_t(1) << 28)) {
      track.compositionOffsets.clear();
      track.compositionShift = 0;
      track.compositionDropped = true;
      return true;
    }
    least = std::min(least, offset == INT32_MIN ? INT32_MIN + 1 : offset);
  }
  track.compositionShift = least;
  return true;
}

// The entries a table's count claims, and a fault named where its box holds
// fewer (head: the bytes before the entries).
uint64_t Claimed(const Span& box, size_t head, size_t entry, const char* table, MovieTrack& track) {
  if (box.size < head) return 0;
  const uint64_t claim = Rd32(box.body + head - 4);
  const uint64_t held = (box.size - head) / entry;
  if (claim > held && track.tableFault.empty())
    track.tableFault = std::string("its ") + table + " claims " + std::to_string(claim) + " entries where its box holds " +
                       std::to_string(held);
  return claim;
}

// The counts of the sample tables, read within their boxes.
void ReadSampleTables(const Span& stbl, MovieTrack& track) {
  if (const Span stts = Child(stbl, FourCC("stts")); stts.body) {
    const uint64_t claim = Claimed(stts, 8, 8, "time table", track);
    const uint64_t n = std::min<uint64_t>(claim, (stts.size - 8) / 8);
    unsigned __int128 samples = 0, ticks = 0;
    for (uint64_t i = 0; i < n; ++i) {
      const uint8_t* e = stts.body + 8 + i * 8;
      samples += Rd32(e);
      ticks += static_cast<unsigned __int128>(Rd32(e)) * Rd32(e + 4);
    }
    track.timedSamples = static_cast<int64_t>(std::min<unsigned __int128>(samples, INT64_MAX));
    track.mediaTicks = static_cast<int64_t>(std::min<unsigned __int128>(ticks, INT64_MAX));
  }
  Span stsz = Child(stbl, FourCC("stsz"));
  if (stsz.body && stsz.size >= 12) {
    const bool fixed = Rd32(stsz.body + 4) != 0;
    track.sizedSamples = fixed ? Rd32(stsz.body + 8) : static_cast<int64_t>(Claimed(stsz, 12, 4, "size table", track));
  } else if (const Span stz2 = Child(stbl, FourCC("stz2")); stz2.body && stz2.size >= 12) {
    track.sizedSamples = Rd32(stz2.body + 8);
  }
  const Span stsc = Child(stbl, FourCC("stsc"));
  Span stco = Child(stbl, FourCC("stco"));
  size_t offsetSize = 4;
  if (!stco.body) {
    stco = Child(stbl, FourCC("co64"));
    offsetSize = 8;
  }
  if (stsc.body && stco.body && stsc.size >= 8 && stco.size >= 8) {
    const uint64_t chunks = Claimed(stco, 8, offsetSize, "chunk-offset table", track);
    const uint64_t runs = std::min<uint64_t>(Claimed(stsc, 8, 12, "sample-to-chunk table", track), (stsc.size - 8) / 12);
    unsigned __int128 samples = 0;
    for (uint64_t i = 0; i < runs; ++i) {
      const uint8_t* e = stsc.body + 8 + i * 12;
      const uint64_t first = std::max<uint32_t>(Rd32(e), 1);
      const uint64_t next = i + 1 < runs ? std::min<uint64_t>(Rd32(e + 12), chunks + 1) : chunks + 1;
      if (next > first) samples += static_cast<unsigned __int128>(next - first) * Rd32(e + 4);
    }
    track.chunkedSamples = static_cast<int64_t>(std::min<unsigned __int128>(samples, INT64_MAX));
  }
}

// The end of the last picture's presentation: the time table's runs and
// the composition offsets' runs walked together, a step for each change of
// either (never a step a sample).
void PresentedEnd(const Span& stts, MovieTrack& track) {
  track.presentedTicks = track.mediaTicks;
  if (!stts.body || stts.size < 8 || track.compositionOffsets.empty()) return;
  const uint64_t runs = std::min<uint64_t>(Rd32(stts.body + 4), (stts.size - 8) / 8);
  __int128 dts = 0, end = 0;
  size_t c = 0;
  uint64_t usedOfC = 0;
  for (uint64_t i = 0; i < runs; ++i) {
    uint64_t left = Rd32(stts.body + 8 + i * 8);
    const int64_t delta = Rd32(stts.body + 12 + i * 8);
    while (left > 0) {
      const bool offsets = c < track.compositionOffsets.size();
      const uint64_t inC = offsets ? track.compositionOffsets[c].first - usedOfC : left;
      const uint64_t k = std::min(left, inC);
      const int64_t offset = offsets ? track.compositionOffsets[c].second : 0;
      // The run's last sample ends latest.
      if (k > 0) end = std::max(end, dts + static_cast<__int128>(k) * delta - track.compositionShift + offset);
      dts += static_cast<__int128>(k) * delta;
      left -= k;
      usedOfC += k;
      if (offsets && usedOfC >= track.compositionOffsets[c].first) {
        ++c;
        usedOfC = 0;
      }
    }
  }
  track.presentedTicks = static_cast<int64_t>(std::clamp<__int128>(end, 0, INT64_MAX));
}

bool ReadTrack(const Span& trak, MovieTrack& track) {
  const Span tkhd = Child(trak, FourCC("tkhd"));
  if (tkhd.body && tkhd.size >= 4) {
    const size_t at = tkhd.body[0] == 1 ? 20 : 12;
    if (tkhd.size >= at + 4) track.id = Rd32(tkhd.body + at);
  }
  const Span edts = Child(trak, FourCC("edts"));
  if (edts.body) {
    const Span elst = Child(edts, FourCC("elst"));
    if (elst.body && !ReadEditList(elst, track)) return false;
  }
  const Span mdia = Child(trak, FourCC("mdia"));
  if (!mdia.body) return true;
  track.mediaScale = TimeScale(Child(mdia, FourCC("mdhd")));
  const Span hdlr = Child(mdia, FourCC("hdlr"));
  if (hdlr.body && hdlr.size >= 12) track.handler = Rd32(hdlr.body + 8);
  const Span minf = Child(mdia, FourCC("minf"));
  const Span stbl = minf.body ? Child(minf, FourCC("stbl")) : Span{};
  if (stbl.body) ReadSampleTables(stbl, track);
  const Span ctts = stbl.body ? Child(stbl, FourCC("ctts")) : Span{};
  if (ctts.body && !ReadCompositionOffsets(ctts, track)) return false;
  if (stbl.body) PresentedEnd(Child(stbl, FourCC("stts")), track);
  return true;
}

}  // namespace

bool StartsLikeIsoMedia(const uint8_t* head, size_t size) {
  if (size < 8) return false;
  const uint32_t type = Rd32(head + 4);
  for (const char* t : {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot", "uuid", "styp"})
    if (type == FourCC(t)) return true;
  return false;
}

const MovieTrack* VideoTrack(const Movie& movie) {
  for (const MovieTrack& t : movie.tracks)
    if (t.handler == FourCC("vide")) return &t;
  return nullptr;
}

std::string SampleTablesCause(const MovieTrack& track) {
  if (!track.tableFault.empty()) return track.tableFault;
  if (track.sizedSamples >= 0 && track.timedSamples >= 0 && track.sizedSamples != track.timedSamples)
    return "its size table lists " + std::to_string(track.sizedSamples) + " samples where its time table lists " +
           std::to_string(track.timedSamples);
  if (track.sizedSamples >= 0 && track.chunkedSamples >= 0 && track.chunkedSamples < track.sizedSamples)
    return "its chunks hold " + std::to_string(track.chunkedSamples) + " samples where its size table lists " +
           std::to_string(track.sizedSamples);
  return {};
}

double ShownSeconds(const Movie& movie, const MovieTrack& track) {
  if (track.mediaScale == 0 || track.timedSamples < 0) return -1;
  const double presented = static_cast<double>(track.presentedTicks) / track.mediaScale;
  if (!track.hasEditList || track.edits.empty()) return presented;
  if (movie.movieScale == 0) return -1;
  double shown = 0;
  for (size_t i = 0; i < track.edits.size(); ++i) {
    const Edit& e = track.edits[i];
    const double length = static_cast<double>(e.duration) / movie.movieScale;
    if (e.mediaTime == -1 || e.rate == 0) {  // a delay, or a picture held
      shown += length;
      continue;
    }
    // The media presented from the edit's media time on; where the
    // composition offsets are dropped as invalid, the whole media (the edit
    // counted on the offsets the box meant).
    const double held = track.compositionDropped
                            ? static_cast<double>(track.mediaTicks) / track.mediaScale
                            : std::max(0.0, presented - static_cast<double>(e.mediaTime) / track.mediaScale);
    shown += e.duration == 0 && i + 1 == track.edits.size() ? held : std::min(length, held);
  }
  return shown;
}

namespace {

const char* KindOf(const MovieTrack& t) {
  return t.handler == FourCC("vide") ? "video" : t.handler == FourCC("soun") ? "sound" : "other";
}

std::string Fixed3(double seconds) {
  char text[48];
  std::snprintf(text, sizeof text, "%.3f s", seconds);
  return text;
}

// The first time scale FFmpeg's MP4 reader cannot take (it reads them as
// signed and puts 1 in place of one of 2^31 or more, which moves every time
// of the track).
std::string UnreadableTimeScale(const Movie& movie) {
  constexpr uint32_t kMostScale = 0x7FFFFFFF;
  if (movie.movieScale > kMostScale) return "its movie time scale " + std::to_string(movie.movieScale) + " cannot be read";
  for (const MovieTrack& t : movie.tracks) {
    if (t.mediaScale <= kMostScale) continue;
    return std::string("the time scale ") + std::to_string(t.mediaScale) + " of its " + KindOf(t) + " track " +
           std::to_string(t.id) + " cannot be read";
  }
  return {};
}

// The first edit of a track after which the time its edits show without
// media (delays, and edits past the media's end) is past the bound.
std::string EditListBeyondMedia(const Movie& movie, const MovieTrack& t) {
  if (!t.hasEditList || t.mediaScale == 0 || t.timedSamples <= 0) return {};
  const double movieScale = movie.movieScale == 0 ? 1.0 : movie.movieScale;
  const double media = static_cast<double>(t.presentedTicks) / t.mediaScale;
  const double bound = std::max(60.0, media);
  double without = 0;
  for (size_t i = 0; i < t.edits.size(); ++i) {
    const Edit& e = t.edits[i];
    const double length = static_cast<double>(e.duration) / movieScale;
    const std::string which = "its " + std::string(KindOf(t)) + " track's edit list's edit " + std::to_string(i + 1) +
                              " of " + std::to_string(t.edits.size());
    if (e.mediaTime == -1) {
      without += length;
      if (without > bound) return which + " delays the media " + Fixed3(without) + ", far past its length of " + Fixed3(media);
      continue;
    }
    if (e.rate == 0) continue;  // a picture held: the media's own
    const double from = static_cast<double>(e.mediaTime) / t.mediaScale;
    without += std::max(0.0, from + length - media);
    if (without > bound)
      return which + " lasts " + Fixed3(length) + ", far past its media's end at " + Fixed3(media);
  }
  return {};
}

}  // namespace

std::string MovieBoxCause(const Movie& movie) {
  if (std::string cause = UnreadableTimeScale(movie); !cause.empty()) return cause;
  for (const MovieTrack& t : movie.tracks)
    if (std::string cause = EditListBeyondMedia(movie, t); !cause.empty()) return cause;
  if (const MovieTrack* video = VideoTrack(movie))
    if (std::string cause = SampleTablesCause(*video); !cause.empty()) return "its video track's " + cause.substr(4);
  return {};
}

bool ParseMovie(const uint8_t* data, size_t size, Movie* movie, std::string* why) {
  bool ok = EachBox(data, size, [&](const Span& s) {
    if (s.type == FourCC("mvhd")) movie->movieScale = TimeScale(s);
    if (s.type == FourCC("mvex")) movie->fragmented = true;
    if (s.type == FourCC("trak")) {
      MovieTrack track;
      if (!ReadTrack(s, track)) return false;
      movie->tracks.push_back(std::move(track));
    }
    return true;
  });
  if (!ok && why) *why = "a box of the movie box is malformed";
  return ok;
}

bool ReadMovie(const std::string& path, Movie* movie, std::string* why) {
  *movie = Movie();
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) {
    if (why) *why = "cannot be opened";
    return false;
  }
  // The file's size bounds what a box may claim: a movie box cut short is
  // read as far as the file goes, as FFmpeg reads it.
  if (std::fseek(file.get(), 0, SEEK_END) != 0) {
    if (why) *why = "cannot be read";
    return false;
  }
  const long end = std::ftell(file.get());
  if (end < 0) {
    if (why) *why = "cannot be read";
    return false;
  }
  const uint64_t fileSize = static_cast<uint64_t>(end);
  std::vector<uint8_t> moov;
  bool found = false;
  uint64_t at = 0;
  uint8_t head[16];
  while (std::fseek(file.get(), static_cast<long>(at), SEEK_SET) == 0 && std::fread(head, 1, 8, file.get()) == 8) {
    uint64_t size = Rd32(head);
    const uint32_t type = Rd32(head + 4);
    uint64_t header = 8;
    if (size == 1) {
      if (std::fread(head + 8, 1, 8, file.get()) != 8) break;
      size = Rd64(head + 8);
      header = 16;
    }
    if (type == FourCC("moof")) movie->fragmented = true;
    if (type == FourCC("moov") && !found) {
      const uint64_t held = std::min<uint64_t>(size - std::min(size, header), fileSize - std::min(fileSize, at + header));
      if (size == 0 || size < header || held > kMostMovieBox) {
        if (why) *why = "its movie box is malformed or too large";
        return false;
      }
      moov.resize(static_cast<size_t>(held));
      if (std::fread(moov.data(), 1, moov.size(), file.get()) != moov.size()) {
        if (why) *why = "its movie box is cut short";
        return false;
      }
      found = true;
    }
    if (size == 0 || size < header) break;  // to the end of the file
    at += size;
  }
  if (!found) {
    if (why) *why = "holds no movie box";
    return false;
  }
  return ParseMovie(moov.data(), moov.size(), movie, why);
}

}  // namespace cor::mp4
