/*
 * Builds the metadata of a photo and develops its raw picture for the GPU on demand. The
 * constructor parses the file, replaces the asset of a wide-angle DNG by its companion JPG, then
 * derives offsets, camera, size, media type and lens view, each from the results before it. The
 * companion getters open and parse the JPG again on each call, so they are costly to repeat. The
 * two developed pictures are kept after the first success and share imageMutex_.
 */
#include "meta_data/image_meta_data.h"

#include <algorithm>
#include <cctype>

#include <QCoreApplication>

#include "Base/CorvanaCamera.h"
#include "Source/ImageAsset.h"
#include "llog/llog.h"
#include "models/i_project_settings.h"
#include "models/stitching_prefs.h"
#include "utilities/frame_conversion.h"
#include "utilities/path_resolver.h"
#include "utilities/raw_image_utils.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace atelier {

using orxrender::kHeron2Camera;
using orxrender::kHeronRCamera;

namespace {

constexpr int32_t kImageParseOptions = 0x11D;
constexpr int64_t kNoNetworkId = -2147483648LL;

// The parameter is unsigned char because tolower is undefined for negative values, which a plain
// char can hold for non-ASCII bytes.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The photo's Exif model text: "Corvana Camera" when the tag is missing,
// empty when the file cannot be read, "Corvana Heron X" for a Heron2 name.
std::string ExifCameraModel(const std::string& path) {
  orxrender::ImageAsset asset(path, kNoNetworkId);
  if (!asset.Parse(orxrender::Exif)) return {};
  std::string model = asset.GetExifString("Exif.Image.Model");
  // This text contains none of the words in cameraOfExifModel, so a photo without the tag ends up
  // with no camera.
  if (model.empty()) return "Corvana Camera";
  if (Lower(model).find("heron2") != std::string::npos) return "Corvana Heron X";
  return model;
}

// A BGR24 frame over the picture's own rows (no copy; the frame owns no
// buffer), for the upload of its only plane.
std::shared_ptr<AVFrame> FrameOverImage(const cv::Mat& bgr) {
  // The deleter frees only the frame structure. The pixels stay with the cv::Mat, which must
  // outlive the frame.
  std::shared_ptr<AVFrame> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
  if (!frame) return nullptr;
  frame->format = AV_PIX_FMT_BGR24;
  frame->width = bgr.cols;
  frame->height = bgr.rows;
  frame->data[0] = const_cast<uint8_t*>(bgr.ptr());
  // The row step in bytes, which can exceed three times the width when rows are padded.
  frame->linesize[0] = static_cast<int>(bgr.step[0]);
  return frame;
}

// An empty picture gives null, which the getters below do not keep as a result, so their next call
// tries again.
std::shared_ptr<cv::cuda::GpuMat> Upload(const cv::Mat& bgr) {
  if (bgr.empty()) return nullptr;
  return util::FrameConversion::frameToGpuMat(FrameOverImage(bgr), 0);
}

// The relative part must start with a slash, as it is appended directly to the application's
// directory.
std::string AppDataPath(const char* relative) {
  return (QCoreApplication::applicationDirPath() + relative).toLocal8Bit().toStdString();
}

}  // namespace

// The first word found wins, so longer names stand before "heron", which is a part of them:
// "HeronR" would otherwise be taken for a Heron. Returns null when no word occurs.
const orxrender::CorvanaCamera* cameraOfExifModel(const std::string& model) {
  static const std::pair<const char*, const orxrender::CorvanaCamera*> kWords[] = {
      {"heron2", &orxrender::kHeron2Camera}, {"heron x", &orxrender::kHeron2Camera},
      {"kestrel s", &orxrender::kKestrelSCamera}, {"zephyr", &orxrender::kZephyrCamera},
      {"quill", &orxrender::kQuillCamera},   {"sorrel", &orxrender::kHeronRCamera},
      {"heronr", &orxrender::kHeronRCamera}, {"heron", &orxrender::kHeronCamera},
  };
  const std::string lower = Lower(model);
  for (const auto& [word, camera] : kWords)
    if (lower.find(word) != std::string::npos) return camera;
  return nullptr;
}

ImageMetaData::ImageMetaData(std::string path) : CorvaMetaData(std::move(path)) {
  // Set before the existence check, so the object of a missing file keeps this type.
  mediaType_ = MediaType::FromCode(5);
  if (!isExistingFile(path_)) return;
  asset_ = ResolveAsset();
  // The lens type comes from the DNG's own offset, so it must be parsed first. assetInfo_ still
  // describes the DNG afterwards. If the companion is missing or unreadable, asset_ becomes null,
  // the camera stays null and the media type resolves to code 4.
  if (IsDng() && IsWideAngle()) asset_ = OpenCompanion();
  LoadOffsets();
  // Must precede ResolveDisplaySize, which chooses its case by camera_; the size in turn must
  // precede ResolveMediaType, which tests it for 2:1.
  camera_ = ResolveCamera();
  if (dynamic_cast<orxrender::ImageAsset*>(asset_.get()))
    displaySize_ = ResolveDisplaySize(asset_->GetWidth(), asset_->GetHeight());
  mediaType_ = ResolveMediaType();
  if (IsDng()) {
    // The lens view belongs to the frame the camera recorded (the one its
    // lens offset describes and a dewarp takes), whatever way the file says
    // it is shown and however the camera was held: a picture stored a
    // quarter turned looks it up unturned, a camera's sideways posture does
    // not swap its sides.
    const auto* image = dynamic_cast<const orxrender::ImageAsset*>(asset_.get());
    const bool quarterTurned = image && image->QuarterTurned();
    // A picture shown as 3000 x 4000 but stored a quarter turned is thus looked up as 4000 x 3000.
    const DisplaySize recorded =
        image ? ResolveDisplaySize(quarterTurned ? asset_->GetHeight() : asset_->GetWidth(),
                                    quarterTurned ? asset_->GetWidth() : asset_->GetHeight(), false)
               : displaySize_;
    wideAngleViewParam_ = IsLensType34() ? loadWideAngleViewParam577Image(recorded.width, recorded.height)
                                         : loadWideAngleViewParam283Image(recorded.width, recorded.height);
  }
}

std::shared_ptr<orxrender::Asset> ImageMetaData::ResolveAsset() {
  auto asset = std::make_shared<orxrender::ImageAsset>(path_, kNoNetworkId);
  if (!asset->Parse(kImageParseOptions)) {
    LLOG(VERBOSE) << "Failed to parse image asset: " << path_;
    return nullptr;
  }
  // Runs only after a successful parse, so a failed file leaves the optional fields of assetInfo_
  // as they were created.
  asset->GetAssetInfo(*assetInfo_);
  return asset;
}

std::shared_ptr<orxrender::Asset> ImageMetaData::OpenCompanion() const {
  const std::string jpg = companionJpgPath(path_);
  if (jpg.empty() || !isExistingFile(jpg)) return nullptr;
  auto asset = std::make_shared<orxrender::ImageAsset>(jpg, kNoNetworkId);
  return asset->Parse(kImageParseOptions) ? asset : nullptr;
}

// The file's own "camera_type" key goes before the Exif model. The Exif text is read from the
// asset's path, which is the companion JPG once that has replaced a wide-angle DNG.
const orxrender::CorvanaCamera* ImageMetaData::ResolveCamera() const {
  if (!asset_) return nullptr;
  if (HasKey("camera_type")) return asset_->GetCamera();
  return cameraOfExifModel(ExifCameraModel(asset_->GetPath()));
}

bool ImageMetaData::IsDng() const { return isDngFile(path_); }

bool ImageMetaData::SupportsCameraAccessory() const {
  return mediaType_ && mediaType_->SupportsAccessory() && !IsWideAngle();
}

bool ImageMetaData::SupportsClearix() const {
  // The recording mode is tested last because it parses the companion file; other photos never get
  // that far.
  return IsDng() && IsWideAngle() && GetCompanionRecordingMode() == 3;
}

// A Heron2 DNG also needs the file of the same name with the extension "corp". Wide-angle HeronR
// photos are refused before a stabilizer is looked up.
bool ImageMetaData::SupportsStabilization() const {
  if (camera_ == &kHeron2Camera && IsDng()) {
    if (!isExistingFile(replaceExtension(path_, "corp"))) return false;
  } else if (camera_ == &kHeronRCamera && IsWideAngle()) {
    return false;
  }
  return HasStabilizer();
}

std::shared_ptr<MediaType> ImageMetaData::ResolveWideAngleMediaType() const {
  if (!IsWideAngle()) return MediaType::FromCode(1);
  return MediaType::FromCode(IsDng() ? 2 : 4);
}

// Gives the same results as the base method; only the log level for a missing project is lower.
Angle ImageMetaData::GetOriginalVerticalFov(const std::shared_ptr<IProjectSettings>& project) const {
  if (!project) {
    LLOG(VERBOSE) << "Should not reach here, fov is incorrect, use 0.5 for vertical by default~~~~";
    return Angle{0.5, 0};
  }
  return CorvaMetaData::GetOriginalVerticalFov(project);
}

int32_t ImageMetaData::GetCompanionRecordingMode() const {
  const auto companion = OpenCompanion();
  orxrender::AssetInfo info;
  // The same value that the base class returns for an unknown mode, so callers can compare the two
  // alike.
  if (!companion || !companion->GetAssetInfo(info) || !info.subMediaType) return 0xFFFF;
  return *info.subMediaType;
}

int32_t ImageMetaData::GetCompanionFovType() const {
  const auto companion = OpenCompanion();
  if (!companion || !companion->HasExtraMetadata("fov_type", orxrender::ExtraMetadata)) return 1;
  // The same translation as in CorvaMetaData::GetFovType; both must change together, or a DNG and
  // its JPG would report different types.
  switch (companion->GetExtraMetadata("fov_type").As<uint32_t>()) {
    case 2: return 2;
    case 3: return 0;
    case 4: return 3;
    default: return 1;
  }
}

std::string ImageMetaData::GetCompanionFirmwareVersion() const {
  const auto companion = OpenCompanion();
  if (!companion || !companion->HasExtraMetadata("fw_version", orxrender::ExtraMetadata)) return {};
  const std::string text = companion->GetExtraMetadata("fw_version").ToString();
  // Needed before the next line, since substr(1) throws on an empty string.
  if (text.empty()) return {};
  const std::string rest = text.substr(1);
  // Drops the first character and cuts at the first underscore: "v1.2.3_b4" gives "1.2.3". Without
  // an underscore the whole rest is kept, because find then returns npos.
  return rest.substr(0, rest.find('_'));
}

// The lock is held while the file is developed, so two callers do not do the work twice. A failure
// leaves the member null and is tried again on the next call.
std::shared_ptr<cv::cuda::GpuMat> ImageMetaData::GetDngImage() {
  std::lock_guard<std::mutex> lock(imageMutex_);
  if (!dngImage_) dngImage_ = Upload(DngUtility::loadDngAsSimpleRgb(path_));
  return dngImage_;
}

// Shares the lock with GetDngImage, so a long enhancement also holds up callers who want the plain
// picture.
std::shared_ptr<cv::cuda::GpuMat> ImageMetaData::GetClearixImage() {
  std::lock_guard<std::mutex> lock(imageMutex_);
  if (!clearixImage_)
    clearixImage_ = Upload(DngUtility::processAiRaw(path_, AppDataPath("/data/lut/577wide.ilut"),
                                                    AppDataPath("/data/raw_denoise/raw_denoise_17ef97fd.mnn")));
  return clearixImage_;
}

// Takes no lock itself: both getters lock imageMutex_, and a std::mutex must not be locked twice
// by one thread. Without a project or its preferences the plain picture is returned.
std::shared_ptr<cv::cuda::GpuMat> ImageMetaData::GetRawImage(const std::shared_ptr<IProjectSettings>& project) {
  const auto prefs = project ? project->stitchingPrefs() : nullptr;
  if (prefs && prefs->ai_raw) {
    // The enhancer may give nothing (it is not in every build): then the
    // plainly developed picture is shown.
    if (auto enhanced = GetClearixImage()) return enhanced;
  }
  return GetDngImage();
}

}  // namespace atelier
