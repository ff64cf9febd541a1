#include "project/stabilizer_cache.h"

#include "Base/CorvanaCamera.h"
#include "Source/Asset.h"
#include "Source/Source.h"
#include "Source/VideoAsset.h"
#include "Stabilization/SequenceStabilizer.h"
#include "Stabilization/SingleGyroStabilizer.h"
#include "Stabilization/Stabilizer.h"

namespace atelier {

namespace {

// The lookups that see the trailer, the container and the photo blocks.
constexpr int32_t kKeySearch = 0x1031D;

struct DelaySweep {
  float delayMs, sweepMs;
};

// Rolling-shutter defaults for files that lack either value: the camera and
// the frame rate above which a row applies (rows in falling order).
struct DelaySweepRow {
  const orxrender::CorvanaCamera* camera;
  double above;
  DelaySweep values;
};
const DelaySweepRow kDelaySweep[] = {
    {&orxrender::kHeron2Camera, 97, {14.0f, 7.27f}}, {&orxrender::kHeron2Camera, 57, {7.0f, 16.33f}},
    {&orxrender::kHeron2Camera, 48, {23.0f, 16.88f}}, {&orxrender::kHeron2Camera, -1e300, {34.0f, 23.51f}},
    {&orxrender::kZephyrCamera, 97, {14.0f, 7.27f}}, {&orxrender::kZephyrCamera, 57, {7.0f, 16.33f}},
    {&orxrender::kZephyrCamera, 48, {23.0f, 16.88f}}, {&orxrender::kZephyrCamera, -1e300, {34.0f, 23.51f}},
    {&orxrender::kHeronCamera, 40, {3.0f, 15.5f}},   {&orxrender::kHeronCamera, -1e300, {3.0f, 31.0f}},
};

DelaySweep DefaultDelaySweep(const orxrender::CorvanaCamera* camera, double fps) {
  for (const DelaySweepRow& row : kDelaySweep)
    if (row.camera == camera && fps > row.above) return row.values;
  return {0.0f, 0.0f};
}

double FrameRateOf(orxrender::Asset* asset) {
  const auto* video = dynamic_cast<orxrender::VideoAsset*>(asset);
  return video ? video->GetFrameRate() : 0.0;
}

}  // namespace

StabilizerCache& StabilizerCache::instance() {
  static StabilizerCache cache;
  return cache;
}

std::shared_ptr<orxrender::Stabilizer> StabilizerCache::getStabilizer(orxrender::Asset* asset, bool store) {
  if (!asset) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string key = asset->GetPath();
  const auto found = stabilizers_.find(key);
  if (found != stabilizers_.end()) return found->second;
  std::shared_ptr<orxrender::Stabilizer> made = createStabilizer(asset);
  if (store) stabilizers_.emplace(key, made);
  return made;
}

void StabilizerCache::remove(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  stabilizers_.erase(path);
}

void StabilizerCache::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  stabilizers_.clear();
}

std::shared_ptr<orxrender::Stabilizer> StabilizerCache::createStabilizer(orxrender::Asset* asset) {
  if (!asset || !asset->GetCamera()) return nullptr;
  const orxrender::ResolveGyroOptions options;
  std::shared_ptr<orxrender::SequenceStabilizer> sequence =
      orxrender::Stabilizer::ResolveSequenceStabilizer(asset, options);
  if (sequence && asset->IsVideo()) {
    const orxrender::CorvanaCamera* camera = asset->GetCamera();
    const double fps = FrameRateOf(asset);
    if (!asset->HasExtraMetadata("gyro_delay_time", kKeySearch) || !asset->HasExtraMetadata("sweep_time", kKeySearch)) {
      const DelaySweep values = DefaultDelaySweep(camera, fps);
      sequence->SetDelayTimeMs(values.delayMs);
      sequence->SetSweepTimeMs(values.sweepMs);
    }
    if (camera == &orxrender::kQuillCamera && fps > 90) return nullptr;
    return sequence;
  }
  if (sequence) return sequence;
  if (!asset->IsVideo()) return orxrender::Source::ResolveSingleGyroStabilizerForAsset(asset, options);
  return nullptr;
}

}  // namespace atelier
