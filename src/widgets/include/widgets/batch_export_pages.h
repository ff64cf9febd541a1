// The pages of the batch export dialog as data: the page and option bits
// (BatchExportPages), one row per page (its bit, list title, page widget,
// record and empty-destination message) in the order the list shows them and
// OK checks them, and the flags a selection of footage gives.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>
#include <cstdint>

namespace atelier {

class CorvaMetaData;
class SourceGroup;

namespace BatchExportPages {
enum : int32_t {
  PanoVideos = 0x1,
  PanoPhotos = 0x2,
  SingleLensVideos = 0x4,
  SingleLensPhotos = 0x8,
  VR180Videos = 0x10,
  VR180Photos = 0x20,
  PanoPhotoMultiExposure = 0x40,
  VR180PhotoMultiExposure = 0x80,
  WidePhotoMultiExposure = 0x100,
  PanoDng = 0x200,
  VR180Dng = 0x400,
  WideDng = 0x800,
  WideAngleVideos = 0x1000,
  WideAnglePhotos = 0x2000,
  AutoFramingClips = 0x4000,
  QuillStabTypeChoice = 0x8000,
};
}  // namespace BatchExportPages

// Which record of HybridBatchExportParams a page fills.
enum class BatchRecord { PanoVideo, PanoPhoto, SingleLensVideo, SingleLensPhoto, VR180Video, VR180Photo,
                         WideAngleVideo, WideAnglePhoto, FarsightClip };

struct BatchPageRow {
  int32_t bit;
  const char* title;             // list item, translated in "atelier::BatchExportDialog"
  const char* pageName;          // the page widget's object name
  BatchRecord record;
  const char* emptyDestination;  // warning for an empty destination
};

#define ATELIER_BATCH_TEXT(text) QT_TRANSLATE_NOOP("atelier::BatchExportDialog", text)
inline constexpr std::array<BatchPageRow, 9> kBatchPages{{
    {BatchExportPages::PanoVideos, ATELIER_BATCH_TEXT("Panoramic Videos"), "videoStackedPage", BatchRecord::PanoVideo,
     ATELIER_BATCH_TEXT("Panoramic video destination directory can't be empty!")},
    {BatchExportPages::PanoPhotos, ATELIER_BATCH_TEXT("Panoramic Photos"), "imageStackedPage", BatchRecord::PanoPhoto,
     ATELIER_BATCH_TEXT("Panoramic photo destination directory can't be empty!")},
    {BatchExportPages::SingleLensVideos, ATELIER_BATCH_TEXT("Single Lens Videos"), "singleLensVideoPage",
     BatchRecord::SingleLensVideo, ATELIER_BATCH_TEXT("Single lens video destination directory can't be empty!")},
    {BatchExportPages::SingleLensPhotos, ATELIER_BATCH_TEXT("Single Lens Photos"), "singleLensPhotoPage",
     BatchRecord::SingleLensPhoto, ATELIER_BATCH_TEXT("Single lens photo destination directory can't be empty!")},
    {BatchExportPages::VR180Videos, ATELIER_BATCH_TEXT("VR180 Videos"), "vr180VideoPage", BatchRecord::VR180Video,
     ATELIER_BATCH_TEXT("VR180 video destination directory can't be empty!")},
    {BatchExportPages::VR180Photos, ATELIER_BATCH_TEXT("VR180 Photos"), "vr180PhotoPage", BatchRecord::VR180Photo,
     ATELIER_BATCH_TEXT("VR180 photo destination directory can't be empty!")},
    {BatchExportPages::WideAngleVideos, ATELIER_BATCH_TEXT("Wide angle Videos"), "heronr_video_export_page",
     BatchRecord::WideAngleVideo, ATELIER_BATCH_TEXT("Wide angle video destination directory can't be empty!")},
    {BatchExportPages::WideAnglePhotos, ATELIER_BATCH_TEXT("Wide angle Photos"), "heronr_photo_export_page",
     BatchRecord::WideAnglePhoto, ATELIER_BATCH_TEXT("Wide angle photo destination directory can't be empty!")},
    {BatchExportPages::AutoFramingClips, ATELIER_BATCH_TEXT("Auto Framing Clips"), "farsight_clips_page",
     BatchRecord::FarsightClip, ATELIER_BATCH_TEXT("Auto Framing clips export destination can't be empty!")},
}};
#undef ATELIER_BATCH_TEXT

// The row of a page bit; null for an option bit or an unknown value.
const BatchPageRow* batchPageRow(int32_t bit);
// The titles of the pages the flags select, in list order.
QStringList batchPageTitles(int32_t flags);

// ---- the flags of a selection

enum class CameraFamily { Other, Quill, HeronR };

// What the flags depend on, for one file or a group's first file.
struct FootageKind {
  bool video = false;
  int mediaType = 4;  // MediaType code: 0 stereo, 1 panorama, 2 sphere, 3 equirectangular, 4 plane
  bool wideAngle = false;
  bool dng = false;   // the path ends with ".dng"
  CameraFamily family = CameraFamily::Other;
};

FootageKind footageKindOf(const CorvaMetaData& metadata);
// The page (and option) bits of one file.
int32_t fileKindFlags(const FootageKind& kind);
int32_t fileKindFlags(const CorvaMetaData& metadata);
// The bits of a photo group of footage type t whose first file is of kind.
int32_t groupKindFlags(int footageType, const FootageKind& firstFile);
int32_t groupKindFlags(const SourceGroup& group, const CorvaMetaData& firstFile);
// The flags of a selection: existing files by their metadata (non-camera
// photos and plain flat files give nothing), other paths as the registry's
// photo groups; the Quill stabilisation choice when every Quill video is a
// plain recording of at most 90 fps (also when there is none).
int32_t pageFlagsForFiles(const QStringList& paths);

}  // namespace atelier
