// PersistentExportParam: the record of one export job, from the dialog that
// accepts it to the export thread that reports its end. Always held by
// std::shared_ptr; the dialog, the queue, the job list and the export thread
// share one instance. Filled on the GUI thread before the job is queued; the
// export thread and the exporter's workers read it without a lock, and only
// `exporterInfo` is written after queuing (by the export thread, before the
// exporter that reads it exists), besides `withdrawn` (GUI thread).
//
// The record keeps its own copy of the project settings: the fillers hand it
// a copy or clone, so edits made after queuing do not reach the job.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <exporter/Exporter.h>
#include <memory>
#include <utility>

struct PreviewFilePath;

namespace atelier {

class CorvaMetaData;
class ProjectSettings;
class SourceGroup;
class StitchingPrefs;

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
  // The video dialog's record: the request's source (its clip and kind), the
  // default-logo switch, the logo path and the logo size setting. Fetches
  // (and caches) the source's metadata.
  PersistentExportParam(const PreviewFilePath& request, bool defaultLogoEnabled, const QString& logoPath,
                        float logoSizeSetting);

  // Stores the path and, for a video, takes the metadata's denoise choices.
  void setFilePath(const QString& path);
  void setResolution(int32_t w, int32_t h) {
    width = w;
    height = h;
  }
  std::pair<int32_t, int32_t> resolution() const { return {width, height}; }
  // The output size grown by the border on every side.
  std::pair<int32_t, int32_t> paddedRenderSize() const {
    return {width + 2 * kPaddingPixels, height + 2 * kPaddingPixels};
  }
  // The kind of a photo-group job by the group's footage type: HDR and night
  // groups (4, 10) all exposures or one merged photo (whose destination is
  // set here), interval (5) and burst (7) series; other types change nothing.
  void applyPhotoGroupKind(const std::shared_ptr<SourceGroup>& group, const std::shared_ptr<CorvaMetaData>& metadata,
                           bool allExposures);
  // Stores the settings and takes the exported range from their trims (or,
  // for an auto-framing clip, from the clip's configuration).
  void setProjectSettings(std::shared_ptr<ProjectSettings> settings);
  void setEnableHuelift(bool on) { enableHuelift = on; }
  void setEnableDenoise(bool on) { enableDenoise = on; }
  void setEnableSuperNight(bool on) { enableSuperNight = on; }
  void setAiEffects(bool superNight, bool huelift, bool denoise) {
    enableSuperNight = superNight;
    enableHuelift = huelift;
    enableDenoise = denoise;
  }
  // The project's stitching and picture choices, as the video dialog takes
  // them: dynamic stitching, image fusion, the drone kit, the stabilisation
  // (its kind and direction lock), the colour filters, the denoise kind and
  // the accessory.
  void takeStitchingChoices(const StitchingPrefs& prefs);
  // Whether an export of the footage carries the 360-degree tags: a
  // panorama (stitched or equirectangular) that is not bullet time; a flat
  // clip carries none.
  static bool isSphericalFootage(const CorvaMetaData* metadata);
  // The stored settings' motion-blur choice; false without settings.
  bool motionBlur() const;
  // The project document of this build has no Clearix switch: always false.
  bool clearix() const { return false; }

  QString filePath;                   // the source file, key of the metadata cache and registry
  QString fileName;                   // output name with extension; kind 7: the destination folder
  QByteArray offset;                  // the stitching offset stored in the metadata
  int32_t width = 0;                  // output size in pixels
  int32_t height = 0;
  int64_t bitrate = 0;                // bit/s
  double frameRate = 0.0;             // output frames per second (0 for photos)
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
  QString outputDir;
  QString destFile;                   // the job's identity in the task list and the running map
  bool videoOutput = false;
  bool spherical = true;              // a 360-degree output with spherical metadata
  bool withdrawn = false;             // stopped while it waited in the queue
  int32_t exportKind = SingleImage;
  int32_t aspectType = 0;             // aspect type and view kind of a flat export
  int32_t viewKind = 0;
  std::shared_ptr<cor::ExporterInfo> exporterInfo;
  std::shared_ptr<ProjectSettings> projectSettings;
  int32_t accessory = 0;              // protective-case and accessory code
  int32_t stereoLayout = 64;          // 64: no stereo layout chosen
  int32_t encodingFormat = 0;         // 0 H.264, 1 H.265, 2 ProRes 422
  int32_t stabType = 0;
  int64_t clipId = 0;                 // auto-framing clip
  bool enableSuperNight = false;
  bool enableHuelift = false;
  bool enableDenoise = false;
  double hdrStrength = 0.3;
  double denoiseLevel = 3.0;
  int32_t denoiseType = 0;
  int64_t clipStart = 0;              // auto-framing clip range in the source, ms
  int64_t clipEnd = 0;
  bool slowMotionPadding = false;     // render with the border (paddedRenderSize)

 private:
  // The denoise choices of a video's metadata.
  void takeVideoDenoise(const CorvaMetaData& metadata);
};

}  // namespace atelier
