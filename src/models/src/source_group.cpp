/*
 * Gathers the paths of one piece of footage and ties them to metadata, a stabilizer, a project
 * file and, for some photo types, one processed frame. Paths are added first; init then runs once,
 * sorts them, and loads the project or creates it. processedFrame works on demand and keeps its
 * result. project_mutex_ guards the save error, frame_mutex_ the frame and its failure text.
 */
#include "models/source_group.h"

#include <QFileInfo>
#include <algorithm>

#include "llog/llog.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "models/footage_type.h"
#include "models/hdr_merge_errors.h"
#include "models/project_settings.h"
#include "models/source_file_group.h"
#include "models/stitching_prefs.h"
#include "models/workspace_settings.h"
#include "project/stabilizer_cache.h"
#include "seekline/seekline_area.h"
#include "utilities/helpers.h"
#include "utilities/path_resolver.h"
#include "utilities/raw_image_utils.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace atelier {

// The mask 0x347 has bits 0, 1, 2, 6, 8 and 9 set, and those are the types accepted. The unsigned
// cast turns a negative type into a huge number, so the range test rejects it before the shift.
bool SourceGroup::isVideoType(int footageType) {
  return static_cast<unsigned>(footageType) <= 9 && ((0x347u >> footageType) & 1u);
}

// The mask 0x4B0 accepts types 4, 5, 7 and 10, none of which isVideoType accepts; type 3 is in
// neither set.
bool SourceGroup::isPhotoSequenceType(int footageType) {
  return static_cast<unsigned>(footageType) <= 10 && ((0x4B0u >> footageType) & 1u);
}

void SourceGroup::addPaths(const QStringList& paths) {
  for (const QString& path : paths)
    if (!paths_.contains(path, Qt::CaseSensitive)) paths_.append(path);
}

void SourceGroup::addPath(const QString& path) {
  if (!path.isEmpty() && !paths_.contains(path, Qt::CaseSensitive)) paths_.append(path);
}

bool SourceGroup::updateComplete() {
  int needed = 1;
  if (footage_type_ == FootageType::kPhotoHdr) needed = 3;
  if (footage_type_ == FootageType::kPhotoSuperNight) needed = 9;
  // A minimum, not an exact count: two paths leave a kPhotoHdr group incomplete, three or four
  // complete it.
  complete_ = pathCount() >= needed;
  return complete_;
}

void SourceGroup::init(const std::function<bool()>& stopped) {
  CHECK(!initialised_) << "a source group is prepared once";
  initialised_ = true;
  // The order decides which file is paths_[0], the source of the folder, the stabilizer and the
  // accessory detection below.
  std::sort(paths_.begin(), paths_.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  updateComplete();
  MetadataCache& cache = MetadataCache::instance();
  QString folder;
  for (int i = 0; i < paths_.size(); ++i) {
    // shared_from_this needs a shared_ptr that already owns the group, so init cannot be called
    // from the constructor.
    cache.getMetadata(paths_[i], true)->SetSourceGroup(shared_from_this());
    if (i == 0) folder = QFileInfo(paths_[0]).absolutePath();
    // For video just the first file's metadata is linked to the group; the break comes after
    // folder is set.
    if (isVideo()) break;
  }
  std::shared_ptr<CorvaMetaData> first = paths_.isEmpty() ? nullptr : cache.getMetadata(paths_[0], true);
  if (first) stabilizer_ = StabilizerCache::instance().getStabilizer(first->GetAsset().get(), true);
  const QString file = util::PathResolver::getProjectFileFor(group_path_);
  std::shared_ptr<ProjectSettings> loaded;
  if (QFileInfo::exists(file)) {
    // A file that does not load leaves the group without a project; nothing
    // is written over it.
    loaded = ProjectSettings::Load(*this, file);
  } else {
    auto project = std::make_shared<ProjectSettings>();
    auto files = std::make_shared<SourceFileGroup>();
    files->footageType = footage_type_;
    files->folder = folder;
    for (const QString& path : paths_) files->fileNames.append(QFileInfo(path).fileName());
    project->setSourceFileGroup(files);
    project->initDefaultsFromSource();
    QString why;
    // If the save fails, the new project is still used in memory and the reason is kept for
    // projectSaveError.
    if (!project->saveToFile(file, why)) setProjectSaveError(file, why);
    loaded = project;
  }
  setProjectSettings(loaded);
  // The project's Seekline records go to this footage's database, whichever
  // file is previewed while the project is written.
  const SeeklineArea::FootageScope footage(group_path_.toUtf8().toStdString());
  // Detection runs just while the accessory reads 100, so any other stored value is kept.
  if (loaded && loaded->stitchingPrefs()->accessory == 100 &&
      WorkspaceSettings::instance().accessoryAutoDetection() && first && first->GetMediaType() &&
      first->GetMediaType()->GetCode() == 1) {
    loaded->stitchingPrefs()->setAccessory(util::Helpers::detectCaseType(paths_[0]));
    QString why;
    // stopped may be empty, so it is tested before the call. Once it returns true, the detected
    // accessory stays in memory but is not written.
    if (!file.isEmpty() && !(stopped && stopped()) && !loaded->saveToFile(file, why)) setProjectSaveError(file, why);
  }
}

void SourceGroup::setProjectSaveError(const QString& file, const QString& why) {
  std::lock_guard<std::mutex> lock(project_mutex_);
  project_save_error_ = file + ": " + why;
}

QString SourceGroup::projectSaveError() const {
  std::lock_guard<std::mutex> lock(project_mutex_);
  return project_save_error_;
}

std::shared_ptr<AVFrame> SourceGroup::processedFrame() {
  // Held through the whole merge: a second caller waits, then gets the finished frame instead of
  // merging again. A null result is not remembered as done, so the next call tries again.
  std::lock_guard<std::mutex> lock(frame_mutex_);
  if (processed_frame_) return processed_frame_;
  std::string failure;
  switch (footage_type_) {
    case FootageType::kPhotoHdr: {
      // Too much movement between the brackets is kept for the player's
      // warning; the picture is the uncropped merge then.
      int code = 0;
      processed_frame_ = HDRFileProcessor::processHDRSequence(paths_, &code, &failure);
      if (code != 0) util::setHdrMergeError(util::hdrMergeErrors(), group_path_, true);
      break;
    }
    case FootageType::kPhotoSuperNight:
      processed_frame_ = HDRFileProcessor::processSuperNightSequence(paths_, &failure);
      break;
    case FootageType::kPhotoRaw:
      if (!paths_.isEmpty())
        processed_frame_ = DngUtility::loadConvertedDngAsFrame(paths_[0].toLocal8Bit().toStdString());
      break;
    default:
      break;
  }
  // Replaced on each attempt, so a later success does not keep an old message. The raw case passes
  // no failure string and leaves this empty even when its frame is null.
  processed_failure_ = QString::fromLocal8Bit(failure.c_str());
  return processed_frame_;
}

QString SourceGroup::processedFailure() {
  std::lock_guard<std::mutex> lock(frame_mutex_);
  return processed_failure_;
}

bool SourceGroup::saveProjectSettings() const {
  const QString file = util::PathResolver::getProjectFileFor(group_path_);
  // A group whose project file did not load has no project to write. Its
  // Seekline records go to this footage's database, whichever file is
  // previewed now (a batch saves every selected project).
  const SeeklineArea::FootageScope footage(group_path_.toUtf8().toStdString());
  const std::shared_ptr<ProjectSettings> project = projectSettings();
  if (!project) {
    LLOG(ERROR) << "Failed to save project settings: " << file.toLocal8Bit().constData() << ": no project loaded";
    return false;
  }
  return project->saveToFile(file);
}

}  // namespace atelier
