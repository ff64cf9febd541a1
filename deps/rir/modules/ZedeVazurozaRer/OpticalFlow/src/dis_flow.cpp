/*
 * Computes dense optical flow between two 8-bit grey images by inverse patch search over an image
 * pyramid. calcImpl builds the pyramids and walks from the coarsest level to the finest. At each
 * level the patch search reads the dense field Ux, Uy and leaves one vector per patch in Sx, Sy;
 * densification turns these back into Ux, Uy; optional refinement and mask blending follow, and
 * the field is enlarged for the next level. The parallel bodies read level size, grid width and
 * tensor sums from the owning object, so one object can serve only one calc at a time.
 */
#include "OpticalFlow/dis_flow.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace cv {
namespace corOptflow {
namespace {

constexpr const char* kCalcName = "cv::corOptflow::DISOpticalFlowImpl::calc";
constexpr int kRefinerCount = 10;

// Raises a cv::Exception that carries the failed expression and names calc, even when the check
// sits in a helper such as checkRange. The do-while makes it act as one statement after an if.
#define COR_DIS_CHECK(expr)                                                       \
  do {                                                                            \
    if (!(expr)) cv::error(cv::Error::StsAssert, #expr, kCalcName, __FILE__, __LINE__); \
  } while (0)

inline float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

// Settings persist between calls. Each calc sizes the buffers again and reuses memory where the
// size still fits; collectGarbage frees them, and the next calc builds them anew.
class DISOpticalFlowImpl final : public DISOpticalFlow {
 public:
  DISOpticalFlowImpl();
  ~DISOpticalFlowImpl() override = default;

  void calc(InputArray I0, InputArray I1, InputOutputArray flow) override;
  void calc(InputArray I0, InputArray I1, InputOutputArray flow, InputArray mask) override;
  void collectGarbage() override;

  int getFinestScale() const override { return finest_scale; }
  void setFinestScale(int val) override { finest_scale = val; }
  int getPatchSize() const override { return patch_size; }
  void setPatchSize(int val) override { patch_size = val; }
  int getPatchStride() const override { return patch_stride; }
  void setPatchStride(int val) override { patch_stride = val; }
  int getGradientDescentIterations() const override { return grad_descent_iter; }
  void setGradientDescentIterations(int val) override { grad_descent_iter = val; }
  int getVariationalRefinementIterations() const override { return variational_refinement_iter; }
  void setVariationalRefinementIterations(int val) override { variational_refinement_iter = val; }
  float getVariationalRefinementAlpha() const override { return variational_refinement_alpha; }
  void setVariationalRefinementAlpha(float val) override { variational_refinement_alpha = val; }
  float getVariationalRefinementDelta() const override { return variational_refinement_delta; }
  void setVariationalRefinementDelta(float val) override { variational_refinement_delta = val; }
  float getVariationalRefinementGamma() const override { return variational_refinement_gamma; }
  void setVariationalRefinementGamma(float val) override { variational_refinement_gamma = val; }
  bool getUseMeanNormalization() const override { return use_mean_normalization; }
  void setUseMeanNormalization(bool val) override { use_mean_normalization = val; }
  bool getUseSpatialPropagation() const override { return use_spatial_propagation; }
  void setUseSpatialPropagation(bool val) override { use_spatial_propagation = val; }

 private:
  // Parameters.
  int finest_scale = 2;
  // Set by each calc from the image width. Only the levels from finest_scale to coarsest_scale are
  // processed.
  int coarsest_scale = 0;
  int patch_size = 8;
  int patch_stride = 4;
  int grad_descent_iter = 16;
  int variational_refinement_iter = 5;
  float variational_refinement_alpha = 20.f;
  float variational_refinement_gamma = 10.f;
  float variational_refinement_delta = 5.f;
  bool use_mean_normalization = true;
  bool use_spatial_propagation = true;
  // Width of the replicated edge around each I1 level. It must be at least patch_size, which
  // checkRange enforces, so that a patch hanging over the edge still reads inside the buffer.
  int border_size = 16;

  // The level being processed.
  int w = 0, h = 0;
  // Patches per grid row and per grid column. ws is also the row step of Sx, Sy and the tensor
  // buffers, whatever the width of their Mat.
  int ws = 0, hs = 0;

  // Buffers kept between calls.
  std::vector<Mat_<uchar>> I0s, I1s, I1s_ext;
  std::vector<Mat_<short>> I0xs, I0ys;
  std::vector<Mat_<float>> Ux, Uy;
  // The caller's flow scaled to each level. Being empty is the signal that no flow was given,
  // which the patch search tests.
  std::vector<Mat_<float>> initial_Ux, initial_Uy;
  Mat_<Vec2f> U;
  Mat_<float> Sx, Sy;
  Mat_<float> I0xx_buf, I0yy_buf, I0xy_buf, I0x_buf, I0y_buf;
  // Results of the horizontal pass: one row per pixel row, one entry per patch column.
  Mat_<float> I0xx_buf_aux, I0yy_buf_aux, I0xy_buf_aux, I0x_buf_aux, I0y_buf_aux;
  // Indexed by pyramid level, so the coarsest level must stay below kRefinerCount.
  std::vector<Ptr<VariationalRefinement>> variational_refinement_processors;

  void calcImpl(InputArray I0, InputArray I1, InputOutputArray flow, InputArray mask, bool masked);
  int coarsestFor(int width, bool masked) const;
  void checkRange(const Mat& I0, bool masked) const;
  void prepareBuffers(const Mat& I0, const Mat& I1, const Mat& flow, bool use_flow);
  void precomputeStructureTensor(const Mat_<short>& I0x, const Mat_<short>& I0y);

  // Fits one vector per patch on a band of grid rows. stripe_sz rounds up so that the bands cover
  // the whole grid: 20 rows in 8 stripes give 3 per stripe, which leaves 2 rows for stripe 6 and
  // none for stripe 7.
  struct PatchInverseSearch_ParBody : public ParallelLoopBody {
    DISOpticalFlowImpl* dis;
    int nstripes, stripe_sz;
    int hs;
    Mat_<float>* Sx;
    Mat_<float>* Sy;
    Mat_<float>* Ux;
    Mat_<float>* Uy;
    Mat_<uchar>* I0;
    Mat_<uchar>* I1;
    Mat_<short>* I0x;
    Mat_<short>* I0y;
    int num_iter, pyr_level;

    PatchInverseSearch_ParBody(DISOpticalFlowImpl& d, int nstripes_, int hs_, Mat_<float>& Sx_,
                               Mat_<float>& Sy_, Mat_<float>& Ux_, Mat_<float>& Uy_,
                               Mat_<uchar>& I0_, Mat_<uchar>& I1_, Mat_<short>& I0x_,
                               Mat_<short>& I0y_, int num_iter_, int pyr_level_)
        : dis(&d), nstripes(nstripes_), stripe_sz((hs_ + nstripes_ - 1) / nstripes_), hs(hs_),
          Sx(&Sx_), Sy(&Sy_), Ux(&Ux_), Uy(&Uy_), I0(&I0_), I1(&I1_), I0x(&I0x_), I0y(&I0y_),
          num_iter(num_iter_), pyr_level(pyr_level_) {}
    void operator()(const Range& range) const override;
  };

  // Spreads patch vectors to pixels on a band of pixel rows. It only reads Sx, Sy and writes just
  // its own rows of Ux, Uy, so the bands do not depend on each other.
  struct Densification_ParBody : public ParallelLoopBody {
    DISOpticalFlowImpl* dis;
    int nstripes, stripe_sz;
    int h;
    Mat_<float>* Ux;
    Mat_<float>* Uy;
    Mat_<float>* Sx;
    Mat_<float>* Sy;
    Mat_<uchar>* I0;
    Mat_<uchar>* I1;

    Densification_ParBody(DISOpticalFlowImpl& d, int nstripes_, int h_, Mat_<float>& Ux_,
                          Mat_<float>& Uy_, Mat_<float>& Sx_, Mat_<float>& Sy_, Mat_<uchar>& I0_,
                          Mat_<uchar>& I1_)
        : dis(&d), nstripes(nstripes_), stripe_sz((h_ + nstripes_ - 1) / nstripes_), h(h_),
          Ux(&Ux_), Uy(&Uy_), Sx(&Sx_), Sy(&Sy_), I0(&I0_), I1(&I1_) {}
    void operator()(const Range& range) const override;
  };
};

DISOpticalFlowImpl::DISOpticalFlowImpl() {
  for (int i = 0; i < kRefinerCount; ++i) {
    variational_refinement_processors.push_back(VariationalRefinement::create());
  }
}

// Picks the level at which the image is about four patches wide. For width 1024 and patch size 8,
// 2048 / 32 = 64 has log2 6; 6.5 truncates to 6, and the result is level 5, 32 pixels wide. A
// narrow image falls back to finest_scale, and a masked run gets at least one level more.
int DISOpticalFlowImpl::coarsestFor(int width, bool masked) const {
  const int c = static_cast<int>(std::log(2.0 * width / (4.0 * patch_size)) / std::log(2.0) + 0.5) - 1;
  return std::max(c, masked ? finest_scale + 1 : finest_scale);
}

void DISOpticalFlowImpl::checkRange(const Mat& I0, bool masked) const {
  // The search may put the top row of a patch on the last image row, and interpolation reads one
  // row further. That makes patch_size rows beyond the image, which the border has to supply.
  COR_DIS_CHECK(patch_size >= 1 && patch_size <= border_size);
  // A stride above the patch size would leave pixels that no patch covers, and densification would
  // divide by a zero weight.
  COR_DIS_CHECK(patch_stride >= 1 && patch_stride <= patch_size);
  COR_DIS_CHECK(finest_scale >= 0);
  const int coarsest = coarsestFor(I0.cols, masked);
  COR_DIS_CHECK(coarsest < kRefinerCount);
  // The coarsest level is the smallest one processed.
  int rows = I0.rows >> finest_scale, cols = I0.cols >> finest_scale;
  // Halves step by step with rounding down, as prepareBuffers does, so the size tested is the one
  // the coarsest level really gets.
  for (int i = finest_scale; i < coarsest; ++i) {
    rows /= 2;
    cols /= 2;
  }
  COR_DIS_CHECK(rows >= patch_size && cols >= patch_size);
}

// Expects coarsest_scale to be current. The vectors are indexed by absolute level, so entries
// below finest_scale exist but are not filled here.
void DISOpticalFlowImpl::prepareBuffers(const Mat& I0, const Mat& I1, const Mat& flow,
                                        bool use_flow) {
  const int levels = coarsest_scale + 1;
  I0s.resize(levels);
  I1s.resize(levels);
  I1s_ext.resize(levels);
  I0xs.resize(levels);
  I0ys.resize(levels);
  Ux.resize(levels);
  Uy.resize(levels);

  Mat flow_uv[2];
  if (use_flow) {
    split(flow, flow_uv);
    initial_Ux.resize(levels);
    initial_Uy.resize(levels);
  } else {
    // The search proposes vectors from these fields whenever they are not empty, so fields left
    // from an earlier call have to go.
    initial_Ux.clear();
    initial_Uy.clear();
  }

  // Refills the list after collectGarbage has emptied it.
  while (static_cast<int>(variational_refinement_processors.size()) < kRefinerCount) {
    variational_refinement_processors.push_back(VariationalRefinement::create());
  }

  int fraction = 1;
  int cur_rows = 0, cur_cols = 0;
  for (int i = 0; i <= coarsest_scale; ++i) {
    if (i == finest_scale) {
      cur_rows = I0.rows / fraction;
      cur_cols = I0.cols / fraction;
      I0s[i].create(cur_rows, cur_cols);
      resize(I0, I0s[i], I0s[i].size(), 0.0, 0.0, INTER_AREA);
      I1s[i].create(cur_rows, cur_cols);
      resize(I1, I1s[i], I1s[i].size(), 0.0, 0.0, INTER_AREA);

      // These buffers are sized for the finest level and shared by the coarser ones. With width
      // 100, patch size 8 and stride 4 the grid has 1 + 92 / 4 = 24 columns and the buffer 25. The
      // grid fits because the stride does not exceed the patch size.
      Sx.create(cur_rows / patch_stride, cur_cols / patch_stride);
      Sy.create(cur_rows / patch_stride, cur_cols / patch_stride);
      I0xx_buf.create(cur_rows / patch_stride, cur_cols / patch_stride);
      I0yy_buf.create(cur_rows / patch_stride, cur_cols / patch_stride);
      I0xy_buf.create(cur_rows / patch_stride, cur_cols / patch_stride);
      I0x_buf.create(cur_rows / patch_stride, cur_cols / patch_stride);
      I0y_buf.create(cur_rows / patch_stride, cur_cols / patch_stride);
      I0xx_buf_aux.create(cur_rows, cur_cols / patch_stride);
      I0yy_buf_aux.create(cur_rows, cur_cols / patch_stride);
      I0xy_buf_aux.create(cur_rows, cur_cols / patch_stride);
      I0x_buf_aux.create(cur_rows, cur_cols / patch_stride);
      I0y_buf_aux.create(cur_rows, cur_cols / patch_stride);
      U.create(cur_rows, cur_cols);
    } else if (i > finest_scale) {
      cur_rows = I0s[i - 1].rows / 2;
      cur_cols = I0s[i - 1].cols / 2;
      I0s[i].create(cur_rows, cur_cols);
      resize(I0s[i - 1], I0s[i], I0s[i].size(), 0.0, 0.0, INTER_AREA);
      I1s[i].create(cur_rows, cur_cols);
      resize(I1s[i - 1], I1s[i], I1s[i].size(), 0.0, 0.0, INTER_AREA);
    }

    if (i >= finest_scale) {
      I1s_ext[i].create(cur_rows + 2 * border_size, cur_cols + 2 * border_size);
      // Only I1 needs a border: patches of I0 sit on a grid inside the image, while their match in
      // I1 may hang over an edge.
      copyMakeBorder(I1s[i], I1s_ext[i], border_size, border_size, border_size, border_size,
                     BORDER_REPLICATE);
      I0xs[i].create(cur_rows, cur_cols);
      I0ys[i].create(cur_rows, cur_cols);
      spatialGradient(I0s[i], I0xs[i], I0ys[i]);
      Ux[i].create(cur_rows, cur_cols);
      Uy[i].create(cur_rows, cur_cols);
      Ptr<VariationalRefinement>& vr = variational_refinement_processors[i];
      // Set on each calc, since the settings may have changed and newly created processors hold
      // their own defaults.
      vr->setAlpha(variational_refinement_alpha);
      vr->setDelta(variational_refinement_delta);
      vr->setGamma(variational_refinement_gamma);
      vr->setSorIterations(5);
      vr->setFixedPointIterations(variational_refinement_iter);
      if (use_flow) {
        resize(flow_uv[0], initial_Ux[i], Size(cur_cols, cur_rows), 0.0, 0.0, INTER_LINEAR);
        // Vectors count pixels of their own level: a shift of 8 pixels at full size becomes 2 at
        // level 2, where fraction is 4.
        initial_Ux[i] /= fraction;
        resize(flow_uv[1], initial_Uy[i], Size(cur_cols, cur_rows), 0.0, 0.0, INTER_LINEAR);
        initial_Uy[i] /= fraction;
      }
    }
    fraction *= 2;
  }
}

// Structure tensor and gradient sums of every patch of the grid, through
// running windows: a horizontal pass per pixel row, then a vertical pass per
// patch column.
void DISOpticalFlowImpl::precomputeStructureTensor(const Mat_<short>& I0x, const Mat_<short>& I0y) {
  const int psz = patch_size, stride = patch_stride;
  // The buffers are walked as flat arrays with row step ws, not with their Mat step, so a coarser
  // level packs its smaller grid at the front. This relies on the memory being continuous.
  float* xx = I0xx_buf_aux.ptr<float>();
  float* yy = I0yy_buf_aux.ptr<float>();
  float* xy = I0xy_buf_aux.ptr<float>();
  float* gx = I0x_buf_aux.ptr<float>();
  float* gy = I0y_buf_aux.ptr<float>();

  for (int i = 0; i < h; ++i) {
    const short* ix = I0x.ptr<short>(i);
    const short* iy = I0y.ptr<short>(i);
    float sxx = 0, syy = 0, sxy = 0, sx = 0, sy = 0;
    for (int j = 0; j < psz; ++j) {
      sxx += static_cast<float>(ix[j] * ix[j]);
      syy += static_cast<float>(iy[j] * iy[j]);
      sxy += static_cast<float>(ix[j] * iy[j]);
      sx += static_cast<float>(ix[j]);
      sy += static_cast<float>(iy[j]);
    }
    int js = i * ws;
    xx[js] = sxx, yy[js] = syy, xy[js] = sxy, gx[js] = sx, gy[js] = sy;
    ++js;
    // Adds the entering pixel and drops the leaving one, so the work per pixel does not grow with
    // the patch size. With patch size 8 and stride 4, j = 11 completes the window 4 to 11 and
    // stores it as patch 1.
    for (int j = psz; j < w; ++j) {
      const int o = j - psz;
      sxx += static_cast<float>(ix[j] * ix[j] - ix[o] * ix[o]);
      syy += static_cast<float>(iy[j] * iy[j] - iy[o] * iy[o]);
      sxy += static_cast<float>(ix[j] * iy[j] - ix[o] * iy[o]);
      sx += static_cast<float>(ix[j] - ix[o]);
      sy += static_cast<float>(iy[j] - iy[o]);
      if ((j - psz + 1) % stride == 0) {
        xx[js] = sxx, yy[js] = syy, xy[js] = sxy, gx[js] = sx, gy[js] = sy;
        ++js;
      }
    }
  }

  float* oxx = I0xx_buf.ptr<float>();
  float* oyy = I0yy_buf.ptr<float>();
  float* oxy = I0xy_buf.ptr<float>();
  float* ox = I0x_buf.ptr<float>();
  float* oy = I0y_buf.ptr<float>();
  // The same running window goes down each patch column, now over the row sums, so each stored
  // value covers a full psz by psz patch.
  for (int j = 0; j < ws; ++j) {
    float sxx = 0, syy = 0, sxy = 0, sx = 0, sy = 0;
    for (int i = 0; i < psz; ++i) {
      sxx += xx[i * ws + j];
      syy += yy[i * ws + j];
      sxy += xy[i * ws + j];
      sx += gx[i * ws + j];
      sy += gy[i * ws + j];
    }
    int is = 0;
    oxx[j] = sxx, oyy[j] = syy, oxy[j] = sxy, ox[j] = sx, oy[j] = sy;
    ++is;
    for (int i = psz; i < h; ++i) {
      const int a = i * ws + j, b = (i - psz) * ws + j;
      sxx += xx[a] - xx[b];
      syy += yy[a] - yy[b];
      sxy += xy[a] - xy[b];
      sx += gx[a] - gx[b];
      sy += gy[a] - gy[b];
      if ((i - psz + 1) % stride == 0) {
        const int o = is * ws + j;
        oxx[o] = sxx, oyy[o] = syy, oxy[o] = sxy, ox[o] = sx, oy[o] = sy;
        ++is;
      }
    }
  }
}

namespace {

// The patch of I1 (bordered) at a sub-pixel position, compared with the patch
// of I0: bilinear weights of the position, then per-tap differences.
struct PatchProbe {
  const uchar* I0;  // top-left of the I0 patch
  int i0_step;
  // Start of the bordered image, so positions passed to locate must already include border_size.
  const uchar* I1e;
  int i1_step;
  const short* Ix;
  const short* Iy;
  // Counted in shorts, not bytes, because it advances Ix and Iy.
  int g_step;
  int psz;
  float n;
  bool meanNorm;

  // Splits a position into whole pixel and fraction. For (20.25, 31.5) it returns row 20, column
  // 31 with weights 0.375, 0.375, 0.125 and 0.125. Truncation agrees with floor here because the
  // callers clamp positions to at least bsz - psz + 1, which is positive.
  const uchar* locate(float ii, float jj, float wgt[4]) const {
    const int i_l = static_cast<int>(ii), j_l = static_cast<int>(jj);
    const float di = ii - static_cast<float>(std::floor(ii));
    const float dj = jj - static_cast<float>(std::floor(jj));
    wgt[0] = (1.0f - di) * (1.0f - dj);
    wgt[1] = (1.0f - di) * dj;
    wgt[2] = di * (1.0f - dj);
    wgt[3] = di * dj;
    return I1e + static_cast<ptrdiff_t>(i_l) * i1_step + j_l;
  }

  // P is the patch size when known at compile time; 0 means that psz is read at run time.
  template <int P>
  float ssdOf(const uchar* B, const float* wgt) const {
    const int ps = P > 0 ? P : psz;
    float sum = 0.0f, sq = 0.0f;
    for (int r = 0; r < ps; ++r) {
      const uchar* b0 = B + r * i1_step;
      const uchar* b1 = b0 + i1_step;
      const uchar* a = I0 + r * i0_step;
      for (int c = 0; c < ps; ++c) {
        const float d = wgt[0] * b0[c] + wgt[1] * b0[c + 1] + wgt[2] * b1[c] + wgt[3] * b1[c + 1] -
                        static_cast<float>(a[c]);
        sum += d;
        sq += d * d;
      }
    }
    // Taking off sum * sum / n leaves the squared spread around the mean difference, so a constant
    // brightness offset costs nothing: 64 differences of 5 give 1600 - 320 * 320 / 64 = 0.
    return meanNorm ? sq - sum * sum / n : sq;
  }

  // Besides the cost, collects the products of difference and I0 gradient, from which the caller
  // derives its step. Cost and products both belong to the position passed in, not to the one
  // after the step.
  template <int P>
  float ssdAndDescent(const uchar* B, const float* wgt, float sumIx, float sumIy, float& dUx,
                      float& dUy) const {
    const int ps = P > 0 ? P : psz;
    float sum = 0.0f, sq = 0.0f, gx = 0.0f, gy = 0.0f;
    for (int r = 0; r < ps; ++r) {
      const uchar* b0 = B + r * i1_step;
      const uchar* b1 = b0 + i1_step;
      const uchar* a = I0 + r * i0_step;
      const short* ix = Ix + r * g_step;
      const short* iy = Iy + r * g_step;
      for (int c = 0; c < ps; ++c) {
        const float d = wgt[0] * b0[c] + wgt[1] * b0[c + 1] + wgt[2] * b1[c] + wgt[3] * b1[c + 1] -
                        static_cast<float>(a[c]);
        sum += d;
        sq += d * d;
        gx += d * ix[c];
        gy += d * iy[c];
      }
    }
    if (meanNorm) {
      // Takes the mean difference out of the products too, so that the step follows the same cost
      // as the return value. sumIx and sumIy are the gradient sums from precomputeStructureTensor.
      dUx = gx - sum * sumIx / n;
      dUy = gy - sum * sumIy / n;
      return sq - sum * sum / n;
    }
    dUx = gx;
    dUy = gy;
    return sq;
  }
};

}  // namespace

// For each patch, keeps the cheapest of its current vector, the caller's flow and two neighbouring
// patches, then improves it by gradient descent. Positions are the patch corner plus the vector,
// moved by the border width.
void DISOpticalFlowImpl::PatchInverseSearch_ParBody::operator()(const Range& range) const {
  // Neighbours are read only inside the current range. Running single stripes keeps the result
  // independent of how parallel_for_ groups the work, and no stripe reads rows that another one is
  // writing.
  if (dis->use_spatial_propagation && range.end - range.start > 1) {
    for (int n = range.start; n < range.end; ++n) (*this)(Range(n, n + 1));
    return;
  }
  const int psz = dis->patch_size, psz2 = psz / 2, bsz = dis->border_size;
  const int stride = dis->patch_stride, ws = dis->ws;
  const int w_ext = dis->w + 2 * bsz;
  // Limits for the patch corner in bordered coordinates, so that at least one row and one column
  // stay on the image. With border 16, patch size 8 and h = 100 the rows run from 9 to 115.
  const float i_lower = static_cast<float>(bsz - psz + 1), i_upper = static_cast<float>(bsz + dis->h - 1);
  const float j_lower = static_cast<float>(bsz - psz + 1), j_upper = static_cast<float>(bsz + dis->w - 1);
  const bool use_temporal = !dis->initial_Ux.empty();
  const bool use_spatial = dis->use_spatial_propagation;
  // The passes share the step budget: 25 steps over 2 passes give 12 each.
  const int inner_iter = static_cast<int>(std::floor(dis->grad_descent_iter / static_cast<float>(num_iter)));

  float* sx = Sx->ptr<float>();
  float* sy = Sy->ptr<float>();
  const float* xx = dis->I0xx_buf.ptr<float>();
  const float* yy = dis->I0yy_buf.ptr<float>();
  const float* xy = dis->I0xy_buf.ptr<float>();
  const float* gxs = dis->I0x_buf.ptr<float>();
  const float* gys = dis->I0y_buf.ptr<float>();
  const Mat_<float>* initU = use_temporal ? &dis->initial_Ux[pyr_level] : nullptr;
  const Mat_<float>* initV = use_temporal ? &dis->initial_Uy[pyr_level] : nullptr;

  PatchProbe probe;
  probe.i0_step = static_cast<int>(I0->step[0]);
  probe.I1e = I1->ptr<uchar>();
  // Works as a byte step because the bordered level has one byte per pixel and no gaps between
  // rows.
  probe.i1_step = w_ext;
  probe.g_step = static_cast<int>(I0x->step[0] / sizeof(short));
  probe.psz = psz;
  probe.n = static_cast<float>(psz * psz);
  probe.meanNorm = dis->use_mean_normalization;

  auto run = [&](auto patchTag) {
    constexpr int P = decltype(patchTag)::value;
    for (int iter = 0; iter < num_iter; ++iter) {
      int dir, start_is, end_is, start_js, end_js;
      // Even passes run down and to the right, odd passes up and to the left, so a good vector can
      // spread across the stripe both ways.
      if (iter % 2 == 0) {
        dir = 1;
        start_is = std::min(range.start * stripe_sz, hs);
        end_is = std::min(range.end * stripe_sz, hs);
        start_js = 0;
        end_js = ws;
      } else {
        dir = -1;
        // Both bounds move down by one, as this pass runs from the last row of the stripe to its
        // first and end_is is exclusive.
        start_is = std::min(range.end * stripe_sz, hs) - 1;
        end_is = std::min(range.start * stripe_sz, hs) - 1;
        start_js = ws - 1;
        end_js = -1;
      }
      for (int is = start_is; is != end_is; is += dir) {
        const int i = is * stride;
        for (int js = start_js; js != end_js; js += dir) {
          const int j = js * stride;
          const int idx = is * ws + js;
          probe.I0 = I0->ptr<uchar>(i) + j;
          probe.Ix = I0x->ptr<short>(i) + j;
          probe.Iy = I0y->ptr<short>(i) + j;
          auto ssdAt = [&](float U, float V) {
            float wgt[4];
            const uchar* B = probe.locate(clampf(i + V + bsz, i_lower, i_upper),
                                          clampf(j + U + bsz, j_lower, j_upper), wgt);
            return probe.ssdOf<P>(B, wgt);
          };
          // Only the first pass starts from the dense field, sampled at the patch centre. The
          // second goes on from the vectors the first one left.
          if (iter == 0) {
            sx[idx] = (*Ux)(i + psz2, j + psz2);
            sy[idx] = (*Uy)(i + psz2, j + psz2);
          }
          // Without any proposals nothing is compared with this cost, so sampling the patch is
          // skipped.
          float best = (use_temporal || use_spatial) ? ssdAt(sx[idx], sy[idx]) : 1e10f;
          auto propose = [&](float cu, float cv) {
            const float c = ssdAt(cu, cv);
            if (c < best) {
              sx[idx] = cu;
              sy[idx] = cv;
              best = c;
            }
          };
          if (use_temporal) propose((*initU)(i + psz2, j + psz2), (*initV)(i + psz2, j + psz2));
          if (use_spatial) {
            // dir selects neighbours already visited in this pass: left and above when going
            // forward, right and below when going back.
            if (js != start_js) propose(sx[idx - dir], sy[idx - dir]);
            if (is != start_is) propose(sx[idx - dir * ws], sy[idx - dir * ws]);
          }

          float det = xx[idx] * yy[idx] - xy[idx] * xy[idx];
          // A flat patch has determinant 0. The replacement avoids a division by zero, and since
          // the tensor entries are 0 as well, the step is 0 and the vector stays.
          if (std::fabs(det) < 0.001f) det = 0.001f;
          // The tensor depends on I0 alone, not on the position in I1, so one inverse serves all
          // steps of the descent.
          const float invH11 = yy[idx] / det, invH12 = -xy[idx] / det, invH22 = xx[idx] / det;
          float cu = sx[idx], cv = sy[idx];
          float prev = 1e10f;
          for (int t = 0; t < inner_iter; ++t) {
            float wgt[4], dUx, dUy;
            const uchar* B = probe.locate(clampf(i + cv + bsz, i_lower, i_upper),
                                          clampf(j + cu + bsz, j_lower, j_upper), wgt);
            const float ssd = probe.ssdAndDescent<P>(B, wgt, gxs[idx], gys[idx], dUx, dUy);
            cu -= invH11 * dUx + invH12 * dUy;
            cv -= invH12 * dUx + invH22 * dUy;
            // ssd was measured before this step, so the loop ends one step after the cost stops
            // falling, with that step included in cu and cv.
            if (ssd >= prev) break;
            prev = ssd;
          }
          const float du = cu - sx[idx], dv = cv - sy[idx];
          // A descent that ends further away than one patch size, 8 pixels for patch size 8, is
          // dropped and the best proposal stays.
          if (du * du + dv * dv <= static_cast<float>(psz * psz)) {
            sx[idx] = cu;
            sy[idx] = cv;
          }
        }
      }
    }
  };
  // All presets use patch size 8, for which the compiler gets loops of constant length.
  if (psz == 8) {
    run(std::integral_constant<int, 8>{});
  } else {
    run(std::integral_constant<int, 0>{});
  }
}

// Each pixel gets a weighted mean of the vectors of the patches around it, where a vector counts
// more the better it maps this very pixel.
void DISOpticalFlowImpl::Densification_ParBody::operator()(const Range& range) const {
  const int psz = dis->patch_size, stride = dis->patch_stride, ws = dis->ws, w = dis->w;
  const int start_i = std::min(range.start * stripe_sz, h);
  const int end_i = std::min(range.end * stripe_sz, h);
  const float* sx = Sx->ptr<float>();
  const float* sy = Sy->ptr<float>();
  constexpr float kEps = 0.001f;

  int start_is = 0, end_is = -1;
  // Keeps start_is to end_is at the patch rows that cover pixel row i. The test start_is < end_is
  // holds on to the last patch for rows beyond it: with h = 30, patch size 8 and stride 4 it
  // covers rows 20 to 27, and rows 28 and 29 still use it, so coef does not become 0.
  auto advanceRow = [&](int i) {
    if (i % stride == 0 && i + psz <= h) ++end_is;
    if (i - psz >= 0 && (i - psz) % stride == 0 && start_is < end_is) ++start_is;
  };
  // Replays the rows above the stripe, without which the patch range would not match start_i.
  for (int i = 0; i < start_i; ++i) advanceRow(i);
  for (int i = start_i; i < end_i; ++i) {
    advanceRow(i);
    const uchar* i0 = I0->ptr<uchar>(i);
    float* u = Ux->ptr<float>(i);
    float* v = Uy->ptr<float>(i);
    int start_js = 0, end_js = -1;
    for (int j = 0; j < w; ++j) {
      if (j % stride == 0 && j + psz <= w) ++end_js;
      if (j - psz >= 0 && (j - psz) % stride == 0 && start_js < end_js) ++start_js;
      float coef = 0.0f, su_sum = 0.0f, sv_sum = 0.0f;
      for (int is = start_is; is <= end_is; ++is) {
        for (int js = start_js; js <= end_js; ++js) {
          const float su = sx[is * ws + js], sv = sy[is * ws + js];
          // Vectors that lead off the image are pulled back to its edge, because the I1 used here
          // has no border.
          const float j_m = std::min(std::max(j + su, 0.0f), w - 1.0f - kEps);
          const float i_m = std::min(std::max(i + sv, 0.0f), h - 1.0f - kEps);
          const int j_l = static_cast<int>(j_m), i_l = static_cast<int>(i_m);
          const int j_u = std::min(j_l + 1, w - 1), i_u = std::min(i_l + 1, h - 1);
          const float dj = j_m - j_l, di = i_m - i_l;
          const float diff = (1.0f - di) * (1.0f - dj) * (*I1)(i_l, j_l) +
                             (1.0f - di) * dj * (*I1)(i_l, j_u) + di * (1.0f - dj) * (*I1)(i_u, j_l) +
                             di * dj * (*I1)(i_u, j_u) - i0[j];
          // The weight is 1 up to a difference of one grey level and falls beyond it. Vectors 2
          // with difference 0 and 4 with difference 10 give (2 + 0.4) / 1.1, about 2.18.
          const float c = 1.0f / std::max(1.0f, std::fabs(diff));
          su_sum += c * su;
          sv_sum += c * sv;
          coef += c;
        }
      }
      u[j] = su_sum / coef;
      v[j] = sv_sum / coef;
    }
  }
}

void DISOpticalFlowImpl::calc(InputArray I0, InputArray I1, InputOutputArray flow) {
  calcImpl(I0, I1, flow, noArray(), false);
}

// Here flow must come in holding an initial field, which largely survives wherever the mask is 0.
void DISOpticalFlowImpl::calc(InputArray I0, InputArray I1, InputOutputArray flow, InputArray mask) {
  calcImpl(I0, I1, flow, mask, true);
}

void DISOpticalFlowImpl::calcImpl(InputArray I0, InputArray I1, InputOutputArray _flow,
                                  InputArray mask, bool masked) {
  COR_DIS_CHECK(!I0.empty() && I0.depth() == CV_8U && I0.channels() == 1);
  COR_DIS_CHECK(!I1.empty() && I1.depth() == CV_8U && I1.channels() == 1);
  COR_DIS_CHECK(I0.sameSize(I1));
  COR_DIS_CHECK(I0.isContinuous());
  COR_DIS_CHECK(I1.isContinuous());

  const Mat i0 = I0.getMat(), i1 = I1.getMat();
  // A field of matching size and type counts as the initial guess, even if it is just the output
  // of the last call passed in again. Otherwise the output is allocated and the search starts from
  // zero.
  const bool use_input_flow =
      _flow.sameSize(I0) && _flow.depth() == CV_32F && _flow.channels() == 2;
  checkRange(i0, masked);
  Mat maskMat;
  if (masked) {
    COR_DIS_CHECK(!mask.empty() && mask.type() == CV_8UC1 && mask.sameSize(I0));
    COR_DIS_CHECK(use_input_flow);
    maskMat = mask.getMat();
  }

  Mat flow;
  if (use_input_flow) {
    flow = _flow.getMat();
  } else {
    _flow.create(i1.size(), CV_32FC2);
    flow = _flow.getMat();
  }

  // Must precede prepareBuffers, which sizes the pyramid by it.
  coarsest_scale = coarsestFor(i0.cols, masked);
  const int num_stripes = getNumThreads();
  prepareBuffers(i0, i1, flow, use_input_flow);
  // The coarsest level has no coarser one to start from, and create leaves its memory unset.
  Ux[coarsest_scale].setTo(0.0f);
  Uy[coarsest_scale].setTo(0.0f);

  std::vector<Mat> maskPyr;
  if (masked) {
    maskPyr.resize(coarsest_scale + 1);
    maskPyr[0] = maskMat;
    // Halving with rounding down at each step gives the same sizes as the image levels. Area
    // averaging turns one 255 among four pixels into about 64, so a set pixel still counts one
    // level up.
    for (int k = 1; k <= coarsest_scale; ++k) {
      resize(maskPyr[k - 1], maskPyr[k], Size(maskPyr[k - 1].cols / 2, maskPyr[k - 1].rows / 2),
             0.0, 0.0, INTER_AREA);
    }
  }

  for (int i = coarsest_scale; i >= finest_scale; --i) {
    w = I0s[i].cols;
    h = I0s[i].rows;
    ws = 1 + (w - patch_size) / patch_stride;
    hs = 1 + (h - patch_size) / patch_stride;

    precomputeStructureTensor(I0xs[i], I0ys[i]);
    // Stripe borders cut the links between neighbours and so shape the result, which is why
    // propagation uses 8 stripes whatever the thread count. Without it patches are independent,
    // and one pass gets the whole step budget.
    if (use_spatial_propagation) {
      parallel_for_(Range(0, 8), PatchInverseSearch_ParBody(*this, 8, hs, Sx, Sy, Ux[i], Uy[i],
                                                            I0s[i], I1s_ext[i], I0xs[i], I0ys[i],
                                                            2, i));
    } else {
      parallel_for_(Range(0, num_stripes),
                    PatchInverseSearch_ParBody(*this, num_stripes, hs, Sx, Sy, Ux[i], Uy[i], I0s[i],
                                               I1s_ext[i], I0xs[i], I0ys[i], 1, i));
    }
    // Runs after the search has finished, because it overwrites the Ux, Uy from which the search
    // takes its start vectors.
    parallel_for_(Range(0, num_stripes),
                  Densification_ParBody(*this, num_stripes, I0s[i].rows, Ux[i], Uy[i], Sx, Sy,
                                        I0s[i], I1s[i]));
    if (variational_refinement_iter > 0) {
      variational_refinement_processors[i]->calcUV(I0s[i], I1s[i], Ux[i], Uy[i]);
    }
    if (masked) {
      const Mat& m = maskPyr[i];
      for (int y = 0; y < h; ++y) {
        const uchar* mr = m.ptr<uchar>(y);
        float* u = Ux[i].ptr<float>(y);
        float* v = Uy[i].ptr<float>(y);
        const float* iu = initial_Ux[i].ptr<float>(y);
        const float* iv = initial_Uy[i].ptr<float>(y);
        for (int x = 0; x < w; ++x) {
          // Outside the mask the initial flow dominates: initial 10 and computed 0 give 9.8.
          // Blending at each level lets the next finer one start from the blended field.
          const float b = mr[x] != 0 ? 1.0f : 0.02f;
          u[x] = (1.0f - b) * iu[x] + b * u[x];
          v[x] = (1.0f - b) * iv[x] + b * v[x];
        }
      }
    }
    if (i > finest_scale) {
      resize(Ux[i], Ux[i - 1], Ux[i - 1].size(), 0.0, 0.0, INTER_LINEAR);
      resize(Uy[i], Uy[i - 1], Uy[i - 1].size(), 0.0, 0.0, INTER_LINEAR);
      // The next level has twice the pixels per side, so the same motion is twice as many pixels.
      Ux[i - 1] *= 2;
      Uy[i - 1] *= 2;
    }
  }
  Mat uv[2] = {Ux[finest_scale], Uy[finest_scale]};
  merge(uv, 2, U);
  // flow already has the output size and type, so resize writes into the caller's buffer. The
  // factor then turns shifts at finest_scale into full-size pixels, times 4 for scale 2.
  resize(U, flow, flow.size(), 0.0, 0.0, INTER_LINEAR);
  flow *= static_cast<float>(1 << finest_scale);
}

void DISOpticalFlowImpl::collectGarbage() {
  I0s.clear();
  I1s.clear();
  I1s_ext.clear();
  I0xs.clear();
  I0ys.clear();
  Ux.clear();
  Uy.clear();
  initial_Ux.clear();
  initial_Uy.clear();
  U.release();
  Sx.release();
  Sy.release();
  I0xx_buf.release();
  I0yy_buf.release();
  I0xy_buf.release();
  I0x_buf.release();
  I0y_buf.release();
  I0xx_buf_aux.release();
  I0yy_buf_aux.release();
  I0xy_buf_aux.release();
  I0x_buf_aux.release();
  I0y_buf_aux.release();
  // The loop does nothing when the list is already empty, as after a second call in a row, since
  // last is then -1.
  const int last = std::min(coarsest_scale, static_cast<int>(variational_refinement_processors.size()) - 1);
  for (int i = std::max(finest_scale, 0); i <= last; ++i) {
    variational_refinement_processors[i]->collectGarbage();
  }
  variational_refinement_processors.clear();
}

// Any other preset value keeps the member defaults, which match PRESET_FAST.
Ptr<DISOpticalFlow> DISOpticalFlow::create(int preset) {
  Ptr<DISOpticalFlow> dis = makePtr<DISOpticalFlowImpl>();
  dis->setPatchSize(8);
  if (preset == DISOpticalFlow::PRESET_ULTRAFAST) {
    dis->setFinestScale(2);
    dis->setPatchStride(4);
    dis->setGradientDescentIterations(12);
    dis->setVariationalRefinementIterations(0);
  } else if (preset == DISOpticalFlow::PRESET_FAST) {
    dis->setFinestScale(2);
    dis->setPatchStride(4);
    dis->setGradientDescentIterations(16);
    dis->setVariationalRefinementIterations(5);
  } else if (preset == DISOpticalFlow::PRESET_MEDIUM) {
    dis->setFinestScale(1);
    dis->setPatchStride(3);
    dis->setGradientDescentIterations(25);
    dis->setVariationalRefinementIterations(5);
  }
  return dis;
}

}  // namespace corOptflow
}  // namespace cv
