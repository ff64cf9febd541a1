#include "files/StabilizerRegistry.h"

#include "Base/CorvanaCamera.h"
#include "Source/Asset.h"
#include "Source/Source.h"
#include "Source/VideoAsset.h"
#include "Stabilization/SequenceStabilizer.h"
#include "Stabilization/SingleGyroStabilizer.h"
#include "Stabilization/Stabilizer.h"
#include "files/MediaStabilizerBackend.h"

namespace cormedia {
namespace {

// The asset's own values and its camera metadata.
constexpr int32_t kTimingKeySearch = 0x1031D;

}  // namespace

RollingShutterTiming DefaultRollingShutterTiming(const orxrender::CorvanaCamera* camera, double f) {
  if (camera == &orxrender::kHeron2Camera || camera == &orxrender::kZephyrCamera) {
    if (f > 97) return {14.0f, 7.27f};
    if (f > 57) return {7.0f, 16.33f};
    if (f > 48) return {23.0f, 16.88f};
    return {34.0f, 23.51f};
  }
  if (camera == &orxrender::kHeronCamera) return f > 40 ? RollingShutterTiming{3.0f, 15.5f} : RollingShutterTiming{3.0f, 31.0f};
  return {};
}

StabilizerRegistry& StabilizerRegistry::instance() {
  // Made once, never destroyed: stabilisers handed out may outlive static
  // destruction in the host.
  static StabilizerRegistry* registry = new StabilizerRegistry();
  return *registry;
}

bool StabilizerRegistry::contains(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex);
  return map.count(path) != 0;
}

std::shared_ptr<orxrender::Stabilizer> StabilizerRegistry::stabilizerFor(
    const std::shared_ptr<orxrender::Asset>& asset) {
  if (!asset) return nullptr;
  std::lock_guard<std::mutex> lock(mutex);
  const std::string path = asset->GetPath();
  const auto found = map.find(path);
  if (found != map.end()) return found->second;
  const orxrender::CorvanaCamera* camera = asset->GetCamera();
  if (!camera) return nullptr;

  std::shared_ptr<orxrender::Stabilizer> result;
  const orxrender::ResolveGyroOptions options;
  const std::shared_ptr<const orxrender::StabilizerBackend> backend = MediaStabilizerBackend::instance();
  auto sequence = orxrender::Stabilizer::ResolveSequenceStabilizer(asset.get(), options, backend);
  const bool video = asset->IsVideo();
  if (sequence && video) {
    if (!asset->HasExtraMetadata("gyro_delay_time", kTimingKeySearch) ||
        !asset->HasExtraMetadata("sweep_time", kTimingKeySearch)) {
      const auto* videoAsset = dynamic_cast<const orxrender::VideoAsset*>(asset.get());
      const double rate = videoAsset ? videoAsset->GetFrameRate() : 0.0;
      const RollingShutterTiming timing = DefaultRollingShutterTiming(camera, rate);
      sequence->SetDelayTimeMs(timing.gyroDelayTime);
      sequence->SetSweepTimeMs(timing.sweepTime);
    }
    const auto* videoAsset = dynamic_cast<const orxrender::VideoAsset*>(asset.get());
    // High-frame-rate Quill footage is not stabilised.
    if (!(camera == &orxrender::kQuillCamera && videoAsset && videoAsset->GetFrameRate() > 90)) result = sequence;
  } else if (!sequence && !video) {
    result = orxrender::Source::ResolveSingleGyroStabilizerForAsset(asset.get(), options, backend);
  }
  map.emplace(path, result);
  return result;
}

}  // namespace cormedia
