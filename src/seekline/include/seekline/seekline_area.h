// atelier::SeeklineArea: a stretch of a clip in which the reframed camera
// follows a tracked subject: one view record per tracked frame (key frames
// with empty ids, angles in radians), the views at its two ends, and its
// times on the footage's own clock and, once a time mapper is installed, on
// the project's timeline.
//
// atelier::SeeklineAreaTrack: the project's areas, in the order added or
// read, under the track's own mutex. Every way in stores a fresh copy.
//
// Project-file form: "seekline_areas" with one "seekline_area" per area ("id",
// "start_time", "end_time", "database_id", "source_path"; the start and the
// end key frame as children). The per-frame records live in the footage's
// Seekline database (atelier::SeeklineDB): saving an area writes them there
// once, reading it loads them from the database of its "source_path", and
// removing it from the track deletes them.
//
// The footage whose database an area writes to or deletes from: the one a
// FootageScope names on this thread (the project being saved belongs to it),
// else the file the application previews now. Without either, saving keeps
// the area's own "source_path" and removing leaves the records alone.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "models/serializable.h"
#include "models/timeline/key_frame.h"
#include "models/timeline/node.h"

namespace atelier {

class SeeklineArea : public Node, public Serializable, public std::enable_shared_from_this<SeeklineArea> {
 public:
  using TimeMapper = std::function<int64_t(int64_t)>;

  SeeklineArea() = default;
  // records must not be empty; the ends are its first and last record. The
  // area takes the next database id of the process.
  SeeklineArea(std::string id, std::vector<KeyFrame> records);
  SeeklineArea(const SeeklineArea& other);

  void setTimeMapper(TimeMapper mapper);

  // Within start_time ... end_time (both included): the record at exactly
  // t, else the smooth transition between the records on both sides; the default
  // view elsewhere and for an area without records.
  CameraTransform transformAt(int64_t time) const override;

  void serialize(QDomDocument& document, QDomNode& parent) const override;
  bool deserialize(const QDomNode& node) override;

  // Removes the area's rows from the result store of the footage.
  void eraseRecords() const;

  // The process-wide counter of database ids (0 at start).
  static int32_t lastDatabaseId();

  // Names the footage of the project being written or edited on this thread
  // for as long as it lives (scopes nest; the innermost holds).
  class FootageScope {
   public:
    explicit FootageScope(std::string footage);
    ~FootageScope();
    FootageScope(const FootageScope&) = delete;
    FootageScope& operator=(const FootageScope&) = delete;

   private:
    std::string previous_;
    bool had_previous_ = false;
  };
  // The footage of the records: the innermost scope's, else the previewed
  // file (its path as UTF-8 bytes, the local encoding here); empty when
  // there is none.
  static std::string recordsFootage();

  int64_t start_time = 0;
  int64_t end_time = 0;
  int64_t mapped_start_time = 0;
  int64_t mapped_end_time = 0;
  KeyFrame start_key_frame;
  KeyFrame end_key_frame;
  std::string source_path;
  std::vector<KeyFrame> records;
  int32_t database_id = 0;
  TimeMapper time_mapper;
};

class SeeklineAreaTrack : public Serializable, public std::enable_shared_from_this<SeeklineAreaTrack> {
 public:
  using Areas = std::vector<std::shared_ptr<SeeklineArea>>;

  SeeklineAreaTrack() = default;
  SeeklineAreaTrack(const SeeklineAreaTrack& other);
  SeeklineAreaTrack& operator=(const SeeklineAreaTrack& other);

  void AddArea(const SeeklineArea& area);
  // Removes the first area with that id and erases its records; an unknown id
  // changes nothing and opens no database.
  void RemoveArea(const std::string& id);
  // Installs the mapper in every area of this track, then returns a deep copy.
  std::shared_ptr<SeeklineAreaTrack> Clone(const SeeklineArea::TimeMapper& mapper);
  // A copy of the list taken under the mutex (the areas are shared).
  Areas areas() const;

  void serialize(QDomDocument& document, QDomNode& parent) const override;
  bool deserialize(const QDomNode& node) override;

 private:
  mutable std::mutex mutex_;
  Areas areas_;
};

}  // namespace atelier
