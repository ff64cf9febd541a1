#include "RenderObject/Fisheye/DynamicStitchMaps.h"

#include <cstring>

#include "Media/FrameTextureData.h"
#include "RenderObject/Fisheye/FisheyeRenderObject.h"
#include "RenderObject/SphericalRenderObject.h"
#include "Util/ImageResource/ImageResource.h"
#include "Util/TextureUtils.h"
#include "llog/llog.h"

namespace orxrender {

namespace {

constexpr int kFormatFloat1 = 16;
constexpr int kFormatFloat4 = 17;

}  // namespace

FusionMaps DefaultFusionMaps() {
  static const FusionMaps maps = [] {
    const float one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    auto map = std::make_shared<ImageCPUData>(
        knife::ReadOnlyBufferRef(reinterpret_cast<const uint8_t*>(one), int32_t(sizeof(one))), 1, 1, kFormatFloat4);
    return FusionMaps{map, map};
  }();
  return maps;
}

int MapChannels(const ImageCPUData& map) {
  if (map.ColorFormat() == kFormatFloat1) return 1;
  if (map.ColorFormat() == kFormatFloat4) return 4;
  return 0;
}

DynamicStitchMaps::~DynamicStitchMaps() = default;

void DynamicStitchControls::SetImageFusionEnable(bool enable) {
  LLOG(INFO) << "enable image fusion ?  " << (enable ? "YES" : "NO");
  maps_.settings.imageFusionEnabled = enable;
}

void DynamicStitchControls::SetColorAdjustEnable(bool enable) {
  LLOG(INFO) << "enable color adjust ?  " << (enable ? "YES" : "NO");
  maps_.settings.colorAdjustEnabled = enable;
}

Oryol::Id DynamicStitchMaps::createTexture(Oryol::Gfx* gfx, int32_t width, int32_t height, int channels) {
  const Oryol::Id texID = ImageResource::CreateImageResource(
      gfx, width, height, channels == 4 ? Oryol::PixelFormat::RGBA32F : Oryol::PixelFormat::R32F, 0, 0);
  CHECK(texID.IsValid());
  return texID;
}

void DynamicStitchMaps::CreateMapTextures(Oryol::Gfx* gfx, int32_t width, int32_t height) {
  mapWidth_ = width;
  mapHeight_ = height;
  uvLookupTexture_ = createTexture(gfx, width, height, 4);
  alphaLookupTexture_ = createTexture(gfx, width, height, 1);
  colorAdjustTexture_ = createTexture(gfx, width, height, 1);
}

void DynamicStitchMaps::CreateStitcher(const FisheyeObjectParams& params) {
  stitcher_ = std::make_shared<DynamicStitcher>(params.fisheyeModel->ToOffsetString(), params.mapWidth,
                                                params.mapHeight, double(params.blendAngle), params.hwaccelFlags);
  stitcher_->SetDynamicStitchType(settings.dynamicStitchType);
  stitcher_->SetShiftedBelt(params.dynamicStitchFlag);
  stitcher_->SetDynamicVertex(params.dynamicVertex);
  stitcher_->SetDroneFlag(settings.droneFlag);
  stitcher_->SetDynamicStitchAccuracyLevel(settings.accuracyLevel);
  stitcher_->SetAsync(settings.asyncStitch);
  stitcher_->SetAsyncInterval(settings.stitchInterval);
  stitcher_->SetDebugOptions(params.handleOptionCode, params.handleOptionText);
}

bool DynamicStitchMaps::Stitch(SphericalRenderObject& object, bool dynamicVertex,
                               const std::shared_ptr<FrameTextureData>& frame, double sampleTime, StitchInfo& out) {
  if (!stitcher_ || !frame) return false;
  stitcher_->SetStabilizer(object.GetStabilizer());
  stitcher_->SetDynamicVertex(dynamicVertex);
  return stitcher_->Stitch(*frame, sampleTime, out);
}

bool DynamicStitchMaps::fits(const char* what, const ImageCPUData* map, const MapTexture& texture) {
  if (map == nullptr) {
    LLOG(ERROR) << "no " << what << " map; the textures keep the last maps";
    return false;
  }
  const int channels = MapChannels(*map);
  const int64_t bytes = int64_t(texture.width) * texture.height * texture.channels * int64_t(sizeof(float));
  if (map->Width() != texture.width || map->Height() != texture.height || channels != texture.channels ||
      int64_t(map->DataSize()) != bytes) {
    LLOG(ERROR) << "the " << what << " map (" << map->Width() << "x" << map->Height() << ", " << channels
                << " channels, " << map->DataSize() << " bytes) does not fit its texture (" << texture.width << "x"
                << texture.height << ", " << texture.channels << " channels, " << bytes
                << " bytes); the textures keep the last maps";
    return false;
  }
  return true;
}

bool DynamicStitchMaps::UploadMaps(Oryol::Gfx* gfx, const StitchInfo& info) {
  // Image fusion lands with its own handle; until then the default pair.
  const FusionMaps fusion = DefaultFusionMaps();
  if (!fusion.leftMap || !fusion.rightMap) return false;
  if (fusionTextureLabel_ != Oryol::ResourceLabels::Invalid &&
      (uint32_t(fusion.leftMap->Width()) != fusionMapWidth_ || uint32_t(fusion.leftMap->Height()) != fusionMapHeight_ ||
       uint32_t(fusion.rightMap->Width()) != rightFusionWidth_ ||
       uint32_t(fusion.rightMap->Height()) != rightFusionHeight_)) {
    gfx->DestroyResources(fusionTextureLabel_);
    fusionTextureLabel_ = Oryol::ResourceLabels::Invalid;
    leftFusionTexture_ = Oryol::Id();
    rightFusionTexture_ = Oryol::Id();
  }
  if (fusionTextureLabel_ == Oryol::ResourceLabels::Invalid) {
    gfx->PushResourceLabel();
    leftFusionTexture_ = createTexture(gfx, fusion.leftMap->Width(), fusion.leftMap->Height(), 4);
    rightFusionTexture_ = createTexture(gfx, fusion.rightMap->Width(), fusion.rightMap->Height(), 4);
    fusionTextureLabel_ = gfx->PopResourceLabel();
    fusionMapWidth_ = uint32_t(fusion.leftMap->Width());
    fusionMapHeight_ = uint32_t(fusion.leftMap->Height());
    rightFusionWidth_ = uint32_t(fusion.rightMap->Width());
    rightFusionHeight_ = uint32_t(fusion.rightMap->Height());
    fusionGenerations_++;
  }
  const MapTexture left{leftFusionTexture_, int32_t(fusionMapWidth_), int32_t(fusionMapHeight_), 4};
  const MapTexture right{rightFusionTexture_, int32_t(rightFusionWidth_), int32_t(rightFusionHeight_), 4};
  const MapTexture uv{uvLookupTexture_, mapWidth_, mapHeight_, 4};
  const MapTexture alpha{alphaLookupTexture_, mapWidth_, mapHeight_, 1};
  // Every map is checked before any is uploaded, so that a bad one leaves
  // the whole set of the last good frame in place.
  if (!fits("left fusion", fusion.leftMap.get(), left) || !fits("right fusion", fusion.rightMap.get(), right) ||
      !fits("UV look-up", info.uvMap.get(), uv) || !fits("alpha", info.alphaMap.get(), alpha)) {
    return false;
  }
  const std::pair<const ImageCPUData*, Oryol::Id> uploads[] = {
      {fusion.leftMap.get(), left.id}, {fusion.rightMap.get(), right.id}, {info.uvMap.get(), uv.id},
      {info.alphaMap.get(), alpha.id}};
  for (const auto& [map, id] : uploads) ImageResource::UpdateImageResource(gfx, id, map->Data().Data(), map->DataSize());
  return true;
}

void DynamicStitchMaps::UpdateColorAdjustMap(Oryol::Gfx* gfx) {
  if (!settings.colorAdjustEnabled || colorAdjustMapReady_ || !stitcher_) return;
  colorAdjustMapReady_ = true;
  const std::shared_ptr<ImageCPUData> map = stitcher_->GetColorAdjustMap(mapWidth_, mapHeight_);
  if (!fits("colour-adjustment", map.get(), MapTexture{colorAdjustTexture_, mapWidth_, mapHeight_, 1})) return;
  ImageResource::UpdateImageResource(gfx, colorAdjustTexture_, map->Data().Data(), map->DataSize());
}

void DynamicStitchMaps::Release(Oryol::Gfx* gfx) {
  if (fusionTextureLabel_ != Oryol::ResourceLabels::Invalid && gfx != nullptr) gfx->DestroyResources(fusionTextureLabel_);
  fusionTextureLabel_ = Oryol::ResourceLabels::Invalid;
  stitcher_.reset();
}

}  // namespace orxrender
