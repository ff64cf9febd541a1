/*
 * Fetches the first frame of a clip on a background queue, so that decoder start-up does not block
 * the thread that later asks for samples. Start queues PrepareTask, which waits for the init
 * permit and stores a sample or an error. NextSample waits for the queue to go idle, hands out
 * that first sample, then pulls from the output directly. Idle waits are what keep the two threads
 * from using the shared members at once.
 */
#include "editor2/preview2/FrameOutputAdapter.h"

extern "C" {
#include <libavutil/mathematics.h>
#include <libavutil/pixfmt.h>
}

#include "editor2/preview2/SampleCache.h"
#include "editor2/reader/MediaAssetReaderOutput.h"
#include "jobweaver/DispatchQueue.h"
#include "llog/llog.h"
#include "player/Clip.h"

namespace cor {

FrameOutputAdapter::FrameOutputAdapter(std::shared_ptr<MediaAssetReaderFrameOutput> output,
                                       const FileClip* clip, bool resetFirst,
                                       std::future<void> initPermit)
    : output_(std::move(output)),
      taskQueue_(std::make_unique<knife::DispatchQueue>(1, "DispatchQueue")), clip_(clip),
      resetFirst_(resetFirst), initPermit_(std::move(initPermit)) {
  track_ = output_->GetTrack();
  if (track_) {
    trackDurationUs_ =
        static_cast<double>(av_rescale_q(track_->duration, track_->time_base, AVRational{1, 1000000}));
    AVRational rate = track_->frame_rate;
    // A missing rate counts as 30 fps, about 33333 us per frame, which also avoids dividing by
    // zero.
    if (rate.num == 0 || rate.den == 0) rate = AVRational{30, 1};
    frameDurationUs_ = rate.den * 1000000.0 / rate.num;
  }
}

FrameOutputAdapter::~FrameOutputAdapter() {
  // The queued task uses this object's members, so it has to finish before they are released.
  taskQueue_->WaitUntilIdle();
  if (initPermit_.valid()) initPermit_.wait();
  initPermit_ = std::future<void>();
  firstSample_.reset();
  error_.reset();
  track_.reset();
  taskQueue_->Stop();
  output_.reset();
}

void FrameOutputAdapter::Start() {
  if (started_) return;
  started_ = true;
  taskQueue_->Dispatch([this] { PrepareTask(); });
}

void FrameOutputAdapter::PrepareTask() {
  const bool video = clip_->GetAVType() == AVType::VIDEO;
  if (video) {
    LLOG(VERBOSE) << "FrameOutputAdapter prepare thread, video clip: " << clip_->index
                  << " next sample to time, start pts: " << startPts_;
  }
  if (initPermit_.valid()) {
    LLOG(VERBOSE) << "wait decoder can init";
    initPermit_.wait();
  }
  PerformanceTrackingObj timer(
      "FileClipFrameReader next first sample of clip: " + std::to_string(clip_->index), !video);
  if (resetFirst_) output_->Reset();
  std::shared_ptr<MediaSample> sample;
  error_ = output_->NextSampleToTime(startPts_, kNextSampleAtOrAfterElseBefore, sample);
  if (error_) return;
  firstSample_ = sample;
  // End detection by time is switched on just for MediaCodec frames.
  if (sample && sample->GetFrame() && sample->GetFrame()->format == AV_PIX_FMT_MEDIACODEC)
    detectLastFrame_ = true;
}

std::shared_ptr<Error> FrameOutputAdapter::NextSample(std::shared_ptr<MediaSample>& sample) {
  if (ended_) {
    sample.reset();
    return nullptr;
  }
  if (!firstCallDone_) {
    firstCallDone_ = true;
    if (clip_->GetAVType() == AVType::VIDEO)
      LLOG(INFO) << "wait first sample from ouput of clip index: " << clip_->index;
  }
  taskQueue_->WaitUntilIdle();
  // Errors stick: a failed prepare or read is returned again by later calls.
  if (error_) return error_;
  if (firstSample_) {
    sample = std::move(firstSample_);
    firstSample_.reset();
  } else {
    error_ = output_->NextSample(sample);
    if (error_) return error_;
  }
  if (sample && detectLastFrame_ && sample->GetFrame()) {
    const double ptsUs = static_cast<double>(
        av_rescale_q(sample->GetFrame()->pts, track_->time_base, AVRational{1, 1000000}));
    // Half a frame of slack absorbs rounded timestamps. At 30 fps and 10 s, the frame at 9966667
    // us gives 10016667 and is marked last, while the one at 9933333 us gives 9983333 and is not.
    if (1.5 * frameDurationUs_ + ptsUs >= trackDurationUs_) {
      ended_ = true;
      sample->GetMeta()->SetBool(kIsLastFrameFromDecoder, true);
    }
  }
  return nullptr;
}

std::shared_ptr<MediaAssetReaderFrameOutput> FrameOutputAdapter::TakeOutput() {
  // The task may still be reading from the output, so ownership moves out once it is idle; an
  // unread first sample is discarded.
  taskQueue_->WaitUntilIdle();
  firstSample_.reset();
  return std::move(output_);
}

}  // namespace cor
