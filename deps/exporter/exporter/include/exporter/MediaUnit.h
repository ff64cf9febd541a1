// The records that carry decoded media through an export: the unit a reader
// produces, where a unit belongs in the output, and the pair of both that
// flows from the components to the caches and the writer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "av_toolbox/media_sample.h"

namespace cor {

// Media kinds of a unit; units of any other kind are neither cached nor written.
inline constexpr int32_t kMediaUnitAudio = 0;
inline constexpr int32_t kMediaUnitVideo = 1;

// One step of one stream.
struct MediaUnit {
  MediaUnit(int32_t unitType, int64_t time) : type(unitType), timeMs(time) {}
  MediaUnit(const MediaUnit&) = default;
  MediaUnit& operator=(const MediaUnit&) = default;

  int32_t type = kMediaUnitVideo;
  // On the producer's clock: source media time for reader units, transition
  // or replay time for units the exporter makes.
  int64_t timeMs = 0;
  int64_t extraValue = 0;
  // Decoded frames, in presentation order.
  std::vector<std::shared_ptr<MediaSample>> samples;
};

// Where a unit belongs in the export.
struct MediaPosition {
  MediaPosition(int32_t clip, int64_t mediaTime, int64_t clipTime, int64_t outputTime)
      : clipIndex(clip),
        mediaTimeMs(mediaTime),
        renderTimeMs(static_cast<double>(mediaTime)),
        clipTimeMs(clipTime),
        outputTimeMs(outputTime) {}

  int32_t clipIndex = 0;
  int64_t mediaTimeMs = 0;  // source media time
  double renderTimeMs = 0;  // the media time as a real number; shifted for inserted frames
  int64_t clipTimeMs = 0;   // from the clip's output start
  int64_t reserved = 0;
  int64_t outputTimeMs = 0;  // in the whole output
};

struct SuperMediaUnit {
  std::shared_ptr<MediaUnit> unit;
  std::shared_ptr<MediaPosition> position;
};

// Gives every sample of a video unit read from a clip a fresh metadata record
// naming the clip, the unit's sample count, its time and the track's rotation.
// Units of other kinds keep the metadata their samples came with.
void StampReaderUnit(MediaUnit& unit, int32_t clipIndex, double rotationDegrees);

}  // namespace cor
