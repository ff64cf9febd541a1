// A stand-in for libCorMedia.so, for the importer's tests: it exports the
// library's C functions around a scripted hub that appends every call it
// gets to the file named by COR_HUB_DOUBLE_LOG, one line each ("initialize",
// "quiet PATH", ...). Its facts come from COR_HUB_DOUBLE_FACTS
// ("width=64;height=32;frames=10;..."); COR_HUB_DOUBLE_THROW names one
// operation that throws. Built three times: complete, without
// mediaSourceDeleter (HUB_DOUBLE_NO_DELETER) and without setGuiLibraryPath
// (HUB_DOUBLE_NO_GUI_PATH).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

#include "CorMedia/MediaSourceHub.h"

namespace {

// Opens and closes the file for each line, so what was recorded is on file even if the process
// dies in the next call. With the variable unset or empty, or a file that cannot be opened, the
// line is dropped silently.
void Record(const std::string& line) {
  const char* log = std::getenv("COR_HUB_DOUBLE_LOG");
  if (!log || !*log) return;
  if (FILE* f = std::fopen(log, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

// Callers record first and throw second, so the log also shows the call that failed. Only
// initialize, prepare and quiet ask here; naming another operation has no effect.
void MaybeThrow(const char* op) {
  const char* which = std::getenv("COR_HUB_DOUBLE_THROW");
  if (which && std::strcmp(which, op) == 0) throw std::runtime_error(std::string("scripted failure in ") + op);
}

// Reads the environment at each call. A key is compared only at the start of an entry, so asking
// for "num" does not find "fps_num=25". The first of two equal keys wins, and a value that is no
// number gives 0, not the fallback.
double Fact(const char* key, double fallback) {
  const char* facts = std::getenv("COR_HUB_DOUBLE_FACTS");
  if (!facts) return fallback;
  const std::string text = facts, name = std::string(key) + "=";
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find(';', at);
    if (end == std::string::npos) end = text.size();
    // The substring may reach past the entry, but atof stops at the semicolon: for
    // "width=64;height=32" the key width yields "64;heigh", read as 64.
    if (text.compare(at, name.size(), name) == 0) return std::atof(text.substr(at + name.size(), end - at).c_str());
    at = end + 1;
  }
  return fallback;
}

// The facts are the same for every path; a path is only written to the log. Queries such as size,
// rate and channels leave no line there, so tests can look for the calls that matter.
class DoubleHub : public SourceHub {
 public:
  ~DoubleHub() override { Record("~hub"); }
  void initialize() override {
    Record("initialize");
    MaybeThrow("initialize");
  }
  bool prepare(const std::string& path) override {
    Record("prepare " + path);
    MaybeThrow("prepare");
    return true;
  }
  void finalize() override { Record("finalize"); }
  void quiet(const std::string& path) override {
    Record("quiet " + path);
    MaybeThrow("quiet");
  }
  void remove(const std::string& path) override { Record("remove " + path); }
  int32_t width(const std::string&) override { return static_cast<int32_t>(Fact("width", 64)); }
  int32_t height(const std::string&) override { return static_cast<int32_t>(Fact("height", 32)); }
  Rational framerate(const std::string&) override {
    Rational r;
    r.num = static_cast<int32_t>(Fact("fps_num", 30000));
    r.den = static_cast<int32_t>(Fact("fps_den", 1001));
    return r;
  }
  double framerateVal(const std::string&) override { return Fact("fps_num", 30000) / Fact("fps_den", 1001); }
  // With the defaults, 10 frames at 30000/1001 last about 0.3337 s.
  double durationS(const std::string&) override { return Fact("frames", 10) / framerateVal({}); }
  int64_t totalVideoFrames(const std::string&) override { return static_cast<int64_t>(Fact("frames", 10)); }
  std::shared_ptr<MediaAttributes> getMediaAttributes(const std::string& path) override {
    Record("getMediaAttributes " + path);
    // The fact attributes=0 plays a hub that has no attributes for the clip; the call is recorded
    // all the same.
    if (Fact("attributes", 1) == 0) return nullptr;
    auto a = std::make_shared<MediaAttributes>();
    a->camera_type = static_cast<int32_t>(Fact("camera_type", 5));
    a->is_unsupported = Fact("is_unsupported", 0) != 0;
    a->source_media_type = static_cast<int32_t>(Fact("source_media_type", 0));
    a->is_bullet_time = Fact("is_bullet_time", 0) != 0;
    a->is_video = Fact("has_video", 1) != 0;
    return a;
  }
  void updateSettings(const std::shared_ptr<MediaSettings>&, const std::string& path) override {
    Record("updateSettings " + path);
  }
  void showSettingsDialog(const std::string& path, const std::string& share) override {
    Record("showSettingsDialog " + path + " " + share);
  }
  bool shouldShowSettingsDialog(const std::string&) override { return Fact("dialog", 1) != 0; }
  bool hasVideo(const std::string&) override { return Fact("has_video", 1) != 0; }
  double sampleRate(const std::string&) override { return Fact("sample_rate", 48000); }
  int32_t channels(const std::string&) override { return static_cast<int32_t>(Fact("channels", 2)); }
  // The default fits the other defaults: 10 * 1001 / 30000 s at 48000 Hz is 16016 samples. It does
  // not follow the frames fact, so a test that changes one may need to set both.
  int64_t numAudioSamples(const std::string&) override { return static_cast<int64_t>(Fact("samples", 16016)); }
  bool hasAudio(const std::string&) override { return Fact("has_audio", 1) != 0; }
  int32_t getVideoFrameRGBA(int64_t time, uint8_t* pixels, const std::string& path) override {
    Record("getVideoFrameRGBA " + std::to_string(time) + " " + path);
    return Fill(time, pixels, path);
  }
  // Writes rows without padding, so the buffer must hold width * height * 4 bytes, 8192 by
  // default. Byte i is time + i cut to 8 bits: at time 33 the first pixel is 33, 34, 35, 36, which
  // lets a test tell which time was asked for.
  int32_t Fill(int64_t time, uint8_t* pixels, const std::string& path) {
    if (!pixels) return -1;
    const int64_t n = 4 * static_cast<int64_t>(width(path)) * height(path);
    for (int64_t i = 0; i < n; ++i) pixels[i] = static_cast<uint8_t>(time + i);
    return 0;
  }
  int32_t getVideoFrameYUV(int64_t time, uint8_t* planes[3], int32_t strides[3], const std::string& path) override {
    Record("getVideoFrameYUV " + std::to_string(time) + " " + path);
    return FillPlanes(time, planes, strides, path);
  }
  // Each plane is written by its own stride, and bytes beyond the plane's width stay untouched.
  // The 64 per plane makes swapped planes visible: at time 33, plane 1, x 2, y 1 the sample is 33
  // + 64 + 2 + 1 = 100. Chroma sizes round down here.
  int32_t FillPlanes(int64_t time, uint8_t* planes[3], int32_t strides[3], const std::string& path) {
    if (!planes || !planes[0] || !planes[1] || !planes[2]) return -1;
    const int32_t w = width(path), h = height(path);
    for (int p = 0; p < 3; ++p) {
      const int32_t pw = p ? w / 2 : w, ph = p ? h / 2 : h;
      for (int32_t y = 0; y < ph; ++y)
        for (int32_t x = 0; x < pw; ++x) planes[p][y * strides[p] + x] = static_cast<uint8_t>(time + p * 64 + x + y);
    }
    return 0;
  }
  // At an exact time: recorded as such, the data of its whole milliseconds.
  int32_t getVideoFrameRGBAAt(int64_t num, int64_t den, uint8_t* pixels, const std::string& path) override {
    Record("getVideoFrameRGBAAt " + std::to_string(num) + "/" + std::to_string(den) + " " + path);
    // Time 1001/30000 becomes 1001000 / 30000 = 33, the same picture as getVideoFrameRGBA at 33. A
    // denominator of 0 or less is recorded and then refused before the division.
    return den > 0 ? Fill(num * 1000 / den, pixels, path) : -1;
  }
  int32_t getVideoFrameYUVAt(int64_t num, int64_t den, uint8_t* planes[3], int32_t strides[3],
                             const std::string& path) override {
    Record("getVideoFrameYUVAt " + std::to_string(num) + "/" + std::to_string(den) + " " + path);
    return den > 0 ? FillPlanes(num * 1000 / den, planes, strides, path) : -1;
  }
  // One buffer per channel, each with room for count samples. The value tells position and
  // channel: sample 4096 is 0.0625 in channel 0 and 1.0625 in channel 1. The samples fact is not
  // consulted, so a request past the clip's end is filled as well.
  int32_t getAudioFrame(int64_t start, int64_t count, float** buffers, const std::string& path) override {
    Record("getAudioFrame " + std::to_string(start) + " " + std::to_string(count) + " " + path);
    if (!buffers) return -1;
    for (int32_t c = 0; c < channels(path); ++c)
      for (int64_t i = 0; i < count; ++i) buffers[c][i] = static_cast<float>(start + i) / 65536.0f + c;
    return 0;
  }
};

}  // namespace

extern "C" {

// The caller owns the hub. The pointer is no real MediaSourceHub: it has to be cast back to
// SourceHub, as mediaSourceDeleter does, before it is used.
CORMEDIA_EXPORT MediaSourceHub* mediaSourceAllocator() {
  Record("mediaSourceAllocator");
  // The importer sees only the SourceHub interface of the pointer.
  return reinterpret_cast<MediaSourceHub*>(static_cast<SourceHub*>(new DoubleHub));
}

#ifndef HUB_DOUBLE_NO_DELETER
// A normal release leaves three lines in this order: mediaSourceDeleter, finalize, ~hub. A null
// hub leaves only the first.
CORMEDIA_EXPORT void mediaSourceDeleter(MediaSourceHub* hub) {
  Record("mediaSourceDeleter");
  if (!hub) return;
  SourceHub* base = reinterpret_cast<SourceHub*>(hub);
  base->finalize();
  delete base;
}
#endif

#ifndef HUB_DOUBLE_NO_GUI_PATH
CORMEDIA_EXPORT void setGuiLibraryPath(const std::string& folder) { Record("setGuiLibraryPath " + folder); }
#endif

}  // extern "C"
