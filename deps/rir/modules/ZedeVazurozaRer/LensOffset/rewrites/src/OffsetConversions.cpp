/*
 * Rewrites offset texts when the image they describe is restacked, resized, cropped or cut down to
 * one lens: the text is parsed into a LensOffset, its numbers are changed and it is written back.
 * Layout changes go through RewriteDual, which takes two-lens offsets with circles, while resizing
 * and cropping go through ScaleCore, which also handles version 3 intrinsics and other lens
 * counts. The code-driven entry points use the code as an index into a constant table and hand the
 * row to one of these paths. Input that a rewrite does not apply to is copied to the output
 * unchanged.
 */
#include "LensOffset/OffsetConversions.h"

#include <array>
#include <cstdint>

#include "LensOffset/LensOffset.h"
#include "OffsetRewrite.h"

namespace cor {
namespace {

using namespace offset_rewrite;

// ---- Two-lens layout steps (dual-image coordinates) ----

// Lens 1 from the right half to the lower half.
void Stack(Lenses& l) {
  // Must run before the sizes change, since it needs the full dual width and the old height. In a
  // 3840 × 1920 image, lens 1 at (2880, 960) moves to (960, 2880) and the image becomes 1920 ×
  // 3840.
  l.cx[1] = static_cast<float>(l.cx[1] - l.w[1] * 0.5);
  l.cy[1] += static_cast<float>(l.h[1]);
  for (int i = 0; i < 2; ++i) {
    l.w[i] /= 2;
    l.h[i] *= 2;
  }
}

// Lens 1 from the lower half to the right half.
void Unstack(Lenses& l) {
  // The sizes go first here, the reverse of Stack, because the shifts below need the restored
  // side-by-side width and height: (960, 2880) in 1920 × 3840 returns to (2880, 960) in 3840 ×
  // 1920.
  for (int i = 0; i < 2; ++i) {
    l.w[i] *= 2;
    l.h[i] /= 2;
  }
  l.cx[1] = static_cast<float>(l.cx[1] + l.w[1] * 0.5);
  l.cy[1] -= static_cast<float>(l.h[1]);
}

// Vertical shift of the half-height band of a `width`-wide dual image.
float BandShift(int width) { return static_cast<float>(width) * 24.0f / 1152.0f; }

// Heights halved and centres y moved into the band; with `swap` the new width
// is the halved height and the new height the old width.
void HalveHeights(Lenses& l, bool swap) {
  // Taken before the loop because swap overwrites w[0], and both lenses must get the same shift.
  const float shift = BandShift(l.w[0]);
  for (int i = 0; i < 2; ++i) {
    const int half = l.h[i] / 2;
    // For a 3840 × 1920 image the shift is 3840 * 24 / 1152 = 80 and half is 960, so a centre at y
    // = 960 lands at 80.5.
    l.cy[i] = static_cast<float>(l.cy[i] + shift + 0.5 - half);
    // The old width has to be copied into h before the next line replaces it.
    l.h[i] = swap ? l.w[i] : half;
    if (swap) l.w[i] = half;
  }
}

// The inverse of HalveHeights.
void DoubleHeights(Lenses& l, bool swap) {
  const float shift = BandShift(l.w[0]);
  for (int i = 0; i < 2; ++i) {
    const int twice = l.h[i] * 2;
    // Without swap, a 3840 × 960 image has shift 80 and twice = 1920, so y = 80.5 goes back to
    // 80.5 - (80.5 - 960) = 960.
    l.cy[i] = static_cast<float>(l.cy[i] - (shift + 0.5 - twice / 2));
    l.h[i] = swap ? l.w[i] : twice;
    if (swap) l.w[i] = twice;
  }
}

// Both lenses brought to a 3840 × height dual image.
void ScaleToHeight(Lenses& l, float height) {
  // One factor, taken from lens 0's height, scales both lenses. From 5760 × 2880 to height 1920 it
  // is 2/3, which also brings the width to 3840.
  const float k = height / static_cast<float>(l.h[0]);
  for (int i = 0; i < 2; ++i) {
    l.w[i] = 3840;
    l.h[i] = static_cast<int>(height);
    l.cx[i] *= k;
    l.cy[i] *= k;
    l.r[i] *= k;
  }
}

// Reads a two-lens offset with circles, applies `step` and writes it; copies
// inputs the step does not apply to.
template <typename Step>
void RewriteDual(const std::string& in, std::string& out, Step step) {
  LensOffset record;
  Lenses lenses;
  if (!ReadLenses(in, record, lenses, 2)) {
    CopyText(in, out);
    return;
  }
  // The step may change the record directly as well as the lens lists; WriteLenses then stores
  // sizes, circles and angles over whatever the record holds.
  step(record, lenses);
  WriteLenses(record, lenses, out);
}

// ---- Scale, crop and scale ----

void ScaleCore(const std::string& in, std::string& out, int srcW, int srcH, int cropW, int cropH, int dstW,
               int dstH, std::vector<float> shiftsX, std::vector<float> shiftsY, bool perLens) {
  // Crop and target must have the same aspect ratio, because one factor later scales both axes.
  // The products are compared in 64 bits so that they neither round nor overflow: 3840 × 2880 to
  // 3200 × 2400 gives 9216000 on both sides.
  if (int64_t(cropH) * dstW != int64_t(cropW) * dstH) {
    CopyText(in, out);
    return;
  }
  LensOffset record;
  if (record.SetOffset(in) != 0) {
    CopyText(in, out);
    return;
  }
  // Version 3 is described by focal lengths and xi, the others by circle radii, so the version
  // decides which lists are filled here, scaled below and stored at the end.
  const int version = record.GetVersion();
  std::vector<float> cx, cy, r, fx, fy, xi;
  const bool read = version == 3 ? record.GetIntrinsics(cx, cy, fx, fy, xi) : record.GetCenterAndRadius(cx, cy, r);
  std::vector<int> w, h;
  record.GetImageSizes(w, h);
  int n = 0;
  record.GetLensCount(n);
  const size_t count = static_cast<size_t>(n > 0 ? n : 0);
  if (!read || n <= 0 || w.size() != count || h.size() != count || cx.size() != count) {
    CopyText(in, out);
    return;
  }
  // Per-lens lists are fitted to the lens count: missing entries become 0 and surplus ones are
  // dropped, so an empty list means no shift and a list of eight may serve two lenses.
  if (perLens) {
    shiftsX.resize(count, 0.0f);
    shiftsY.resize(count, 0.0f);
  } else {
    shiftsX.assign(count, shiftsX.front());
    shiftsY.assign(count, shiftsY.front());
  }
  // A two-lens offset counts both halves in its width, while the source, crop and target sizes are
  // those of one lens, so the halves are separated before the loop and joined again after it.
  if (n == 2) ToPerLens(w, cx);
  for (int i = 0; i < n; ++i) {
    // The lens image may have any size with the source's aspect ratio, as it is first scaled to
    // the source width. A mismatch at a later lens still leaves the output equal to the input,
    // because the record is not touched until the loop is done.
    if (w[i] <= 0 || int64_t(w[i]) * srcH != int64_t(h[i]) * srcW) {
      CopyText(in, out);
      return;
    }
    // Scales what is measured in pixels; xi is left out and is stored back as it was read.
    auto scaleAll = [&](float k) {
      cx[i] *= k;
      cy[i] *= k;
      if (version == 3) {
        fx[i] *= k;
        fy[i] *= k;
      } else {
        r[i] *= k;
      }
    };
    scaleAll(static_cast<float>(srcW) / static_cast<float>(w[i]));
    // The crop is centred, so half the margin comes off the centre and the shift is added. From
    // 4000 to 3840 the margin is 80, and x = 2000 with shift 4 becomes 1924. A crop larger than
    // the source has a negative margin: from 3840 to 4000 with shift -4, 1924 returns to 2000.
    cx[i] = static_cast<float>(cx[i] - (static_cast<float>(srcW - cropW) * 0.5 - shiftsX[i]));
    cy[i] = static_cast<float>(cy[i] - (static_cast<float>(srcH - cropH) * 0.5 - shiftsY[i]));
    // Has to follow the crop, since margin and shift are given in source pixels.
    scaleAll(static_cast<float>(dstW) / static_cast<float>(cropW));
    w[i] = dstW;
    h[i] = dstH;
  }
  // Uses the new widths, so lens 1 is moved right by dstW and the stored width becomes twice dstW.
  if (n == 2) ToDual(w, cx);
  if (version == 3) {
    record.SetIntrinsics(cx, cy, fx, fy, xi);
  } else {
    record.SetCenterAndRadius(cx, cy, r);
  }
  record.SetImageSizes(w, h);
  record.GetOffset(out);
}

// ---- Conversion codes ----

enum class Rule { HalfHeight, FullHeight, Stack, Unstack, Guard, Recrop };

struct Recrop {
  int src, crop, dst;  // square sizes
};

// Which fields count depends on the rule: Guard uses radiusFactor and lensType, Recrop uses
// recrop, and the layout rules use neither.
struct CodeRow {
  Rule rule;
  double radiusFactor = 1.0;
  int lensType = 0;
  Recrop recrop = {0, 0, 0};
};

constexpr Recrop k1520To1504 = {1520, 1504, 1504};
constexpr Recrop k1504To1520 = {1504, 1520, 1520};
constexpr Recrop k3040To2880 = {3040, 2880, 2880};
constexpr Recrop k2880To3040 = {2880, 3040, 3040};

constexpr CodeRow Guard(double factor, int lensType) { return {Rule::Guard, factor, lensType, {}}; }
constexpr CodeRow Crop(Recrop r) { return {Rule::Recrop, 1.0, 0, r}; }

// The position in the table is the conversion code, so rows must not be reordered or removed.
// Several codes share a rule; 2, 12, 14, 20 and 25 all stack. If the array size is raised without
// adding a row, the spare entry silently becomes HalfHeight, the first enumerator.
constexpr std::array<CodeRow, 28> kCodes = {{
    {Rule::HalfHeight}, {Rule::FullHeight}, {Rule::Stack}, {Rule::Unstack},          // 0-3
    Guard(1.016, 17), Guard(0.907, 27), Guard(1.025, 24), Guard(0.995, 29),          // 4-7
    Crop(k1520To1504), Crop(k1504To1520), Crop(k3040To2880), Crop(k2880To3040),      // 8-11
    {Rule::Stack}, {Rule::Unstack}, {Rule::Stack}, {Rule::Unstack},                  // 12-15
    Crop(k1520To1504), Crop(k1504To1520), Crop(k3040To2880), Crop(k2880To3040),      // 16-19
    {Rule::Stack}, {Rule::Unstack},                                                  // 20-21
    Guard(1.0048, 38), Guard(0.90933, 39), Guard(1.034982, 40),                      // 22-24
    {Rule::Stack}, {Rule::Unstack}, Guard(0.980387, 42),                             // 25-27
}};

// ---- Crop modes ----

enum class ShiftList { None, Plus4, Minus4, EightZeros, EightMinus4 };

// Sizes are for one lens. When perLens is false the shift lists are not read and both shifts are
// 0.
struct CropRow {
  bool perLens;
  int srcW, srcH, cropW, cropH, dstW, dstH;
  ShiftList x, y;
};

// Indexed by crop mode. Rows 1, 7 and 9 are equal yet accept different input sizes, because
// ScaleCore first scales to the source size: row 7 takes the 3200 × 2400 result of row 6, enlarges
// it by 1.2 to 3840 × 2880 and then widens it to 4000 × 3000.
constexpr std::array<CropRow, 17> kCropModes = {{
    {true, 4000, 3000, 3840, 2880, 3840, 2880, ShiftList::Plus4, ShiftList::None},     // 0
    {true, 3840, 2880, 4000, 3000, 4000, 3000, ShiftList::Minus4, ShiftList::None},    // 1
    {true, 4000, 3000, 3840, 2160, 3840, 2160, ShiftList::Plus4, ShiftList::None},     // 2
    {true, 3840, 2160, 4000, 3000, 4000, 3000, ShiftList::Minus4, ShiftList::None},    // 3
    {true, 4000, 3000, 3840, 1920, 3840, 1920, ShiftList::Plus4, ShiftList::None},     // 4
    {true, 3840, 1920, 4000, 3000, 4000, 3000, ShiftList::Minus4, ShiftList::None},    // 5
    {true, 4000, 3000, 3840, 2880, 3200, 2400, ShiftList::Plus4, ShiftList::None},     // 6
    {true, 3840, 2880, 4000, 3000, 4000, 3000, ShiftList::Minus4, ShiftList::None},    // 7
    {true, 4000, 3000, 3840, 2880, 1920, 1440, ShiftList::Plus4, ShiftList::None},     // 8
    {true, 3840, 2880, 4000, 3000, 4000, 3000, ShiftList::Minus4, ShiftList::None},    // 9
    {false, 5280, 3956, 5280, 2972, 5280, 2972, ShiftList::None, ShiftList::None},     // 10
    {false, 5280, 3956, 5024, 3380, 5024, 3380, ShiftList::None, ShiftList::None},     // 11
    {true, 5280, 3956, 5280, 3940, 5280, 3940, ShiftList::EightZeros, ShiftList::EightMinus4},  // 12
    {true, 5280, 3956, 5280, 2972, 5280, 2972, ShiftList::EightZeros, ShiftList::EightMinus4},  // 13
    {false, 5280, 3956, 5248, 2972, 5248, 2972, ShiftList::None, ShiftList::None},     // 14
    {false, 5280, 3956, 5248, 2970, 5248, 2970, ShiftList::None, ShiftList::None},     // 15
    {false, 5280, 3956, 5248, 3950, 5248, 3950, ShiftList::None, ShiftList::None},     // 16
}};

// The alternating lists shift even and odd lenses in opposite directions. Their length need not
// match the lens count, since ScaleCore pads or cuts them.
std::vector<float> Shifts(ShiftList list) {
  switch (list) {
    case ShiftList::Plus4: return {4, -4, 4, -4, 4, -4};
    case ShiftList::Minus4: return {-4, 4, -4, 4, -4, 4};
    case ShiftList::EightZeros: return std::vector<float>(8, 0.0f);
    case ShiftList::EightMinus4: return std::vector<float>(8, -4.0f);
    case ShiftList::None: break;
  }
  return {};
}

}  // namespace

void ScaleOffsetToSize(const std::string& in, std::string& out, int srcW, int srcH, int cropW, int cropH,
                       int dstW, int dstH, float shiftX, float shiftY) {
  ScaleCore(in, out, srcW, srcH, cropW, cropH, dstW, dstH, {shiftX}, {shiftY}, false);
}

void ScaleOffsetToSizePerLens(const std::string& in, std::string& out, int srcW, int srcH, int cropW,
                              int cropH, int dstW, int dstH, std::vector<float> shiftsX,
                              std::vector<float> shiftsY) {
  ScaleCore(in, out, srcW, srcH, cropW, cropH, dstW, dstH, std::move(shiftsX), std::move(shiftsY), true);
}

void ConvertOffsetToLensType(const std::string& in, std::string& out, int code) {
  if (code < 0 || code >= static_cast<int>(kCodes.size())) {
    CopyText(in, out);
    return;
  }
  const CodeRow& row = kCodes[code];
  // Handled ahead of RewriteDual because ScaleCore also accepts version 3 and lens counts other
  // than two. With code 8, a lens 1520 wide with its centre at 760 is cropped by 8 on each side
  // and ends at 752 of 1504.
  if (row.rule == Rule::Recrop) {
    const Recrop& c = row.recrop;
    ScaleOffsetToSize(in, out, c.src, c.src, c.crop, c.crop, c.dst, c.dst, 0.0f, 0.0f);
    return;
  }
  RewriteDual(in, out, [&](LensOffset& record, Lenses& l) {
    switch (row.rule) {
      case Rule::HalfHeight:
        // Brings the image to 3840 × 1920 first, so the result is 3840 × 960 and the band shift is
        // 80 whatever the input size.
        ScaleToHeight(l, 1920.0f);
        HalveHeights(l, false);
        break;
      case Rule::FullHeight:
        ScaleToHeight(l, 960.0f);
        DoubleHeights(l, false);
        break;
      case Rule::Stack: Stack(l); break;
      case Rule::Unstack: Unstack(l); break;
      case Rule::Guard:
        // Both radii are scaled and both lenses get the same new type; with code 5 a radius of
        // 1000 becomes 907 and the type 27.
        for (int i = 0; i < 2; ++i) l.r[i] = static_cast<float>(l.r[i] * row.radiusFactor);
        record.SetLensTypes({row.lensType, row.lensType});
        break;
      // Not reached, as these rows returned above; it keeps the switch complete for the enum.
      case Rule::Recrop: break;
    }
  });
}

void ConvertOffsetToCropMode(const std::string& in, std::string& out, int code) {
  if (code < 0 || code >= static_cast<int>(kCropModes.size())) {
    CopyText(in, out);
    return;
  }
  const CropRow& c = kCropModes[code];
  if (c.perLens) {
    ScaleOffsetToSizePerLens(in, out, c.srcW, c.srcH, c.cropW, c.cropH, c.dstW, c.dstH, Shifts(c.x), Shifts(c.y));
  } else {
    ScaleOffsetToSize(in, out, c.srcW, c.srcH, c.cropW, c.cropH, c.dstW, c.dstH, 0.0f, 0.0f);
  }
}

// Builds a new one-lens record from the entries at index. Returns 0 on success and -1 on failure;
// the early failures also copy the input to the output, so the return value is what tells them
// apart from success.
int ExtractLensOffset(const std::string& in, std::string& out, int index) {
  LensOffset record;
  if (record.SetOffset(in) != 0) {
    CopyText(in, out);
    return -1;
  }
  int n = 0;
  record.GetLensCount(n);
  // A single-lens offset is already the answer, so it is copied and index is not checked.
  if (n == 1) {
    CopyText(in, out);
    return 0;
  }
  if (index < 0 || index >= n) {
    CopyText(in, out);
    return -1;
  }
  const int version = record.GetVersion();
  std::vector<float> cx, cy, r, fx, fy, xi;
  const bool read = version == 3 ? record.GetIntrinsics(cx, cy, fx, fy, xi) : record.GetCenterAndRadius(cx, cy, r);
  std::vector<float> roll, pitch, yaw;
  record.GetEulerAngles(roll, pitch, yaw);
  std::vector<cv::Vec3f> aux;
  record.GetAuxVectors(aux);
  std::vector<std::vector<float>> distortions;
  const bool distorted = record.GetDistortions(distortions);
  std::vector<int> w, h, types;
  record.GetImageSizes(w, h);
  record.GetLensTypes(types);
  int cameraType = 0;
  record.GetCameraType(cameraType);
  const size_t count = static_cast<size_t>(n);
  if (!read || !distorted || cx.size() != count || w.size() != count || h.size() != count ||
      types.size() != count || roll.size() != count || pitch.size() != count || yaw.size() != count) {
    CopyText(in, out);
    return -1;
  }
  // Lens 1 must lose the left half's width here, or its centre would lie outside its own image:
  // 2880 of a 3840-wide dual image becomes 960 of 1920.
  if (n == 2) ToPerLens(w, cx);

  LensOffset one;
  one.SetVersion(version);
  one.SetLensCount(1);
  const size_t i = static_cast<size_t>(index);
  if (version == 3) {
    one.SetIntrinsics({cx[i]}, {cy[i]}, {fx[i]}, {fy[i]}, {xi[i]});
  } else {
    one.SetCenterAndRadius({cx[i]}, {cy[i]}, {r[i]});
  }
  one.SetDistortions({distortions[i]});
  one.SetEulerAngles({roll[i]}, {pitch[i]}, {yaw[i]});
  one.SetImageSizes({w[i]}, {h[i]});
  one.SetLensTypes({types[i]});
  // Auxiliary vectors are optional: a list that does not match the lens count is left out rather
  // than failing the call.
  if (aux.size() == count) one.SetAuxVectors({aux[i]});
  // For lens type 41 the camera type depends on which lens was taken, 0 for the first and 1 for
  // the others; other lens types keep the camera type of the whole rig.
  one.SetCameraType(types[i] == 41 ? (index == 0 ? 0 : 1) : cameraType);
  return one.GetOffset(out) ? 0 : -1;
}

void ConvertOffsetSideBySideToStacked(const std::string& in, std::string& out) {
  RewriteDual(in, out, [](LensOffset&, Lenses& l) { Stack(l); });
}

void ConvertOffsetStackedToSideBySide(const std::string& in, std::string& out) {
  RewriteDual(in, out, [](LensOffset&, Lenses& l) { Unstack(l); });
}

// A 3840 × 1920 image becomes 960 wide and 3840 high; the x centres and radii are not changed.
void HalveOffsetHeightsAndSwap(const std::string& in, std::string& out) {
  RewriteDual(in, out, [](LensOffset&, Lenses& l) { HalveHeights(l, true); });
}

void DoubleOffsetHeightsAndSwap(const std::string& in, std::string& out) {
  RewriteDual(in, out, [](LensOffset&, Lenses& l) { DoubleHeights(l, true); });
}

}  // namespace cor
