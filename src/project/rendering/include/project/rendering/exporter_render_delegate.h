// atelier::ExporterRenderDelegate: keeps the export renderer's root model in
// step with the project while the frames of a project export go by. As the
// frame source's listener it records each group's time and asset, prepares
// the stabiliser once, builds the render model once (flat, or stitched: a
// flat panorama or, reframed, a sphere), adds the watermark and colour
// filters once, switches the motion-blur filters, and on every group moves a
// sphere's camera to the pose the project's key frames give for that time.
//
// Threads: everything runs on the exporter's job queue through the frame
// source; a camera controller is changed only under its own lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "models/persistent_export_param.h"
#include "project/rendering/project_source.h"
#include "project/rendering/render_delegate_base.h"

namespace orxrender {
class Asset;
class MotionBlurProFilter;
class OffscreenRender;
class RenderModel;
class RenderModelType;
class SequenceStabilizer;
class Stabilizer;
}  // namespace orxrender

namespace atelier {

class CorvaMetaData;
class VideoMetaData;

class ExporterRenderDelegate : public RenderDelegateBase {
  Q_OBJECT

 public:
  // Pano view modes: the stitched panorama drawn flat, or a camera looking
  // into a sphere (a reframed export).
  static constexpr int kSphereView = 0;
  static constexpr int kFlatPanorama = 4;

  ExporterRenderDelegate(std::shared_ptr<ProjectSource> source, std::shared_ptr<orxrender::OffscreenRender> render,
                         std::shared_ptr<PersistentExportParam> param);
  ~ExporterRenderDelegate() override;

  void SetPanoViewMode(int mode) { panoViewMode_ = mode; }
  int panoViewMode() const { return panoViewMode_; }
  // Key frames drive the camera (the record's reframe flag).
  void SetReframeMode(bool on) { keyFramesEnabled_ = on; }
  // The frames are the CPU blend plan's panorama (equirectangular, of the
  // export's size, already turned by the stabiliser where there is one):
  // the model draws it flat, unstabilised, through the filters and the logo
  // only. Set before the first frame.
  void SetPlanPanorama(bool on) { planPanorama_ = on; }

  // Blend weight of the motion-blur filter: 1 after an output frame, w / (w
  // + 1) after each frame rendered without output.
  void OnFrameRendered() override;
  void OnDiscardFrameRendered() override;
  double blendWeight() const { return blendWeight_; }

  void OnSequenceSourceChanged(orxrender::SequenceSource* source,
                               const std::shared_ptr<cor::VideoSampleGroup>& previous,
                               const std::shared_ptr<cor::VideoSampleGroup>& current) override;
  // Builds the model for the asset; without an asset it logs and waits for
  // the next group.
  void UpdateRenderModel();

  const std::shared_ptr<orxrender::Asset>& asset() const { return asset_; }
  const std::shared_ptr<orxrender::Stabilizer>& stabilizer() const { return stabilizer_; }
  bool modelBuilt() const { return modelBuilt_; }
  bool twoStreams() const { return twoStreams_; }

 private:
  void PrepareStabilizer();
  // The recipes of UpdateRenderModel by the file's media type: a flat plane,
  // the stitched panorama (flat or a sphere), one lens dewarped into a
  // sphere, and the stereo panorama pair.
  void BuildFlatModel(orxrender::RenderModelType type, bool quillHighRate);
  void BuildStitchingModel(orxrender::RenderModelType type, int media);
  void BuildSingleLensModel();
  void BuildStereoModel();
  void BuildPlanPanoramaModel();
  // Width and height of the output's aspect (4:3 with dewarp type 4),
  // swapped for footage turned by 90 degrees.
  std::pair<int, int> OutputAspect(int dewarp) const;
  // The source frame times the export renders, to the stabiliser.
  void FeedExportFrameTimes(orxrender::SequenceStabilizer& sequence);
  void InstallRenderModel(const std::shared_ptr<orxrender::RenderModel>& model);
  void AttachStabilizer(bool enable);
  void SetMotionBlur(bool on);
  void SetupDecorations();
  void UpdateCamera();
  bool Reframed() const { return param_ && param_->wideroamMode; }

  int64_t currentFrameTime_ = 0;
  std::shared_ptr<orxrender::OffscreenRender> render_;
  std::shared_ptr<ProjectSource> source_;
  std::shared_ptr<orxrender::Asset> asset_;
  std::shared_ptr<PersistentExportParam> param_;
  std::shared_ptr<orxrender::Stabilizer> stabilizer_;
  std::shared_ptr<CorvaMetaData> metadata_;
  std::shared_ptr<VideoMetaData> videoMetadata_;
  std::shared_ptr<orxrender::MotionBlurProFilter> motionBlur_;
  double blendWeight_ = 1.0;
  int panoViewMode_ = kFlatPanorama;
  bool keyFramesEnabled_ = false;
  bool planPanorama_ = false;
  bool modelBuilt_ = false;
  bool decorationsDone_ = false;
  // Each lens in a stream of its own: a frame group whose first sample
  // reports image layout 2 (the two-file reader marks its lens samples so).
  bool twoStreams_ = false;
};

}  // namespace atelier
