// The CPU road of an export: each decoded dual-fisheye frame (planar 4:2:0,
// both lenses side by side) stitched by the seamless blender's plan into a
// planar 4:2:0 panorama of the export's size, turned by the stabiliser's
// orientation at the frame's time where there is one. A frame's turned
// plans are built as it blends, each band of rows blended as soon as it is
// built (or, asked for, the next frame's built on the stage's own pool
// while this one blends, at the time the frame clock tells). Made and used
// on one thread.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

extern "C" {
#include <libavutil/frame.h>
}

#include <opencv2/core.hpp>

#include "exporter/road/ExportRoad.h"

namespace cor_stitch {
struct SeamSettings;
}
namespace cor_transcode {
class StitchStage;
}
namespace orxrender {
class RenderModelType;
}

namespace cor {

class PlanFusion;

// What the plan draws of the render engine's stitching settings.
struct PlanStitching {
  // The dynamic stitcher's seam: the plan's blender set up as the render
  // engine's dynamic stitcher sets up its own (the blend zone of that angle,
  // in radians, the shifted belt range, the belts' accuracy level, the
  // drone flag). Off: the stitching tools' seam. The plan's seam follows
  // the parallax either way: its blender runs the dynamic seam stitcher on
  // every frame.
  bool dynamicStitch = false;
  float blendAngle = 0.10472f;
  bool shiftedBelt = false;
  int accuracyLevel = 0;
  bool drone = false;
  // The image fusion of the lenses' colours, its ratio maps made on the
  // render engine's map size (PlanFusion).
  bool imageFusion = false;
  int mapWidth = 200, mapHeight = 100;
};

// The settings of a stitching render model as the render engine's
// dynamic-stitch objects take them: dynamic stitch type 1 or 2 is the
// dynamic stitcher's seam, image fusion counts where the type is not 0.
PlanStitching PlanStitchingOf(const orxrender::RenderModelType& type);

// The seam settings the plan's blender takes: with the dynamic stitcher's
// seam, as the render engine's dynamic stitcher sets up its blender (the
// blend zone scaled to a sixteenth of its angle in degrees, the shifted
// belt, the accuracy level, the drone flag); otherwise the stitching tools'.
cor_stitch::SeamSettings PlanSeamSettings(const PlanStitching& stitching);

class PlanRoad {
 public:
  // offset: the lens offset text; width x height: the panorama (both even);
  // stabilizer may be null (no turn).
  PlanRoad(std::string offset, int width, int height, std::shared_ptr<orxrender::SequenceStabilizer> stabilizer,
           PlanStitching stitching = {});
  ~PlanRoad();
  PlanRoad(const PlanRoad&) = delete;
  PlanRoad& operator=(const PlanRoad&) = delete;

  // The panorama of a lens frame at source time frameMs; false with a
  // message. The plan is set up on the first frame, from its size.
  bool Stitch(const AVFrame& lenses, double frameMs, std::shared_ptr<AVFrame>& panorama, std::string& error);
  // The panoramas from the next Stitch on turned by a content turn too
  // (ContentTurn of the renderer's model rotation: looked up through it,
  // then through the stabilising turn); null: none. A content turn that
  // changes from frame to frame builds each frame's plan when it comes.
  void SetContentTurn(const std::array<float, 9>* turn);
  // The next frame's turned plans built ahead while this one blends, at the
  // time the frame clock tells, instead of each frame's built as it blends
  // (the plan then written out whole and read back); set before the first
  // frame. The same panoramas either way.
  void SetPlansBuiltAhead(bool ahead) { plansAhead_ = ahead; }
  // The clip ended: the turned plans' count logged (after who), the stage
  // and the clock let go; the next frame starts again.
  void Finish(const char* who);
  // Shares rows [0, rows) out as body(first, end) calls on the stage's own
  // pool (idle between frames) and returns when all are done; before the
  // first frame and after Finish, body(0, rows) here.
  void RunRows(int rows, const std::function<void(int first, int end)>& body) const;
  // The stitch stage (null before the first frame and after Finish).
  const cor_transcode::StitchStage* Stage() const { return stitch_.get(); }

 private:
  std::string offset_;
  int width_ = 0, height_ = 0;
  std::shared_ptr<orxrender::SequenceStabilizer> stabilizer_;
  PlanStitching stitching_;
  std::unique_ptr<cor_transcode::StitchStage> stitch_;
  std::unique_ptr<PlanFusion> fusion_;
  FrameClock frameClock_;
  bool plansAhead_ = false;
  bool turnsContent_ = false;
  std::array<float, 9> contentTurn_{};
};

// The render engine's sharpness filter of that sharpness (each pixel moved
// by a fifth of the sharpness towards nine times itself less its eight
// neighbours, the edges repeated) on the frame's luma plane, in place: the
// filter is linear with weights that sum to one, so on the luma it is the
// renderer's sharpening of the colours before their conversion, up to
// rounding and clamping (the chroma planes are left as they are). The plane
// is sharpened in strips of rows; scratch keeps the rows each strip needs as
// they were (four a strip) between calls. A sharpness of 0 leaves the frame.
// The rows go through a vector path where the machine has AVX2; vector =
// false takes the scalar twin alone (the same bytes; its test holds the two
// together). runRows shares the strips out as
// PlanRoad::RunRows does (empty: OpenCV's threads; the export gives its
// plan's pool, so that no second pool wakes and spins for it).
using RowRunner = std::function<void(int rows, const std::function<void(int first, int end)>& body)>;
void SharpenLuma(AVFrame& frame, float sharpness, cv::Mat& scratch, bool vector = true,
                 const RowRunner& runRows = {});

}  // namespace cor
