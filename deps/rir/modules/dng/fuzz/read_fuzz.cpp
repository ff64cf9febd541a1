// libFuzzer target of the DNG reader: any bytes through ReadMemory, and on
// success every getter the raw pipeline calls.
#include <cstddef>
#include <cstdint>

#include "llog/llog.h"
#include "rir/dng.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = SetLogOption(0, "ERROR");
  (void)quiet;
  rir::Dng dng;
  if (dng.ReadMemory(data, size, "fuzz input") != 0) return 0;
  try {
    const cv::Mat raw = dng.GetRawImage();
    const rir::DngImageParams params = dng.GetImageParams();
    (void)raw;
    (void)params;
  } catch (const rir::DngException&) {
  }
  return 0;
}
