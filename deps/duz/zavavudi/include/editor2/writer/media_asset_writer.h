// cor::MediaAssetWriter: one output file (container settings, an ordered list
// of inputs, the muxer); cor::MediaAssetWriterFrameInput: one stream of it,
// fed with raw frames that its own FFmpegEncoder turns into packets;
// cor::MediaAssetWriterPacketInput: a stream fed with packets that are coded
// already (a copied track, camera-motion records).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "av_toolbox/any.h"
#include "av_toolbox/error.h"
#include "av_toolbox/media_sample.h"
#include "av_toolbox/muxer.h"
#include "av_toolbox/setting_keys.h"
#include "editor2/codec/ffmpeg_encoder.h"

namespace cor {

using WriterSettings = std::map<InputSettingKey, any>;

class AbstractMediaAssetWriterInput {
 public:
  virtual std::shared_ptr<Error> Init(const std::shared_ptr<Muxer>& muxer) = 0;
  virtual std::shared_ptr<Error> Finish() = 0;
  virtual ~AbstractMediaAssetWriterInput() = default;
};

class MediaAssetWriterFrameInput : public AbstractMediaAssetWriterInput {
 public:
  explicit MediaAssetWriterFrameInput(const WriterSettings& settings);
  std::shared_ptr<Error> Init(const std::shared_ptr<Muxer>& muxer) override;
  std::shared_ptr<Error> Finish() override;
  std::shared_ptr<Error> AppendSample(const std::shared_ptr<MediaSample>& sample);

  std::shared_ptr<FFmpegEncoder> encoder() const { return encoder_; }
  int stream_index() const { return streamIndex_; }
  int frames_every_fragment() const { return framesPerFragment_; }

 private:
  void ParseSetting(InputSettingKey key, const any& value);
  std::shared_ptr<Error> WritePackets(std::vector<std::shared_ptr<AVPacket>>& packets);

  std::shared_ptr<FFmpegEncoder> encoder_;
  WriterSettings inputSettings_;
  std::shared_ptr<Muxer> muxer_;
  std::shared_ptr<AVStream> stream_;
  int32_t streamIndex_ = -1;
  AVRational timeBase_{0, 1};
  int64_t appendedFrames_ = 0;
  int32_t framesPerFragment_ = 0;
  int32_t framesEveryFragmentSetting_ = 0;
  std::string sphericalProjection_;
  std::string stereoType_;
};

class MediaAssetWriterPacketInput : public AbstractMediaAssetWriterInput {
 public:
  // The stream's codec parameters (copied, codec tag included) and the time
  // base of the packets' timestamps.
  MediaAssetWriterPacketInput(const AVCodecParameters* parameters, AVRational time_base);
  ~MediaAssetWriterPacketInput() override;
  std::shared_ptr<Error> Init(const std::shared_ptr<Muxer>& muxer) override;
  std::shared_ptr<Error> Finish() override { return nullptr; }
  // Writes the packet (its timestamps are rescaled in place).
  std::shared_ptr<Error> AppendPacket(const std::shared_ptr<AVPacket>& packet);

  int stream_index() const { return streamIndex_; }

 private:
  AVCodecParameters* parameters_ = nullptr;
  AVRational timeBase_{0, 1};
  std::shared_ptr<Muxer> muxer_;
  int32_t streamIndex_ = -1;
};

class MediaAssetWriter {
 public:
  MediaAssetWriter(const std::string& url, const std::string& container_type,
                   const WriterSettings& settings);
  ~MediaAssetWriter();
  MediaAssetWriter(const MediaAssetWriter&) = delete;
  MediaAssetWriter& operator=(const MediaAssetWriter&) = delete;

  void AddInput(const std::shared_ptr<AbstractMediaAssetWriterInput>& input);
  std::shared_ptr<Error> StartWriting();
  std::shared_ptr<Error> FinishWriting();
  // Finishes without keeping the file: inputs flushed, the muxer discarded
  // (the file beside the destination removed, the destination untouched).
  std::shared_ptr<Error> DiscardWriting();
  void SetNetworkId(int64_t id);

  std::shared_ptr<Muxer> muxer() const { return muxer_; }

 private:
  void ParseSetting(InputSettingKey key, const any& value);

  std::string url_;
  WriterSettings settings_;
  std::vector<std::shared_ptr<AbstractMediaAssetWriterInput>> inputs_;
  bool writingFinished_ = true;
  std::shared_ptr<Muxer> muxer_;
};

// Whether an error is the destination's own (a folder that is not there or
// not a folder, no permission, a read-only or full disk, a name too long):
// no other encoder or setting makes such a file writable.
bool IsDestinationError(const Error& error);

}  // namespace cor
