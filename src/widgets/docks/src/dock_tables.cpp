/*
 * Holds the name tables for dewarp and footage types and the rules that say which dock or inner
 * control shows for which footage. footageFacts first collects everything the rules need from the
 * application, project, source group and metadata into one plain value. shown then finds the table
 * row for a control and runs its rule on those facts, so the rules themselves look nothing up.
 * Rules build on one another: an inner control's rule also requires its enclosing dock to be
 * visible.
 */
#include "docks/dock_tables.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "Base/CorvanaCamera.h"
#include "app/atelier_application.h"
#include "docks/dock_support.h"
#include "meta_data/corva_metadata.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/stitching_prefs.h"

namespace atelier::docks {

// The texts are only marked for translation here and translated at lookup, so a language change
// takes effect on the next call. The context "QObject" must match the one used in dewarpTypeName.
const std::vector<DewarpTypeEntry>& dewarpTypes() {
  static const std::vector<DewarpTypeEntry> table = {
      {0, QT_TRANSLATE_NOOP("QObject", "Ultra Wide")}, {1, QT_TRANSLATE_NOOP("QObject", "Wide")},
      {2, QT_TRANSLATE_NOOP("QObject", "Linear")},     {3, QT_TRANSLATE_NOOP("QObject", "Narrow")},
      {4, QT_TRANSLATE_NOOP("QObject", "Ultra Wide+")}, {5, QT_TRANSLATE_NOOP("QObject", "Original Fov")},
  };
  return table;
}

QString dewarpTypeName(int code) {
  for (const DewarpTypeEntry& e : dewarpTypes())
    if (e.code == code) return QCoreApplication::translate("QObject", e.text);
  // Empty means an unknown code; the combo box relies on this to skip such codes.
  return QString();
}

// Display order, not code order: 4 comes first, and 5 is named in the table but gets no button.
const std::vector<int>& dewarpButtonOrder() {
  static const std::vector<int> order = {4, 0, 1, 2, 3};
  return order;
}

QString footageTypeName(int code) {
  struct Entry {
    int code;
    const char* text;
  };
  static const Entry table[] = {
      {0, QT_TRANSLATE_NOOP("atelier::FileInfoDock", "Normal Video")},
      {1, QT_TRANSLATE_NOOP("atelier::FileInfoDock", "Bullet Time")},
      {2, QT_TRANSLATE_NOOP("atelier::FileInfoDock", "Timelapse")},
      {3, QT_TRANSLATE_NOOP("atelier::FileInfoDock", "Normal Photo")},
      {4, QT_TRANSLATE_NOOP("atelier::FileInfoDock", "HDR Photo")},
      {5, QT_TRANSLATE_NOOP("atelier::FileInfoDock", "Interval")},
      {6, QT_TRANSLATE_NOOP("atelier::FileInfoDock", "HDR Video")},
      {7, QT_TRANSLATE_NOOP("atelier::FileInfoDock", "Burst")},
      {8, QT_TRANSLATE_NOOP("atelier::FileInfoDock", "Static Timelapse")},
      {9, QT_TRANSLATE_NOOP("atelier::FileInfoDock", "Pacewarp")},
      {10, QT_TRANSLATE_NOOP("atelier::FileInfoDock", "Super Night")},
      {1000, QT_TRANSLATE_NOOP("atelier::FileInfoDock", "Raw")},
  };
  for (const Entry& e : table)
    if (e.code == code) return QCoreApplication::translate("atelier::FileInfoDock", e.text);
  // Unlike dewarpTypeName, an unlisted code still yields a text that can be displayed.
  return QCoreApplication::translate("atelier::FileInfoDock", "Unknown");
}

// Cameras are compared by address, so a match needs the pointer to the shared camera object
// itself, not to an equal copy.
bool FootageFacts::isQuill() const { return camera == &orxrender::kQuillCamera; }
bool FootageFacts::isHeronR() const { return camera == &orxrender::kHeronRCamera; }
bool FootageFacts::isZephyr() const { return camera == &orxrender::kZephyrCamera; }
// Wide-angle stills are excluded but wide-angle video is not: with media code 1 and wide set, a
// photo gives false and a video gives true.
bool FootageFacts::panoramic() const { return (mediaCode == 1 || mediaCode == 3) && (video || !wide); }

// Fills the facts in stages, and a stage whose source is absent leaves its fields at their
// defaults. Rules must therefore test hasMetadata or hasProject where a default could be taken for
// a real value.
FootageFacts footageFacts(bool enabled, const QString& path) {
  FootageFacts f;
  f.enabled = enabled;
  f.pathEmpty = path.isEmpty();
  f.isFile = QFileInfo(path).isFile();
  // True for a directory as well, unlike isFile.
  f.exists = !path.isEmpty() && QFileInfo::exists(path);
  const auto project = currentProject();
  f.hasProject = project != nullptr;
  if (project && project->stitchingPrefs()) {
    f.hasDewarpHolder = project->stitchingPrefs()->dewarpType() != nullptr;
    f.projectSkykit = project->stitchingPrefs()->skykit;
  }
  AtelierApplication* app = AtelierApplication::instance();
  if (app) {
    f.mergedPreview = app->currentPreviewType() == 1;
    if (const auto group = app->sourceGroupManager()->getSourceGroup(path)) {
      f.groupType = group->footageType();
      f.groupHasProject = group->projectSettings() != nullptr;
      f.groupStabilizer = group->stabilizer() != nullptr;
      const QStringList paths = group->paths();
      // Only the group's first file is examined. Without metadata for it, groupFirstNotWide
      // becomes false.
      if (!paths.isEmpty()) {
        const auto first = metadataOf(paths.first());
        f.groupFirstNotWide = first && !first->IsWideAngle();
      }
    }
  }
  const auto meta = metadataOf(path);
  // Project and group facts gathered so far are kept; everything below needs metadata.
  if (!meta) return f;
  f.hasMetadata = true;
  f.hasAsset = meta->GetAsset() != nullptr;
  f.video = meta->IsVideo();
  // Raw describes stills only, so a video is never raw.
  f.raw = !f.video && meta->IsDng();
  f.wide = meta->IsWideAngle();
  f.bulletTime = meta->IsBulletTime();
  f.steadixOnline = meta->IsSteadixOnline();
  f.hasCameraType = meta->HasCameraType();
  f.canStabilize = meta->SupportsStabilization();
  f.hasAudio = meta->HasAudioTrack();
  f.frameRate = meta->GetFrameRate();
  // -1 stands for a missing media type, so it cannot be mistaken for code 0, which the projection
  // rule looks for.
  f.mediaCode = meta->GetMediaType() ? meta->GetMediaType()->GetCode() : -1;
  f.camera = meta->GetCamera();
  f.styleCapable = f.video && meta->IsPlainVideoUpTo90Fps() && meta->HasStabilizer();
  // Stills and media code 2 never offer the direction lock. A Heron R clip above 90 fps offers it
  // only with media code 1: at 120 fps, code 0 gives false, while code 1 falls through to the
  // bullet-time test. At exactly 90 fps the second test does not apply.
  if (!f.video || f.mediaCode == 2) {
    f.directionCapable = false;
  } else if (f.frameRate > 90.0 && f.isHeronR() && f.mediaCode != 1) {
    f.directionCapable = false;
  } else {
    f.directionCapable = !f.bulletTime;
  }
  return f;
}

namespace {

// True if the file itself supports some stabilization control; otherwise only the merged-group
// route below can show the dock.
bool stabilizationFullMode(const FootageFacts& f) { return f.canStabilize || f.directionCapable || f.styleCapable; }

bool stabilizationDock(const FootageFacts& f) {
  if (f.hasMetadata && f.wide && !f.video) return false;
  if (f.hasMetadata && f.isZephyr() && !f.video && f.mediaCode == 0) return false;
  if (!f.enabled || !f.hasMetadata) return false;
  // Direction lock alone selects full mode but does not show the dock, so such footage has no
  // stabilization dock and does not reach the group test.
  if (stabilizationFullMode(f)) return f.canStabilize || f.styleCapable;
  // A merged HDR or super-night group with a stabiliser.
  if (f.groupType != 4 && f.groupType != 10) return false;
  if (f.mergedPreview) return false;
  // The group needs a stabilizer of its own and a first file that is not wide-angle.
  return f.groupStabilizer && f.groupFirstNotWide;
}

bool stabilizationUse(const FootageFacts& f) {
  // On the merged-group route the toggle comes with the dock. In full mode it needs canStabilize,
  // so footage that is only style-capable shows the dock without it.
  return stabilizationDock(f) && (stabilizationFullMode(f) ? f.canStabilize : true);
}

bool stabilizationDirection(const FootageFacts& f) {
  // Full mode is required, so the merged-group route never offers the direction lock.
  return stabilizationDock(f) && stabilizationFullMode(f) && f.directionCapable;
}

bool stabilizationStyle(const FootageFacts& f) {
  return stabilizationDock(f) && stabilizationFullMode(f) && f.styleCapable;
}

bool accessory(const FootageFacts& f) {
  return f.enabled && f.hasMetadata && f.panoramic() && f.hasCameraType && f.hasProject;
}

bool optimization(const FootageFacts& f) {
  return f.enabled && f.hasMetadata && f.mediaCode == 1 && !f.raw && f.hasProject;
}

bool droneMount(const FootageFacts& f) { return optimization(f) && f.isHeronR(); }

bool calibration(const FootageFacts& f) {
  // Any media code but 0 passes, including the -1 of a missing media type.
  return f.enabled && !f.pathEmpty && f.hasMetadata && f.hasCameraType && f.mediaCode != 0;
}

bool stitching(const FootageFacts& f) {
  // Wide-angle and Quill footage rule out the whole group, whatever the inner rules say.
  if (f.hasMetadata && (f.wide || f.isQuill())) return false;
  // The group shows as soon as one inner dock has something to offer. The drone mount is not
  // listed because it implies optimization.
  return calibration(f) || accessory(f) || optimization(f);
}

// The inner docks of the stitching group show only inside a shown group.
template <bool (*Rule)(const FootageFacts&)>
bool inStitching(const FootageFacts& f) {
  return stitching(f) && Rule(f);
}

bool logo(const FootageFacts& f) { return f.enabled && f.hasMetadata && f.mediaCode == 1 && !f.raw; }

bool projectionType(const FootageFacts& f) {
  return f.enabled && f.hasMetadata && f.mediaCode == 0 && f.hasProject;
}

bool dewarpType(const FootageFacts& f) {
  return f.enabled && f.hasMetadata && (f.mediaCode == 2 || f.mediaCode == 4) && f.wide && (f.video || f.raw) &&
         !f.steadixOnline && f.hasProject && f.hasDewarpHolder;
}

// Stills only, and not raw ones; the asset must be present too.
bool colorEnhancement(const FootageFacts& f) { return f.hasMetadata && !f.raw && !f.video && f.hasAsset; }

bool underWater(const FootageFacts& f) {
  // Group types 4 and 10 are left out even when the file itself is a wide-angle video.
  if (!f.hasMetadata || f.groupType == 4 || f.groupType == 10) return false;
  return f.wide && f.video;
}

// The two parts exclude each other, one needing a still and the other a video, so at most one
// makes the dock show.
bool imageProcess(const FootageFacts& f) { return colorEnhancement(f) || underWater(f); }

bool audioDenoise(const FootageFacts& f) {
  if (!f.hasMetadata || !f.hasAudio || !f.hasProject) return false;
  // Quill footage also needs a known group type other than 2 or 8; other cameras need only audio
  // and a project.
  if (f.isQuill()) return f.groupType >= 0 && f.groupType != 2 && f.groupType != 8;
  return true;
}

bool fileInfo(const FootageFacts& f) { return f.hasMetadata && f.exists; }

// The base settings page hides all five of its docks for Steadix-online
// footage.
template <bool (*Rule)(const FootageFacts&)>
bool onBasePage(const FootageFacts& f) {
  return !(f.hasMetadata && f.steadixOnline) && Rule(f);
}

}  // namespace

// Each row ties a control to its name and rule. The wrappers nest from the outside in: the
// accessory row checks for Steadix-online footage, then the stitching group, then its own rule.
// Rows without onBasePage are for docks that this Steadix check does not govern.
const std::vector<VisibilityRule>& visibilityRules() {
  static const std::vector<VisibilityRule> table = {
      {Shown::kStabilization, "StabilizationDock", onBasePage<stabilizationDock>},
      {Shown::kStabilizationUse, "stabilization_use", onBasePage<stabilizationUse>},
      {Shown::kStabilizationDirection, "stabilization_direction", onBasePage<stabilizationDirection>},
      {Shown::kStabilizationStyle, "stabilization_style", onBasePage<stabilizationStyle>},
      {Shown::kStitching, "StitchingDock", onBasePage<stitching>},
      {Shown::kAccessory, "CameraAccessoryDock", onBasePage<inStitching<accessory>>},
      {Shown::kOptimization, "StitchingOptimizationDock", onBasePage<inStitching<optimization>>},
      {Shown::kDroneMount, "drone_mount", onBasePage<inStitching<droneMount>>},
      {Shown::kCalibration, "StitchingCalibrationDock", onBasePage<inStitching<calibration>>},
      {Shown::kLogo, "LogoDock", onBasePage<logo>},
      {Shown::kProjectionType, "ProjectTypeDock", onBasePage<projectionType>},
      {Shown::kDewarpType, "PlayRateDock", onBasePage<dewarpType>},
      {Shown::kImageProcess, "ImageProcessDock", imageProcess},
      {Shown::kColorEnhancement, "color_enhancement", colorEnhancement},
      {Shown::kUnderWater, "under_water_correction", underWater},
      {Shown::kAudioDenoise, "AudioProcessDock", audioDenoise},
      {Shown::kFileInfo, "FileInfoDock", fileInfo},
  };
  return table;
}

bool shown(Shown what, const FootageFacts& facts) {
  for (const VisibilityRule& r : visibilityRules())
    if (r.what == what) return r.rule(facts);
  // A control without a row stays hidden, so a new Shown value needs an entry in the table.
  return false;
}

}  // namespace atelier::docks
