/*
 * Turns footage paths and group names into the export parameters a batch runs. The batch entry
 * sorts items by media type and prepares photos, videos and groups side by side on Qt's global
 * thread pool; clips of a previewed file have an entry of their own. For batch items, the metadata
 * picks a category from a table, the category picks the batch record to copy, and the project's
 * stitching choices follow. Order matters within an item: folder before file name, size before
 * stereo layout, aspect type and mode before the project is cloned. Reframing and dewarp are
 * written to that clone, not to the project.
 */
#include "app/batch_preparation.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QSize>
#include <QThreadPool>
#include <QtConcurrent>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <utility>

#include "app/atelier_application.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/media_type.h"
#include "meta_data/metadata_cache.h"
#include "models/hybrid_batch_export_params.h"
#include "models/persistent_export_param.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/stitching_prefs.h"
#include "models/timeline_settings.h"
#include "models/workspace_settings.h"
#include "utilities/helpers.h"
#include "utilities/path_resolver.h"
#include "utilities/presets.h"

namespace atelier {
namespace {

// ---- the rules as data

enum class Category { None, PanoVideo, VR180Video, SingleLensVideo, WideAngleVideo, PanoPhoto, VR180Photo,
                      SingleLensPhoto, WideAnglePhoto };

// Which record a footage takes, by its media kind code and whether its
// camera is wide-angle. An equirectangular photo group (kind 3) takes the
// panoramic photo record, as single equirectangular photos and videos do.
struct CategoryRow {
  int kindCode;
  bool wideAngle;
  Category video;
  Category photo;
  Category group;
};
// Each pair of kind code and wide-angle flag appears once, so the order of the rows does not
// matter. For kinds 0, 1 and 3 both flags lead to the same categories; for 2 and 4 the flag
// decides between the single-lens and the wide-angle record. A new kind needs two rows, or footage
// with the absent flag falls through to None.
constexpr CategoryRow kCategories[] = {
    {1, false, Category::PanoVideo, Category::PanoPhoto, Category::PanoPhoto},
    {1, true, Category::PanoVideo, Category::PanoPhoto, Category::PanoPhoto},
    {3, false, Category::PanoVideo, Category::PanoPhoto, Category::PanoPhoto},
    {3, true, Category::PanoVideo, Category::PanoPhoto, Category::PanoPhoto},
    {0, false, Category::VR180Video, Category::VR180Photo, Category::VR180Photo},
    {0, true, Category::VR180Video, Category::VR180Photo, Category::VR180Photo},
    {2, false, Category::SingleLensVideo, Category::SingleLensPhoto, Category::SingleLensPhoto},
    {2, true, Category::WideAngleVideo, Category::WideAnglePhoto, Category::WideAnglePhoto},
    {4, false, Category::SingleLensVideo, Category::SingleLensPhoto, Category::SingleLensPhoto},
    {4, true, Category::WideAngleVideo, Category::WideAnglePhoto, Category::WideAnglePhoto},
};

// Picks which of a row's three categories is read. Video also lifts the "is no video" condition on
// the wide-angle flag.
enum class Column { Video, Photo, Group };

// Looks up the first row with the metadata's kind code and effective wide-angle flag. Metadata
// without a media type gets code -1, which no row has, so the answer is None and the callers copy
// no batch record. Example: a wide-angle video file of kind 2 is WideAngleVideo in the Video
// column, but asked for as Photo its flag drops to false and the row {2, false} gives
// SingleLensPhoto.
Category categoryOf(const CorvaMetaData& metadata, Column column) {
  const int code = metadata.GetMediaType() ? metadata.GetMediaType()->GetCode() : -1;
  // Photos and groups count as wide-angle only when the file is no video.
  const bool wide = metadata.IsWideAngle() && (column == Column::Video || !metadata.IsVideo());
  for (const CategoryRow& row : kCategories) {
    if (row.kindCode != code || row.wideAngle != wide) continue;
    return column == Column::Video ? row.video : column == Column::Photo ? row.photo : row.group;
  }
  return Category::None;
}

// VR180 stereo layouts: the vertical layouts exchange width and height, the
// VR360 layouts make the picture square; a photo group's aspect type follows.
enum class LayoutEffect { Swap, Square };
struct LayoutRow {
  // One shared bit is enough to match: layout 4 and layout 8 both meet the mask 4 | 8.
  int32_t mask;
  LayoutEffect effect;
  // Handed back by applyStereoLayout; the photo group path stores it, while the video and single
  // photo paths ignore it.
  int32_t groupAspectType;
};
constexpr LayoutRow kStereoLayouts[] = {
    {4 | 8, LayoutEffect::Swap, 1},
    {16 | 32, LayoutEffect::Square, 0},
};
// The group aspect type when no row of kStereoLayouts matches, as with the layout 64 that newParam
// sets.
constexpr int32_t kVR180GroupAspectType = 3;

// Output sizes when the dialog asked for 0 (keep the source's).
enum class Fallback {
  Source,          // the source's size
  Landscape,       // the source's size turned so that width >= height
  PanoramicVideo,  // twice the source height for a two-file footage
};

// Sets the requested size, then replaces both sides by the fallback when either one is 0; a
// request of 1920 x 0 therefore does not keep its 1920. A two-file panoramic video with a 2880 x
// 2880 source becomes 5760 x 2880, and a 3000 x 6000 photo under Landscape becomes 6000 x 3000.
// The group may be null, which counts as a single file.
void applyResolution(PersistentExportParam& param, int32_t width, int32_t height, const CorvaMetaData& metadata,
                     const std::shared_ptr<SourceGroup>& group, Fallback fallback) {
  param.setResolution(width, height);
  if (width != 0 && height != 0) return;
  const DisplaySize source = metadata.GetDisplaySize();
  switch (fallback) {
    case Fallback::Source:
      param.setResolution(source.width, source.height);
      break;
    case Fallback::Landscape:
      param.setResolution(std::max(source.width, source.height), std::min(source.width, source.height));
      break;
    case Fallback::PanoramicVideo:
      param.setResolution(group && group->pathCount() >= 2 ? 2 * source.height : source.width, source.height);
      break;
  }
}

constexpr int32_t kProResFormat = 2;
constexpr int kProResWidthStep = 16;
constexpr float kMegabit = 1000.0f * 1000.0f;
// The limit is exclusive: a 90 fps source is still treated as normal, a 120 fps one is not.
constexpr int32_t kHighFrameRate = 90;
constexpr float kClipHighFrameRateFactor = 0.25f;
// The dewarpType value that leaves the clone with the project's own choice; other values are
// selected on the clone.
constexpr int kKeepProjectDewarp = 5;
constexpr int32_t kPortraitAspectType = 2;  // 9:16

// The record's bit rate for the size and the source frame rate, in bit/s.
int64_t bitrateOf(int width, int height, float frameRate, int32_t encodingFormat, float factor) {
  // The recommendation is in megabits, so 100 with a factor of 0.5 gives 50,000,000 bit/s. Callers
  // should pass the size in the record at that point, after fallback and stereo layout, since the
  // recommendation depends on it.
  const int mbps = util::Helpers::recommendedBitrate(width, height, frameRate, encodingFormat == 1, false);
  return static_cast<int64_t>(static_cast<float>(mbps) * factor * kMegabit);
}

QString videoExtension(int32_t encodingFormat) {
  return encodingFormat == kProResFormat ? QStringLiteral(".mov") : QStringLiteral(".mp4");
}

// Joins with the platform's separator and then turns every backslash into a slash, so the stored
// path has one form on Windows and elsewhere: "D:\out" and "a.mp4" give "D:/out/a.mp4".
QString destinationOf(const QString& folder, const QString& name) {
  return QString(folder + QDir::separator() + name).replace('\\', '/');
}

// The output name made unique in the record's folder, and the destination.
void setOutputName(PersistentExportParam& param, const QString& wanted) {
  // Reads param.outputDir, so the folder has to be set before this is called; otherwise uniqueness
  // is checked against the wrong folder and the destination is built from it too.
  param.fileName = util::PathResolver::makeUniqueFileName(param.outputDir, wanted);
  param.destFile = destinationOf(param.outputDir, param.fileName);
}

// Sets what the batch record asks for. In the video and single photo paths this is provisional:
// underwater correction in the project switches all three effects off again later.
void setEffects(PersistentExportParam& param, const BatchExportParamsBase& record) {
  param.setAiEffects(record.enableSuperNight, record.enableHuelift, record.enableDenoise);
}

// Scales the setting by a quarter turn in radians: 1.0 becomes about 1.571 and 0.5 about 0.785.
float logoSizeOf(float setting) { return setting * static_cast<float>(M_PI) / 2.0f; }

std::shared_ptr<ProjectSettings> projectOf(const std::shared_ptr<SourceGroup>& group) {
  return group ? group->projectSettings() : nullptr;
}

// The stitching choices every kind copies from the project.
void copyStitchingChoices(PersistentExportParam& param, const StitchingPrefs& prefs) {
  param.accessory = prefs.accessory;
  param.dynamicStitching = prefs.dynamic_stitching;
  param.imageFusion = prefs.image_fusion;
  param.skykit = prefs.skykit;
  param.colorEnhancement = prefs.color_enhancement;
}

std::shared_ptr<ProjectSettings> cloneOf(const ProjectSettings& project) {
  return std::shared_ptr<ProjectSettings>(project.clone());
}

// The clone takes the record's aspect type and mode.
std::shared_ptr<ProjectSettings> reframedCloneOf(const ProjectSettings& project, const PersistentExportParam& param) {
  // The aspect type and mode are read from the record at this moment, so the caller must have
  // filled them in first; a later change to the record does not reach the clone.
  auto clone = cloneOf(project);
  clone->timelineSettings()->aspect_type = param.aspectType;
  clone->timelineSettings()->aspect_mode = param.viewKind;
  return clone;
}

// A new record of the path with what every kind takes from the metadata.
std::shared_ptr<PersistentExportParam> newParam(const QString& path, const CorvaMetaData* metadata, bool video) {
  auto param = std::make_shared<PersistentExportParam>();
  param->setFilePath(path);
  if (metadata) param->offset = QByteArray::fromStdString(metadata->GetStoredOffset());
  // 64 matches no mask in kStereoLayouts, so applyStereoLayout leaves the size alone unless the
  // batch record supplies another layout.
  param->stereoLayout = 64;
  param->videoOutput = video;
  return param;
}

std::shared_ptr<SourceGroupManager> applicationRegistry() {
  AtelierApplication* app = AtelierApplication::instance();
  return app ? app->sourceGroupManager() : nullptr;
}

// ---- one item of each kind

std::shared_ptr<PersistentExportParam> prepareVideo(const HybridBatchExportParams& batch, const QString& path) {
  const auto metadata = MetadataCache::instance().getMetadata(path, true);
  auto param = newParam(path, metadata.get(), true);
  // Without metadata the item stays in the batch as a bare record with path, layout and the video
  // flag, but no destination or size from here. It is not dropped, because prepareEach leaves out
  // null results only.
  if (!metadata) return param;
  const std::shared_ptr<SourceGroup> group = metadata->GetSourceGroup();
  const int code = metadata->GetMediaType() ? metadata->GetMediaType()->GetCode() : -1;
  const float sourceRate = metadata->GetFrameRate();
  param->exportKind = PersistentExportParam::Video;
  param->frameRate = static_cast<double>(sourceRate);
  const QString base = QFileInfo(path).completeBaseName();

  const Category category = categoryOf(*metadata, Column::Video);
  if (category == Category::SingleLensVideo || category == Category::WideAngleVideo) {
    const bool wide = category == Category::WideAngleVideo;
    const SingleLensVideoExportParams& record = wide ? *batch.wideAngleVideo() : *batch.singleLensVideo();
    const DisplaySize source = metadata->GetDisplaySize();
    // A wide-angle video takes its aspect type from its own picture, other single-lens videos from
    // the record. The cast keeps the division from being an integer one: 1920 by 1080 gives 1.78,
    // not 1.
    param->aspectType =
        wide ? aspectTypeFromRatio(static_cast<double>(source.width) / source.height) : record.aspectType;
    setEffects(*param, record);
    param->outputDir = record.outputDir;
    setOutputName(*param, base + videoExtension(record.encodingFormat));
    param->stabilization = record.stabilization;
    param->directionalLock = false;
    param->stabType = record.fpvStabilization ? 1 : 0;
    param->logoEnabled = false;
    applyResolution(*param, record.width, record.height, *metadata, group, Fallback::Source);
    param->spherical = false;
    param->viewKind = record.viewKind;
    param->encodingFormat = record.encodingFormat;
    // Above 90 fps the requested size is overridden by the source's: a 120 fps file of 2720 x 1530
    // stays that size even if 1920 x 1080 was asked for. This stands before the bit rate so that
    // the rate fits the final choice.
    if (sourceRate > kHighFrameRate) param->setResolution(source.width, source.height);
    param->bitrate = bitrateOf(param->width, param->height, sourceRate, param->encodingFormat, record.bitrateFactor);
  } else if (category == Category::PanoVideo || category == Category::VR180Video) {
    const bool vr180 = category == Category::VR180Video;
    // The shared fields are read through the common base. The lock, format and bit rate factor
    // below are taken from the specific record instead, as the conditional needs both branches to
    // have one type.
    const BatchExportParamsBase& record =
        vr180 ? static_cast<const BatchExportParamsBase&>(*batch.vr180Video()) : *batch.panoVideo();
    const bool directionalLock = vr180 ? batch.vr180Video()->directionalLock : batch.panoVideo()->directionalLock;
    const int32_t format = vr180 ? batch.vr180Video()->encodingFormat : batch.panoVideo()->encodingFormat;
    const float factor = vr180 ? batch.vr180Video()->bitrateFactor : batch.panoVideo()->bitrateFactor;
    setEffects(*param, record);
    param->outputDir = record.outputDir;
    setOutputName(*param, base + videoExtension(format));
    param->stabilization = record.stabilization;
    param->directionalLock = directionalLock;
    param->logoEnabled = record.logoEnabled;
    param->logoPath = record.logoPath;
    param->logoSize = logoSizeOf(WorkspaceSettings::instance().batchVideoLogoSize());
    param->encodingFormat = format;
    // The fixed size holds for a bullet-time video without a project. With one, the size is
    // replaced further down by the one for the project's aspect type and the camera.
    if (!vr180 && metadata->IsBulletTime()) {
      param->setResolution(1920, 1080);
      param->spherical = false;
    } else {
      param->spherical = !vr180 && (code == 1 || code == 3);
      applyResolution(*param, record.width, record.height, *metadata, group, Fallback::PanoramicVideo);
    }
    if (vr180) {
      param->stereoLayout = batch.vr180Video()->stereoLayout;
      // Has to follow applyResolution, since it rearranges the size found there, and precede the
      // bit rate. Starting from 5760 x 2880, layout 4 gives 2880 x 5760 and layout 16 gives 5760 x
      // 5760. The returned aspect type is for groups and is ignored here.
      applyStereoLayout(*param);
    }
    param->bitrate = bitrateOf(param->width, param->height, sourceRate, format, factor);
  }

  if (const auto project = projectOf(group)) {
    if (metadata->IsBulletTime()) {
      const auto size =
          getAspectRatioResolution(metadata->GetCamera(), project->timelineSettings()->aspect_type, true, code == 1);
      param->setResolution(size.first, size.second);
    }
    param->slowMotionPadding = util::Helpers::hasSlowSpeedRamp(project, metadata, false);
    const StitchingPrefs& prefs = *project->stitchingPrefs();
    param->denoiseType = prefs.denoise_type;
    copyStitchingChoices(*param, prefs);
    param->underWaterCorrection = prefs.under_water_correction;
    // Made after the branches above have settled aspect type and mode. The dewarp choice goes into
    // the clone, so the project open in the program keeps its own.
    auto clone = reframedCloneOf(*project, *param);
    applyWideAngleDewarp(*metadata, batch, *clone);
    param->setProjectSettings(clone);
    // Comes after setEffects on purpose: underwater correction wins over the effects the batch
    // record asked for.
    if (param->underWaterCorrection) param->setAiEffects(false, false, false);
  }

  // Runs last because the project step may still have changed the size, and alignment must apply
  // to the final one.
  if (param->encodingFormat == kProResFormat) {
    const Angle angle = metadata->GetOrientationAngle();
    // The angle comes in degrees or radians, as its flag says. A quarter turn leaves a remainder
    // (90 % 180 is 90, 270 % 180 is 90), so the picture is aligned as portrait; 0 and 180 keep the
    // record's aspect type. The portrait type serves this alignment alone and is not stored in the
    // record.
    const int degrees = static_cast<int>(angle.inDegrees != 0 ? angle.value : angle.value * 180.0 / M_PI);
    const int32_t aspectType = degrees % 180 != 0 ? kPortraitAspectType : param->aspectType;
    const QSize size = util::Helpers::alignSizeToAspect(QSize(param->width, param->height), kProResWidthStep,
                                                        aspectRatioOf(aspectType));
    param->setResolution(size.width(), size.height());
  }
  return param;
}

std::shared_ptr<PersistentExportParam> preparePhoto(const HybridBatchExportParams& batch, const QString& path) {
  const auto metadata = MetadataCache::instance().getMetadata(path, true);
  auto param = newParam(path, metadata.get(), false);
  if (!metadata) return param;
  const std::shared_ptr<SourceGroup> group = metadata->GetSourceGroup();
  const std::shared_ptr<ProjectSettings> project = projectOf(group);
  const bool raw = isDngFile(path.toLocal8Bit().toStdString());
  const QString base = QFileInfo(path).completeBaseName();
  // A raw photo keeps its format; other photos become JPEG.
  const auto nameByFormat = [&] {
    // Calls setOutputName, so each branch sets outputDir before using this lambda.
    setOutputName(*param, base + (raw ? ".dng" : ".jpg"));
    param->exportKind = raw ? PersistentExportParam::DngImage : PersistentExportParam::SingleImage;
  };

  const Category category = categoryOf(*metadata, Column::Photo);
  if (category == Category::SingleLensPhoto || category == Category::WideAnglePhoto) {
    const bool wide = category == Category::WideAnglePhoto;
    const SingleLensPhotoExportParams& record = wide ? *batch.wideAnglePhoto() : *batch.singleLensPhoto();
    setEffects(*param, record);
    param->outputDir = record.outputDir;
    if (raw && wide) {
      // A wide-angle camera's raw photo is developed into a JPEG.
      const bool clearix = project && project->stitchingPrefs()->ai_raw;
      // With the project's ai_raw on, IMG_1.dng is written as IMG_1_Clearix.jpg, otherwise as
      // IMG_1.jpg. The kind below stays DngImage although the name ends in .jpg, because it
      // describes the raw input here.
      setOutputName(*param, base + (clearix ? "_Clearix.jpg" : ".jpg"));
      param->exportKind = PersistentExportParam::DngImage;
    } else {
      nameByFormat();
    }
    param->stabilization = record.stabilization;
    param->logoEnabled = false;
    applyResolution(*param, record.width, record.height, *metadata, group, Fallback::Source);
    param->aspectType = record.aspectType;
    param->viewKind = record.viewKind;
  } else if (category == Category::PanoPhoto) {
    const PanoPhotoExportParams& record = *batch.panoPhoto();
    setEffects(*param, record);
    param->outputDir = record.outputDir;
    nameByFormat();
    param->stabilization = record.stabilization;
    param->logoEnabled = record.logoEnabled;
    param->logoPath = record.logoPath;
    param->logoSize = logoSizeOf(WorkspaceSettings::instance().batchImageLogoSize());
    // The one path that turns the fallback size to landscape; an explicitly requested size is kept
    // as given.
    applyResolution(*param, record.width, record.height, *metadata, group, Fallback::Landscape);
  } else if (category == Category::VR180Photo) {
    const VR180PhotoExportParams& record = *batch.vr180Photo();
    setEffects(*param, record);
    param->outputDir = record.outputDir;
    nameByFormat();
    param->stabilization = record.stabilization;
    param->logoEnabled = false;
    param->logoSize = logoSizeOf(WorkspaceSettings::instance().batchImageLogoSize());
    applyResolution(*param, record.width, record.height, *metadata, group, Fallback::Source);
    param->stereoLayout = record.stereoLayout;
    // Needs both the size and the record's layout in place. A single photo uses the size change
    // and ignores the returned aspect type.
    applyStereoLayout(*param);
  }

  if (project) {
    const StitchingPrefs& prefs = *project->stitchingPrefs();
    copyStitchingChoices(*param, prefs);
    param->underWaterCorrection = prefs.under_water_correction;
    // Cloned after the category branch, so the clone carries the aspect type and mode copied
    // there.
    param->setProjectSettings(reframedCloneOf(*project, *param));
    if (param->underWaterCorrection) param->setAiEffects(false, false, false);
  }
  return param;
}

std::shared_ptr<PersistentExportParam> preparePhotoGroup(const HybridBatchExportParams& batch, const QString& name,
                                                         const SourceGroupManager& registry) {
  const std::shared_ptr<SourceGroup> group = registry.getSourceGroup(name);
  // A name the registry does not know, or a group without files, gives null and so drops out of
  // the batch.
  if (!group || group->pathCount() == 0) return nullptr;
  // The first file's metadata stands for the whole group: category, fallback size and offset come
  // from it.
  const auto metadata = MetadataCache::instance().getMetadata(group->paths().front(), true);
  auto param = newParam(name, metadata.get(), false);
  param->directionalLock = false;
  if (!metadata) return param;

  const auto folderFor = [&](const BatchExportParamsBase& record) {
    // A group is exported into a folder of its own, named after the last part of the group's name:
    // "/a/IMG_01" with the output folder "/out" gives "/out/IMG_01". Folder and destination are
    // therefore the same path, and no single file name is set.
    param->outputDir = destinationOf(record.outputDir, QFileInfo(name).fileName());
    param->destFile = param->outputDir;
  };
  const Category category = categoryOf(*metadata, Column::Group);
  if (category == Category::PanoPhoto) {
    const PanoPhotoExportParams& record = *batch.panoPhoto();
    folderFor(record);
    setEffects(*param, record);
    param->stabilization = record.stabilization;
    param->logoEnabled = record.logoEnabled;
    param->logoPath = record.logoPath;
    param->logoSize = logoSizeOf(WorkspaceSettings::instance().batchImageLogoSize());
    param->applyPhotoGroupKind(group, metadata, record.allExposures);
    applyResolution(*param, record.width, record.height, *metadata, group, Fallback::Source);
  } else if (category == Category::SingleLensPhoto || category == Category::WideAnglePhoto) {
    const SingleLensPhotoExportParams& record =
        category == Category::WideAnglePhoto ? *batch.wideAnglePhoto() : *batch.singleLensPhoto();
    folderFor(record);
    setEffects(*param, record);
    param->applyPhotoGroupKind(group, metadata, record.allExposures);
    param->logoEnabled = false;
    param->stabilization = record.stabilization;
    applyResolution(*param, record.width, record.height, *metadata, group, Fallback::Source);
    param->aspectType = record.aspectType;
    param->viewKind = record.viewKind;
  } else if (category == Category::VR180Photo) {
    const VR180PhotoExportParams& record = *batch.vr180Photo();
    folderFor(record);
    setEffects(*param, record);
    param->applyPhotoGroupKind(group, metadata, record.allExposures);
    param->logoEnabled = false;
    param->stabilization = false;
    applyResolution(*param, record.width, record.height, *metadata, group, Fallback::Source);
    param->stereoLayout = record.stereoLayout;
    // Both rearranges the size and yields the aspect type: 1 for layouts 4 and 8, 0 for 16 and 32,
    // 3 when none matches. The clone below picks it up, so this has to stay ahead of it.
    param->aspectType = applyStereoLayout(*param);
  }

  if (const auto project = projectOf(group)) {
    copyStitchingChoices(*param, *project->stitchingPrefs());
    param->setProjectSettings(reframedCloneOf(*project, *param));
  }
  return param;
}

// Runs the preparation in the order of the items and leaves out those that return null, so the
// result can be shorter than the input.
template <typename Prepare>
ExportParamList prepareEach(const QStringList& items, Prepare prepare) {
  ExportParamList params;
  for (const QString& item : items)
    if (auto param = prepare(item)) params.append(std::move(param));
  return params;
}

}  // namespace

// Blocks the caller until all started tasks have finished. The result is grouped by kind, not in
// the order of the input: a video, a photo and a group come back as photo, video, group, with the
// input order kept within each kind. Whatever is neither video nor image by its path is taken as a
// group name.
ExportParamList prepareBatch(const QStringList& paths, const std::shared_ptr<HybridBatchExportParams>& batch) {
  QStringList photos, videos, groups;
  for (const QString& path : paths) {
    switch (util::PathResolver::getFileMediaType(path)) {
      case util::PathResolver::kVideo:
        videos << path;
        break;
      case util::PathResolver::kImage:
        photos << path;
        break;
      default:
        groups << path;
        break;
    }
  }
  // Each task hands its list over under a lock of ours. The future's wait
  // orders the task's work before what follows it as well, but inside Qt,
  // where race detectors see nothing: a list read out of the future looked
  // unordered with the pool thread that stored it there.
  std::mutex handOver;
  ExportParamList lists[3];  // photos, videos, groups: the batch's order
  QVector<QFuture<void>> tasks;
  QThreadPool* pool = QThreadPool::globalInstance();
  const auto start = [&](int slot, auto prepare) {
    // The lock and the lists are captured by reference and live on this function's stack, so every
    // task must be waited for before it returns. The preparation runs outside the lock; holding it
    // there would make the three kinds run one after another.
    tasks << QtConcurrent::run(pool, [&handOver, &lists, slot, prepare] {
      ExportParamList list = prepare();
      std::lock_guard<std::mutex> lock(handOver);
      lists[slot] = std::move(list);
    });
  };
  if (!photos.isEmpty()) start(0, [batch, photos] { return preparePhotoExportParams(batch, photos); });
  if (!videos.isEmpty()) start(1, [batch, videos] { return prepareVideoExportParams(batch, videos); });
  if (!groups.isEmpty()) start(2, [batch, groups] { return preparePhotoGroupExportParams(batch, groups); });
  for (QFuture<void>& task : tasks) task.waitForFinished();
  std::lock_guard<std::mutex> lock(handOver);
  ExportParamList prepared;
  for (ExportParamList& list : lists) prepared += list;
  return prepared;
}

// Changes the size in place, so a second call is not harmless: a swap would be undone. Call it
// once, after the size and the layout are set.
int32_t applyStereoLayout(PersistentExportParam& param) {
  int32_t aspectType = kVR180GroupAspectType;
  for (const LayoutRow& row : kStereoLayouts) {
    if ((param.stereoLayout & row.mask) == 0) continue;
    if (row.effect == LayoutEffect::Swap)
      param.setResolution(param.height, param.width);
    else
      param.setResolution(param.width, param.width);
    aspectType = row.groupAspectType;
  }
  return aspectType;
}

void applyWideAngleDewarp(const CorvaMetaData& metadata, const HybridBatchExportParams& batch,
                          ProjectSettings& clone) {
  // Applies to wide-angle footage of source kind 2; everything else keeps the dewarp the project
  // was cloned with.
  if (metadata.SourceKind() != 2 || !metadata.IsWideAngle()) return;
  const int dewarp = batch.wideAngleVideo()->dewarpType;
  if (dewarp != kKeepProjectDewarp) clone.stitchingPrefs()->selectItem(dewarp);
}

ExportParamList prepareVideoExportParams(const std::shared_ptr<HybridBatchExportParams>& batch,
                                         const QStringList& videos) {
  if (!batch) return {};
  return prepareEach(videos, [&](const QString& path) { return prepareVideo(*batch, path); });
}

ExportParamList preparePhotoExportParams(const std::shared_ptr<HybridBatchExportParams>& batch,
                                         const QStringList& photos) {
  if (!batch) return {};
  return prepareEach(photos, [&](const QString& path) { return preparePhoto(*batch, path); });
}

ExportParamList preparePhotoGroupExportParams(const std::shared_ptr<HybridBatchExportParams>& batch,
                                              const QStringList& groups,
                                              std::shared_ptr<SourceGroupManager> registry) {
  // A caller may pass its own registry; without one the application's is used. If there is no
  // application object either, the list comes back empty. The parameter holds shared ownership, so
  // the registry outlives the loop.
  if (!registry) registry = applicationRegistry();
  if (!batch || !registry) return {};
  return prepareEach(groups, [&](const QString& name) { return preparePhotoGroup(*batch, name, *registry); });
}

// Makes one record per clip, all on the same previewed file and told apart by clip id and start
// and end in milliseconds. Missing metadata does not stop it: the source rate counts as 0 and the
// project part is skipped.
ExportParamList prepareClipExportParams(const std::shared_ptr<HybridBatchExportParams>& batch,
                                        const QString& previewedPath, const QVector<PreviewFilePath>& clips) {
  ExportParamList params;
  if (!batch) return params;
  const QStringList names = util::PathResolver::getClipNames(QFileInfo(previewedPath).completeBaseName(),
                                                             static_cast<int>(clips.size()));
  const auto metadata = MetadataCache::instance().getMetadata(previewedPath, true);
  const std::shared_ptr<ProjectSettings> project = projectOf(metadata ? metadata->GetSourceGroup() : nullptr);
  const FarsightClipExportParams& record = *batch->farsightClip();
  const float sourceRate = metadata ? metadata->GetFrameRate() : 0.0f;
  // Bounded by both lists, so a shorter list of names ends the loop instead of being read past its
  // end.
  for (int i = 0; i < clips.size() && i < names.size(); ++i) {
    const PreviewFilePath& clip = clips[i];
    auto param = newParam(previewedPath, metadata.get(), true);
    param->exportKind = PersistentExportParam::AutoFramingClip;
    setEffects(*param, record);
    param->outputDir = record.outputDir;
    param->fileName = names[i] + videoExtension(record.encodingFormat);
    param->destFile = QString(param->outputDir + param->fileName).replace('\\', '/');
    // A source above 90 fps is exported at a quarter of its rate: 120 becomes 30, while 60 and 90
    // stay. The bit rate below goes by the source rate, not by this reduced one.
    const float rate = sourceRate > kHighFrameRate ? sourceRate * kClipHighFrameRateFactor : sourceRate;
    param->frameRate = static_cast<double>(rate);
    param->bitrate = bitrateOf(record.width, record.height, sourceRate, record.encodingFormat, record.bitrateFactor);
    param->stabilization = true;
    param->directionalLock = false;
    param->logoEnabled = false;
    param->setResolution(record.width, record.height);
    param->spherical = false;
    param->encodingFormat = record.encodingFormat;
    param->clipId = clip.clipId;
    param->clipStart = clip.startMs;
    param->clipEnd = clip.endMs;
    if (project) {
      const StitchingPrefs& prefs = *project->stitchingPrefs();
      param->denoiseType = prefs.denoise_type;
      copyStitchingChoices(*param, prefs);
      // A plain clone, not a reframed one: the clip keeps the project's aspect type and mode. Each
      // clip gets its own, so the records do not share one settings object.
      param->setProjectSettings(cloneOf(*project));
    }
    params.append(std::move(param));
  }
  return params;
}

}  // namespace atelier
