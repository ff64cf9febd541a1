/*
 * Lists the frame and key frame times of a video in milliseconds, taken from the demuxer's edit
 * list plan where it has one and from the stream's index otherwise. FrameTimesForExport then runs
 * these times through a fresh VideoPtsRebuild to see which frames would be written.
 */
#include "exporter/util/VideoTimePicker.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include "av_toolbox/demuxer.h"
#include "av_toolbox/edit_list.h"
#include "av_toolbox/i_demuxer.h"
#include "av_toolbox/stream_index.h"
#include "exporter/util/PtsRebuild.h"
#include "llog/llog.h"

namespace cor {

std::shared_ptr<Error> VideoTimePicker::open() {
  // Cleared first, so a failed reopening does not keep the times of an earlier one.
  frameTimesMs_.clear();
  keyFrameTimesMs_.clear();
  Demuxer demuxer(url_, 0, kNoNetworkId);
  demuxer.SetFastParse(true);
  if (demuxer.Open(nullptr, nullptr) != 0) {
    LLOG(ERROR) << "demuxer open failed!";
    demuxer.Close();
    return MakeError(kVideoTimePickerOpenFailed, kVideoTimePickerDomain, "demuxer open failed!");
  }
  AVStream* stream = FirstIndexedVideoStream(demuxer);
  if (!stream) {
    LLOG(ERROR) << "can't find video stream!";
    demuxer.Close();
    return MakeError(kVideoTimePickerNoVideo, kVideoTimePickerDomain, "can't find video stream!");
  }
  timeBase_ = stream->time_base;
  // An edit list the reader follows itself: the frames it shows, at the
  // times it gives them.
  if (const EditListPlan* plan = demuxer.GetEditListPlan(); plan && stream == demuxer.GetVideoStream()) {
    for (const auto& [t, key] : plan->ShownTimes()) {
      const int64_t ms = av_rescale_q(t, timeBase_, AVRational{1, 1000});
      frameTimesMs_.push_back(ms);
      if (key) keyFrameTimesMs_.push_back(ms);
    }
    demuxer.Close();
    return nullptr;
  }
  for (const StreamIndexEntry& e : ReadStreamIndex(stream)) {
    const int64_t ms = av_rescale_q(e.timestamp, timeBase_, AVRational{1, 1000});
    frameTimesMs_.push_back(ms);
    // An entry marked for discard stays among the frame times but does not count as a key frame.
    if ((e.flags & (AVINDEX_KEYFRAME | AVINDEX_DISCARD_FRAME)) == AVINDEX_KEYFRAME)
      keyFrameTimesMs_.push_back(ms);
  }
  demuxer.Close();
  return nullptr;
}

std::vector<int64_t> VideoTimePicker::FrameTimesForExport(
    int64_t startMs, int64_t endMs, const std::vector<ClipSpeedSegment>& segments) const {
  std::vector<int64_t> kept;
  // Before a successful open the time base is 0/1, which SetTimeBase would refuse.
  if (frameTimesMs_.empty()) return kept;
  VideoPtsRebuild rebuild;
  rebuild.SetTimeBase(timeBase_);
  rebuild.SetFps(30);
  rebuild.SetRateBase(1.0);
  const ExporterFileClip clip(url_, startMs, endMs, segments, nullptr);
  for (const ClipSpeedSegment& s : clip.segments)
    rebuild.AddRange(static_cast<float>(s.timeScale), s.start, s.end, s.repeatFps);
  // A null result is a time outside the ranges, an empty one a dropped frame. At time scale 0.5,
  // frames at 0, 33 and 67 keep 0 and 67.
  for (int64_t t : frameTimesMs_) {
    auto r = rebuild.RebuildPtsTime(t);
    if (r && !r->pts.empty()) kept.push_back(t);
  }
  return kept;
}

}  // namespace cor
