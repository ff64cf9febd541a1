// atelier::TimelineSettings: the clip's duration, its trim range (source
// ms), the reframed output's aspect ratio and the reframing itself (the
// composite track); the project file's "timeline" element ("trim",
// "aspect_ratio", "recording").
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <utility>

#include "models/serializable.h"
#include "models/timeline/composite_track.h"

namespace atelier {

// The aspect type of a width:height pair read from a project file: 1:1 0,
// 2:1 3, 4:3 5, 9:16 2, 235:100 4, any other pair 7 (16:9).
int aspectTypeOfPair(int width, int height);

class TimelineSettings : public Serializable {
 public:
  // Copied with the timeline, never stored in the file.
  struct ViewBlock {
    std::array<int64_t, 4> values{};
    std::array<std::pair<int32_t, int64_t>, 3> pairs{{{1, 0}, {1, 0}, {1, 0}}};
  };

  TimelineSettings() = default;
  TimelineSettings(const TimelineSettings& other) = default;

  // Per-file defaults from the footage file's camera metadata (duration,
  // trims, aspect ratio); nothing for an empty path.
  void applyFileDefaults(const QString& path);
  std::pair<int64_t, int64_t> trimRange() const { return {trim_start, trim_end}; }
  int keyFrameCount() const { return static_cast<int>(recording.keyFrameTrack.keyFrames().size()); }
  int transitionCount() const { return static_cast<int>(recording.keyFrameTrack.transitions().size()); }

  void serialize(QDomDocument& document, QDomNode& parent) const override;
  // Without the recording's key-frame lists when keyFrameLists is false.
  void serialize(QDomDocument& document, QDomNode& parent, bool keyFrameLists) const;
  bool deserialize(const QDomNode& node) override;

  ViewBlock view;
  CompositeTrack recording;
  int64_t trim_start = 0;
  int64_t trim_end = 0;
  int64_t duration = 0;
  int aspect_type = 3;
  int aspect_mode = 1;

 private:
  void repairTrim();
};

}  // namespace atelier
