/*
 * Supplies the float textures from which a shader blends two fisheye lenses: lens coordinates,
 * blend weight, fusion maps and colour adjustment. CreateMapTextures fixes the size that later
 * checks compare against and computes a plain stitch from the lens model; CreateStitcher and
 * CreateImageFusion add the parts that refine it. For a frame, Stitch yields maps and UploadMaps
 * checks and uploads them as a set, while UploadPlainMaps fills in only as long as no such set has
 * gone up. The flags stitchedMaps_ and plainUploaded_ carry that hand-over between calls.
 */
#include "RenderObject/Fisheye/DynamicStitchMaps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>

#include "CameraModel/FisheyeImageModel.h"
#include "CameraModel/FisheyeModel.h"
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
constexpr double kPi = 3.14159265358979323846;
// Two frames further apart than this (in sample-time units, the stitcher's
// own continuity bound) do not follow each other.
constexpr double kFollowingFrameGap = 2000.0;
// Frames of a run (each following the one before) shown before the worker
// gets one: a short play and pause starts no computation.
constexpr int kFramesBeforeStitch = 2;

// Packs the values tightly into a buffer that the record then holds read-only. The floats are
// copied, and their byte count has to fit an int32_t: a 1024 x 512 map of four channels takes 1024
// * 512 * 16 = 8388608 bytes.
std::shared_ptr<ImageCPUData> floatRecord(std::vector<float>&& values, int32_t width, int32_t height, int format) {
  knife::WritableBufferRef bytes(int32_t(values.size() * sizeof(float)));
  std::memcpy(bytes.MutableData(), values.data(), values.size() * sizeof(float));
  return std::make_shared<ImageCPUData>(knife::ReadOnlyBufferRef(std::move(bytes)), width, height, format);
}

// Angle in degrees between a direction in a lens frame and that frame's +z axis. Dividing by the
// length makes the scale of q irrelevant, and a zero vector gives 0 instead of a division by zero.
// The clamp keeps a quotient that rounding pushed just past 1 from turning acos into NaN.
float angleFromAxis(const glm::vec3& q) {
  const float length = glm::length(q);
  if (length <= 0.0f) return 0.0f;
  return float(std::acos(std::clamp(double(q.z / length), -1.0, 1.0)) * 180.0 / kPi);
}

}  // namespace

// Each texel becomes a direction, is turned into both lens frames, projected by the model and
// moved into merged-frame coordinates. The model must have lenses 0 and 1 and the size must be
// positive; CreateMapTextures tests both before it calls.
StitchInfo PlainStitchMaps(const FisheyeModel& model, int32_t width, int32_t height, double blendAngle) {
  // The lens frames and texture transforms of the plain two-lens sphere
  // (the mesh builder's), in merged-frame coordinates whatever the layout:
  // the stitcher's maps are in those.
  const glm::mat4 l0 = model.GetModel(0).RotateMatrix() * FisheyeBaseRotation();
  const glm::mat4 l1 = model.GetModel(1).RotateMatrix() *
                       glm::rotate(glm::mat4(1.0f), float(kPi), glm::vec3(0, 0, 1)) * FisheyeBaseRotation();
  const glm::mat3 t0 = LensTextureTransform(ImageLayout::HORIZONTAL_MERGED, 0, model.fisheyeFlag2);
  const glm::mat3 t1 = LensTextureTransform(ImageLayout::HORIZONTAL_MERGED, 1, false);
  // The floor of 0.01 degrees keeps the division by the band defined for a zero blend angle, which
  // then gives a nearly hard seam.
  const double band = std::max(blendAngle * 180.0 / kPi, 0.01);
  std::vector<float> uv(size_t(width) * height * 4), alpha(size_t(width) * height);
  for (int32_t j = 0; j < height; j++) {
    // Rows include both poles: with height 5, j = 2 gives pi / 2, the equator. A single row would
    // divide by zero, so it is put on the equator.
    const double theta = height > 1 ? kPi * j / (height - 1) : kPi / 2;
    for (int32_t i = 0; i < width; i++) {
      // Texel (i, j): polar angle theta, azimuth 2 pi i / W in the map's
      // frame, which is the render frame turned half about +y.
      const double phi = 2 * kPi * i / width;
      // On the equator column 0 looks along -z and column width / 4 along +x. The azimuth divides
      // by width, not width - 1, so the last column stops one step short of the full turn and does
      // not repeat the first. The w of 0 keeps a matrix translation from shifting the direction.
      const glm::vec4 d(float(std::sin(theta) * std::sin(phi)), float(std::cos(theta)),
                        float(-std::sin(theta) * std::cos(phi)), 0.0f);
      const glm::vec3 q0(l0 * d), q1(l1 * d);
      float s = 0.0f, u = 0.0f;
      model.Project(0, q0, &s, &u);
      const glm::vec3 a = t0 * glm::vec3(s, u, 1.0f);
      model.Project(1, q1, &s, &u);
      const glm::vec3 b = t1 * glm::vec3(s, u, 1.0f);
      float* texel = &uv[(size_t(j) * width + i) * 4];
      texel[0] = a.x;
      texel[1] = a.y;
      texel[2] = b.x;
      texel[3] = b.y;
      // A positive difference means the direction is nearer to the axis of lens 0, which then
      // gains weight. With a band of 4 degrees and angles of 89 (lens 0) and 91 (lens 1) the
      // weight is 0.5 + 2 / 8 = 0.75. For lenses back to back, one degree of travel across the
      // seam changes the difference by two, so the ramp from 0 to 1 spans just the band.
      const double difference = double(angleFromAxis(q1)) - double(angleFromAxis(q0));
      alpha[size_t(j) * width + i] = float(std::clamp(0.5 + difference / (2 * band), 0.0, 1.0));
    }
  }
  StitchInfo info;
  info.uvMap = floatRecord(std::move(uv), width, height, kFormatFloat4);
  info.alphaMap = floatRecord(std::move(alpha), width, height, kFormatFloat1);
  return info;
}

// The result is compared with a texture's 1 or 4 channels, so the 0 of an unknown format makes
// fits reject the map.
int MapChannels(const ImageCPUData& map) {
  if (map.ColorFormat() == kFormatFloat1) return 1;
  if (map.ColorFormat() == kFormatFloat4) return 4;
  return 0;
}

DynamicStitchMaps::~DynamicStitchMaps() = default;

// The switch is read in two places: CreateImageFusion makes the handle only if it is on by then,
// and UploadMaps looks again at each upload. Switching it off later returns the uploads to the
// identity maps; switching it on without a handle changes nothing.
void DynamicStitchControls::SetImageFusionEnable(bool enable) {
  LLOG(INFO) << "enable image fusion ?  " << (enable ? "YES" : "NO");
  maps_.settings.imageFusionEnabled = enable;
}

// Read at each UpdateColorAdjustMap, so it may be switched on late. Switching it off does not
// remove a map that is already uploaded.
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

void DynamicStitchMaps::CreateMapTextures(Oryol::Gfx* gfx, int32_t width, int32_t height,
                                          const FisheyeObjectParams& params) {
  mapWidth_ = width;
  mapHeight_ = height;
  uvLookupTexture_ = createTexture(gfx, width, height, 4);
  alphaLookupTexture_ = createTexture(gfx, width, height, 1);
  colorAdjustTexture_ = createTexture(gfx, width, height, 1);
  // The new textures hold no maps yet, so both flags are cleared to let UploadPlainMaps fill them
  // again.
  stitchedMaps_ = false;
  plainUploaded_ = false;
  // The textures exist by now even if this returns. Only the plain stitch is left out, and with
  // plain_ empty UploadPlainMaps does nothing.
  if (params.fisheyeModel == nullptr || params.fisheyeModel->GetModelCount() < 2 || width <= 0 || height <= 0) return;
  plain_ = PlainStitchMaps(*params.fisheyeModel, width, height, double(params.blendAngle));
}

// The fisheye model must not be null here, unlike in CreateMapTextures. The settings are read
// once, so later calls of their setters do not reach this stitcher; the stabiliser and the
// dynamic-vertex flag are renewed in Stitch. The map size has to agree with the one given to
// CreateMapTextures, since UploadMaps turns away maps of another size.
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
  // The render thread draws the last maps (or the plain stitch) instead of
  // waiting for the worker.
  stitcher_->SetWaitForFirstResult(false);
  stitcher_->SetDebugOptions(params.handleOptionCode, params.handleOptionText);
}

bool DynamicStitchMaps::Stitch(SphericalRenderObject& object, bool dynamicVertex,
                               const std::shared_ptr<FrameTextureData>& frame, double sampleTime, StitchInfo& out) {
  if (!stitcher_ || !frame) return false;
  // In synchronous mode, and for stitch type 3, each frame goes straight to the stitcher and the
  // run counters stay untouched.
  if (stitcher_->GetAsync() && stitcher_->GetDynamicStitchType() != 3) {
    // Only frames that follow another one go to the worker: a lone frame
    // (opened paused, a seek, a repaint of the same frame) would start a
    // computation whose maps no later frame shows.
    const bool follows = hasLastFrame_ && sampleTime != lastFrameTime_ &&
                         std::abs(sampleTime - lastFrameTime_) <= kFollowingFrameGap;
    // Sample times 0, 33 and 66 give run lengths 0, 1 and 2, so the third frame is the first to
    // pass; a jump of more than 2000 starts again at 0. A repaint at the same time leaves the
    // length as it is, so the third frame passes again when repainted and the first still does
    // not. Small steps backwards count as following too.
    if (sampleTime != lastFrameTime_ || !hasLastFrame_) runLength_ = follows ? runLength_ + 1 : 0;
    lastFrameTime_ = sampleTime;
    hasLastFrame_ = true;
    if (runLength_ < kFramesBeforeStitch) return false;
  }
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
  // Computed in 64 bits so that large dimensions cannot overflow an int. The bytes are tested
  // besides the dimensions because the uploads pass the map's own DataSize, which must fill the
  // texture exactly.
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

void DynamicStitchMaps::CreateImageFusion(Oryol::AppContext* context, const FisheyeObjectParams& params) {
  if (!settings.imageFusionEnabled) return;
  imageFusion_ = std::make_shared<ImageFusion>(params.hwaccelFlags);
  imageFusion_->SetAppContext(context);
  imageFusion_->SetDebugOptions(params.handleOptionCode, params.handleOptionText);
}

// Keeps the present pair while all four dimensions match, otherwise makes a new one. Both maps
// must be non-null, and the caller has to upload afterwards, as new textures get no contents here.
void DynamicStitchMaps::makeFusionTextures(Oryol::Gfx* gfx, const ImageFusionResult& fusion) {
  if (fusionTextureLabel_ != Oryol::ResourceLabels::Invalid &&
      (uint32_t(fusion.leftMap->Width()) != fusionMapWidth_ || uint32_t(fusion.leftMap->Height()) != fusionMapHeight_ ||
       uint32_t(fusion.rightMap->Width()) != rightFusionWidth_ ||
       uint32_t(fusion.rightMap->Height()) != rightFusionHeight_)) {
    // The two textures share one label, so a size change in either map removes both. Clearing the
    // label is what lets the creation below run.
    gfx->DestroyResources(fusionTextureLabel_);
    fusionTextureLabel_ = Oryol::ResourceLabels::Invalid;
    leftFusionTexture_ = Oryol::Id();
    rightFusionTexture_ = Oryol::Id();
  }
  if (fusionTextureLabel_ != Oryol::ResourceLabels::Invalid) return;
  // Resources created between push and pop carry the popped label, so destroying that label later
  // frees these two textures and leaves the look-up textures alone.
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

bool DynamicStitchMaps::UploadMaps(Oryol::Gfx* gfx, const StitchInfo& info,
                                   const std::shared_ptr<FrameTextureData>& frame) {
  if (settings.imageFusionEnabled && imageFusion_) {
    // A failed fusion keeps the last maps (the identity at first).
    fusionProcesses_++;
    if (!imageFusion_->Process(frame, info.uvMap, fusionResult_)) fusionFailures_++;
  } else {
    fusionResult_.SetIdentity();
  }
  const ImageFusionResult& fusion = fusionResult_;
  if (!fusion.leftMap || !fusion.rightMap) return false;
  makeFusionTextures(gfx, fusion);
  // These descriptions are built after makeFusionTextures because it may have replaced the ids and
  // sizes. The fusion sizes therefore agree already, and fits still tests the channels and bytes
  // of these two maps.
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
  // From now on UploadPlainMaps returns at once and cannot overwrite these maps, until
  // CreateMapTextures clears the flag.
  stitchedMaps_ = true;
  return true;
}

void DynamicStitchMaps::UploadPlainMaps(Oryol::Gfx* gfx) {
  // The uploads below go without a fits test, because CreateMapTextures computed plain_ at the
  // size and channel counts of these textures.
  if (stitchedMaps_ || plainUploaded_ || !plain_.uvMap || !plain_.alphaMap) return;
  plainUploaded_ = true;
  // The fusion textures too: the programs scale every lens by them, and
  // without any they would read zero (a black picture).
  const ImageFusionResult fusion = ImageFusionResult::Identity();
  makeFusionTextures(gfx, fusion);
  ImageResource::UpdateImageResource(gfx, leftFusionTexture_, fusion.leftMap->Data().Data(), fusion.leftMap->DataSize());
  ImageResource::UpdateImageResource(gfx, rightFusionTexture_, fusion.rightMap->Data().Data(),
                                     fusion.rightMap->DataSize());
  ImageResource::UpdateImageResource(gfx, uvLookupTexture_, plain_.uvMap->Data().Data(), plain_.uvMap->DataSize());
  ImageResource::UpdateImageResource(gfx, alphaLookupTexture_, plain_.alphaMap->Data().Data(),
                                     plain_.alphaMap->DataSize());
}

void DynamicStitchMaps::UpdateColorAdjustMap(Oryol::Gfx* gfx) {
  if (!settings.colorAdjustEnabled || colorAdjustMapReady_) return;
  if (!stitcher_ && !givenColorAdjustMap_) return;
  // Set before the check, so that a missing or unfitting map is reported once and not requested
  // again at each frame. While there is neither a stitcher nor a given map, the return above keeps
  // the attempt open. The flag thus means tried, whereas colorAdjustUploads_ counts successes.
  colorAdjustMapReady_ = true;
  const std::shared_ptr<ImageCPUData> map =
      stitcher_ ? stitcher_->GetColorAdjustMap(mapWidth_, mapHeight_) : givenColorAdjustMap_;
  if (!fits("colour-adjustment", map.get(), MapTexture{colorAdjustTexture_, mapWidth_, mapHeight_, 1})) return;
  ImageResource::UpdateImageResource(gfx, colorAdjustTexture_, map->Data().Data(), map->DataSize());
  colorAdjustUploads_++;
}

// Destroys the fusion textures only; the three made by CreateMapTextures are not touched. With a
// null gfx the destruction is skipped but the handles still go, and the cleared label makes a
// second call destroy nothing.
void DynamicStitchMaps::Release(Oryol::Gfx* gfx) {
  if (fusionTextureLabel_ != Oryol::ResourceLabels::Invalid && gfx != nullptr) gfx->DestroyResources(fusionTextureLabel_);
  fusionTextureLabel_ = Oryol::ResourceLabels::Invalid;
  // The fusion handle's dewarpers free their GL resources here, on the
  // render thread.
  imageFusion_.reset();
  stitcher_.reset();
}

}  // namespace orxrender
