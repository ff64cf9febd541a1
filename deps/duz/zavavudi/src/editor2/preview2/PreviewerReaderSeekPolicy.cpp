// The seek policy of the previewer asset reader: skip pictures that fast
// motion-JPEG playback or key-frames-only stretches would never show.
#include <algorithm>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include "editor2/preview2/PreviewerAssetReader.h"
#include "llog/llog.h"

namespace cor {

// Goes through whole nanoseconds to keep the fraction: 3000 ticks of 1/90000 become 33333333 ns,
// then 33.333333 ms.
double PreviewerAssetReader::ToMs(int64_t timestamp, AVRational timeBase) {
  return av_rescale_q(timestamp, timeBase, AVRational{1, 1000000000}) / 1000000.0;
}

// Looks for the first key frame strictly after pts, which needs keyFrameTimestamps in ascending
// order. On false, target is left untouched.
bool PreviewerAssetReader::FindNextKeyFrameInRun(int64_t pts, AVRational timeBase, int segmentIndex,
                                                 const std::vector<TimeScale>& timeScales,
                                                 const std::vector<int64_t>& keyFrameTimestamps,
                                                 int64_t& target, int& seekFlags) {
  seekFlags = 0;
  auto next = std::upper_bound(keyFrameTimestamps.begin(), keyFrameTimestamps.end(), pts);
  if (next == keyFrameTimestamps.end()) return false;
  if (segmentIndex < 0 || segmentIndex >= static_cast<int>(timeScales.size())) return false;
  double runEnd = timeScales[segmentIndex].scaleEndTimeMs;
  // Adjoining key-frames-only segments count as one run. If 0-1000 and 1000-2000 ms are such
  // segments and 2000-3000 is not, the run ends at 2000: a key frame at 1800 is accepted, one at
  // 2400 is not.
  for (size_t i = segmentIndex; i < timeScales.size() && timeScales[i].keyFramesOnly; ++i)
    runEnd = timeScales[i].scaleEndTimeMs;
  if (ToMs(*next, timeBase) <= runEnd) {
    target = *next;
    return true;
  }
  return false;
}

// Runs with the reader mutex and this sink's mutex held. It may move the asset, which affects the
// next read, and may set drop for the current packet; a packet outside all segments passes
// unchanged.
void PreviewerAssetReader::SeekForNextPacketIfNecessary(const std::shared_ptr<MediaSample>& sample,
                                                        bool requestedIsVideo, Sink* sink,
                                                        bool& drop) {
  const AVPacket* packet = sample->GetPacket().get();
  const double ms = ToMs(packet->pts, sink->timeBase);
  int segment = -1;
  for (size_t i = 0; i < sink->timeScales.size(); ++i) {
    // Segments are half-open, so with 0-1000 and 1000-2000 a packet at 1000 ms belongs to the
    // second.
    if (sink->timeScales[i].scaleStartTimeMs <= ms && ms < sink->timeScales[i].scaleEndTimeMs) {
      segment = static_cast<int>(i);
      break;
    }
  }
  if (segment < 0) return;
  const TimeScale& scale = sink->timeScales[segment];
  if (sink->allKeyFrames) {
    const double frameMs = 1000.0 / sink->frameRate;
    const double shownRate = std::min(sink->frameRate, 30.0);
    // Counts the source frames per shown picture, with at most 30 shown per second. At 60 fps and
    // factor 0.5 this is 33.33 / (0.5 * 16.67) = 4, a jump of about 67 ms. Below 2, plain reading
    // continues.
    const double step = (1000.0 / shownRate) / (scale.factor * frameMs);
    if (step < 2) return;
    const double target = std::min(scale.scaleEndTimeMs, ms + step * frameMs);
    // Clamping to the segment end can shrink the jump to about one frame, which the next read
    // reaches without a seek.
    if (target - ms < 1.5 * frameMs) return;
    SeekAssetTo(packet->stream_index,
                av_rescale_q(static_cast<int64_t>(target * 1000000), AVRational{1, 1000000000},
                             sink->timeBase),
                AVSEEK_FLAG_BACKWARD);
    return;
  }
  if (!scale.keyFramesOnly && !keyFramesOnly) return;
  if (packet->stream_index == videoTrackIndex) {
    CHECK(sink->track != NULL);
    int64_t target = 0;
    int flags = 0;
    if (FindNextKeyFrameInRun(packet->pts, sink->timeBase, segment, sink->timeScales,
                              sink->track->key_frame_timestamps, target, flags)) {
      // Non-key pictures go only while another key frame lies ahead in the run. After the last one
      // they are all kept, so decoding can continue into the next stretch.
      if (!(packet->flags & AV_PKT_FLAG_KEY)) drop = true;
      // With key frames at 0, 2000 and 4000 ms and a run ending at 3000, the packet at 0 leads to
      // a seek to 2000, and the one at 2000 to none. When another track is requested there is no
      // seek, as it would move the asset for that track too.
      if (requestedIsVideo) SeekAssetTo(packet->stream_index, target, flags);
    }
  } else if (!requestedIsVideo) {
    AdjustAudioPtsIfVideoSinkUninitialized(packet->pts, sink->timeBase, segment, sink->timeScales);
  }
}

// Lets audio follow the jumps between video key frames when a video sink has no output attached.
// Returns true only if it issued a seek.
bool PreviewerAssetReader::AdjustAudioPtsIfVideoSinkUninitialized(
    int64_t audioPts, AVRational audioTimeBase, int segmentIndex,
    const std::vector<TimeScale>& timeScales) {
  // Runs with the reader mutex and the audio sink's mutex held; a video
  // sink's mutex taken here nests under the reader mutex like every other
  // second sink lock, so it cannot cross another thread's order.
  int videoStream = -1;
  for (auto& [id, sink] : sinks_) {
    if (sink->mediaType != AVMEDIA_TYPE_VIDEO) continue;
    std::lock_guard<std::mutex> lock(sink->mutex);
    if (!sink->track) videoStream = id;
  }
  if (videoStream < 0) {
    lastAudioSeekPts = 0;
    return false;
  }
  auto videoTracks = asset_->GetTracksWithMediaType(AVMEDIA_TYPE_VIDEO);
  if (videoTracks.empty()) return false;
  const auto& vt = videoTracks.front();
  const int64_t videoPts = av_rescale_q(audioPts, audioTimeBase, vt->time_base);
  const double frameMs =
      vt->frame_rate.num == 0 ? 0.0 : vt->frame_rate.den * 1000.0 / vt->frame_rate.num;
  const double sinceLast = ToMs(videoPts - lastAudioSeekPts, vt->time_base);
  // Zero stands for no earlier seek. Otherwise audio must pass the last target by more than one
  // video frame: at 25 fps and a target of 2000 ms, audio at 2030 does nothing, while audio at
  // 2050 looks for the next key frame.
  if (lastAudioSeekPts != 0 && sinceLast <= frameMs) return false;
  int64_t target = 0;
  int flags = 0;
  if (FindNextKeyFrameInRun(videoPts, vt->time_base, segmentIndex, timeScales,
                            vt->key_frame_timestamps, target, flags)) {
    lastAudioSeekPts = target;
    LLOG(VERBOSE) << "[--audio--] Adjust pts, seek to: " << target;
    SeekAssetTo(videoStream, target, 0);
    return true;
  }
  return false;
}

// Calls the asset directly because SeekTo would lock the reader mutex, already held here, and
// clear the caches. The seek is recorded before it runs, so failed ones are listed too; beyond 256
// entries the oldest goes.
void PreviewerAssetReader::SeekAssetTo(int streamIndex, int64_t timestamp, int flags) {
  {
    std::lock_guard<std::mutex> lock(policySeeksMutex_);
    if (policySeeks_.size() >= 256) policySeeks_.erase(policySeeks_.begin());
    policySeeks_.push_back(PolicySeek{streamIndex, timestamp, flags});
  }
  std::shared_ptr<Error> error = asset_->Seek(streamIndex, timestamp, flags);
  if (error) LLOG(ERROR) << "seek to: " << timestamp << " failed: " << *error;
}

}  // namespace cor
