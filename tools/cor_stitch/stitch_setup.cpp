/*
 * Turns a lens offset string into a ready seamless blender and converts pictures between BGR and
 * the plane layouts picked by a type number. An offset is parsed and every lens checked before a
 * blender is created; the blender is then configured and initialised last. The offset and blender
 * functions report failure through their return value and put the reason in `error`, which they
 * leave alone on success. The plane functions keep no state and share one convention: 4 is Y plus
 * interleaved UV, 9 is separate Y, U and V.
 */
#include "stitch_setup.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "LensOffset/LensOffset.h"
#include "Source/LensTables.h"
#include "Source/OffsetText.h"

namespace cor_stitch {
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

// Whether every lens of a parsed offset can be stitched: an image size,
// a lens type with a field of view, a circle (or focal lengths) of a size
// above 0, its centre inside the stated image and angles of a turn. False
// with the lens and the field that is not.
bool LensesAreUsable(const cor::LensOffset& parsed, int lenses, std::string& error) {
  std::vector<int> types, widths, heights;
  std::vector<float> cx, cy, radius, fx, fy, xi, roll, pitch, yaw;
  parsed.GetLensTypes(types);
  parsed.GetImageSizes(widths, heights);
  parsed.GetEulerAngles(roll, pitch, yaw);
  // Circles are tried first and focal lengths only without them, so `cx` and `cy` come from
  // whichever description the offset has.
  const bool circles = parsed.GetCenterAndRadius(cx, cy, radius) == 1;
  const bool omni = !circles && parsed.GetIntrinsics(cx, cy, fx, fy, xi) == 1;
  const auto n = static_cast<size_t>(lenses);
  // The loop below indexes all these vectors without further checks, so each needs an entry per
  // lens. With neither circles nor focal lengths the last term is false and the offset is refused.
  const bool complete = types.size() >= n && widths.size() >= n && heights.size() >= n &&
                        roll.size() >= n && pitch.size() >= n && yaw.size() >= n &&
                        cx.size() >= n && cy.size() >= n &&
                        (circles ? radius.size() >= n : omni && fx.size() >= n && fy.size() >= n);
  if (!complete) {
    error = "the lens offset does not describe every lens";
    return false;
  }
  for (size_t i = 0; i < n; ++i) {
    // Always returns false, so `return refuse(...)` stores the message and ends the check at the
    // first bad field. Lenses are numbered from 0.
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
    // A 2880 × 2880 image allows a radius or focal length up to 4 × 2880 = 11520 pixels.
    const float maxRadius = kMaxRadiusPerSide * static_cast<float>(std::max(w, h));
    // The range tests are written as a negated "inside", because every comparison with NaN is
    // false: a NaN is refused here, where a plain "outside" test would let it pass.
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

bool CheckOffset(const std::string& offset, std::string& error) {
  if (offset.empty()) {
    error = "no lens offset to stitch with";
    return false;
  }
  cor::LensOffset parsed;
  if (parsed.SetOffset(offset) != 0) {
    error = "the lens offset does not parse: " + offset;
    return false;
  }
  // Starts at 0 so that a count left unset is refused. The test below also keeps a negative count
  // from reaching the cast to size_t.
  int lenses = 0;
  parsed.GetLensCount(lenses);
  if (lenses < 2) {
    error = "the lens offset names " + std::to_string(lenses) + " lens(es); stitching needs two";
    return false;
  }
  return LensesAreUsable(parsed, lenses, error);
}

std::unique_ptr<cor::SeamlessBlender> MakeBlender(int type, const std::string& offset, int in_width,
                                                  int in_height, int out_width, int out_height,
                                                  std::string& error) {
  if (!CheckOffset(offset, error)) return nullptr;
  // The OR has its lowest bit set when either panorama side is odd: 5760 × 2881 is refused. The
  // input sides need only be 2 or more.
  if (in_width < 2 || in_height < 2 || out_width < 2 || out_height < 2 ||
      ((out_width | out_height) & 1) != 0) {
    error = "no usable image or panorama size for stitching";
    return nullptr;
  }
  auto blender = std::make_unique<cor::SeamlessBlender>(type, 0);
  if (!blender->hasBackEnd()) {
    error = "this build has no seamless blender of type " + std::to_string(type);
    return nullptr;
  }
  // All settings go in before InitBlender, so that init() already finds the sizes and the seam
  // mode.
  blender->setSplitInput(0);
  blender->setSeamMode(4);
  blender->setBeltScaleLevel(0);
  blender->setPanoramaSize(out_width, out_height);
  blender->setLensImageSize(in_width, in_height);
  blender->setSmallestBlendAngle(1.0f);
  if (!InitBlender(*blender, offset, error)) return nullptr;
  return blender;
}

// The offset is not checked here; MakeBlender does that first. A false from the second step leaves
// a blender whose init() has already run, and MakeBlender discards it.
bool InitBlender(cor::SeamlessBlender& blender, const std::string& offset, std::string& error) {
  if (blender.init(offset) != 0) {
    error = "the seamless blender could not be set up for the lens offset";
    return false;
  }
  if (blender.initDynamicStitcher(0, 20, "", true, true, true, true, 60, 7) != 0) {
    error = "the seamless blender refused the dynamic seam stitcher for the lens offset";
    return false;
  }
  return true;
}

// Types other than 4 and 9 get the input back as a single plane that shares its pixels with `bgr`.
// For 4 and 9 the sides must be even, as OpenCV's I420 conversion demands.
std::vector<cv::Mat> ToPlanes(const cv::Mat& bgr, int type) {
  if (type != 4 && type != 9) return {bgr};
  const int w = bgr.cols, h = bgr.rows;
  cv::Mat i420;
  cv::cvtColor(bgr, i420, cv::COLOR_BGR2YUV_I420);
  // One continuous buffer: Y, then U and V of (w/2) × (h/2) each.
  uchar* base = i420.data;
  // For 8 × 4 pixels, Y takes bytes 0 to 31, U the 8 from 32 and V the 8 from 40.
  const size_t chroma = static_cast<size_t>(w / 2) * (h / 2);
  // A Mat built on a raw pointer does not own its memory, and `i420` is freed on return, hence the
  // clones.
  cv::Mat y = cv::Mat(h, w, CV_8UC1, base).clone();
  cv::Mat u = cv::Mat(h / 2, w / 2, CV_8UC1, base + static_cast<size_t>(w) * h).clone();
  cv::Mat v = cv::Mat(h / 2, w / 2, CV_8UC1, base + static_cast<size_t>(w) * h + chroma).clone();
  if (type == 9) return {y, u, v};
  cv::Mat uv;
  cv::merge(std::vector<cv::Mat>{u, v}, uv);
  return {y, uv};
}

// The reverse of ToPlanes for the same type. Other types return the first plane unconverted and
// sharing its pixels; a missing plane makes at() throw.
cv::Mat FromPlanes(const std::vector<cv::Mat>& planes, int type) {
  if (type != 4 && type != 9) return planes.at(0);
  const cv::Mat& y = planes.at(0);
  const int w = y.cols, h = y.rows;
  cv::Mat u, v;
  if (type == 9) {
    u = planes.at(1);
    v = planes.at(2);
  } else {
    std::vector<cv::Mat> uv;
    cv::split(planes.at(1), uv);
    u = uv[0];
    v = uv[1];
  }
  cv::Mat i420(h + h / 2, w, CV_8UC1);
  uchar* base = i420.data;
  const size_t chroma = static_cast<size_t>(w / 2) * (h / 2);
  cv::Mat yOut(h, w, CV_8UC1, base);
  cv::Mat uOut(h / 2, w / 2, CV_8UC1, base + static_cast<size_t>(w) * h);
  cv::Mat vOut(h / 2, w / 2, CV_8UC1, base + static_cast<size_t>(w) * h + chroma);
  // copyTo writes into `i420` only while size and type match these views. A plane of another size
  // would make it allocate a new buffer and leave that part of `i420` unset.
  y.copyTo(yOut);
  u.copyTo(uOut);
  v.copyTo(vOut);
  cv::Mat bgr;
  cv::cvtColor(i420, bgr, cv::COLOR_YUV2BGR_I420);
  return bgr;
}

// Allocates a black panorama. In the YUV layouts chroma is 128, the neutral value, since 0 would
// give a strong colour cast.
std::vector<cv::Mat> PanoramaPlanes(int type, int width, int height) {
  if (type == 9)
    return {cv::Mat(height, width, CV_8UC1, cv::Scalar(0)),
            cv::Mat(height / 2, width / 2, CV_8UC1, cv::Scalar(128)),
            cv::Mat(height / 2, width / 2, CV_8UC1, cv::Scalar(128))};
  if (type == 4)
    return {cv::Mat(height, width, CV_8UC1, cv::Scalar(0)),
            cv::Mat(height / 2, width / 2, CV_8UC2, cv::Scalar(128, 128))};
  if (type == 13) return {cv::Mat(height, width, CV_16UC1, cv::Scalar(0))};
  return {cv::Mat(height, width, CV_8UC3, cv::Scalar::all(0))};
}

}  // namespace cor_stitch
