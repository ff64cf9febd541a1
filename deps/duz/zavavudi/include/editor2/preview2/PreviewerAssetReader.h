// cor::PreviewerAssetReader: the preview player's packet reader over one opened
// media asset. Each connected output pulls its own track; whichever asks first
// reads on until one of its packets comes, parking the other tracks' packets
// in bounded per-track caches. A seek policy skips pictures that fast or
// key-frames-only playback would never show.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/rational.h>
}

#include "av_toolbox/error.h"
#include "av_toolbox/media_asset.h"
#include "av_toolbox/media_sample.h"
#include "editor2/reader/MediaAssetReader.h"
#include "editor2/reader/MediaAssetReaderOutput.h"
#include "player/TimeScale.h"

namespace cor {

inline constexpr const char* kPreviewerAssetReaderErrorDomain =
    "com.corvana.duz.PreviewerAssetReader";

class PreviewerAssetReader : public IMediaAssetReader,
                             public std::enable_shared_from_this<PreviewerAssetReader> {
 public:
  struct Sink {
    std::shared_ptr<MediaAssetTrack> track;
    std::vector<TimeScale> timeScales;
    bool connected = false;
    bool started = false;
    bool closed = false;
    bool allKeyFrames = false;
    AVRational timeBase{1, 1};
    double frameRate = 1.0;
    int64_t startPts = AV_NOPTS_VALUE;
    std::list<std::shared_ptr<MediaSample>> cachedPackets;
    int mediaType = -1;
    int streamIndex = -1;
    std::mutex mutex;
  };

  // A seek the policy asked the asset for (diagnostics).
  struct PolicySeek {
    int streamIndex;
    int64_t timestamp;
    int flags;
  };

  PreviewerAssetReader(std::shared_ptr<MediaAsset> asset, std::set<int> trackIds);
  ~PreviewerAssetReader() override;

  void AddOutput(const std::shared_ptr<MediaAssetReaderOutput>& output,
                 std::vector<TimeScale> timeScales);
  void RemoveOutput(const std::shared_ptr<MediaAssetReaderOutput>& output);
  std::shared_ptr<Error> AppendOutputSample(int trackIndex,
                                            std::vector<std::shared_ptr<MediaSample>>& out) override;
  bool IsTrackEnded(int trackIndex) override;
  void SetTrackStartPts(int trackIndex, int64_t pts);
  std::shared_ptr<Error> StartReading();
  std::shared_ptr<Error> SeekTo(int streamIndex, int64_t timestamp, int flags);
  void Reset();
  void Interrupt();

  // Every time-scale segment counts as key-frames-only; set by the file source.
  bool keyFramesOnly = false;

  // The reader serves this track (the set of sinks never changes).
  bool HasSink(int trackIndex) const { return sinks_.count(trackIndex) > 0; }

  // Diagnostics.
  int GetState();
  size_t GetCachedPacketCount(int trackIndex);
  int64_t GetLastAudioSeekPts();
  std::vector<PolicySeek> TakePolicySeeks();
  bool IsAllKeyFrames(int trackIndex);

  // Times of the seek policy, exposed for its own checks.
  static bool FindNextKeyFrameInRun(int64_t pts, AVRational timeBase, int segmentIndex,
                                    const std::vector<TimeScale>& timeScales,
                                    const std::vector<int64_t>& keyFrameTimestamps,
                                    int64_t& target, int& seekFlags);
  static double ToMs(int64_t timestamp, AVRational timeBase);

 private:
  bool ProccessSample(int trackIndex, bool requestedIsVideo,
                      const std::shared_ptr<MediaSample>& sample);
  void ShrinkSinkCache(Sink* sink);
  void SeekForNextPacketIfNecessary(const std::shared_ptr<MediaSample>& sample,
                                    bool requestedIsVideo, Sink* sink, bool& drop);
  bool AdjustAudioPtsIfVideoSinkUninitialized(int64_t audioPts, AVRational audioTimeBase,
                                              int segmentIndex,
                                              const std::vector<TimeScale>& timeScales);
  void SeekAssetTo(int streamIndex, int64_t timestamp, int flags);
  // Copies the cache into out under the sink mutex; true when it held any.
  static bool TakeCached(Sink* sink, std::vector<std::shared_ptr<MediaSample>>& out);

  int64_t lastAudioSeekPts = 0;
  int state = 0;
  bool eof = false;
  std::shared_ptr<MediaAsset> asset_;
  std::map<int, std::shared_ptr<Sink>> sinks_;
  std::mutex mutex;
  int videoTrackIndex = -1;

  std::mutex policySeeksMutex_;
  std::vector<PolicySeek> policySeeks_;
};

}  // namespace cor
