// atelier::ProjectSettings: the project document of one footage unit, its
// operations in played time (the trimmed, speed-ramped timeline the user
// sees) over the parts that store source time, and the XML project file
// ("project" version "1.0.1": "meta", "bullet_time", "preference",
// "file_group", "timeline", "farsight").
//
// Saving writes aside and renames (QSaveFile): a crash at any moment leaves
// the old file or the new one, never a part of either.
#pragma once

#include <QIODevice>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>

#include "models/i_project_settings.h"
#include "models/source_group_manager.h"

namespace atelier {

class ProjectSettings : public IProjectSettings {
 public:
  // Results of reading.
  enum ReadResult { kReadOk = 0, kPartFailed = 3, kUnreadable = 4 };
  static constexpr const char* kProjectVersion = "1.0.1";
  static constexpr const char* kAppVersion = "3.5.1";
  static constexpr const char* kAppName = "Corvana Atelier 2020 3.5.1";

  ProjectSettings();
  // The project of a registered footage: a new document with the per-file
  // defaults of the group's first file, then the project file's values over
  // them. Empty (with an E line) when the registry has no group for the
  // footage, the group has no files, or the file does not load.
  static std::shared_ptr<ProjectSettings> Load(const SourceGroupManager& registry, const QString& footage,
                                               const QString& projectFile);
  // The same for the group itself.
  static std::shared_ptr<ProjectSettings> Load(const SourceGroup& group, const QString& projectFile);
  // Deep: each part through its own copy.
  ProjectSettings(const ProjectSettings& other);
  ProjectSettings& operator=(const ProjectSettings&) = delete;
  virtual ~ProjectSettings() = default;

  // The document's operations, described in IProjectSettings.
  std::shared_ptr<StitchingPrefs> stitchingPrefs() const override { return prefs_; }
  int64_t playedTrimStart() const override { return toPlayedTime(timeline_->trim_start); }
  int64_t playedTrimEnd() const override { return toPlayedTime(timeline_->trim_end); }
  std::shared_ptr<TimelineSettings> timelineSettings() const override { return timeline_; }
  std::shared_ptr<FarsightSettings> farsightSettings() const override { return farsight_; }
  bool hasKeyFrameAfter(int64_t played) const override;
  CameraTransform transformAt(int64_t played) const override;
  bool setsView() const override;
  double bulletTimeFov() const override { return bullet_time_fov_; }
  double bulletTimeDistance() const override { return bullet_time_distance_; }
  void setBulletTimeFov(double fov) override { bullet_time_fov_ = fov; }
  void setBulletTimeDistance(double distance) override { bullet_time_distance_ = distance; }
  int64_t setTrimStart(int64_t played) override;
  int64_t setTrimEnd(int64_t played) override;
  int64_t toPlayedTime(int64_t source) const override;
  int64_t toSourceTime(int64_t played) const override;
  int64_t playedDuration() const override;
  KeyFrameTrack keyFrameTrack() const override;
  std::shared_ptr<SeeklineAreaTrack> seeklineAreaTrack() const override;
  void updateKeyFrame(const std::string& id, const CameraTransform& transform) override;
  void replaceKeyFrame(const KeyFrame& keyFrame) override;
  void setTransition(const Transition& transition) override;
  void addKeyFrame(const KeyFrame& keyFrame) override;
  void deleteKeyFrame(const std::string& id) override;
  void addSeeklineArea(const SeeklineArea& area) override;
  void deleteSeeklineArea(const std::string& id) override;
  void moveKeyFrame(const std::string& id, int64_t played) override;
  void clearKeyFrames() override;
  int64_t trimStart() const override { return timeline_->trim_start; }
  int64_t trimEnd() const override { return timeline_->trim_end; }
  double playRateAt(int64_t played) const override;
  std::shared_ptr<SourceFileGroup> sourceFileGroup() const override { return file_group_; }
  void initDefaultsFromSource() override;
  void setSourceFileGroup(std::shared_ptr<SourceFileGroup> group) { file_group_ = std::move(group); }

  // False, with an E line naming the file and the cause, when the project
  // could not be written whole (the older file of that name is kept).
  bool saveToFile(const QString& path) const override;
  // The same; `why` the cause when false.
  bool saveToFile(const QString& path, QString& why) const;
  bool serialize(QIODevice* device) const override;
  int loadFromFile(const QString& path) override;
  // kUnreadable (with an E line) for a document beyond kMaxProjectBytes,
  // nested deeper than kMaxProjectDepth, holding a document type (entity
  // declarations), or not well formed; the document is read as a tree only
  // after it passed these bounds.
  int deserialize(QIODevice* device) override;
  static constexpr qint64 kMaxProjectBytes = qint64(64) << 20;
  static constexpr int kMaxProjectDepth = 64;
  ProjectSettings* clone() const override { return new ProjectSettings(*this); }

  // The key frames and tracked areas as the project holds them now, as a
  // number: every change of them (an edit, a restore, a read) gives the
  // project a number no project of this run had before, so a view made from
  // one state can be told from the next (any thread may ask).
  uint64_t keyFrameRevision() const { return key_frame_revision_.load(); }
  // The stored (source-time) key frames, put back whole as a copy of them
  // taken earlier held them.
  void restoreKeyFrames(const KeyFrameTrack& stored);
  // The view the preview reported for a key frame, written into it only when
  // the view was made from the project's present state (revision the one it
  // was made from); false, nothing written, otherwise. The write keeps the
  // revision: the preview already shows it.
  bool takeReportedView(const std::string& id, const CameraTransform& transform, uint64_t revision);

  const QString& projectVersion() const { return project_version_; }
  const QString& appVersion() const { return app_version_; }
  const QString& appName() const { return app_name_; }
  const QString& creationTime() const { return creation_time_; }

 private:
  // The document, its elements indented by 4 or (indented false) not at all.
  QByteArray toBytes(bool indented) const;
  // The stitching and timeline defaults of one footage file.
  void applyFileDefaults(const QString& path);
  void keyFramesChanged();

  std::shared_ptr<StitchingPrefs> prefs_;
  std::shared_ptr<TimelineSettings> timeline_;
  std::shared_ptr<FarsightSettings> farsight_;
  std::shared_ptr<SourceFileGroup> file_group_;
  QString project_version_;
  QString app_version_;
  QString app_name_;
  QString creation_time_;
  double bullet_time_fov_ = 1.0421360963658142;
  double bullet_time_distance_ = 0.8125;
  std::atomic<uint64_t> key_frame_revision_;

  friend struct BulletTimeFields;
};

}  // namespace atelier
