// PersistentExportParam: the record of one export job, from the dialog that
// accepts it to the export thread that reports its end. Always held by
// std::shared_ptr; the dialog, the queue, the job list and the export thread
// share one instance. Filled on the GUI thread before the job is queued; the
// export thread and the exporter's workers read it without a lock, and only
// `exporterInfo` is written after queuing (by the export thread, before the
// exporter that reads it exists).
//
// The fields the render and export code reads so far; the export jobs
// complete the record here.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <exporter/Exporter.h>
#include <memory>
#include <utility>

namespace atelier {

class ProjectSettings;

class PersistentExportParam : public QObject {
 public:
  // Export kinds (`exportKind`).
  enum ExportKind : int32_t {
    SingleImage = 0,
    IntervalSequence = 1,
    BurstSequence = 2,
    Video = 3,
    DngImage = 4,
    GroupAllExposures = 5,
    GroupMerged = 6,
    ImageSequence = 7,
    MergeToVideo = 8,
    AutoFramingClip = 9,
  };
  // The border that frame insertion works on, on every side.
  static constexpr int32_t kPaddingPixels = 96;

  PersistentExportParam() = default;

  void setResolution(int32_t w, int32_t h) {
    width = w;
    height = h;
  }
  std::pair<int32_t, int32_t> resolution() const { return {width, height}; }
  // The output size grown by the border on every side.
  std::pair<int32_t, int32_t> paddedRenderSize() const {
    return {width + 2 * kPaddingPixels, height + 2 * kPaddingPixels};
  }

  QString filePath;                   // the source file, key of the metadata cache and registry
  int32_t width = 0;                  // output size in pixels
  int32_t height = 0;
  float startTime = 0.0f;             // exported range of the source, seconds
  float endTime = 0.0f;
  float logoSize = 0.0f;              // angular size of the logo, radians
  int32_t logoLocation = 0;           // logo position code
  bool stabilization = false;
  bool directionalLock = false;
  bool logoEnabled = false;
  bool wideroamMode = false;          // the player was in capture mode
  bool dynamicStitching = false;
  bool colorEnhancement = false;      // the project's Huelift colour filter
  bool underWaterCorrection = false;
  bool imageFusion = false;
  bool skykit = false;                // the drone kit
  QString logoPath;
  int32_t exportKind = SingleImage;
  int32_t aspectType = 0;             // aspect type and view kind of a flat export
  int32_t viewKind = 0;
  std::shared_ptr<cor::ExporterInfo> exporterInfo;
  std::shared_ptr<ProjectSettings> projectSettings;
  int32_t accessory = 0;              // protective-case and accessory code
  int32_t stereoLayout = 64;          // 64: no stereo layout chosen
  int32_t encodingFormat = 0;         // 0 H.264, 1 H.265, 2 ProRes 422
  bool enableSuperNight = false;
  bool enableHuelift = false;
  bool enableDenoise = false;
  double hdrStrength = 0.3;
  double denoiseLevel = 3.0;
  int32_t denoiseType = 0;
  bool slowMotionPadding = false;     // render with the border (paddedRenderSize)
};

}  // namespace atelier
