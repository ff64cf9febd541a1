// The part the two dynamic-stitch objects (the sphere and the flat panorama)
// share: the dynamic stitcher and its settings, the float map textures (UV
// look-up, alpha, colour adjustment, the two fusion maps), the per-frame
// stitch, the checked uploads and the colour-adjustment map made once.
// Render thread only; owned by the object, released with it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Algo/DynamicStitcher.h"
#include "Algo/ImageFusion.h"
#include "Gfx/Gfx.h"

namespace orxrender {

class ImageCPUData;
class FrameTextureData;
class SphericalRenderObject;
struct FisheyeObjectParams;

// Position float3 and TexCoord0 float2: the mesh of both objects.
Oryol::VertexLayout DynamicStitchLayout();

// Channels of a map record's format (16 one float, 17 four floats); 0 for
// any other format.
int MapChannels(const ImageCPUData& map);

class DynamicStitchMaps {
 public:
  // The settings the creator hands on, taken when the stitcher is made.
  struct Settings {
    int32_t dynamicStitchType = 0;
    bool imageFusionEnabled = false;
    bool colorAdjustEnabled = false;
    int32_t accuracyLevel = 0;
    bool droneFlag = false;
    bool asyncStitch = false;
    int32_t stitchInterval = 0;
  };

  DynamicStitchMaps() = default;
  ~DynamicStitchMaps();
  DynamicStitchMaps(const DynamicStitchMaps&) = delete;
  DynamicStitchMaps& operator=(const DynamicStitchMaps&) = delete;

  Settings settings;

  // The UV look-up (four floats), alpha and colour-adjustment (one float)
  // textures at the map size; a texture the engine cannot make is a failed
  // check.
  void CreateMapTextures(Oryol::Gfx* gfx, int32_t width, int32_t height);
  // The stitcher of the params' lens offset, map size, blend angle and
  // hardware flags, with the settings in their order.
  void CreateStitcher(const FisheyeObjectParams& params);
  // Hands the object's stabiliser and the dynamic-vertex flag to the
  // stitcher and stitches the frame; false without maps for it.
  bool Stitch(SphericalRenderObject& object, bool dynamicVertex, const std::shared_ptr<FrameTextureData>& frame,
              double sampleTime, StitchInfo& out);
  // The fusion maps of the frame (the default pair while fusion is off),
  // the fusion textures remade on a size change, then every map checked
  // against its texture and uploaded. A map that does not fit its texture
  // (width, height, channels, bytes) uploads nothing, with an E line, and
  // false: the textures keep the last good maps.
  bool UploadMaps(Oryol::Gfx* gfx, const StitchInfo& info);
  // With colour adjustment on and the map not yet made: asks the stitcher
  // for it once and uploads it (checked as above).
  void UpdateColorAdjustMap(Oryol::Gfx* gfx);
  // The fusion textures' label freed, the handles released.
  void Release(Oryol::Gfx* gfx);

  const std::shared_ptr<DynamicStitcher>& GetStitcher() const { return stitcher_; }
  Oryol::Id UvLookupTexture() const { return uvLookupTexture_; }
  Oryol::Id AlphaLookupTexture() const { return alphaLookupTexture_; }
  Oryol::Id ColorAdjustTexture() const { return colorAdjustTexture_; }
  Oryol::Id LeftFusionTexture() const { return leftFusionTexture_; }
  Oryol::Id RightFusionTexture() const { return rightFusionTexture_; }
  bool IsColorAdjustMapReady() const { return colorAdjustMapReady_; }
  uint32_t FusionMapWidth() const { return fusionMapWidth_; }
  uint32_t FusionMapHeight() const { return fusionMapHeight_; }
  // How often the fusion textures were made (their label pushed).
  int32_t FusionTextureGenerations() const { return fusionGenerations_; }

 private:
  struct MapTexture {
    Oryol::Id id;
    int32_t width = 0;
    int32_t height = 0;
    int channels = 0;
  };
  static Oryol::Id createTexture(Oryol::Gfx* gfx, int32_t width, int32_t height, int channels);
  static bool fits(const char* what, const ImageCPUData* map, const MapTexture& texture);

  std::shared_ptr<DynamicStitcher> stitcher_;
  Oryol::Id uvLookupTexture_;
  Oryol::Id alphaLookupTexture_;
  Oryol::Id colorAdjustTexture_;
  int32_t mapWidth_ = 0;
  int32_t mapHeight_ = 0;
  bool colorAdjustMapReady_ = false;
  Oryol::ResourceLabel fusionTextureLabel_ = Oryol::ResourceLabels::Invalid;
  Oryol::Id leftFusionTexture_;
  Oryol::Id rightFusionTexture_;
  uint32_t fusionMapWidth_ = 0;
  uint32_t fusionMapHeight_ = 0;
  uint32_t rightFusionWidth_ = 0;
  uint32_t rightFusionHeight_ = 0;
  int32_t fusionGenerations_ = 0;
};

// The creator's setters of both dynamic-stitch objects over their shared
// part (the two switches logged at I).
class DynamicStitchControls {
 public:
  void SetDynamicStitchType(int32_t type) { maps_.settings.dynamicStitchType = type; }
  void SetImageFusionEnable(bool enable);
  void SetColorAdjustEnable(bool enable);
  void SetDynamicStitchAccuracyLevel(int32_t level) { maps_.settings.accuracyLevel = level; }
  void SetDroneFlag(bool flag) { maps_.settings.droneFlag = flag; }
  void SetAsyncStitch(bool async) { maps_.settings.asyncStitch = async; }
  void SetStitchInterval(int32_t interval) { maps_.settings.stitchInterval = interval; }

  const DynamicStitchMaps& GetMaps() const { return maps_; }
  const DynamicStitchMaps::Settings& GetSettings() const { return maps_.settings; }

 protected:
  DynamicStitchMaps maps_;
};

}  // namespace orxrender
