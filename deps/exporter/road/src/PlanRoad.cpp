#include "exporter/road/PlanRoad.h"

#include <algorithm>
#include <array>

#include <opencv2/core/hal/intrin.hpp>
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
    // The next frame's plans are built while this one blends, where its
    // time shows (a frame that comes at another time builds its own).
    frameClock_.add(frameMs);
    double nextMs = 0.0;
    if (frameClock_.next(nextMs)) {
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
               << stitch_->PlansBuiltInLine() << " when their frame came";
  stitch_.reset();
  fusion_.reset();
  frameClock_.reset();
}

void SharpenLuma(AVFrame& frame, float sharpness, cv::Mat& scratch, bool vector, const RowRunner& runRows) {
  if (sharpness == 0.0f || !frame.data[0] || frame.width <= 0 || frame.height <= 0) return;
  cv::Mat luma(frame.height, frame.width, CV_8UC1, frame.data[0], static_cast<size_t>(frame.linesize[0]));
  // The same size each frame: the copy reuses the scratch's pages.
  luma.copyTo(scratch);
  // The filter's strength, as the renderer's filter scales its sharpness:
  // (1 + 8 s) times the pixel less s times each of its eight neighbours,
  // the edges repeated. The export's render thread waits for this, so the
  // rows are shared out and nothing is allocated a frame (OpenCV's
  // filter2D took a single thread, and most of its time in the kernel on a
  // loaded host).
  const float s = 0.2f * sharpness;
  const float centre = 1.0f + 8.0f * s;
  const int w = luma.cols, h = luma.rows;
  const auto rowsOf = [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      const uint8_t* up = scratch.ptr<uint8_t>(std::max(y - 1, 0));
      const uint8_t* row = scratch.ptr<uint8_t>(y);
      const uint8_t* down = scratch.ptr<uint8_t>(std::min(y + 1, h - 1));
      uint8_t* out = luma.ptr<uint8_t>(y);
      const auto at = [&](int x, int l, int r) {
        const int ring = up[l] + up[x] + up[r] + row[l] + row[r] + down[l] + down[x] + down[r];
        return cv::saturate_cast<uint8_t>(centre * float(row[x]) - s * float(ring));
      };
      out[0] = at(0, 0, std::min(1, w - 1));
      int x = 1;
#if CV_SIMD128
      // Sixteen pixels at a time, the same products and difference in
      // single precision and the same rounding (to nearest, ties to even)
      // and clamping as the scalar twin.
      if (vector) {
        const cv::v_float32x4 vc = cv::v_setall_f32(centre), vs = cv::v_setall_f32(s);
        const auto half = [&](const cv::v_uint16x8& pixel, const cv::v_uint16x8& ring) {
          cv::v_uint32x4 p0, p1, r0, r1;
          cv::v_expand(pixel, p0, p1);
          cv::v_expand(ring, r0, r1);
          const auto value = [&](const cv::v_uint32x4& p, const cv::v_uint32x4& r) {
            return cv::v_round(vc * cv::v_cvt_f32(cv::v_reinterpret_as_s32(p)) -
                               vs * cv::v_cvt_f32(cv::v_reinterpret_as_s32(r)));
          };
          return cv::v_pack(value(p0, r0), value(p1, r1));
        };
        for (; x + 16 <= w - 1; x += 16) {
          cv::v_uint16x8 ringLo, ringHi, pixelLo, pixelHi;
          cv::v_expand(cv::v_load(up + x - 1), ringLo, ringHi);
          for (const uint8_t* p : {up + x, up + x + 1, row + x - 1, row + x + 1, down + x - 1, down + x, down + x + 1}) {
            cv::v_uint16x8 lo, hi;
            cv::v_expand(cv::v_load(p), lo, hi);
            ringLo += lo, ringHi += hi;
          }
          cv::v_expand(cv::v_load(row + x), pixelLo, pixelHi);
          cv::v_store(out + x, cv::v_pack_u(half(pixelLo, ringLo), half(pixelHi, ringHi)));
        }
      }
#else
      static_cast<void>(vector);
#endif
      for (; x < w - 1; ++x) out[x] = at(x, x - 1, x + 1);
      if (w > 1) out[w - 1] = at(w - 1, w - 2, w - 1);
    }
  };
  if (runRows)
    runRows(h, rowsOf);
  else
    cv::parallel_for_(cv::Range(0, h), [&](const cv::Range& rows) { rowsOf(rows.start, rows.end); });
}

}  // namespace cor
