// The panorama template's directions as column and row tables.
#include "maps/direction_grid.h"

#include <cmath>

#include "maps/bilinear_core.h"

namespace cor {

namespace {
constexpr float kTwoPi = 6.2831855f;
}  // namespace

DirectionGrid::DirectionGrid(int W, int H) {
  // Leaves t_ null, which toMat turns into an empty Mat; row and sample dereference t_ unchecked
  // and need a grid with both sizes at least 1.
  if (W < 1 || H < 1) return;
  auto t = std::make_shared<Tables>();
  t->W = W;
  t->H = H;
  t->cosPhi.resize(static_cast<size_t>(W));
  t->sinPhi.resize(static_cast<size_t>(W));
  t->sinTheta.resize(static_cast<size_t>(H));
  t->cosTheta.resize(static_cast<size_t>(H));
  for (int j = 0; j < W; ++j) {
    // The angle falls from a full turn and stops one step short of 0: W = 4 gives 2π, 3π/2, π,
    // π/2. A column W would repeat column 0, which is why sample can wrap.
    const float phi = kTwoPi - static_cast<float>(j) * kTwoPi / static_cast<float>(W);
    t->cosPhi[static_cast<size_t>(j)] = std::cos(phi);
    t->sinPhi[static_cast<size_t>(j)] = std::sin(phi);
  }
  for (int i = 0; i < H; ++i) {
    // Dividing by H - 1 includes both poles: H = 3 gives 0, π/2 and π.
    const float theta = static_cast<float>(i * M_PI / (H - 1));
    t->sinTheta[static_cast<size_t>(i)] = std::sin(theta);
    t->cosTheta[static_cast<size_t>(i)] = std::cos(theta);
  }
  t_ = std::move(t);
}

void DirectionGrid::row(int i, float* d) const {
  const Tables& t = *t_;
  const float st = t.sinTheta[static_cast<size_t>(i)], ct = t.cosTheta[static_cast<size_t>(i)];
  for (int j = 0; j < t.W; ++j) {
    d[3 * j] = t.cosPhi[static_cast<size_t>(j)] * st;
    d[3 * j + 1] = t.sinPhi[static_cast<size_t>(j)] * st;
    d[3 * j + 2] = ct;
  }
}

// Blends the four surrounding grid directions, wrapping columns and clamping rows at the poles.
// The blend is not rescaled to unit length here.
void DirectionGrid::sample(float x, float y, float* d) const {
  using namespace bilinear;
  const AxisCell cx = resolveAxis<Border::Wrap>(x, t_->W);
  const AxisCell cy = resolveAxis<Border::Clamp>(y, t_->H);
  float tl[3], tr[3], bl[3], br[3];
  at(cy.i0, cx.i0, tl);
  at(cy.i0, cx.i1, tr);
  at(cy.i1, cx.i0, bl);
  at(cy.i1, cx.i1, br);
  interpolate<Sum::TopRightFirst>(tl, tr, bl, br, cornerWeights(cx.a, cy.a), d, 3);
}

cv::Mat DirectionGrid::toMat() const {
  cv::Mat m;
  if (!t_) return m;
  m.create(t_->H, t_->W, CV_32FC3);
  for (int i = 0; i < t_->H; ++i) row(i, m.ptr<float>(i));
  return m;
}

}  // namespace cor
