/*
 * Splits an offset text at "_" and lets the bits of the last token above the low 16 choose one of
 * three layout readers. Each reader takes the lens count from the first token, sizes the array,
 * and requires an exact token count before it indexes any lens token. The readers fill the
 * caller's array in place, and ParseOffset tests the results for finiteness only afterwards. A
 * failed parse can therefore leave the array resized or filled, so only a return of 0 makes its
 * contents usable.
 */
#include <cmath>

#include "c_numbers.h"
#include "gyrostab/offset/lens_offset.h"

namespace cor::Stabilizer {
namespace {

using detail::ReadInt;
using detail::ReadReal;

Eigen::Matrix3d RotationFromAngles(double a1, double a2, double a3) {
  return EulerAnglesToQuaternion({a1, a2, a3}, Eigen::Quaterniond::Identity()).toRotationMatrix();
}

// Reads the lens count. 1 for a count that is 0, negative or not a number;
// -1 for a count the tokens cannot hold (every layout spends more than one
// token per lens), so an absurd count never sizes the array. Otherwise the
// array is resized to the count before the caller compares the token count.
int32_t ReadLensCount(const std::vector<std::string>& tokens, LensCalibrationArray& lenses, int32_t& n) {
  // Callers must have ruled out an empty token list.
  n = ReadInt(tokens[0]);
  if (n <= 0) return 1;
  if (static_cast<size_t>(n) > tokens.size()) return -1;
  lenses.Resize(n);
  return 0;
}

// Tests the computed record rather than the tokens, so a focal length that overflowed from finite
// input is rejected too.
bool FiniteLens(const LensCalibration& lens) {
  return lens.coefficients.allFinite() && std::isfinite(lens.fx) && std::isfinite(lens.fy) &&
         std::isfinite(lens.cx) && std::isfinite(lens.cy) && std::isfinite(lens.xi) &&
         lens.rotation.allFinite() && lens.translation.allFinite();
}

}  // namespace

void SplitString(const std::string& text, const std::string& delimiters, std::vector<std::string>& out) {
  out.clear();
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (delimiters.find(text[i]) != std::string::npos) {
      out.emplace_back(text, start, i - start);
      start = i + 1;
    }
  }
  // Text ending in one "_" adds no empty token, so the version token stays last: "1__2_" gives
  // "1", "", "2".
  if (start < text.size()) out.emplace_back(text, start, text.size() - start);
}

int32_t ReadOffsetV1(const std::vector<std::string>& tokens, LensCalibrationArray& lenses) {
  if (tokens.empty()) return -1;
  int32_t n = 0;
  if (const int32_t rc = ReadLensCount(tokens, lenses, n); rc != 0) return rc;
  const int64_t t = static_cast<int64_t>(tokens.size());
  const int32_t last = ReadInt(tokens.back());

  if (n == 1 || n == 2) {
    // Count, six tokens per lens, then total width, height and version: 16 tokens for two lenses,
    // with the width at index 13.
    if (t != 6 * n + 4) return 3;
    const int32_t totalWidth = ReadInt(tokens[6 * n + 1]);
    const int32_t height = ReadInt(tokens[6 * n + 2]);
    const int32_t width = totalWidth / n;
    for (int32_t i = 0; i < n; ++i) {
      const auto* tok = &tokens[1 + 6 * i];
      LensCalibration& lens = lenses[i];
      // The version token holds the lens type in its low byte and subVersion above it: 2817 gives
      // type 1 and subVersion 11.
      lens.lensType = last & 0xFF;
      lens.subVersion = last >> 8;
      // Centres are written in the side-by-side image. With a total width of 6080, the second
      // lens's 4560 becomes 1520 in its own 3040-wide half.
      RadiusLens::ForLensType(lens.lensType, width, height, ReadReal(tok[1]) - i * width, ReadReal(tok[2]),
                              ReadReal(tok[0]))
          .ToCalibration(lens);
      lens.rotation = RotationFromAngles(ReadReal(tok[3]), ReadReal(tok[4]), ReadReal(tok[5]));
    }
    return 0;
  }

  // From three lenses on, each lens carries its own size and type, and its centre is taken as
  // written. The token count alone tells the layouts apart: three lenses need 38 or 29 tokens.
  int per = 0;
  if (t == 12 * static_cast<int64_t>(n) + 2) {
    per = 12;
  } else if (t == 9 * static_cast<int64_t>(n) + 2) {
    per = 9;
  } else {
    return -1;
  }
  for (int32_t i = 0; i < n; ++i) {
    const auto* tok = &tokens[1 + static_cast<size_t>(per) * i];
    LensCalibration& lens = lenses[i];
    // The nine-token layout reads the width as a real, so "3.04e3" gives 3040 where ReadInt would
    // stop at 3.
    const int32_t width = per == 12 ? ReadInt(tok[6]) : detail::TruncateToInt(ReadReal(tok[6]));
    const int32_t lensType = ReadInt(tok[8]);
    RadiusLens::ForLensType(lensType, width, ReadInt(tok[7]), ReadReal(tok[1]), ReadReal(tok[2]), ReadReal(tok[0]))
        .ToCalibration(lens);
    if (per == 12) lens.translation = {ReadReal(tok[9]), ReadReal(tok[10]), ReadReal(tok[11])};
    lens.subVersion = last;
    lens.rotation = RotationFromAngles(ReadReal(tok[3]), ReadReal(tok[4]), ReadReal(tok[5]));
  }
  return 0;
}

int32_t ReadOffsetV2(const std::vector<std::string>& tokens, LensCalibrationArray& lenses) {
  if (tokens.empty()) return -1;
  int32_t n = 0;
  if (const int32_t rc = ReadLensCount(tokens, lenses, n); rc != 0) return rc;
  if (static_cast<int64_t>(tokens.size()) != 16 * static_cast<int64_t>(n) + 2) return -1;
  const int32_t last = ReadInt(tokens.back());
  constexpr double d = M_PI / 180.0;
  for (int32_t i = 0; i < n; ++i) {
    const auto* tok = &tokens[1 + 16 * static_cast<size_t>(i)];
    LensCalibration& lens = lenses[i];
    int32_t width = ReadInt(tok[13]);
    double cx = ReadReal(tok[1]);
    // Two lenses share one image width. The halved width must be known before the second centre is
    // shifted by it.
    if (n == 2) {
      width /= 2;
      cx -= i * width;
    }
    const int32_t lensType = ReadInt(tok[15]);
    RadiusLens radius;
    radius.a[0] = 0.0;
    radius.a[1] = 1.0;
    // The tokens are coefficients for radians, while RadiusLens works in degrees. A token of 0.1
    // becomes about 0.001745 here, and ToCalibration scales it back to 0.1, up to rounding.
    radius.a[2] = ReadReal(tok[10]) * d;
    radius.a[3] = ReadReal(tok[11]) * d * d;
    radius.a[4] = ReadReal(tok[12]) * d * d * d;
    radius.fovDegrees = LensTypeFieldOfView(lensType);
    radius.lensType = lensType;
    radius.width = width;
    radius.height = ReadInt(tok[14]);
    radius.cx = cx;
    radius.cy = ReadReal(tok[2]);
    radius.r = ReadReal(tok[0]);
    lens.translation = {ReadReal(tok[6]), ReadReal(tok[7]), ReadReal(tok[8])};
    lens.rotation = RotationFromAngles(ReadReal(tok[3]), ReadReal(tok[4]), ReadReal(tok[5]));
    // The mask drops the version number above bit 15: 133888 is version 2 with subVersion 11.
    lens.subVersion = (last >> 8) & 0xFF;
    radius.ToCalibration(lens);
  }
  return 0;
}

int32_t ReadOffsetV3(const std::vector<std::string>& tokens, LensCalibrationArray& lenses) {
  if (tokens.empty()) return -1;
  int32_t n = 0;
  if (const int32_t rc = ReadLensCount(tokens, lenses, n); rc != 0) return rc;
  if (static_cast<int64_t>(tokens.size()) != 19 * static_cast<int64_t>(n) + 2) return -1;
  const int32_t last = ReadInt(tokens.back());
  for (int32_t i = 0; i < n; ++i) {
    const auto* tok = &tokens[1 + 19 * static_cast<size_t>(i)];
    // This layout stores focal lengths and coefficients directly, so no radius conversion takes
    // place and fx and fy may differ.
    LensCalibration& lens = lenses[i];
    lens.xi = ReadReal(tok[0]);
    lens.fx = ReadReal(tok[1]);
    lens.fy = ReadReal(tok[2]);
    lens.cx = ReadReal(tok[3]);
    lens.cy = ReadReal(tok[4]);
    lens.rotation = RotationFromAngles(ReadReal(tok[5]), ReadReal(tok[6]), ReadReal(tok[7]));
    lens.translation = {ReadReal(tok[8]), ReadReal(tok[9]), ReadReal(tok[10])};
    lens.coefficients.resize(5);
    for (int k = 0; k < 5; ++k) lens.coefficients[k] = ReadReal(tok[11 + k]);
    lens.width = ReadInt(tok[16]);
    lens.height = ReadInt(tok[17]);
    lens.lensType = ReadInt(tok[18]);
    lens.modelKind = 3;
    if (n == 2) {
      lens.width /= 2;
      lens.cx -= i * lens.width;
    }
    lens.subVersion = (last >> 8) & 0xFF;
  }
  return 0;
}

int32_t ParseOffset(const std::string& offset, LensCalibrationArray& lenses) {
  std::vector<std::string> tokens;
  SplitString(offset, "_", tokens);
  if (tokens.empty()) return -1;
  int32_t rc = -1;
  // Version 1 texts have 0 in these bits, as does a last token that is not a number; 196608
  // selects version 3. An unlisted value returns before the array is touched.
  switch (ReadInt(tokens.back()) >> 16) {
    case 0:
      rc = ReadOffsetV1(tokens, lenses);
      break;
    case 2:
      rc = ReadOffsetV2(tokens, lenses);
      break;
    case 3:
      rc = ReadOffsetV3(tokens, lenses);
      break;
    default:
      return -1;
  }
  if (rc != 0) return rc;
  // The conversion also reads "nan", "inf" and numbers beyond the double
  // range: a lens built from any of them is no lens.
  for (int32_t i = 0; i < lenses.count; ++i) {
    if (!FiniteLens(lenses[i])) return -1;
  }
  return 0;
}

}  // namespace cor::Stabilizer
