// The export records of one batch export: one PersistentExportParam per
// output, filled from the batch export dialog's record of the item's
// category (panoramic, VR180, single-lens or wide-angle; video or photo;
// auto-framing clip), the item's camera metadata and a private clone of its
// project. The video, photo and photo-group preparations run on pool threads
// (they only read the batch record; the metadata cache, the source-group
// registry and the settings lock inside); the clip preparation runs on the
// GUI thread.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <memory>

#include "models/preview_file_path.h"

namespace atelier {

class CorvaMetaData;
class HybridBatchExportParams;
class PersistentExportParam;
class ProjectSettings;
class SourceGroupManager;

using ExportParamList = QVector<std::shared_ptr<PersistentExportParam>>;

// The records of a batch of footage paths: the photos, the videos and the
// photo groups (every other path) each prepared by its own task on the
// global thread pool while the caller waits; photos first, then videos, then
// groups, each in input order.
ExportParamList prepareBatch(const QStringList& paths, const std::shared_ptr<HybridBatchExportParams>& batch);

// One record per path, in order.
ExportParamList prepareVideoExportParams(const std::shared_ptr<HybridBatchExportParams>& batch,
                                         const QStringList& videos);
ExportParamList preparePhotoExportParams(const std::shared_ptr<HybridBatchExportParams>& batch,
                                         const QStringList& photos);
// One record per group name the registry knows with files (the
// application's registry unless one is given).
ExportParamList preparePhotoGroupExportParams(const std::shared_ptr<HybridBatchExportParams>& batch,
                                              const QStringList& groups,
                                              std::shared_ptr<SourceGroupManager> registry = nullptr);
// One record per auto-framing clip of the footage at previewedPath, named
// after it with the date and the clip number.
ExportParamList prepareClipExportParams(const std::shared_ptr<HybridBatchExportParams>& batch,
                                        const QString& previewedPath, const QVector<PreviewFilePath>& clips);
// The VR180 layout rule on the record's size: a vertical layout (4, 8)
// exchanges width and height, a VR360 layout (16, 32) makes the height the
// width. Returns the aspect type a VR180 photo group takes with it (3 for
// the others).
int32_t applyStereoLayout(PersistentExportParam& param);
// A wide-angle single-lens video's dewarp choice (unless "keep the
// project's") into the project clone.
void applyWideAngleDewarp(const CorvaMetaData& metadata, const HybridBatchExportParams& batch,
                          ProjectSettings& clone);

}  // namespace atelier
