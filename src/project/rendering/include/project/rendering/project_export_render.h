// atelier::ProjectExportRender: the frame render of a project export. It
// feeds each unit's frame group, with the asset of the clip it belongs to,
// into the export render's frame source, renders units without output into
// a discarded frame for the motion-blur filter, and skips the frames of a
// time-lapse source outside the exported range. Its render delegate is an
// ExporterRenderDelegate. All calls come on the exporter's job queue.
//
// The road is chosen at the first unit, once per export (exporter/road):
// on a software OpenGL, a project whose picture is the panorama of a
// dual-lens video (stabilised or not, with the dynamic stitcher's seam and
// the image fusion where the project has them) is stitched by the CPU blend
// plan and sharpened as the renderer's export filter does; an
// equirectangular clip's frames (its whole panorama, or a reframed flat view
// of it) are remapped by the CPU remap plan and sharpened likewise. Where the picture also
// has the renderer's colour filters or a logo, the plan's panorama is fed
// to the renderer in the lenses' place and only those passes (and the
// export's sharpening) run on it. Any other filter, overlay or view the
// plan does not draw keeps the render engine. The road and its reason are
// logged. The road is chosen on the export's context before the renderer is
// made: where the plan draws alone, no renderer, render model or frame
// source is made.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "project/rendering/export_render_base.h"
#include "project/rendering/project_source.h"

namespace cor {
class PanoramaRoad;
class PlanRoad;
struct PanoramaView;
}
namespace orxrender {
class RenderModelType;
}

namespace atelier {

class ProjectExportRender : public ExportRenderBase {
 public:
  ProjectExportRender(std::shared_ptr<ProjectSource> source, std::shared_ptr<PersistentExportParam> param,
                      std::shared_ptr<CudaContext> cudaContext);
  ~ProjectExportRender() override;

  // The base's Init, then the delegate as the frame source's listener.
  bool Init() override;
  // False when the sample's clip has no item (or the render cannot start).
  bool UpdateSample(const std::shared_ptr<cor::MediaUnit>& unit) override;
  // A unit without output: fed, rendered into a discarded frame, and the
  // delegate's blend weight stepped. Initialises the render when no unit
  // came before.
  bool UpdateDiscardedSample(const cor::MediaPosition& position, const std::shared_ptr<cor::MediaUnit>& unit,
                             double rate, double speed) override;

  // On the CPU road: the panorama of the current unit in the encoder's
  // format (the base's render otherwise).
  std::shared_ptr<cor::Error> RenderMediaSample(const cor::MediaPosition& position,
                                                std::shared_ptr<cor::MediaSample>& out, int32_t insertFollows,
                                                const cor::RenderHint& hint) override;
  std::shared_ptr<cor::Error> RenderToMat(const cor::MediaPosition& position, std::shared_ptr<cv::Mat>& out) override;
  void ClipFinished() override;

  // The recording mode of the source file, read once (0 a video without
  // one, 1001 any other file).
  int32_t recordingMode();
  // "auto" (the default), or "gl" / "cpu" to force a road; a forced CPU
  // road the plan cannot draw takes the renderer, with the reason in the
  // road's note. Set before the export starts.
  void setRoad(std::string road) { road_ = std::move(road); }
  // Which road draws the frames and why; empty before the first unit.
  const std::string& roadNote() const { return roadNote_; }
  bool usesPlanRoad() const { return planRoad_ || planPasses_; }

 private:
  // Picks the road at the first unit, with the export context current.
  void ChooseRoad(const cor::MediaSampleMeta& meta);
  // Once until the clip ends: the context, the road at the first unit, then
  // Init where the renderer draws, the render without a renderer on the
  // plan's road. False when the render cannot start.
  bool Start(const std::shared_ptr<cor::MediaUnit>& unit);
  // What the blend plan cannot draw of this export's picture; empty when
  // it draws all of it.
  std::string NotForPlan(const cor::MediaSampleMeta& meta);
  // What the remap plan cannot draw of an equirectangular clip's picture.
  std::string NotForPanoramaPlan();
  // The source file's media layout code (-1 for no video).
  int MediaCode() const;
  // The reframed view at a frame's time, as the render delegate sets its
  // sphere camera.
  cor::PanoramaView FlatViewAt(int64_t sampleMs) const;
  // A stitching model with the export's dynamic-stitching settings, as the
  // render delegate makes them.
  orxrender::RenderModelType StitchingModel() const;
  // The renderer's passes the picture needs on the plan's panorama (its
  // colour filters, the logo), named; empty for none.
  std::string RendererPasses() const;
  // A unit's lens frame stitched by the plan (not sharpened).
  std::shared_ptr<cor::Error> StitchUnit(const std::shared_ptr<cor::MediaUnit>& unit, std::shared_ptr<AVFrame>& frame);
  // The current unit stitched by the plan and sharpened.
  std::shared_ptr<cor::Error> PlanFrame(std::shared_ptr<AVFrame>& frame);

  // Steps 2 to 7 of an update: false for a missing item; skip is set for a
  // time-lapse frame outside the range.
  bool FeedGroup(const std::shared_ptr<cor::MediaUnit>& unit, bool& skip);

  std::shared_ptr<ProjectSource> projectSource_;
  int32_t recordingMode_ = -1;
  float sourceFrameRate_ = -1.0f;
  std::string road_ = "auto";
  bool roadChosen_ = false;
  bool planRoad_ = false;
  // The plan's panorama through the renderer's passes.
  bool planPasses_ = false;
  std::string roadNote_;
  std::unique_ptr<cor::PlanRoad> plan_;
  // The equirectangular clip's remap plan (instead of plan_).
  std::unique_ptr<cor::PanoramaRoad> panorama_;
  std::shared_ptr<cor::MediaUnit> current_;
  cv::Mat sharpenScratch_;
};

}  // namespace atelier
