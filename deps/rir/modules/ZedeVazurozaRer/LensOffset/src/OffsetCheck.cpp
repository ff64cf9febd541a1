#include "LensOffset/OffsetCheck.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "LensOffset/LensOffset.h"
#include "Source/LensTables.h"
#include "Source/OffsetText.h"

namespace cor {
namespace {

// Bounds of a lens that a camera can have: image sides in pixels, a circle
// radius against the larger side, angles in degrees either way.
constexpr int kMaxImageSide = 65536;
constexpr float kMaxRadiusPerSide = 4.0f;
constexpr float kMaxAngle = 720.0f;

std::string Number(double v) {
  std::string s;
  orxrender::AppendFixed(s, v, 3);
  return s;
}

// Whether every lens of a parsed offset can be drawn: an image size,
// a lens type with a field of view, a circle (or focal lengths) of a size
// above 0, its centre inside the stated image and angles of a turn. False
// with the lens and the field that is not.
bool LensesAreUsable(const LensOffset& parsed, int lenses, std::string& error) {
  std::vector<int> types, widths, heights;
  std::vector<float> cx, cy, radius, fx, fy, xi, roll, pitch, yaw;
  parsed.GetLensTypes(types);
  parsed.GetImageSizes(widths, heights);
  parsed.GetEulerAngles(roll, pitch, yaw);
  const bool circles = parsed.GetCenterAndRadius(cx, cy, radius) == 1;
  const bool omni = !circles && parsed.GetIntrinsics(cx, cy, fx, fy, xi) == 1;
  const auto n = static_cast<size_t>(lenses);
  const bool complete = types.size() >= n && widths.size() >= n && heights.size() >= n &&
                        roll.size() >= n && pitch.size() >= n && yaw.size() >= n &&
                        cx.size() >= n && cy.size() >= n &&
                        (circles ? radius.size() >= n : omni && fx.size() >= n && fy.size() >= n);
  if (!complete) {
    error = "the lens offset does not describe every lens";
    return false;
  }
  for (size_t i = 0; i < n; ++i) {
    auto refuse = [&](const std::string& what) {
      error = "the lens offset gives lens " + std::to_string(i) + " " + what;
      return false;
    };
    const int w = widths[i], h = heights[i];
    if (w < 1 || w > kMaxImageSide)
      return refuse("an image width of " + std::to_string(w) + " (1 to 65536 can be stitched)");
    if (h < 1 || h > kMaxImageSide)
      return refuse("an image height of " + std::to_string(h) + " (1 to 65536 can be stitched)");
    if (orxrender::ResolveLensFovDegrees(types[i]) <= 0.0)
      return refuse("lens type " + std::to_string(types[i]) + ", which has no field of view");
    const float maxRadius = kMaxRadiusPerSide * static_cast<float>(std::max(w, h));
    if (circles && !(radius[i] > 0.0f && radius[i] <= maxRadius))
      return refuse("a radius of " + Number(radius[i]) + " (above 0 and at most " +
                    Number(maxRadius) + " for its image)");
    if (omni && !(fx[i] > 0.0f && fy[i] > 0.0f && fx[i] <= maxRadius && fy[i] <= maxRadius))
      return refuse("focal lengths of " + Number(fx[i]) + " and " + Number(fy[i]) +
                    " (above 0 and at most " + Number(maxRadius) + " for its image)");
    if (!(cx[i] >= 0.0f && cx[i] <= static_cast<float>(w)))
      return refuse("a centre x of " + Number(cx[i]) + " outside its image width of " +
                    std::to_string(w));
    if (!(cy[i] >= 0.0f && cy[i] <= static_cast<float>(h)))
      return refuse("a centre y of " + Number(cy[i]) + " outside its image height of " +
                    std::to_string(h));
    const struct {
      const char* name;
      float value;
    } angles[] = {{"yaw", yaw[i]}, {"pitch", pitch[i]}, {"roll", roll[i]}};
    for (const auto& a : angles)
      if (!(std::fabs(a.value) <= kMaxAngle))
        return refuse(std::string("a ") + a.name + " of " + Number(a.value) +
                      " degrees (at most 720 either way)");
  }
  return true;
}

}  // namespace

bool CheckLensOffset(const std::string& offset, int minLenses, std::string& error) {
  if (offset.empty()) {
    error = "no lens offset to stitch with";
    return false;
  }
  LensOffset parsed;
  if (parsed.SetOffset(offset) != 0) {
    error = "the lens offset does not parse: " + offset;
    return false;
  }
  int lenses = 0;
  parsed.GetLensCount(lenses);
  if (lenses < minLenses || lenses < 1) {
    error = "the lens offset names " + std::to_string(lenses) + " lens(es); " +
            (minLenses == 2 ? std::string("stitching needs two") : "at least " + std::to_string(minLenses) + " are needed");
    return false;
  }
  return LensesAreUsable(parsed, lenses, error);
}

}  // namespace cor
