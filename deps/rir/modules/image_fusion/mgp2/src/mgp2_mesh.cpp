// The geometry of the seam strip: region masks, variable numbering, the
// Delaunay mesh with its interpolation tables, the smoothness matrix, and the
// dense offset maps rebuilt from a solution.
#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "rir/mgp2.h"

namespace rir {

namespace {

float Distance(cv::Point2f a, cv::Point2f b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)); }

// Rounding can push the product slightly below zero when the three points lie on one line; the
// clamp then gives area 0 instead of the square root of a negative number, which would make every
// later comparison fail.
float HeronArea(float a, float b, float c) {
  const float s = 0.5f * (a + b + c);
  return std::sqrt(std::max(0.0f, s * (s - a) * (s - b) * (s - c)));
}

// The cast truncates toward zero, so this rounds half up only from -0.5 upward: 2.5 gives 3, but
// -1.2 gives 0.
int RoundHalfUp(float v) { return static_cast<int>(v + 0.5f); }

}  // namespace

// Tests containment by area: the three triangles that p forms with the sides add up to the whole
// only when p is inside. The weights are normalised inverse distances, not barycentric
// coordinates, so distances 1, 1 and 2 give about 0.4, 0.4 and 0.2. Returns 0 inside and -1
// outside, where `weights` stays as it was.
int PointInTriangleWeights(const cv::Vec6f& t, cv::Point2f p, cv::Vec3f& weights) {
  const cv::Point2f v0(t[0], t[1]), v1(t[2], t[3]), v2(t[4], t[5]);
  const float e0 = Distance(p, v0), e1 = Distance(p, v1), e2 = Distance(p, v2);
  const float l01 = Distance(v1, v0), l02 = Distance(v2, v0), l12 = Distance(v2, v1);
  const float parts = HeronArea(l01, e0, e1) + HeronArea(l02, e0, e2) + HeronArea(l12, e1, e2);
  if (std::fabs(parts - HeronArea(l01, l02, l12)) >= 0.001f) return -1;
  const float w0 = 1.0f / (e0 + 1e-5f), w1 = 1.0f / (e1 + 1e-5f), w2 = 1.0f / (e2 + 1e-5f);
  const float sum = w0 + w1 + w2;
  weights = cv::Vec3f(w0 / sum, w1 / sum, w2 / sum);
  return 0;
}

int TriangleWeights(const cv::Vec6f& t, cv::Point2f p, cv::Vec3f& weights) {
  const cv::Point2f v0(t[0], t[1]), v1(t[2], t[3]), v2(t[4], t[5]);
  const float e0 = Distance(p, v0), e1 = Distance(p, v1), e2 = Distance(p, v2);
  // A pixel on a corner is refused because it carries its own variable; InterpolateOffsetMaps
  // skips it through the mask and needs no table entry.
  if (e0 < 1e-4f || e1 < 1e-4f || e2 < 1e-4f) return -1;
  const float l01 = Distance(v1, v0), l02 = Distance(v2, v0), l12 = Distance(v2, v1);
  // On a side, the distances to its ends add up to its length. The weights are then linear along
  // it: with length 4 and p 1 away from v0 they are 0.75 and 0.25. These tests must precede the
  // area test, which would accept the pixel but give the third corner a share, so two triangles
  // sharing the side would disagree.
  if (std::fabs(e1 + e0 - l01) < 1e-4f) {
    weights = cv::Vec3f(e1 / l01, e0 / l01, 0.0f);
    return 1;
  }
  if (std::fabs(e2 + e0 - l02) < 1e-4f) {
    weights = cv::Vec3f(e2 / l02, 0.0f, e0 / l02);
    return 2;
  }
  if (std::fabs(e2 + e1 - l12) < 1e-4f) {
    weights = cv::Vec3f(0.0f, e2 / l12, e1 / l12);
    return 3;
  }
  return PointInTriangleWeights(t, p, weights);
}

void RasterizeTriangle(const cv::Vec6f& t, const cv::Rect& rect, std::vector<cv::Point>& pixels,
                       std::vector<int>& codes, std::vector<cv::Vec3f>& weights) {
  pixels.clear();
  codes.clear();
  weights.clear();
  const int xs[3] = {RoundHalfUp(t[0]), RoundHalfUp(t[2]), RoundHalfUp(t[4])};
  const int ys[3] = {RoundHalfUp(t[1]), RoundHalfUp(t[3]), RoundHalfUp(t[5])};
  auto clampInto = [](int v, int lo, int hi) { return std::min(std::max(v, lo), hi); };
  // Clamping moves a triangle outside the rectangle onto its border rather than emptying the box;
  // the per-pixel test then rejects those pixels.
  const int x0 = clampInto(*std::min_element(xs, xs + 3), rect.x, rect.x + rect.width - 1);
  const int x1 = clampInto(*std::max_element(xs, xs + 3), rect.x, rect.x + rect.width - 1);
  const int y0 = clampInto(*std::min_element(ys, ys + 3), rect.y, rect.y + rect.height - 1);
  const int y1 = clampInto(*std::max_element(ys, ys + 3), rect.y, rect.y + rect.height - 1);
  if (x1 < x0 || y1 < y0) return;
  const size_t box = static_cast<size_t>(x1 - x0 + 1) * static_cast<size_t>(y1 - y0 + 1);
  pixels.reserve(box);
  codes.reserve(box);
  weights.reserve(box);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      cv::Vec3f w;
      const int code = TriangleWeights(t, cv::Point2f(static_cast<float>(x), static_cast<float>(y)), w);
      if (code == -1) continue;
      pixels.emplace_back(x, y);
      codes.push_back(code);
      weights.push_back(w);
    }
}

// Only a capacity hint for the pair and triplet lists, which can still grow past it.
size_t MGP2::ReservedEntries() const {
  return static_cast<size_t>(static_cast<float>(cropRows_) * 2.8f * static_cast<float>(width_) + 0.5f);
}

// Builds a mesh that is dense in the band and sparser away from it. The band rows are set first,
// so they have already changed when this returns false, while the masks and tables have not.
bool MGP2::BuildMeshMasks() {
  const int c = cropRows_, W = width_;
  const float f = (c - 1) * 0.5f;
  const int a = static_cast<int>(static_cast<float>(height_) * bandAngle_ / -180.0f);
  const int g = (1 - a) / 2;
  // For c = 100 and g = 20, f is 49.5 and the band runs from row 30 to row 69, which is 40 rows
  // centred in the strip.
  const int top = static_cast<int>(f - static_cast<float>(g) + 1.0f);
  const int bottom = static_cast<int>(static_cast<float>(g) + f);
  bandTop_ = top;
  bandBottom_ = bottom;
  // The seam rows need a variable of both regions, the lower mesh rectangle
  // starts at c / 2 - 3, and the band must lie inside the strip.
  const int seamFirst = seamRect_.y, seamLast = seamRect_.y + seamRect_.height - 1;
  if (top < 0 || bottom >= c || seamFirst < top || seamLast > bottom || c / 2 - 3 < 0) return false;
  const int n = bottom + 1;
  // Indexed by distance p from the band's far edge: the upper region counts up from `bottom`, the
  // lower down from `top`. Entries left at step 1 make the band rows and the strip's outermost row
  // fully dense.
  rowSteps_.assign(n, 1);
  rowStarts_.assign(n, 0);
  // Since top is not negative here, N is at least 2 and o at least 1, so the modulo below never
  // divides by zero.
  const int q = top / 2, N = q + 2, o = N / 2;
  rowStartModulus_ = o;
  // Steps grow from both ends toward the middle. With top 30 and bottom 69, N is 17: p = 40 and p
  // = 68 get step 2, and both runs meet at p = 54 with step 16. The second write wins there,
  // giving start 0. The varying starts stagger the columns between rows.
  for (int i = 2; i <= N - 1; ++i) {
    const int j = (bottom - top + 1) + (i - 2), k = (bottom - 1) - (i - 2);
    rowSteps_[j] = i;
    rowSteps_[k] = i;
    rowStarts_[j] = (i - 2) % o;
    rowStarts_[k] = i % o;
  }
  for (auto& m : masks_) m = cv::Mat::zeros(c, W, CV_8UC1);
  for (int p = 0; p < n; ++p) {
    uint8_t* upper = masks_[0].ptr<uint8_t>(bottom - p);
    uint8_t* lower = (top + p < c) ? masks_[1].ptr<uint8_t>(top + p) : nullptr;  // odd c: one row below the strip
    for (int x = rowStarts_[p]; x < W; x += rowSteps_[p]) {
      upper[x] = 255;
      if (lower) lower[x] = 255;
    }
  }
  // The order matters: the triangulation reads the masks, and the edge collection needs both its
  // edge lists and the variable numbers.
  TriangulateRegions();
  BuildIndexMaps();
  CollectMeshEdges();
  return true;
}

// The alternative without triangles: each pixel of a region is a variable. A seam at row 50 of
// height 2 gives region 0 rows up to 51 and region 1 rows from 49, so rows 49 to 51 have a
// variable in both.
void MGP2::BuildGridMasks() {
  const int c = cropRows_, W = width_;
  const int s0 = seamRect_.y - 1, s1 = seamRect_.y + seamRect_.height - 1;
  for (auto& m : masks_) m = cv::Mat::zeros(c, W, CV_8UC1);
  masks_[0].rowRange(0, s1 + 1).setTo(255);
  masks_[1].rowRange(s0, c).setTo(255);
  BuildIndexMaps();
}

void MGP2::TriangulateRegions() {
  const int c = cropRows_, W = width_, half = c / 2;
  // The two meshes overlap around the middle row, so each extends past the half that
  // InterpolateOffsetMaps reads from it.
  meshRects_[0] = cv::Rect(0, 0, W, half + 2);
  meshRects_[1] = cv::Rect(0, half - 3, W, half + 2);
  std::vector<cv::Point> pixels;
  std::vector<int> codes;
  std::vector<cv::Vec3f> weights;
  for (int l = 0; l < 2; ++l) {
    const cv::Rect& rect = meshRects_[l];
    cv::Subdiv2D subdiv(rect);
    std::vector<cv::Point2f> points;
    for (int y = rect.y; y < std::min(rect.y + rect.height, c); ++y) {
      const uint8_t* m = masks_[l].ptr<uint8_t>(y);
      for (int x = 0; x < W; ++x)
        if (m[x]) points.emplace_back(static_cast<float>(x), static_cast<float>(y));
    }
    subdiv.insert(points);
    subdiv.getEdgeList(edgeLists_[l]);
    subdiv.getTriangleList(triangles_[l]);
    // A pixel that no triangle covers keeps zero weights and corner index 0, which is a valid read
    // and yields a zero offset.
    weightTables_[l] = cv::Mat::zeros(c, W, CV_32FC3);
    vertexTables_[l] = cv::Mat::zeros(c, W, CV_32SC3);
    for (const cv::Vec6f& t : triangles_[l]) {
      RasterizeTriangle(t, rect, pixels, codes, weights);
      // Corners are stored as linear indices y * W + x. The vertices were inserted at whole
      // coordinates, so the casts lose nothing.
      const cv::Vec3i corners(static_cast<int>(t[1]) * W + static_cast<int>(t[0]),
                              static_cast<int>(t[3]) * W + static_cast<int>(t[2]),
                              static_cast<int>(t[5]) * W + static_cast<int>(t[4]));
      for (size_t i = 0; i < pixels.size(); ++i) {
        if (pixels[i].y >= c) continue;
        // A pixel on a shared side is written by both triangles; the later one wins, with the same
        // linear weights on the side's two ends.
        vertexTables_[l].at<cv::Vec3i>(pixels[i]) = corners;
        weightTables_[l].at<cv::Vec3f>(pixels[i]) = weights[i];
      }
    }
  }
}

// Numbers both regions in one row-major sequence, so a pixel set in both masks gets two
// consecutive variables. Counting continues from the current variableCount_, which is not reset
// here.
void MGP2::BuildIndexMaps() {
  const int c = cropRows_, W = width_;
  for (auto& m : indexMaps_) m = cv::Mat(c, W, CV_32SC1, cv::Scalar(-1));
  for (int y = 0; y < c; ++y) {
    const uint8_t* m0 = masks_[0].ptr<uint8_t>(y);
    const uint8_t* m1 = masks_[1].ptr<uint8_t>(y);
    int32_t* i0 = indexMaps_[0].ptr<int32_t>(y);
    int32_t* i1 = indexMaps_[1].ptr<int32_t>(y);
    for (int x = 0; x < W; ++x) {
      if (m0[x]) i0[x] = variableCount_++;
      if (m1[x]) i1[x] = variableCount_++;
    }
  }
}

void MGP2::CollectMeshEdges() {
  edges_.clear();
  edges_.reserve(ReservedEntries());
  for (int l = 0; l < 2; ++l) {
    const cv::Rect& rect = meshRects_[l];
    auto inside = [&](int x, int y) {
      return x >= 0 && x <= rect.x + rect.width - 1 && y >= rect.y && y <= rect.y + rect.height - 1 &&
             y < cropRows_ && x < width_;
    };
    for (const cv::Vec4f& e : edgeLists_[l]) {
      const int x1 = RoundHalfUp(e[0]), y1 = RoundHalfUp(e[1]), x2 = RoundHalfUp(e[2]), y2 = RoundHalfUp(e[3]);
      // Subdiv2D can also list edges to the vertices of its own enclosing triangle; those lie far
      // outside the rectangle and must not reach the index map.
      if (!inside(x1, y1) || !inside(x2, y2)) continue;
      const int32_t a = indexMaps_[l].at<int32_t>(y1, x1), b = indexMaps_[l].at<int32_t>(y2, x2);
      if (a < 0 || b < 0) continue;
      edges_.emplace_back(a, b);
    }
  }
}

// Each pair becomes a row of G holding w * (u_a - u_b), and the stored matrix is the normal form
// G^T G. With w = 0.5 a pair adds 0.25 to two diagonal entries and -0.25 to the two that couple
// them. A pair listed twice counts twice.
void MGP2::BuildSmoothness(const std::vector<std::pair<int32_t, int32_t>>& pairs) {
  std::vector<Eigen::Triplet<float, int>> entries;
  entries.reserve(std::max(ReservedEntries(), 2 * pairs.size()));
  int row = 0;
  for (const auto& [a, b] : pairs) {
    entries.emplace_back(row, a, smoothnessWeight_);
    entries.emplace_back(row, b, -smoothnessWeight_);
    ++row;
  }
  SparseMatrix G(row, variableCount_);
  G.setFromTriplets(entries.begin(), entries.end());
  smoothness_ = SparseMatrix(G.transpose() * G);
}

void MGP2::BuildMeshSmoothness() { BuildSmoothness(edges_); }

// Links each variable to its right and lower neighbours within its own region; no pair joins the
// two regions.
void MGP2::BuildGridSmoothness() {
  const int c = cropRows_, W = width_;
  std::vector<std::pair<int32_t, int32_t>> pairs;
  pairs.reserve(ReservedEntries());
  for (int l = 0; l < 2; ++l) {
    const cv::Mat& m = masks_[l];
    const cv::Mat& idx = indexMaps_[l];
    auto set = [&](int r, int x) { return m.at<uint8_t>(r, x) != 0; };
    auto id = [&](int r, int x) { return idx.at<int32_t>(r, x); };
    for (int r = 0; r + 1 < c; ++r)
      for (int x = 0; x + 1 < W; ++x) {
        if (!set(r, x)) continue;
        if (set(r + 1, x)) pairs.emplace_back(id(r, x), id(r + 1, x));
        if (set(r, x + 1)) pairs.emplace_back(id(r, x), id(r, x + 1));
      }
    // The main loop stops before the last column and row, so their inner links are added here. A
    // full 3 x 3 region gets 8 pairs above and 2 + 2 here, 12 in all.
    for (int r = 0; r + 1 < c; ++r)
      if (set(r, W - 1) && set(r + 1, W - 1)) pairs.emplace_back(id(r, W - 1), id(r + 1, W - 1));
    for (int x = 0; x + 1 < W; ++x)
      if (set(c - 1, x) && set(c - 1, x + 1)) pairs.emplace_back(id(c - 1, x), id(c - 1, x + 1));
  }
  BuildSmoothness(pairs);
}

// The solution interleaves three values per variable, so variable 4 occupies entries 12 to 14.
// This must run before InterpolateOffsetMaps, which reads the vertex values written here and
// replaces the zeros between them.
void MGP2::ScatterSolution() {
  const int c = cropRows_, W = width_;
  for (int l = 0; l < 2; ++l) {
    offsetMaps_[l].create(c, W, CV_32FC3);
    forRange(cv::Range(0, c), [&, l](const cv::Range& rows) {
      for (int r = rows.start; r < rows.end; ++r) {
        const int32_t* idx = indexMaps_[l].ptr<int32_t>(r);
        cv::Vec3f* out = offsetMaps_[l].ptr<cv::Vec3f>(r);
        for (int x = 0; x < W; ++x)
          out[x] = idx[x] < 0 ? cv::Vec3f(0, 0, 0)
                              : cv::Vec3f(solution_[3 * idx[x]], solution_[3 * idx[x] + 1], solution_[3 * idx[x] + 2]);
      }
    });
  }
}

void MGP2::InterpolateOffsetMaps() {
  const int c = cropRows_, W = width_, half = c / 2;
  // Region 0 fills the upper half, region 1 the lower; vertices (mask set)
  // are read only, so rows may run in parallel.
  forRange(cv::Range(0, c), [&](const cv::Range& rows) {
    for (int r = rows.start; r < rows.end; ++r) {
      const int l = r < half ? 0 : 1;
      const uint8_t* m = masks_[l].ptr<uint8_t>(r);
      const cv::Vec3i* v = vertexTables_[l].ptr<cv::Vec3i>(r);
      const cv::Vec3f* w = weightTables_[l].ptr<cv::Vec3f>(r);
      // Corner indices count from the start of the map and may point to other rows, so the lookup
      // relies on the matrix being continuous, as `create` allocates it.
      const cv::Vec3f* map = offsetMaps_[l].ptr<cv::Vec3f>(0);
      cv::Vec3f* out = offsetMaps_[l].ptr<cv::Vec3f>(r);
      for (int x = 0; x < W; ++x) {
        if (m[x]) continue;
        out[x] = map[v[x][0]] * w[x][0] + map[v[x][1]] * w[x][1] + map[v[x][2]] * w[x][2];
      }
    }
  });
}

}  // namespace rir
