// cor::FrameOutputAdapter: one decoder output of a file clip reader. Start
// hands the first decode (to the clip's start pts) to a thread of its own,
// so the reader can keep serving cached frames meanwhile; NextSample returns
// that first sample and then reads the output directly. For "mediacodec"
// frames it recognises the track's last frame by its time.
#pragma once

#include <cstdint>
#include <future>
#include <memory>

#include "av_toolbox/error.h"
#include "av_toolbox/media_asset.h"
#include "av_toolbox/media_sample.h"

namespace knife {
class DispatchQueue;
}

namespace cor {

class FileClip;
class MediaAssetReaderFrameOutput;

class FrameOutputAdapter {
 public:
  FrameOutputAdapter(std::shared_ptr<MediaAssetReaderFrameOutput> output, const FileClip* clip,
                     bool resetFirst, std::future<void> initPermit);
  ~FrameOutputAdapter();

  FrameOutputAdapter(const FrameOutputAdapter&) = delete;
  FrameOutputAdapter& operator=(const FrameOutputAdapter&) = delete;

  // Dispatches the first decode once; later calls do nothing.
  void Start();
  bool IsStarted() const { return started_; }
  std::shared_ptr<Error> NextSample(std::shared_ptr<MediaSample>& sample);
  // Waits for the first decode, then hands the output over.
  std::shared_ptr<MediaAssetReaderFrameOutput> TakeOutput();
  std::shared_ptr<MediaAssetTrack> GetTrack() const { return track_; }

  // Pts (track time base) of the first sample wanted; set before Start.
  int64_t startPts_ = 0;

 private:
  void PrepareTask();

  std::shared_ptr<MediaAssetReaderFrameOutput> output_;
  std::unique_ptr<knife::DispatchQueue> taskQueue_;
  std::shared_ptr<MediaAssetTrack> track_;
  std::shared_ptr<Error> error_;
  std::shared_ptr<MediaSample> firstSample_;
  double trackDurationUs_ = 0.0;
  double frameDurationUs_ = 0.0;
  bool started_ = false;
  bool firstCallDone_ = false;
  const FileClip* clip_;
  bool resetFirst_;
  bool ended_ = false;
  bool detectLastFrame_ = false;
  std::future<void> initPermit_;
};

}  // namespace cor
