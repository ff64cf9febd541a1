// MD5 (RFC 1321), for the raw-image digest of DNG files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace rir::tiff {

class Md5 {
 public:
  void Update(const uint8_t* data, size_t size);
  std::array<uint8_t, 16> Final();

 private:
  void block(const uint8_t* p);
  uint32_t h_[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
  uint8_t buf_[64] = {};
  size_t used_ = 0;
  uint64_t bytes_ = 0;
};

}  // namespace rir::tiff
