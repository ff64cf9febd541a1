/*
 * Answers what a photo or video is by combining the parsed asset, the camera and the lens offset
 * text: media type, display size, angle of view, orientation and accessory conversions. Cameras
 * are told apart by address, so the code compares pointers to the k...Camera constants. The base
 * constructor opens nothing; a derived constructor sets asset_, and the image one then runs
 * LoadOffsets and fills camera_, displaySize_ and mediaType_ in that order, because each resolver
 * reads what the steps before it stored. Offset texts, callbacks and the source group are reached
 * under mutex_; the other fields are read without it.
 */
#include "meta_data/corva_metadata.h"

#include <cmath>
#include <cstring>

#include "Base/CorvanaCamera.h"
#include "LensOffset/LensOffset.h"
#include "LensOffset/OffsetConversions.h"
#include "Source/Asset.h"
#include "Source/FisheyeResolve.h"
#include "Source/LensPredefine.h"
#include "Source/Source.h"
#include "Source/VideoAsset.h"
#include "llog/llog.h"
#include "project/stabilizer_cache.h"
#include "Stabilization/Stabilizer.h"
#include "meta_data/image_meta_data.h"
#include "models/i_project_settings.h"
#include "models/stitching_prefs.h"
#include "models/timeline_settings.h"
#include "meta_data/video_meta_data.h"
#include "utilities/path_resolver.h"

namespace atelier {

using orxrender::kHeron2Camera;
using orxrender::kHeronCamera;
using orxrender::kHeronRCamera;
using orxrender::kKestrelSCamera;
using orxrender::kQuillCamera;
using orxrender::kZephyrCamera;

namespace {

// Stands for "no mode known". Zero cannot serve, since IsPlainVideoUpTo90Fps accepts 0 as a real
// mode.
constexpr int32_t kNoRecordingMode = 0xFFFF;

// Gives -1 for an empty text, one that does not parse, or one without a type for lens 0. The two
// calls signal success differently: SetOffset by 0, GetLensType by a true result.
int32_t LensTypeOf(const std::string& offset) {
  cor::LensOffset lens;
  int type = -1;
  if (offset.empty() || lens.SetOffset(offset) != 0 || !lens.GetLensType(type, 0)) return -1;
  return type;
}

// The result stays empty when the conversion writes nothing.
std::string Converted(const std::string& text, int target) {
  std::string out;
  cor::ConvertOffsetToLensType(text, out, target);
  return out;
}

// Does not check that the key exists; callers here test HasKey first and supply their own default.
template <typename T>
T ValueAs(const orxrender::Asset& asset, const std::string& key) {
  return asset.GetExtraMetadata(key).As<T>();
}

}  // namespace

// A video name whose file does not exist also becomes an ImageMetaData, whose constructor then
// stops early without an asset. The path is moved only inside the branch taken, so the second
// return still has the full text.
std::shared_ptr<CorvaMetaData> CorvaMetaData::Create(std::string path) {
  if (isVideoFileName(path) && isExistingFile(path)) return std::make_shared<VideoMetaData>(std::move(path));
  return std::make_shared<ImageMetaData>(std::move(path));
}

// assetInfo_ is allocated here so that getters such as HasResolutionSize can dereference it even
// when no asset was ever parsed.
CorvaMetaData::CorvaMetaData(std::string path)
    : assetInfo_(std::make_shared<orxrender::AssetInfo>()), path_(std::move(path)) {}

std::shared_ptr<ImageMetaData> CorvaMetaData::ToImageMetaData() { return nullptr; }
std::shared_ptr<VideoMetaData> CorvaMetaData::ToVideoMetaData() { return nullptr; }
int32_t CorvaMetaData::GetCompanionFovType() const { return 1; }

namespace {
constexpr double kDegree = 3.14159265358979323846 / 180.0;

// The dewarp type and the view-table variant (the stabilisation switch) of a
// project's stitching preferences.
std::pair<int, bool> DewarpOf(const IProjectSettings& project) {
  const auto prefs = project.stitchingPrefs();
  if (!prefs) return {0, false};
  return {prefs->dewarpType() ? prefs->dewarpType()->type() : 0, prefs->stabilization};
}
}  // namespace

bool CorvaMetaData::UsesWideAngleView() const { return camera_ == &kHeronRCamera && IsWideAngle(); }

// Picks the view in three steps: fixed values without a project, the lens table for a wide-angle
// HeronR picture, else the camera's defaults for the timeline's aspect. Without timeline settings
// the aspect type is 3 and the mode 1.
ViewParams CorvaMetaData::GetDefaultViewParam(const std::shared_ptr<IProjectSettings>& project) const {
  ViewParams view{75 * kDegree, 140 * kDegree, 50 * kDegree, 0.6, 1.8, 0.01};
  if (!project) return view;
  if (UsesWideAngleView() && wideAngleViewParam_) {
    const auto [type, variant] = DewarpOf(*project);
    // The optional holds a value here: GetLensViewParam is empty only when wideAngleViewParam_ is
    // null, which was just tested.
    return *GetLensViewParam(type, variant);
  }
  const auto timeline = project->timelineSettings();
  return getDefaultViewParams(camera_, timeline ? timeline->aspect_type : 3, timeline ? timeline->aspect_mode : 1);
}

// Only the distance and the opening angle depend on the dewarp type, and only the angle on the
// stabilisation switch. The limits are fixed: 20 to 120 degrees, held in radians, and a distance
// from 0 to 1.
std::optional<ViewParams> CorvaMetaData::GetLensViewParam(int dewarpType, bool stabilization) const {
  if (!wideAngleViewParam_) return std::nullopt;
  ViewParams view;
  view.distance = defaultViewDistanceForType(dewarpType);
  view.maxDistance = 1.0;
  view.maxFov = 120 * kDegree;
  view.minDistance = 0.0;
  view.minFov = 20 * kDegree;
  view.fov = wideAngleViewParam_->GetVerticalFov(dewarpType, stabilization).toRadians();
  return view;
}

Angle CorvaMetaData::GetOriginalVerticalFov(const std::shared_ptr<IProjectSettings>& project) const {
  if (!project) {
    LLOG(ERROR) << "Should not reach here, fov is incorrect, use 0.5 for vertical by default~~~~";
    // The second member of Angle tells the unit: 0 means radians, 1 degrees. This fallback is
    // therefore 0.5 radians, about 28.6 degrees.
    return Angle{0.5, 0};
  }
  if (UsesWideAngleView() && wideAngleViewParam_) {
    const auto [type, variant] = DewarpOf(*project);
    // A camera held sideways has the lens's horizontal angle along the picture's vertical, so the
    // two lookups trade places.
    return IsSideways() ? wideAngleViewParam_->GetHorizontalFov(type, variant)
                        : wideAngleViewParam_->GetVerticalFov(type, variant);
  }
  const auto timeline = project->timelineSettings();
  const int aspect = timeline ? timeline->aspect_type : 3;
  const double fov = getDefaultViewParams(camera_, aspect, timeline ? timeline->aspect_mode : 1).fov;
  // The tangent of the half angle is scaled, not the angle itself, because picture size grows with
  // the tangent. With fov at 90 degrees and a ratio of 16 to 9, tan(45) * 9 / 16 = 0.5625, whose
  // arctangent is about 29.4 degrees, giving about 58.7 in total.
  const auto [num, den] = aspectRatioOf(aspect);
  // Narrowed by the output's aspect ratio.
  return Angle{2.0 * std::atan(std::tan(fov / 2.0) * den / num), 0};
}

// A true result also proves that asset_ is not null, and several methods below dereference asset_
// on the strength of this test alone.
bool CorvaMetaData::HasKey(const std::string& key) const {
  return asset_ && asset_->HasExtraMetadata(key, orxrender::ExtraMetadata);
}

// An absent key and a key with an empty value look the same to the caller.
std::string CorvaMetaData::KeyBytes(const std::string& key) const {
  if (!HasKey(key)) return {};
  return asset_->GetExtraMetadata(key).ToString();
}

// Null for a missing asset as well as for a photo, so one test covers both. The pointer is
// borrowed from asset_ and must not outlive it.
orxrender::VideoAsset* CorvaMetaData::VideoAssetOf() const {
  return dynamic_cast<orxrender::VideoAsset*>(asset_.get());
}

bool CorvaMetaData::HasOffset() const { return asset_ && !asset_->GetOffset().empty(); }

bool CorvaMetaData::HasStabilizer() const {
  return StabilizerCache::instance().getStabilizer(asset_.get(), false) != nullptr;
}

bool CorvaMetaData::HasSequenceStabilizer() const {
  const auto stabilizer = StabilizerCache::instance().getStabilizer(asset_.get(), true);
  return stabilizer && stabilizer->AsSequenceStabilizer();
}

// The "camera_type" key decides: without it the name is empty even if the asset reports a camera.
// GetAssetCamera and IsKnownCameraModel apply the same gate.
std::string CorvaMetaData::GetCameraType() const {
  if (!HasKey("camera_type") || !asset_->GetCamera()) return {};
  return asset_->GetCamera()->GetName();
}

std::string CorvaMetaData::GetSerialNumber() const { return KeyBytes("serial_number"); }
std::string CorvaMetaData::GetFirmwareVersion() const { return KeyBytes("fw_version"); }

bool CorvaMetaData::IsBulletTime() const { return asset_ && asset_->IsCameraNativeFile() && asset_->IsBulletTime(); }
bool CorvaMetaData::IsSteadixOnline() const { return asset_ && asset_->IsSteadixOnline(); }

// Reads the offset held by the asset, not offset_. A later SetOffset on this object therefore
// changes neither the lens type nor what depends on it, such as IsWideAngle.
int32_t CorvaMetaData::GetLensType() const {
  if (!HasOffset()) return -1;
  return LensTypeOf(asset_->GetOffset());
}

bool CorvaMetaData::IsWideAngle() const {
  const int32_t t = GetLensType();
  return t == 34 || t == 35;
}

int32_t CorvaMetaData::GetFileAccessoryCode() const {
  if (!HasOffset()) return 0;
  const auto model = ZedeVazurozaRer::Func::ResolveFisheyeModel(asset_->GetOffset());
  if (!model) return 0;
  return ZedeVazurozaRer::ResolveShellTypeByLensType(model->lensType);
}

int32_t CorvaMetaData::GetRecordingMode() const {
  if (!asset_ || !assetInfo_->subMediaType) return kNoRecordingMode;
  return *assetInfo_->subMediaType;
}

// Averages a value over the block's 48-byte records. The first 40 records are skipped when there
// are more; with 40 or fewer, record 0 alone answers. With 41 records the result is the value of
// the last one.
int32_t CorvaMetaData::GetThreeALevel() const {
  if (!asset_) return 0;
  const int32_t size = asset_->GetThreeADataSize();
  if (size <= 0) return 0;
  const std::vector<uint8_t> bytes = asset_->ReadThreeABlock();
  // The smaller of the announced size and the bytes really read is used, so a short read is not
  // overrun. The division drops a partial record at the end: 100 bytes give 2 records.
  const size_t count = std::min(static_cast<size_t>(size), bytes.size()) / 48;
  // A block shorter than one record has no level (record 0 would lie past it).
  if (count == 0) return 0;
  // Takes the top 13 bits of the 32-bit word at byte 16 of the record and scales them by 100/64. A
  // field of 896 gives 89600 >> 6 = 1400, the threshold in ResolveSensorTier. The largest result
  // is 12798, so the 32-bit sum below has room for over 300,000 records.
  auto value = [&](size_t record) {
    uint32_t u = 0;
    // Copied rather than read through a cast pointer, since the byte buffer promises no alignment
    // or type for a 32-bit read.
    std::memcpy(&u, bytes.data() + record * 48 + 16, 4);
    return ((u >> 19) * 100u) >> 6;
  };
  if (count <= 40) return static_cast<int32_t>(value(0));
  uint32_t sum = 0;
  for (size_t i = 40; i < count; ++i) sum += value(i);
  return static_cast<int32_t>(sum / static_cast<uint32_t>(count - 40));
}

// Cuts off the fraction, which matters at the limit of 20 in ResolveSensorTier: 19.9 becomes 19
// and stays in the lower tier. GetSweepTimeValue keeps the fraction.
int32_t CorvaMetaData::GetSweepTime() const {
  if (!HasKey("sweep_time")) return 0;
  return static_cast<int32_t>(ValueAs<double>(*asset_, "sweep_time"));
}

// Chooses between 3.0 and 6.0. Quill has one tier, HeronR goes by the 3A level, and other cameras
// go by the sweep time. Without an asset the sweep time is 0, so the answer is 3.0.
double CorvaMetaData::ResolveSensorTier() const {
  const orxrender::CorvanaCamera* camera = asset_ ? asset_->GetCamera() : nullptr;
  if (camera == &kQuillCamera) return 3.0;
  if (camera == &kHeronRCamera) return GetThreeALevel() < 1400 ? 3.0 : 6.0;
  return GetSweepTime() < 20 ? 3.0 : 6.0;
}

// Writes the keys that GetSweepTime, GetSweepTimeValue and GetGyroDelayTime read, so a new sweep
// time can also move the sensor tier. Without an asset both values are dropped.
void CorvaMetaData::SetSweepTimeAndGyroDelay(double sweep, double delay) {
  if (!asset_) return;
  asset_->SetExtraMetadata("sweep_time", extra_info::MetadataValue(sweep));
  asset_->SetExtraMetadata("gyro_delay_time", extra_info::MetadataValue(delay));
}

double CorvaMetaData::GetSweepTimeValue() const {
  return HasKey("sweep_time") ? ValueAs<double>(*asset_, "sweep_time") : 0.0;
}
double CorvaMetaData::GetGyroDelayTime() const {
  return HasKey("gyro_delay_time") ? ValueAs<double>(*asset_, "gyro_delay_time") : 0.0;
}

// Each path returns degrees. Quill derives the angle from the plane rotation (90 gives 270); other
// cameras use the posture code, with 0 for an absent or unlisted one.
Angle CorvaMetaData::GetOrientationAngle() const {
  if (!asset_) return Angle{0, 1};
  if (asset_->GetCamera() == &kQuillCamera) {
    return Angle{assetInfo_->planeRotationDegree ? 360.0 - *assetInfo_->planeRotationDegree : 0.0, 1};
  }
  if (!assetInfo_->cameraPosture) return Angle{0, 1};
  int value = 0;
  switch (*assetInfo_->cameraPosture) {
    case 1: value = 270; break;
    case 2: value = 180; break;
    case 3: value = 90; break;
    default: value = 0;
  }
  // Mirrors the turn for a selfie, so 270 becomes 90. The modulo keeps an upright 0 from turning
  // into 360.
  if (asset_->IsSelfie()) value = (360 - value) % 360;
  return Angle{static_cast<double>(value), 1};
}

// Translates the stored code to the program's own numbering: 2 stays 2, 3 becomes 0, 4 becomes 3,
// and the rest or a missing key gives 1. A DNG is answered from its companion before its own key
// is looked at.
int32_t CorvaMetaData::GetFovType() const {
  if (!asset_) {
    LLOG(ERROR) << "should not reach here~~~";
    return 1;
  }
  if (IsDng()) return GetCompanionFovType();
  if (!HasKey("fov_type")) return 1;
  switch (ValueAs<uint32_t>(*asset_, "fov_type")) {
    case 2: return 2;
    case 3: return 0;
    case 4: return 3;
    default: return 1;
  }
}

// True for lens type 34 when a 4:3 recording is displayed as 16:9. Cross-multiplying integers
// avoids rounding: 3840 x 2160 passes because 2160 * 16 and 3840 * 9 are both 34560.
bool CorvaMetaData::IsCroppedWideAngleVideo() const {
  if (!asset_) return false;
  return GetLensType() == 34 && displaySize_.height * 16 == displaySize_.width * 9 &&
         asset_->GetHeight() * 4 == asset_->GetWidth() * 3;
}

int64_t CorvaMetaData::GetDurationMs() const {
  const orxrender::VideoAsset* video = VideoAssetOf();
  return video ? static_cast<int64_t>(video->GetDuration() * 1000.0) : 0;
}

float CorvaMetaData::GetFrameRate() const {
  const orxrender::VideoAsset* video = VideoAssetOf();
  return video ? static_cast<float>(video->GetFrameRate()) : 0.0f;
}

// Mode 6 counts double, so 30 frames per second are reported as 60.
double CorvaMetaData::GetEffectiveFrameRate() const {
  return GetRecordingMode() == 6 ? 2.0 * GetFrameRate() : GetFrameRate();
}

// The limit applies to the undoubled rate: a mode 6 recording at 90 passes, although
// GetEffectiveFrameRate reports 180 for it.
bool CorvaMetaData::IsPlainVideoUpTo90Fps() const {
  const int32_t mode = GetRecordingMode();
  return asset_ && asset_->GetCamera() == &kQuillCamera && GetFrameRate() <= 90 && (mode == 0 || mode == 6);
}

bool CorvaMetaData::SupportsScenepick() const {
  // Asks the asset directly, without the native-file condition that IsBulletTime adds, so this
  // excludes more files.
  if (!asset_ || asset_->IsBulletTime() || !VideoAssetOf()) return false;
  // Exactly ten seconds is still too short.
  if (GetDurationMs() <= 10000) return false;
  const int32_t mode = GetRecordingMode();
  if (mode == 2 || mode == 8) return false;
  return mediaType_ && mediaType_->GetCode() == 1;
}

bool CorvaMetaData::IsSpherical() const {
  return mediaType_ && mediaType_->IsSpherical() && !(asset_ && asset_->IsCameraNativeFile() && asset_->IsBulletTime());
}

// A nonzero capture mode shows the group whatever the file is. With mode 0 a panoramic view or
// bullet time hides it, and an unset media type counts as not panoramic.
bool CorvaMetaData::ShowsExportOptionGroup(int captureMode) const {
  return captureMode != 0 || (!(mediaType_ && mediaType_->IsPanoramicView()) && !IsBulletTime());
}

// assetInfo_ exists even when parsing failed, so null is returned on purpose to tell callers that
// nothing was read.
std::shared_ptr<orxrender::AssetInfo> CorvaMetaData::GetAssetInfo() const {
  return asset_ ? assetInfo_ : nullptr;
}

// The caller gets its own reference, so a group stays alive for it even if SetSourceGroup replaces
// the member meanwhile.
std::shared_ptr<SourceGroup> CorvaMetaData::GetSourceGroup() const {
  std::lock_guard lock(mutex_);
  return sourceGroup_;
}

void CorvaMetaData::SetSourceGroup(std::shared_ptr<SourceGroup> group) {
  std::lock_guard lock(mutex_);
  sourceGroup_ = std::move(group);
}

bool CorvaMetaData::IsKnownCameraModel() const {
  if (!HasKey("camera_type")) return false;
  const orxrender::CorvanaCamera* c = asset_->GetCamera();
  return c == &kHeronCamera || c == &kHeron2Camera || c == &kZephyrCamera || c == &kQuillCamera || c == &kHeronRCamera;
}

// An unknown or null camera also falls into class 2.
int32_t CorvaMetaData::GetCameraClass() const {
  if (camera_ == &kHeron2Camera || camera_ == &kHeronRCamera) return 3;
  if (camera_ == &kZephyrCamera) return 1;
  return 2;
}

bool CorvaMetaData::IsVideoPath() const { return isExistingFile(path_) && isVideoFileName(path_); }

bool CorvaMetaData::HasResolutionSize() const {
  const auto& r = assetInfo_->resolutionSize;
  return r.width && r.height && *r.width != 0 && *r.height != 0;
}

bool CorvaMetaData::HasStreamLayoutHint() const {
  // The container's stereo layout box: present and not "mono".
  const orxrender::VideoAsset* video = VideoAssetOf();
  int32_t mode = 0;
  return video && video->GetStereoMode(&mode) && mode != 0;
}

const orxrender::CorvanaCamera* CorvaMetaData::GetAssetCamera() const {
  return HasKey("camera_type") ? asset_->GetCamera() : nullptr;
}

bool CorvaMetaData::HasCameraType() const { return HasKey("camera_type"); }

DisplaySize CorvaMetaData::ComputeDisplaySize() const {
  if (!asset_) return {};
  // The kind of the asset must agree with the kind of this object; a video object without a video
  // asset, or the reverse, gets a default size.
  if (IsVideo() != static_cast<bool>(VideoAssetOf())) return {};
  return ResolveDisplaySize(asset_->GetWidth(), asset_->GetHeight());
}

// Taking the remainder by 180 treats 90 and 270 alike, and abs covers negative angles: a Quill
// plane rotation of 450 gives -90, which still counts as sideways.
bool CorvaMetaData::IsSideways() const {
  const Angle a = GetOrientationAngle();
  const int32_t degrees = static_cast<int32_t>(a.inDegrees != 0 ? a.value : a.value * 180.0 / 3.14159265358979323846);
  return std::abs(degrees % 180) == 90;
}

// A resolution recorded in the file wins over the table. The table matches exact landscape sizes,
// such as 4352 x 2448 to 3840 x 2160, and an unlisted size comes back unchanged.
DisplaySize CorvaMetaData::ResolveWideAngleOutputSize(int width, int height) const {
  if (HasResolutionSize())
    return {*assetInfo_->resolutionSize.width, *assetInfo_->resolutionSize.height};
  static constexpr int kSizes[][4] = {{4352, 2448, 3840, 2160}, {3072, 1728, 2720, 1530}, {2304, 1296, 1920, 1080},
                                      {3072, 2304, 2720, 2040}, {2304, 1728, 1920, 1440}};
  for (const auto& row : kSizes)
    if (row[0] == width && row[1] == height) return {row[2], row[3]};
  return {width, height};
}

// The first matching case wins, so the order matters, and camera_ must already be set or the
// camera cases are passed over. turnedByPosture affects only the wide-angle HeronR case; Quill
// turns by posture regardless.
DisplaySize CorvaMetaData::ResolveDisplaySize(int width, int height, bool turnedByPosture) const {
  const int32_t lens = GetLensType();
  const bool wide = lens == 34 || lens == 35;
  if (camera_ == &kHeronRCamera && wide) {
    // The size is looked up before the sides are swapped, since the table knows landscape sizes
    // only.
    const DisplaySize s = ResolveWideAngleOutputSize(width, height);
    return turnedByPosture && IsSideways() ? DisplaySize{s.height, s.width} : s;
  }
  if (IsDng() && asset_ && (!asset_->IsEquirectangular() || HasOffset()) && !wide && height > width)
    return {height, width};
  if (camera_ == &kQuillCamera) return IsSideways() ? DisplaySize{height, width} : DisplaySize{width, height};
  // A square frame under a dual-lens name is shown at double width: 2880 x 2880 becomes 5760 x
  // 2880.
  if (asset_ && asset_->IsCameraNativeFile() && isDualLensVideoName(path_) && width == height)
    return {2 * height, height};
  // A plain video is shown as a player turns it.
  if (const orxrender::VideoAsset* video = VideoAssetOf(); video && !video->IsCameraNativeFile()) {
    // Rounds to whole quarter turns, so a stored 89.9 counts as one. Comparing with 0 rather than
    // 1 also catches -90, whose remainder is -1 in C++; 180 gives 2 and swaps nothing.
    const long quarter = std::lround(video->GetVideoRotation() / 90.0);
    if (quarter % 2 != 0) return {height, width};
  }
  return {width, height};
}

// Only a 2:1 picture with no lens offset and no stereo hint that is not a DNG gets code 3 here.
// The rest goes through ResolveNativeMediaType. displaySize_ must be filled beforehand.
std::shared_ptr<MediaType> CorvaMetaData::ResolveMediaType() const {
  if (!asset_ || asset_->IsSteadixOnline()) return MediaType::FromCode(4);
  if (displaySize_.height * 2 != displaySize_.width || HasOffset()) return ResolveNativeMediaType();
  if (HasStreamLayoutHint()) return ResolveNativeMediaType();
  if (IsDng()) return ResolveNativeMediaType();
  return MediaType::FromCode(3);
}

std::shared_ptr<MediaType> CorvaMetaData::ResolveNativeMediaType() const {
  if (!HasOffset()) return ResolveForeignMediaType();
  if (camera_ == &kQuillCamera) return MediaType::FromCode(2);
  if (camera_ == &kHeronRCamera) return ResolveWideAngleMediaType();
  const bool zephyr = camera_ == &kZephyrCamera;
  const bool hasMode = HasKey("zephyr_status_mode");
  const bool degree180 = hasMode && ValueAs<int32_t>(*asset_, "zephyr_status_mode") == 1;
  if (zephyr && hasMode && degree180) return MediaType::FromCode(0);
  // This is the member offset_, not the asset's text, so LoadOffsets has to run before the media
  // type is resolved.
  const std::string current = GetStoredOffset();
  if (IsDng() && zephyr && !current.empty()) {
    cor::LensOffset lens;
    int type = -1, code = 0;
    if (lens.SetOffset(current) == 0 && lens.GetLensType(type, 0) && type == 32 && lens.GetVariantCode(code)) {
      // Codes above 256 carry the sub type in bits 8 to 15: 2816 (0x0B00) yields 11, just as a
      // plain 11 does.
      const int subType = code > 256 ? (code >> 8) & 0xFF : code;
      if (subType == 11) return MediaType::FromCode(0);
    }
  }
  return MediaType::FromCode(1);
}

std::shared_ptr<MediaType> CorvaMetaData::ResolveForeignMediaType() const {
  if (asset_ && asset_->IsEquirectangular()) return MediaType::FromCode(HasStreamLayoutHint() ? 4 : 3);
  return MediaType::FromCode(4);
}

// ---- offsets

std::string CorvaMetaData::ResolveOffsetText() const {
  // Needs a non-null asset_, which LoadOffsets checks. When the resolver yields nothing, the text
  // stored in the asset is used as it is.
  const std::string resolved =
      orxrender::Source::ResolveRenderOffsetForAsset(asset_.get(), ZedeVazurozaRer::ShellFlags());
  return resolved.empty() ? asset_->GetOffset() : resolved;
}

// Resolves the text before locking, so mutex_ is held just for the assignments. Unlike SetOffset,
// it does not notify the callbacks.
void CorvaMetaData::LoadOffsets() {
  if (!asset_) return;
  std::string current, initial;
  if (!asset_->GetOffset().empty()) {
    current = ResolveOffsetText();
    initial = current;
  }
  std::lock_guard lock(mutex_);
  offset_ = current;
  initialOffset_ = initial;
  // Asks the asset for its camera because camera_ is not set yet when the image constructor calls
  // this.
  if (asset_->GetCamera() == &kZephyrCamera) stereoOffset_ = offset_;
}

// Keeps the text as loaded while SetOffset changes offset_. It returns a copy, as do the getters
// below, so no reference to guarded text leaves the lock.
std::string CorvaMetaData::GetInitialOffset() const {
  std::lock_guard lock(mutex_);
  return initialOffset_;
}
std::string CorvaMetaData::GetStereoOffset() const {
  std::lock_guard lock(mutex_);
  return stereoOffset_;
}
std::string CorvaMetaData::GetProjectOffset() const {
  std::lock_guard lock(mutex_);
  return projectOffset_;
}
std::string CorvaMetaData::GetStoredOffset() const {
  std::lock_guard lock(mutex_);
  return offset_;
}
void CorvaMetaData::SetInitialOffset(std::string text) {
  std::lock_guard lock(mutex_);
  initialOffset_ = std::move(text);
}
void CorvaMetaData::SetStereoOffset(std::string text) {
  std::lock_guard lock(mutex_);
  stereoOffset_ = std::move(text);
}
void CorvaMetaData::SetProjectOffset(std::string text) {
  std::lock_guard lock(mutex_);
  projectOffset_ = std::move(text);
}

// For a DNG the project's offset takes precedence over the file's, then the raw lens conversion
// runs before the accessory one. The order matters, since the accessory rules look at the lens
// type of the text they receive.
std::string CorvaMetaData::GetOffset(int accessoryType) const {
  std::string base;
  {
    std::lock_guard lock(mutex_);
    base = offset_;
    if (IsDng()) base = projectOffset_.empty() ? offset_ : projectOffset_;
  }
  if (IsDng()) base = ConvertOffsetToRawLens(base, 1);
  return ConvertOffsetForAccessory(base, accessoryType);
}

// The callbacks are copied under the lock and called after it is released, so a callback may read
// the offset or remove itself without blocking on mutex_. One removed by another thread in between
// can still run once.
void CorvaMetaData::SetOffset(std::string text) {
  std::vector<Callback> callbacks;
  {
    std::lock_guard lock(mutex_);
    offset_ = std::move(text);
    callbacks = offsetChangedCallbacks_;
  }
  for (const Callback& c : callbacks) c.fn(0);
}

void CorvaMetaData::AddOffsetChangedCallback(OffsetCallback cb) { AddOffsetChangedCallback(nullptr, std::move(cb)); }

// Two callbacks count as equal when owner and target type match, because std::function objects
// cannot be compared with each other. Each lambda expression has its own type, but plain functions
// of one signature share theirs, so an owner can register only one of those. An empty callback is
// ignored.
void CorvaMetaData::AddOffsetChangedCallback(const void* owner, OffsetCallback cb) {
  if (!cb) return;
  std::lock_guard lock(mutex_);
  for (const Callback& c : offsetChangedCallbacks_)
    if (c.owner == owner && c.fn.target_type() == cb.target_type()) return;
  offsetChangedCallbacks_.push_back(Callback{owner, std::move(cb)});
}

void CorvaMetaData::RemoveOffsetChangedCallback(const OffsetCallback& cb) { RemoveOffsetChangedCallback(nullptr, cb); }

// Uses the same match as adding, so the argument need not be the registered object, only hold the
// same type of target for the same owner. Captured values play no part.
void CorvaMetaData::RemoveOffsetChangedCallback(const void* owner, const OffsetCallback& cb) {
  std::lock_guard lock(mutex_);
  std::erase_if(offsetChangedCallbacks_,
                [&](const Callback& c) { return c.owner == owner && c.fn.target_type() == cb.target_type(); });
}

void CorvaMetaData::ClearOffsetChangedCallbacks() {
  std::lock_guard lock(mutex_);
  offsetChangedCallbacks_.clear();
}

size_t CorvaMetaData::OffsetChangedCallbackCount() const {
  std::lock_guard lock(mutex_);
  return offsetChangedCallbacks_.size();
}

std::vector<std::shared_ptr<AccessoryOption>> CorvaMetaData::GetAccessoryTypes() const {
  if (camera_ == &kHeron2Camera)
    return {makeNormalAccessory(), makeWaterproofCaseAccessory(), makeDivingShellAboveWaterAccessory(),
            makeDivingShellUnderWaterAccessory()};
  if (camera_ == &kHeronCamera) return {makeNormalAccessory(), makeWaterproofCaseAccessory()};
  if (camera_ == &kHeronRCamera)
    return {makeNormalAccessory(), makeLensGuardsAccessory(), makeDivingShellAboveWaterAccessory(),
            makeDivingShellUnderWaterAccessory()};
  return {makeNormalAccessory()};
}

// Each pair of accessory and camera occurs at most once in the table, so the first match decides.
// With accessory 1 on Heron2, type 27 stays as it is and another type is converted to target 5. A
// pair without a rule leaves the text unchanged.
std::string CorvaMetaData::ConvertOffsetForAccessory(const std::string& text, int accessoryType) const {
  if (!asset_ || text.empty()) return {};
  const int lens = LensTypeOf(text);
  const orxrender::CorvanaCamera* camera = asset_->GetCamera();
  // (accessory, camera, lens type that needs no conversion or -1, target); the
  // HeronR's lens guards convert only lens type 33.
  struct Rule {
    int accessory;
    const orxrender::CorvanaCamera* camera;
    int keep;
    // When this is not -1 it takes over and keep is ignored: for HeronR with accessory 1, type 33
    // is converted to target 23 while type 34 stays.
    int only;
    int target;
  };
  static const Rule kRules[] = {
      {1, &kHeronCamera, 17, -1, 4},   {1, &kHeron2Camera, 27, -1, 5}, {1, &kHeronRCamera, -1, 33, 23},
      {3, &kHeron2Camera, 24, -1, 6},  {3, &kHeronRCamera, 40, -1, 24}, {2, &kHeron2Camera, 29, -1, 7},
      {2, &kHeronRCamera, 38, -1, 22},
  };
  for (const Rule& r : kRules) {
    if (r.accessory != accessoryType || r.camera != camera) continue;
    const bool convert = r.only >= 0 ? lens == r.only : lens != r.keep;
    return convert ? Converted(text, r.target) : text;
  }
  return text;
}

// The target is a base number for the camera plus direction. With direction 1, as GetOffset
// passes, Heron gets 3, Heron2 and HeronR 13, Kestrel S 15 and Zephyr 21.
std::string CorvaMetaData::ConvertOffsetToRawLens(const std::string& text, int direction) const {
  if (!asset_ || text.empty()) return {};
  // Tests the asset's path, not path_. A wide-angle DNG may have its companion JPG as asset, and
  // then the text is left unconverted.
  if (!isDngFile(asset_->GetPath())) return text;
  const orxrender::CorvanaCamera* camera = asset_->GetCamera();
  if (camera == &kHeronCamera) return Converted(text, direction + 2);
  if (camera == &kHeron2Camera || camera == &kHeronRCamera) return Converted(text, direction + 12);
  if (camera == &kKestrelSCamera) return Converted(text, direction + 14);
  if (camera == &kZephyrCamera) return Converted(text, direction + 20);
  return text;
}

}  // namespace atelier
