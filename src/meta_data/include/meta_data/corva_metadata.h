// The camera metadata of one footage file: its render-engine asset, camera
// model and lens, picture layout, stitching offsets and the yes/no questions
// the application asks before it offers a feature. Always owned by a shared
// pointer made by Create (normally through MetadataCache); queries never
// throw, and a missing or unparsable file gives an object without asset whose
// queries answer their defaults.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "meta_data/media_type.h"
#include "project/rendering/view_param.h"
#include "utilities/presets.h"

namespace orxrender {
class Asset;
class CorvanaCamera;
class VideoAsset;
struct AssetInfo;
}  // namespace orxrender

namespace atelier {

class SourceGroup;
class IProjectSettings;
class VideoMetaData;
class ImageMetaData;

struct DisplaySize {
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const DisplaySize&) const = default;
};

class CorvaMetaData {
 public:
  using OffsetCallback = std::function<void(int)>;

  // VideoMetaData for an existing file with a video name, ImageMetaData for
  // everything else (missing files too).
  static std::shared_ptr<CorvaMetaData> Create(std::string path);

  CorvaMetaData(const CorvaMetaData&) = delete;
  CorvaMetaData& operator=(const CorvaMetaData&) = delete;

  // ---- the variants' rules
  virtual bool SupportsCameraAccessory() const = 0;
  virtual bool IsExportable() const = 0;
  virtual bool SupportsScreenCapture() const = 0;
  virtual bool IsRegularVideo() const = 0;
  virtual bool HasAudioTrack() const = 0;
  virtual bool SupportsClearix() const = 0;
  virtual bool SupportsStabilization() const = 0;
  virtual bool IsVideo() const = 0;
  virtual bool IsDng() const = 0;
  virtual std::shared_ptr<ImageMetaData> ToImageMetaData();
  virtual std::shared_ptr<VideoMetaData> ToVideoMetaData();
  virtual std::shared_ptr<MediaType> ResolveWideAngleMediaType() const = 0;
  virtual int32_t GetCompanionFovType() const;
  // The default view of the footage in a project (angles in radians); the
  // camera's presets, or for wide-angle HeronR footage the view table's.
  // Without a project: the general defaults.
  virtual ViewParams GetDefaultViewParam(const std::shared_ptr<IProjectSettings>& project) const;
  // The vertical angle the footage covers in the project's view; 0.5 radians
  // with a log line without a project.
  virtual Angle GetOriginalVerticalFov(const std::shared_ptr<IProjectSettings>& project) const;

  // ---- metadata queries
  bool HasOffset() const;
  bool HasStabilizer() const;
  bool HasSequenceStabilizer() const;
  std::string GetCameraType() const;
  std::string GetSerialNumber() const;
  std::string GetFirmwareVersion() const;
  bool IsBulletTime() const;
  bool IsSteadixOnline() const;
  int32_t GetLensType() const;
  bool IsWideAngle() const;
  bool IsLensType34() const { return GetLensType() == 34; }
  bool IsLensType35() const { return GetLensType() == 35; }
  int32_t GetFileAccessoryCode() const;
  bool IsFileAccessoryCode2() const { return GetFileAccessoryCode() == 2; }
  bool IsFileAccessoryCode3() const { return GetFileAccessoryCode() == 3; }
  bool IsFileAccessoryCode4() const { return GetFileAccessoryCode() == 4; }
  int32_t GetRecordingMode() const;
  bool IsPacewarpVideo() const { return GetRecordingMode() == 9; }
  int32_t GetThreeALevel() const;
  bool IsThreeALevelAbove500() const { return GetThreeALevel() > 500; }
  int32_t GetSweepTime() const;
  double ResolveSensorTier() const;
  void SetSweepTimeAndGyroDelay(double sweep, double delay);
  double GetSweepTimeValue() const;
  double GetGyroDelayTime() const;
  Angle GetOrientationAngle() const;
  int32_t GetFovType() const;
  bool IsCroppedWideAngleVideo() const;
  int64_t GetDurationMs() const;
  float GetFrameRate() const;
  double GetEffectiveFrameRate() const;
  bool IsPlainVideoUpTo90Fps() const;
  bool SupportsScenepick() const;
  bool IsSpherical() const;
  bool ShowsExportOptionGroup(int captureMode) const;
  bool ShowsExtraExportOption() const { return false; }
  std::shared_ptr<orxrender::AssetInfo> GetAssetInfo() const;
  std::shared_ptr<MediaType> GetMediaType() const { return mediaType_; }
  std::shared_ptr<SourceGroup> GetSourceGroup() const;
  void SetSourceGroup(std::shared_ptr<SourceGroup> group);
  bool IsVideoOrHasOffset() const { return IsVideo() || HasOffset(); }
  bool IsKnownCameraModel() const;
  int32_t GetCameraClass() const;
  bool IsVideoPath() const;
  bool HasResolutionSize() const;
  bool HasStreamLayoutHint() const;
  const orxrender::CorvanaCamera* GetAssetCamera() const;
  DisplaySize ComputeDisplaySize() const;
  DisplaySize GetDisplaySize() const { return displaySize_; }
  const std::string& GetPath() const { return path_; }
  std::shared_ptr<orxrender::Asset> GetAsset() const { return asset_; }
  const orxrender::CorvanaCamera* GetCamera() const { return camera_; }
  bool HasCameraType() const;
  // Every video; a photo with its camera type recorded.
  bool AllowsPreviewMode() const { return IsVideo() || HasCameraType(); }
  // A video that is not bullet time, of a 2:1 panoramic kind (panorama or
  // equirectangular) and not from a wide-angle lens; never a photo.
  bool AllowsReframingMode() const {
    const int code = mediaType_ ? mediaType_->GetCode() : -1;
    return IsVideo() && !IsBulletTime() && (code == 1 || code == 3) && !IsWideAngle();
  }
  // The media type's code.
  int SourceKind() const { return mediaType_ ? mediaType_->GetCode() : 4; }
  std::shared_ptr<ViewParam> GetWideAngleViewParam() const { return wideAngleViewParam_; }
  // The view a lens record gives (radians): the lens's vertical field of
  // view for the dewarp type and the stabilisation variant, the type's
  // default distance, fields of view 20 to 120 degrees and distances 0 to 1.
  // None without a lens record.
  std::optional<ViewParams> GetLensViewParam(int dewarpType, bool stabilization) const;

  // ---- offsets (one lock over the four texts and the callbacks)
  std::string GetInitialOffset() const;
  std::string GetStereoOffset() const;
  std::string GetProjectOffset() const;
  std::string GetStoredOffset() const;  // the current text
  void SetInitialOffset(std::string text);
  void SetStereoOffset(std::string text);
  void SetProjectOffset(std::string text);
  // The current offset for an accessory type (0 none).
  std::string GetOffset(int accessoryType) const;
  // Stores the text, then calls every callback with 0 (on a copy of the list,
  // outside the lock).
  void SetOffset(std::string text);
  // Ignores an empty callable and one of the same callable type and owner as
  // a registered one. The overloads without owner use no owner.
  void AddOffsetChangedCallback(OffsetCallback cb);
  void AddOffsetChangedCallback(const void* owner, OffsetCallback cb);
  // Removes every callback of the owner whose callable has cb's type.
  void RemoveOffsetChangedCallback(const OffsetCallback& cb);
  void RemoveOffsetChangedCallback(const void* owner, const OffsetCallback& cb);
  void ClearOffsetChangedCallbacks();
  size_t OffsetChangedCallbackCount() const;
  std::vector<std::shared_ptr<AccessoryOption>> GetAccessoryTypes() const;

  std::string ConvertOffsetForAccessory(const std::string& text, int accessoryType) const;
  std::string ConvertOffsetToRawLens(const std::string& text, int direction) const;

 protected:
  explicit CorvaMetaData(std::string path);
  ~CorvaMetaData() = default;

  void LoadOffsets();
  std::string ResolveOffsetText() const;
  // The size the picture is shown at; without `turnedByPosture`, the size
  // of the frame as the camera recorded it, before its posture's quarter
  // turn (the frame its lens view belongs to).
  DisplaySize ResolveDisplaySize(int width, int height, bool turnedByPosture = true) const;
  DisplaySize ResolveWideAngleOutputSize(int width, int height) const;
  bool IsSideways() const;
  std::shared_ptr<MediaType> ResolveMediaType() const;
  std::shared_ptr<MediaType> ResolveNativeMediaType() const;
  std::shared_ptr<MediaType> ResolveForeignMediaType() const;
  // Whether the HeronR wide-angle view rules apply (photos: DNGs only).
  virtual bool UsesWideAngleView() const;
  bool HasKey(const std::string& key) const;
  std::string KeyBytes(const std::string& key) const;
  orxrender::VideoAsset* VideoAssetOf() const;

  std::shared_ptr<orxrender::Asset> asset_;
  std::shared_ptr<orxrender::AssetInfo> assetInfo_;
  std::string path_;
  DisplaySize displaySize_;
  const orxrender::CorvanaCamera* camera_ = nullptr;
  std::shared_ptr<ViewParam> wideAngleViewParam_;
  std::shared_ptr<MediaType> mediaType_;

 private:
  struct Callback {
    const void* owner = nullptr;
    OffsetCallback fn;
  };
  mutable std::mutex mutex_;  // the offsets, the callbacks and the source group
  std::shared_ptr<SourceGroup> sourceGroup_;
  std::string initialOffset_;
  std::string stereoOffset_;
  std::string projectOffset_;
  std::string offset_;
  std::vector<Callback> offsetChangedCallbacks_;

  friend class VideoMetaData;
  friend class ImageMetaData;
};

}  // namespace atelier
