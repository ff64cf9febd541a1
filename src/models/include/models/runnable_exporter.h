// atelier::RunnableExporter: one export job on a thread of its own. It takes
// the job's record, runs the path of the record's export kind (the project
// exporter for videos, the photo-sequence merger for a merged video), and
// reports through progressChanged (any number) and exactly one
// exportFinished, both carrying the record's destination path.
//
// Threads: the object lives on the GUI thread that made it; run executes on
// the thread it starts. Progress, encoder failures and warnings of the
// project exporter are relayed on the exporter's own threads (progress and
// the end, emitted there; the end wakes run), and an encoder failure is
// handed to the GUI thread, where the software-encoder restart happens. The exporter pointers are guarded by one mutex, as cancel
// and the restart reach them from the GUI thread while run waits.
#pragma once

#include <QString>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exporter/Exporter.h>
#include <functional>
#include <memory>
#include <mutex>
#include <opencv2/core.hpp>
#include <string>

#include "models/persistent_export_param.h"
#include "utilities/thread_end_gate.h"

struct AVFrame;

namespace cor {
class TemplateBlender;
}

namespace rir {
class Dng;
}

namespace Oryol {
class OffscreenEnv;
}

namespace orxrender {
class Asset;
class MediaTextureGroup;
class OffscreenRender;
class RenderModel;
}  // namespace orxrender

namespace atelier {

class CorvaMetaData;
struct ViewParams;

class PhotoSequenceMerger;
class WideAngleRawExporter;
class ProjectExporter;
class SourceGroup;
class ProjectSource;
class SourceGroupManager;

class RunnableExporter : public QThread {
  Q_OBJECT
  friend class WideAngleRawExporter;

 public:
  // Called with the writer's video encoder settings after the project
  // exporter filled them, and the info record of that attempt; may change
  // them (tests force an encoder that cannot open this way).
  using EncoderSettingsHook = std::function<void(cor::InputSettings&, const cor::ExporterInfo&)>;

  // Stores both and prepares the source (GUI thread). The photo groups of
  // kind 8 are looked up in the registry: the application's unless given.
  RunnableExporter(std::shared_ptr<ProjectSource> source, std::shared_ptr<PersistentExportParam> param,
                   std::shared_ptr<SourceGroupManager> registry = nullptr);
  // Waits for a thread still running (cancel() first to end it early).
  ~RunnableExporter() override;

  // Asks the running exporter to stop; its end arrives as exportFinished
  // with state 1. GUI thread.
  void cancel();
  void setEncoderSettingsHook(EncoderSettingsHook hook) { encoderSettingsHook_ = std::move(hook); }

  int encoderRetries() const { return encoderRetries_.load(); }
  // run has returned. Taken under the lock run releases last, so a caller
  // that sees true also sees everything the job wrote into the record.
  bool hasRunEnded() const;
  bool isCancelled() const { return cancelled_.load(); }
  const std::shared_ptr<PersistentExportParam>& param() const { return param_; }
  const std::shared_ptr<ProjectSource>& source() const { return source_; }

  // The writer settings of a video job from its record (both software flags
  // forced for a merged photo group, whose "is spherical" the caller sets).
  static std::shared_ptr<cor::ExporterInfo> makeExporterInfo(const PersistentExportParam& param);
  // The same on software decoding and encoding, the machine's devices not
  // asked (the headless export tool's).
  static std::shared_ptr<cor::ExporterInfo> makeSoftwareExporterInfo(const PersistentExportParam& param);
  // The info record's log block; nothing without a record.
  static void dumpVideoExporterInfo(const std::shared_ptr<cor::ExporterInfo>& info);

  // The photo paths: everything runs on the export thread.
  // The offscreen environment (multisampling by "preference/enable_msaa")
  // and a renderer of the record's size (or of `size` where it is not empty)
  // initialised on it; false when the environment cannot be made.
  bool createOffscreenRender(std::shared_ptr<Oryol::OffscreenEnv>& env,
                             std::shared_ptr<orxrender::OffscreenRender>& render, cv::Size size = {});
  // The root render model of one camera file by its media kind, with the
  // record's lens correction, stitching, stabiliser, view, logo and colour
  // filters; empty for an empty asset. A wide-angle file is turned by its
  // orientation angle (the camera's posture) as a plane rotation, except
  // for a `photo`: its rendering is turned by photoTurn afterwards.
  std::shared_ptr<orxrender::RenderModel> createRenderModel(const std::shared_ptr<orxrender::Asset>& asset,
                                                            bool photo = false);
  // The turn (an orientation code of rir::isp::RotateToNormal) that makes a
  // photo's rendering upright: for a wide-angle file, the quarter turns of
  // the camera's posture (its orientation angle, clockwise) and then the
  // file's own orientation (a DNG's record, else the Exif Orientation); 0
  // for every other file, whose picture is stitched upright.
  int32_t photoTurn(const QString& path) const;
  // The quarter turns of the camera's posture (its orientation angle,
  // clockwise) as a turn code; 0 for an angle that is no quarter turn.
  static int32_t postureTurn(const CorvaMetaData& metadata);
  void renderFrameGroup(const std::shared_ptr<orxrender::Asset>& asset,
                        const std::shared_ptr<orxrender::MediaTextureGroup>& group,
                        const std::shared_ptr<orxrender::OffscreenRender>& render);
  // An RGBA frame of the record's size (or of `size` where it is not empty)
  // filled by the renderer; empty when it cannot be read back.
  std::shared_ptr<AVFrame> readRenderedFrame(const std::shared_ptr<orxrender::OffscreenRender>& render,
                                             cv::Size size = {});
  // Writes the frame to a file of its own beside the destination, tags
  // it with the source's metadata (none for an empty source path) and
  // renames it into place, so the destination never holds half a photo.
  // False when nothing was written; a metadata copy that fails still counts
  // as written (a panorama's failed tags are remembered, see below).
  bool saveFrame(const std::shared_ptr<AVFrame>& frame, const QString& sourcePath, const QString& destPath);
  // Writes the negative to a file of its own beside the destination, copies the
  // source's metadata into it when asked (panorama XMP for panoramas) and
  // renames it into place. False when the rename fails; the writer's
  // rir::DngException is passed on (nothing is left behind either way).
  bool writeDng(rir::Dng& dng, const QString& destPath, const QString& metadataSource, bool copyMetadata,
                bool panorama);
  // The stitched JPEG beside a DNG written: the picture (8-bit BGR, the
  // simple development of the raw) rendered with the lenses of the source
  // and saved as the DNG's path with the suffix "jpg". False when nothing
  // was written.
  bool writeDngPreview(const cv::Mat& developed, const QString& sourcePath, const QString& dngPath);
  // The view of a single-fisheye picture (Corvana HeronR: its lens
  // record's; other cameras: their presets for the record's aspect).
  ViewParams singleFisheyeView(const CorvaMetaData& metadata) const;
  // The sphere model's camera set to the view.
  void setupSphereView(const ViewParams& view, const std::shared_ptr<orxrender::RenderModel>& model,
                       const std::shared_ptr<orxrender::Asset>& asset);
  // folder/<base name of the source>_<n><suffix> with the process-wide frame
  // counter n (from 1, never reset); the source path unchanged when any
  // argument is empty.
  static QString makeFrameFileName(const QString& sourcePath, const QString& folder, const QString& suffix);
  // Renders and saves one photo; false when the source cannot be read or
  // nothing was written.
  bool exportSingleImage(const QString& sourcePath, const QString& destPath);
  // The merged JPEG of a JPEG photo group (its processed frame stitched with
  // the first photo's lenses, tagged with its metadata): the record's
  // destination for a merged job, else outputDir/<group>_merged.jpg. False
  // when the group merges to nothing or nothing was written.
  bool renderStackedJpeg(SourceGroup& group);
  // The raw road of two-lens DNGs. The raw blender (type 13) of a file's
  // media kind: value 9 for stereo files of layout 2, 7 for other stereo
  // files, 0 for the rest; empty without metadata.
  std::shared_ptr<cor::TemplateBlender> makeRawBlender(const std::shared_ptr<CorvaMetaData>& metadata) const;
  // The source DNG stitched in the raw domain and written to the
  // destination (aside and renamed) with the source's Exif. A write error
  // is the job's end report ("dng exception." with the writer's code).
  bool renderSingleDng(const QString& sourcePath, const QString& destPath);
  // Stitches the negative's raw in place (black removed, blended into the
  // transposed shape, black added back). Wide-angle files stay as they are.
  // False when a part is missing, the offset is empty or does not build the
  // blender's maps, or the blend wrote nothing.
  bool blendingDng(rir::Dng* dng, const std::shared_ptr<CorvaMetaData>& metadata,
                   const std::shared_ptr<cor::TemplateBlender>& blender);
  // The rotation that levels the photo from its gyro data at time 0 (row i
  // holds the column i of the engine's matrix); false without gyro data.
  bool computeDngStabilization(const QString& path, cv::Mat& rotation);
  // The offset rewritten for the raw lens type of the camera model; other
  // models (and an empty text) keep it unchanged.
  static std::string convertOffsetForRawStitching(const std::string& cameraModel, const std::string& offset);
  // The merged DNG of an HDR (footage type 4) or night (10) DNG group,
  // stitched in the raw domain, and its stitched JPEG preview beside it.
  bool renderStackedDng(SourceGroup& group);
  // A wide-angle DNG developed: through the AI raw road when asked and its
  // model and colour table are under the application folder, else (one W
  // line naming the missing file or the failure) the simple development.
  // The picture stays in the frame the file stores, whatever its
  // orientation: the frame its lens offset describes, which the dewarp takes.
  static cv::Mat developWideAngleRaw(const QString& path, bool aiRaw);
  // The last panorama written whose panorama tags could not be written.
  const QString& untaggedPanorama() const { return untaggedPanorama_; }

 signals:
  void progressChanged(QString destFile, double progress);
  void exportFinished(QString destFile, cor::Exporter::State state, int errorCode, QString desc);
  void switchToSoftwareDecoding();

 protected:
  void run() override;

 private:
  void prepareSource();
  void exportVideo();
  void exportMergedVideo();
  void exportSingleImageJob();
  void exportPhotoSequence();
  void exportVideoFrames();
  // HDR and night groups: the merged photo, and for "all exposures" every
  // member beside it (DNG groups through the raw road).
  void exportMergedGroupImages();
  // Kind 4: wide-angle files developed and dewarped, others stitched raw.
  void exportDngImage();
  void exportSingleDng();
  // Renders a merged picture (one frame, as the files store it) with the
  // lenses of the first photo (the given model, else the photo road's model
  // of its asset) in the frame the first photo stores, turns it upright by
  // that photo's photoTurn and saves it with its metadata; false when
  // nothing was written.
  bool renderMergedFrame(const std::shared_ptr<AVFrame>& merged, const QString& firstPath, const QString& dest,
                         std::shared_ptr<orxrender::RenderModel> model = nullptr);
  // A wide-angle photo's rendering is made in the frame the file stores:
  // the record's size with its sides swapped where the turn (an orientation
  // code of rir::isp::RotateToNormal) swaps them.
  cv::Size storedFrameSize(int32_t turn) const;
  // That rendering (RGBA) turned upright into a frame of the record's size;
  // empty when the turn fails.
  std::shared_ptr<AVFrame> turnedUpright(const std::shared_ptr<AVFrame>& rendered, int32_t turn) const;
  // The rendering of renderMergedFrame: an RGBA frame of the record's size
  // (or of `size` where it is not empty); empty when nothing was rendered.
  std::shared_ptr<AVFrame> renderSingleFrame(const std::shared_ptr<AVFrame>& merged, const QString& firstPath,
                                             std::shared_ptr<orxrender::RenderModel> model, cv::Size size = {});
  // The model a developed raw is stitched by: for a wide-angle file the
  // photo road's dewarp (createRenderModel of a photo), else the stitching of its offset for the raw's lens
  // type (accessory and protection case applied) with the stabiliser when
  // asked and no logo; empty without metadata.
  std::shared_ptr<orxrender::RenderModel> createRawPreviewModel(const std::shared_ptr<CorvaMetaData>& metadata);
  // Makes the project exporter and its render, connects it and starts it;
  // false when there is nothing to start (the wait ends with an error).
  bool createVideoExporter();
  Q_INVOKABLE void onEncoderFailed(int subState);
  void onExporterWarned(cor::Exporter::State state, int addition);
  // The one end report: emits exportFinished (on the calling thread) unless
  // an end was reported already, and wakes run.
  void finish(cor::Exporter::State state, int errorCode, const QString& desc);
  void waitUntilFinished();
  void releaseProjectExporter();

  std::shared_ptr<ProjectSource> source_;
  std::shared_ptr<ProjectExporter> projectExporter_;
  std::shared_ptr<PhotoSequenceMerger> sequenceMerger_;
  std::shared_ptr<PersistentExportParam> param_;
  std::shared_ptr<SourceGroupManager> registry_;
  std::atomic<bool> reported_{false};  // exportFinished was emitted
  std::atomic<bool> finished_{false};  // run may stop waiting
  std::atomic<bool> cancelled_{false};
  std::atomic<int32_t> encoderRetries_{0};
  EncoderSettingsHook encoderSettingsHook_;
  QString destFile_;
  QString untaggedPanorama_;
  // Why the last frame could not be written (the file system's words);
  // empty while every write succeeded.
  QString saveError_;
  bool runEnded_ = false;
  mutable std::mutex mutex_;  // the exporter pointers, the wake-up of run, the end of run
  std::condition_variable wake_;
  // Qt still reads the job (its metaObject()) on its thread while it emits
  // finished, after run returned: the destructor waits for the thread and
  // passes this gate first.
  util::ThreadEndGate endGate_;
};

}  // namespace atelier
