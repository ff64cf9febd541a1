/*
 * Finds or builds the stabiliser of an asset and keeps the answer under the asset's path. Lookup,
 * creation and storing run under one mutex, so callers that ask together for a new path with store
 * set share one object. createStabilizer uses neither the map nor the lock and can be called by
 * itself.
 */
#include "project/stabilizer_cache.h"

#include "Base/CorvanaCamera.h"
#include "Source/Asset.h"
#include "Source/Source.h"
#include "Source/VideoAsset.h"
#include "Stabilization/RollingShutterDefaults.h"
#include "Stabilization/SequenceStabilizer.h"
#include "Stabilization/SingleGyroStabilizer.h"
#include "Stabilization/Stabilizer.h"

namespace atelier {

namespace {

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
  // Null is stored like any other answer; with store false a newly made stabiliser is handed out
  // but not remembered.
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
    orxrender::ApplyDefaultRollingShutterTiming(*asset, fps, *sequence);
    // The camera is recognised by the address of its descriptor, and exactly 90 fps still gets a
    // stabiliser.
    if (camera == &orxrender::kQuillCamera && fps > 90) return nullptr;
    return sequence;
  }
  if (sequence) return sequence;
  // Only stills fall back to a single gyro reading; a video without a sequence ends with null.
  if (!asset->IsVideo()) return orxrender::Source::ResolveSingleGyroStabilizerForAsset(asset, options);
  return nullptr;
}

}  // namespace atelier
