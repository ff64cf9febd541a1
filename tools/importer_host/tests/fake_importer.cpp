// A minimal importer of its own, for the host's tests: it answers the clip
// selectors the way the interface describes them (open, information, pixel
// format, frames through the host's suites, audio), so the host's frame and
// audio outputs can be checked without the real plug-in. Its clip: 64 x 32
// at 30000/1001 fps, 10 frames, 2 channels; frame K has luma K (YUV) or
// bytes K (BGRA); sample i of channel c is start + i + 1000 c.
#include <cstdint>
#include <cstring>

#include "importer_host_api.h"

namespace {

using namespace importer_api;

// Remembered from selector 39 and read by selector 27, which picks the pixel format by it. It is
// one value for the whole library, so the fake serves one clip at a time; without a call of 39 it
// answers as for a video.
int32_t g_fileType = kFileTypeVideo;

// Reads a record field by its byte offset. memcpy is used because the offsets need not suit T's
// alignment: the 64-bit time in Frame lies at offset 12.
template <typename T>
T At(void* rec, std::size_t offset) {
  T value;
  std::memcpy(&value, static_cast<char*>(rec) + offset, sizeof(T));
  return value;
}
// The counterpart of At. T decides how many bytes are overwritten, so the calls name it
// explicitly: a plain literal 1 would write four bytes where a one-byte field is meant.
template <typename T>
void Put(void* rec, std::size_t offset, T value) {
  std::memcpy(static_cast<char*>(rec) + offset, &value, sizeof(T));
}

// Gives null when the host refuses the suite's name or version.
template <typename Suite>
const Suite* Acquire(StdParams* std, const char* name, int32_t version) {
  const void* suite = nullptr;
  BasicSuite* basic = std->suites->utilFuncs->getBasicSuite();
  return basic->acquireSuite(name, version, &suite) == 0 ? static_cast<const Suite*>(suite) : nullptr;
}

// Answers 0 once the record's frame handle is filled, and 6 when the host refuses the frame or
// access to its memory.
int32_t Frame(StdParams* std, void* rec) {
  auto* formats = At<FrameFormat*>(rec, 20);
  auto* out = At<FrameHandle*>(rec, 36);
  // The chosen size is written back into the host's own format entry, so both the cache request
  // and the host see 64 x 32 afterwards.
  if (formats->width == 0 && formats->height == 0) {
    formats->width = 64;
    formats->height = 32;
  }
  const int32_t width = formats->width, height = formats->height;
  const auto* time = Acquire<TimeSuite>(std, kTimeSuite, kTimeSuiteVersion);
  int64_t perSecond = 0;
  time->getTicksPerSecond(&perSecond);
  // Ticks per frame are perSecond / 30000 * 1001. Dividing first is exact while perSecond is a
  // multiple of 30000: with 120000 ticks a second a frame lasts 4004 ticks, and time 12012 is
  // frame 3.
  const int64_t index = At<int64_t>(rec, 12) / (perSecond / 30000 * 1001);
  const auto* cache = Acquire<FrameCacheSuite>(std, kFrameCacheSuite, kFrameCacheSuiteVersion);
  // A hit ends the call before anything is painted, so the host's cached bytes reach the output
  // unchanged.
  if (cache->getFrame(7, 0, index, 1, formats, out, nullptr, 0) == 0) return 0;
  const auto* creator = Acquire<FrameCreatorSuite>(std, kFrameCreatorSuite, kFrameCreatorSuiteVersion);
  const FrameRect rect = MakeFrameRect(0, 0, width, height);
  if (creator->createFrame(out, kAccessReadWrite, formats->pixelFormat, &rect) != 0) return 6;
  if (formats->pixelFormat == kPixelFormatYuv420Planar) {
    const auto* planes = Acquire<FramePlanesSuite>(std, kFramePlanesSuite, kFramePlanesSuiteVersion);
    char *y, *u, *v;
    int32_t yRow, uRow, vRow;
    if (planes->getYuvPlanes(*out, kAccessReadWrite, &y, &yRow, &u, &uRow, &v, &vRow) != 0) return 6;
    // Filled row by row, since the host sets the distance between rows.
    for (int32_t r = 0; r < height; ++r) std::memset(y + r * yRow, static_cast<int>(index), static_cast<std::size_t>(width));
    // Each chroma plane has half the width and height, 32 x 16 for the default size; the differing
    // values reveal swapped planes.
    for (int32_t r = 0; r < height / 2; ++r) {
      std::memset(u + r * uRow, 100, static_cast<std::size_t>(width / 2));
      std::memset(v + r * vRow, 200, static_cast<std::size_t>(width / 2));
    }
  } else {
    const auto* pixels = Acquire<FramePixelSuite>(std, kFramePixelSuite, kFramePixelSuiteVersion);
    char* p;
    if (pixels->getPixels(*out, kAccessReadWrite, &p) != 0) return 6;
    std::memset(p, static_cast<int>(index), static_cast<std::size_t>(width) * height * 4);
  }
  return 0;
}

}  // namespace

// Exported under its plain C name, so that the host can look it up in the loaded library.
extern "C" __attribute__((visibility("default"))) int32_t xImportEntry(int32_t selector, StdParams* std,
                                                                       void*, void* param2) {
  switch (selector) {
    case 0: case 1: case 8: case 9: return 0;
    case 39:
      g_fileType = At<int32_t>(param2, 8);
      Put<uint64_t>(param2, 20, 1);
      return 0;
    case 37:
      Put<uint8_t>(param2, 0, 1);
      Put<int32_t>(param2, 2, 64);
      Put<int32_t>(param2, 6, 32);
      Put<int32_t>(param2, 162, 30000);
      Put<int32_t>(param2, 166, 1001);
      // The duration counts in units of 1/30000 second: 10 frames of 1001 units each.
      Put<int32_t>(param2, 170, 10 * 1001);
      Put<int32_t>(param2, 174, 2);
      return 0;
    case 27:
      Put<int32_t>(param2, 8, g_fileType == kFileTypePhoto ? kPixelFormatBgra : kPixelFormatYuv420Planar);
      return 0;
    case 47: return Frame(std, param2);
    case 25: {
      const int64_t start = At<int64_t>(param2, 0);
      const int32_t count = At<int32_t>(param2, 8);
      float** channels = At<float**>(param2, 12);
      // Each channel has its own array. Start 10 and count 3 give 10, 11, 12 and 1010, 1011, 1012.
      for (int c = 0; c < 2; ++c)
        for (int32_t i = 0; i < count; ++i) channels[c][i] = static_cast<float>(start + i + 1000 * c);
      return 0;
    }
    default: return 3;
  }
}
