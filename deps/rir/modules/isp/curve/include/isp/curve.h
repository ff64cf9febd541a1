// Tone-curve tables: a table of size N maps the input values 0..N onto the
// element type's full range; every consumer reads table[min(v, N)].
//
// Every builder computes x = i / N in double precision for each index i of
// 0..N, transforms it and stores it scaled to the element type: times 255 or
// 65535, clamped to that range and truncated for uint8 and uint16, clamped to
// 0..1 for float. Building into a record replaces the table it held; a size
// of 0 or below leaves the record empty (no table, count and size 0).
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
  void clear() {
    table.reset();
    count = size = 0;
  }
  bool empty() const { return !table; }
  T at(int64_t v) const { return table[v < 0 ? 0 : (v > size ? size : v)]; }

  // Percentile queries of a histogram (counts per bin). The target is
  // trunc(total · fraction + 0.5) samples, the total summed in single
  // precision. Lower: the first bin at which the count from bin 0 upwards
  // reaches the target (−1 for a target of 0 or below). Upper: the bin at
  // which the count from the top downwards reaches it (size + 1 for a target
  // of 0 or below). `achieved`, when given, receives the counted share of
  // the total (NaN for an all-zero table).
  int32_t LowerPercentile(float fraction, float* achieved = nullptr) const {
    const float total = sum();
    const auto target = static_cast<int64_t>(total * fraction + 0.5f);
    int32_t i = -1;
    float acc = 0;
    if (target > 0) {
      while (acc < static_cast<float>(target) && i < size) acc += static_cast<float>(table[++i]);
    }
    if (achieved) *achieved = acc / total;
    return i;
  }
  int32_t UpperPercentile(float fraction, float* achieved = nullptr) const {
    const float total = sum();
    const auto target = static_cast<int64_t>(total * fraction + 0.5f);
    int32_t i = size, result = size + 1;
    float acc = 0;
    if (target > 0) {
      while (acc < static_cast<float>(target) && i >= 0) {
        acc += static_cast<float>(table[i]);
        result = i--;
      }
    }
    if (achieved) *achieved = acc / total;
    return result;
  }

 private:
  float sum() const {
    float total = 0;
    for (int32_t i = 0; i < count; ++i) total += static_cast<float>(table[i]);
    return total;
  }
};

// The sRGB-type encoding (linear segment below 0.00304, slope 12.9231), then
// the sine S-curve of the encoded value when `sCurve` is set.
void MakeContrastCurve(int32_t size, CurveLut<uint8_t>& lut, bool sCurve);
void MakeContrastCurve(int32_t size, CurveLut<uint16_t>& lut, bool sCurve);
void MakeContrastCurve(int32_t size, CurveLut<float>& lut, bool sCurve);
// The inverse of that encoding (linear segment below 0.039286).
void MakeInverseSrgbCurve(int32_t size, CurveLut<uint16_t>& lut);
// The Rec. 709 transfer curve (linear segment below 0.018, slope 4.5).
void MakeGammaCurve(int32_t size, CurveLut<uint8_t>& lut);
void MakeGammaCurve(int32_t size, CurveLut<uint16_t>& lut);
void MakeGammaCurve(int32_t size, CurveLut<float>& lut);
// Its inverse (linear segment below 0.081).
void MakeInverseGammaCurve(int32_t size, CurveLut<uint16_t>& lut);

// The entry of `table` (one value per 2 × 2 position k = 2 r + c, r and c
// in {0, 1}) at the first position, in reading order, whose 2-bit colour
// field in `filter` (bits 2 k and 2 k + 1) is `colour` (0 red, 1 green,
// 2 blue); 0 when no position has that colour. Only the low eight bits of
// the filter code (the top-left 2 × 2 cell) are read. The raw chains take
// the black level of green this way.
float CfaValue(int colour, uint32_t filter, const float table[4]);

}  // namespace rir::isp
