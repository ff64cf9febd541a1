/*
 * Works out which pages a batch export needs and holds them as bits of one int32_t. Metadata is
 * first reduced to a FootageKind; fileKindFlags then maps the kind of a single file to bits, while
 * groupKindFlags judges a source group by its footage type and its first file. pageFlagsForFiles
 * sends a mixed list of paths through both and ORs the results, and kBatchPages ties each listed
 * bit to its title.
 */
#include "widgets/batch_export_pages.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

#include "Base/CorvanaCamera.h"
#include "app/atelier_application.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "models/footage_type.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"

namespace atelier {
namespace {

bool isMultiExposureGroup(int footageType) {
  return footageType == FootageType::kPhotoHdr || footageType == FootageType::kPhotoSuperNight;
}

}  // namespace

const BatchPageRow* batchPageRow(int32_t bit) {
  for (const BatchPageRow& row : kBatchPages)
    if (row.bit == bit) return &row;
  return nullptr;
}

QStringList batchPageTitles(int32_t flags) {
  QStringList titles;
  // Walking the table rather than the bits keeps the titles in table order, and a bit that has no
  // row adds no title.
  for (const BatchPageRow& row : kBatchPages)
    if (flags & row.bit) titles << QCoreApplication::translate("atelier::BatchExportDialog", row.title);
  return titles;
}

FootageKind footageKindOf(const CorvaMetaData& metadata) {
  FootageKind kind;
  kind.video = metadata.IsVideo();
  kind.mediaType = metadata.SourceKind();
  kind.wideAngle = metadata.IsWideAngle();
  static const QRegularExpression kDng(".*\\.(dng)$");
  kind.dng = kDng.match(QString::fromStdString(metadata.GetPath())).hasMatch();
  const orxrender::CorvanaCamera* camera = metadata.GetCamera();
  // The family is told by the address of the camera object, not by its contents, so a null camera
  // or a copy of kQuillCamera gives Other.
  kind.family = camera == &orxrender::kQuillCamera    ? CameraFamily::Quill
                : camera == &orxrender::kHeronRCamera ? CameraFamily::HeronR
                                                      : CameraFamily::Other;
  return kind;
}

int32_t fileKindFlags(const FootageKind& k) {
  using namespace BatchExportPages;
  const int m = k.mediaType;
  if (k.video) {
    if (m == 2) return k.wideAngle ? WideAngleVideos : SingleLensVideos;
    if (m == 0) return VR180Videos;
    if (m == 4) return WideAngleVideos;
    if (m == 1 || m == 3) return PanoVideos;
    return 0;
  }
  if (m == 2) return k.wideAngle ? WideAnglePhotos : SingleLensPhotos;
  if (m == 0) return k.dng ? VR180Photos | VR180Dng : VR180Photos;
  // Has to stay ahead of the pano test below, because types 1 and 3 pass both. Type 3 with dng
  // gives WideAnglePhotos | WideDng when wideAngle is set, and PanoPhotos | PanoDng when it is
  // not.
  if (k.wideAngle && (m == 1 || m == 3 || m == 4)) return k.dng ? WideAnglePhotos | WideDng : WideAnglePhotos;
  if (m == 1 || m == 3) return k.dng ? PanoPhotos | PanoDng : PanoPhotos;
  return 0;
}

int32_t fileKindFlags(const CorvaMetaData& metadata) { return fileKindFlags(footageKindOf(metadata)); }

int32_t groupKindFlags(int t, const FootageKind& first) {
  using namespace BatchExportPages;
  const int k = first.mediaType;
  if (k == 2 && first.family == CameraFamily::Quill) return SingleLensPhotos;
  if (k == 2 && first.family == CameraFamily::HeronR) return WideAnglePhotos;
  if (k == 0) return t == FootageType::kPhotoHdr ? VR180Photos | VR180PhotoMultiExposure : VR180Photos;
  if (k == 4 && first.wideAngle)
    return isMultiExposureGroup(t) ? WideAnglePhotos | WidePhotoMultiExposure : WideAnglePhotos;
  return isMultiExposureGroup(t) ? PanoPhotos | PanoPhotoMultiExposure : PanoPhotos;
}

int32_t groupKindFlags(const SourceGroup& group, const CorvaMetaData& firstFile) {
  return groupKindFlags(group.footageType(), footageKindOf(firstFile));
}

int32_t pageFlagsForFiles(const QStringList& paths) {
  int32_t flags = 0;
  int quillVideos = 0;
  int plainQuillVideos = 0;
  MetadataCache& cache = MetadataCache::instance();
  const AtelierApplication* app = AtelierApplication::instance();
  for (const QString& path : paths) {
    if (QFileInfo(path).isFile()) {
      const std::shared_ptr<CorvaMetaData> meta = cache.getMetadata(path, true);
      if (!meta || !(meta->IsVideo() || meta->HasCameraType())) continue;
      const FootageKind kind = footageKindOf(*meta);
      // Dropped before the counters and the flags: fileKindFlags does not look at wideAngle for a
      // video of type 4 and would give WideAngleVideos.
      if (kind.mediaType == 4 && !kind.wideAngle) continue;
      if (kind.video && kind.family == CameraFamily::Quill) {
        ++quillVideos;
        if (meta->IsPlainVideoUpTo90Fps()) ++plainQuillVideos;
      }
      flags |= fileKindFlags(kind);
      continue;
    }
    const std::shared_ptr<SourceGroup> group =
        app && app->sourceGroupManager() ? app->sourceGroupManager()->getSourceGroup(path) : nullptr;
    // A path that is no regular file is looked up as a source group. The count is checked because
    // first() below needs a non-empty list.
    if (!group || group->pathCount() == 0) continue;
    const std::shared_ptr<CorvaMetaData> first = cache.getMetadata(group->paths().first(), true);
    if (first) flags |= groupKindFlags(*group, *first);
  }
  // Two plain ones out of two Quill videos set the bit, one out of two does not. The counts also
  // agree at 0 and 0, so a list without Quill videos gets it too.
  if (plainQuillVideos == quillVideos) flags |= BatchExportPages::QuillStabTypeChoice;
  return flags;
}

}  // namespace atelier
