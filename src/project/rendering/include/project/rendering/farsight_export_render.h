// atelier::FarsightExportRender: the frame render of an auto-framed clip's
// export. It draws the whole panorama of the footage on a sphere model and
// lets a FarSightRenderDelegate turn the sphere's camera along the clip's
// tracked subject sequence on every new frame group. All calls come on the
// exporter's job queue, as for every export render.
#pragma once

#include <memory>

#include "project/rendering/export_render_base.h"

namespace orxrender {
class RenderModel;
}

namespace atelier {

struct DetectedObject;

class FarsightExportRender : public ExportRenderBase {
 public:
  FarsightExportRender(std::shared_ptr<DetectedObject> sequence, std::shared_ptr<PersistentExportParam> param,
                       std::shared_ptr<CudaContext> cudaContext);
  ~FarsightExportRender() override;

  // Initialises the render on the first unit, then feeds the unit's frame
  // group to the frame source and applies a new frame when one is ready.
  // Always true once the render could start.
  bool UpdateSample(const std::shared_ptr<cor::MediaUnit>& unit) override;
  // Drops the sphere model, then ends the use as the base does.
  void ClipFinished() override;
  // The base's Init, then the sphere model of the footage (stitched with
  // the offset for the project's accessory, the equirectangular sphere
  // without one), its stabiliser and sharpening, and the delegate.
  bool Init() override;

  const std::shared_ptr<orxrender::RenderModel>& renderModel() const { return renderModel_; }

 private:
  std::shared_ptr<orxrender::RenderModel> renderModel_;
  std::shared_ptr<DetectedObject> sequence_;
};

}  // namespace atelier
