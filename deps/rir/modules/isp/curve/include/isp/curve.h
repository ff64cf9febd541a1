// Tone-curve tables: a table of size N maps the input values 0..N onto the
// element type's full range; every consumer reads table[min(v, N)].
#pragma once

#include <cstdint>
#include <memory>

namespace rir::isp {

template <class T>
struct CurveLut {
  std::unique_ptr<T[]> table;
  int32_t count = 0;  // size + 1
  int32_t size = 0;

  void reset(int32_t n) {
    size = n;
    count = n + 1;
    table = std::make_unique<T[]>(static_cast<size_t>(count));
  }
  T at(int64_t v) const { return table[v < 0 ? 0 : (v > size ? size : v)]; }
};

// Entry i of N: the sRGB-type encoding E(i / N), then the sine S-curve when
// `sCurve` is set, times 255, clamped to 0..255 and truncated.
void MakeContrastCurve(int32_t size, CurveLut<uint8_t>& lut, bool sCurve);

}  // namespace rir::isp
