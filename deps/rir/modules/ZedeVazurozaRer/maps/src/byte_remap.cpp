/*
 * Warps an 8-bit interleaved image through a map of (x, y) pairs, one per output pixel. Both plain
 * and channel-limited entry points end in remapBands, which samples the source with wrap-around
 * and rounds to bytes on six asynchronous row bands. Bands share only read-only input and write
 * separate rows, so they need no locking. The New variants allocate with new[] and hand ownership
 * to the caller.
 */
#include "maps/byte_remap.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "maps/row_bands.h"
#include "maps/wrap_samplers.h"

namespace cor {
namespace {

constexpr int kBands = 6;

// Source stepped by srcChannels, n channels written per output pixel.
void remapBands(const uint8_t* src, uint8_t* out, const float* map, int srcW, int srcH, int outW,
                int outH, int srcChannels, int n, int normalised) {
  runRowBandsAsync(RowSplit::Floor, kBands, outH, [&](int first, int end) {
    // One scratch pixel per band: bands never share it, and no allocation happens per pixel.
    std::vector<float> buffer(std::max(srcChannels, 1), 0.0f);
    for (int r = first; r < end; ++r) {
      const float* mrow = map + static_cast<size_t>(r) * outW * 2;
      // Output pixels lie n bytes apart, whatever srcChannels is.
      uint8_t* orow = out + static_cast<size_t>(r) * outW * n;
      for (int c = 0; c < outW; ++c) {
        float u = mrow[2 * c];
        float v = mrow[2 * c + 1];
        if (normalised == 1) {
          // Scaling by size minus one puts 1.0 exactly on the last column: with srcW = 5, u = 0.5
          // becomes 2 and u = 1 becomes 4.
          u *= static_cast<float>(srcW - 1);
          v *= static_cast<float>(srcH - 1);
        }
        bilinearSampleWrapBytesLimited(src, u, v, buffer.data(), srcW, srcH, srcChannels, n);
        for (int k = 0; k < n; ++k) {
          // Adding 0.5 before truncating rounds to nearest, so 99.5 becomes 100.
          orow[c * n + k] = static_cast<uint8_t>(static_cast<int>(buffer[k] + 0.5f));
        }
      }
    }
  });
}

}  // namespace

void remapBytes(const uint8_t* src, uint8_t* out, const float* map, int srcW, int srcH, int outW,
                int outH, int C, int normalised) {
  std::memset(out, 0, static_cast<size_t>(outW) * outH * C);
  remapBands(src, out, map, srcW, srcH, outW, outH, C, C, normalised);
}

uint8_t* remapBytesNew(const uint8_t* src, const float* map, int srcW, int srcH, int outW, int outH,
                       int C, int normalised) {
  uint8_t* out = new uint8_t[static_cast<size_t>(outW) * outH * C]();
  remapBytes(src, out, map, srcW, srcH, outW, outH, C, normalised);
  return out;
}

void remapBytesLimited(const uint8_t* src, uint8_t* out, const float* map, int srcW, int srcH,
                       int outW, int outH, int Csrc, int Cout, int normalised) {
  remapBands(src, out, map, srcW, srcH, outW, outH, Csrc, std::min(Csrc, Cout), normalised);
}

uint8_t* remapBytesLimitedNew(const uint8_t* src, const float* map, int srcW, int srcH, int outW,
                              int outH, int Csrc, int Cout, int normalised) {
  uint8_t* out = new uint8_t[static_cast<size_t>(outW) * outH * Cout]();
  remapBytesLimited(src, out, map, srcW, srcH, outW, outH, Csrc, Cout, normalised);
  return out;
}

}  // namespace cor
