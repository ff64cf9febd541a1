// Any bytes as a colour table file: loaded, and applied when accepted. The
// file is an unnamed one in memory, reached by its descriptor's name, so a
// run leaves nothing in the temporary folder (a crash included).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "isp/lut3d.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("rir_lut3d_fuzz.ilut", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (ftruncate(fd, 0) != 0) std::abort();
  for (size_t done = 0; done < size;) {
    const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  rir::LUT3d<uint8_t> lut;
  if (lut.LoadFromFile(path).code == 0) {
    cv::Mat image(4, 4, CV_8UC3, cv::Scalar(255, 128, 0));
    lut.Apply(image);
  }
  return 0;
}
