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
  // Lets a software decoder leave out the pictures the consumer does not
  // use. The frame handed out last (its pts `first`) is frame 0; a video
  // packet fed from then on whose frame is to come out as frame i (the
  // frames handed out or queued since frame 0 and those fed but not yet out
  // with an earlier time) is decoded only as far as other pictures need it
  // where need(i) is false: a picture no other one refers to then comes out
  // as a left-out frame in its place (IsLeftOutFrame: its time, no picture),
  // a reference picture as decoded. need is asked while the output feeds
  // the decoder, which it does only once every frame it decoded was handed
  // out. If a left-out frame comes out at another place than the one
  // foreseen, and that place is needed, NextSample fails ("... was left out
  // of decoding but is used"). A packet without a time ends the leaving
  // out; Reset and a null need end it too.
  void SetFrameNeed(std::function<bool(int64_t)> need, int64_t first);
  // The frames left out since SetFrameNeed.
  int64_t LeftOutFrames() const { return leftOutCount; }
  std::shared_ptr<HwaccelContext> GetHwaccelContext() const;
  // Diagnostics / tests: the decoder behind the output (null after Release).
  FFmpegDecoder* decoder_for_testing() const { return decoder.get(); }

 private:
  std::shared_ptr<Error> CheckPacketValidity(const std::shared_ptr<AVPacket>& packet);
  void PostProcess(const std::shared_ptr<MediaSample>& sample);
  // Whether a video packet about to be fed may be left out; records it.
  bool LeaveOut(const std::shared_ptr<AVPacket>& packet);
  // Queues a decoded frame, after the left-out frames before it; with a
  // null sample (the decoder drained) the left-out frames still waiting.
  void Queue(const std::shared_ptr<MediaSample>& sample);
  void QueueLeftOut(int64_t pts, int64_t foreseen);

  // The video packets fed whose frames have not come out, by time: whether
  // each was left out and the place foreseen for its frame.
  struct FedFrame {
    bool leftOut = false;
    int64_t place = -1;
  };
  std::map<int64_t, FedFrame> fedFrames;
  std::function<bool(int64_t)> frameNeed;
  int64_t needFirst = 0;
  // Frames queued from frame 0 on (left out or decoded).
  int64_t framesSinceFirst = 0;
  int64_t leftOutCount = 0;
  std::shared_ptr<Error> leftOutError;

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
