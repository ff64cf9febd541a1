/*
 * Collects what one export needs: the source file and clip range, values read from its metadata,
 * the stitching choices, the kind of photo group and the time range in seconds. The constructor
 * fills the first part from a preview request. The later setters build on fields already set, so
 * exportKind, the clip fields and outputDir must be in place before the calls that read them.
 */
#include "models/persistent_export_param.h"

#include <cmath>

#include "meta_data/corva_metadata.h"
#include "meta_data/media_type.h"
#include "meta_data/metadata_cache.h"
#include "models/farsight_settings.h"
#include "models/preview_file_path.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/stitching_prefs.h"
#include "utilities/path_resolver.h"

namespace atelier {
namespace {

// Media type codes that give a 360-degree picture.
bool isPanoramicCode(int code) { return code == 1 || code == 3; }

}  // namespace

// Missing metadata gives code -1, which is not panoramic, so the && stops before metadata is
// dereferenced.
bool PersistentExportParam::isSphericalFootage(const CorvaMetaData* metadata) {
  const int code = metadata && metadata->GetMediaType() ? metadata->GetMediaType()->GetCode() : -1;
  return isPanoramicCode(code) && !metadata->IsBulletTime();
}

// Copies the values, so later changes to prefs do not reach this export.
void PersistentExportParam::takeStitchingChoices(const StitchingPrefs& prefs) {
  dynamicStitching = prefs.dynamic_stitching;
  imageFusion = prefs.image_fusion;
  skykit = prefs.skykit;
  stabType = prefs.stab_type;
  colorEnhancement = prefs.color_enhancement;
  stabilization = prefs.stabilization;
  directionalLock = prefs.directional_lock;
  denoiseType = prefs.denoise_type;
  underWaterCorrection = prefs.under_water_correction;
  accessory = prefs.accessory;
}

PersistentExportParam::PersistentExportParam(const PreviewFilePath& request, bool defaultLogoEnabled,
                                             const QString& logo, float logoSizeSetting) {
  filePath = request.name;
  const auto metadata = MetadataCache::instance().getMetadata(filePath, true);
  if (metadata && metadata->IsVideo()) takeVideoDenoise(*metadata);
  clipId = request.clipId;
  clipStart = request.startMs;
  clipEnd = request.endMs;
  if (metadata && metadata->IsVideo()) frameRate = metadata->GetFrameRate();
  if (metadata) offset = QByteArray::fromStdString(metadata->GetStoredOffset());
  const int code = metadata && metadata->GetMediaType() ? metadata->GetMediaType()->GetCode() : -1;
  // A farsight clip counts as flat even when its source is panoramic.
  spherical = isSphericalFootage(metadata.get()) && request.type != PreviewKind::kFarsightClip;
  logoEnabled = code == 1 && defaultLogoEnabled;
  logoPath = logo;
  // Scales the setting by a quarter turn in radians: 0.2 becomes about 0.314.
  logoSize = logoSizeSetting * static_cast<float>(M_PI) * 0.5f;
}

void PersistentExportParam::takeVideoDenoise(const CorvaMetaData& metadata) {
  denoiseLevel = metadata.ResolveSensorTier();
  enableDenoise = metadata.IsThreeALevelAbove500();
}

void PersistentExportParam::setFilePath(const QString& path) {
  filePath = path;
  const auto metadata = MetadataCache::instance().getMetadata(filePath, true);
  if (metadata && metadata->IsVideo()) takeVideoDenoise(*metadata);
}

// destFile is built from outputDir at this moment, so a later change of outputDir does not move
// it. Without metadata the merged image gets .jpg. Other footage types leave exportKind alone.
void PersistentExportParam::applyPhotoGroupKind(const std::shared_ptr<SourceGroup>& group,
                                                const std::shared_ptr<CorvaMetaData>& metadata, bool allExposures) {
  if (!group) return;
  switch (group->footageType()) {
    case 4:
    case 10:
      if (allExposures) {
        exportKind = GroupAllExposures;
      } else {
        exportKind = GroupMerged;
        const QString suffix = metadata && metadata->IsDng() ? ".dng" : ".jpg";
        destFile = outputDir + "/" + util::PathResolver::getMergedImagePath(group->groupPath(), suffix);
      }
      break;
    case 5:
      exportKind = IntervalSequence;
      break;
    case 7:
      exportKind = BurstSequence;
      break;
    default:
      break;
  }
}

// Null settings keep the present times. Trims of an auto-framing clip count from the clip's start:
// clipStart 10000 with trims 500 and 4000 gives 10.5 to 14.0 seconds. With no stored config the
// whole clip is used.
void PersistentExportParam::setProjectSettings(std::shared_ptr<ProjectSettings> settings) {
  projectSettings = std::move(settings);
  if (!projectSettings) return;
  if (exportKind != AutoFramingClip) {
    startTime = static_cast<float>(static_cast<double>(projectSettings->trimStart()) / 1000.0);
    endTime = static_cast<float>(static_cast<double>(projectSettings->trimEnd()) / 1000.0);
    return;
  }
  const auto farsight = projectSettings->farsightSettings();
  const auto config = farsight ? farsight->getClipConfig(clipId) : nullptr;
  if (config) {
    startTime = static_cast<float>(static_cast<double>(clipStart + config->trim_start) / 1000.0);
    endTime = static_cast<float>(static_cast<double>(clipStart + config->trim_end) / 1000.0);
  } else {
    startTime = static_cast<float>(clipStart) / 1000.0f;
    endTime = static_cast<float>(clipEnd) / 1000.0f;
  }
}

// Read from the project settings at each call rather than copied, and false while there are none.
bool PersistentExportParam::motionBlur() const {
  if (!projectSettings || !projectSettings->stitchingPrefs()) return false;
  return projectSettings->stitchingPrefs()->motionBlur();
}

}  // namespace atelier
