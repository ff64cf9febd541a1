// Helpers of the encode and mux tests: generated frames, writer settings and
// a small reader of MP4 boxes (written apart from the writer under test).
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <map>
#include <memory>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
}

#include "av_toolbox/any.h"
#include "av_toolbox/frame_util.h"
#include "av_toolbox/setting_keys.h"
#include "media_fixtures.h"
#include "llog_testing/scratch_folder.h"

namespace zvtest {

using Settings = std::map<cor::InputSettingKey, cor::any>;
using K = cor::InputSettingKey;

// Output depends on the arguments alone. The pattern wraps modulo 256: plane 1, x = 10, y = 4,
// index 2 gives 30 + 8 + 10 + 40 = 88. With `noise` the bytes come from a generator seeded with
// index + 1 and compress badly, which makes larger files.
inline std::shared_ptr<AVFrame> PatternFrame(int w, int h, AVPixelFormat fmt, int index, bool noise = false) {
  auto f = cor::NewVideoFrame(w, h, fmt, 32);
  std::mt19937 rng(index + 1);
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(fmt);
  for (int p = 0; p < 4 && f->data[p]; ++p) {
    // Chroma height rounds up after the shift: 48 rows become 24 in 4:2:0 and stay 48 in 4:2:2.
    const int rows = (p == 0 || p == 3) ? h : AV_CEIL_RSHIFT(h, d->log2_chroma_h);
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < f->linesize[p]; ++x)
        f->data[p][y * f->linesize[p] + x] = noise ? uint8_t(rng()) : uint8_t(x * 3 + y * 2 + index * 5 + p * 40);
  }
  if (fmt == AV_PIX_FMT_YUV422P10LE) {  // keep samples within 10 bits
    // 4:2:2 keeps full chroma height, so h rows fit all three planes. The byte fill leaves 16-bit
    // values such as 0xF234, which the mask turns into 0x234.
    for (int p = 0; p < 3; ++p)
      for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(f->data[p] + y * f->linesize[p]);
        for (int x = 0; x < f->linesize[p] / 2; ++x) row[x] &= 0x3FF;
      }
  }
  return f;
}

// The stored types matter as well as the values: Write in the writer test takes them back with
// any_cast as int, AVPixelFormat and AVRational.
inline Settings VideoSettings(AVCodecID codec, int w, int h, AVPixelFormat fmt, AVRational tb,
                              AVRational fps) {
  Settings s;
  s[K::kCodecID] = codec;
  s[K::kEnableVideoHwaccel] = false;
  s[K::kTimebase] = tb;
  s[K::kVideoFramerate] = fps;
  s[K::kVideoPixelFormat] = fmt;
  s[K::kVideoWidth] = w;
  s[K::kVideoHeight] = h;
  s[K::kVideoThreads] = 1;
  if (codec == AV_CODEC_ID_H264 || codec == AV_CODEC_ID_HEVC) s[K::kVideoPreset] = std::string("ultrafast");
  return s;
}

inline Settings AudioSettings() {
  Settings s;
  s[K::kCodecID] = AV_CODEC_ID_AAC;
  // One tick is one sample, the unit ToneFrame uses for its pts.
  s[K::kTimebase] = AVRational{1, 48000};
  s[K::kAudioSampleFormat] = AV_SAMPLE_FMT_FLTP;
  s[K::kAudioSampleRate] = 48000;
  s[K::kAudioChannelLayout] = uint64_t(AV_CH_LAYOUT_STEREO);
  s[K::kAudioBitrate] = 96000;
  return s;
}

// `pts` counts samples and also sets the phase, so frames whose pts advances by `n` join into one
// unbroken 440 Hz sine.
inline std::shared_ptr<AVFrame> ToneFrame(int64_t pts, int n = 1024) {
  auto f = cor::NewAudioFrame(AV_CH_LAYOUT_STEREO, 48000, n, AV_SAMPLE_FMT_FLTP);
  for (int ch = 0; ch < 2; ++ch) {
    auto* s = reinterpret_cast<float*>(f->data[ch]);
    for (int i = 0; i < n; ++i) s[i] = 0.3f * float(std::sin((pts + i) * 2 * M_PI * 440.0 / 48000.0));
  }
  f->pts = pts;
  return f;
}

// A folder for this test program's files, removed at exit.
inline std::string TempFile(const std::string& name) {
  static const std::string dir = [] {
    std::string tmpl_ = llog_testing::ScratchTempDir() + "zavavudi-mux-XXXXXX";
    char* tmpl = tmpl_.data();
    // mkdtemp fills in the X's in place and returns a pointer into tmpl_, so the name is copied
    // out before tmpl_ goes away.
    std::string d = mkdtemp(tmpl);
    // Static because the exit handler captures nothing. It is constructed before the handler is
    // registered, so it is destroyed after the handler has run.
    static std::string keep = d;
    std::atexit([] { std::filesystem::remove_all(keep); });
    return d;
  }();
  return dir + "/" + name;
}

// ---- box reading ----
inline uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
inline uint64_t Be64(const uint8_t* p) { return (uint64_t(Be32(p)) << 32) | Be32(p + 4); }
inline uint16_t Be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

// `size` counts the header too. payload() points into the vector passed in, which must be the one
// that was parsed and must outlive the pointer.
struct BoxRef {
  size_t offset = 0;  // of the box header in the file bytes
  size_t size = 0;
  size_t header = 8;
  std::string type;
  const uint8_t* payload(const std::vector<uint8_t>& f) const { return f.data() + offset + header; }
  size_t payload_size() const { return size - header; }
};

// Children of the range [begin, end) of `f`.
inline std::vector<BoxRef> Children(const std::vector<uint8_t>& f, size_t begin, size_t end) {
  std::vector<BoxRef> out;
  size_t pos = begin;
  while (pos + 8 <= end) {
    BoxRef b;
    b.offset = pos;
    b.size = Be32(f.data() + pos);
    b.type.assign(reinterpret_cast<const char*>(f.data() + pos + 4), 4);
    // Size 1 means that a 64-bit size follows the type, which makes the header 16 bytes. Size 0
    // means that the box runs to the end of the range.
    if (b.size == 1) {
      b.size = size_t(Be64(f.data() + pos + 8));
      b.header = 16;
    } else if (b.size == 0) {
      b.size = end - pos;
    }
    // A size below 8 cannot hold its own header, and one past `end` leaves the parent. Either ends
    // the walk and keeps the boxes found so far.
    if (b.size < 8 || pos + b.size > end) break;
    out.push_back(b);
    pos += b.size;
  }
  return out;
}

// Every box reached by the path ("moov/trak/mdia"); `skip` gives the bytes
// before the children of boxes that have a fixed prefix.
inline std::vector<BoxRef> FindPath(const std::vector<uint8_t>& f, const std::string& path) {
  std::vector<std::pair<size_t, size_t>> ranges = {{0, f.size()}};
  std::vector<BoxRef> found;
  size_t start = 0;
  while (true) {
    size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    found.clear();
    // One pass per path part, over the matches of all parents: with two tracks, "moov/trak/mdia"
    // gives two boxes in file order. A part without a match leaves no ranges, so the result is
    // empty.
    for (auto [b, e] : ranges)
      for (const auto& c : Children(f, b, e))
        if (c.type == part) found.push_back(c);
    if (slash == std::string::npos) return found;
    ranges.clear();
    for (const auto& c : found) {
      // Fixed fields stand before the children of these boxes. An apcn entry at offset 1000 with
      // an 8-byte header has its first child at 1000 + 8 + 78 = 1086. A box type that is not
      // listed is read from the start of its payload.
      size_t prefix = 0;
      if (c.type == "stsd") prefix = 8;
      else if (c.type == "meta") prefix = 4;
      else if (c.type == "mp4a") prefix = 28;
      else if (c.type == "avc1" || c.type == "hvc1" || c.type == "apcn" || c.type == "apch" ||
               c.type == "apcs" || c.type == "ap4h")
        prefix = 78;
      ranges.push_back({c.offset + c.header + prefix, c.offset + c.size});
    }
    start = slash + 1;
  }
}

}  // namespace zvtest
