// The three tile layouts of the raw denoiser: Vellum (four blended corner
// tiles), wide (transposed, two blended strips) and pano (three strips,
// three bands).
#include <opencv2/core.hpp>

#include "bva/denoiser/raw_denoiser_process.h"

namespace bva::denoiser {

namespace {

// A canvas `total` long along the rows (or the columns) with `a` at 0 and `b`
// at the end; across their overlap the weight of `b` rises linearly from 0.
cv::Mat Join(const cv::Mat& a, const cv::Mat& b, int total, bool alongColumns) {
  const int extent = alongColumns ? a.cols : a.rows;
  // Needs extent <= total <= 2 * extent: a smaller total makes start negative, a larger one leaves
  // a gap of zeros between the two pieces. The Plan methods guarantee this range.
  const int start = total - extent;
  cv::Mat canvas = alongColumns ? cv::Mat::zeros(a.rows, total, a.type()) : cv::Mat::zeros(total, a.cols, a.type());
  // Slices are views, so copying or blending into a slice of the canvas writes the canvas itself.
  auto slice = [alongColumns](const cv::Mat& m, int i, int n) {
    return alongColumns ? m.colRange(i, i + n) : m.rowRange(i, i + n);
  };
  a.copyTo(slice(canvas, 0, extent));
  b.copyTo(slice(canvas, start, extent));
  for (int i = start; i < extent; ++i) {
    const float k = static_cast<float>(extent + i - total) / static_cast<float>(2 * extent - total);
    cv::Mat dst = slice(canvas, i, 1);
    cv::addWeighted(slice(b, i - start, 1), k, slice(a, i, 1), 1.0f - k, 0.0, dst);
  }
  return canvas;
}

// One four-channel matrix lets Join blend all planes in a single pass; cv::split undoes it.
cv::Mat Merged(const std::vector<cv::Mat>& group) {
  cv::Mat m;
  cv::merge(group, m);
  return m;
}

void Cut(const std::vector<cv::Mat>& planes, const std::vector<cv::Rect>& rects,
         std::vector<std::vector<cv::Mat>>& groups) {
  for (const cv::Rect& rect : rects) {
    std::vector<cv::Mat> group;
    // The tile shares the plane's memory, and each rectangle must lie wholly inside the plane or
    // OpenCV throws.
    for (const cv::Mat& plane : planes) group.push_back(plane(rect));
    groups.push_back(std::move(group));
  }
}

bool Within(int v, int low, int high) { return v >= low && v <= high; }

}  // namespace

// Vellum

int VellumRawDenoiserProcess::Plan(cv::Size rawSize, RawTileLayout& layout) const {
  if (!WorkingFrame(rawSize, false, layout)) return kRawDenoiseSizeUnfit;
  const int wp = layout.work.width / 2, hp = layout.work.height / 2;
  // Below one tile the right or lower tile would start at a negative position; above two tiles the
  // corners would no longer meet.
  const bool fits = Within(wp, tileWidth_, 2 * tileWidth_) && Within(hp, tileHeight_, 2 * tileHeight_);
  return fits ? kRawDenoiseOk : kRawDenoiseSizeUnfit;
}

int VellumRawDenoiserProcess::SplitTiles(const std::vector<cv::Mat>& planes, cv::Size tile,
                                         std::vector<std::vector<cv::Mat>>& groups) {
  const int pw = planes[0].cols, ph = planes[0].rows, w = tile.width, h = tile.height;
  // The order is top left, top right, bottom left, bottom right, and MergeTiles relies on it.
  // Planes of exactly one tile give four equal rectangles.
  Cut(planes, {{0, 0, w, h}, {pw - w, 0, w, h}, {0, ph - h, w, h}, {pw - w, ph - h, w, h}}, groups);
  return kRawDenoiseOk;
}

int VellumRawDenoiserProcess::MergeTiles(const std::vector<std::vector<cv::Mat>>& groups, cv::Size imageSize,
                                         cv::Size, std::vector<cv::Mat>& planes) {
  const int wp = imageSize.width / 2, hp = imageSize.height / 2;
  // Each row of tiles is joined across the columns first, then the two halves down the rows, so
  // where all four overlap a sample's weight is the product of both ramps.
  const cv::Mat top = Join(Merged(groups[0]), Merged(groups[1]), wp, true);
  const cv::Mat bottom = Join(Merged(groups[2]), Merged(groups[3]), wp, true);
  cv::split(Join(top, bottom, hp, false), planes);
  return kRawDenoiseOk;
}

// Wide: the planes of the transposed raw, padded to two tile widths.

int WideRawDenoiserProcess::Plan(cv::Size rawSize, RawTileLayout& layout) const {
  if (!WorkingFrame(rawSize, true, layout)) return kRawDenoiseSizeUnfit;
  // Two tile widths of pixels make planes exactly one tile wide, so a strip needs no horizontal
  // cut.
  layout.padded = cv::Size(2 * tileWidth_, layout.work.height);
  const bool fits =
      layout.work.width <= 2 * tileWidth_ && Within(layout.work.height / 2, tileHeight_, 2 * tileHeight_);
  return fits ? kRawDenoiseOk : kRawDenoiseSizeUnfit;
}

int WideRawDenoiserProcess::SplitTiles(const std::vector<cv::Mat>& planes, cv::Size tile,
                                       std::vector<std::vector<cv::Mat>>& groups) {
  const int pw = planes[0].cols, ph = planes[0].rows, h = tile.height;
  Cut(planes, {{0, 0, pw, h}, {0, ph - h, pw, h}}, groups);
  return kRawDenoiseOk;
}

int WideRawDenoiserProcess::MergeTiles(const std::vector<std::vector<cv::Mat>>& groups, cv::Size imageSize,
                                       cv::Size, std::vector<cv::Mat>& planes) {
  const int hp = imageSize.height / 2;
  // The canvas is still as wide as the padded planes, one tile width.
  const cv::Mat canvas = Join(Merged(groups[0]), Merged(groups[1]), hp, false);
  // The padding's columns go.
  cv::split(canvas(cv::Rect(0, 0, imageSize.width / 2, hp)), planes);
  return kRawDenoiseOk;
}

// Pano: three full-width strips of the planes padded by two columns.

void PanoRawDenoiserProcess::Bands(int imageRows, int& first, int& second) {
  const float x = static_cast<float>(imageRows) * 0.16666667f;
  first = static_cast<int>(x);
  // Doubled before truncation, so it may exceed twice the first: 100 rows give 16 and 33.
  second = static_cast<int>(x * 2.0f);
}

int PanoRawDenoiserProcess::MiddleStripTop(int planeRows, int tileHeight) {
  return static_cast<int>(static_cast<float>(planeRows) * 0.5f - static_cast<float>(tileHeight) * 0.5f);
}

int PanoRawDenoiserProcess::Plan(cv::Size rawSize, RawTileLayout& layout) const {
  if (!WorkingFrame(rawSize, false, layout)) return kRawDenoiseSizeUnfit;
  // Two pixel columns add one plane column. For a tile width of 1520 the working width must be
  // 3038 or 3039.
  layout.padded = cv::Size(layout.work.width + 2, layout.work.height);
  const int hp = layout.work.height / 2, h = tileHeight_;
  if (layout.padded.width / 2 != tileWidth_ || hp < h) return kRawDenoiseSizeUnfit;
  int first = 0, second = 0;
  Bands(layout.work.height, first, second);
  // For a tile height of 1024 and 1500 plane rows, the strips start at 0, 238 and 476 and the
  // bands end at 500, 1000 and 1500, so each band fits its strip.
  const int middle = MiddleStripTop(hp, h), last = hp - h;
  // Each band inside its strip.
  const bool fits = first <= h && middle <= first && second <= middle + h && last <= second;
  return fits ? kRawDenoiseOk : kRawDenoiseSizeUnfit;
}

int PanoRawDenoiserProcess::SplitTiles(const std::vector<cv::Mat>& planes, cv::Size tile,
                                       std::vector<std::vector<cv::Mat>>& groups) {
  const int pw = planes[0].cols, ph = planes[0].rows, h = tile.height;
  // Padding adds no rows, so the middle strip's top is the same here as in Plan and MergeTiles.
  Cut(planes, {{0, 0, pw, h}, {0, MiddleStripTop(ph, h), pw, h}, {0, ph - h, pw, h}}, groups);
  return kRawDenoiseOk;
}

int PanoRawDenoiserProcess::MergeTiles(const std::vector<std::vector<cv::Mat>>& groups, cv::Size imageSize,
                                       cv::Size tile, std::vector<cv::Mat>& planes) {
  const int wp = imageSize.width / 2, hp = imageSize.height / 2;
  int first = 0, second = 0;
  Bands(imageSize.height, first, second);
  // A band's row in its strip is its plane row less the strip's top: with the tops 0, 238 and 476,
  // plane row 500 is row 262 of strip 1 and plane row 1000 is row 524 of strip 2.
  const int tops[3] = {0, MiddleStripTop(hp, tile.height), hp - tile.height};
  const int ends[4] = {0, first, second, hp};
  planes.clear();
  for (int p = 0; p < 4; ++p) {
    // Only wp columns are copied, which drops the padded column on the right.
    cv::Mat plane = cv::Mat::zeros(hp, wp, CV_32F);
    for (int t = 0; t < 3; ++t) {
      const int rows = ends[t + 1] - ends[t];
      if (rows <= 0) continue;
      groups[t][p](cv::Rect(0, ends[t] - tops[t], wp, rows)).copyTo(plane(cv::Rect(0, ends[t], wp, rows)));
    }
    planes.push_back(plane);
  }
  return kRawDenoiseOk;
}

}  // namespace bva::denoiser
