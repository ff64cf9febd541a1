// Lossless JPEG (ITU T.81 process 14, SOF3): the compression 7 of camera
// DNGs. One stream (a strip or a tile) into its samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rir::ljpeg {

struct Image {
  uint32_t width = 0;       // samples a line of one component
  uint32_t height = 0;      // lines
  uint32_t components = 0;  // interleaved components, 1..4
  uint32_t precision = 0;   // bits a sample, 2..16
  // height × width × components samples, each line's components interleaved.
  std::vector<uint16_t> samples;
};

// Decodes one stream: baseline Huffman tables, predictors 1..7, point
// transform, restart intervals of whole lines, components sampled 1 × 1. A
// damaged or unsupported stream, or one of more than `maxSamples` samples,
// throws DngException(kDngErrorReadFile).
Image Decode(const uint8_t* data, size_t size, uint64_t maxSamples);

}  // namespace rir::ljpeg
