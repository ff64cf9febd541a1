// Reader outputs: the consumer's handle on one track of a pull reader. The
// base class hands out packets; the frame output decodes them.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>

#include "av_toolbox/any.h"
#include "av_toolbox/error.h"
#include "av_toolbox/filter_util.h"
#include "av_toolbox/media_asset.h"
#include "av_toolbox/media_sample.h"
#include "av_toolbox/setting_keys.h"
#include "editor2/codec/FFmpegDecoder.h"

namespace cor {

class IMediaAssetReader;

inline constexpr const char* kMediaAssetReaderOutputErrorDomain =
    "com.corvana.duz.MediaAssetReaderOutput";
inline constexpr const char* kMediaAssetReaderFrameOutputErrorDomain =
    "com.corvana.duz.MediaAssetReaderFrameOutput";

// Modes of NextSampleToTime.
enum NextSampleMode : int {
  kNextSampleAtOrAfterElseBefore = 0,
  kNextSampleAtOrAfterOnly = 1,
  kNextSampleBeforeElseAtOrAfter = 2,
  kNextSampleBeforeOnly = 3,
};

class MediaAssetReaderOutput {
 public:
  explicit MediaAssetReaderOutput(std::shared_ptr<MediaAssetTrack> track);
  virtual ~MediaAssetReaderOutput();

  virtual std::shared_ptr<Error> NextSample(std::shared_ptr<MediaSample>& sample);
  virtual bool IsEnd();
  virtual int GetFormat();
  virtual void Reset();
  virtual std::shared_ptr<Error> Open();

  std::shared_ptr<MediaAssetTrack> GetTrack() const { return track; }
  // Set by a reader when the output is attached; cleared when detached.
  void AttachReader(const std::weak_ptr<IMediaAssetReader>& r);
  void DetachReader();

 protected:
  bool IsReaderEnd();
  std::shared_ptr<Error> FeedPacket(std::vector<std::shared_ptr<MediaSample>>& batch);
  std::shared_ptr<Error> FeedAndDropPacketsForSample(int64_t target, bool acceptLaterKey,
                                                     bool* found, bool* dropped);
  std::shared_ptr<Error> NextSampleLocked(std::shared_ptr<MediaSample>& sample);

  std::shared_ptr<MediaAssetTrack> track;
  std::weak_ptr<IMediaAssetReader> reader;
  std::list<std::shared_ptr<MediaSample>> samples;
  std::mutex mutex;
  bool fed = false;
  // Packets kept before the one a timed request starts decoding from: an
  // audio decoder with overlapping transforms needs the previous packet to
  // produce a frame equal to that of an uninterrupted decode (and the first
  // packet of a stream carries the count of encoder priming samples the
  // decoder drops).
  int prerollPackets = 0;
};

class MediaAssetReaderFrameOutput : public MediaAssetReaderOutput {
 public:
  MediaAssetReaderFrameOutput(std::shared_ptr<MediaAssetTrack> track,
                              const std::map<OutputSettingKey, any>& settings,
                              std::function<void(const VideoDecoderInfo&)> callback);
  ~MediaAssetReaderFrameOutput() override;

  std::shared_ptr<Error> NextSample(std::shared_ptr<MediaSample>& sample) override;
  // True only when the track has ended and every decoded frame was handed out.
  bool IsEnd() override;
  int GetFormat() override;
  void Reset() override;
  std::shared_ptr<Error> Open() override;

  // target in the track's time base; mode: NextSampleMode.
  std::shared_ptr<Error> NextSampleToTime(int64_t target, int mode,
                                          std::shared_ptr<MediaSample>& sample);
  void Release();
  std::shared_ptr<HwaccelContext> GetHwaccelContext() const;
  // Diagnostics / tests: the decoder behind the output (null after Release).
  FFmpegDecoder* decoder_for_testing() const { return decoder.get(); }

 private:
  std::shared_ptr<Error> CheckPacketValidity(const std::shared_ptr<AVPacket>& packet);
  void PostProcess(const std::shared_ptr<MediaSample>& sample);

  std::unique_ptr<FFmpegDecoder> decoder;
  std::deque<std::shared_ptr<MediaSample>> frames;
  std::map<OutputSettingKey, any> settings;
  bool drained = false;
  // The read failure that ended the packets, handed out once the decoder
  // was drained.
  std::shared_ptr<Error> readError;
  bool opened = false;
  std::shared_ptr<Error> openError;
  bool isVideo = false;
  bool fixCudaColorRange = true;
  bool colorRangeLogged = false;
  bool keyFrameFromPacket = false;
  std::map<int64_t, bool> packetKeyFlags;
};

}  // namespace cor
