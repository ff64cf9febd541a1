// Offset texts to Steadix lens models and back.
#include <charconv>
#include <cmath>
#include <locale>
#include <sstream>

#include "LensOffset/LensOffset.h"
#include "steadix/fisheye_model.h"

namespace steadix {
namespace {

// Numbers of a text become ints without leaving the int range: values beyond
// it saturate, NaN gives 0.
int32_t ToInt(double x) {
  // NaN is the one value unequal to itself. These tests must come before the cast, which is
  // undefined for NaN and for values outside the int range.
  if (!(x == x)) return 0;
  if (x >= 2147483647.0) return 2147483647;
  if (x <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(x);
}

// The nearest integer, halves away from zero.
int32_t Nearest(double x) { return ToInt(std::round(x)); }

// Reads six numbers from `at` on: radius, centre x, centre y and three angles. The caller must
// have checked that they exist, and still has to set the size and call Init.
std::shared_ptr<FisheyeImageModel> MakeLens(const std::vector<double>& n, size_t at) {
  auto m = std::make_shared<FisheyeImageModel>();
  m->radius = static_cast<float>(n[at]);
  m->cx = static_cast<float>(n[at + 1]);
  m->cy = static_cast<float>(n[at + 2]);
  for (int k = 0; k < 3; ++k) m->angles[k] = static_cast<float>(n[at + 3 + k]);
  return m;
}

void AppendFixed3(std::string& out, double value) {
  char buf[320];  // room for any double with three decimals
  // to_chars ignores the locale, so the decimal mark is a point: 1.5 is appended as "1.500_".
  const auto r = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::fixed, 3);
  out.append(buf, r.ptr);
  out += '_';
}

}  // namespace

void ParseFisheyeModels(const std::string& offset,
                        std::vector<std::shared_ptr<FisheyeModel>>& models) {
  std::istringstream in(offset);
  in.imbue(std::locale::classic());
  int count = 0;
  if (!(in >> count)) return;
  std::vector<double> n;
  char separator = 0;
  double value = 0;
  while (in >> separator >> value) n.push_back(value);
  const size_t k = n.size();

  std::vector<std::shared_ptr<FisheyeModel>> parsed;
  if (count == 1 || count == 2) {
    // Six numbers per lens, then the shared width and height, with the type last: two lenses need
    // at least 15. The type is read from the end, so extra numbers before it are skipped.
    if (k < static_cast<size_t>(6 * count + 3)) return;
    // Just the low byte selects the lens type: 269 = 256 + 13 gives 13.
    const int type = Nearest(n.back()) & 0xFF;
    const double w = n[6 * count];
    const double h = n[6 * count + 1];
    const int32_t lensWidth = count == 2 ? Nearest(w / 2) : Nearest(w);
    for (int i = 0; i < count; ++i) {
      auto m = MakeLens(n, 6 * i);
      m->width = lensWidth;
      m->height = Nearest(h);
      // The second lens's centre is given in the whole image and is moved into its own half: at a
      // total width of 3840, 2880 becomes 960.
      if (i == 1) m->cx = static_cast<float>(m->cx - lensWidth);
      m->Init(type);
      parsed.push_back(m);
    }
    if (count == 2 && (type == 13 || type == 17)) parsed[0]->SetMirrored();
  } else if (count == 6 || count == 8) {
    // The total must match exactly, including one trailing number that is not used: six lenses
    // need 55 or 73. With twelve numbers per lens, the last three are skipped.
    const size_t per = k == static_cast<size_t>(9 * count + 1)    ? 9
                       : k == static_cast<size_t>(12 * count + 1) ? 12
                                                                  : 0;
    if (per == 0) return;
    for (int i = 0; i < count; ++i) {
      const size_t at = per * i;
      auto m = MakeLens(n, at);
      m->width = ToInt(n[at + 6]);
      m->height = ToInt(n[at + 7]);
      m->Init(Nearest(n[at + 8]));
      parsed.push_back(m);
    }
  } else {
    return;
  }
  models = std::move(parsed);
}

// The full code stays in lensType while its upper bits also go to subVersion: 269 gives subVersion
// 1 and a typeValue of 20.
void FisheyeModelPair::SetLensType(int32_t type) {
  lensType = type;
  subVersion = type >> 8;
  switch (type & 0xFF) {
    case 2: typeValue = 25; break;
    case 4: typeValue = 30; break;
    case 13: typeValue = 20; break;
    default: typeValue = 10; break;
  }
}

// Every check runs before the first assignment, so a false result leaves the pair unchanged. With
// one lens, lens1 keeps what it held before.
bool FisheyeModelPair::FromOffset(const std::string& offset) {
  cor::LensOffset record;
  record.SetOffset(offset);
  int count = 0;
  record.GetLensCount(count);
  if (count != 1 && count != 2) return false;
  std::vector<float> cx, cy, r, first, second, third;
  if (!record.GetCenterAndRadius(cx, cy, r)) return false;
  record.GetEulerAngles(first, second, third);
  std::vector<int> widths, heights, types;
  record.GetImageSizes(widths, heights);
  record.GetLensTypes(types);
  const size_t n = static_cast<size_t>(count);
  for (size_t size : {cx.size(), first.size(), second.size(), third.size(), widths.size(),
                      heights.size(), types.size()}) {
    if (size < n) return false;
  }
  SetLensType(types[0]);
  // The record's third angle list goes to angles[0] and its first to angles[2], because the model
  // keeps its angles in text order.
  lens0 = FisheyeImageModel(types[0], cx[0], cy[0], r[0], third[0], second[0], first[0], widths[0],
                            heights[0]);
  if (count == 2) {
    lens1 = FisheyeImageModel(types[1], cx[1], cy[1], r[1], third[1], second[1], first[1],
                              widths[1], heights[1]);
  }
  return true;
}

std::string FisheyeModelPair::ToOffsetString() const {
  std::string out = "2_";
  for (const FisheyeImageModel* m : {&lens0, &lens1}) {
    for (double v : {m->radius, m->cx, m->cy, static_cast<double>(m->angles[0]),
                     static_cast<double>(m->angles[1]), static_cast<double>(m->angles[2])}) {
      AppendFixed3(out, v);
    }
  }
  // After SetLensType, lensType still holds the upper bits, so the OR repeats them: 256 | 269
  // stays 269.
  const int code = (subVersion << 8) | lensType;
  for (int v : {lens0.width, lens0.height, code}) {
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof(buf), v);
    out.append(buf, res.ptr);
    out += '_';
  }
  out.pop_back();
  return out;
}

void FisheyeModelPair::HalveHeights() {
  // Both lenses take the shifted rule directly, so type 19 gets no special case here, unlike in
  // HalveHeight.
  lens0.HalveHeightShifted();
  lens1.HalveHeightShifted();
}

float FisheyeModelPair::ProjectLens0(const float* direction, float& u, float& v) const {
  return lens0.ProjectToImageWithAngle(direction, u, v);
}

float FisheyeModelPair::ProjectLens1(const float* direction, float& u, float& v) const {
  return lens1.ProjectToImageWithAngle(direction, u, v);
}

}  // namespace steadix
