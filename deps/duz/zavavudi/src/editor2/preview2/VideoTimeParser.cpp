/*
 * Lists the frame times of a video file within a window, in milliseconds from the first index
 * entry, using the stream index instead of decoding. Calculte does this for the file clips of the
 * first video track, widens each window by half of the transitions at its ends, and keeps the
 * lists in times.
 */
#include "editor2/preview2/VideoTimeParser.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavformat/avformat.h>
}

#include "av_toolbox/demuxer.h"
#include "av_toolbox/i_demuxer.h"
#include "av_toolbox/stream_index.h"
#include "llog/llog.h"

namespace cor {

int ParseVideoTimes(const std::string& url, double start, double end, double lead, double tail,
                    std::vector<double>& out, bool exact) {
  out.clear();
  Demuxer demuxer(url, 0, kNoNetworkId);
  demuxer.SetFastParse(true);
  int r = demuxer.Open(nullptr, nullptr);
  if (r != 0) return r;
  // An end of 0 stands for the end of the video.
  if (end == 0) end = static_cast<double>(demuxer.GetVideoDuration());
  if (!exact) {
    start -= 2000;
    end += 2000;
  }
  // With start 5000, end 8000, lead 250 and tail 0, a window that is not exact runs from 2750 to
  // 10000 ms.
  const double low = std::max(0.0, start - lead);
  const double high = end + tail;
  AVStream* stream = FirstIndexedVideoStream(demuxer);
  if (!stream) {
    demuxer.Close();
    return kNoIndexedVideoStream;
  }
  const std::vector<StreamIndexEntry> entries = ReadStreamIndex(stream);
  const int64_t origin = entries.front().timestamp;
  for (const StreamIndexEntry& e : entries) {
    const double t =
        static_cast<double>(av_rescale_q(e.timestamp - origin, stream->time_base,
                                         AVRational{1, 1000000000})) / 1000000.0;
    // The slack of 0.01 ms keeps a frame that rounding puts just below the window. The test
    // against high follows the push, so the first time past the window is included.
    if (t + 0.01 >= low) out.push_back(t);
    if (t > high) break;
  }
  demuxer.Close();
  return 0;
}

VideoTimeParser::VideoTimeParser(const std::string& u, double s, double e, double l, double t)
    : url(u), startMs(s), endMs(e), leadMs(l), tailMs(t) {}

VideoTimeParser& VideoTimeParser::SetExact() {
  exact = true;
  return *this;
}

int VideoTimeParser::Parse(std::vector<double>& out) {
  return ParseVideoTimes(url, startMs, endMs, leadMs, tailMs, out, exact);
}

// Appends one list per clip, empty for clips that are not files, so positions match clip indexes
// when out comes in empty. On a failure the lists gathered so far stay in out and times is left
// unchanged.
int PreviewerVideoTimePicker::Calculte(const std::vector<std::shared_ptr<RenderTrackConfig>>& tracks,
                                       std::vector<std::shared_ptr<std::vector<double>>>& out) {
  const RenderTrackConfig* video = nullptr;
  for (const auto& t : tracks) {
    if (t && t->type == AVType::VIDEO) {
      video = t.get();
      break;
    }
  }
  if (!video) {
    LLOG(ERROR) << "no video track found";
    return AVERROR_EXTERNAL;
  }
  // Length of the transition out of the previous clip, which a file clip needs for its lead.
  double carry = 0;
  int clipIndex = 0;
  for (const auto& clip : video->clips) {
    auto list = std::make_shared<std::vector<double>>();
    const int type = clip ? static_cast<int>(clip->GetClipType()) : 0;
    if (type == static_cast<int>(ClipType::IMAGE)) {
      carry = std::round(static_cast<const ImageClipConfig&>(*clip).endCutscenesDuration);
    } else if (type == static_cast<int>(ClipType::EMPTY)) {
      carry = 0;
    } else if (type == static_cast<int>(ClipType::FILE)) {
      const auto& fc = static_cast<const FileClipConfig&>(*clip);
      const std::string url = fc.urls.empty() ? std::string() : fc.urls.front();
      // A slowed segment (factor above 1) at either end stretches the
      // transition half read from the source.
      double lead = 0;
      // A clip that starts at 0 has no earlier frames to read. Otherwise a carry of 1000 ms with a
      // factor of 2 gives a lead of 1000 * 2 / 2 = 1000 ms, and without slowing 500 ms.
      if (fc.startTimeMsInSrc != 0) {
        lead = carry;
        if (!fc.timescales.empty() &&
            fc.startTimeMsInSrc >= fc.timescales.front().scaleStartTimeMs &&
            fc.timescales.front().factor > 1.0) {
          lead *= fc.timescales.front().factor;
        }
        lead /= 2;
      }
      double tail = 0;
      // An end of 0 already reads to the end of the file, so there is no tail to add.
      if (fc.endTimeMsInSrc != 0) {
        tail = fc.endCutscenesDuration;
        if (!fc.timescales.empty() && fc.timescales.back().scaleEndTimeMs >= fc.endTimeMsInSrc &&
            fc.timescales.back().factor > 1.0) {
          tail *= fc.timescales.back().factor;
        }
        tail /= 2;
      }
      int r =
          ParseVideoTimes(url, fc.startTimeMsInSrc, fc.endTimeMsInSrc, lead, tail, *list, false);
      if (r < 0) {
        LLOG(ERROR) << "clipIndex " << clipIndex << " url " << url << " parse videotime failed";
        return r;
      }
      carry = fc.endCutscenesDuration;
    }
    out.push_back(list);
    ++clipIndex;
  }
  times = out;
  return 0;
}

}  // namespace cor
