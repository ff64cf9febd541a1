/*
 * Gathers what is known about a video from up to three places: the metadata trailer, the tracks
 * and tags found by the demuxer, and, for files without a trailer, a small container filled from a
 * tag or a subtitle packet. Parse reads the trailer first, because its start bounds the media and
 * its presence turns the third place off. The const getters pick among these places at call time,
 * so their answers change after Parse, CreateExtraInfo or Close. GetAssetInfo runs many of them
 * into one record. The one costly answer, the length of a bare JPEG stream, is counted on first
 * demand and kept until Close.
 */
#include "Source/VideoAsset.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avio.h>
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
}

#include "Base/CorvanaCamera.h"
#include "Source/AssetInfoFill.h"
#include "Source/AssetUtil.h"
#include "Source/ExtraInfoAsset.h"
#include "Source/MetadataReadings.h"
#include "Source/OffsetText.h"
#include "Stabilization/RawData.h"
#include "av_toolbox/av_demuxer.h"
#include "av_toolbox/demuxer.h"
#include "av_toolbox/ffmpeg_util.h"
#include "av_toolbox/media_asset.h"
#include "av_toolbox/mjpeg_demuxer.h"
#include "extra_info/kestrel_v1_serializer.h"
#include "llog/llog.h"

namespace orxrender {

namespace {

constexpr int kMjpegChunkBytes = 10240;
constexpr size_t kKestrelRecordBytes = 192;
// The smallest accepted packet is shorter than a record, so a record can end in zeros: a 160-byte
// packet gives 160 - 2 = 158 bytes and leaves 192 - 158 = 34 zero bytes.
constexpr int kKestrelMinPacketBytes = 160;

// Lowers the characters of text but not of suffix, so the suffix must be given in lower case:
// ".corv" matches "A.CORV", while ".CORV" would match nothing. The cast matters because tolower is
// undefined for negative char values.
bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char s, char t) { return std::tolower(static_cast<unsigned char>(t)) == s; });
}

// Rounds to the nearest whole millisecond, halves away from zero: 90045 ticks of 1/90000 s are
// 1000.5 ms and give 1001. Callers that divide by 1000 therefore get seconds in steps of a
// millisecond.
double ToMilliSeconds(int64_t duration, AVRational timeBase) {
  return static_cast<double>(av_rescale_q_rnd(duration, timeBase, AVRational{1, 1000}, AV_ROUND_NEAR_INF));
}

std::string CodecShortName(int codecId) {
  const AVCodecDescriptor* d = avcodec_descriptor_get(static_cast<AVCodecID>(codecId));
  return d && d->name ? std::string(d->name) : std::string();
}

// The name of a code 0..2; empty for any other code. Always true.
bool CodeName(int32_t code, const char* const (&names)[3], std::string& name) {
  name = code >= 0 && code < 3 ? names[code] : "";
  return true;
}

}  // namespace

VideoAsset::VideoAsset(const std::string& address, int64_t networkId)
    : uri_(address), networkId_(networkId) {}

// Defined here because deleting through unique_ptr needs the complete type of ExtraInfoAsset,
// which this file includes.
VideoAsset::~VideoAsset() {
  tags_.clear();
  cameraMetadata_.reset();
  extraInfo_.reset();
  audioTrack_.reset();
  videoTrack_.reset();
}

void VideoAsset::ReportNoExtraInfo(const char* operation) const {
  if (std::strcmp(operation, "SetExtraMetadata") == 0)
    LLOG(VERBOSE) << "ExtraInfoAsset is nullptr!";
  else
    LLOG(VERBOSE) << "AssetFile does not contain ExtraInfo!";
}

// The address exactly as given, with scheme and query, not the split uri_.path.
std::string VideoAsset::GetPath() const { return uri_.text; }

// ---- Parse -------------------------------------------------------------------

bool VideoAsset::Parse(int32_t options) {
  // Runs on each call that asks for ExtraMetadata, even if a trailer was read before. The old
  // inner asset goes first, so after a failed read extraInfo_ is null and not stale.
  if (options & ExtraMetadata) {
    auto inner = std::make_unique<ExtraInfoAsset>(uri_.text, networkId_);
    extraInfo_.reset();
    if (inner->Parse(kTrailerReadOptions)) extraInfo_ = std::move(inner);
    readOptions_ |= kTrailerReadOptions;
  }
  // The container is loaded once until Close clears the flag, and the flag is set before the
  // attempt, so a failed load is not repeated either. Ask for ExtraMetadata in the same call or an
  // earlier one: a trailer found later no longer bounds the media or stops the fallback readings.
  if ((options & MediaInfo) && !(readOptions_ & MediaInfo)) {
    readOptions_ |= MediaInfo;
    // A camera file's media ends where its trailer starts.
    cor::MediaAsset media(uri_.text, extraInfo_ ? std::max<int64_t>(0, extraInfo_->GetTrailerBase()) : 0);
    media.SetFastParse(true);
    // Load answers with an error object, so null means success. On failure the tracks and tags of
    // an earlier load stay as they were.
    if (std::shared_ptr<cor::Error> error = media.Load(networkId_)) {
      LLOG(VERBOSE) << "demuxer parse asset failed: " << *error;
    } else {
      videoTrack_.reset();
      audioTrack_.reset();
      for (const auto& track : media.GetTracks()) {
        // The first track of each kind wins; further video or audio tracks are ignored by the
        // getters below.
        if (!videoTrack_ && track->media_type == AVMEDIA_TYPE_VIDEO) videoTrack_ = track;
        if (!audioTrack_ && track->media_type == AVMEDIA_TYPE_AUDIO) audioTrack_ = track;
      }
      tags_ = media.GetMetadata();
      bitRate_ = media.GetBitRate();
      // Decided now because the demuxer goes away with the local media object; GetDuration later
      // has just this flag.
      rawJpegStream_ = media.demuxer() && cor::IsRawJpegStream(media.demuxer()->GetFormatContext());
      demuxed_ = true;
      // The order sets the priority: a usable subtitle record replaces the container that the
      // description tag may have filled.
      if (!extraInfo_) {
        ReadDescriptionOffset();
        ReadFirstSubtitlePacket(media);
      }
    }
  }
  // True when some source is known, including one from an earlier call, so it does not tell
  // whether this call's reading succeeded.
  return demuxed_ || extraInfo_ || cameraMetadata_;
}

// A non-empty description creates the container even when the text is no offset, so a non-null
// cameraMetadata_ does not mean that an offset was found; ask Contains.
void VideoAsset::ReadDescriptionOffset() {
  const auto it = tags_.find("description");
  if (it == tags_.end() || it->second.empty()) return;
  cameraMetadata_ = std::make_unique<extra_info::MetadataContainer>(nullptr);
  const std::string& text = it->second;
  extra_info::LegacyOffset offset;
  if (extra_info::IsLegacyOffset(text)) {
    cameraMetadata_->Set("offset", extra_info::MetadataValue(text));
  } else if (extra_info::ParseBase64LegacyOffset(text, offset)) {
    // The Base64 form is stored as plain offset text, so GetOffset can read both forms alike.
    cameraMetadata_->Set("offset", extra_info::MetadataValue(extra_info::FormatLegacyOffset(offset, 3)));
  }
}

void VideoAsset::ReadFirstSubtitlePacket(cor::MediaAsset& media) {
  const auto subtitles = media.GetTracksWithMediaType(AVMEDIA_TYPE_SUBTITLE);
  if (subtitles.empty()) return;
  const int index = subtitles.front()->stream_index;
  std::shared_ptr<AVPacket> packet;
  // Packets of other tracks are read and dropped until the first one of the subtitle track. A
  // track without packets makes this run to the end of the media, and then cameraMetadata_ is left
  // alone.
  for (;;) {
    std::shared_ptr<cor::MediaSample> sample;
    if (media.ReadPacket(sample) || !sample) return;
    packet = sample->GetPacket();
    if (packet && packet->stream_index == index) break;
  }
  if (packet->size < kKestrelMinPacketBytes) {
    LLOG(WARNING) << "first subtitle pkt size not correct";
    return;
  }
  LLOG(INFO) << "kestrel v1.";
  std::string record(kKestrelRecordBytes, '\0');
  // The size check above keeps this subtraction from wrapping around. The first two bytes of the
  // packet are not part of the record; a 300-byte packet offers 298 bytes, of which the first 192
  // are copied.
  const size_t available = static_cast<size_t>(packet->size) - 2;
  std::memcpy(record.data(), packet->data + 2, std::min(available, kKestrelRecordBytes));
  cameraMetadata_ =
      std::make_unique<extra_info::MetadataContainer>(std::make_shared<extra_info::KestrelV1VideoSerializer>());
  cameraMetadata_->Deserialize(record);
}

// ---- Asset information -------------------------------------------------------

bool VideoAsset::GetAssetInfo(AssetInfo& info) const {
  if (!demuxed_ && !extraInfo_ && !cameraMetadata_) return false;
  FillCameraAssetInfo(*this, extraInfo_.get(), info);
  info.bitRate = GetBitRate();
  info.videoBitRate = GetVideoBitRate();
  info.audioBitRate = GetAudioBitRate();
  info.audioDuration = GetAudioDuration();
  info.audioChannels = GetAudioChannels();
  info.audioChannelLayout = GetAudioChannelLayout();
  info.audioSampleRate = GetAudioSampleRate();
  info.audioCodecName = GetAudioCodecName();
  info.hasVideoTrack = HasVideoTrack();
  info.hasAudioTrack = HasAudioTrack();
  info.frameRate = GetFrameRate();
  info.duration = GetDuration();
  info.videoCodecName = GetVideoCodecName();
  // One variable serves both names. It is read only after its own call returned true, so a
  // projection name cannot slip into stereoMode. A code without a name still counts as true and
  // stores an empty text.
  std::string name;
  if (GetProjectionName(name)) info.projectionType = name;
  if (GetStereoModeName(name)) info.stereoMode = name;
  FillLensAssetInfo(*this, extraInfo_.get(), info);
  // A plain video can be plane content too, so the native-file test keeps it out of this branch.
  if (GetLensType() == 30 && IsPlaneContent() && IsCameraNativeFile())
    info.planeRotationDegree = AssetUtil::ResolveQUILLCameraSlowMotionVideoPlaneRotationDegree(this);
  FillGyroAssetInfo(*this, info);
  return true;
}

// Clearing readOptions_ lets the next Parse load the container again. The demuxed tracks, tags and
// bit rate stay until a successful load replaces them.
void VideoAsset::Close() {
  readOptions_ = 0;
  extraInfo_.reset();
  cameraMetadata_.reset();
  mjpegDuration_.reset();
}

void VideoAsset::CreateExtraInfo(int32_t version) {
  extraInfo_ = std::make_unique<ExtraInfoAsset>(uri_.text, networkId_);
  extraInfo_->CreateExtraInfoAndParse(version);
  readOptions_ |= kTrailerReadOptions;
}

// The pointer stays owned by this asset and may be null. It dies with Close, CreateExtraInfo or a
// Parse that asks for ExtraMetadata, so do not keep it across them.
ExtraInfoAsset* VideoAsset::GetExtraInfoAsset() { return extraInfo_.get(); }
const ExtraInfoAsset* VideoAsset::GetExtraInfoAsset() const { return extraInfo_.get(); }

// ---- Camera facts ------------------------------------------------------------

std::string VideoAsset::GetOffset() const {
  std::string text;
  if (extraInfo_) text = extraInfo_->GetOffset();
  // The fallback container's offset wins over the trailer's when both exist. Whichever is chosen
  // must then pass the validity check, or the answer is empty.
  if (cameraMetadata_ && cameraMetadata_->Contains("offset")) text = ReadText(cameraMetadata_->Get("offset"));
  if (ZedeVazurozaRer::Func::OffsetIsValid(text)) return text;
  LLOG(VERBOSE) << "Offset is invalid. offset:" << text;
  return std::string();
}

bool VideoAsset::IsCameraNativeFile() const {
  return EndsWithNoCase(uri_.path, ".corv") || !GetOffset().empty();
}

bool VideoAsset::IsEquirectangular() const {
  return videoTrack_ && videoTrack_->has_spherical && videoTrack_->spherical_projection == 0 &&
         !IsCameraNativeFile();
}

bool VideoAsset::IsZephyr180Mode() const {
  // The presence test comes first because the inner asset's GetExtraMetadata fails a fatal check
  // while it holds no metadata.
  return HasExtraMetadata("zephyr_status_mode", ExtraMetadata) &&
         ReadInt32(GetExtraMetadata("zephyr_status_mode")) == 1;
}

bool VideoAsset::IsBulletTime() const {
  if (!IsCameraNativeFile() || !extraInfo_) return false;
  if (extraInfo_->IsBulletTime()) return true;
  const CorvanaCamera* camera = GetCamera();
  if (camera == &kHeronCamera) return GetFrameRate() >= 90;
  // This camera falls back on the frame rate only when no sub_media_type is stored; a stored one
  // has already had its say in extraInfo_->IsBulletTime(). The camera above uses the rate in
  // either case.
  if (camera == &kHeron2Camera) {
    if (extraInfo_->HasExtraMetadata("sub_media_type", ExtraMetadata)) return false;
    return GetFrameRate() >= 90;
  }
  return false;
}

bool VideoAsset::IsPlaneContent() const {
  // For native files only this camera qualifies: 120 frames per second gives true, 60 gives false,
  // and bullet time gives false at any rate. Other files are plane unless they are
  // equirectangular.
  if (IsCameraNativeFile()) return GetCamera() == &kQuillCamera && !IsBulletTime() && GetFrameRate() >= 90;
  return !IsEquirectangular();
}

const CorvanaCamera* VideoAsset::GetCamera() const { return extraInfo_ ? extraInfo_->GetCamera() : nullptr; }

bool VideoAsset::IsVideo() const { return true; }

int32_t VideoAsset::GetWidth() const {
  if (videoTrack_) return videoTrack_->width;
  return extraInfo_ ? extraInfo_->GetWidth() : 0;
}

double VideoAsset::GetVideoRotation() const { return videoTrack_ ? videoTrack_->rotation : 0.0; }

int32_t VideoAsset::GetHeight() const {
  if (videoTrack_) return videoTrack_->height;
  return extraInfo_ ? extraInfo_->GetHeight() : 0;
}

bool VideoAsset::HasExtraMetadata(const std::string& key, int32_t options) const {
  if ((options & MediaInfo) && tags_.count(key)) return true;
  if (!(options & ExtraMetadata)) return false;
  if (extraInfo_ && extraInfo_->HasExtraMetadata(key, options)) return true;
  return cameraMetadata_ && cameraMetadata_->Contains(key);
}

void VideoAsset::RemoveExtraMetadata(const std::string& key, int32_t options) {
  if (options & MediaInfo) tags_.erase(key);
  if ((options & ExtraMetadata) && extraInfo_) extraInfo_->RemoveExtraMetadata(key, options);
}

// Returns a reference, hence the static empty value for a missing key. Container tags are not
// searched here, even when HasExtraMetadata found the key among them; use GetContainerTag for
// those.
const extra_info::MetadataValue& VideoAsset::GetExtraMetadata(const std::string& key) const {
  static const extra_info::MetadataValue kEmpty;
  if (extraInfo_) return extraInfo_->GetExtraMetadata(key);
  if (cameraMetadata_ && cameraMetadata_->Contains(key)) return cameraMetadata_->Get(key);
  return kEmpty;
}

// ---- Container facts ---------------------------------------------------------

double VideoAsset::GetFrameRate() const {
  if ((readOptions_ & MediaInfo) && !IsStaticTimelapse()) {
    if (!videoTrack_) return 0.0;
    const AVRational r = videoTrack_->frame_rate;
    // 30000/1001 gives about 29.97. A rate with a zero part reads as 1.0, which avoids a division
    // by zero.
    if (r.num != 0 && r.den != 0) return static_cast<double>(r.num) / r.den;
    return 1.0;
  }
  if (extraInfo_ && extraInfo_->HasExtraMetadata("frame_rate", ExtraMetadata))
    return static_cast<double>(extraInfo_->ReadMetadataInt("frame_rate", 0));
  return 0.0;
}

double VideoAsset::GetDuration() const {
  // A static timelapse is timed by its frames at 30 per second: 1800 frames last 60 seconds,
  // whatever the container says.
  if (extraInfo_ && extraInfo_->IsStaticTimelapse()) return extraInfo_->GetTotalFrames() / 30.0;
  if (!videoTrack_) return extraInfo_ ? extraInfo_->GetTotalTime() : 0.0;
  if (videoTrack_->codec_id != AV_CODEC_ID_MJPEG || !rawJpegStream_)
    return ToMilliSeconds(cor::TrackEnd(*videoTrack_), videoTrack_->time_base) / 1000.0;
  // A failed count is kept as well, as 0.0, so the file is not read again before Close.
  if (!mjpegDuration_) {
    cor::PerformanceTrackingObj timer("parse mjpeg frame count");
    mjpegDuration_ = static_cast<double>(CountMjpegFrames()) / 30.0;
  }
  return *mjpegDuration_;
}

int64_t VideoAsset::CountMjpegFrames() const {
  if (!uri_.scheme.empty() && uri_.scheme != "file")
    LLOG(WARNING) << "parse mjpeg frame count is slow for http url: " << uri_.text;
  AVDictionary* options = nullptr;
  av_dict_set_int(&options, "network_id", networkId_, 0);
  if (networkId_ != kNoNetworkId) LLOG(INFO) << "VideoAsset::mjpeg set network id " << networkId_;
  AVIOContext* io = nullptr;
  const int opened = avio_open2(&io, uri_.text.c_str(), AVIO_FLAG_READ, nullptr, &options);
  // avio_open2 leaves a dictionary of unused options behind, on failure too, so it is freed before
  // the result is looked at.
  av_dict_free(&options);
  if (opened < 0) {
    LLOG(VERBOSE) << "failed open: " << uri_.text << " " << cor::AVErrorToString(opened);
    return 0;
  }
  int64_t count = 0;
  {
    cor::CodecParser parser(AV_CODEC_ID_MJPEG);
    if (!parser.IsValid()) {
      LLOG(VERBOSE) << "failed open mjpeg parser to parse frame count";
    } else {
      // FFmpeg parsers may read past the end of their input, so the buffer carries zeroed padding
      // that avio_read is never allowed to fill.
      std::vector<uint8_t> chunk(kMjpegChunkBytes + AV_INPUT_BUFFER_PADDING_SIZE, 0);
      std::vector<std::shared_ptr<AVPacket>> packets;
      for (;;) {
        const int got = avio_read(io, chunk.data(), kMjpegChunkBytes);
        packets.clear();
        // At the end of the file the empty call flushes the last frame, which the parser holds
        // back until it sees what follows. That is why the loop ends after the packets are
        // counted. A read error takes the same path and keeps the count so far.
        const int r = got > 0 ? parser.Parse(chunk.data(), got, packets) : parser.Parse(nullptr, 0, packets);
        if (r < 0) {
          LLOG(VERBOSE) << "failed parse mjpeg file: " << cor::AVErrorToString(r);
          break;
        }
        count += static_cast<int64_t>(packets.size());
        if (got <= 0) break;
      }
    }
  }
  avio_closep(&io);
  return count;
}

std::string VideoAsset::GetContainerTag(const std::string& key) const {
  const auto it = tags_.find(key);
  return it == tags_.end() ? std::string() : it->second;
}

double VideoAsset::GetBitRate() const { return static_cast<double>(bitRate_); }

int32_t VideoAsset::GetVideoCodecId() const { return videoTrack_ ? videoTrack_->codec_id : 0; }
int32_t VideoAsset::GetAudioCodecId() const { return audioTrack_ ? audioTrack_->codec_id : 0; }

std::string VideoAsset::GetVideoCodecName() const {
  return videoTrack_ ? CodecShortName(videoTrack_->codec_id) : std::string();
}

std::string VideoAsset::GetAudioCodecName() const {
  return audioTrack_ ? CodecShortName(audioTrack_->codec_id) : std::string();
}

double VideoAsset::GetVideoBitRate() const {
  return videoTrack_ && videoTrack_->codecpar ? static_cast<double>(videoTrack_->codecpar->bit_rate) : 0.0;
}

double VideoAsset::GetAudioBitRate() const {
  return audioTrack_ && audioTrack_->codecpar ? static_cast<double>(audioTrack_->codecpar->bit_rate) : 0.0;
}

double VideoAsset::GetAudioDuration() const {
  return audioTrack_ ? ToMilliSeconds(audioTrack_->duration, audioTrack_->time_base) / 1000.0 : 0.0;
}

int32_t VideoAsset::GetAudioChannels() const {
  return audioTrack_ && audioTrack_->codecpar ? audioTrack_->codecpar->ch_layout.nb_channels : 0;
}

uint64_t VideoAsset::GetAudioChannelLayout() const { return audioTrack_ ? audioTrack_->channel_layout : 0; }

int32_t VideoAsset::GetAudioSampleRate() const { return audioTrack_ ? audioTrack_->sample_rate : 0; }

// projection may be null when just the presence matters; on false it is left untouched.
bool VideoAsset::GetProjection(int32_t* projection) const {
  if (!videoTrack_ || !videoTrack_->has_spherical) return false;
  if (projection) *projection = videoTrack_->spherical_projection;
  return true;
}

bool VideoAsset::GetStereoMode(int32_t* stereoMode) const {
  if (!videoTrack_ || !videoTrack_->has_stereo3d) return false;
  if (stereoMode) *stereoMode = videoTrack_->stereo3d_type;
  return true;
}

bool VideoAsset::GetProjectionName(std::string& name) const {
  static const char* const kNames[] = {"equirectangular", "cubemap", "tiled equirectangular"};
  int32_t code = -1;
  return GetProjection(&code) && CodeName(code, kNames, name);
}

bool VideoAsset::GetStereoModeName(std::string& name) const {
  static const char* const kNames[] = {"mono", "left-right", "top-bottom"};
  int32_t code = -1;
  return GetStereoMode(&code) && CodeName(code, kNames, name);
}

}  // namespace orxrender
