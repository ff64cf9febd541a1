/*
 * Chooses a gyro delay and a sweep time by camera record and frame rate, and writes both into the
 * stabiliser unless the asset already carries the two values.
 */
#include "Stabilization/RollingShutterDefaults.h"

#include <cstdint>

#include "Base/CorvanaCamera.h"
#include "Source/Asset.h"
#include "Stabilization/SequenceStabilizer.h"

namespace orxrender {
namespace {

// The lookups that see the asset's own values and its camera metadata.
constexpr int32_t kTimingKeySearch = 0x1031D;

}  // namespace

RollingShutterTiming DefaultRollingShutterTiming(const CorvanaCamera* camera, double f) {
  if (camera == &kHeron2Camera || camera == &kZephyrCamera) {
    // The limits are strict and tested from the highest down: 60 fps takes the second row, 7 ms
    // and 16.33 ms, while exactly 48 fps falls through to the last.
    if (f > 97) return {14.0f, 7.27f};
    if (f > 57) return {7.0f, 16.33f};
    if (f > 48) return {23.0f, 16.88f};
    return {34.0f, 23.51f};
  }
  if (camera == &kHeronCamera) return f > 40 ? RollingShutterTiming{3.0f, 15.5f} : RollingShutterTiming{3.0f, 31.0f};
  return {};
}

void ApplyDefaultRollingShutterTiming(const Asset& asset, double frameRate, SequenceStabilizer& stabilizer) {
  if (asset.HasExtraMetadata("gyro_delay_time", kTimingKeySearch) && asset.HasExtraMetadata("sweep_time", kTimingKeySearch))
    return;
  const RollingShutterTiming timing = DefaultRollingShutterTiming(asset.GetCamera(), frameRate);
  stabilizer.SetDelayTimeMs(timing.gyroDelayTime);
  stabilizer.SetSweepTimeMs(timing.sweepTime);
}

}  // namespace orxrender
