// Readers of file clips: each hands out one unit per decoded video frame and
// one per decoded audio frame, in rising time, over a time range of the
// source. The single reader reads one file, the couple reader a pair of lens
// files whose frames of one instant travel together.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "av_toolbox/any.h"
#include "av_toolbox/error.h"
#include "av_toolbox/media_asset.h"
#include "av_toolbox/setting_keys.h"
#include "editor2/codec/FFmpegDecoder.h"
#include "exporter/MediaUnit.h"

namespace cor {

class MediaAssetReader;
class MediaAssetReaderFrameOutput;
class AudioSampleDenoise;

// What the owner of a camera file tells its reader about the file beyond
// the container. A camera that stores its frames as a motion-JPEG stream
// with the metadata trailer behind them (the static time-lapse of the Quill)
// gives the length of that stream: the frame scan stops there, so that no
// picture of the trailer (its thumbnail) is read as a frame. 0 scans the
// whole file. A reader without a context reads the file as it stands.
struct VideoSourceContext {
  int64_t mediaDataSize = 0;
};
using VideoSourceContextPtr = std::shared_ptr<const VideoSourceContext>;

struct VideoReaderOptions {
  bool softwareDecoder = false;
  bool denoiseAudio = false;
  float denoiseBgmWeight = 0.8f;
  float denoiseVoiceWeight = 2.0f;
  // A range holds the samples whose time lies in [start, end), compared
  // exactly in the track's time base (an export's range: its frames and
  // its sound end where the range does). Otherwise [start, end], with the
  // times in whole milliseconds.
  bool endExclusive = false;
};

class VideoReader {
 public:
  using DecoderInfoCallback = std::function<void(const VideoDecoderInfo&)>;
  using OutputSettingsHook = std::function<void(std::map<OutputSettingKey, any>&)>;

  virtual ~VideoReader();
  // Opens the source(s); empty on success.
  virtual std::shared_ptr<Error> Init(const VideoReaderOptions* options) = 0;
  // Sets unit to the next unit, or leaves it empty at the end.
  virtual std::shared_ptr<Error> ReadNextUnit(std::shared_ptr<MediaUnit>& unit) = 0;
  virtual std::shared_ptr<MediaAssetTrack> GetVideoTrack() = 0;
  virtual std::shared_ptr<MediaAssetTrack> GetAudioTrack() = 0;

  // The video frames the caller uses: need(i) for the i-th video unit of
  // the read (0: the first). From the first unit on, a software decoder
  // leaves out the frames whose need is false where no other picture refers
  // to them: such a unit comes with its time and no sample. need is asked
  // ahead, while the decoder is fed, once every unit decoded so far was
  // handed out; it must hold for any frame the caller may yet use. A left-out
  // frame needed after all fails the read (see
  // MediaAssetReaderFrameOutput::SetFrameNeed). Before the first read; a
  // reader that cannot leave frames out (the couple reader) decodes all.
  virtual void SetFrameNeed(std::function<bool(int64_t)> need) { (void)need; }

  // Both before Init.
  void SetDecoderInfoCallback(DecoderInfoCallback callback) { decoderInfoCallback_ = std::move(callback); }
  void SetOutputSettingsHook(OutputSettingsHook hook) { outputSettingsHook_ = std::move(hook); }

 protected:
  DecoderInfoCallback decoderInfoCallback_;
  OutputSettingsHook outputSettingsHook_;
};

// The frame rate a track is read at: its average rate, else its base rate,
// else 30/1 (with a W line), so that no caller divides by a zero rate.
AVRational TrackFrameRate(const MediaAssetTrack& track);
// Samples per frame of an audio track: the codec's frame size; when the
// container leaves it 0, 20 ms for Opus (960 at 48 kHz) and 1024 otherwise.
int32_t TrackAudioFrameSize(const MediaAssetTrack& track);

class SingleVideoReader : public VideoReader {
 public:
  SingleVideoReader(const std::string& url, VideoSourceContextPtr sourceContext, bool withAudio);
  SingleVideoReader(const std::string& url, int64_t startMs, int64_t endMs, VideoSourceContextPtr sourceContext,
                    bool withAudio);
  ~SingleVideoReader() override;

  std::shared_ptr<Error> Init(const VideoReaderOptions* options) override;
  std::shared_ptr<Error> ReadNextUnit(std::shared_ptr<MediaUnit>& unit) override;
  std::shared_ptr<MediaAssetTrack> GetVideoTrack() override { return videoTrack_; }
  std::shared_ptr<MediaAssetTrack> GetAudioTrack() override { return audioTrack_; }

  // One raw sample of a side (forward to the start time on the first read of
  // a range; audio through the denoiser when there is one); an empty sample
  // at the side's end. Used by the couple reader too. A video frame that
  // does not come after the one before it, and a video stream that ends
  // before the last frame its index places in the range, are errors
  // ("frame N does not advance in time", "the input ended after N of M
  // frames"): a damaged file is never read as a shorter one.
  std::shared_ptr<Error> ReadVideoSample(std::shared_ptr<MediaSample>& sample);
  std::shared_ptr<Error> ReadAudioSample(std::shared_ptr<MediaSample>& sample);
  // A sample's time in ms in a track's time base.
  static int64_t SampleTimeMs(const MediaSample& sample, const AVRational& timeBase);
  // Whether a sample (its time in that time base) lies before the range's
  // start (0 without a range), or at or past its end (past it with an
  // inclusive end; never without a range). A video frame of a range to the
  // track's end is past it at or after the track's end.
  bool BeforeStart(const MediaSample& sample, const AVRational& timeBase) const;
  bool PastEnd(const MediaSample& sample, const AVRational& timeBase, bool video) const;
  // The video decoder settings after the hook (empty before Init).
  const std::map<OutputSettingKey, any>& DecoderSettings() const { return decoderSettings_; }
  void SetFrameNeed(std::function<bool(int64_t)> need) override { frameNeed_ = std::move(need); }
  // The video units handed out without a sample.
  int64_t LeftOutFrames() const;

 private:
  std::shared_ptr<Error> ReadRaw(MediaAssetReaderFrameOutput* output, bool& seekPending,
                                 const AVRational& timeBase, std::shared_ptr<MediaSample>& sample);
  // One raw sound frame; a range's sound starts at the in-point's own
  // sample: the frame that holds it is decoded and its samples before it
  // dropped (frames wholly before it are left out).
  std::shared_ptr<Error> ReadRawAudio(std::shared_ptr<MediaSample>& sample);
  // The frames the track's index still places in the range after the last
  // one read (0 when the index gives no frame count or duration).
  int64_t VideoFramesMissing() const;

  bool withAudio_;
  bool hasRange_;
  bool endExclusive_ = false;
  std::string url_;
  int64_t startMs_ = 0;
  int64_t endMs_ = 0;
  VideoSourceContextPtr sourceContext_;
  bool videoDone_ = false;
  bool audioDone_ = false;
  bool videoSeekPending_ = true;
  bool audioSeekPending_ = true;
  bool audioStarted_ = false;  // a range's first sound frame handed out
  int64_t lastVideoMs_ = 0;
  int64_t lastAudioMs_ = 0;
  // The video frames read and the time of the last, in the track's time base.
  int64_t videoFramesRead_ = 0;
  int64_t lastVideoPts_ = 0;
  int64_t firstVideoPts_ = 0;
  // The frames the video track shows (its edit list applied).
  int64_t shownFrames_ = 0;
  std::shared_ptr<MediaAsset> asset_;
  std::shared_ptr<MediaAssetReader> assetReader_;
  std::shared_ptr<MediaAssetTrack> videoTrack_;
  std::shared_ptr<MediaAssetReaderFrameOutput> videoOutput_;
  std::shared_ptr<MediaAssetTrack> audioTrack_;
  std::shared_ptr<MediaAssetReaderFrameOutput> audioOutput_;
  std::shared_ptr<AudioSampleDenoise> denoiser_;
  bool denoiserFlushed_ = false;
  std::map<OutputSettingKey, any> decoderSettings_;
  std::function<bool(int64_t)> frameNeed_;
  int64_t videoUnits_ = 0;
};

class CoupleVideoReader : public VideoReader {
 public:
  CoupleVideoReader(const std::string& url1, const std::string& url2, VideoSourceContextPtr sourceContext,
                    bool withAudio);
  CoupleVideoReader(const std::string& url1, const std::string& url2, int64_t startMs,
                    int64_t endMs, VideoSourceContextPtr sourceContext, bool withAudio);

  std::shared_ptr<Error> Init(const VideoReaderOptions* options) override;
  std::shared_ptr<Error> ReadNextUnit(std::shared_ptr<MediaUnit>& unit) override;
  std::shared_ptr<MediaAssetTrack> GetVideoTrack() override;
  std::shared_ptr<MediaAssetTrack> GetAudioTrack() override;
  // The reader of lens 1 or 2 (empty before Init).
  std::shared_ptr<SingleVideoReader> LensReader(int lens) const { return lens == 1 ? reader1_ : reader2_; }

 private:
  std::shared_ptr<Error> ReadVideoPair(std::shared_ptr<MediaUnit>& unit, bool& ended);

  bool withAudio_;
  bool hasRange_;
  int64_t startMs_ = 0;
  int64_t endMs_ = 0;
  VideoSourceContextPtr sourceContext_;
  std::string url1_;
  std::string url2_;
  bool videoDone_ = false;
  bool audioDone_ = false;
  int64_t lastVideoMs_ = 0;
  int64_t lastAudioMs_ = 0;
  std::shared_ptr<MediaSample> pendingLens1_;
  std::shared_ptr<MediaSample> pendingLens2_;
  std::shared_ptr<SingleVideoReader> reader1_;
  std::shared_ptr<SingleVideoReader> reader2_;
  std::map<OutputSettingKey, any> savedSettings_;
};

}  // namespace cor
