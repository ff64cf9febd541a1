// HybridBatchExportParams: what the batch export dialog's pages chose, one
// record per page, for the main window's batch preparation, which makes one
// export record (PersistentExportParam) per selected file from the record
// that matches the file's kind. The records are plain values; the container
// only creates them and hands out its shared pointers. Written on the GUI
// thread while the dialog is open; read (without writers) afterwards.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

namespace atelier {

// The fields every page writes.
struct BatchExportParamsBase {
  int32_t width = 0;   // 0 x 0: the source size
  int32_t height = 0;
  bool stabilization = false;
  bool logoEnabled = false;
  QString outputDir;
  QString logoPath;
  bool enableDenoise = false;  // "Remove Grain"
  bool enableHuelift = false;
  bool enableSuperNight = false;
};

struct PanoVideoExportParams : BatchExportParamsBase {
  bool directionalLock = false;
  int32_t encodingFormat = 0;  // 0 H.264, 1 H.265, 2 ProRes 422
  float bitrateFactor = 1.0f;  // 1.0 "High(Recommend)", 1.2 "Extremely High"
};

struct PanoPhotoExportParams : BatchExportParamsBase {
  bool allExposures = false;
};

struct SingleLensVideoExportParams : BatchExportParamsBase {
  int32_t dewarpType = 1;  // 5 "Original Fov" keeps the project's
  int32_t aspectType = 0;
  int32_t viewKind = 0;
  int32_t encodingFormat = 0;
  float bitrateFactor = 1.0f;
  bool fpvStabilization = false;
};

struct SingleLensPhotoExportParams : BatchExportParamsBase {
  int32_t aspectType = 0;
  int32_t viewKind = 0;
  bool allExposures = false;
};

struct VR180VideoExportParams : BatchExportParamsBase {
  bool directionalLock = false;
  int32_t encodingFormat = 0;
  int32_t stereoLayout = 1;  // 1 LR, 2 RL, 4 vertical LR, 8 vertical RL, 16/32 VR360
  float bitrateFactor = 1.0f;
};

struct VR180PhotoExportParams : BatchExportParamsBase {
  int32_t stereoLayout = 1;
  bool allExposures = false;
};

struct FarsightClipExportParams : BatchExportParamsBase {
  int32_t encodingFormat = 0;
  float bitrateFactor = 1.0f;
};

class HybridBatchExportParams : public QObject {
 public:
  HybridBatchExportParams() = default;

  std::shared_ptr<PanoVideoExportParams> panoVideo() const { return pano_video_; }
  std::shared_ptr<PanoPhotoExportParams> panoPhoto() const { return pano_photo_; }
  std::shared_ptr<SingleLensVideoExportParams> singleLensVideo() const { return single_lens_video_; }
  std::shared_ptr<SingleLensPhotoExportParams> singleLensPhoto() const { return single_lens_photo_; }
  std::shared_ptr<VR180VideoExportParams> vr180Video() const { return vr180_video_; }
  std::shared_ptr<VR180PhotoExportParams> vr180Photo() const { return vr180_photo_; }
  std::shared_ptr<SingleLensVideoExportParams> wideAngleVideo() const { return wide_angle_video_; }
  std::shared_ptr<SingleLensPhotoExportParams> wideAnglePhoto() const { return wide_angle_photo_; }
  std::shared_ptr<FarsightClipExportParams> farsightClip() const { return farsight_clip_; }

 private:
  std::shared_ptr<PanoVideoExportParams> pano_video_ = std::make_shared<PanoVideoExportParams>();
  std::shared_ptr<PanoPhotoExportParams> pano_photo_ = std::make_shared<PanoPhotoExportParams>();
  std::shared_ptr<SingleLensVideoExportParams> single_lens_video_ = std::make_shared<SingleLensVideoExportParams>();
  std::shared_ptr<SingleLensPhotoExportParams> single_lens_photo_ = std::make_shared<SingleLensPhotoExportParams>();
  std::shared_ptr<VR180VideoExportParams> vr180_video_ = std::make_shared<VR180VideoExportParams>();
  std::shared_ptr<VR180PhotoExportParams> vr180_photo_ = std::make_shared<VR180PhotoExportParams>();
  std::shared_ptr<SingleLensVideoExportParams> wide_angle_video_ = std::make_shared<SingleLensVideoExportParams>();
  std::shared_ptr<SingleLensPhotoExportParams> wide_angle_photo_ = std::make_shared<SingleLensPhotoExportParams>();
  std::shared_ptr<FarsightClipExportParams> farsight_clip_ = std::make_shared<FarsightClipExportParams>();
};

}  // namespace atelier
