// One still picture from a photo asset: decoded and uploaded by the first
// Update after Init, then shown from the same texture until Deinit. A
// picture that cannot be decoded or uploaded shows an opaque black 32 x 32
// placeholder (with an E line). Init needs no app context; Update does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Source/ImageAsset.h"
#include "Source/Source.h"

namespace orxrender {

class Stabilizer;

class ImageAssetSource : public Source {
 public:
  ImageAssetSource(const std::string& path, int64_t networkId);
  explicit ImageAssetSource(const std::shared_ptr<ImageAsset>& asset);

  void Init() override;
  void Deinit() override;
  bool HasNewFrame() override;
  void Update() override;
  std::shared_ptr<MediaTextureGroup> GetFrameGroup() override { return frameGroup_; }

  const std::shared_ptr<ImageAsset>& GetAsset() const { return asset_; }
  // The sequence stabiliser of the photo, else its single-gyro levelling.
  std::shared_ptr<Stabilizer> ResolveStabilizer();

 private:
  std::shared_ptr<ImageAsset> asset_;
  bool updatePending_ = false;
  std::shared_ptr<MediaTextureGroup> frameGroup_;
};

}  // namespace orxrender
