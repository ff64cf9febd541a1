// orxrender::VideoAsset: the asset of a video file (a camera video with its
// metadata trailer, a plain MP4 or MOV, a motion-JPEG file of an older
// camera), local or at an http(s) address. The container is described once
// by the media toolbox; the camera questions go to the inner extra-info
// asset, or, for the oldest camera's files without a trailer, to the
// metadata found in the "description" tag or the first subtitle packet.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Source/ForwardingAsset.h"
#include "Source/MediaUri.h"
#include "extra_info/metadata.h"

namespace cor {
class MediaAsset;
struct MediaAssetTrack;
}  // namespace cor

namespace orxrender {

class VideoAsset : public ForwardingAsset {
 public:
  VideoAsset(const std::string& address, int64_t networkId);
  ~VideoAsset() override;
  VideoAsset(const VideoAsset&) = delete;
  VideoAsset& operator=(const VideoAsset&) = delete;

#define ORXRENDER_VIDEO_ASSET_DECLARE(result, name, params, args, qual, kind, fallback) \
  ORXRENDER_ASSET_IF_OWN_##kind(result name params qual override;)
  ORXRENDER_ASSET_OPERATIONS(ORXRENDER_VIDEO_ASSET_DECLARE)
#undef ORXRENDER_VIDEO_ASSET_DECLARE

  double GetFrameRate() const;
  double GetDuration() const;  // seconds
  std::string GetContainerTag(const std::string& key) const;
  double GetBitRate() const;
  bool HasVideoTrack() const { return videoTrack_ != nullptr; }
  bool HasAudioTrack() const { return audioTrack_ != nullptr; }
  // The clockwise turn (degrees, [0, 360)) a player gives the video track's
  // pictures, from its display matrix; 0 without a video track.
  double GetVideoRotation() const;
  int32_t GetVideoCodecId() const;
  int32_t GetAudioCodecId() const;
  std::string GetVideoCodecName() const;
  std::string GetAudioCodecName() const;
  double GetVideoBitRate() const;
  double GetAudioBitRate() const;
  double GetAudioDuration() const;  // seconds
  int32_t GetAudioChannels() const;
  uint64_t GetAudioChannelLayout() const;
  int32_t GetAudioSampleRate() const;
  bool GetProjection(int32_t* projection) const;
  bool GetStereoMode(int32_t* stereoMode) const;
  bool GetProjectionName(std::string& name) const;
  bool GetStereoModeName(std::string& name) const;

 protected:
  ExtraInfoAsset* ForwardTarget() const override { return extraInfo_.get(); }
  void ReportNoExtraInfo(const char* operation) const override;

 private:
  void ReadDescriptionOffset();
  void ReadFirstSubtitlePacket(cor::MediaAsset& media);
  int64_t CountMjpegFrames() const;

  uint32_t readOptions_ = 0;
  MediaUri uri_;
  mutable std::optional<double> mjpegDuration_;
  std::shared_ptr<cor::MediaAssetTrack> videoTrack_;
  std::shared_ptr<cor::MediaAssetTrack> audioTrack_;
  std::unique_ptr<ExtraInfoAsset> extraInfo_;
  std::unique_ptr<extra_info::MetadataContainer> cameraMetadata_;
  bool demuxed_ = false;
  bool rawJpegStream_ = false;  // a bare JPEG stream, timed by its frame count
  std::map<std::string, std::string> tags_;
  int64_t bitRate_ = 0;
  int64_t networkId_;
};

}  // namespace orxrender
