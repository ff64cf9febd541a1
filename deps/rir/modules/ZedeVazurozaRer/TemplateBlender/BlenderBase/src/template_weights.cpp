// Template blender: blend weights, coverage index, seam frame and fade map.
#include <algorithm>
#include <array>
#include <cmath>

#include "TemplateBlender/TemplateBlenderImpl.h"
#include "maps/angle_wrap.h"
#include "maps/ramp_reach.h"
#include "maps/rotation.h"
#include "maps/row_bands.h"

namespace cor {

namespace {

// Computes the blend weights of the lenses over the template, a byte per pixel telling which
// lenses have weight there, and a fade map. buildWeights drives the work: it finds the seam frame,
// ramps the left weight, derives the right one from it and then records the coverage. Both
// left-weight builders go through weightPass and differ only in the ramp's half-width. leftWeight,
// rightWeight and lensWeights are views of the first weight set, so writing one changes the
// others. buildMaps has to run first, since directionMap and lensRects come from it.
bool isOneOf(int v, std::initializer_list<int> list) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

bool hasSeamFrame(int type) { return isOneOf(type, {33, 38, 39, 40, 41, 42}); }

bool narrowsAtNadir(int type) {
  return isOneOf(type, {13, 17, 19, 24, 27, 29, 33, 38, 39, 40, 41, 42});
}

// Reads nine consecutive floats row by row, so M has to be a continuous 3 by 3 CV_32F matrix.
cv::Vec3f mul(const cv::Mat& M, const cv::Vec3f& v) {
  const float* m = M.ptr<float>(0);
  return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
          m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

cv::Vec3f unit(const cv::Vec3f& v) { return cv::normalize(v); }

// The parts of a weight build shared by both builders.
struct WeightGeometry {
  // Half of the requested blend width, in degrees.
  float blendAngle;
  // The half-width reached at the lower pole; equal to blendAngle for lens types that do not
  // narrow.
  float minBlendAngle;
  float indexAngle;
  // Ramp axes for the azimuth halves from 180 to 360 and from 0 to 180. With two lenses they
  // coincide.
  cv::Vec3f e0, e1;
  float T[9];
  bool turned;
};

// The ramp of one half: 1 up to 90 − a, down to 0 at 90 + a; untouched beyond.
inline void rampInto(float& element, const cv::Vec3f& v, const cv::Vec3f& axis, float a) {
  // A unit direction on the axis can round a hair past 1: acos would give NaN.
  const float c = std::clamp(-(v.dot(axis)), -1.0f, 1.0f);
  const float theta = static_cast<float>(std::acos(c) * 180.0 / M_PI);
  // With a = 10 the weight is 1 at 80 degrees, 0.5 at 90 and 0 at 100. With a = 0 any angle in
  // range takes the first branch, so the division by zero is not reached.
  if (theta >= 0.0f && theta <= 90.0f + a) {
    element = theta <= 90.0f - a ? 1.0f : 1.0f - (theta - (90.0f - a)) / (2.0f * a);
  }
}

// Overwrites the first and last row with their inner neighbours; fewer than three rows are left
// alone.
void copyEdgeRows(cv::Mat& left) {
  if (left.rows < 3) return;
  left.row(1).copyTo(left.row(0));
  left.row(left.rows - 2).copyTo(left.row(left.rows - 1));
}

}  // namespace

// Besides filling g, this lowers b.blendAngleCap, which later builds inherit: after a width of 20,
// a width of 40 still has a cap of 10, and a narrowing lens gets a minimum of 5.
static WeightGeometry weightGeometry(TemplateBlenderImpl& b, float width, int lensIndex) {
  WeightGeometry g;
  g.blendAngle = width * 0.5f;
  b.blendAngleCap = std::min(b.blendAngleCap, g.blendAngle);
  g.minBlendAngle = g.blendAngle;
  if (!b.lensTypes.empty() && narrowsAtNadir(b.lensTypes[0])) g.minBlendAngle = b.blendAngleCap * 0.5f;
  const float step = 360.0f / static_cast<float>(std::max(b.lensCount, 1));
  g.indexAngle = static_cast<float>(lensIndex) * step;
  float E0[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, E1[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // Spreads the axes about indexAngle by what a lens sector lacks to a half circle: 0 for two
  // lenses, 30 degrees either way for three.
  rotateZ(g.indexAngle + (180.0f - step) / 2.0f, E0);
  rotateZ(g.indexAngle - (180.0f - step) / 2.0f, E1);
  g.e0 = {E0[0], E0[1], E0[2]};
  g.e1 = {E1[0], E1[1], E1[2]};
  const float I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::copy(I, I + 9, g.T);
  g.turned = b.alternativeWeights;
  if (g.turned) rotateX(90.0f, g.T);
  return g;
}

// The widest a of the pass: the blend angle, narrowed by (a − min) z on the
// lower half.
static float widestNarrowed(const WeightGeometry& g) { return widestRamp(g.blendAngle, g.minBlendAngle); }

// Direction of template point (i, j) in the weight frame.
static inline cv::Vec3f weightDirection(const TemplateBlenderImpl& b, const cv::Mat& frame,
                                        const WeightGeometry& g, int i, int j) {
  float d[3];
  b.directionMap.at(i, j, d);
  cv::Vec3f v(d[0], d[1], d[2]);
  // The seam frame is applied before T; an empty frame means the template axes are used as they
  // are.
  if (!frame.empty()) v = mul(frame, v);
  if (g.turned) {
    const float* T = g.T;
    v = cv::Vec3f(T[0] * v[0] + T[1] * v[1] + T[2] * v[2], T[3] * v[0] + T[4] * v[1] + T[5] * v[2],
                  T[6] * v[0] + T[7] * v[1] + T[8] * v[2]);
  }
  return v;
}

// The azimuth of a direction in the weight frame.
static inline float weightAzimuth(const WeightGeometry& g, const cv::Vec3f& v) {
  return static_cast<float>(
      wrapPeriod(std::atan2(v[1], v[0]) * 180.0 / M_PI + 360.0 + g.indexAngle, 360.0));
}

// The pass both builders run: per template point the direction in the weight
// frame, the half by its azimuth and the ramp of that half, its half-width from
// halfWidths(v, a) (a: the width narrowed towards the lower pole), none wider
// than widest.
template <class HalfWidths>
static void weightPass(TemplateBlenderImpl& b, cv::Mat& left, const cv::Mat& frame,
                       const WeightGeometry& g, int bandCount, float widest, HalfWidths&& halfWidths) {
  const int H = std::min(left.rows, b.directionMap.rows()),
            W = std::min(left.cols, b.directionMap.cols());
  // The dot product beyond which even the widest ramp leaves a pixel untouched.
  const float beyond = rampReachDot(widest);
  runRowBandsOnPool(*b.threadPool, RowSplit::Ceiling, bandCount, H, [&](int first, int end) {
    for (int i = first; i < std::min(end, H); ++i) {
      float* row = left.ptr<float>(i);
      for (int j = 0; j < W; ++j) {
        const cv::Vec3f v = weightDirection(b, frame, g, i, j);
        // Skips the costly angles where neither ramp reaches. The angle is measured from the
        // negated axis, so with a widest of 10 a dot above about 0.174 lies past 100 degrees. Too
        // small a widest would drop pixels from the ramp.
        if (v.dot(g.e0) > beyond && v.dot(g.e1) > beyond) continue;
        const float az = weightAzimuth(g, v);
        float a = g.blendAngle;
        // Shrinks linearly with depth: from 20 with a minimum of 5, z = -0.5 gives 12.5 and z = -1
        // gives 5.
        if (v[2] < 0.0f) a = a + (a - g.minBlendAngle) * v[2];
        const std::array<float, 2> band = halfWidths(v, a);
        // 360 is included because the cast to float can round an azimuth just below it up.
        if (az >= 180.0f && az <= 360.0f) {
          rampInto(row[j], v, g.e0, band[0]);
        } else if (az >= 0.0f && az < 180.0f) {
          rampInto(row[j], v, g.e1, band[1]);
        }
      }
    }
  });
  // Comes after the pass, which also writes the edge rows.
  copyEdgeRows(left);
}

// Uses the same half-width for both halves. The caller has to zero left beforehand, since pixels
// past the ramp are not written.
void TemplateBlenderImpl::computeLeftWeight(cv::Mat& left, const cv::Mat& frame, float width,
                                            int lensIndex, int bandCount) {
  const WeightGeometry g = weightGeometry(*this, width, lensIndex);
  weightPass(*this, left, frame, g, bandCount, widestNarrowed(g),
             [](const cv::Vec3f&, float a) { return std::array<float, 2>{a, a}; });
}

// Like computeLeftWeight, but between sZ and eZ the half-width drops to angle where that is
// smaller. Index 0 serves the e0 half and index 1 the e1 half, so each can have its own z range;
// an empty range changes nothing.
void TemplateBlenderImpl::computeLeftWeightBanded(cv::Mat& left, const cv::Mat& frame, float width,
                                                  float angle, float sZ0, float eZ0, float sZ1,
                                                  float eZ1, int lensIndex, int bandCount) {
  const WeightGeometry g = weightGeometry(*this, width, lensIndex);
  const float sZ[2] = {sZ0, sZ1}, eZ[2] = {eZ0, eZ1};
  float sZp[2], eZp[2], sA[2], eA[2];
  for (int k = 0; k < 2; ++k) {
    // The first tenth of the range eases in: -0.669 to 0.669 starts the full effect at -0.535. If
    // both halves start at the same z, there is no easing at the start.
    sZp[k] = sZ0 == sZ1 ? sZ[k] : static_cast<float>(sZ[k] + 0.1 * (double(eZ[k]) - sZ[k]));
    eZp[k] = static_cast<float>(eZ[k] - 0.1 * (double(eZ[k]) - sZ[k]));
    // The half-width the plain ramp has at the range's ends, so the easing joins it without a
    // step.
    sA[k] = sZ[k] < 0.0f ? g.blendAngle + (g.blendAngle - g.minBlendAngle) * sZ[k] : g.blendAngle;
    eA[k] = eZ[k] < 0.0f ? g.blendAngle + (g.blendAngle - g.minBlendAngle) * eZ[k] : g.blendAngle;
  }
  // A band is a, or between the angle and eA or sA where the angle is the smaller.
  const float widest = std::max({widestNarrowed(g), eA[0], eA[1], sA[0], sA[1]});
  weightPass(*this, left, frame, g, bandCount, widest, [&](const cv::Vec3f& v, float a) {
    std::array<float, 2> band = {a, a};
    const float z = v[2];
    for (int k = 0; k < 2; ++k) {
      if (eZp[k] < z && z < eZ[k] && angle < eA[k]) {
        // Midway between eZp and eZ, an angle of 4 and an eA of 20 give 12. The strict comparisons
        // keep the divisor above zero.
        band[k] = angle + (eA[k] - angle) * (z - eZp[k]) / (eZ[k] - eZp[k]);
      } else if (sZ[k] < z && z < sZp[k] && angle < sA[k]) {
        band[k] = angle + (sA[k] - angle) * (sZp[k] - z) / (sZp[k] - sZ[k]);
      } else if (sZp[k] < z && z < eZp[k] && angle < band[k]) {
        band[k] = angle;
      }
    }
    return band;
  });
}

// Finds axes in which x runs along the difference of the two lens axes and z is as close to
// template z as that allows.
void TemplateBlenderImpl::computeSeamFrame(cv::Mat& frame) {
  const std::array<float, 9> q = lensRotation(0, true);
  const std::array<float, 9> pm = lensRotation(1, false);
  // The inverse turns lens directions into template directions, so applying it to z gives the
  // lens's optical axis.
  const cv::Mat Q = cv::Mat(3, 3, CV_32F, const_cast<float*>(q.data())).inv();
  const cv::Mat P = cv::Mat(3, 3, CV_32F, const_cast<float*>(pm.data())).inv();
  const cv::Vec3f z(0, 0, 1);
  const cv::Vec3f N = unit(mul(Q, z)), L = unit(mul(P, z));
  cv::Vec3f p, J, K;
  // Within about 0.8 degrees of parallel or opposite, the cross product of the axes is too short
  // to give a direction, so the axes of lens 0 are used.
  if (1.0f - std::fabs(N.dot(L)) < 0.0001f) {
    p = unit(-mul(Q, cv::Vec3f(1, 0, 0)));
    J = unit(mul(Q, cv::Vec3f(0, 1, 0)));
    K = unit(J.cross(p));
  } else {
    const cv::Vec3f o = unit(N + L);
    const cv::Vec3f s = unit(N.cross(L));
    const cv::Vec3f r = unit(s.cross(o));
    // Crossing with r twice leaves the part of z perpendicular to r, with its sign reversed; the
    // next check turns it upwards.
    const cv::Vec3f h = r.cross(z);
    p = r.cross(h);
    if (p.dot(z) < 0.0f) p = -p;
    J = r.cross(p);
    if (J.dot(cv::Vec3f(0, 1, 0)) < 0.0f) J = -J;
    J = unit(J);
    p = unit(p);
    K = unit(J.cross(p));
  }
  cv::Mat cols(3, 3, CV_32F);
  for (int r = 0; r < 3; ++r) {
    cols.at<float>(r, 0) = K[r];
    cols.at<float>(r, 1) = J[r];
    cols.at<float>(r, 2) = p[r];
  }
  // K, J and p are the columns, so the inverse expresses a template direction in those axes.
  frame = cols.inv();
}

// Sets bit k where block k has a positive weight, so a pixel with weight from lenses 0 and 1 holds
// 3. The blocks have to share the size of the first.
void TemplateBlenderImpl::buildCoverageIndex(const std::vector<cv::Mat>& blocks, cv::Mat& index,
                                             int bandCount) {
  if (blocks.empty()) return;
  const int rows = blocks[0].rows, cols = blocks[0].cols;
  // A matching index keeps its buffer, so other headers on it, such as the one in
  // coverageIndexSets, see the result.
  if (index.rows != rows || index.cols != cols || index.type() != CV_8U) index.create(rows, cols, CV_8U);
  index.setTo(0);
  // One byte has room for eight lenses.
  const int n = std::min<int>(static_cast<int>(blocks.size()), 8);
  runRowBandsOnPool(*threadPool, RowSplit::Ceiling, bandCount, rows, [&](int first, int end) {
    for (int i = first; i < std::min(end, rows); ++i) {
      unsigned char* out = index.ptr<unsigned char>(i);
      for (int k = 0; k < n; ++k) {
        const float* w = blocks[k].ptr<float>(i);
        for (int j = 0; j < cols; ++j) {
          if (w[j] > 0.0f) out[j] = static_cast<unsigned char>(out[j] | (1u << k));
        }
      }
    }
  });
}

void TemplateBlenderImpl::buildWeights(int mode, float width) {
  const int W = templateWidth, H = templateHeight;
  const int type0 = lensTypes.empty() ? 0 : lensTypes[0];
  cv::Mat frame;
  if (hasSeamFrame(type0) && lensCount >= 2) computeSeamFrame(frame);
  // Type 33 keeps a second set with a different band; the others have one.
  const size_t sets = type0 == 33 ? 2 : 1;
  weightSets.assign(sets, cv::Mat());
  coverageIndexSets.assign(sets, cv::Mat());
  for (size_t s = 0; s < sets; ++s) {
    weightSets[s] = cv::Mat(lensCount * H, W, CV_32F);
    // The new matrix holds arbitrary values, and the weight pass leaves pixels beyond the ramp as
    // they are.
    zeroBytesOnPool(*threadPool, weightSets[s].data, weightSets[s].total() * sizeof(float), blendBandCount());
    coverageIndexSets[s] = cv::Mat::zeros(H, W, CV_8U);
  }
  weightSetIndex = 0;
  lensWeights = weightSets[0];
  coverageIndex = coverageIndexSets[0];
  const bool two = lensRects.size() >= 2;
  auto blocksOf = [&](const cv::Mat& set) {
    std::vector<cv::Mat> b;
    for (int k = 0; k < lensCount; ++k) b.push_back(set(lensRects[k]));
    return b;
  };
  auto pair = [&](cv::Mat& left, cv::Mat& right) {
    if (mode == 0) {
      if (two) {
        // right is a view of the second block and already matches in size and type, so the
        // complement lands in the weight set: 0.3 on the left gives 0.7.
        cv::subtract(cv::Scalar(1.0), left, right);
      } else {
        right = 1.0 - left;
      }
    } else if (two) {
      cv::subtract(cv::Scalar(1.0), left, right);
      right.copyTo(left);
    }
  };
  leftWeight = lensWeights(lensRects[0]);
  if (two) rightWeight = lensWeights(lensRects[1]);
  const float sin80 = std::sin(1.3962634f);
  if (alternativeWeights || type0 == 41 || type0 == 42) {
    // Limits the narrower angle to z below -0.985, the 10 degrees around the lower pole. Equal
    // starts mean no easing at the pole itself.
    computeLeftWeightBanded(leftWeight, frame, width, specificAngle, -1.0f, -sin80, -1.0f, -sin80,
                            1, 8);
  } else {
    computeLeftWeight(leftWeight, frame, width, 1, 8);
  }
  pair(leftWeight, rightWeight);
  // Has to follow pair, since it reads the right block too.
  buildCoverageIndex(blocksOf(lensWeights), coverageIndex, 6);
  if (type0 == 33) {
    if (alternativeWeights) {
      weightSets[1] = weightSets[0];
      // Set 1 shares set 0's weights, so it shares their coverage too.
      coverageIndexSets[1] = coverageIndexSets[0];
    } else {
      cv::Mat left1 = weightSets[1](lensRects[0]);
      cv::Mat right1 = two ? weightSets[1](lensRects[1]) : cv::Mat();
      const float sin42 = std::sin(0.7330383f);
      // The first half gets an empty range and keeps the plain ramp; the second is narrowed within
      // 42 degrees of the horizon.
      computeLeftWeightBanded(left1, frame, width, specificAngle, 0.0f, 0.0f, -sin42, sin42, 1, 8);
      pair(left1, right1);
      buildCoverageIndex(blocksOf(weightSets[1]), coverageIndexSets[1], 6);
    }
  }
}

// Fades by the angle from -X: 1 up to 72 degrees, then an S-curve down to 0 at 90. Only the middle
// half of the columns faces that way; the rest stays zero.
void TemplateBlenderImpl::buildFadeMap() {
  const int W = templateWidth, H = templateHeight;
  fadeMap = cv::Mat::zeros(H, W, CV_32F);
  DirectionRows directionRows(directionMap);
  for (int i = 0; i < H; ++i) {
    float* row = fadeMap.ptr<float>(i);
    const float* d = directionRows(i);
    for (int j = W / 4; j < W * 3 / 4; ++j) {
      // In quarter turns: 0 on the axis, 1 at 90 degrees. A t of 0.9 gives s = 0.5 and a fade of
      // 0.5; 0.95 gives about 0.088.
      const float t = static_cast<float>(std::acos(-d[3 * j]) * 2.0 / M_PI);
      const float s = t <= 0.8f ? 1.0f : 1.0f - (t - 0.8f) / 0.19999999f;
      row[j] = s <= 0.5f ? static_cast<float>(0.5 * std::pow(2.0 * s, 2.5))
                         : static_cast<float>(1.0 - 0.5 * std::pow(2.0 * (1.0 - s), 2.5));
    }
  }
}

// Combines the bits of the four pixels around the point, or gives 0 before an index is built. Rows
// clamp, while a column outside the range becomes 0, so half a pixel past the last column pairs it
// with the first.
int TemplateBlenderImpl::coverageAt(float x, float y) const {
  if (coverageIndex.empty()) return 0;
  const int rows = coverageIndex.rows, cols = coverageIndex.cols;
  const int r0 = std::clamp(static_cast<int>(y), 0, rows - 1);
  const int r1 = std::clamp(static_cast<int>(y + 1), 0, rows - 1);
  int c0 = static_cast<int>(x);
  if (c0 < 0 || c0 >= cols) c0 = 0;
  int c1 = static_cast<int>(x + 1);
  if (c1 < 0 || c1 >= cols) c1 = 0;
  const auto at = [&](int r, int c) { return coverageIndex.at<unsigned char>(r, c); };
  return at(r0, c0) | at(r0, c1) | at(r1, c0) | at(r1, c1);
}

}  // namespace cor
