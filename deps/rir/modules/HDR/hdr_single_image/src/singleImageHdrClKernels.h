// The OpenCL C texts of the OpenCL back end, and the stretch table its
// colour kernel reads the work images through.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace rir::hdrcl {

// Kernel name -> OpenCL C text: "calcReflectAndEnhance" and
// "convertBGRA2Gray" (one program).
std::unordered_map<std::string, std::string> KernelSources();

// The stretch of a work image to the frame size, as the CPU back end makes
// it (OpenCV's bilinear resize): per output column, then per output row,
// three ints {first source index, 8-bit weight of that index in 1/2048,
// float weight of the next index (its bits)}. Columns clamp index and weight
// at the edges; rows keep their weight and leave the index to the sampler's
// clamp. frameW + frameH entries.
std::vector<int32_t> StretchTaps(int32_t workW, int32_t workH, int32_t frameW, int32_t frameH);

}  // namespace rir::hdrcl
