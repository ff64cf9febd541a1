#include "av_toolbox/mp4_movie.h"

#include <algorithm>
#include <cstdio>
#include <memory>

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
      return true;
    }
    least = std::min(least, offset == INT32_MIN ? INT32_MIN + 1 : offset);
  }
  track.compositionShift = least;
  return true;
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
  const Span ctts = stbl.body ? Child(stbl, FourCC("ctts")) : Span{};
  return !ctts.body || ReadCompositionOffsets(ctts, track);
}

}  // namespace

bool StartsLikeIsoMedia(const uint8_t* head, size_t size) {
  if (size < 8) return false;
  const uint32_t type = Rd32(head + 4);
  for (const char* t : {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot", "uuid", "styp"})
    if (type == FourCC(t)) return true;
  return false;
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
