// atelier::IProjectSettings: what callers of a project document use. Times
// are signed 64-bit milliseconds; "played" is time on the output timeline
// after speed ramps, "source" is time in the footage.
//
// Documents are held and released through shared pointers of the concrete
// class; the interface's destructor is protected so that nothing deletes a
// document through it.
#pragma once

#include <QIODevice>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>

#include "models/farsight_settings.h"
#include "models/source_file_group.h"
#include "models/stitching_prefs.h"
#include "models/timeline_settings.h"

namespace atelier {

class ProjectSettings;

class IProjectSettings {
 public:
  virtual std::shared_ptr<StitchingPrefs> stitchingPrefs() const = 0;
  virtual int64_t playedTrimStart() const = 0;
  virtual int64_t playedTrimEnd() const = 0;
  virtual std::shared_ptr<TimelineSettings> timelineSettings() const = 0;
  virtual std::shared_ptr<FarsightSettings> farsightSettings() const = 0;
  virtual bool hasKeyFrameAfter(int64_t played) const = 0;
  virtual CameraTransform transformAt(int64_t played) const = 0;
  // Whether key frames or tracked areas set the view (transformAt).
  virtual bool setsView() const = 0;
  virtual double bulletTimeFov() const = 0;
  virtual double bulletTimeDistance() const = 0;
  virtual void setBulletTimeFov(double fov) = 0;
  virtual void setBulletTimeDistance(double distance) = 0;
  // Store the source time of the played time; return it.
  virtual int64_t setTrimStart(int64_t played) = 0;
  virtual int64_t setTrimEnd(int64_t played) = 0;
  virtual int64_t toPlayedTime(int64_t source) const = 0;
  virtual int64_t toSourceTime(int64_t played) const = 0;
  virtual int64_t playedDuration() const = 0;
  // Copies in played time.
  virtual KeyFrameTrack keyFrameTrack() const = 0;
  virtual std::shared_ptr<SeeklineAreaTrack> seeklineAreaTrack() const = 0;
  virtual void updateKeyFrame(const std::string& id, const CameraTransform& transform) = 0;
  // Key frames given in played time.
  virtual void replaceKeyFrame(const KeyFrame& keyFrame) = 0;
  virtual void setTransition(const Transition& transition) = 0;
  virtual void addKeyFrame(const KeyFrame& keyFrame) = 0;
  virtual void deleteKeyFrame(const std::string& id) = 0;
  // The area gets toSourceTime as its time mapper.
  virtual void addSeeklineArea(const SeeklineArea& area) = 0;
  virtual void deleteSeeklineArea(const std::string& id) = 0;
  virtual void moveKeyFrame(const std::string& id, int64_t played) = 0;
  virtual void clearKeyFrames() = 0;
  virtual int64_t trimStart() const = 0;
  virtual int64_t trimEnd() const = 0;
  // The rate of the first ramp item holding the time's source time; 1.0.
  virtual double playRateAt(int64_t played) const = 0;
  virtual std::shared_ptr<SourceFileGroup> sourceFileGroup() const = 0;
  // Per-file defaults from the file group's first file.
  virtual void initDefaultsFromSource() = 0;
  // False for an empty path or when the file could not be written and put
  // in place; the old file is then untouched.
  virtual bool saveToFile(const QString& path) const = 0;
  // Writes the project file into an open device; false without one.
  virtual bool serialize(QIODevice* device) const = 0;
  virtual int loadFromFile(const QString& path) = 0;
  virtual int deserialize(QIODevice* device) = 0;
  // A deep copy on the heap; the caller owns it.
  virtual ProjectSettings* clone() const = 0;

 protected:
  IProjectSettings() = default;
  IProjectSettings(const IProjectSettings&) = default;
  IProjectSettings& operator=(const IProjectSettings&) = default;
  ~IProjectSettings() = default;
};

}  // namespace atelier
