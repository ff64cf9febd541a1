// Template blender: the blend variants and their row kernels.
//
// Every variant cuts the output rows into bands (floor split: the last band
// takes the remainder), runs one kernel per band on the object's pool and
// waits for all of them. A kernel maps output pixel (i, j) to the template
// point (j·xStep, i·yStep) (or a cube-face point), rotates it when a rotation
// is set, gates the lenses by the coverage index, and mixes the lens samples.
#include <algorithm>
#include <cstring>
#include <array>
#include <chrono>
#include <cmath>

#include <opencv2/core.hpp>

#include "TemplateBlender/TemplateBlenderImpl.h"
#include "TemplateBlender/template_samplers.h"
#include "template_cells.h"
#include "llog/llog.h"
#include "maps/row_bands.h"

namespace cor {

namespace {

using bilinear::ImageView;
using bilinear::viewOf;

enum class LensExtra { None, Gain, Learned, Table, Mask };

struct MixContext {
  const TemplateBlenderImpl* self = nullptr;
  cv::Mat* out = nullptr;
  int cols = 0;
  float xStep = 0.0f, yStep = 0.0f;
  bool rotate = false;
  const cv::Mat* rotation = nullptr;
  int count = 0;
  std::array<ImageView<float>, 8> weights{}, maps{}, gains{}, masks{};
  std::array<cv::Mat, 8> images;
  // A second plane of the same size blended through the same weights and
  // maps (the chroma pair of planar YUV): its lens images and output.
  std::array<cv::Mat, 8> images2;
  cv::Mat* out2 = nullptr;
  ImageView<uint8_t> coverage{};
  cv::Mat logo, logoAlpha;
  float logoFrac = 0.0f, logoScale = 1.0f;
  int W = 0, H = 0;
  std::array<const TemplateBlenderImpl::ColourTable*, 2> tables{};
  int faceSize = 0;
  bool unfolded = false;
  // Unrotated grids: the column cells of the template points (wrap rule), the
  // same for every row.
  std::vector<bilinear::AxisCell> columns;
  // Stereo layouts.
  int row0 = 0, row1 = 0, col0 = 0, col1 = 0, xOffset = 0, background = 0;
  ImageView<float> fade{};
};

// The logo strip a context placed (placeLogo) on the panorama grid.
LogoStrip logoStripOf(const MixContext& c, int channels) {
  LogoStrip strip;
  if (c.logo.empty()) return strip;
  strip.image = viewOf<uint8_t>(c.logo, channels);
  strip.alpha = viewOf<uint8_t>(c.logoAlpha, 1);
  strip.start = (1.0f - c.logoFrac) * static_cast<float>(c.H);
  strip.scale = c.logoScale;
  return strip;
}

// The logo strip of a call: its placement, or no logo when the pair does not
// fit the output's channels.
void placeLogo(MixContext& c, const cv::Mat& logo, const cv::Mat& alpha, int channels, int W) {
  c.logo.release();
  c.logoAlpha.release();
  c.logoFrac = 0.0f;
  c.logoScale = 1.0f;
  if (logo.empty()) return;
  if (logo.type() != CV_8UC(channels) || alpha.type() != CV_8UC1 || alpha.size() != logo.size()) {
    LLOG(INFO) << "logo of type " << logo.type() << " does not fit the output: blending without it";
    return;
  }
  c.logo = logo;
  c.logoAlpha = alpha;
  c.logoFrac = static_cast<float>(logo.rows) / (static_cast<float>(logo.cols) * 0.5f);
  c.logoScale = static_cast<float>(logo.cols) / static_cast<float>(W);
}

using template_cells::coverageBits;
using template_cells::atCell;
using template_cells::cellBits;

// The lens-image read of tsample::unit, expanded in the row loop with its
// channel count known at compile time.
template <class E, int CN>
COR_BILINEAR_INLINE void lensSample(const ImageView<E>& v, float x, float y, E* out) {
  bilinear::sampleInline<E, E, bilinear::Border::Clamp, bilinear::Border::Clamp,
                         bilinear::Coords::UnitBySize, template_sampling::kSum>(v, x, y, out, CN);
}

// The same read with the sum kept unrounded, channel by channel (the same
// single-precision products and sums).
template <class E, int CN>
COR_BILINEAR_INLINE void lensSample(const ImageView<E>& v, float x, float y, float* out) {
  const auto c = bilinear::locate<bilinear::Border::Clamp, bilinear::Border::Clamp,
                                  bilinear::Coords::UnitBySize>(v, x, y);
  for (int ch = 0; ch < CN; ++ch)
    out[ch] = bilinear::combine<template_sampling::kSum>(
        static_cast<float>(c.tl[ch]), static_cast<float>(c.tr[ch]), static_cast<float>(c.bl[ch]),
        static_cast<float>(c.br[ch]), c.w);
}

template <class E>
inline constexpr int kMaxOf = std::is_same_v<E, uint16_t> ? 65535 : 255;

// The row kernels' output conversions. Rounding: value + 0.5 rounded half to
// even, clamped. Truncating: value + 0.5 truncated, stored without
// saturation. Nearest (rigs of more than two lenses, which the blend plans
// cannot hold): the lens samples kept unrounded, the value rounded to
// nearest, half to even, clamped (a value that is not a number gives 0).
enum : int { kTruncating = 0, kRounding = 1, kNearest = 2 };

template <class E, int Conv>
inline E convert(float v) {
  if constexpr (Conv == kNearest) {
    const float top = static_cast<float>(kMaxOf<E>);
    return static_cast<E>(std::lrint(v >= 0.0f ? std::min(v, top) : 0.0f));
  } else if constexpr (Conv == kRounding) {
    return static_cast<E>(std::clamp(cvRound(v + 0.5f), 0, kMaxOf<E>));
  } else {
    return static_cast<E>(static_cast<int>(v + 0.5f));
  }
}

// 8-bit pixels of two or three channels without per-lens extras mix with the
// channels in vector lanes.
template <class E, int CN, LensExtra X, bool Logo>
inline constexpr bool kLaneMix =
    std::is_same_v<E, uint8_t> && (CN == 2 || CN == 3) && X == LensExtra::None && !Logo;

#if defined(__SSE2__)
// The conversions of `convert` on lanes: + 0.5, then truncation (values stay
// below 256) or rounding half to even with the clamp to 0..255.
template <int Conv, int CN>
inline void storeLanes(__m128 v, uint8_t* out) {
  static_assert(Conv != kNearest, "nearest rows mix channel by channel");
  v = _mm_add_ps(v, _mm_set1_ps(0.5f));
  const __m128i i = Conv == kRounding ? _mm_cvtps_epi32(v) : _mm_cvttps_epi32(v);
  const uint32_t b = static_cast<uint32_t>(
      _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(i, i), _mm_setzero_si128())));
  out[0] = static_cast<uint8_t>(b);
  out[1] = static_cast<uint8_t>(b >> 8);
  if constexpr (CN == 3) out[2] = static_cast<uint8_t>(b >> 16);
}
#endif

// P planes (1, or 2 for the chroma pair) share the template cell, the
// coverage, the weights and the lens maps of each output pixel; only the lens
// image samples and the sums are per plane, so a pair gives the bytes of two
// separate calls.
// The row loop is flattened: every sampler of the shared core is expanded in it.
template <class E, int CN, int Conv, LensExtra X, bool Cube, bool Logo, int P = 1>
#if defined(__GNUC__)
__attribute__((flatten))
#endif
void mixRows(const MixContext& c, int first, int end) {
  static_assert(P == 1 || (P == 2 && !Logo), "plane pairs are blended without a logo");
  // Nearest rows keep the samples unrounded (and mix channel by channel).
  using Sample = std::conditional_t<Conv == kNearest, float, E>;
  constexpr bool kLanes = kLaneMix<E, CN, X, Logo> && Conv != kNearest;
  std::array<std::array<ImageView<E>, 8>, P> img{};
  for (int k = 0; k < c.count; ++k) {
    img[0][k] = viewOf<E>(c.images[k], CN);
    if constexpr (P == 2) img[1][k] = viewOf<E>(c.images2[k], CN);
  }
  const bool hasLogo = Logo && !c.logo.empty();
  const LogoStrip strip = hasLogo ? logoStripOf(c, CN) : LogoStrip{};
  for (int i = first; i < end; ++i) {
    if constexpr (!Cube) {
      if (c.self->stopFlag.load(std::memory_order_relaxed) != 0) return;
    }
    std::array<E*, P> outRow;
    outRow[0] = c.out->ptr<E>(i);
    if constexpr (P == 2) outRow[1] = c.out2->ptr<E>(i);
    E* o = outRow[0];
    const bilinear::AxisCell rowCell = bilinear::resolveAxis<bilinear::Border::Clamp>(
        static_cast<float>(i) * c.yStep, c.H);
    for (int j = 0; j < c.cols; ++j, o += CN) {
      [[maybe_unused]] E* o2 = nullptr;
      if constexpr (P == 2) o2 = outRow[1] + static_cast<ptrdiff_t>(j) * CN;
      float x, y;
      if constexpr (Cube) {
        TemplateBlenderImpl::cubeFaceToTemplatePoint(static_cast<float>(j), static_cast<float>(i),
                                                     c.faceSize, c.W, c.H, *c.rotation, x, y);
      } else {
        x = static_cast<float>(j) * c.xStep;
        y = static_cast<float>(i) * c.yStep;
        if (c.rotate) c.self->rotateTemplatePoint(x, y);
      }
      // The template cell of the point: for an unrotated grid the column cell
      // is shared by every row and the row cell by every column.
      const bool grid = !Cube && !c.columns.empty();
      bilinear::AxisCell cx, cy;
      if (grid) {
        cx = c.columns[j];
        cy = rowCell;
      } else {
        cx = bilinear::resolveAxis<bilinear::Border::Wrap>(x, c.W);
        cy = bilinear::resolveAxis<bilinear::Border::Clamp>(y, c.H);
      }
      const bilinear::Weights cw = bilinear::cornerWeights(cx.a, cy.a);
      const unsigned bits = grid ? cellBits(c.coverage, cx, cy) : coverageBits(c.coverage, x, y);
      float acc[CN] = {};
      [[maybe_unused]] float acc2[CN] = {};
      float wsum = 0.0f;
#if defined(__SSE2__)
      __m128 accLanes = _mm_setzero_ps();
      [[maybe_unused]] __m128 accLanes2 = _mm_setzero_ps();
#endif
      for (int k = 0; k < c.count; ++k) {
        if (!((bits >> k) & 1u)) continue;
        float w;
        atCell(c.weights[k], cx, cy, cw, &w, 1);
        float g[3];
        if constexpr (X == LensExtra::Gain) atCell(c.gains[k], cx, cy, cw, g, 3);
        if (!(w > 0.0f)) continue;
        float uv[2];
        atCell(c.maps[k], cx, cy, cw, uv, 2);
        Sample p[CN];
        lensSample<E, CN>(img[0][k], uv[0], uv[1], p);
        [[maybe_unused]] Sample p2[CN];
        if constexpr (P == 2) lensSample<E, CN>(img[1][k], uv[0], uv[1], p2);
        if constexpr (X == LensExtra::Mask) {
          float u = uv[0];
          if (!c.unfolded) {
            u = u > 0.5f ? static_cast<float>((static_cast<double>(u) - 0.5) * 2.0) : u * 2.0f;
          }
          float m;
          tsample::unit<float, 1>(c.masks[k], u, uv[1], &m, 1);
          w = w * m;
        }
        if constexpr (X == LensExtra::Learned) atCell(c.gains[k], cx, cy, cw, g, 3);
#if defined(__SSE2__)
        if constexpr (kLanes) {
          // The same single-precision products and sums, one channel a lane.
          accLanes = _mm_add_ps(accLanes, _mm_mul_ps(bilinear::vec::loadPixel(p, CN), _mm_set1_ps(w)));
          if constexpr (P == 2) {
            accLanes2 =
                _mm_add_ps(accLanes2, _mm_mul_ps(bilinear::vec::loadPixel(p2, CN), _mm_set1_ps(w)));
          }
          wsum += w;
          continue;
        }
#endif
        for (int ch = 0; ch < CN; ++ch) {
          const float v = static_cast<float>(p[ch]);
          if constexpr (X == LensExtra::Gain) {
            acc[ch] += v * w * g[ch];
          } else if constexpr (X == LensExtra::Learned) {
            acc[ch] += std::max((v + 255.0f) * g[ch] - 255.0f, 0.0f) * w;
          } else if constexpr (X == LensExtra::Table) {
            acc[ch] += static_cast<float>((*c.tables[k])[p[ch]][ch]) * w;
          } else {
            acc[ch] += v * w;
          }
          if constexpr (P == 2) {
            static_assert(X == LensExtra::None, "plane pairs are blended without extras");
            acc2[ch] += static_cast<float>(p2[ch]) * w;
          }
        }
        wsum += w;
      }
      if (c.count < 1 || !(wsum > 0.0f)) wsum = 1.0f;
#if defined(__SSE2__)
      if constexpr (kLanes) {
        storeLanes<Conv, CN>(_mm_div_ps(accLanes, _mm_set1_ps(wsum)), o);
        if constexpr (P == 2) storeLanes<Conv, CN>(_mm_div_ps(accLanes2, _mm_set1_ps(wsum)), o2);
        continue;
      }
#endif
      if (hasLogo) {
        uint8_t alpha;
        uint8_t L[CN];
        if (strip.at<CN>(x, y, L, alpha)) {
          const float a = static_cast<float>(alpha) / 255.0f;
          for (int ch = 0; ch < CN; ++ch) {
            float over;
            if constexpr (Cube && CN == 1) {
              over = static_cast<float>(static_cast<int>(L[ch]) * static_cast<int>(alpha)) / 255.0f;
            } else {
              over = static_cast<float>(L[ch]) * a;
            }
            o[ch] = convert<E, Conv>((acc[ch] / wsum) * (1.0f - a) + over);
          }
          continue;
        }
      }
      for (int ch = 0; ch < CN; ++ch) o[ch] = convert<E, Conv>(acc[ch] / wsum);
      if constexpr (P == 2) {
        for (int ch = 0; ch < CN; ++ch) o2[ch] = convert<E, Conv>(acc2[ch] / wsum);
      }
    }
  }
}

// Top and bottom halves: lens k writes its own sample where its weight is
// positive; points that no lens covers are left in both halves.
template <class E, int CN>
void topBottomRows(const MixContext& c, int first, int end) {
  std::array<ImageView<E>, 2> img{};
  for (int k = 0; k < c.count; ++k) img[k] = viewOf<E>(c.images[k], CN);
  for (int a = first; a < end; ++a) {
    if (c.self->stopFlag.load(std::memory_order_relaxed) != 0) return;
    for (int j = 0; j < c.cols; ++j) {
      float x = static_cast<float>(j) * c.xStep, y = static_cast<float>(a) * c.yStep;
      if (c.rotate) c.self->rotateTemplatePoint(x, y);
      if (coverageBits(c.coverage, x, y) == 0) continue;
      for (int k = 0; k < c.count; ++k) {
        float w;
        tsample::grid<float, 1>(c.weights[k], x, y, &w, 1);
        if (!(w > 0.0f)) continue;
        float uv[2];
        tsample::grid<float, 2>(c.maps[k], x, y, uv, 2);
        E p[CN];
        tsample::unit<E, CN>(img[k], uv[0], uv[1], p, CN);
        E* o = c.out->ptr<E>(a + (k == 0 ? c.row0 : c.row1)) + j * CN;
        for (int ch = 0; ch < CN; ++ch) o[ch] = convert<E, true>(static_cast<float>(p[ch]));
      }
    }
  }
}

// Left and right halves: each lens over the central half of the longitudes,
// faded to the background level by the fade map (unless Fade is off).
template <class E, int CN, bool Fade>
void leftRightRows(const MixContext& c, int first, int end) {
  std::array<ImageView<E>, 2> img{};
  for (int k = 0; k < c.count; ++k) img[k] = viewOf<E>(c.images[k], CN);
  const float bg = static_cast<float>(c.background);
  for (int a = first; a < end; ++a) {
    if (c.self->stopFlag.load(std::memory_order_relaxed) != 0) return;
    E* row = c.out->ptr<E>(a);
    for (int i = 0; i < c.cols / 2; ++i) {
      float x = static_cast<float>(i + c.xOffset) * c.xStep, y = static_cast<float>(a) * c.yStep;
      float f = 1.0f;
      if constexpr (Fade) tsample::grid<float, 1>(c.fade, x, y, &f, 1);
      if (c.rotate) c.self->rotateTemplatePoint(x, y);
      for (int k = 0; k < c.count; ++k) {
        float uv[2];
        tsample::grid<float, 2>(c.maps[k], x, y, uv, 2);
        E p[CN];
        tsample::unit<E, CN>(img[k], uv[0], uv[1], p, CN);
        E* o = row + ((k == 0 ? c.col0 : c.col1) + i) * CN;
        for (int ch = 0; ch < CN; ++ch) {
          const float v = static_cast<float>(p[ch]);
          o[ch] = convert<E, true>(Fade ? bg * (1.0f - f) + v * f : v);
        }
      }
    }
  }
}

bool hasRotation(const cv::Mat& r) { return r.data != nullptr && r.total() > 0 && r.dims > 0; }

}  // namespace

namespace {

// What every variant checks before it queues a band. Returns false after
// logging when the call can write nothing (a null name checks quietly).
struct BlendCheck {
  const char* name;
  bool ok(const std::vector<cv::Mat>& images, const cv::Mat& out, int count, int minRows,
          std::initializer_list<int> types) const {
    if (std::find(types.begin(), types.end(), out.type()) == types.end() || out.empty()) {
      if (name) LLOG(ERROR) << "not supported outImage type!";
      return false;
    }
    if (out.rows < minRows || out.cols < 1) {
      if (name) LLOG(ERROR) << name << " output of " << out.cols << " x " << out.rows << " is too small";
      return false;
    }
    if (count > 8 || static_cast<int>(images.size()) < count) {
      if (name) LLOG(ERROR) << name << " " << images.size() << " lens images for " << count << " lenses";
      return false;
    }
    for (int k = 0; k < count; ++k) {
      if (images[k].empty() || images[k].type() != out.type()) {
        if (name) LLOG(ERROR) << name << " lens image " << k << " does not have the output's type";
        return false;
      }
    }
    return true;
  }
};

bool stackedOk(const char* name, const cv::Mat& m, int type, int count, int W, int H) {
  if (count < 1) return true;
  if (m.type() != type || m.cols != W || m.rows < count * H) {
    if (name) LLOG(ERROR) << name << " template data of " << m.cols << " x " << m.rows
                << " do not fit " << count << " lenses of " << W << " x " << H;
    return false;
  }
  return true;
}

}  // namespace

template <class Kernel>
static void runBands(ThreadPool& pool, int bandCount, int rows, const MixContext& c, Kernel k) {
  runRowBandsOnPool(pool, RowSplit::Floor, bandCount, rows,
                    [&c, k](int first, int end) { k(c, first, end); });
}

// Fills the parts of the context every variant shares.
static bool prepareMix(const TemplateBlenderImpl& b, MixContext& c, const char* name,
                       const std::vector<cv::Mat>& images, cv::Mat& out, const cv::Mat& maps,
                       const cv::Mat* weights, const cv::Mat& rotation, int W, int H, int count) {
  if (!stackedOk(name, maps, CV_32FC2, count, W, H)) return false;
  if (weights && !stackedOk(name, *weights, CV_32F, count, W, H)) return false;
  if (weights && count > 0 &&
      (b.coverageIndex.type() != CV_8U || b.coverageIndex.rows != H || b.coverageIndex.cols != W)) {
    if (name) LLOG(ERROR) << name << " coverage index does not fit the template";
    return false;
  }
  if (hasRotation(rotation) &&
      (rotation.rows != 3 || rotation.cols != 3 || rotation.type() != CV_32F ||
       b.rotationMatrix.rows != 3 || b.rotationMatrix.cols != 3 ||
       b.rotationMatrix.type() != CV_32F || b.directionMap.rows() != H ||
       b.directionMap.cols() != W)) {
    if (name) LLOG(ERROR) << name << " rotation or direction map does not fit the template";
    return false;
  }
  c.self = &b;
  c.out = &out;
  c.cols = out.cols;
  c.xStep = static_cast<float>(W) / static_cast<float>(out.cols);
  c.yStep = out.rows > 1 ? static_cast<float>(H - 1) / static_cast<float>(out.rows - 1) : 0.0f;
  c.rotate = hasRotation(rotation);
  c.rotation = &rotation;
  c.count = count;
  c.W = W;
  c.H = H;
  for (int k = 0; k < count; ++k) {
    const cv::Rect r(0, k * H, W, H);
    c.maps[k] = viewOf<float>(maps(r), 2);
    if (weights) c.weights[k] = viewOf<float>((*weights)(r), 1);
    c.images[k] = images[k];
  }
  if (weights) c.coverage = viewOf<uint8_t>(b.coverageIndex, 1);
  if (weights && !c.rotate) {
    c.columns.resize(out.cols);
    for (int j = 0; j < out.cols; ++j) {
      c.columns[j] = bilinear::resolveAxis<bilinear::Border::Wrap>(static_cast<float>(j) * c.xStep, W);
    }
  }
  return true;
}

// The plain weighted blend of one plane, or of a pair of planes of one size
// and type (second != nullptr) through the same weights and maps: the
// formula's truncating kernels, or (`nearest`) those that round to nearest.
static int plainBlend(TemplateBlenderImpl& b, const std::vector<cv::Mat>& lensImages,
                      cv::Mat& outImage, const std::vector<cv::Mat>* lensImages2,
                      cv::Mat* outImage2, const cv::Mat& maps, const cv::Mat& weights,
                      const cv::Mat& rotation, int W, int H, int count, int bandCount,
                      bool nearest = false) {
  // A pair is checked quietly: when it does not fit, nothing is written and
  // the caller blends the planes one by one (with their log lines).
  const BlendCheck check{outImage2 ? nullptr : "cor::TemplateBlenderImpl::alphaBlend"};
  const int refused = outImage2 ? -2 : -1;
  const auto types = {CV_8UC1, CV_8UC2, CV_8UC3, CV_16UC1, CV_16UC3};
  if (!check.ok(lensImages, outImage, count, 2, types)) return refused;
  if (outImage2 && (!check.ok(*lensImages2, *outImage2, count, 2, types) ||
                    outImage2->size() != outImage.size() ||
                    outImage2->type() != outImage.type()))
    return refused;
  MixContext c;
  if (!prepareMix(b, c, check.name, lensImages, outImage, maps, &weights, rotation, W, H, count))
    return refused;
  constexpr auto N = LensExtra::None;
  const int rows = outImage.rows;
  ThreadPool& pool = *b.threadPool;
  if (outImage2) {
    for (int k = 0; k < count; ++k) c.images2[k] = (*lensImages2)[k];
    c.out2 = outImage2;
  }
  auto run = [&](auto conv, auto planes) {
    constexpr int C = decltype(conv)::value, P = decltype(planes)::value;
    switch (outImage.type()) {
      case CV_8UC1:
        runBands(pool, bandCount, rows, c, mixRows<uint8_t, 1, C, N, false, false, P>);
        break;
      case CV_8UC2:
        runBands(pool, bandCount, rows, c, mixRows<uint8_t, 2, C, N, false, false, P>);
        break;
      case CV_8UC3:
        runBands(pool, bandCount, rows, c, mixRows<uint8_t, 3, C, N, false, false, P>);
        break;
      case CV_16UC1:
        runBands(pool, bandCount, rows, c, mixRows<uint16_t, 1, C, N, false, false, P>);
        break;
      default:
        runBands(pool, bandCount, rows, c, mixRows<uint16_t, 3, C, N, false, false, P>);
        break;
    }
  };
  using One = std::integral_constant<int, 1>;
  using Two = std::integral_constant<int, 2>;
  using Truncating = std::integral_constant<int, kTruncating>;
  using Nearest = std::integral_constant<int, kNearest>;
  if (outImage2) {
    if (nearest)
      run(Nearest{}, Two{});
    else
      run(Truncating{}, Two{});
  } else if (nearest) {
    run(Nearest{}, One{});
  } else {
    run(Truncating{}, One{});
  }
  return 0;
}

TemplateDirtyTiles& TemplateBlenderImpl::lensMapChanges() {
  finishPlansAhead();
  if (mapChanges.rows() != templateHeight) mapChanges.reset(templateHeight, templateWidth);
  return mapChanges;
}

size_t TemplateBlenderImpl::blendPlanBytes() const {
  size_t bytes = 0;
  for (const auto& p : blendPlans) bytes += p->planBytesPerFrame();
  return bytes;
}

BlendPlanInputs TemplateBlenderImpl::blendPlanInputs(const std::vector<cv::Mat>& lensImages,
                                                     const cv::Mat& outImage) const {
  BlendPlanInputs in;
  in.maps = lensMaps;
  in.weights = lensWeights;
  in.coverage = coverageIndex;
  in.W = templateWidth;
  in.H = templateHeight;
  in.count = lensCount;
  in.outRows = outImage.rows;
  in.outCols = outImage.cols;
  for (int k = 0; k < std::min(lensCount, BlendPlanInputs::kMaxLenses) &&
                  k < static_cast<int>(lensImages.size());
       ++k) {
    const cv::Mat& m = lensImages[k];
    in.lens[k] = {m.cols, m.rows, m.step[0], static_cast<int>(m.elemSize())};
  }
  if (hasRotation(rotationMatrix)) {
    in.rotation = rotationMatrix;
    in.directions = directionMap;
  }
  in.rewriteZone = mapRewriteZone;
  return in;
}

std::vector<std::pair<int, bool>> TemplateBlenderImpl::turnedPlanForms() const {
  std::vector<std::pair<int, bool>> forms;
  for (const auto& p : blendPlans)
    if (p->ready() && p->rotatedGrid()) forms.emplace_back(p->outputCols(), p->turnsInClosedForm());
  return forms;
}

std::vector<TemplateBlenderImpl::TurnedPlanTurn> TemplateBlenderImpl::turnedPlanTurns() const {
  std::vector<TurnedPlanTurn> turns;
  for (const auto& p : blendPlans)
    if (p->ready() && p->rotatedGrid())
      turns.push_back({p->outputCols(), p->turnGrid(), p->zoneTurnStep(), p->turnCounts(), p->followsRewritesByCells(),
                       p->updatesInPart(), p->updatesByCells(), p->rebuiltForRewrites(), p->probesZoneCells(),
                       p->zonePixelCount()});
  return turns;
}

namespace {

// No rotation, or one the per-pixel blends take (3 × 3 floats, with a
// direction map of the template's size).
bool rotationFits(const TemplateBlenderImpl& b) {
  const cv::Mat& r = b.rotationMatrix;
  if (!hasRotation(r)) return true;
  return r.rows == 3 && r.cols == 3 && r.type() == CV_32F &&
         b.directionMap.rows() == b.templateHeight && b.directionMap.cols() == b.templateWidth;
}

// The template data fit the plans of `count` lenses.
bool templateFits(const TemplateBlenderImpl& b, int count) {
  const int W = b.templateWidth, H = b.templateHeight;
  return count >= 1 && count <= BlendPlanInputs::kMaxLenses &&
         stackedOk(nullptr, b.lensMaps, CV_32FC2, count, W, H) &&
         stackedOk(nullptr, b.lensWeights, CV_32F, count, W, H) &&
         b.coverageIndex.type() == CV_8U && b.coverageIndex.rows == H &&
         b.coverageIndex.cols == W;
}

// Rows [first, end) of the output (and of its second plane) on the plan;
// false, with nothing done, once a stop is asked for.
template <class E, int CN>
bool planBand(const TemplateBlenderImpl& b, const BlendPlan& plan,
              const std::vector<cv::Mat>& lensImages, const std::vector<cv::Mat>* lensImages2,
              cv::Mat& out, cv::Mat* out2, int first, int end, const TemplateDirtyTiles* only) {
  if (b.stopFlag.load(std::memory_order_relaxed) != 0) return false;
  const cv::Mat* images[2][BlendPlanInputs::kMaxLenses] = {};
  cv::Mat* outs[2] = {&out, out2};
  const int planes = lensImages2 ? 2 : 1;
  for (int k = 0; k < b.lensCount; ++k) {
    images[0][k] = &lensImages[k];
    if (lensImages2) images[1][k] = &(*lensImages2)[k];
  }
  plan.blendRows<E, CN>(images, outs, planes, first, end, BlendPlan::vectorRowsAllowed(), only);
  return true;
}

}  // namespace

bool TemplateBlenderImpl::turnsWithoutPlansAhead() const {
  return hasRotation(rotationMatrix) && nextRotation.empty();
}

const BlendPlan* TemplateBlenderImpl::gridFor(const BlendPlanInputs& in, const BlendPlan* plan) const {
  // A plan started this frame (built first of its pair), or one built.
  if (waitingBuilds)
    for (const WaitingBuild& w : *waitingBuilds)
      if (w.plan != plan && w.plan->lendsGridTo(in)) return w.plan;
  for (const auto& p : blendPlans)
    if (p.get() != plan && p->ready() && p->lendsGridTo(in)) return p.get();
  return nullptr;
}

bool TemplateBlenderImpl::buildPlan(BlendPlan& plan, const BlendPlanInputs& in, int bandCount,
                                    const PlanRows* blend) {
  plan.takeGridOf(gridFor(in, &plan));
  if (!blend) return plan.build(in, *threadPool, bandCount);
  ++plansBuiltBlending;
  if (waitingBuilds && plan.arithmetic() == BlendPlan::Arithmetic::Fixed) {
    // (A copy of the blend: the rows are built after the caller returns.)
    if (!plan.startBuild(in)) return false;
    waitingBuilds->push_back({&plan, [&plan, blend = *blend](int first, int end) { blend(plan, first, end); }, {}});
    return true;
  }
  const BlendPlan::RowsBuilt rows = [&plan, blend](int first, int end) { (*blend)(plan, first, end); };
  return plan.build(in, *threadPool, bandCount, &rows);
}

bool TemplateBlenderImpl::buildWaitingPlans(std::vector<WaitingBuild>& waiting, int bandCount) {
  for (size_t k = 0; k < waiting.size(); k += 2) {
    WaitingBuild& a = waiting[k];
    if (k + 1 < waiting.size()) {
      BlendPlan::buildTogether(*a.plan, &a.rows, *waiting[k + 1].plan, &waiting[k + 1].rows, *threadPool, bandCount);
      ++planPairsBuiltTogether;
    } else {
      a.plan->buildStarted(*threadPool, bandCount, &a.rows);
    }
  }
  bool built = true;
  for (WaitingBuild& w : waiting) {
    if (w.plan->ready()) continue;
    // As a build that fails in line: the plan goes, its output is blended
    // without it.
    const BlendPlan* failed = w.plan;
    takenAhead.erase(std::remove(takenAhead.begin(), takenAhead.end(), failed), takenAhead.end());
    aheadDone.erase(std::remove_if(aheadDone.begin(), aheadDone.end(), [&](const auto& d) { return d.first == failed; }),
                    aheadDone.end());
    blendPlans.erase(std::remove_if(blendPlans.begin(), blendPlans.end(),
                                    [&](const std::unique_ptr<BlendPlan>& p) { return p.get() == failed; }),
                     blendPlans.end());
    if (w.otherwise && w.otherwise() != 0) built = false;
  }
  waiting.clear();
  return built;
}

const BlendPlan* TemplateBlenderImpl::rebuiltForRotation(const BlendPlanInputs& in, int bandCount,
                                                         const PlanRows* blend, bool& existed) {
  const auto found = std::find_if(blendPlans.begin(), blendPlans.end(), [&](const std::unique_ptr<BlendPlan>& p) {
    return p->arithmetic() == planArithmetic && p->fitsAnyRotation(in);
  });
  existed = in.rotated() && found != blendPlans.end();
  if (!existed) return nullptr;
  ++plansBuiltInLine;
  // (Built again for this rotation: not the plan built ahead any more.)
  takenAhead.erase(std::remove(takenAhead.begin(), takenAhead.end(), found->get()), takenAhead.end());
  if (!buildPlan(**found, in, bandCount, blend)) {
    blendPlans.erase(found);
    return nullptr;
  }
  std::rotate(blendPlans.begin(), found, found + 1);
  return blendPlans.front().get();
}

const BlendPlan* TemplateBlenderImpl::planFor(const BlendPlanInputs& in, int bandCount, const PlanRows* blend,
                                              bool* blended) {
  // Plans built ahead for this rotation (a caller that set no rotation
  // between the frames) are waited for.
  for (const NextPlan& next : nextPlans)
    if (in.rotated() && BlendPlan::sameLayout(next.in, in) &&
        std::memcmp(next.rotation.ptr<float>(0), in.rotation.ptr<float>(0), 9 * sizeof(float)) == 0) {
      finishPlansAhead();
      break;
    }
  const BlendPlan* plan = keptOrBuiltPlan(in, bandCount, blend, blended);
  if (plan && in.rotated()) buildAhead(in, bandCount);
  return plan;
}

const BlendPlan* TemplateBlenderImpl::keptOrBuiltPlan(const BlendPlanInputs& in, int bandCount,
                                                      const PlanRows* blend, bool* blended) {
  if (blended) *blended = false;
  // Bring every kept plan up to date with the maps' rewrites.
  if (mapChanges.any()) {
    // The outputs blended ahead are blended again under the rewritten tiles
    // (the same tiles for every plane of the frame); a rewrite of all of
    // them, or a second one in the frame, leaves them to whole blends.
    if (planPart == BlendPlan::Part::Rewritten && !aheadDone.empty() && !haveRewritten &&
        !mapChanges.all()) {
      rewrittenTiles = mapChanges;
      haveRewritten = true;
    } else {
      aheadDone.clear();
    }
    const auto start = std::chrono::steady_clock::now();
    // (The plans that follow the rewrites in part first, then those built
    // again whole, the larger first: one built again whole may take the
    // grid of a plan twice its size, as it stands after the rewrites.)
    std::vector<BlendPlan*> order;
    for (const bool inPart : {true, false}) {
      const size_t from = order.size();
      for (auto& p : blendPlans)
        if (p->updatesInPart(mapChanges) == inPart) order.push_back(p.get());
      std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(from), order.end(),
                       [](const BlendPlan* a, const BlendPlan* b) { return a->outputCols() > b->outputCols(); });
    }
    for (BlendPlan* p : order) {
      const bool inPart = p->updatesInPart(mapChanges);
      // A plan built ahead and now built again in full counts as built in line.
      const auto ahead = std::find(takenAhead.begin(), takenAhead.end(), p);
      if (ahead != takenAhead.end() && !inPart) {
        takenAhead.erase(ahead);
        ++plansBuiltInLine;
      }
      // (Built again whole, on the grid it takes as a build would.)
      if (!inPart) p->takeGridOf(gridFor(p->inputs(), p));
      p->update(mapChanges, *threadPool, bandCount);
    }
    mapChanges.clear();
    // A plan built again in full that can serve no longer (a float plan with
    // a pixel of three lenses) goes.
    blendPlans.erase(std::remove_if(blendPlans.begin(), blendPlans.end(),
                                    [](const std::unique_ptr<BlendPlan>& p) { return !p->ready(); }),
                     blendPlans.end());
    planUpdateSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++planUpdates;
  }
  auto found = std::find_if(blendPlans.begin(), blendPlans.end(),
                            [&](const std::unique_ptr<BlendPlan>& p) { return p->fits(in); });
  if (found == blendPlans.end() && in.rotated()) {
    // A rotated plan of another rotation is built again in place for this one.
    bool existed = false;
    const BlendPlan* rebuilt = rebuiltForRotation(in, bandCount, blend, existed);
    if (existed) {
      aheadDone.clear();
      if (!rebuilt) return nullptr;
      if (blended) *blended = blend != nullptr;
      found = blendPlans.begin();
    }
  }
  if (found == blendPlans.end()) {
    // (A plan built now blended nothing ahead.)
    aheadDone.clear();
    // A plan for another size or geometry is kept beside (luma and chroma,
    // weight sets); the least recently used goes beyond a handful.
    constexpr size_t kKept = 6;
    std::unique_ptr<BlendPlan> plan;
    if (blendPlans.size() >= kKept) {
      plan = std::move(blendPlans.back());
      blendPlans.pop_back();
    }
    if (!plan || plan->arithmetic() != planArithmetic)
      plan = std::make_unique<BlendPlan>(planArithmetic);
    if (in.rotated()) ++plansBuiltInLine;
    if (!buildPlan(*plan, in, bandCount, blend)) return nullptr;
    if (blended) *blended = blend != nullptr;
    blendPlans.insert(blendPlans.begin(), std::move(plan));
  } else {
    const auto ahead = std::find(takenAhead.begin(), takenAhead.end(), found->get());
    if (ahead != takenAhead.end()) {
      ++plansAheadTaken;
      takenAhead.erase(ahead);
    }
    if (found != blendPlans.begin()) std::rotate(blendPlans.begin(), found, found + 1);
  }
  return blendPlans.front().get();
}

int TemplateBlenderImpl::plannedGainBlend(const std::vector<cv::Mat>& lensImages,
                                          cv::Mat& outImage, const cv::Mat& gains,
                                          const cv::Mat& logo, const cv::Mat& logoAlpha,
                                          int bandCount) {
  constexpr int kNotServed = -2;
  const int W = templateWidth, H = templateHeight, count = lensCount;
  const BlendCheck quiet{nullptr};
  if (planArithmetic != BlendPlan::Arithmetic::Fixed || planPart != BlendPlan::Part::Whole ||
      !rotationFits(*this) || !templateFits(*this, count) ||
      !quiet.ok(lensImages, outImage, count, 2, {CV_8UC3, CV_16UC3}) ||
      !stackedOk(nullptr, gains, CV_32FC3, count, W, H))
    return kNotServed;
  const BlendPlanInputs in = blendPlanInputs(lensImages, outImage);
  // Only plans of the panorama grid serve the gains; a plan of another
  // layout is not built here, since it would blend the gains as it is built.
  if (!BlendPlan::usable(in) || in.layout != 0) return kNotServed;
  BlendPlan::Gains g;
  for (int k = 0; k < count; ++k) g.lens[k] = viewOf<float>(gains(cv::Rect(0, k * H, W, H)), 3);
  if (outImage.type() == CV_8UC3) {
    // (There is no 16-bit logo: a 16-bit blend is written without it.)
    MixContext c;
    c.H = H;
    placeLogo(c, logo, logoAlpha, 3, W);
    g.logo = logoStripOf(c, 3);
  }
  const cv::Mat* images[BlendPlanInputs::kMaxLenses] = {};
  for (int k = 0; k < count; ++k) images[k] = &lensImages[k];
  const bool wide = outImage.depth() == CV_16U;
  const bool vector = BlendPlan::vectorRowsAllowed();
  const auto band = [&](const BlendPlan& plan, int first, int end) {
    if (stopFlag.load(std::memory_order_relaxed) != 0) return false;
    if (wide)
      plan.blendGainRows<uint16_t>(images, outImage, g, first, end, vector);
    else
      plan.blendGainRows<uint8_t>(images, outImage, g, first, end, vector);
    return true;
  };
  // (Fixed plans of the panorama grid serve the gains: a plan built here
  // blends them as it is built.)
  const PlanRows whileBuilt = [&](const BlendPlan& plan, int first, int end) { band(plan, first, end); };
  bool blended = false;
  const BlendPlan* plan = planFor(in, bandCount, &whileBuilt, &blended);
  if (!plan) return kNotServed;
  if (!plan->servesGains()) return kNotServed;
  if (blended) return 0;
  runRowStripsOnPool(*threadPool, bandCount, outImage.rows, 32,
                     [&](int first, int end) { return band(*plan, first, end); });
  return 0;
}

int TemplateBlenderImpl::plannedCubeBlend(const std::vector<cv::Mat>& lensImages,
                                          cv::Mat& outImage, const cv::Mat& logo,
                                          const cv::Mat& logoAlpha, int bandCount) {
  constexpr int kNotServed = -2;
  const int count = lensCount;
  const BlendCheck quiet{nullptr};
  if (planPart != BlendPlan::Part::Whole || !rotationFits(*this) ||
      !templateFits(*this, count) ||
      !quiet.ok(lensImages, outImage, count, 2, {CV_8UC1, CV_8UC2, CV_8UC3}) ||
      outImage.cols < 3)
    return kNotServed;
  const int CN = outImage.channels();
  MixContext c;
  c.H = templateHeight;
  placeLogo(c, logo, logoAlpha, CN, templateWidth);
  const LogoStrip strip = logoStripOf(c, CN);
  // The float plan replays the formula, which has a logo of its own.
  if (planArithmetic != BlendPlan::Arithmetic::Fixed && !strip.empty()) return kNotServed;
  BlendPlanInputs in = blendPlanInputs(lensImages, outImage);
  in.layout = 1;
  if (!BlendPlan::usable(in)) return kNotServed;
  const BlendPlan* plan = planFor(in, bandCount);
  if (!plan) return kNotServed;
  const cv::Mat* images[2][BlendPlanInputs::kMaxLenses] = {};
  for (int k = 0; k < count; ++k) images[0][k] = &lensImages[k];
  cv::Mat* outs[2] = {&outImage, nullptr};
  const LogoStrip* over = strip.empty() ? nullptr : &strip;
  const bool vector = BlendPlan::vectorRowsAllowed();
  // (As the per-pixel cube blend, the rows do not look at the stop flag.)
  runRowStripsOnPool(*threadPool, bandCount, outImage.rows, 32, [&](int first, int end) {
    if (CN == 1)
      plan->blendRows<uint8_t, 1>(images, outs, 1, first, end, vector, nullptr, over);
    else if (CN == 2)
      plan->blendRows<uint8_t, 2>(images, outs, 1, first, end, vector, nullptr, over);
    else
      plan->blendRows<uint8_t, 3>(images, outs, 1, first, end, vector, nullptr, over);
    return true;
  });
  return 0;
}

int TemplateBlenderImpl::plannedBlend(const std::vector<cv::Mat>& lensImages,
                                      const std::vector<cv::Mat>* lensImages2, cv::Mat& outImage,
                                      cv::Mat* outImage2, int bandCount) {
  const int W = templateWidth, H = templateHeight, count = lensCount;
  // (A rig of more than two lenses that the plan does not serve rounds to
  // nearest there unless the formula is asked for.)
  auto reference = [&] {
    return plainBlend(*this, lensImages, outImage, lensImages2, outImage2, lensMaps, lensWeights,
                      rotationMatrix, W, H, count, bandCount, nearestRig());
  };
  const auto types = {CV_8UC1, CV_8UC2, CV_8UC3, CV_16UC1, CV_16UC3};
  // Whatever the plan cannot serve, and every refusal with its log lines,
  // goes through the per-pixel blend.
  auto serves = [&] {
    const BlendCheck quiet{nullptr};
    // A rotation the per-pixel blend refuses is refused there, with its log.
    if (!rotationFits(*this) || !templateFits(*this, count) ||
        !quiet.ok(lensImages, outImage, count, 2, types))
      return false;
    if (outImage2) {
      if (!quiet.ok(*lensImages2, *outImage2, count, 2, types) ||
          outImage2->size() != outImage.size() || outImage2->type() != outImage.type())
        return false;
      for (int k = 0; k < count; ++k) {
        const cv::Mat &a = lensImages[k], &b2 = (*lensImages2)[k];
        if (a.size() != b2.size() || a.step[0] != b2.step[0]) return false;
      }
    }
    return true;
  };
  using Band = bool (*)(const TemplateBlenderImpl&, const BlendPlan&, const std::vector<cv::Mat>&,
                        const std::vector<cv::Mat>*, cv::Mat&, cv::Mat*, int, int, const TemplateDirtyTiles*);
  const int type = outImage.type();
  const Band band = type == CV_8UC1    ? planBand<uint8_t, 1>
                    : type == CV_8UC2  ? planBand<uint8_t, 2>
                    : type == CV_8UC3  ? planBand<uint8_t, 3>
                    : type == CV_16UC1 ? planBand<uint16_t, 1>
                                       : planBand<uint16_t, 3>;
  auto run = [&](const BlendPlan& plan, const TemplateDirtyTiles* only) {
    // Strips of rows go to whichever worker is free (rows differ in their
    // work, and a worker may share its core); a stop request is looked at
    // per strip.
    runRowStripsOnPool(*threadPool, bandCount, outImage.rows, 32, [&](int first, int end) {
      return band(*this, plan, lensImages, lensImages2, outImage, outImage2, first, end, only);
    });
  };
  // The whole output on a plan being built, a band of rows at a time (the
  // images and outputs held: the rows may be built after this call returns,
  // see waitingBuilds).
  struct Held {
    std::vector<cv::Mat> images, images2;
    cv::Mat out, out2;
    bool images2Given, out2Given;
  };
  const auto held = std::make_shared<const Held>(Held{lensImages, lensImages2 ? *lensImages2 : std::vector<cv::Mat>{},
                                                      outImage, outImage2 ? *outImage2 : cv::Mat{},
                                                      lensImages2 != nullptr, outImage2 != nullptr});
  const PlanRows whileBuilt = [this, band, held](const BlendPlan& plan, int first, int end) {
    cv::Mat out = held->out, out2 = held->out2;
    band(*this, plan, held->images, held->images2Given ? &held->images2 : nullptr, out,
         held->out2Given ? &out2 : nullptr, first, end, nullptr);
  };
  // Whether this call left a plan whose rows wait (they blend this output).
  const size_t waiting = waitingBuilds ? waitingBuilds->size() : 0;
  const auto waits = [&] { return waitingBuilds && waitingBuilds->size() > waiting; };
  if (planPart == BlendPlan::Part::Ahead) {
    // Beside the seam step: only a kept plan is used, and nothing the seam
    // step writes (the maps and their marks) is read, unless the rewrites
    // wait for this blend (then a rotated plan is built again for the
    // frame's rotation as it blends). Whatever cannot be done here is done
    // whole by the second call.
    if (!serves()) return 0;
    const BlendPlanInputs in = blendPlanInputs(lensImages, outImage);
    if (!BlendPlan::usable(in)) return 0;
    const BlendPlan* ahead = nullptr;
    for (const auto& p : blendPlans) {
      if (!p->fits(in)) continue;
      run(*p, nullptr);
      ahead = p.get();
      break;
    }
    bool existed = false;
    if (!ahead && aheadBuilds) ahead = rebuiltForRotation(in, bandCount, &whileBuilt, existed);
    if (ahead) {
      aheadDone.emplace_back(ahead, outImage.data);
      ++aheadBlends;
    }
    return 0;
  }
  if (!serves()) return reference();
  BlendPlanInputs in = blendPlanInputs(lensImages, outImage);
  if (!BlendPlan::usable(in)) return reference();

  bool blended = false;
  if (!planFor(in, bandCount, &whileBuilt, &blended)) return reference();
  if (waits())
    waitingBuilds->back().otherwise = [this, held, W, H, count, bandCount] {
      cv::Mat out = held->out, out2 = held->out2;
      return plainBlend(*this, held->images, out, held->images2Given ? &held->images2 : nullptr,
                        held->out2Given ? &out2 : nullptr, lensMaps, lensWeights, rotationMatrix, W, H, count,
                        bandCount, nearestRig());
    };
  // (A plan built now has blended the whole output as it was built.)
  if (blended) return 0;
  const BlendPlan& plan = *blendPlans.front();
  const std::pair<const BlendPlan*, const uchar*> done{&plan, outImage.data};
  if (planPart == BlendPlan::Part::Rewritten &&
      std::find(aheadDone.begin(), aheadDone.end(), done) != aheadDone.end()) {
    // Blended ahead: with no rewrite since, it stands as it is.
    if (haveRewritten) run(plan, plan.updatesInPart(rewrittenTiles) ? &rewrittenTiles : nullptr);
    ++rewrittenBlends;
    return 0;
  }
  run(plan, nullptr);
  return 0;
}

int TemplateBlenderImpl::alphaBlend(const std::vector<cv::Mat>& lensImages, cv::Mat& outImage,
                                    const cv::Mat& maps, const cv::Mat& weights, const cv::Mat&,
                                    const DirectionGrid&, const cv::Mat& rotation, int W, int H,
                                    int count, int bandCount) {
  return plainBlend(*this, lensImages, outImage, nullptr, nullptr, maps, weights, rotation, W, H,
                    count, bandCount);
}

int TemplateBlenderImpl::alphaBlendPair(const std::vector<cv::Mat>& lensImages,
                                        const std::vector<cv::Mat>& lensImages2,
                                        cv::Mat& outImage, cv::Mat& outImage2,
                                        const cv::Mat& maps, const cv::Mat& weights,
                                        const cv::Mat& rotation, int W, int H, int count,
                                        int bandCount) {
  return plainBlend(*this, lensImages, outImage, &lensImages2, &outImage2, maps, weights,
                    rotation, W, H, count, bandCount);
}

int TemplateBlenderImpl::alphaBlend(const std::vector<cv::Mat>& lensImages, cv::Mat& outImage,
                                    const cv::Mat& maps, const cv::Mat& weights, const cv::Mat&,
                                    const ColourTable& table0, const ColourTable& table1,
                                    const cv::Mat&, const cv::Mat& rotation, int W, int H,
                                    int count, int bandCount) {
  const BlendCheck check{"cor::TemplateBlenderImpl::alphaBlend"};
  if (!check.ok(lensImages, outImage, count, 2, {CV_8UC3, CV_16UC1})) return -1;
  if (outImage.type() == CV_8UC3 && (count > 2 || table0.size() < 256 || table1.size() < 256)) {
    LLOG(ERROR) << check.name << " colour tables need 256 entries for at most two lenses";
    return -1;
  }
  MixContext c;
  if (!prepareMix(*this, c, check.name, lensImages, outImage, maps, &weights, rotation, W, H,
                  count))
    return -1;
  const ColourTable copy0 = table0, copy1 = table1;
  c.tables = {&copy0, &copy1};
  if (outImage.type() == CV_8UC3) {
    runBands(*threadPool, bandCount, outImage.rows, c,
             mixRows<uint8_t, 3, true, LensExtra::Table, false, false>);
  } else {
    runBands(*threadPool, bandCount, outImage.rows, c,
             mixRows<uint16_t, 1, true, LensExtra::None, false, false>);
  }
  return 0;
}

int TemplateBlenderImpl::alphaBlend_withMLP(const std::vector<cv::Mat>& lensImages,
                                            cv::Mat& outImage, const cv::Mat& maps,
                                            const cv::Mat& weights, const cv::Mat&,
                                            const cv::Mat& gains, const cv::Mat&,
                                            const cv::Mat& rotation, int W, int H, int count,
                                            int bandCount) {
  const BlendCheck check{"cor::TemplateBlenderImpl::alphaBlend_withMLP"};
  if (!check.ok(lensImages, outImage, count, 2, {CV_8UC3})) return -1;
  MixContext c;
  if (!stackedOk(check.name, gains, CV_32FC3, count, W, H) ||
      !prepareMix(*this, c, check.name, lensImages, outImage, maps, &weights, rotation, W, H,
                  count))
    return -1;
  for (int k = 0; k < count; ++k) c.gains[k] = viewOf<float>(gains(cv::Rect(0, k * H, W, H)), 3);
  runBands(*threadPool, bandCount, outImage.rows, c,
           mixRows<uint8_t, 3, true, LensExtra::Learned, false, false>);
  return 0;
}

int TemplateBlenderImpl::alphaBlend_withfsmask(const std::vector<cv::Mat>& lensImages,
                                               cv::Mat& outImage, const cv::Mat& maps,
                                               const cv::Mat& weights, const cv::Mat& coverage,
                                               const DirectionGrid& directions, const cv::Mat& rotation,
                                               int W, int H, int count, int bandCount) {
  const int type = outImage.type();
  if (type == CV_16UC1 || type == CV_16UC3) {
    return alphaBlend(lensImages, outImage, maps, weights, coverage, directions, rotation, W, H,
                      count, bandCount);
  }
  const BlendCheck check{"cor::TemplateBlenderImpl::alphaBlend_withfsmask"};
  if (!check.ok(lensImages, outImage, count, 2, {CV_8UC1, CV_8UC2, CV_8UC3})) return -1;
  if (static_cast<int>(fisheyeMasks.size()) < count) {
    LLOG(ERROR) << check.name << " no fisheye mask for every lens";
    return -1;
  }
  for (int k = 0; k < count; ++k) {
    if (fisheyeMasks[k].type() != CV_32F || fisheyeMasks[k].empty()) {
      LLOG(ERROR) << check.name << " fisheye mask " << k << " is not a float image";
      return -1;
    }
  }
  MixContext c;
  if (!prepareMix(*this, c, check.name, lensImages, outImage, maps, &weights, rotation, W, H,
                  count))
    return -1;
  for (int k = 0; k < count; ++k) c.masks[k] = viewOf<float>(fisheyeMasks[k], 1);
  c.unfolded = mapsUnfolded != 0;
  constexpr auto M = LensExtra::Mask;
  if (type == CV_8UC1) {
    runBands(*threadPool, bandCount, outImage.rows, c, mixRows<uint8_t, 1, false, M, false, false>);
  } else if (type == CV_8UC2) {
    runBands(*threadPool, bandCount, outImage.rows, c, mixRows<uint8_t, 2, false, M, false, false>);
  } else {
    runBands(*threadPool, bandCount, outImage.rows, c, mixRows<uint8_t, 3, false, M, false, false>);
  }
  return 0;
}

int TemplateBlenderImpl::alphaBlend3d(const std::vector<cv::Mat>& lensImages, cv::Mat& outImage,
                                      const cv::Mat& maps, const cv::Mat& weights, const cv::Mat&,
                                      const cv::Mat&, const cv::Mat& rotation, int W, int H,
                                      int count, int bandCount, int layout) {
  const BlendCheck check{"cor::TemplateBlenderImpl::alphaBlend3d"};
  if (!check.ok(lensImages, outImage, count, 4, {CV_8UC1, CV_8UC2, CV_8UC3, CV_16UC1})) return -1;
  if (count > 2) {
    LLOG(ERROR) << check.name << " stereo output takes at most two lenses";
    return -1;
  }
  MixContext c;
  if (!prepareMix(*this, c, check.name, lensImages, outImage, maps, &weights, rotation, W, H,
                  count))
    return -1;
  const int half = outImage.rows / 2;
  c.yStep = static_cast<float>(H - 1) / static_cast<float>(half - 1);
  c.row0 = layout == 4 ? half : 0;
  c.row1 = layout == 4 ? 0 : half;
  switch (outImage.type()) {
    case CV_8UC1:
      runBands(*threadPool, bandCount, half, c, topBottomRows<uint8_t, 1>);
      break;
    case CV_8UC2:
      runBands(*threadPool, bandCount, half, c, topBottomRows<uint8_t, 2>);
      break;
    case CV_8UC3:
      runBands(*threadPool, bandCount, half, c, topBottomRows<uint8_t, 3>);
      break;
    default:
      runBands(*threadPool, bandCount, half, c, topBottomRows<uint16_t, 1>);
      break;
  }
  return 0;
}

int TemplateBlenderImpl::alphaBlend3d_PanoLeftRight(const std::vector<cv::Mat>& lensImages,
                                                    cv::Mat& outImage, const cv::Mat& fade,
                                                    const cv::Mat& maps, const DirectionGrid&,
                                                    const cv::Mat& rotation, int W, int H,
                                                    int count, int background, int stereoMode,
                                                    int bandCount) {
  const BlendCheck check{"cor::TemplateBlenderImpl::alphaBlend3d_PanoLeftRight"};
  if (!check.ok(lensImages, outImage, count, 2,
                {CV_8UC1, CV_8UC2, CV_8UC3, CV_16UC1, CV_16UC3}))
    return -1;
  if (count > 2) {
    LLOG(ERROR) << check.name << " stereo output takes at most two lenses";
    return -1;
  }
  if (outImage.type() != CV_16UC1 &&
      (fade.type() != CV_32F || fade.rows != H || fade.cols != W)) {
    LLOG(ERROR) << check.name << " fade map does not fit the template";
    return -1;
  }
  MixContext c;
  if (!prepareMix(*this, c, check.name, lensImages, outImage, maps, nullptr, rotation, W, H,
                  count))
    return -1;
  if (!fade.empty()) c.fade = viewOf<float>(fade, 1);
  c.xOffset = outImage.cols / 4;
  c.col0 = stereoMode == 9 ? outImage.cols / 2 : 0;
  c.col1 = stereoMode == 9 ? 0 : outImage.cols / 2;
  c.background = background;
  const int rows = outImage.rows;
  switch (outImage.type()) {
    case CV_8UC1:
      runBands(*threadPool, bandCount, rows, c, leftRightRows<uint8_t, 1, true>);
      break;
    case CV_8UC2:
      runBands(*threadPool, bandCount, rows, c, leftRightRows<uint8_t, 2, true>);
      break;
    case CV_8UC3:
      runBands(*threadPool, bandCount, rows, c, leftRightRows<uint8_t, 3, true>);
      break;
    case CV_16UC1:
      runBands(*threadPool, bandCount, rows, c, leftRightRows<uint16_t, 1, false>);
      break;
    default:
      runBands(*threadPool, bandCount, rows, c, leftRightRows<uint16_t, 3, true>);
      break;
  }
  return 0;
}

int TemplateBlenderImpl::alphaBlendLogo(const std::vector<cv::Mat>& lensImages, cv::Mat& outImage,
                                        const cv::Mat& maps, const cv::Mat& weights,
                                        const cv::Mat& gains, const cv::Mat&, const DirectionGrid&,
                                        const cv::Mat& rotation, const cv::Mat& logo,
                                        const cv::Mat& logoAlpha, int W, int H, int count,
                                        int bandCount, bool nearest) {
  const BlendCheck check{"cor::TemplateBlenderImpl::alphaBlendLogo"};
  if (!check.ok(lensImages, outImage, count, 2, {CV_8UC3, CV_16UC3})) return -1;
  MixContext c;
  if (!stackedOk(check.name, gains, CV_32FC3, count, W, H) ||
      !prepareMix(*this, c, check.name, lensImages, outImage, maps, &weights, rotation, W, H,
                  count))
    return -1;
  for (int k = 0; k < count; ++k) c.gains[k] = viewOf<float>(gains(cv::Rect(0, k * H, W, H)), 3);
  constexpr auto G = LensExtra::Gain;
  if (outImage.type() == CV_8UC3) placeLogo(c, logo, logoAlpha, 3, W);
  auto run = [&](auto conv) {
    constexpr int C = decltype(conv)::value;
    if (outImage.type() == CV_8UC3) {
      runBands(*threadPool, bandCount, outImage.rows, c, mixRows<uint8_t, 3, C, G, false, true>);
    } else {
      // There is no 16-bit logo: the blend is written without it.
      runBands(*threadPool, bandCount, outImage.rows, c, mixRows<uint16_t, 3, C, G, false, false>);
    }
  };
  if (nearest)
    run(std::integral_constant<int, kNearest>{});
  else
    run(std::integral_constant<int, kRounding>{});
  return 0;
}

int TemplateBlenderImpl::alphaCubeBlendLogo(const std::vector<cv::Mat>& lensImages,
                                            cv::Mat& outImage, const cv::Mat& maps,
                                            const cv::Mat& weights, const cv::Mat&,
                                            const DirectionGrid&, const cv::Mat& rotation,
                                            const cv::Mat& logo, const cv::Mat& logoAlpha, int W,
                                            int H, int count, int bandCount, bool nearest) {
  const BlendCheck check{"cor::TemplateBlenderImpl::alphaCubeBlendLogo"};
  if (!check.ok(lensImages, outImage, count, 2, {CV_8UC1, CV_8UC2, CV_8UC3})) return -1;
  if (outImage.cols < 3) {
    LLOG(ERROR) << check.name << " a cube layout needs at least three columns";
    return -1;
  }
  MixContext c;
  if (!prepareMix(*this, c, check.name, lensImages, outImage, maps, &weights, rotation, W, H,
                  count))
    return -1;
  c.rotate = false;  // the cube mapping applies the rotation itself
  c.faceSize = outImage.cols / 3;
  placeLogo(c, logo, logoAlpha, outImage.channels(), W);
  constexpr auto N = LensExtra::None;
  auto run = [&](auto conv) {
    constexpr int C = decltype(conv)::value;
    const int rows = outImage.rows;
    switch (outImage.type()) {
      case CV_8UC1:
        runBands(*threadPool, bandCount, rows, c, mixRows<uint8_t, 1, C, N, true, true>);
        break;
      case CV_8UC2:
        runBands(*threadPool, bandCount, rows, c, mixRows<uint8_t, 2, C, N, true, true>);
        break;
      default:
        runBands(*threadPool, bandCount, rows, c, mixRows<uint8_t, 3, C, N, true, true>);
        break;
    }
  };
  if (nearest)
    run(std::integral_constant<int, kNearest>{});
  else
    run(std::integral_constant<int, kTruncating>{});
  return 0;
}

}  // namespace cor
