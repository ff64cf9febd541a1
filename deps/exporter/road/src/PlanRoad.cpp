#include "exporter/road/PlanRoad.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <opencv2/imgproc.hpp>

#include "RenderModel/RenderModelType.h"
#include "Stabilization/SequenceStabilizer.h"
#include "exporter/road/PlanFusion.h"
#include "llog/llog.h"
#include "stitch_stage.h"

namespace cor {

PlanStitching PlanStitchingOf(const orxrender::RenderModelType& type) {
  PlanStitching s;
  const int kind = type.GetDynamicStitchType();
  s.dynamicStitch = kind == 1 || kind == 2;
  s.blendAngle = type.GetDynamicStitchBlendAngle();
  s.shiftedBelt = type.GetSpecialBlendMode();
  s.accuracyLevel = type.GetAccuracyLevel();
  s.drone = type.GetDroneFlag();
  s.imageFusion = kind != 0 && type.GetImageFusion();
  s.mapWidth = type.GetMapWidth();
  s.mapHeight = type.GetMapHeight();
  return s;
}

cor_stitch::SeamSettings PlanSeamSettings(const PlanStitching& stitching) {
  cor_stitch::SeamSettings seam;
  if (stitching.dynamicStitch) {
    // As the render engine's dynamic stitcher scales its blender's blend
    // zone: a sixteenth of the zone's angle in degrees.
    seam.blendWidthScale = static_cast<float>(double(stitching.blendAngle) * 57.29577951308232 * 0.0625);
    seam.shiftedBelt = stitching.shiftedBelt;
    seam.accuracyLevel = stitching.accuracyLevel;
    seam.drone = stitching.drone;
  }
  return seam;
}

PlanRoad::PlanRoad(std::string offset, int width, int height,
                   std::shared_ptr<orxrender::SequenceStabilizer> stabilizer, PlanStitching stitching)
    : offset_(std::move(offset)),
      width_(width),
      height_(height),
      stabilizer_(std::move(stabilizer)),
      stitching_(stitching) {}

PlanRoad::~PlanRoad() = default;

bool PlanRoad::Stitch(const AVFrame& lenses, double frameMs, std::shared_ptr<AVFrame>& panorama, std::string& error) {
  if (lenses.format != AV_PIX_FMT_YUV420P && lenses.format != AV_PIX_FMT_YUVJ420P) {
    error = "the CPU road takes planar 4:2:0 frames";
    return false;
  }
  if (!stitch_) {
    auto stage = std::make_unique<cor_transcode::StitchStage>();
    if (!stage->Init(offset_, lenses.width, lenses.height, width_, height_, PlanSeamSettings(stitching_), error)) {
      error = "the blend plan refused the export: " + error;
      return false;
    }
    stitch_ = std::move(stage);
  }
  if (stitching_.imageFusion && !fusion_)
    fusion_ = std::make_unique<PlanFusion>(stitching_.mapWidth, stitching_.mapHeight);
  std::array<float, 9> turn{};
  if (turnsContent_) {
    // The content turn looks up first: S x C, row by row.
    const std::array<float, 9> s =
        stabilizer_ ? StabilisingTurn(*stabilizer_, frameMs) : std::array<float, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1};
    turn = {};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k) turn[r * 3 + c] += s[r * 3 + k] * contentTurn_[k * 3 + c];
    stitch_->SetRotation(turn.data());
    stitch_->SetNextRotation(nullptr);
  } else if (stabilizer_) {
    turn = StabilisingTurn(*stabilizer_, frameMs);
    stitch_->SetRotation(turn.data());
    // Asked for, the next frame's plans are built while this one blends,
    // where its time shows (a frame that comes at another time builds its
    // own); else each frame's as it blends.
    frameClock_.add(frameMs);
    double nextMs = 0.0;
    if (plansAhead_ && frameClock_.next(nextMs)) {
      const std::array<float, 9> next = StabilisingTurn(*stabilizer_, nextMs);
      stitch_->SetNextRotation(next.data());
    } else {
      stitch_->SetNextRotation(nullptr);
    }
  }
  // The stage checks the format by name; full range stays in the frame's
  // colour range.
  AVFrame view = lenses;
  if (lenses.format == AV_PIX_FMT_YUVJ420P) {
    view.format = AV_PIX_FMT_YUV420P;
    view.color_range = AVCOL_RANGE_JPEG;
  }
  if (!fusion_) return stitch_->Stitch(view, panorama, error);
  // The ratios are made from the frame's maps as soon as its seam step has
  // rewritten them, while the rest of the panorama blends.
  bool prepared = false;
  std::string fusionError;
  {
    // The samples the seam step cannot change are dewarped beside it.
    cv::Mat lens0, lens1, weight;
    if (stitch_->BlendMaps(lens0, lens1, weight))
      fusion_->Start(view, lens0, lens1, stitch_->SeamZone(0), stitch_->SeamZone(1));
  }
  const auto prepare = [&] {
    cv::Mat lens0, lens1, weight;
    if (!stitch_->BlendMaps(lens0, lens1, weight)) {
      fusionError = "image fusion: the blend plan has no maps";
      return;
    }
    prepared = fusion_->Prepare(view, lens0, lens1, weight, fusionError);
  };
  if (!stitch_->Stitch(view, panorama, error, prepare)) {
    // (The ratios read the frame and its maps until they are made.)
    fusion_->Wait();
    return false;
  }
  if (!prepared) {
    fusion_->Wait();
    error = fusionError.empty() ? "image fusion: the blend plan gave no maps" : fusionError;
    return false;
  }
  return fusion_->Apply(stabilizer_ || turnsContent_ ? turn.data() : nullptr, *panorama, error,
                        [this](int rows, const std::function<void(int, int)>& body) { RunRows(rows, body); });
}

void PlanRoad::RunRows(int rows, const std::function<void(int first, int end)>& body) const {
  if (stitch_)
    stitch_->RunRows(rows, body);
  else if (rows > 0)
    body(0, rows);
}

void PlanRoad::SetContentTurn(const std::array<float, 9>* turn) {
  turnsContent_ = turn != nullptr;
  if (turn) contentTurn_ = *turn;
}

void PlanRoad::Finish(const char* who) {
  if (stitch_ && stabilizer_)
    LLOG(INFO) << who << " turned plans: " << stitch_->PlansBuiltAhead() << " built ahead, "
               << stitch_->PlansBuiltInLine() << " when their frame came, " << stitch_->PlansBuiltBlending()
               << " blended as they were built (" << stitch_->PlanPairsBuiltTogether() << " pairs together)";
  stitch_.reset();
  fusion_.reset();
  frameClock_.reset();
}

namespace {

// One row of the sharpening: out = centre x row less s x the eight
// neighbours (up, row, down: the rows above and below, the edges repeated),
// in single precision, rounded to nearest (ties to even) and clamped. The
// row loops below give these bytes.
inline uint8_t SharpenedPixel(const uint8_t* up, const uint8_t* row, const uint8_t* down, int x, int l, int r,
                              float centre, float s) {
  const int ring = up[l] + up[x] + up[r] + row[l] + row[r] + down[l] + down[x] + down[r];
  return cv::saturate_cast<uint8_t>(centre * float(row[x]) - s * float(ring));
}

#if defined(__x86_64__)
#define COR_AVX2 __attribute__((target("avx2")))
#define COR_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

COR_AVX2_INLINE __m256i Wide16(const uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

COR_AVX2_INLINE __m256i Sharpened8(__m128i pixel, __m128i ring, __m256 vc, __m256 vs) {
  const __m256 p = _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(pixel));
  const __m256 r = _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(ring));
  return _mm256_cvtps_epi32(_mm256_sub_ps(_mm256_mul_ps(vc, p), _mm256_mul_ps(vs, r)));
}

// Sixteen pixels at a time in eight-lane halves: the same products and
// difference (no fused multiply-add), the same rounding (the processor's,
// to nearest) and the same clamping as the scalar pixel. Returns the first
// pixel it left.
COR_AVX2 int SharpenRowAvx2(const uint8_t* up, const uint8_t* row, const uint8_t* down, uint8_t* out, int w,
                            float centre, float s) {
  const __m256 vc = _mm256_set1_ps(centre), vs = _mm256_set1_ps(s);
  int x = 1;
  for (; x + 16 <= w - 1; x += 16) {
    __m256i ring = Wide16(up + x - 1);
    ring = _mm256_add_epi16(ring, Wide16(up + x));
    ring = _mm256_add_epi16(ring, Wide16(up + x + 1));
    ring = _mm256_add_epi16(ring, Wide16(row + x - 1));
    ring = _mm256_add_epi16(ring, Wide16(row + x + 1));
    ring = _mm256_add_epi16(ring, Wide16(down + x - 1));
    ring = _mm256_add_epi16(ring, Wide16(down + x));
    ring = _mm256_add_epi16(ring, Wide16(down + x + 1));
    const __m256i pixel = Wide16(row + x);
    const __m256i lo = Sharpened8(_mm256_castsi256_si128(pixel), _mm256_castsi256_si128(ring), vc, vs);
    const __m256i hi = Sharpened8(_mm256_extracti128_si256(pixel, 1), _mm256_extracti128_si256(ring, 1), vc, vs);
    // Signed 16-bit with saturation, back in order, then unsigned bytes.
    const __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(lo, hi), 0xD8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                     _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1)));
  }
  return x;
}
#undef COR_AVX2
#undef COR_AVX2_INLINE
#endif

}  // namespace

void SharpenLuma(AVFrame& frame, float sharpness, cv::Mat& scratch, bool vector, const RowRunner& runRows) {
  if (sharpness == 0.0f || !frame.data[0] || frame.width <= 0 || frame.height <= 0) return;
  cv::Mat luma(frame.height, frame.width, CV_8UC1, frame.data[0], static_cast<size_t>(frame.linesize[0]));
  // The filter's strength, as the renderer's filter scales its sharpness:
  // (1 + 8 s) times the pixel less s times each of its eight neighbours,
  // the edges repeated. The export's render thread waits for this, so the
  // rows are shared out and nothing is allocated a frame (OpenCV's
  // filter2D took a single thread, and most of its time in the kernel on a
  // loaded host).
  const float s = 0.2f * sharpness;
  const float centre = 1.0f + 8.0f * s;
  const int w = luma.cols, h = luma.rows;
  // The plane is sharpened in place in strips of rows. A strip keeps its
  // rows as they were one at a time as it goes (two rows of its own in
  // scratch), and the rows just outside it, which the strips beside it
  // change, are kept before any strip starts: scratch holds four rows a
  // strip (a sixteenth of a large plane) instead of a copy of the plane.
  const int stripRows = std::clamp(h / 64, 1, 32);
  const int strips = (h + stripRows - 1) / stripRows;
  // The same size each frame: scratch keeps its pages.
  scratch.create(4 * strips, w, CV_8UC1);
  for (int k = 0; k < strips; ++k) {
    if (k > 0) std::memcpy(scratch.ptr<uint8_t>(4 * k), luma.ptr<uint8_t>(k * stripRows - 1), size_t(w));
    if ((k + 1) * stripRows < h)
      std::memcpy(scratch.ptr<uint8_t>(4 * k + 1), luma.ptr<uint8_t>((k + 1) * stripRows), size_t(w));
  }
#if defined(__x86_64__)
  static const bool avx2 = cv::checkHardwareSupport(CV_CPU_AVX2);
#else
  static_cast<void>(vector);
#endif
  const auto stripsOf = [&](int firstStrip, int endStrip) {
    for (int k = firstStrip; k < endStrip; ++k) {
      const int first = k * stripRows, end = std::min(first + stripRows, h);
      uint8_t* kept[2] = {scratch.ptr<uint8_t>(4 * k + 2), scratch.ptr<uint8_t>(4 * k + 3)};
      for (int y = first; y < end; ++y) {
        uint8_t* out = luma.ptr<uint8_t>(y);
        const uint8_t* row = kept[(y - first) & 1];
        std::memcpy(kept[(y - first) & 1], out, size_t(w));
        const uint8_t* up = y > first ? kept[(y - first - 1) & 1] : (k > 0 ? scratch.ptr<uint8_t>(4 * k) : row);
        const uint8_t* down = y + 1 >= h ? row : (y + 1 == end ? scratch.ptr<uint8_t>(4 * k + 1) : out + luma.step[0]);
        out[0] = SharpenedPixel(up, row, down, 0, 0, std::min(1, w - 1), centre, s);
        int x = 1;
#if defined(__x86_64__)
        if (vector && avx2) x = SharpenRowAvx2(up, row, down, out, w, centre, s);
#endif
        for (; x < w - 1; ++x) out[x] = SharpenedPixel(up, row, down, x, x - 1, x + 1, centre, s);
        if (w > 1) out[w - 1] = SharpenedPixel(up, row, down, w - 1, w - 2, w - 1, centre, s);
      }
    }
  };
  if (runRows)
    runRows(strips, stripsOf);
  else
    cv::parallel_for_(cv::Range(0, strips), [&](const cv::Range& r) { stripsOf(r.start, r.end); });
}

}  // namespace cor
