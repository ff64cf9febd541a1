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
#include <cstdint>
#include <memory>

#include "models/farsight_settings.h"
#include "models/source_file_group.h"
#include "models/stitching_prefs.h"
#include "models/timeline_settings.h"

namespace atelier {

class ProjectSettings {
 public:
  // Results of reading.
  enum ReadResult { kReadOk = 0, kPartFailed = 3, kUnreadable = 4 };
  static constexpr const char* kProjectVersion = "1.0.1";
  static constexpr const char* kAppVersion = "3.5.1";
  static constexpr const char* kAppName = "Corvana Atelier 2020 3.5.1";

  ProjectSettings();
  // Deep: each part through its own copy.
  ProjectSettings(const ProjectSettings& other);
  ProjectSettings& operator=(const ProjectSettings&) = delete;
  virtual ~ProjectSettings() = default;

  virtual std::shared_ptr<StitchingPrefs> stitchingPrefs() const { return prefs_; }
  virtual int64_t playedTrimStart() const { return toPlayedTime(timeline_->trim_start); }
  virtual int64_t playedTrimEnd() const { return toPlayedTime(timeline_->trim_end); }
  virtual std::shared_ptr<TimelineSettings> timelineSettings() const { return timeline_; }
  virtual std::shared_ptr<FarsightSettings> farsightSettings() const { return farsight_; }
  virtual bool hasKeyFrameAfter(int64_t played) const;
  virtual CameraTransform transformAt(int64_t played) const;
  virtual double bulletTimeFov() const { return bullet_time_fov_; }
  virtual double bulletTimeDistance() const { return bullet_time_distance_; }
  virtual void setBulletTimeFov(double fov) { bullet_time_fov_ = fov; }
  virtual void setBulletTimeDistance(double distance) { bullet_time_distance_ = distance; }
  // Store the source time of the played time; return it.
  virtual int64_t setTrimStart(int64_t played);
  virtual int64_t setTrimEnd(int64_t played);
  virtual int64_t toPlayedTime(int64_t source) const;
  virtual int64_t toSourceTime(int64_t played) const;
  virtual int64_t playedDuration() const;
  // Copies in played time.
  virtual KeyFrameTrack keyFrameTrack() const;
  virtual std::shared_ptr<SeeklineAreaTrack> seeklineAreaTrack() const;
  virtual void updateKeyFrame(const std::string& id, const CameraTransform& transform);
  // Key frames given in played time.
  virtual void replaceKeyFrame(const KeyFrame& keyFrame);
  virtual void setTransition(const Transition& transition);
  virtual void addKeyFrame(const KeyFrame& keyFrame);
  virtual void deleteKeyFrame(const std::string& id);
  // The area gets toSourceTime as its time mapper.
  virtual void addSeeklineArea(const SeeklineArea& area);
  virtual void deleteSeeklineArea(const std::string& id);
  virtual void moveKeyFrame(const std::string& id, int64_t played);
  virtual void clearKeyFrames();
  virtual int64_t trimStart() const { return timeline_->trim_start; }
  virtual int64_t trimEnd() const { return timeline_->trim_end; }
  // The rate of the first ramp item holding the time's source time; 1.0.
  virtual double playRateAt(int64_t played) const;
  virtual std::shared_ptr<SourceFileGroup> sourceFileGroup() const { return file_group_; }
  void setSourceFileGroup(std::shared_ptr<SourceFileGroup> group) { file_group_ = std::move(group); }

  // False for an empty path or when the file could not be written and put
  // in place; the old file is then untouched.
  virtual bool saveToFile(const QString& path) const;
  // Writes the project file into an open device; false without one.
  virtual bool serialize(QIODevice* device) const;
  virtual int loadFromFile(const QString& path);
  virtual int deserialize(QIODevice* device);
  virtual ProjectSettings* clone() const { return new ProjectSettings(*this); }

  const QString& projectVersion() const { return project_version_; }
  const QString& appVersion() const { return app_version_; }
  const QString& appName() const { return app_name_; }
  const QString& creationTime() const { return creation_time_; }

 private:
  QByteArray toBytes() const;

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

  friend struct BulletTimeFields;
};

}  // namespace atelier
