/*
 * Answers a path from the map or, on a miss, builds its stabiliser in two stages: a sequence
 * stabiliser is tried for the whole asset, and a single-sample one only for a photo that yielded
 * no sequence. Lookup, build and insertion sit under one lock, so two threads asking for the same
 * path cannot both build.
 */
#include "files/StabilizerRegistry.h"

#include "Base/CorvanaCamera.h"
#include "Source/Asset.h"
#include "Source/Source.h"
#include "Source/VideoAsset.h"
#include "Stabilization/RollingShutterDefaults.h"
#include "Stabilization/SequenceStabilizer.h"
#include "Stabilization/SingleGyroStabilizer.h"
#include "Stabilization/Stabilizer.h"
#include "files/MediaStabilizerBackend.h"

namespace cormedia {
StabilizerRegistry& StabilizerRegistry::instance() {
  // Made once, never destroyed: stabilisers handed out may outlive static
  // destruction in the host.
  static StabilizerRegistry* registry = new StabilizerRegistry();
  return *registry;
}

bool StabilizerRegistry::contains(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex);
  // Tests the key, so a path stored with an empty answer counts too.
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
  // Leaves before the emplace, which is why this outcome is not remembered.
  if (!camera) return nullptr;

  std::shared_ptr<orxrender::Stabilizer> result;
  const orxrender::ResolveGyroOptions options;
  const std::shared_ptr<const orxrender::StabilizerBackend> backend = MediaStabilizerBackend::instance();
  auto sequence = orxrender::Stabilizer::ResolveSequenceStabilizer(asset.get(), options, backend);
  const bool video = asset->IsVideo();
  // A photo with a sequence and a video without one match neither branch and keep the empty
  // result.
  if (sequence && video) {
    const auto* videoAsset = dynamic_cast<const orxrender::VideoAsset*>(asset.get());
    // Timing is set before the map publishes the object; a failed cast passes a rate of 0.
    orxrender::ApplyDefaultRollingShutterTiming(*asset, videoAsset ? videoAsset->GetFrameRate() : 0.0, *sequence);
    // High-frame-rate Quill footage is not stabilised.
    if (!(camera == &orxrender::kQuillCamera && videoAsset && videoAsset->GetFrameRate() > 90)) result = sequence;
  } else if (!sequence && !video) {
    result = orxrender::Source::ResolveSingleGyroStabilizerForAsset(asset.get(), options, backend);
  }
  map.emplace(path, result);
  return result;
}

}  // namespace cormedia
