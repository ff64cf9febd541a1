#include "readers/SingleFrameReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cerrno>
#include <iterator>
#include <new>
#include <system_error>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
}

#include "Base/CorvanaCamera.h"
#include "CorMedia/MediaSourceHub.h"
#include "av_toolbox/error.h"
#include "Source/VideoAsset.h"
#include "av_toolbox/audio_resampler.h"
#include "av_toolbox/demuxer.h"
#include "av_toolbox/edit_list.h"
#include "av_toolbox/media_asset.h"
#include "av_toolbox/media_sample.h"
#include "av_toolbox/stream_index.h"
#include "editor2/reader/MediaAssetReader.h"
#include "editor2/reader/MediaAssetReaderOutput.h"
#include "helpers.h"
#include "llog/llog.h"
#include "player/Clip.h"
#include "player/ClipConfig.h"

namespace cormedia {
namespace {

constexpr AVRational kMilliseconds{1, 1000};

std::string FirstUrl(const std::shared_ptr<cor::FileClip>& clip) { return clip ? clip->GetUrl() : std::string(); }

// A frame's time in its file (ms) exactly as its pts holds it: the time the
// stabiliser turns it at, as the export's frame renders take it.
double FrameTimeMs(int64_t pts, AVRational tb) { return static_cast<double>(pts) * 1000.0 * tb.num / tb.den; }

double SourceStartMs(const std::shared_ptr<cor::FileClip>& clip) {
  if (!clip) return 0.0;
  auto config = std::dynamic_pointer_cast<cor::FileClipConfig>(clip->GetConfig());
  return config ? config->startTimeMsInSrc : 0.0;
}

// Camera metadata of the file's trailer (the parse and lookup flag).
constexpr int32_t kCameraMetadata = 1;

// The media-part size of a Quill static time-lapse ("sub_media_type" 8); 0
// for every other file.
int64_t StaticTimelapseMediaPartSize(const std::string& url) {
  auto asset = std::make_shared<orxrender::VideoAsset>(url, orxrender::kNoNetworkId);
  if (!asset->Parse(kCameraMetadata)) return 0;
  if (asset->GetCamera() != &orxrender::kQuillCamera) return 0;
  if (!asset->HasExtraMetadata("sub_media_type", kCameraMetadata)) return 0;
  const auto& value = asset->GetExtraMetadata("sub_media_type");
  int32_t subType = 0;
  std::memcpy(&subType, value.data(), std::min<std::size_t>(value.length(), sizeof subType));
  if (subType != 8) return 0;
  const int64_t size = Helper::getMediaPartSize(asset);
  LLOG(INFO) << "static timelapse video media part size: " << size;
  return size;
}

// Sound codecs whose decoders draw noise from a generator that runs on from
// the stream's start (AAC's noise substitution, AC-3's and E-AC-3's dither):
// their samples after a seek are never the sequential decode's.
bool DecodesAlikeOnlyFromTheStart(AVCodecID codec) {
  constexpr AVCodecID kFromTheStart[] = {AV_CODEC_ID_AAC, AV_CODEC_ID_AC3, AV_CODEC_ID_EAC3};
  return std::find(std::begin(kFromTheStart), std::end(kFromTheStart), codec) != std::end(kFromTheStart);
}

}  // namespace

SingleFrameReader::SingleFrameReader(std::shared_ptr<cor::FileClip> clip_, int kind_, int trackIndex_)
    : clip(std::move(clip_)), kind(kind_), trackIndex(trackIndex_) {
  LLOG(INFO) << "Construct " << (kind == 0 ? "video" : "audio") << " frame reader for: " << FirstUrl(clip);
}

SingleFrameReader::~SingleFrameReader() = default;

bool SingleFrameReader::OutOfMemory(const cor::Error* error) {
  return error && std::strcmp(error->domain, cor::kAVMediaErrorDomain) == 0 &&
         (error->code == AVERROR(ENOMEM) || error->code == AVERROR(EAGAIN));
}

bool SingleFrameReader::OutOfMemory(std::exception_ptr failure) {
  if (!failure) return false;
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return true;
  } catch (const std::system_error& e) {
    return e.code() == std::errc::not_enough_memory || e.code() == std::errc::resource_unavailable_try_again;
  } catch (...) {
    return false;
  }
}

int SingleFrameReader::Failed(int answer) const { return memoryFailed ? kOutOfMemory : answer; }

void SingleFrameReader::Note(const std::shared_ptr<cor::Error>& error) {
  if (OutOfMemory(error.get())) memoryFailed = true;
}

int SingleFrameReader::Channels() const { return track && track->codecpar ? track->codecpar->ch_layout.nb_channels : 0; }

bool SingleFrameReader::Prepare(const std::map<cor::OutputSettingKey, cor::any>& settings) {
  outputSettings = settings;
  placed.clear();
  if (!Open()) return false;
  placesKept = soundTimesUneven && track->codecpar && !DecodesAlikeOnlyFromTheStart(track->codecpar->codec_id);
  return true;
}

bool SingleFrameReader::Open() {
  reader.reset();
  output.reset();
  track.reset();
  started = false;
  lastTimeMs = 0;
  lastSample.reset();
  ahead.reset();
  lastBeforeItsTime = false;
  seekNext = false;
  const std::map<cor::OutputSettingKey, cor::any>& settings = outputSettings;
  const std::string url = FirstUrl(clip);
  const int64_t mediaPart = StaticTimelapseMediaPartSize(url);
  auto asset = std::make_shared<cor::MediaAsset>(url, mediaPart);
  asset->SetEnableMjpegDemuxer(true);
  if (asset->Load(0)) {
    LLOG(ERROR) << "failed to load media asset" << url;
    return false;
  }
  const auto tracks = asset->GetTracksWithMediaType(kind == 0 ? 0 : 1);
  if (trackIndex < 0 || static_cast<std::size_t>(trackIndex) >= tracks.size()) return false;
  track = tracks[static_cast<std::size_t>(trackIndex)];
  lastIndexTime = INT64_MIN;
  order = DecodeOrderTimes();
  soundTimesUneven = false;
  if (kind == 1 && asset->demuxer()) {
    AVFormatContext* format = asset->demuxer()->GetFormatContext();
    if (format && track->stream_index >= 0 && static_cast<unsigned>(track->stream_index) < format->nb_streams)
      soundTimesUneven = IndexStepsUneven(format->streams[track->stream_index]);
  }
  if (kind == 0 && asset->demuxer()) {
    AVFormatContext* format = asset->demuxer()->GetFormatContext();
    const cor::EditListPlan* plan = asset->demuxer()->GetEditListPlan();
    const bool inFormat = format && track->stream_index >= 0 &&
                          static_cast<unsigned>(track->stream_index) < format->nb_streams;
    if (plan && inFormat && asset->demuxer()->GetVideoStream() == format->streams[track->stream_index]) {
      // An edit list the reader follows itself: the packets carry the times
      // its edits show, and the last of them ends the stream.
      for (const auto& shown : plan->ShownTimes()) lastIndexTime = std::max(lastIndexTime, shown.first);
    } else if (inFormat) {
      AVStream* stream = format->streams[track->stream_index];
      IndexTimesAdvance(stream, &lastIndexTime);
      // Rising times, every sample shown, each at a position of its own.
      order.usable = true;
      for (const cor::StreamIndexEntry& e : cor::ReadStreamIndex(stream)) {
        if ((e.flags & AVINDEX_DISCARD_FRAME) || e.pos < 0 || (!order.times.empty() && e.timestamp <= order.times.back()) ||
            !order.entryAt.emplace(e.pos, static_cast<int64_t>(order.times.size())).second) {
          order.usable = false;
          break;
        }
        order.times.push_back(e.timestamp);
      }
      if (order.times.size() < 2) order.usable = false;
      if (!order.usable) order = DecodeOrderTimes();
    }
  }
  reader = std::make_shared<cor::MediaAssetReader>(asset);
  output = std::make_shared<cor::MediaAssetReaderFrameOutput>(track, settings, nullptr);
  reader->AddOutput(output);
  return true;
}

int64_t SingleFrameReader::SoundEndSamples(const cor::MediaAssetTrack& sound) {
  if (sound.duration <= 0 || sound.sample_rate <= 0 || sound.time_base.num <= 0 || sound.time_base.den <= 0)
    return -1;
  return av_rescale_q(cor::TrackEnd(sound), sound.time_base, AVRational{1, sound.sample_rate});
}

bool SingleFrameReader::IndexStepsUneven(AVStream* stream) {
  const std::vector<cor::StreamIndexEntry> entries = cor::ReadStreamIndex(stream);
  std::map<int64_t, int64_t> steps;  // step -> how often
  for (std::size_t i = 1; i + 1 < entries.size(); ++i) ++steps[entries[i].timestamp - entries[i - 1].timestamp];
  return steps.size() > 1;
}

bool SingleFrameReader::IndexTimesAdvance(AVStream* stream, int64_t* last) {
  int64_t previous = INT64_MIN;
  bool any = false, hidden = false;
  for (const cor::StreamIndexEntry& e : cor::ReadStreamIndex(stream)) {
    if (e.flags & AVINDEX_DISCARD_FRAME) {
      hidden = true;
      continue;
    }
    // An edit's shown samples follow the hidden ones it decodes from: the
    // next edit of contiguous ones may start at the time the last ended.
    if (any && !hidden && e.timestamp <= previous) return false;
    previous = e.timestamp;
    any = true;
    hidden = false;
  }
  if (last) *last = previous;
  return true;
}

int64_t SingleFrameReader::DecodeOrderTimes::PositionOf(int64_t t) const {
  const auto at = std::lower_bound(times.begin(), times.end(), t);
  if (at != times.end()) return at - times.begin();
  // Past the last packet's time (a drained picture follows the one before
  // by its duration): on the index's last step.
  const int64_t step = std::max<int64_t>(1, times.back() - times[times.size() - 2]);
  return static_cast<int64_t>(times.size()) - 1 + (t - times.back() + step / 2) / step;
}

int64_t SingleFrameReader::DecodeOrderTimes::TimeAt(int64_t position) const {
  const int64_t last = static_cast<int64_t>(times.size()) - 1;
  if (position <= last) return times[static_cast<std::size_t>(std::max<int64_t>(0, position))];
  return times.back() + (position - last) * (times.back() - times[times.size() - 2]);
}

std::shared_ptr<cor::Error> SingleFrameReader::NextPicture(std::shared_ptr<cor::MediaSample>& next, bool* restart) {
  *restart = false;
  std::shared_ptr<cor::Error> error = output->NextSample(next);
  if (!order.usable || !next || !next->GetFrame()) return error;
  AVFrame* frame = next->GetFrame().get();
  if (frame->pts == AV_NOPTS_VALUE) return error;
  const auto found = order.entryAt.find(frame->pkt_pos);
  const int64_t entry = found == order.entryAt.end() ? -1 : found->second;
  // A picture before its own packet's time: its time is one the decoder
  // gave it in turn, the stored ones being the decode order's.
  if (!order.detected && entry >= 0 && frame->pts < order.times[static_cast<std::size_t>(entry)]) {
    order.detected = true;
    LLOG(INFO) << "video frames stored in decode order with pts = dts: " << FirstUrl(clip)
               << ", seeks land on key frames of known place";
  }
  if (!order.detected) return error;
  if (!order.runKnown) {
    *restart = true;
    return error;
  }
  if (order.expectEntry >= 0) {
    const int64_t expected = order.expectEntry;
    order.expectEntry = -1;
    if (entry != expected) {
      // The seek landed elsewhere: that key's place is not known after all.
      LLOG(WARNING) << "a seek to the key frame at entry " << expected << " began at entry " << entry
                    << ": " << FirstUrl(clip);
      order.keyShift.erase(expected);
      if (expected == 0) {
        order = DecodeOrderTimes();
        return error;
      }
      order.runKnown = false;
      *restart = true;
      return error;
    }
  }
  const int64_t place = order.PositionOf(frame->pts) + order.runShift;
  frame->pts = order.TimeAt(place);
  frame->best_effort_timestamp = frame->pts;
  if (frame->key_frame && entry >= 0) order.keyShift[entry] = place - entry;
  return error;
}

bool SingleFrameReader::SeekForPicture(int64_t s, int64_t current) {
  if (!order.detected) {
    Seek(track->stream_index, s);
    // A stream not yet known to be one of decode-order times: where the
    // read begins in display order is not known.
    order.runKnown = !order.usable;
    return true;
  }
  // The latest key of known place shown at or before s (the first entry,
  // shown first, at the least).
  const int64_t target = order.PositionOf(s + 1) - 1;
  int64_t key = 0, shift = 0;
  for (const auto& [entry, keyShift] : order.keyShift) {
    if (entry + keyShift > target) break;
    key = entry;
    shift = keyShift;
  }
  if (current != INT64_MIN && order.runKnown && order.TimeAt(key + shift) <= current) return false;
  Seek(track->stream_index, order.times[static_cast<std::size_t>(key)]);
  order.runKnown = true;
  order.runShift = shift;
  order.expectEntry = key;
  return true;
}

// The seek runs on the track's own stream (a camera file's video is stream 0
// and its audio stream 1; a file with other streams seeks on the one read,
// never on a stream it does not have).
bool SingleFrameReader::Seek(int stream, int64_t streamTime) {
  ++seeks;
  reader->SeekTo(stream, streamTime, 1);
  output->Reset();
  return true;
}

int SingleFrameReader::BeginVideoRequest() {
  memoryFailed = false;
  if (kind != 0) {
    LLOG(ERROR) << "Media type is not video";
    return -1;
  }
  if (!reader) return -2;
  if (!started) {
    reader->StartReading();
    started = true;
  }
  return 0;
}

int SingleFrameReader::Extract(std::shared_ptr<cor::MediaSample>& out, int64_t timeMs) {
  std::lock_guard<std::mutex> lock(mutex);
  if (const int status = BeginVideoRequest(); status != 0) return status;
  const double x = static_cast<double>(timeMs) + SourceStartMs(clip);
  if (x == static_cast<double>(lastTimeMs) && lastSample) {
    out = lastSample;
    return 0;
  }
  const int64_t s = av_rescale_q(static_cast<int64_t>(x), kMilliseconds, track->time_base);
  // A picture held by ExtractShownAt is out of the output already: the
  // request starts again from a seek.
  if ((lastTimeMs != 0 && static_cast<double>(lastTimeMs) >= x) || x - static_cast<double>(lastTimeMs) >= 1000.0 ||
      ahead) {
    Seek(track->stream_index, s);
    // The exact requests' places of decode-order times start over.
    order.runKnown = !order.usable;
  }
  ahead.reset();
  lastBeforeItsTime = false;
  std::shared_ptr<cor::MediaSample> sample;
  const std::shared_ptr<cor::Error> error = output->NextSampleToTime(s, 0, sample);
  Note(error);
  if (!sample || !sample->GetFrame()) {
    if (error)
      LLOG(ERROR) << "NextSampleToTime() on video extraction failed: " << error->desc;
    else
      LLOG(ERROR) << "NextSampleToTime() on video extraction failed, sample is empty, no error";
    return Failed(-2);
  }
  // A frame from before the requested time answers it only as the stream's
  // last frame, which presents no earlier than the index's last decode
  // time. An earlier one means the stream stopped short of the frames its
  // index places (their data lies past the file's end, or cannot be read):
  // no frame of the request, as the export reader takes a stream that ends
  // before its index's last frame for a damaged one.
  const int64_t framePts = sample->GetFrame()->pts;
  if (framePts != AV_NOPTS_VALUE && framePts < s && framePts < lastIndexTime) {
    LLOG(ERROR) << "no frame at " << timeMs << " ms: the stream ends at " << framePts << " before its index's "
                << lastIndexTime << " (time base " << track->time_base.num << "/" << track->time_base.den
                << "), the file is damaged";
    return -2;
  }
  const double pts = static_cast<double>(av_rescale_q(sample->GetFrame()->pts, track->time_base, kMilliseconds));
  if (sample->GetMeta()) sample->GetMeta()->srcTime = FrameTimeMs(sample->GetFrame()->pts, track->time_base);
  lastTimeMs = static_cast<int64_t>(pts);
  lastSample = sample;
  out = sample;
  return 0;
}

int SingleFrameReader::Extract(std::shared_ptr<cor::MediaSample>& out, const FrameTime& time) {
  return time.shownAt ? ExtractShownAt(out, time.num, time.den) : Extract(out, time.num);
}

int SingleFrameReader::ExtractShownAt(std::shared_ptr<cor::MediaSample>& out, int64_t num, int64_t den) {
  std::lock_guard<std::mutex> lock(mutex);
  if (const int status = BeginVideoRequest(); status != 0) return status;
  const AVRational tb = track->time_base;
  if (den <= 0 || tb.num <= 0 || tb.den <= 0 || den > INT64_MAX / tb.num) return -2;
  // The time in the stream's ticks, to the nearest (a muxer rounds the
  // pictures' times so), the clip's start in the source added.
  // A time past what the ticks hold (av_rescale_rnd's INT64_MIN) is past
  // any clip's end.
  constexpr int64_t kFar = INT64_MAX / 4;
  const int64_t ticks = av_rescale_rnd(std::max<int64_t>(num, 0), tb.den, den * tb.num, AV_ROUND_NEAR_INF);
  const int64_t s = (ticks < 0 || ticks > kFar ? kFar : ticks) +
                    std::llround(SourceStartMs(clip) * tb.den / (1000.0 * tb.num));
  const auto ptsOf = [](const std::shared_ptr<cor::MediaSample>& sample) {
    const int64_t pts = sample->GetFrame()->pts;
    return pts == AV_NOPTS_VALUE ? INT64_MIN : pts;
  };
  const auto answer = [&](const std::shared_ptr<cor::MediaSample>& sample) {
    const int64_t pts = sample->GetFrame()->pts;
    if (pts != AV_NOPTS_VALUE) {
      const double ms = static_cast<double>(av_rescale_q(pts, tb, kMilliseconds));
      if (sample->GetMeta()) sample->GetMeta()->srcTime = FrameTimeMs(pts, tb);
      lastTimeMs = static_cast<int64_t>(ms);
    }
    lastSample = sample;
    out = sample;
    return 0;
  };
  // The picture answered last is still the one shown (or, the first
  // picture, still before its time).
  const bool lastStillShown = lastSample && (ptsOf(lastSample) <= s || lastBeforeItsTime);
  if (lastStillShown && ahead && s < ptsOf(ahead)) return answer(lastSample);
  // Back before the picture answered last, or a second or more ahead of it
  // (of the stream's start before any picture): a seek.
  const int64_t from = lastSample && ptsOf(lastSample) != INT64_MIN ? ptsOf(lastSample) : 0;
  const int64_t second = av_rescale_q(1, AVRational{1, 1}, tb);
  std::shared_ptr<cor::MediaSample> shown;
  const bool back = (lastSample && !lastStillShown) || seekNext;
  if ((back || s - from >= second) &&
      SeekForPicture(s, back || !lastSample ? INT64_MIN : ptsOf(ahead ? ahead : lastSample))) {
    lastSample.reset();
    ahead.reset();
    lastBeforeItsTime = false;
    seekNext = false;
  } else if (lastStillShown) {
    shown = lastSample;
  }
  // Forward through the pictures: the last one at or before s is shown, the
  // one after it is held.
  bool ended = false;
  bool beforeItsTime = shown && lastBeforeItsTime;
  // Each restart drops a key whose place proved wrong (the first entry's is
  // the last to go) or steps back a key.
  constexpr int kMostRestarts = 3;
  int restarts = 0;
  while (true) {
    std::shared_ptr<cor::MediaSample> next = std::move(ahead);
    ahead.reset();
    if (!next) {
      bool restart = false;
      const std::shared_ptr<cor::Error> error = NextPicture(next, &restart);
      Note(error);
      if (error) LLOG(ERROR) << "NextSample() on video extraction failed: " << error->desc;
      if (restart && restarts < kMostRestarts) {
        // The pictures read since the seek have no known place: again from
        // a key whose place is known.
        ++restarts;
        SeekForPicture(s, INT64_MIN);
        shown.reset();
        beforeItsTime = false;
        continue;
      }
      if (!next) {
        ended = true;
        break;
      }
      if (!next->GetFrame()) continue;
    }
    if (ptsOf(next) <= s) {
      shown = next;
      beforeItsTime = false;
      continue;
    }
    if (!shown) {
      // No picture before s: the stream's first one is shown until its own
      // time. A later key frame's is a seek that landed past s (the pictures
      // shown before that key are decoded after it, and the decoder drops
      // them without the pictures before the key): again from the key
      // before it.
      const auto found =
          order.usable && !order.detected ? order.entryAt.find(next->GetFrame()->pkt_pos) : order.entryAt.end();
      if (found != order.entryAt.end() && found->second > 0 && restarts < kMostRestarts) {
        ++restarts;
        Seek(track->stream_index, order.times[static_cast<std::size_t>(found->second)] - 1);
        order.runKnown = false;
        continue;
      }
      shown = next;
      beforeItsTime = true;
      break;
    }
    ahead = next;
    break;
  }
  if (!shown) {
    LLOG(ERROR) << "no picture at " << num << "/" << den << " s: nothing decoded";
    seekNext = true;
    return Failed(-2);
  }
  // As in Extract: the stream stopping short of the pictures its index
  // places is a damaged file, no picture of the request.
  const int64_t shownPts = ptsOf(shown);
  if (ended && shownPts != INT64_MIN && shownPts < s && shownPts < lastIndexTime) {
    LLOG(ERROR) << "no picture at " << num << "/" << den << " s: the stream ends at " << shownPts
                << " before its index's " << lastIndexTime << " (time base " << tb.num << "/" << tb.den
                << "), the file is damaged";
    seekNext = true;
    return -2;
  }
  lastBeforeItsTime = beforeItsTime;
  return answer(shown);
}

// The decoded frame in sample as planar float, at its sample index of the
// clip (0 is the clip's first sample).
bool SingleFrameReader::Hold(const std::shared_ptr<cor::MediaSample>& sample) {
  // Where the frame held before ends: the decoded sound goes on there.
  const int64_t followOn = held.start >= 0 ? held.start + held.samples : -1;
  held.planes.clear();
  held.samples = 0;
  held.start = -1;
  if (!sample || !sample->GetFrame()) return false;
  const std::shared_ptr<AVFrame> frame = sample->GetFrame();
  const int rate = track->sample_rate > 0 ? track->sample_rate : 1;
  if (frame->format == AV_SAMPLE_FMT_FLTP) {
    for (int c = 0; c < frame->ch_layout.nb_channels; ++c) {
      const auto* p = reinterpret_cast<const float*>(frame->extended_data[c]);
      held.planes.emplace_back(p, p + frame->nb_samples);
    }
  } else {
    // Another sample format: converted to planar float at the same rate and
    // layout (the conversion keeps no samples back at an unchanged rate).
    if (!resampler) {
      resampler = std::make_unique<cor::AudioResampler>(track->time_base);
      resampler->SetOutputSampleFormat(AV_SAMPLE_FMT_FLTP);
      resampler->SetOutputSampleRate(frame->sample_rate);
      resampler->SetOutputChannelLayout(frame->ch_layout.nb_channels, frame->ch_layout.u.mask);
    }
    std::vector<std::shared_ptr<AVFrame>> converted;
    resampler->Convert(frame, converted);
    held.planes.resize(static_cast<std::size_t>(frame->ch_layout.nb_channels));
    for (const auto& f : converted)
      for (int c = 0; c < f->ch_layout.nb_channels && c < static_cast<int>(held.planes.size()); ++c) {
        const auto* p = reinterpret_cast<const float*>(f->extended_data[c]);
        held.planes[static_cast<std::size_t>(c)].insert(held.planes[static_cast<std::size_t>(c)].end(), p,
                                                        p + f->nb_samples);
      }
  }
  held.samples = held.planes.empty() ? 0 : static_cast<int64_t>(held.planes[0].size());
  longestFrame = std::max(longestFrame, held.samples);
  // The frames play back to back as the decoder gives them, from the place
  // of the first one decoded. The container's times may not add up to the
  // decoded lengths: a muxer that rounds times to milliseconds writes AAC
  // frames of 1024 samples as 1008, 1016 or 1056, and a laced Matroska block
  // remuxed into MP4 puts its frames one tick apart. A frame whose time is
  // no more than its own length past where the last one ended follows it;
  // a jump further ahead is a real gap in the sound, kept as silence, and
  // the frame takes its own time.
  const int64_t own = frame->pts == AV_NOPTS_VALUE
                          ? followOn
                          : av_rescale_q(frame->pts, track->time_base, AVRational{1, rate}) -
                                std::llround(SourceStartMs(clip) * rate / 1000.0);
  held.start = followOn >= 0 && own - followOn <= held.samples ? followOn : own;
  if (resumeStart >= 0) {
    // The first frame after a seek to a placed one: its place as kept.
    resumeLanded = frame->pts == resumePts;
    if (resumeLanded) held.start = resumeStart;
    resumeStart = -1;
  }
  if (placesKept && frame->pts != AV_NOPTS_VALUE) placed.emplace(held.start, frame->pts);
  return true;
}

bool SingleFrameReader::HoldNext() {
  std::shared_ptr<cor::MediaSample> sample;
  const std::shared_ptr<cor::Error> error = output->NextSample(sample);
  Note(error);
  if (!sample || !sample->GetFrame()) {
    if (error)
      LLOG(ERROR) << "NextSample() failed: " << error->desc;
    else
      LLOG(ERROR) << "NextSample() failed, sample is empty, no error!";
    held = HeldAudio();
    return false;
  }
  return Hold(sample);
}

int SingleFrameReader::ExtractAudio(int64_t first, int64_t count, float** buffers) {
  std::lock_guard<std::mutex> lock(mutex);
  if (kind != 1) {
    LLOG(ERROR) << "Media type is not audio!";
    return -1;
  }
  if (!reader) return -1;
  if (count <= 0 || !buffers) return 0;
  memoryFailed = false;
  const int channels = Channels();
  // What is not delivered stays silent.
  for (int c = 0; c < channels; ++c)
    if (buffers[c]) std::memset(buffers[c], 0, static_cast<std::size_t>(count) * sizeof(float));
  if (!started) {
    reader->StartReading();
    started = true;
  }
  const int rate = track->sample_rate > 0 ? track->sample_rate : 1;
  const double startMs = SourceStartMs(clip);
  const int64_t t = static_cast<int64_t>(static_cast<double>(static_cast<int64_t>(
                                             static_cast<double>(first) / rate * 1000.0)) +
                                         startMs);
  const int64_t s = av_rescale_q(t, kMilliseconds, track->time_base);
  LLOG(INFO) << "extract audio in time_ms: " << t << ", timestamp: " << s << ", req_nums: " << count
             << ", url: " << FirstUrl(clip);
  // Past the stream's end (as its duration gives it) the request is
  // silence. Inside it, a request that decodes nothing is a file that cannot
  // give its samples (data past the file's end, a file cut short): -3, never
  // silence as if it were sound.
  const int64_t startSamples = std::llround(startMs * rate / 1000.0);
  const int64_t soundEnd = SoundEndSamples(*track);
  const int64_t streamSamples = soundEnd >= 0 ? soundEnd - startSamples : -1;
  if (streamSamples >= 0 && first >= streamSamples) return 0;
  const int nothingDecoded = streamSamples >= 0 ? -3 : 0;
  // AAC's noise substitution, and AC-3's and E-AC-3's dither of the
  // mantissas they leave uncoded, draw from a generator that runs through
  // the whole stream: after a seek the decoder's noise differs from a
  // decode from the start, however early the seek lands. Their samples are
  // the sequential decode's only when decoded on from the start (or from
  // the frame held from the last request). Other codecs decode the same
  // after a seek two coded frames early.
  // A stream whose index times step unevenly (rounded to milliseconds, a
  // gap, laced frames one tick apart) is read on from the start too: its
  // frames play back to back, elsewhere than a seek by those times lands.
  const bool onlyFromStart =
      soundTimesUneven || (track->codecpar && DecodesAlikeOnlyFromTheStart(track->codecpar->codec_id));
  // Decoding goes on from the frame held from the last request when the
  // request starts in it or after it (for other codecs less than a second
  // after it); otherwise a seek to two coded frames before the request, so
  // that the frame holding its first sample is decoded with the decoder warm
  // (as a decode from the stream's start has it), or a decode from the start.
  const bool ahead = held.start >= 0 && first >= held.start;
  const bool near = ahead && (onlyFromStart || first - (held.start + held.samples) < rate);
  if (!near) {
    const int64_t frameSize = track->codecpar && track->codecpar->frame_size > 0 ? track->codecpar->frame_size : 1024;
    // Before the stream's first packet for a request at its start: the
    // demuxer lands on that packet, whose priming samples the decoder drops
    // as a decode from the start does. A reader that has read nothing yet
    // is at the start already.
    const int64_t from = first - 2 * frameSize + startSamples;
    // A frame placed by an earlier decode, two frames before the one that
    // holds the request's first sample (the decoder warm again by then).
    auto resume = placed.upper_bound(first);
    for (int back = 0; back < 3 && resume != placed.end(); ++back)
      resume = resume == placed.begin() ? placed.end() : std::prev(resume);
    // Back to the start: after a seek there the first two coded frames do
    // not decode as they do from the file's start (2029 of the first 2048
    // samples differed). The file is opened anew, so the decode is the one a
    // first request gets.
    const auto fromTheStart = [&] {
      resumeStart = -1;
      resampler.reset();
      if (!Open()) return false;
      reader->StartReading();
      started = true;
      return true;
    };
    if (!onlyFromStart && from > 0) {
      Seek(track->stream_index, av_rescale_q(from, AVRational{1, rate}, track->time_base));
    } else if (placesKept && audioRead && resume != placed.end()) {
      Seek(track->stream_index, resume->second);
      resumeStart = resume->first;
      resumePts = resume->second;
      resumeLanded = false;
    } else if (audioRead && !fromTheStart()) {
      return -1;
    }
    const bool resumed = resumeStart >= 0;
    audioRead = true;
    held = HeldAudio();
    bool holding = HoldNext();
    if (resumed && (!holding || !resumeLanded)) {
      // The seek landed elsewhere than the placed frame: from the start.
      if (!fromTheStart()) return -1;
      held = HeldAudio();
      holding = HoldNext();
    }
    if (!holding) return Failed(nothingDecoded);
  }
  firstCopied = -1;
  int64_t done = 0;
  for (;;) {
    const int64_t at = first + done;
    if (held.start + held.samples > at) {
      // Samples before the held frame's start (a gap in the stream) stay
      // silent.
      const int64_t gap = std::min<int64_t>(count - done, std::max<int64_t>(0, held.start - at));
      done += gap;
      const int64_t from = first + done - held.start;
      const int64_t k = std::min<int64_t>(count - done, held.samples - from);
      if (k > 0) {
        if (firstCopied < 0) firstCopied = held.start;
        for (int c = 0; c < static_cast<int>(held.planes.size()) && c < channels; ++c)
          if (buffers[c])
            std::memcpy(buffers[c] + done, held.planes[static_cast<std::size_t>(c)].data() + from,
                        static_cast<std::size_t>(k) * sizeof(float));
        done += k;
      }
      if (done >= count) return 0;
    }
    const int64_t heldEnd = held.start + held.samples;
    if (!HoldNext()) {
      // A request inside the announced length whose decode ends within a
      // frame's length of that end (a short last frame the table counts
      // whole) has reached the sound's end: the rest is silence. Ending
      // earlier, the file cannot give it.
      if (streamSamples >= 0 && first + count <= streamSamples && longestFrame > 0 &&
          heldEnd + longestFrame >= streamSamples)
        return 0;
      return Failed(firstCopied < 0 && done == 0 ? nothingDecoded : -3);
    }
  }
}

}  // namespace cormedia
