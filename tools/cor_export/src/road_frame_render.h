// The frame render of cor_export's road, a small driver of the render
// engine: each source frame is uploaded as a texture, drawn by the stitching
// plane model, or by the stitching sphere seen through a flat camera, (turned
// by the stabiliser when there is one) into an offscreen
// target of the output size and read back as NV12 on the GPU side. Its
// offscreen environment is made on the first call, on the job queue's
// thread where the export components call it, and released there when the
// clip is finished.
//
// Where the renderer is a software one the panorama comes from the export
// library's CPU road instead (exporter/road): the road is chosen once per
// export (ChooseRoad, before the job starts) from the renderer's facts and
// logged.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "exporter/Exporter.h"
#include "exporter/road/ExportRoad.h"
#include "exporter/road/PlanRoad.h"

namespace orxrender {
class RenderModelType;
class SequenceStabilizer;
}
namespace cor_export {

struct RoadRenderSetup {
  int width = 0;
  int height = 0;
  std::string offset;
  // Empty: no stabilisation.
  std::shared_ptr<orxrender::SequenceStabilizer> stabilizer;
  // A flat view of the stitched sphere instead of the panorama: the view's
  // yaw and pitch and its vertical field of view, in radians.
  bool flat = false;
  float yaw = 0, pitch = 0, fov = 1.5707964f;
  // "h264" and "hevc" read back NV12 and planar 4:2:0; "prores" is made
  // 10-bit 4:2:2 from the planar read-back by swscale.
  std::string codec = "h264";
  // "auto": the CPU road for the panorama where the renderer is a software
  // one and the plan can draw it; "gl" or "cpu" force one (the CPU road draws the
  // panorama, stabilised by a turn a frame where there is no rolling
  // shutter to correct).
  std::string road = "auto";
  // Through the dynamic stitcher's seam maps (the render engine's, or the
  // plan's blender set up as its dynamic stitcher sets up its own).
  bool dynamicStitch = false;
};

class RoadFrameRender : public cor::FrameRender {
 public:
  explicit RoadFrameRender(RoadRenderSetup setup);
  ~RoadFrameRender() override;

  int32_t GetFrameInsertType(double clipEndMs, double sourceFrameMs, double outputFrameMs) override;
  bool UpdateSample(const std::shared_ptr<cor::MediaUnit>& unit) override;
  std::shared_ptr<cor::Error> RenderMediaSample(const cor::MediaPosition& position,
                                                std::shared_ptr<cor::MediaSample>& out, int32_t insertFollows,
                                                const cor::RenderHint& hint) override;
  std::shared_ptr<cor::Error> RenderToMat(const cor::MediaPosition& position, std::shared_ptr<cv::Mat>& out) override;
  // The turn-back cache holds frames that are rendered already.
  std::shared_ptr<cor::Error> RenderTurnBackMediaSample(const cor::MediaPosition& position,
                                                        const std::shared_ptr<cor::MediaSample>& in,
                                                        std::shared_ptr<cor::MediaSample>& out) override;
  std::shared_ptr<cor::Error> MatToMediaSample(std::shared_ptr<cor::MediaSample>& out,
                                               const std::shared_ptr<cor::MediaPosition>& position,
                                               const cv::Mat& image) override;
  void ClipFinished() override;
  // Picks the road from the renderer's facts (once; later calls keep the
  // first answer). False with a message when a forced road cannot draw
  // this export. `note` tells which road and why.
  bool ChooseRoad(const cor::RendererFacts& facts, std::string& note, std::string& error);
  bool UsesCpuRoad() const { return cpuRoad_; }
  // The pixel format of the frames it hands out.
  AVPixelFormat EncoderPixelFormat() const;
  bool Init() override { return true; }

 private:
  struct Gl;
  std::shared_ptr<cor::Error> EnsureGl();
  // The dynamic-stitch settings of the type when the setup asks for them.
  void useDynamicStitching(orxrender::RenderModelType& type) const;
  std::shared_ptr<cor::Error> Draw(std::shared_ptr<cor::MediaSample>& out);
  std::shared_ptr<cor::Error> Stitch(std::shared_ptr<cor::MediaSample>& out);

  AVPixelFormat ReadBackFormat() const;

  RoadRenderSetup setup_;
  bool chosen_ = false;
  bool cpuRoad_ = false;
  std::shared_ptr<cor::MediaUnit> current_;
  std::unique_ptr<Gl> gl_;
  // The CPU road, made when it is chosen.
  std::unique_ptr<cor::PlanRoad> plan_;
  // Read-back frames, taken again once the encoder let go of them.
  std::vector<std::shared_ptr<AVFrame>> framePool_;
};

}  // namespace cor_export
