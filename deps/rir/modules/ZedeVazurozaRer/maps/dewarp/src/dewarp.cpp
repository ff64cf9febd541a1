/*
 * Fills the lens records from an offset record, from raw text tokens or from parallel lists, and
 * hands each record with its angles to the map builders. The functions here resize `lenses` and
 * `angles` together, so one index serves both. The lens image sizes are set apart from them, by
 * init and configure, and may cover fewer lenses, which is why the sphere and sized face maps
 * check them as well. parseOffset and setLenses leave the output size alone, so init or configure
 * has to supply it before a map is built. Every buffer a builder returns goes through keep, which
 * makes the object its owner.
 */
#include "maps/dewarp.h"

#include <charconv>
#include <cstddef>

#include "LensOffset/LensOffset.h"
#include "Source/OffsetText.h"
#include "llog/llog.h"
#include "maps/sphere_maps.h"

namespace cor {
namespace {

// The leading integer (real) of a token, 0 when it has none; independent of
// the process locale.
int leadingInt(const std::string& t) {
  // from_chars leaves v alone when it finds no number, hence the 0. "12ab" gives 12, but a leading
  // space or plus sign gives 0.
  int v = 0;
  std::from_chars(t.data(), t.data() + t.size(), v);
  return v;
}

float leadingReal(const std::string& t) {
  double v = 0.0;
  std::from_chars(t.data(), t.data() + t.size(), v);
  return static_cast<float>(v);
}

// Stored in the reserved words by parseOffset and setLenses; init does not write those words.
constexpr int kReservedWidth = 2048;
constexpr int kReservedHeight = 1024;

}  // namespace

void Dewarp::init(const std::string& offset, int outWidth, int outHeight) {
  LensOffset record;
  record.SetOffset(offset);
  std::vector<int> types, widths, heights;
  std::vector<float> cx, cy, r, first, second, third;
  int n = 0;
  record.GetLensTypes(types);
  const bool haveCircles = record.GetCenterAndRadius(cx, cy, r) == 1;
  record.GetEulerAngles(first, second, third);
  record.GetImageSizes(widths, heights);
  record.GetLensCount(n);
  const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
  // The loop below indexes all nine lists up to count, so each must be long enough; one short list
  // drops every lens.
  const bool complete = haveCircles && types.size() >= count && cx.size() >= count &&
                        cy.size() >= count && r.size() >= count && first.size() >= count &&
                        second.size() >= count && third.size() >= count &&
                        widths.size() >= count && heights.size() >= count;
  if (!complete) {
    lenses.clear();
    angles.clear();
  } else {
    lenses.resize(count);
    angles.resize(count);
    for (size_t i = 0; i < count; ++i) {
      DewarpLens& lens = lenses[i];
      lens.fov = lensTypeFov(types[i]);
      lens.centerX = cx[i];
      lens.centerY = cy[i];
      lens.radius = r[i];
      lens.width = widths[i];
      lens.height = heights[i];
      lens.lensType = types[i];
      // Exactly two lenses are taken to share one frame side by side; any other count has one
      // image per lens.
      lens.layout = count == 2 ? 2 : 1;
      angles[i].first = first[i];
      angles[i].second = second[i];
      angles[i].third = third[i];
    }
  }
  // Sizes and output are taken over even when the lenses were dropped above.
  lensWidths = widths;
  lensHeights = heights;
  width = outWidth;
  height = outHeight;
}

void Dewarp::parseOffset(const std::string& offset) {
  std::vector<std::string> t;
  orxrender::SplitString(offset, "_", t);
  const int n = leadingInt(t[0]);
  // A first token of 0, or one without a leading integer, passes this test, needs only one token
  // and empties both lists.
  if (n < 0) return;
  // Two lenses: the count, six tokens each and three shared ones, 1 + 12 + 3 = 16. Three lenses: 1
  // + 27 = 28.
  const size_t needed = n == 2 ? 16 : 1 + 9 * static_cast<size_t>(n);
  if (t.size() < needed) return;
  lenses.resize(n);
  angles.resize(n);
  for (int i = 0; i < n; ++i) {
    // Lens 1 starts at token 7 in the two-lens form and at token 10 otherwise.
    const size_t base = n == 2 ? 1 + 6 * i : 1 + 9 * i;
    DewarpLens& lens = lenses[i];
    lens.radius = leadingReal(t[base]);
    lens.centerX = leadingReal(t[base + 1]);
    lens.centerY = leadingReal(t[base + 2]);
    // The text lists the angles as third, second, first, the reverse of the record's order.
    angles[i].third = leadingReal(t[base + 3]);
    angles[i].second = leadingReal(t[base + 4]);
    angles[i].first = leadingReal(t[base + 5]);
    // In the two-lens form both lenses read width, height and type from tokens 13 to 15; otherwise
    // they follow the lens's own six values.
    const size_t sizes = n == 2 ? 13 : base + 6;
    lens.width = leadingInt(t[sizes]);
    lens.height = leadingInt(t[sizes + 1]);
    lens.lensType = leadingInt(t[sizes + 2]);
    lens.layout = n == 2 ? 2 : 1;
    lens.fov = lensTypeFov(lens.lensType);
    lens.reservedWidth = kReservedWidth;
    lens.reservedHeight = kReservedHeight;
  }
}

void Dewarp::configure(const std::vector<int>& widths, const std::vector<int>& heights, int outWidth,
                       int outHeight, int newMode) {
  // Pointers handed out earlier, and matrices from getFaceMap that wrap such a buffer, dangle from
  // here on. The lens records stay.
  releaseMaps();
  height = outHeight;
  width = outWidth;
  lensWidths = widths;
  lensHeights = heights;
  mode = newMode;
}

void Dewarp::setLenses(const std::vector<float>& centerX, const std::vector<float>& centerY,
                       const std::vector<float>& radius, const std::vector<float>& first,
                       const std::vector<float>& second, const std::vector<float>& third,
                       const std::vector<int>& widths, const std::vector<int>& heights,
                       const std::vector<int>& lensType) {
  const size_t n = centerX.size();
  bool usable = centerY.size() == n && radius.size() == n && first.size() == n &&
                second.size() == n && third.size() == n && widths.size() == n &&
                heights.size() == n && lensType.size() == n;
  // Testing `usable` first keeps the loop from indexing lists whose lengths already failed to
  // match.
  for (size_t i = 0; usable && i < n; ++i) usable = widths[i] > 0 && heights[i] > 0;
  if (!usable) {
    LLOG(ERROR) << "cor::Dewarp::setLenses: the lens lists differ in length or give a lens "
                   "image size of 0; no lenses";
    lenses.clear();
    angles.clear();
    return;
  }
  // assign rather than resize resets every record, so no field of an earlier lens set survives.
  lenses.assign(n, DewarpLens{});
  angles.assign(n, DewarpAngles{});
  for (size_t i = 0; i < n; ++i) {
    DewarpLens& lens = lenses[i];
    lens.centerX = centerX[i];
    lens.centerY = centerY[i];
    lens.radius = radius[i];
    angles[i].first = first[i];
    angles[i].second = second[i];
    angles[i].third = third[i];
    lens.width = widths[i];
    lens.height = heights[i];
    lens.lensType = lensType[i];
    lens.fov = lensTypeFov(lens.lensType);
    lens.reservedWidth = kReservedWidth;
    lens.reservedHeight = kReservedHeight;
    lens.layout = 1;
  }
}

void Dewarp::releaseMaps() { maps.clear(); }

float* Dewarp::keep(float* buffer) {
  // unique_ptr<float[]> frees with delete[], matching the new[] of the builders; callers must not
  // free the pointer themselves.
  maps.emplace_back(buffer);
  return buffer;
}

float* Dewarp::createLensSphereMap(int i, int normalised, int spread) {
  if (!hasLensSize(i)) return nullptr;
  const int n = static_cast<int>(lenses.size());
  float roll = 0.0f;
  // The mode test comes first, so spread has no effect on lens 0 of a pair in mode 1. With three
  // lenses and spread 1 the rolls are 0, −120 and −240 degrees.
  if (mode == 1 && n == 2 && i == 0) {
    roll = -180.0f;
  } else if (spread == 1) {
    roll = -360.0f * static_cast<float>(i) / static_cast<float>(n);
  }
  return keep(createSphereMap(lenses[i], angles[i], lensWidths[i], lensHeights[i], width, height, 0,
                              0, width, height, roll, 0.0f, normalised));
}

float* Dewarp::createFaceMap(int i, int face, int normalised) {
  if (!hasLensSize(i)) return nullptr;
  // The face side is the object's output width; its height plays no part.
  return keep(lenses[i].sizedFaceMap(angles[i], lensWidths[i], lensHeights[i], width, face, normalised));
}

float* Dewarp::createRotatedFaceMap(int i, int face, const float* M, int normalised) {
  if (!hasLensSize(i)) return nullptr;
  return keep(lenses[i].sizedRotatedFaceMap(angles[i], lensWidths[i], lensHeights[i], width, face, M,
                                            normalised));
}

void Dewarp::getFaceMap(cv::Mat& out, int i, int face, int normalise) {
  // Normalising divides by the record's image size: none without one.
  if (!hasLens(i) || ((normalise & 0xff) != 0 && (lenses[i].width <= 0 || lenses[i].height <= 0))) {
    out.release();
    return;
  }
  const float roll = lenses.size() == 2 && i == 0 ? 180.0f : 0.0f;
  // The matrix below only wraps this memory, so the object has to keep it. Each call adds another
  // buffer until the maps are released.
  float* buffer = keep(lenses[i].faceMap(angles[i], width, roll, nullptr, face));
  out = cv::Mat(width, width, CV_32FC2, buffer);
  if ((normalise & 0xff) != 0) {
    // Size and type already match, so the product is written into the kept buffer itself. In a
    // record 3840 wide, x = 960 becomes 0.25, and (0, 0) entries stay (0, 0).
    cv::multiply(out, cv::Scalar(1.0 / lenses[i].width, 1.0 / lenses[i].height), out);
  }
}

}  // namespace cor
