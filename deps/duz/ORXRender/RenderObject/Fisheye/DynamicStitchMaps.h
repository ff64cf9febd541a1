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
#include "Algo/ImageFusion/ImageFusion.h"
#include "Gfx/Gfx.h"

namespace Oryol {
class AppContext;
}

namespace orxrender {

class ImageCPUData;
class FrameTextureData;
class SphericalRenderObject;
class FisheyeModel;
struct FisheyeObjectParams;

// Position float3 and TexCoord0 float2: the mesh of both objects.
Oryol::VertexLayout DynamicStitchLayout();

// Channels of a map record's format (16 one float, 17 four floats); 0 for
// any other format.
int MapChannels(const ImageCPUData& map);

// The plain two-lens stitch as a pair of maps of the given size, in the
// stitcher's layout: per texel both lenses' coordinates in the merged frame
// from the fisheye model, and a weight of lens 0 that ramps linearly over
// the blend angle (radians) where the two lenses' angles from their axes are
// equal. What the objects draw until the stitcher's first maps exist.
StitchInfo PlainStitchMaps(const FisheyeModel& model, int32_t width, int32_t height, double blendAngle);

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
  // check. With a fisheye model the plain stitch (PlainStitchMaps) is made
  // here, so that every frame before the stitcher's first maps shows a
  // picture (UploadPlainMaps).
  void CreateMapTextures(Oryol::Gfx* gfx, int32_t width, int32_t height, const FisheyeObjectParams& params);
  // The stitcher of the params' lens offset, map size, blend angle and
  // hardware flags, with the settings in their order.
  void CreateStitcher(const FisheyeObjectParams& params);
  // With image fusion on: the fusion handle (its compute-type request the
  // hardware flags), with the context and the stitcher's debug options.
  void CreateImageFusion(Oryol::AppContext* context, const FisheyeObjectParams& params);
  // Hands the object's stabiliser and the dynamic-vertex flag to the
  // stitcher and stitches the frame; false without maps for it. In
  // asynchronous mode the render thread never waits for the stitcher: only
  // a frame that follows two others of a run (frames within the stitcher's
  // continuity bound of each other) goes to the worker, so that a lone frame
  // (opened paused, a seek) or a short play starts no computation whose maps
  // no later frame would show; such frames, and those before the worker's
  // first result, keep the textures' maps.
  bool Stitch(SphericalRenderObject& object, bool dynamicVertex, const std::shared_ptr<FrameTextureData>& frame,
              double sampleTime, StitchInfo& out);
  // Until stitched or given maps were uploaded: the plain stitch into the
  // look-up and alpha textures (once), for the frame that has none.
  void UploadPlainMaps(Oryol::Gfx* gfx);
  // The fusion maps of the frame (the identity pair while fusion is off;
  // with it on, the fusion handle's maps for the stitch's UV map, and the
  // last ones where it fails), the fusion textures remade on a size change,
  // then every map checked against its texture and uploaded. A map that
  // does not fit its texture (width, height, channels, bytes) uploads
  // nothing, with an E line, and false: the textures keep the last good
  // maps.
  bool UploadMaps(Oryol::Gfx* gfx, const StitchInfo& info, const std::shared_ptr<FrameTextureData>& frame);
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
  // Whether the look-up and alpha textures hold stitched (or given) maps;
  // false while they hold the plain stitch.
  bool HasStitchedMaps() const { return stitchedMaps_; }
  // How often the colour-adjustment map was uploaded (it is made once).
  int32_t ColorAdjustUploads() const { return colorAdjustUploads_; }
  // External mode: the colour-adjustment map that colour adjustment uses
  // when no stitcher makes one (checked against its texture when uploaded).
  void SetColorAdjustMap(const std::shared_ptr<ImageCPUData>& map) { givenColorAdjustMap_ = map; }
  uint32_t FusionMapWidth() const { return fusionMapWidth_; }
  uint32_t FusionMapHeight() const { return fusionMapHeight_; }
  // How often the fusion textures were made (their label pushed).
  int32_t FusionTextureGenerations() const { return fusionGenerations_; }
  // The fusion handle (null while fusion is off), how often it processed a
  // stitch and how often that failed; the maps the textures hold.
  const std::shared_ptr<ImageFusion>& GetImageFusion() const { return imageFusion_; }
  int32_t FusionProcessCount() const { return fusionProcesses_; }
  int32_t FusionFailureCount() const { return fusionFailures_; }
  const ImageFusionResult& GetFusionResult() const { return fusionResult_; }

 private:
  struct MapTexture {
    Oryol::Id id;
    int32_t width = 0;
    int32_t height = 0;
    int channels = 0;
  };
  static Oryol::Id createTexture(Oryol::Gfx* gfx, int32_t width, int32_t height, int channels);
  static bool fits(const char* what, const ImageCPUData* map, const MapTexture& texture);
  // The fusion textures at the maps' sizes (remade under a new label when
  // a size changes).
  void makeFusionTextures(Oryol::Gfx* gfx, const ImageFusionResult& fusion);

  std::shared_ptr<DynamicStitcher> stitcher_;
  Oryol::Id uvLookupTexture_;
  Oryol::Id alphaLookupTexture_;
  Oryol::Id colorAdjustTexture_;
  int32_t mapWidth_ = 0;
  int32_t mapHeight_ = 0;
  bool colorAdjustMapReady_ = false;
  bool stitchedMaps_ = false;
  StitchInfo plain_;
  bool plainUploaded_ = false;
  int32_t colorAdjustUploads_ = 0;
  std::shared_ptr<ImageCPUData> givenColorAdjustMap_;
  // The sample time of the last frame handed to Stitch (asynchronous mode).
  double lastFrameTime_ = 0.0;
  bool hasLastFrame_ = false;
  // Frames that followed one another up to the last one (0 for a lone one).
  int32_t runLength_ = 0;
  Oryol::ResourceLabel fusionTextureLabel_ = Oryol::ResourceLabels::Invalid;
  Oryol::Id leftFusionTexture_;
  Oryol::Id rightFusionTexture_;
  uint32_t fusionMapWidth_ = 0;
  uint32_t fusionMapHeight_ = 0;
  uint32_t rightFusionWidth_ = 0;
  uint32_t rightFusionHeight_ = 0;
  int32_t fusionGenerations_ = 0;
  std::shared_ptr<ImageFusion> imageFusion_;
  ImageFusionResult fusionResult_ = ImageFusionResult::Identity();
  int32_t fusionProcesses_ = 0;
  int32_t fusionFailures_ = 0;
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
  // The colour-adjustment map colour adjustment uses where no stitcher makes
  // one (external mode); made (uploaded) once, at the next frame with colour
  // adjustment on.
  void SetColorAdjustMap(const std::shared_ptr<ImageCPUData>& map) { maps_.SetColorAdjustMap(map); }

  const DynamicStitchMaps& GetMaps() const { return maps_; }
  const DynamicStitchMaps::Settings& GetSettings() const { return maps_.settings; }

 protected:
  DynamicStitchMaps maps_;
};

}  // namespace orxrender
