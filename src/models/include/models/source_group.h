// atelier::SourceGroup: one footage unit (one video, a dual-lens pair, one
// photo, or a group of photos), with its source files, its footage type and
// its project document. Always created with std::make_shared.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>

struct AVFrame;

namespace orxrender {
class Stabilizer;
}

namespace atelier {

class ProjectSettings;

class SourceGroup : public std::enable_shared_from_this<SourceGroup> {
 public:
  SourceGroup() = default;
  SourceGroup(const SourceGroup&) = delete;
  SourceGroup& operator=(const SourceGroup&) = delete;

  // Video: codes 0 to 9 whose bit is set in 0x347.
  static bool isVideoType(int footageType);
  // Photo sequence: codes 0 to 10 whose bit is set in 0x4B0.
  static bool isPhotoSequenceType(int footageType);

  QStringList paths() const { return paths_; }
  int pathCount() const { return static_cast<int>(paths_.size()); }
  // Appends every path not yet listed (case-sensitive), in order.
  void addPaths(const QStringList& paths);
  // Appends a non-empty path not yet listed.
  void addPath(const QString& path);
  // 3 paths for an HDR bracket, 9 for a night series, else 1.
  bool updateComplete();
  bool isComplete() const { return complete_; }
  bool isVideo() const { return isVideoType(footage_type_); }
  bool isPhotoSequence() const { return isPhotoSequenceType(footage_type_); }

  // The one preparation after the loader filled paths, type and group path
  // (a pool thread): sorts the paths, attaches the group to its files'
  // metadata, takes the first file's stabiliser, loads the project file or
  // writes a new project there, and runs the protection-case detection while
  // the accessory is undetermined. Running it twice is a fault of the caller
  // (a failed check). Once `stopped` answers true (the load is being
  // stopped: a cancel, the program's end), the detected accessory is not
  // written to the project file (a large project takes seconds to write; the
  // next load detects it again).
  void init(const std::function<bool()>& stopped = nullptr);
  // "FILE: cause" when init could not write the project file (a new project,
  // or the detected accessory; the E line said so, an older file is kept);
  // empty otherwise.
  QString projectSaveError() const;
  // The merged picture of a photo group, made on first use and kept: the
  // converted DNG of a raw photo, the merged HDR bracket (a too-much-movement
  // merge is noted in the HDR merge warnings under the group's path), the
  // stacked night series. A failed merge gives empty and is tried again on
  // the next call. Other types: empty.
  std::shared_ptr<AVFrame> processedFrame();
  // The member the last processedFrame() could not read, and why ("FILE
  // does not decode whole: ..."); empty when every member read. A merge
  // that leaves a member out is no merge of the group.
  QString processedFailure();
  // Writes the project into the group path's project file; false (and an
  // E line) when that fails or the group has no project.
  bool saveProjectSettings() const;
  std::shared_ptr<orxrender::Stabilizer> stabilizer() const { return stabilizer_; }

  // The project is read from the live preview's render thread as well (the
  // application's current project), so it is swapped under a lock.
  std::shared_ptr<ProjectSettings> projectSettings() const {
    std::lock_guard<std::mutex> lock(project_mutex_);
    return project_;
  }
  void setProjectSettings(std::shared_ptr<ProjectSettings> project) {
    std::lock_guard<std::mutex> lock(project_mutex_);
    project_ = std::move(project);
  }
  int footageType() const { return footage_type_; }
  void setFootageType(int type) { footage_type_ = type; }
  const QString& groupPath() const { return group_path_; }
  void setGroupPath(const QString& path) { group_path_ = path; }
  int badgeCode() const { return badge_code_; }
  void setBadgeCode(int code) { badge_code_ = code; }
  // The photo-group identity its members share (empty for other units).
  const QString& groupIdentity() const { return group_identity_; }
  void setGroupIdentity(const QString& identity) { group_identity_ = identity; }

 private:
  QStringList paths_;
  std::shared_ptr<AVFrame> processed_frame_;
  QString processed_failure_;
  mutable std::mutex project_mutex_;
  std::shared_ptr<ProjectSettings> project_;
  std::shared_ptr<orxrender::Stabilizer> stabilizer_;
  int footage_type_ = 1001;
  QString group_path_;
  QString group_identity_;
  int badge_code_ = 0;
  bool complete_ = false;
  bool initialised_ = false;
  QString project_save_error_;  // under project_mutex_
  std::mutex frame_mutex_;

  void setProjectSaveError(const QString& file, const QString& why);
};

}  // namespace atelier
