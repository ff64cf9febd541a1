/*
 * Edits a finished moov box in memory. RewriteMoov finds the box at the end of the bytes,
 * ParseBoxes turns it into a tree of Box nodes, ApplyToMoov changes that tree in place and
 * Serialize writes it back with newly computed sizes. The per-track facts are gathered before the
 * edits and point into the tree, so the order of the steps in ApplyToMoov matters. Boxes that no
 * step touches keep their payload as it was read.
 */
#include "av_toolbox/mp4_box_writer.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/avutil.h>
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
}

#include "llog/llog.h"

namespace cor::mp4 {
namespace {

// Packs four characters in file order, so Tag("moov") is 0x6D6F6F76 and compares directly with
// what Rd32 reads. It is constexpr so that it can stand in case labels.
constexpr uint32_t Tag(const char s[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
         (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

uint32_t Rd32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
uint64_t Rd64(const uint8_t* p) { return (uint64_t(Rd32(p)) << 32) | Rd32(p + 4); }
uint16_t Rd16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
void Wr32(uint8_t* p, uint32_t v) { p[0] = v >> 24; p[1] = v >> 16; p[2] = v >> 8; p[3] = v; }
void Wr64(uint8_t* p, uint64_t v) { Wr32(p, uint32_t(v >> 32)); Wr32(p + 4, uint32_t(v)); }
void Wr16(uint8_t* p, uint16_t v) { p[0] = v >> 8; p[1] = uint8_t(v); }
void Put32(std::vector<uint8_t>& b, uint32_t v) { uint8_t t[4]; Wr32(t, v); b.insert(b.end(), t, t + 4); }
void Put64(std::vector<uint8_t>& b, uint64_t v) { uint8_t t[8]; Wr64(t, v); b.insert(b.end(), t, t + 8); }
void Put16(std::vector<uint8_t>& b, uint16_t v) { uint8_t t[2]; Wr16(t, v); b.insert(b.end(), t, t + 2); }

struct Box {
  uint32_t type = 0;
  bool container = false;
  std::vector<uint8_t> data;  // leaf: payload; container: bytes before the children
  std::vector<Box> children;

  // Looks at direct children only and returns the first match. The pointer is good only until this
  // box's children vector is changed.
  Box* Find(uint32_t t) {
    for (auto& c : children)
      if (c.type == t) return &c;
    return nullptr;
  }
};

// Lists the boxes whose payload is nothing but child boxes. stsd is left out because 8 bytes
// precede its children; ParseBoxes handles it separately.
bool IsContainer(uint32_t t) {
  switch (t) {
    case Tag("moov"): case Tag("trak"): case Tag("mdia"): case Tag("minf"): case Tag("stbl"):
    case Tag("edts"): case Tag("udta"): case Tag("dinf"): case Tag("mvex"):
      return true;
    default:
      return false;
  }
}

// Parses [p, p+n) into boxes; false on a malformed size.
bool ParseBoxes(const uint8_t* p, size_t n, std::vector<Box>& out);

bool ParseContainerPayload(Box& box, const uint8_t* p, size_t n, size_t prefix) {
  if (prefix > n) return false;
  // The children are parsed into a local vector first, so a malformed payload leaves the box as it
  // was.
  std::vector<Box> kids;
  if (!ParseBoxes(p + prefix, n - prefix, kids)) return false;
  box.container = true;
  box.data.assign(p, p + prefix);
  box.children = std::move(kids);
  return true;
}

bool ParseBoxes(const uint8_t* p, size_t n, std::vector<Box>& out) {
  size_t pos = 0;
  while (pos < n) {
    // Fewer than 8 bytes cannot hold a box header. A short tail of zeros is accepted, such as the
    // 32-bit zero that may end a QuickTime udta, but it is not stored and so is not written back.
    if (n - pos < 8) return n - pos == 0 || std::all_of(p + pos, p + n, [](uint8_t c) { return c == 0; });
    uint64_t size = Rd32(p + pos);
    size_t header = 8;
    // A size of 1 means that a 64-bit size follows the type, and a size of 0 means that the box
    // runs to the end of the enclosing range.
    if (size == 1) {
      if (n - pos < 16) return false;
      size = Rd64(p + pos + 8);
      header = 16;
    } else if (size == 0) {
      size = n - pos;
    }
    // A size below the header would make plen wrap around, and one past the range would read
    // beyond the buffer.
    if (size < header || size > n - pos) return false;
    Box b;
    b.type = Rd32(p + pos + 4);
    const uint8_t* payload = p + pos + header;
    const size_t plen = size - header;
    if (IsContainer(b.type)) {
      if (!ParseContainerPayload(b, payload, plen, 0)) return false;
    } else if (b.type == Tag("stsd")) {
      // The 8 bytes are version and flags, then the entry count. The sample entries below stay
      // leaves here, since the length of their fixed part depends on the media type; ExpandEntry
      // opens them later.
      if (!ParseContainerPayload(b, payload, plen, 8)) return false;
    } else {
      b.data.assign(payload, payload + plen);
    }
    out.push_back(std::move(b));
    pos += size;
  }
  return true;
}

// The body is built before the header because its length is needed first. The header is always the
// 8-byte form, so a box read with a 64-bit size goes out 8 bytes shorter, and the sizes of its
// parents follow by themselves.
void Serialize(const Box& b, std::vector<uint8_t>& out) {
  std::vector<uint8_t> body = b.data;
  for (const auto& c : b.children) Serialize(c, body);
  Put32(out, uint32_t(body.size() + 8));
  Put32(out, b.type);
  out.insert(out.end(), body.begin(), body.end());
}

// Takes a complete box with an 8-byte header, as the builders below return it. The size field is
// ignored because Serialize computes it again.
Box LeafFromBytes(const std::vector<uint8_t>& bytes) {
  Box b;
  b.type = Rd32(bytes.data() + 4);
  b.data.assign(bytes.begin() + 8, bytes.end());
  return b;
}

// Re-reads a sample entry leaf as prefix + child boxes.
bool ExpandEntry(Box& entry, size_t prefix) {
  if (entry.container) return true;
  // The payload is moved out first because ParseContainerPayload assigns to entry.data, which must
  // not also be its source. On failure it is moved back, so the entry is written as it was read.
  std::vector<uint8_t> payload = std::move(entry.data);
  if (!ParseContainerPayload(entry, payload.data(), payload.size(), prefix)) {
    entry.data = std::move(payload);
    return false;
  }
  return true;
}

// Values read from one track before any edit. The duration counts in the track's own timescale,
// and trak points into moov.children, so that vector must not grow while these are in use.
struct TrackFacts {
  Box* trak = nullptr;
  uint32_t handler = 0;
  uint32_t timescale = 0;
  uint64_t duration = 0;
  uint32_t sampleCount = 0;
};

TrackFacts Inspect(Box& trak) {
  TrackFacts f;
  f.trak = &trak;
  Box* mdia = trak.Find(Tag("mdia"));
  if (!mdia) return f;
  if (Box* hdlr = mdia->Find(Tag("hdlr")); hdlr && hdlr->data.size() >= 12) f.handler = Rd32(hdlr->data.data() + 8);
  if (Box* mdhd = mdia->Find(Tag("mdhd")); mdhd && !mdhd->data.empty()) {
    const auto& d = mdhd->data;
    // Version 1 has two 64-bit times after the 4 bytes of version and flags, which puts the
    // timescale at 4 + 8 + 8 = 20; in version 0 the times are 32-bit and it is at 4 + 4 + 4 = 12.
    // Missing or short boxes leave the fields at zero.
    if (d[0] == 1 && d.size() >= 32) {
      f.timescale = Rd32(d.data() + 20);
      f.duration = Rd64(d.data() + 24);
    } else if (d.size() >= 20) {
      f.timescale = Rd32(d.data() + 12);
      f.duration = Rd32(d.data() + 16);
    }
  }
  if (Box* minf = mdia->Find(Tag("minf")))
    if (Box* stbl = minf->Find(Tag("stbl")))
      if (Box* stsz = stbl->Find(Tag("stsz")); stsz && stsz->data.size() >= 12)
        f.sampleCount = Rd32(stsz->data.data() + 8);
  return f;
}

Box* Stbl(Box& trak) {
  Box* mdia = trak.Find(Tag("mdia"));
  Box* minf = mdia ? mdia->Find(Tag("minf")) : nullptr;
  return minf ? minf->Find(Tag("stbl")) : nullptr;
}

// Joins contiguous samples into chunks below `limit` bytes; rewrites stsc and stco/co64.
void Rechunk(Box& stbl, uint64_t limit) {
  Box* stsc = stbl.Find(Tag("stsc"));
  Box* stsz = stbl.Find(Tag("stsz"));
  Box* stco = stbl.Find(Tag("stco"));
  bool co64 = false;
  if (!stco) {
    stco = stbl.Find(Tag("co64"));
    co64 = true;
  }
  // Every check comes before the first write to a table, so an early return leaves stsc and the
  // chunk offsets matching each other.
  if (!stsc || !stsz || !stco || stsz->data.size() < 12 || stsc->data.size() < 8 || stco->data.size() < 8) return;
  const uint32_t uniform = Rd32(stsz->data.data() + 4);
  const uint32_t count = Rd32(stsz->data.data() + 8);
  if (uniform == 0 && stsz->data.size() < 12 + size_t(count) * 4) return;
  const uint32_t chunks = Rd32(stco->data.data() + 4);
  if (stco->data.size() < 8 + size_t(chunks) * (co64 ? 8 : 4)) return;
  const uint32_t entries = Rd32(stsc->data.data() + 4);
  if (stsc->data.size() < 8 + size_t(entries) * 12) return;
  struct Sample { uint64_t pos, size; uint32_t sdi; };
  std::vector<Sample> samples;
  samples.reserve(count);
  uint32_t s = 0;
  for (uint32_t c = 0; c < chunks && s < count; ++c) {
    uint32_t per = 0, sdi = 1;
    for (uint32_t e = 0; e < entries; ++e) {
      const uint8_t* r = stsc->data.data() + 8 + e * 12;
      // Chunk numbers in stsc start at 1, and a row holds until the next row's first chunk, so the
      // last row that qualifies wins. With rows starting at chunks 1 and 5, index 3 is chunk 4 and
      // uses the first row; index 4 uses the second.
      if (Rd32(r) <= c + 1) { per = Rd32(r + 4); sdi = Rd32(r + 8); }
    }
    uint64_t pos = co64 ? Rd64(stco->data.data() + 8 + c * 8) : Rd32(stco->data.data() + 8 + c * 4);
    for (uint32_t k = 0; k < per && s < count; ++k, ++s) {
      uint64_t size = uniform ? uniform : Rd32(stsz->data.data() + 12 + s * 4);
      samples.push_back({pos, size, sdi});
      pos += size;
    }
  }
  if (samples.size() != count || samples.empty()) return;
  struct Chunk { uint64_t pos, size; uint32_t n, sdi; };
  std::vector<Chunk> out;
  for (const auto& smp : samples) {
    // A chunk has one position and one sample description, so samples join only when they touch
    // and share the description. With a limit of 4194304, two samples of 1500000 bytes share a
    // chunk, and a third would reach 4500000 and starts a new one. A sample at or over the limit
    // gets its own chunk.
    if (!out.empty() && out.back().pos + out.back().size == smp.pos && out.back().sdi == smp.sdi &&
        out.back().size + smp.size < limit) {
      out.back().size += smp.size;
      out.back().n++;
    } else {
      out.push_back({smp.pos, smp.size, 1, smp.sdi});
    }
  }
  std::vector<uint8_t> sc(stsc->data.begin(), stsc->data.begin() + 4);
  std::vector<uint8_t> rows;
  uint32_t nrows = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    // A row is written only where the sample count or description changes. Chunks of 3, 3 and 2
    // samples give two rows, starting at chunks 1 and 3.
    if (i == 0 || out[i].n != out[i - 1].n || out[i].sdi != out[i - 1].sdi) {
      Put32(rows, uint32_t(i + 1));
      Put32(rows, out[i].n);
      Put32(rows, out[i].sdi);
      ++nrows;
    }
  }
  Put32(sc, nrows);
  sc.insert(sc.end(), rows.begin(), rows.end());
  stsc->data = std::move(sc);
  std::vector<uint8_t> co(stco->data.begin(), stco->data.begin() + 4);
  Put32(co, uint32_t(out.size()));
  // The entry width of the table that was found is kept. The positions are those of samples
  // already in the file, so no media has to move.
  for (const auto& c : out) co64 ? Put64(co, c.pos) : Put32(co, uint32_t(c.pos));
  stco->data = std::move(co);
}

bool IsUncompressedTag(uint32_t tag) {
  switch (tag) {
    case Tag("raw "): case Tag("2vuy"): case Tag("yuv2"): case Tag("v308"): case Tag("v408"):
    case Tag("v410"): case Tag("v210"):
      return true;
    default:
      return false;
  }
}

// Serves only to put a number in the ApplyAppleVisual warning; a format outside the table gives 0.
int TrackMode(const std::string& format) {
  static const struct { const char* name; int mode; } kModes[] = {
      {"mp4", 1}, {"mov", 2}, {"3gp", 4}, {"psp", 8}, {"3g2", 20}, {"ipod", 32}, {"ismv", 64}, {"f4v", 128}};
  for (const auto& m : kModes)
    if (format == m.name) return m.mode;
  return 0;
}

void ApplyAppleVisual(Box& entry, const TrackAdditions& t, const FileAdditions& add) {
  if (add.format != "mov") {
    LLOG(WARNING) << "apple_spec: incorrect track mode " << TrackMode(add.format) << ", require 'MODE_MOV'";
    return;
  }
  auto& d = entry.data;  // prefix of a visual entry: 78 bytes
  if (d.size() < 78) return;
  // Offsets count from the start of the entry's payload: the vendor is at 12, the temporal quality
  // at 16 and the spatial quality at 20.
  std::memcpy(d.data() + 12, "appl", 4);
  Wr32(d.data() + 16, 0);
  if (IsUncompressedTag(entry.type)) {
    Wr32(d.data() + 20, 0x400);
  } else {
    Wr32(d.data() + 20, 0x3FF);
    LLOG(VERBOSE) << "apple_spec: Vendor 'appl', Temporal Quality 0, Spatial Quality 0x3FF";
  }
  if (t.codecId == AV_CODEC_ID_PRORES) {
    // The 10 bytes are the 4-byte colour type and three 16-bit codes. Codes not listed below pass
    // through, so 12, 18, 9 becomes 2, 2, 9.
    if (Box* colr = entry.Find(Tag("colr")); colr && colr->data.size() >= 10 &&
                                             Rd32(colr->data.data()) == Tag("nclc")) {
      uint8_t* c = colr->data.data() + 4;
      uint16_t pri = Rd16(c), trc = Rd16(c + 2), mat = Rd16(c + 4);
      if (pri == 11 || pri == 12) pri = 2;
      if (trc == 7) trc = 1;
      if (trc == 17 || trc == 18) trc = 2;
      if (mat == 7) mat = 6;
      Wr16(c, pri);
      Wr16(c + 2, trc);
      Wr16(c + 4, mat);
      LLOG(VERBOSE) << "apple_spec: colr " << pri << ", " << trc << ", " << mat;
    }
  }
}

void ApplyProresName(Box& entry) {
  auto& d = entry.data;
  if (d.size() < 78) return;
  const char* name = nullptr;
  switch (entry.type) {
    case Tag("apcn"): name = "Apple ProRes 422"; break;
    case Tag("apch"): name = "Apple ProRes 422 HQ"; break;
    case Tag("apcs"): name = "Apple ProRes 422 LT"; break;
    default: {
      // Reverses the byte order for the log, which gives the tag as FFmpeg's little-endian codec
      // tags hold it: 'ap4h', 0x61703468, becomes 0x68347061. The entry itself is left alone.
      const uint32_t le = (entry.type >> 24) | ((entry.type >> 8) & 0xFF00) | ((entry.type << 8) & 0xFF0000) |
                          (entry.type << 24);
      LLOG(WARNING) << "Prores type " << le << " missing compressor_name";
      return;
    }
  }
  uint8_t buf[32] = {0};
  std::memcpy(buf, name, std::strlen(name));
  uint8_t* field = d.data() + 42;  // compressor name: length byte + 31 bytes
  field[0] = uint8_t(std::strlen(name));
  // All 31 bytes are copied so that nothing of an earlier, longer name remains. "Apple ProRes 422"
  // gives a length byte of 16, the 16 characters and 15 zeros.
  std::memcpy(field + 1, buf, 31);
}

// Makes T the movie timescale and D the movie duration. Track header durations and edit durations
// count in the movie timescale too, so they have to change together with mvhd. A D of zero leaves
// the old mvhd duration in place.
void RescaleDurations(Box& moov, std::vector<TrackFacts>& facts, uint32_t T, uint64_t D) {
  if (Box* mvhd = moov.Find(Tag("mvhd")); mvhd && !mvhd->data.empty()) {
    auto& d = mvhd->data;
    if (d[0] == 1 && d.size() >= 32) {
      Wr32(d.data() + 20, T);
      if (D) Wr64(d.data() + 24, D);
    } else if (d.size() >= 20) {
      Wr32(d.data() + 12, T);
      if (D) Wr32(d.data() + 16, uint32_t(D));
    }
    LLOG(INFO) << "apple_spec: mvhd timesacle " << T << ", duration " << D;
  }
  for (auto& f : facts) {
    if (Box* tkhd = f.trak->Find(Tag("tkhd")); tkhd && f.sampleCount > 0 && f.timescale > 0 && !tkhd->data.empty()) {
      // Computed from the media duration rather than from the old header value, and rounded up:
      // 96501 ticks at 48000 become 48251 when T is 24000.
      const uint64_t dur = av_rescale_rnd(int64_t(f.duration), T, f.timescale, AV_ROUND_UP);
      auto& d = tkhd->data;
      if (d[0] == 1 && d.size() >= 36) Wr64(d.data() + 28, dur);
      else if (d.size() >= 24) Wr32(d.data() + 20, uint32_t(dur));
    }
    if (Box* edts = f.trak->Find(Tag("edts")))
      if (Box* elst = edts->Find(Tag("elst")); elst && elst->data.size() >= 8) {
        auto& d = elst->data;
        const bool v1 = d[0] == 1;
        const uint32_t n = Rd32(d.data() + 4);
        const size_t row = v1 ? 20 : 12;
        // The second condition stops at the last whole row in the box, even if the count claims
        // more.
        for (uint32_t i = 0; i < n && 8 + (i + 1) * row <= d.size(); ++i) {
          uint8_t* r = d.data() + 8 + i * row;
          // The 32-bit form is sign-extended so that 0xFFFFFFFF also compares equal to -1, the
          // mark of an empty edit. Media time counts in the track's own timescale and is therefore
          // not rescaled.
          const int64_t media_time = v1 ? int64_t(Rd64(r + 8)) : int32_t(Rd32(r + 4));
          const uint64_t old = v1 ? Rd64(r) : Rd32(r);
          // This relies on the muxer having written the movie with kMovieTimescale. With T 24000,
          // an old duration of 41667 is 1000.008 ticks: an empty edit becomes 1000, another edit
          // 1001.
          const uint64_t now = av_rescale_rnd(int64_t(old), T, kMovieTimescale,
                                              media_time == -1 ? AV_ROUND_DOWN : AV_ROUND_UP);
          v1 ? Wr64(r, now) : Wr32(r, uint32_t(now));
        }
      }
  }
}

// A data track that FFmpeg wrote as a generic metadata track becomes a
// camera-motion track: its handler, its sample entry, no media header.
void ApplyCamm(Box& trak, const TrackAdditions& t, bool mov) {
  Box* mdia = trak.Find(Tag("mdia"));
  if (!mdia) return;
  if (Box* hdlr = mdia->Find(Tag("hdlr"))) {
    std::vector<uint8_t> d(4, 0);
    if (mov) {
      Put32(d, Tag("mhlr"));
    } else {
      Put32(d, 0);
    }
    Put32(d, Tag("camm"));
    d.insert(d.end(), 12, 0);
    const std::string name = t.handlerName.empty() ? "CameraMetadataMotionHandler" : t.handlerName;
    // QuickTime stores the name with a leading length byte, hence the cut at 255; the other
    // formats end it with a zero byte.
    if (mov) {
      const size_t n = std::min<size_t>(name.size(), 255);
      d.push_back(uint8_t(n));
      d.insert(d.end(), name.begin(), name.begin() + n);
    } else {
      d.insert(d.end(), name.begin(), name.end());
      d.push_back(0);
    }
    hdlr->data = std::move(d);
  }
  Box* minf = mdia->Find(Tag("minf"));
  if (!minf) return;
  auto& kids = minf->children;
  kids.erase(std::remove_if(kids.begin(), kids.end(),
                            [](const Box& b) {
                              return b.type == Tag("gmhd") || b.type == Tag("nmhd") ||
                                     b.type == Tag("vmhd") || b.type == Tag("smhd");
                            }),
             kids.end());
  Box* stbl = minf->Find(Tag("stbl"));
  Box* stsd = stbl ? stbl->Find(Tag("stsd")) : nullptr;
  if (!stsd) return;
  Box entry;
  entry.type = Tag("camm");
  // Six reserved bytes and the data reference index 1, which every sample entry begins with.
  entry.data = {0, 0, 0, 0, 0, 0, 0, 1};
  stsd->children.assign(1, entry);
  // The entry count in the stsd prefix must match the single child left by the assign above.
  Wr32(stsd->data.data() + 4, 1);
  LLOG(INFO) << "write camm tag";
}

bool ApplyToMoov(Box& moov, const FileAdditions& add) {
  std::vector<TrackFacts> facts;
  // Every trak is inspected, including those that match no stream, because RescaleDurations must
  // convert them all.
  for (auto& c : moov.children)
    if (c.type == Tag("trak")) facts.push_back(Inspect(c));
  const bool mp4 = add.format == "mp4";
  const bool mov = add.format == "mov";
  // FFmpeg numbers its tracks after the streams (track_ID = index + 1); a
  // stream without samples has no track in a plain file.
  std::vector<int> stream_of(facts.size(), -1);
  for (size_t i = 0; i < facts.size(); ++i) {
    Box* tkhd = facts[i].trak->Find(Tag("tkhd"));
    if (!tkhd || tkhd->data.size() < 24) continue;
    // The track ID follows the two times, which are 64-bit in version 1. An ID outside 1 to
    // tracks.size() leaves the track at -1, and the loop below skips it.
    const uint32_t id = Rd32(tkhd->data.data() + (tkhd->data[0] == 1 ? 20 : 12));
    if (id >= 1 && id <= add.tracks.size()) stream_of[i] = int(id) - 1;
  }
  for (size_t i = 0; i < facts.size(); ++i) {
    if (stream_of[i] < 0) continue;
    Box& trak = *facts[i].trak;
    const TrackAdditions& t = add.tracks[stream_of[i]];
    const bool video = t.mediaType == AVMEDIA_TYPE_VIDEO;
    if (t.camm && t.mediaType == AVMEDIA_TYPE_DATA) ApplyCamm(trak, t, mov);
    if (video && t.spherical) {
      LLOG(INFO) << "write spherical " << t.projection << " uuid metadata";
      Box uuid = LeafFromBytes(SphericalV1Box(t.projection, t.stereo));
      // The box goes before the track's udta, or last when there is none.
      auto at = trak.children.end();
      for (auto it = trak.children.begin(); it != trak.children.end(); ++it)
        if (it->type == Tag("udta")) { at = it; break; }
      trak.children.insert(at, std::move(uuid));
    }
    // Looked up only now, since the insert above may move the children of trak and would leave
    // earlier pointers into them dangling.
    Box* stbl = Stbl(trak);
    Box* stsd = stbl ? stbl->Find(Tag("stsd")) : nullptr;
    if (t.mediaType == AVMEDIA_TYPE_AUDIO && t.spatialAudio && mp4 && stsd) {
      for (auto& entry : stsd->children) {
        if (entry.type != Tag("mp4a") || entry.data.size() < 28) continue;
        const uint16_t version = Rd16(entry.data.data() + 8);
        // The fixed part of a sound entry depends on its version: 28 bytes, 16 more in version 1
        // and 36 more in version 2. A wrong prefix would make the child boxes parse from the
        // middle of a field.
        const size_t prefix = version == 1 ? 44 : version == 2 ? 64 : 28;
        if (!ExpandEntry(entry, prefix)) continue;
        for (auto it = entry.children.begin(); it != entry.children.end(); ++it)
          if (it->type == Tag("esds")) {
            // The insert invalidates the loop's iterator, so the break has to follow at once.
            entry.children.insert(it + 1, LeafFromBytes(SpatialAudioBox()));
            break;
          }
      }
    }
    if (video && stsd) {
      for (auto& entry : stsd->children) {
        // A visual entry has 78 fixed bytes before its child boxes. An entry whose children do not
        // parse is skipped and stays unchanged.
        if (!ExpandEntry(entry, 78)) continue;
        if (add.apple) ApplyAppleVisual(entry, t, add);
        if (mov && t.codecId == AV_CODEC_ID_PRORES) ApplyProresName(entry);
      }
    }
    if (add.apple && video && t.codecId == AV_CODEC_ID_PRORES && stbl)
      Rechunk(*stbl, t.width < 1280 ? 2 * 1048576 : 4 * 1048576);
  }
  if (add.apple) {
    int ref = -1;
    // There is no break, so the last ProRes track with samples supplies the timescale and duration
    // of the whole movie.
    for (size_t i = 0; i < facts.size(); ++i)
      if (stream_of[i] >= 0 && add.tracks[stream_of[i]].codecId == AV_CODEC_ID_PRORES &&
          facts[i].sampleCount > 0)
        ref = int(i);
    if (ref >= 0 && facts[ref].timescale > 0) {
      RescaleDurations(moov, facts, facts[ref].timescale, facts[ref].duration);
    }
  }
  if (mp4 && (!add.make.empty() || !add.model.empty())) {
    Box* udta = moov.Find(Tag("udta"));
    if (!udta) {
      Box b;
      b.type = Tag("udta");
      b.container = true;
      // This can reallocate moov.children and leave every trak pointer in facts dangling, so it
      // has to come after the last use of facts.
      moov.children.push_back(std::move(b));
      udta = &moov.children.back();
    }
    std::vector<Box> strings;
    if (!add.make.empty()) strings.push_back(LeafFromBytes(UserDataString("mak", add.make, add.makeLanguage)));
    if (!add.model.empty()) strings.push_back(LeafFromBytes(UserDataString("mod", add.model, add.modelLanguage)));
    // Inserted at the front, make before model, ahead of whatever the muxer put there.
    udta->children.insert(udta->children.begin(), strings.begin(), strings.end());
  }
  return true;
}

}  // namespace

uint16_t PackLanguage(const std::string& code) {
  if (code.size() != 3) return kLanguageUnd;
  uint16_t v = 0;
  for (char c : code) {
    if (c < 'a' || c > 'z') return kLanguageUnd;
    // Each letter takes 5 bits, with 'a' as 1. For "eng" v goes 5, then 5 * 32 + 14 = 174, then
    // 174 * 32 + 7 = 5575.
    v = uint16_t((v << 5) | (c - 0x60));
  }
  return v;
}

std::vector<uint8_t> SphericalV1Box(const std::string& projection, const std::string& stereo) {
  static const uint8_t kUuid[16] = {0xFF, 0xCC, 0x82, 0x63, 0xF8, 0x55, 0x4A, 0x93,
                                    0x88, 0x14, 0x58, 0x7A, 0x02, 0x52, 0x1F, 0xDD};
  std::string xml =
      "<rdf:SphericalVideo xmlns:GSpherical='http://ns.google.com/videos/1.0/spherical/'\n"
      "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
      "<GSpherical:Spherical>true</GSpherical:Spherical>\n"
      "<GSpherical:Stitched>true</GSpherical:Stitched>\n"
      "<GSpherical:ProjectionType>" + projection + "</GSpherical:ProjectionType>\n"
      "<GSpherical:StereoMode>" + stereo +
      "</GSpherical:StereoMode><GSpherical:StitchingSoftware>Corvana</GSpherical:StitchingSoftware>\n"
      "<GSpherical:SourceCount>2</GSpherical:SourceCount>\n"
      "</rdf:SphericalVideo>\n";
  if (xml.size() > 1023) xml.resize(1023);
  std::vector<uint8_t> box;
  // The 24 bytes are the size, the type and the 16-byte extended type.
  Put32(box, uint32_t(24 + xml.size()));
  Put32(box, Tag("uuid"));
  box.insert(box.end(), kUuid, kUuid + 16);
  box.insert(box.end(), xml.begin(), xml.end());
  return box;
}

std::vector<uint8_t> SpatialAudioBox() {
  std::vector<uint8_t> b;
  // 8 bytes of header, 12 of fixed fields and four 4-byte channel indices make 36. First-order
  // ambisonics has four channels, and the map keeps them in their order.
  Put32(b, 36);
  Put32(b, Tag("SA3D"));
  b.push_back(0);  // version
  b.push_back(0);  // periphonic
  Put32(b, 1);     // order
  b.push_back(0);  // ACN
  b.push_back(0);  // SN3D
  Put32(b, 4);
  for (uint32_t i = 0; i < 4; ++i) Put32(b, i);
  return b;
}

std::vector<uint8_t> UserDataString(const char* tag3, const std::string& text, uint16_t language) {
  std::vector<uint8_t> b;
  // The 12 bytes are the header, a 16-bit text length and the language; a 3-byte text gives a
  // 15-byte atom. The text must fit the 16-bit length, and no terminator is written.
  Put32(b, uint32_t(12 + text.size()));
  b.push_back(0xA9);
  b.insert(b.end(), tag3, tag3 + 3);
  Put16(b, uint16_t(text.size()));
  Put16(b, language);
  b.insert(b.end(), text.begin(), text.end());
  return b;
}

int RewriteMoov(std::vector<uint8_t>& bytes, const FileAdditions& add) {
  // The moov is the last box of the bytes: its size runs exactly to their end.
  const size_t n = bytes.size();
  // Other data may come first and contain the letters "moov" by chance, so a match counts only if
  // its size reaches exactly to the end and it parses as one box. In 1000 bytes, a match whose box
  // starts at 200 must have size 800. Otherwise the scan goes on.
  for (size_t pos = 0; pos + 8 <= n; ++pos) {
    if (Rd32(bytes.data() + pos + 4) != Tag("moov")) continue;
    uint64_t size = Rd32(bytes.data() + pos);
    if (size == 1 && pos + 16 <= n) size = Rd64(bytes.data() + pos + 8);
    if (size != n - pos) continue;
    std::vector<Box> parsed;
    if (!ParseBoxes(bytes.data() + pos, size_t(size), parsed) || parsed.size() != 1) continue;
    if (!ApplyToMoov(parsed[0], add)) return AVERROR_INVALIDDATA;
    std::vector<uint8_t> moov;
    Serialize(parsed[0], moov);
    // Bytes before the moov stay as they are; only the tail is replaced, so the buffer may change
    // in length.
    bytes.resize(pos);
    bytes.insert(bytes.end(), moov.begin(), moov.end());
    return 1;
  }
  return 0;
}

}  // namespace cor::mp4
