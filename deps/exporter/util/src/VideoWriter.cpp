/*
 * Builds the settings of an export's H.264 video, AAC audio and MP4 or MOV container from the
 * configuration and drives the media writer with them. Inputs are added first, StartWriting hands
 * them to a new writer, samples follow, and FinishWriting or DiscardWriting ends it. The presence
 * of writer_ is the state these calls share: it is set only between a successful start and the
 * end, and without it video samples are refused while finishing and discarding do nothing.
 */
#include "exporter/util/VideoWriter.h"

#include <algorithm>
#include <cctype>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/frame.h>
}

#include "exporter/ExporterErrors.h"
#include "llog/llog.h"

namespace cor {

namespace {

using K = InputSettingKey;

constexpr const char* kDefaultSoftwarePreset = "veryfast";

// The H.264 levels' limits: level_idc, macroblocks per second, macroblocks
// per frame.
struct H264Level {
  int32_t idc;
  int64_t mbPerSecond;
  int64_t mbPerFrame;
};
// Must stay in ascending order: H264LevelFor returns the first row that fits as the smallest
// level.
constexpr H264Level kH264Levels[] = {
    {10, 1485, 99},       {11, 3000, 396},      {12, 6000, 396},      {13, 11880, 396},
    {20, 11880, 396},     {21, 19800, 792},     {22, 20250, 1620},    {30, 40500, 1620},
    {31, 108000, 3600},   {32, 216000, 5120},   {40, 245760, 8192},   {41, 245760, 8192},
    {42, 522240, 8704},   {50, 589824, 22080},  {51, 983040, 36864},  {52, 2073600, 36864},
    {60, 4177920, 139264}, {61, 8355840, 139264}, {62, 16711680, 139264},
};

}  // namespace

// Sides are rounded up to whole macroblocks of 16 pixels. 1920 x 1080 is 120 x 68 = 8160 a frame;
// at 30 fps that is 244800 a second and fits level 41, at 60 fps 489600 and needs 42.
int32_t H264LevelFor(int32_t width, int32_t height, const AVRational& frameRate, int32_t floor) {
  const int64_t across = (std::max<int64_t>(width, 1) + 15) / 16;
  const int64_t down = (std::max<int64_t>(height, 1) + 15) / 16;
  const int64_t perFrame = across * down;
  // Macroblocks per second, rounded up: a rate of 30000/1001 needs what 30 does not quite.
  const int64_t num = frameRate.num > 0 && frameRate.den > 0 ? frameRate.num : 30;
  const int64_t den = frameRate.num > 0 && frameRate.den > 0 ? frameRate.den : 1;
  const int64_t perSecond = (perFrame * num + den - 1) / den;
  for (const H264Level& l : kH264Levels) {
    if (l.idc < floor) continue;
    // Neither side may exceed the square root of eight frames' macroblocks.
    const int64_t side = 8 * l.mbPerFrame;
    if (perFrame <= l.mbPerFrame && perSecond <= l.mbPerSecond && across * across <= side && down * down <= side)
      return l.idc;
  }
  return 0;
}

std::pair<int32_t, int32_t> EncodableFrameSize(int32_t width, int32_t height) {
  // Clearing the lowest bit turns 405 into 404. A side below 2 is left alone, since 1 would become
  // 0.
  const auto even = [](int32_t side) { return side >= 2 ? side & ~1 : side; };
  return {even(width), even(height)};
}

std::string UnencodableSizeCause(int32_t width, int32_t height) {
  const auto [w, h] = EncodableFrameSize(width, height);
  // Compares with EncodableFrameSize instead of testing for odd sides here, so the message and the
  // proposed size cannot disagree.
  if (w == width && h == height) return {};
  return "the size " + std::to_string(width) + " x " + std::to_string(height) +
         " is odd: the video encoder takes even sizes only, " + std::to_string(w) + " x " + std::to_string(h) +
         " is the nearest";
}

std::string UnstitchableSizeCause(int32_t width, int32_t height) {
  constexpr int32_t kLeastStitchedSide = 4;
  if (width >= kLeastStitchedSide && height >= kLeastStitchedSide) return {};
  return "the size " + std::to_string(width) + " x " + std::to_string(height) +
         " is too small for a stitched panorama: its blend takes " + std::to_string(kLeastStitchedSide) + " x " +
         std::to_string(kLeastStitchedSide) + " at the least";
}

InputSettings ExportVideoSettings(const ExporterInfo& info, int32_t pixelFormat, bool hardware,
                                  const AVRational& timeBase, const AVRational& frameRate) {
  InputSettings s;
  SetSetting<K::kCodecID>(s, AV_CODEC_ID_H264);
  SetSetting<K::kVideoWidth>(s, info.width);
  SetSetting<K::kVideoHeight>(s, info.height);
  // The software encoders take their rate in whole kilobits a second
  // (libx264 refuses a rate that comes to none): a rate worked out from a
  // small size (33 b/s at 2 x 2) is raised to the least they take. 0 stays
  // the encoder's own choice.
  constexpr int32_t kLeastVideoBitrate = 1000;
  SetSetting<K::kVideoBitrate>(s, info.bitrate > 0 ? std::max(info.bitrate, kLeastVideoBitrate) : info.bitrate);
  // May run twice: the later call replaces the level of the earlier one, and erasing makes sure
  // that no level remains when none fits. 3840 x 2160 at 30 fps gets 51 with either floor, 1920 x
  // 1080 gets 41 or 50.
  const auto setLevel = [&](int32_t floor) {
    const int32_t level = H264LevelFor(info.width, info.height, frameRate, floor);
    if (level > 0)
      SetSetting<K::kVideoLevel>(s, level);
    else
      s.erase(K::kVideoLevel);
  };
  setLevel(41);
  SetSetting<K::kVideoGopSize>(s, info.fps);  // one key frame a second
  SetSetting<K::kEnableVideoHwaccel>(s, hardware);
  SetSetting<K::kVideoThreads>(s, 0);
  SetSetting<K::kTimebase>(s, timeBase);
  SetSetting<K::kOutStreamTimebase>(s, timeBase);
  SetSetting<K::kVideoFramerate>(s, frameRate);
  // These values have to agree with the tags TagExportFrame puts on each frame; for other
  // standards both leave the colour alone.
  if (info.colorStandard == 1 || info.colorStandard == 2) {
    SetSetting<K::kVideoColorRange>(s, AVCOL_RANGE_MPEG);
    SetSetting<K::kVideoColorSpace>(s, std::string(info.colorStandard == 1 ? "bt.601" : "bt.709"));
  }
  SetSetting<K::kVideoPixelFormat>(s, static_cast<AVPixelFormat>(pixelFormat));
  // The high profile and its level floor of 50 apply to the software encoder only; otherwise a
  // VideoToolbox compatibility setting is made instead, and the level stays the one chosen with
  // floor 41.
  if (info.highProfile) {
    if (info.softwareEncoder) {
      SetSetting<K::kVideoProfile>(s, std::string("high"));
      setLevel(50);
    } else {
      SetSetting<K::kForceVideotoolbox4KAlbumCompatible>(s, true);
    }
  }
  if (info.softwareEncoder)
    SetSetting<K::kVideoPreset>(s, info.presetOverride ? *info.presetOverride
                                                       : std::string(kDefaultSoftwarePreset));
  if (info.spherical) {
    SetSetting<K::kSphericalProjection>(s, std::string("equirectangular"));
    SetSetting<K::kStereoType>(s, std::string("mono"));
  }
  return s;
}

InputSettings ExportAudioSettings(int32_t sampleFormat, int32_t sampleRate, uint64_t channelLayout,
                                  int32_t bitrate, const AVRational& timeBase) {
  InputSettings s;
  SetSetting<K::kCodecID>(s, AV_CODEC_ID_AAC);
  SetSetting<K::kAudioSampleFormat>(s, static_cast<AVSampleFormat>(sampleFormat));
  SetSetting<K::kAudioSampleRate>(s, sampleRate);
  SetSetting<K::kAudioChannelLayout>(s, channelLayout);
  SetSetting<K::kAudioBitrate>(s, bitrate);
  SetSetting<K::kTimebase>(s, timeBase);
  return s;
}

InputSettings ExportContainerSettings(const ExporterInfo& info) {
  MetadataPairs metadata;
  if (info.metadataMake) metadata["make"] = *info.metadataMake;
  if (info.metadataModel) metadata["model"] = *info.metadataModel;
  if (info.metadataComment) metadata["comment"] = *info.metadataComment;
  InputSettings s;
  // The metadata entry exists only when at least one value is given, while the fragmentation entry
  // is set in either case, so a hook can count on finding it.
  if (!metadata.empty()) SetSetting<K::kMetadata>(s, metadata);
  SetSetting<K::kOutputFragmentedMp4>(s, info.containerFlag == 1);
  return s;
}

// Changes the frame in place, so whoever else holds it sees the new tags. A standard other than 1
// or 2 keeps the tags it came with.
void TagExportFrame(AVFrame& frame, int32_t colorStandard) {
  if (colorStandard == 1) {
    frame.color_range = AVCOL_RANGE_MPEG;
    frame.color_primaries = AVCOL_PRI_SMPTE170M;
    frame.color_trc = AVCOL_TRC_SMPTE170M;
    frame.colorspace = AVCOL_SPC_SMPTE170M;
  } else if (colorStandard == 2) {
    frame.color_range = AVCOL_RANGE_MPEG;
    frame.color_primaries = AVCOL_PRI_BT709;
    frame.color_trc = AVCOL_TRC_BT709;
    frame.colorspace = AVCOL_SPC_BT709;
  }
}

const char* ExportContainerFormat(const std::string& destFile) {
  const size_t n = destFile.size();
  if (n >= 4) {
    std::string ext = destFile.substr(n - 4);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes of a non-ASCII file name can have where char is signed.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".mov") return "mov";
  }
  return "mp4";
}

VideoWriter::VideoWriter(std::shared_ptr<ExporterInfo> config) : config_(std::move(config)) {}

void VideoWriter::AddVideoInput(int32_t pixelFormat, bool hardware, const AVRational& timeBase,
                                const AVRational& frameRate) {
  videoSettings_ = ExportVideoSettings(*config_, pixelFormat, hardware, timeBase, frameRate);
  // The hook runs here, once, on the finished settings: one set after this call has no effect on
  // the input already made. Audio settings pass through no hook.
  if (videoSettingsHook_) videoSettingsHook_(videoSettings_);
  videoInput_ = std::make_shared<MediaAssetWriterFrameInput>(videoSettings_);
}

void VideoWriter::AddAudioInput(int32_t sampleFormat, int32_t sampleRate, uint64_t channelLayout,
                                int32_t bitrate, const AVRational& timeBase) {
  audioSettings_ = ExportAudioSettings(sampleFormat, sampleRate, channelLayout, bitrate, timeBase);
  audioInput_ = std::make_shared<MediaAssetWriterFrameInput>(audioSettings_);
}

std::shared_ptr<Error> VideoWriter::StartWriting() {
  containerSettings_ = ExportContainerSettings(*config_);
  if (writerSettingsHook_) writerSettingsHook_(containerSettings_);
  writer_ = std::make_shared<MediaAssetWriter>(config_->destFile, ExportContainerFormat(config_->destFile),
                                               containerSettings_);
  // Only inputs present now reach the writer, so both must be added before this call. One added
  // later would replace the member without being known to the writer.
  if (videoInput_) writer_->AddInput(videoInput_);
  if (audioInput_) writer_->AddInput(audioInput_);
  auto err = writer_->StartWriting();
  if (err) writer_.reset();  // nothing was started: nothing to finish
  return err;
}

std::shared_ptr<Error> VideoWriter::WriteVideoSample(const std::shared_ptr<MediaSample>& sample) {
  if (!writer_ || !videoInput_)
    return MakeError(AVERROR(EINVAL), kExporterErrorDomain, "writer not started");
  // A null sample or one without a frame is still passed to the input, but is neither tagged nor
  // counted. The count rises only after a successful append, as FinishWriting takes it as proof
  // that the video has content.
  const bool frame = sample && sample->GetFrame();
  if (frame) TagExportFrame(*sample->GetFrame(), config_->colorStandard);
  auto err = videoInput_->AppendSample(sample);
  if (!err && frame) videoFrames_.fetch_add(1);
  return err;
}

std::shared_ptr<Error> VideoWriter::WriteAudioSample(const std::shared_ptr<MediaSample>& sample) {
  // Tested before the writer, so a file without audio reports success even when nothing was
  // started.
  if (!audioInput_) return nullptr;
  if (!writer_) return MakeError(AVERROR(EINVAL), kExporterErrorDomain, "writer not started");
  return audioInput_->AppendSample(sample);
}

std::shared_ptr<Error> VideoWriter::FinishWriting() {
  if (!writer_) return nullptr;
  // Applies only when there is a video input; a file with audio alone is finished normally. The
  // result of discarding is dropped in favour of the error that names the cause.
  if (videoInput_ && videoFrames_.load() == 0) {
    // A video without a frame (a source whose samples could not be read):
    // no file of 0 s is left in place of the destination.
    DiscardWriting();
    return MakeError(AVERROR_INVALIDDATA, kExporterErrorDomain, "no video frame was written");
  }
  auto err = writer_->FinishWriting();
  // Released even when finishing failed, so a second call does nothing and returns success; the
  // error is reported once.
  writer_.reset();
  return err;
}

std::shared_ptr<Error> VideoWriter::DiscardWriting() {
  if (!writer_) return nullptr;
  auto err = writer_->DiscardWriting();
  // Later video samples are refused with "writer not started" until StartWriting succeeds again.
  writer_.reset();
  return err;
}

}  // namespace cor
