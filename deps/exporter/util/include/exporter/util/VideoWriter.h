// The output file of an export: the export configuration turned into the
// settings of the media writer and of its video and audio inputs, two hooks
// that may edit them, and the samples passed on in presentation order.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

extern "C" {
#include <libavutil/rational.h>
}

#include "av_toolbox/error.h"
#include "av_toolbox/media_sample.h"
#include "editor2/writer/media_asset_writer.h"
#include "exporter/Exporter.h"

namespace cor {

// The smallest H.264 level (level_idc: 10 for 1.0 ... 62 for 6.2) that
// admits frames of width x height at the given rate (macroblocks per frame,
// per second and along each side), and no lower than `floor`; 0 when no
// level admits them.
int32_t H264LevelFor(int32_t width, int32_t height, const AVRational& frameRate, int32_t floor = 0);

// The frame size nearest width x height that the video encoders take (their
// 4:2:0 and 4:2:2 pictures halve the chroma across, H.264 and HEVC down too):
// each odd side of 3 or more one pixel less. A 720 x 405 clip is exported at
// 720 x 404.
std::pair<int32_t, int32_t> EncodableFrameSize(int32_t width, int32_t height);
// Why an export of width x height cannot be encoded, in words that name the
// size and the nearest one that can ("the size 720 x 405 is odd: the video
// encoder takes even sizes only, 720 x 404 is the nearest"); empty for a
// size the encoders take.
std::string UnencodableSizeCause(int32_t width, int32_t height);
// Why a stitched panorama cannot be exported at width x height, in words
// that name the size and the least one ("the size 2 x 2 is too small for a
// stitched panorama: its blend takes 4 x 4 at the least"): the blenders draw
// the chroma at half the size and take two rows of it at the least. Empty
// for a size they draw.
std::string UnstitchableSizeCause(int32_t width, int32_t height);

// The settings the configuration gives, before any hook. The H.264 level is
// 4.1 (5.0 for the software encoder's high profile), or the level the frame
// size and rate need where that is higher; none (the encoder's choice) when
// no level admits them.
InputSettings ExportVideoSettings(const ExporterInfo& info, int32_t pixelFormat, bool hardware,
                                  const AVRational& timeBase, const AVRational& frameRate);
InputSettings ExportAudioSettings(int32_t sampleFormat, int32_t sampleRate, uint64_t channelLayout,
                                  int32_t bitrate, const AVRational& timeBase);
InputSettings ExportContainerSettings(const ExporterInfo& info);
// The container of a destination: "mov" for a ".mov" file (any case),
// otherwise "mp4".
const char* ExportContainerFormat(const std::string& destFile);
// Colour tags of a written frame for the configuration's colour standard
// (1 limited-range SMPTE 170M, 2 limited-range BT.709, others none).
void TagExportFrame(AVFrame& frame, int32_t colorStandard);

class VideoWriter {
 public:
  using SettingsHook = std::function<void(InputSettings&)>;

  explicit VideoWriter(std::shared_ptr<ExporterInfo> config);

  void SetVideoSettingsHook(SettingsHook hook) { videoSettingsHook_ = std::move(hook); }
  void SetWriterSettingsHook(SettingsHook hook) { writerSettingsHook_ = std::move(hook); }
  void AddVideoInput(int32_t pixelFormat, bool hardware, const AVRational& timeBase,
                     const AVRational& frameRate);
  void AddAudioInput(int32_t sampleFormat, int32_t sampleRate, uint64_t channelLayout,
                     int32_t bitrate, const AVRational& timeBase);
  // Opens destFile (written beside it until finished); the inputs' and the
  // container's first failure.
  std::shared_ptr<Error> StartWriting();
  std::shared_ptr<Error> WriteVideoSample(const std::shared_ptr<MediaSample>& sample);
  // Success without doing anything when the file has no audio.
  std::shared_ptr<Error> WriteAudioSample(const std::shared_ptr<MediaSample>& sample);
  // Completes the file and moves it into place; a video input that was given
  // no frame is an error, and the destination is left as it was.
  std::shared_ptr<Error> FinishWriting();
  int64_t VideoFramesWritten() const { return videoFrames_.load(); }
  // Ends without a file: the destination is left as it was.
  std::shared_ptr<Error> DiscardWriting();

  // The maps the inputs and the writer were made from (after the hooks).
  const InputSettings& VideoSettings() const { return videoSettings_; }
  const InputSettings& AudioSettings() const { return audioSettings_; }
  const InputSettings& ContainerSettings() const { return containerSettings_; }

 private:
  std::shared_ptr<ExporterInfo> config_;
  std::shared_ptr<MediaAssetWriter> writer_;
  std::shared_ptr<MediaAssetWriterFrameInput> videoInput_;
  std::shared_ptr<MediaAssetWriterFrameInput> audioInput_;
  SettingsHook videoSettingsHook_;
  SettingsHook writerSettingsHook_;
  InputSettings videoSettings_;
  InputSettings audioSettings_;
  InputSettings containerSettings_;
  std::atomic<int64_t> videoFrames_{0};
};

}  // namespace cor
