// Any bytes as a colour table file: loaded, and applied when accepted.
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "isp/lut3d.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/rir_lut3d_fuzz_" + std::to_string(getpid()) + ".ilut";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  rir::LUT3d<uint8_t> lut;
  if (lut.LoadFromFile(path).code == 0) {
    cv::Mat image(4, 4, CV_8UC3, cv::Scalar(255, 128, 0));
    lut.Apply(image);
  }
  return 0;
}
