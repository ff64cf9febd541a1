/*
 * Attaches metadata to a reader's video samples so that later stages know their clip, source time
 * and rotation.
 */
#include "exporter/MediaUnit.h"

namespace cor {

void StampReaderUnit(MediaUnit& unit, int32_t clipIndex, double rotationDegrees) {
  if (unit.type != kMediaUnitVideo) return;
  const int32_t count = static_cast<int32_t>(unit.samples.size());
  const double time = static_cast<double>(unit.timeMs);
  for (const auto& sample : unit.samples) {
    if (!sample) continue;
    // A separate object per sample, so a later change to one does not show in the others.
    auto meta = std::make_shared<MediaSampleMeta>();
    meta->clipIndex = clipIndex;
    meta->urlIndex = clipIndex;
    meta->urlCount = count;
    meta->srcTime = time;
    meta->srcTimeMs = time;
    meta->sampleTime = time;
    meta->rotation = rotationDegrees;
    sample->SetMeta(meta);
  }
}

}  // namespace cor
