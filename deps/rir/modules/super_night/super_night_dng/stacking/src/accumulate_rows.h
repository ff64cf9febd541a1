// The row loop of the colour stack's accumulation: the weight of each
// pixel's tone-curved difference from the reference, added to the weight
// sums, and weight x pixel added to the 32-bit sums. A scalar form and an
// AVX2 form (chosen at run time) that give the same sums.
#pragma once

#include <cstdint>

namespace rir::stacking_detail {

struct ColourRow {
  const uint8_t* referenceTone;  // 3 bytes a pixel: the reference guide toned
  const uint16_t* guide;         // 3 values a pixel: the new frame's guide
  const uint16_t* frame;         // 3 values a pixel: the aligned frame
  int32_t* sums;                 // 3 a pixel
  uint16_t* weights;             // 1 a pixel
  int cols;
};

// tone: three tables of 65536 entries one after the other (channel k at
// k x 65536), followed by at least 3 spare bytes; weight: 256 entries and
// at least 3 spare bytes (the vector loop gathers 4 bytes at a time).
void AccumulateColourRowScalar(const ColourRow& row, const uint8_t* tone, const uint8_t* weight);
void AccumulateColourRowAvx2(const ColourRow& row, const uint8_t* tone, const uint8_t* weight);
bool CpuHasAvx2();

}  // namespace rir::stacking_detail
