// The CPU road of an export: each decoded dual-fisheye frame (planar 4:2:0,
// both lenses side by side) stitched by the seamless blender's plan into a
// planar 4:2:0 panorama of the export's size, turned by the stabiliser's
// orientation at the frame's time where there is one. The next frame's
// turned plans are built on the stage's own pool while this one blends, at
// the time the frame clock tells. Made and used on one thread.
#pragma once

#include <memory>
#include <string>

extern "C" {
#include <libavutil/frame.h>
}

#include <opencv2/core.hpp>

#include "exporter/road/ExportRoad.h"

namespace cor_transcode {
class StitchStage;
}

namespace cor {

class PlanRoad {
 public:
  // offset: the lens offset text; width x height: the panorama (both even);
  // stabilizer may be null (no turn).
  PlanRoad(std::string offset, int width, int height, std::shared_ptr<orxrender::SequenceStabilizer> stabilizer);
  ~PlanRoad();
  PlanRoad(const PlanRoad&) = delete;
  PlanRoad& operator=(const PlanRoad&) = delete;

  // The panorama of a lens frame at source time frameMs; false with a
  // message. The plan is set up on the first frame, from its size.
  bool Stitch(const AVFrame& lenses, double frameMs, std::shared_ptr<AVFrame>& panorama, std::string& error);
  // The clip ended: the turned plans' count logged (after who), the stage
  // and the clock let go; the next frame starts again.
  void Finish(const char* who);

 private:
  std::string offset_;
  int width_ = 0, height_ = 0;
  std::shared_ptr<orxrender::SequenceStabilizer> stabilizer_;
  std::unique_ptr<cor_transcode::StitchStage> stitch_;
  FrameClock frameClock_;
};

// The render engine's sharpness filter of that sharpness (each pixel moved
// by a fifth of the sharpness towards nine times itself less its eight
// neighbours, the edges repeated) on the frame's luma plane, in place: the
// filter is linear with weights that sum to one, so on the luma it is the
// renderer's sharpening of the colours before their conversion, up to
// rounding and clamping (the chroma planes are left as they are). scratch
// holds a copy of the plane between calls. A sharpness of 0 leaves the frame.
void SharpenLuma(AVFrame& frame, float sharpness, cv::Mat& scratch);

}  // namespace cor
