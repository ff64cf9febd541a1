/*
 * Estimates dense flow coarse to fine on half-size float images. A pyramid with steps of 0.9 is
 * walked from its smallest level up; at each level a forward and a backward raster sweep pass good
 * vectors between neighbours and nudge them down the cost gradient, with a median filter after
 * each sweep. The result of one level, enlarged and rescaled, starts the next. With a mask, the
 * previous flow supplies extra candidates and is blended back in where the mask is zero, both
 * between levels and at full size.
 */
#include "OpticalFlow/sweep_optical_flow.h"

#include <cmath>
#include <cstdlib>

#include <opencv2/imgproc.hpp>

#include "maps/bilinear_core.h"

namespace cor {
namespace {

using Vec2 = cv::Vec2f;

constexpr float kLevelScale = 0.9f;
constexpr float kStep = 0.001f;

// Bilinear sample of a float plane, both axes clamped; a NaN coordinate reads
// the first row or column.
struct Plane {
  // The view refers to the matrix's pixels, so the matrix has to outlive the Plane.
  bilinear::ImageView<float> view;
  explicit Plane(const cv::Mat& m) : view(bilinear::viewOf<float>(m, 1)) {}
  float at(float x, float y) const {
    if (std::isnan(x)) x = 0.0f;
    if (std::isnan(y)) y = 0.0f;
    float v;
    bilinear::sample<float, float, bilinear::Border::Clamp, bilinear::Border::Clamp,
                     bilinear::Coords::Pixel, bilinear::Sum::TopLeftFirst>(view, x, y, &v, 1);
    return v;
  }
};

// The channels are split because medianBlur does not accept two-channel images.
void medianEachChannel(cv::Mat& F) {
  cv::Mat ch[2];
  cv::split(F, ch);
  cv::medianBlur(ch[0], ch[0], 5);
  cv::medianBlur(ch[1], ch[1], 5);
  cv::merge(ch, 2, F);
}

// Read-only inputs of one pyramid level, held by reference or view; calcLevel keeps the matrices
// alive while it sweeps.
struct Level {
  const cv::Mat& I0;
  const cv::Mat& I0x;
  const cv::Mat& I0y;
  Plane I1, I1x, I1y;
  const cv::Mat& Fb;
  float width;

  // Cost of moving pixel (x, y) by d: mismatch of brightness and gradients, plus distance from the
  // blurred flow, plus a penalty on length. Vertical motion is penalised ten times as much as
  // horizontal: at width 100, d = (10, 0) adds 0.005 and d = (0, 10) adds 0.05.
  float cost(int x, int y, Vec2 d) const {
    const float px = static_cast<float>(x) + d[0];
    const float py = static_cast<float>(y) + d[1];
    const float i1 = I1.at(px, py), gx = I1x.at(px, py), gy = I1y.at(px, py);
    const float e0 = I0.at<float>(y, x) - i1;
    const float ex = I0x.at<float>(y, x) - gx;
    const float ey = I0y.at<float>(y, x) - gy;
    const float data = std::sqrt(0.005f * e0 * e0 + ex * ex + ey * ey);
    const Vec2 b = Fb.at<Vec2>(y, x);
    const float sx = b[0] - d[0], sy = b[1] - d[1];
    const float smooth = std::sqrt(sx * sx + sy * sy);
    return data + 0.001f * smooth + 0.5f * std::fabs(d[1]) / width +
           0.05f * std::fabs(d[0]) / width;
  }
};

// One raster sweep in place on F; dir +1 runs forward, −1 backward.
void sweep(const Level& L, cv::Mat& F, const cv::Mat& prev, int dir) {
  const int H = F.rows, W = F.cols;
  const bool hasPrev = !prev.empty();
  const int y0 = dir > 0 ? 0 : H - 1, y1 = dir > 0 ? H : -1;
  const int x0 = dir > 0 ? 0 : W - 1, x1 = dir > 0 ? W : -1;
  for (int y = y0; y != y1; y += dir) {
    Vec2* row = F.ptr<Vec2>(y);
    // Rows and columns behind the sweep already hold this sweep's results, so one good vector can
    // travel across the whole image in a single pass. The forward sweep carries it right and down,
    // the backward one left and up.
    const int ny = y - dir;  // the already visited row
    const bool rowNeighbour = ny >= 0 && ny < H;
    for (int x = x0; x != x1; x += dir) {
      Vec2 f = row[x];
      float e = L.cost(x, y, f);
      auto propose = [&](const Vec2& c) {
        const float ce = L.cost(x, y, c);
        // Strictly less, so on a tie the earlier candidate stays, beginning with the pixel's own
        // vector.
        if (ce < e) {
          e = ce;
          f = c;
        }
      };
      const int nx = x - dir;
      const bool colNeighbour = nx >= 0 && nx < W;
      if (hasPrev) propose(prev.at<Vec2>(y, x));
      if (colNeighbour) {
        propose(row[nx]);
        if (hasPrev) propose(prev.at<Vec2>(y, nx));
      }
      if (rowNeighbour) {
        propose(F.at<Vec2>(ny, x));
        if (hasPrev) propose(prev.at<Vec2>(ny, x));
      }
      // Forward differences around the winning vector; e is already its cost, so one extra
      // evaluation per axis is enough. The step taken is half the gradient and is not checked
      // against the cost again.
      const float gx = (L.cost(x, y, Vec2(f[0] + kStep, f[1])) - e) / kStep;
      const float gy = (L.cost(x, y, Vec2(f[0], f[1] + kStep)) - e) / kStep;
      row[x] = Vec2(f[0] - 0.5f * gx, f[1] - 0.5f * gy);
    }
  }
}

}  // namespace

// Fills F, which must already have I0's size, with whole-pixel offsets found by patch comparison.
// The hint picks the side searched: 1 right, 2 down, 3 left, 4 up, 5 all around.
void SweepOpticalFlow::initFlowBySearch(const cv::Mat& I0, const cv::Mat& I1, cv::Mat& F,
                                        int hint) {
  int cx0 = 0, cx1 = -1, cy0 = 0, cy1 = -1;  // window offsets, both ends included
  switch (hint) {
    case 1: cx0 = 0, cx1 = 5, cy0 = -1, cy1 = 1; break;
    case 2: cx0 = -1, cx1 = 1, cy0 = 0, cy1 = 5; break;
    case 3: cx0 = -5, cx1 = 0, cy0 = -1, cy1 = 1; break;
    case 4: cx0 = -1, cx1 = 1, cy0 = -5, cy1 = 0; break;
    case 5: cx0 = -5, cx1 = 4, cy0 = -5, cy1 = 4; break;
    // The initial bounds describe an empty window, so other hints leave the flow at zero.
    default: break;
  }
  const int H = I0.rows, W = I0.cols;
  cv::Mat S0, S1;
  cv::integral(I0, S0, CV_32F);
  cv::integral(I1, S1, CV_32F);
  // The last element of an integral image is the sum of all pixels; scaling I1 by the ratio evens
  // out a global brightness difference before patches are compared.
  const float ratio = S0.at<float>(H, W) / S1.at<float>(H, W);
  cv::Mat J = I1 * ratio;

  auto patchCost = [&](int x0, int y0, int x1, int y1) {
    float sum = 0.0f;
    int n = 0;
    for (int r = -2; r <= 2; ++r) {
      const int ya = y0 + r;
      // Patch pixels outside I0 are skipped while those outside I1 are clamped to its edge. The
      // centre is always inside I0, so n is at least 1.
      if (ya < 0 || ya >= H) continue;
      const int yb = std::min(std::max(y1 + r, 0), H - 1);
      const float* a = I0.ptr<float>(ya);
      const float* b = J.ptr<float>(yb);
      for (int c = -2; c <= 2; ++c) {
        const int xa = x0 + c;
        if (xa < 0 || xa >= W) continue;
        const int xb = std::min(std::max(x1 + c, 0), W - 1);
        sum += std::fabs(a[xa] - b[xb]);
        ++n;
      }
    }
    const int dx = x1 - x0, dy = y1 - y0;
    const float dist = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
    // Longer offsets must match better: (3, 4) has length 5 and doubles the mean difference.
    return (dist / 5.0f + 1.0f) * (sum / static_cast<float>(n));
  };

  for (int y = 0; y < H; ++y) {
    Vec2* out = F.ptr<Vec2>(y);
    for (int x = 0; x < W; ++x) {
      int bx = x, by = y;
      // Staying put gets a 20 % discount: if it costs 10, another position has to come in below 8.
      float c = patchCost(x, y, x, y) * 0.8f;
      for (int yy = y + cy0; yy <= y + cy1; ++yy) {
        if (yy < 0 || yy >= H) continue;
        for (int xx = x + cx0; xx <= x + cx1; ++xx) {
          if (xx < 0 || xx >= W) continue;
          const float cc = patchCost(x, y, xx, yy);
          if (cc < c) {
            c = cc;
            bx = xx;
            by = yy;
          }
        }
      }
      out[x] = Vec2(static_cast<float>(bx - x), static_cast<float>(by - y));
    }
  }
}

namespace {

void calcLevel(const cv::Mat& I0, const cv::Mat& I1, cv::Mat& F, const cv::Mat& prev, int hint) {
  cv::Mat g[4];
  const cv::Mat* src[4] = {&I0, &I0, &I1, &I1};
  for (int k = 0; k < 4; ++k) {
    const int dx = (k % 2 == 0) ? 1 : 0;
    // Even k gives the x derivative and odd k the y derivative, first for I0 and then for I1.
    // Aperture 1 is a plain difference without smoothing, which the small blur below adds.
    cv::Sobel(*src[k], g[k], -1, dx, 1 - dx, 1, 1.0, 0.0, cv::BORDER_REPLICATE);
    cv::GaussianBlur(g[k], g[k], cv::Size(3, 3), 0.5, 0.5, cv::BORDER_DEFAULT);
  }
  // Only the coarsest level arrives with an empty F; finer ones continue from the enlarged result.
  if (F.empty()) {
    F = cv::Mat::zeros(I0.size(), CV_32FC2);
    SweepOpticalFlow::initFlowBySearch(I0, I1, F, hint);
  }
  cv::Mat Fb;
  // Taken once before the sweeps, so the smoothness term keeps pulling toward the level's starting
  // flow while F changes.
  cv::GaussianBlur(F, Fb, cv::Size(15, 15), 8.0, 8.0, cv::BORDER_DEFAULT);
  const Level L{I0, g[0], g[1], Plane(I1), Plane(g[2]), Plane(g[3]), Fb,
                static_cast<float>(I0.cols)};
  sweep(L, F, prev, +1);
  medianEachChannel(F);
  sweep(L, F, prev, -1);
  medianEachChannel(F);
}

}  // namespace

// Level 0 is src itself, sharing its pixels. Sizes depend only on the size of src, so image, mask
// and flow pyramids built from equal sizes line up level by level.
std::vector<cv::Mat> SweepOpticalFlow::buildPyramid(const cv::Mat& src) {
  std::vector<cv::Mat> levels{src};
  while (levels.size() < 1000) {
    const cv::Mat& last = levels.back();
    const int h = static_cast<int>(static_cast<float>(last.rows) * kLevelScale + 0.5f);
    const int w = static_cast<int>(static_cast<float>(last.cols) * kLevelScale + 0.5f);
    // Both sides must stay above 24: a side of 27 gives 24.8, cut to 24, and the pyramid ends
    // before that level.
    if (h <= 24 || w <= 24) break;
    cv::Mat next;
    cv::resize(last, next, cv::Size(w, h), 0, 0, cv::INTER_LINEAR);
    levels.push_back(next);
  }
  return levels;
}

void SweepOpticalFlow::blendTowardPrevious(cv::Mat& F, const cv::Mat& P, const cv::Mat& M) {
  for (int y = 0; y < F.rows; ++y) {
    Vec2* f = F.ptr<Vec2>(y);
    const Vec2* p = P.ptr<Vec2>(y);
    const uchar* m = M.ptr<uchar>(y);
    for (int x = 0; x < F.cols; ++x) {
      // Any nonzero mask value takes the new vector in full. Elsewhere a previous 4 and a new 1
      // give 0.9 · 4 + 0.1 · 1 = 3.7.
      const float w = m[x] != 0 ? 1.0f : 0.1f;
      f[x][0] = (1.0f - w) * p[x][0] + w * f[x][0];
      f[x][1] = (1.0f - w) * p[x][1] + w * f[x][1];
    }
  }
}

void SweepOpticalFlow::calcBeforeFinalPull(const cv::Mat& I0, const cv::Mat& I1,
                                           const cv::Mat& flow, const cv::Mat& mask,
                                           cv::Mat& out) const {
  const int H = I0.rows, W = I0.cols;
  const cv::Size half(static_cast<int>(static_cast<float>(W) * 0.5f),
                      static_cast<int>(static_cast<float>(H) * 0.5f));
  cv::Mat A, B;
  cv::resize(I0, A, half, 0, 0, cv::INTER_CUBIC);
  cv::resize(I1, B, half, 0, 0, cv::INTER_CUBIC);
  A.convertTo(A, CV_32F, 1.0f / 255.0f);
  B.convertTo(B, CV_32F, 1.0f / 255.0f);
  const bool masked = !mask.empty();
  cv::Mat maskS, prevS;
  if (masked) {
    cv::resize(mask, maskS, half, 0, 0, cv::INTER_LINEAR);
    cv::resize(flow, prevS, half, 0, 0, cv::INTER_LINEAR);
    // Vectors are in pixels, so they shrink with the image: at height 240 the factor is 0.5 and a
    // 3 becomes 1.5.
    prevS *= static_cast<float>(half.height) / static_cast<float>(H);
  }
  cv::GaussianBlur(A, A, cv::Size(5, 5), 0.25, 0.25, cv::BORDER_DEFAULT);
  cv::GaussianBlur(B, B, cv::Size(5, 5), 0.25, 0.25, cv::BORDER_DEFAULT);
  const std::vector<cv::Mat> pyrA = buildPyramid(A);
  const std::vector<cv::Mat> pyrB = buildPyramid(B);
  const size_t N = pyrA.size();
  // Without a mask these stay N empty matrices, which keeps the indexing below valid and tells the
  // sweep and the blend that there is no previous flow.
  std::vector<cv::Mat> prevPyr(N), maskPyr(N);
  if (masked) {
    prevPyr = buildPyramid(prevS);
    // Resizing changes the grid but not the vector lengths. With 120 rows at level 0 and 108 at
    // level 1, the 1.5 becomes 1.35. Level 0 was scaled above.
    for (size_t k = 1; k < prevPyr.size(); ++k) {
      prevPyr[k] *= static_cast<float>(prevPyr[k].rows) / static_cast<float>(prevPyr[0].rows);
    }
    maskPyr = buildPyramid(maskS);
  }
  cv::Mat F;
  for (size_t k = N; k-- > 0;) {
    calcLevel(pyrA[k], pyrB[k], F, prevPyr[k], directionHint_);
    if (k > 0) {
      cv::resize(F, F, pyrA[k - 1].size(), 0, 0, cv::INTER_CUBIC);
      // Lengths grow with the level size, by 1 / 0.9 per step.
      F *= 1.0f / kLevelScale;
      if (!maskPyr[k - 1].empty()) blendTowardPrevious(F, prevPyr[k - 1], maskPyr[k - 1]);
    }
  }
  cv::resize(F, F, cv::Size(W, H), 0, 0, cv::INTER_LINEAR);
  // Back from half size to full size, so the vectors double.
  F *= 2.0;
  cv::GaussianBlur(F, out, cv::Size(3, 3), 1.0, 1.0, cv::BORDER_DEFAULT);
}

void SweepOpticalFlow::calc(const cv::Mat& I0, const cv::Mat& I1, cv::Mat& flow,
                            const cv::Mat& mask) const {
  if (mask.empty()) {
    calcBeforeFinalPull(I0, I1, cv::Mat(), mask, flow);
    return;
  }
  // The solver writes its result into flow, so the previous field has to be copied first; it is
  // needed again for the last blend.
  const cv::Mat prevFull = flow.clone();
  calcBeforeFinalPull(I0, I1, prevFull, mask, flow);
  blendTowardPrevious(flow, prevFull, mask);
}

}  // namespace cor
