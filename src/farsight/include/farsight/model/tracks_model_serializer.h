// The tracks model of a footage file: its tracked subject sequences, each a
// time range of the source video with one orientation per analysed frame.
// Plain structures, shared through shared pointers; and the serializer of
// their JSON side files beside the project ("<file>.multi.json",
// ".hero.json", ".lead.json", ".saliency.json" in the footage's project
// folder).
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace atelier {

// One analysed frame of a sequence.
struct ObjectState {
  int64_t t = 0;                                // source time, ms
  std::array<float, 4> o{0.0f, 0.0f, 0.0f, 1.0f};  // unit quaternion x, y, z, w
};

// One tracked subject sequence: one auto-framed clip of the footage.
// Sequence ids: 1 upward multi-target, 2001 upward saliency, 9999 hero
// follow, 10000 lead direction.
struct DetectedObject {
  int32_t ti = 0;  // sequence id = the clip id
  std::string tn;  // the subject's kind name
  int32_t tsc = 0;  // frames over which the subject was tracked
  int64_t st = 0;   // time of the first state, ms
  int64_t et = 0;   // time of the last state, ms
  std::vector<std::shared_ptr<ObjectState>> ss;  // ascending t
};

// One analyzer's result.
struct DetectedObjects {
  std::string version = "v0.0.1";
  int64_t video_duration = 0;  // ms
  int32_t frame_width = 640;
  int32_t frame_height = 320;
  std::vector<std::shared_ptr<DetectedObject>> sequences;
};

using TrackList = std::vector<std::shared_ptr<DetectedObject>>;

// Reads and writes the side files. Stateless; any thread.
class DetectedObjectsSerializer {
 public:
  // Every sequence of the footage's side files, ordered by duration. A
  // missing file is skipped; a damaged one logs "parse object tracks model
  // failed: ..." and keeps the sequences read before the damage.
  static TrackList loadTracksModel(const QString& source);
  // Writes each given result to its side file (written aside and renamed
  // into place, so a failed write keeps the older file). False for an empty
  // path, a result that cannot be made into JSON, or a file that cannot be
  // written (each logged at E).
  static bool saveTracksModel(const QString& source, const std::shared_ptr<DetectedObjects>& multi,
                              const std::shared_ptr<DetectedObjects>& hero,
                              const std::shared_ptr<DetectedObjects>& lead,
                              const std::shared_ptr<DetectedObjects>& saliency);
  // Longest first; a sequence goes in front of every earlier one of equal
  // or shorter duration (equal durations end up reversed). In place; returns
  // a copy of the ordered list.
  static TrackList sortByDuration(TrackList& tracks);

  // The text of one result as written to its side file (keys in ascending
  // order, indent 4, final line feed).
  static std::string toJsonText(const DetectedObjects& result);
  // The sequences of one side file's text appended to `out`; false (with the
  // parser's message in `error`) when the text is damaged.
  static bool parseSequences(const std::string& text, TrackList& out, std::string& error);
};

}  // namespace atelier
