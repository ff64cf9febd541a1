// atelier::ProjectExportRender: the frame render of a project export. It
// feeds each unit's frame group, with the asset of the clip it belongs to,
// into the export render's frame source, renders units without output into
// a discarded frame for the motion-blur filter, and skips the frames of a
// time-lapse source outside the exported range. Its render delegate is an
// ExporterRenderDelegate. All calls come on the exporter's job queue.
#pragma once

#include <cstdint>
#include <memory>

#include "project/rendering/export_render_base.h"
#include "project/rendering/project_source.h"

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

  // The recording mode of the source file, read once (0 a video without
  // one, 1001 any other file).
  int32_t recordingMode();

 private:
  // Steps 2 to 7 of an update: false for a missing item; skip is set for a
  // time-lapse frame outside the range.
  bool FeedGroup(const std::shared_ptr<cor::MediaUnit>& unit, bool& skip);

  std::shared_ptr<ProjectSource> projectSource_;
  int32_t recordingMode_ = -1;
  float sourceFrameRate_ = -1.0f;
};

}  // namespace atelier
