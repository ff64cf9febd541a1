// Remap of 8-bit interleaved images through a float map in six asynchronous
// row bands (floor split). Source srcW × srcH, output and map outW × outH,
// rows one after another. Map entries are pixels of the source, or normalised
// to 0..1 when normalised is 1 (x·(srcW − 1), y·(srcH − 1)). The source is
// sampled with wrap-around at all four borders; each value is rounded by adding
// 0.5 and truncating.
#pragma once

#include <cstdint>

namespace cor {

// Clears out (outW·outH·C bytes) and fills it, C channels in both images.
void remapBytes(const uint8_t* src, uint8_t* out, const float* map, int srcW, int srcH, int outW,
                int outH, int C, int normalised);
uint8_t* remapBytesNew(const uint8_t* src, const float* map, int srcW, int srcH, int outW, int outH,
                       int C, int normalised);

// Writes n = min(Csrc, Cout) channels per output pixel, packed at the start of
// out; the source is stepped by its own Csrc channels. out is not cleared.
void remapBytesLimited(const uint8_t* src, uint8_t* out, const float* map, int srcW, int srcH,
                       int outW, int outH, int Csrc, int Cout, int normalised);
// Allocates outW·outH·Cout zero bytes and fills them as above.
uint8_t* remapBytesLimitedNew(const uint8_t* src, const float* map, int srcW, int srcH, int outW,
                              int outH, int Csrc, int Cout, int normalised);

}  // namespace cor
