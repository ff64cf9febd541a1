/*
 * Hands out the samples of one track on demand, as packets from the base class or as decoded
 * frames from the frame output. When its own queue is empty, the base class pulls a batch from the
 * reader; the frame output feeds those packets to its decoder, queues the frames and drains the
 * decoder at the end. A discontinuity marker among the packets surfaces once as an error. For a
 * jump to a time, packets are dropped up to a usable key packet and decoding runs from there to
 * the target. Frames nobody needs can skip decoding, and a flagged empty frame then takes their
 * place.
 */
#include "editor2/reader/MediaAssetReaderOutput.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "editor2/reader/MediaAssetReader.h"
#include "llog/llog.h"

namespace cor {
namespace {

// Packet key flags waiting for their frame; entries of packets whose frames
// never come out (dropped by a seek or a flush) are trimmed beyond this.
constexpr size_t kMaxPacketKeyFlags = 512;

bool IsMarker(const std::shared_ptr<MediaSample>& s) { return s == DiscontinuityMediaSample(); }

// A failure of the demuxer's read (FFmpeg's own error), not a seek marker or
// an output the reader does not know.
bool IsReadFailure(const Error& error) {
  return error.domain && std::strcmp(error.domain, kAVMediaErrorDomain) == 0;
}

}  // namespace

// ---- packet output ----------------------------------------------------------------

MediaAssetReaderOutput::MediaAssetReaderOutput(std::shared_ptr<MediaAssetTrack> t)
    : track(std::move(t)) {}
MediaAssetReaderOutput::~MediaAssetReaderOutput() = default;

// The reference is weak, so an output doesn't keep its reader alive. Reading requires a live
// reader: IsReaderEnd and FeedPacket both CHECK for it.
void MediaAssetReaderOutput::AttachReader(const std::weak_ptr<IMediaAssetReader>& r) { reader = r; }
void MediaAssetReaderOutput::DetachReader() { reader.reset(); }

std::shared_ptr<Error> MediaAssetReaderOutput::NextSample(std::shared_ptr<MediaSample>& sample) {
  std::lock_guard<std::mutex> lock(mutex);
  return NextSampleLocked(sample);
}

// The caller must hold mutex. No error together with an empty sample means the end of the track.
std::shared_ptr<Error> MediaAssetReaderOutput::NextSampleLocked(std::shared_ptr<MediaSample>& sample) {
  sample.reset();
  while (true) {
    if (!samples.empty()) {
      std::shared_ptr<MediaSample> front = samples.front();
      samples.pop_front();
      // The marker has already been taken off the queue, so the next call carries on with the
      // packets behind it.
      if (IsMarker(front)) {
        return MakeError(-1, kMediaAssetReaderOutputErrorDomain,
                         "received discontinuous packet, maybe asset seeked");
      }
      sample = front;
      return nullptr;
    }
    if (IsReaderEnd()) return nullptr;
    std::vector<std::shared_ptr<MediaSample>> batch;
    std::shared_ptr<Error> err = FeedPacket(batch);
    if (err) return err;
    samples.insert(samples.end(), batch.begin(), batch.end());
  }
}

bool MediaAssetReaderOutput::IsEnd() {
  std::lock_guard<std::mutex> lock(mutex);
  return samples.empty() && IsReaderEnd();
}

int MediaAssetReaderOutput::GetFormat() { return track->format; }

void MediaAssetReaderOutput::Reset() {
  std::lock_guard<std::mutex> lock(mutex);
  samples.clear();
  // The next feed counts as the first again, so the marker left by a seek before or after this
  // call is dropped instead of being reported.
  fed = false;
}

std::shared_ptr<Error> MediaAssetReaderOutput::Open() { return nullptr; }

bool MediaAssetReaderOutput::IsReaderEnd() {
  std::shared_ptr<IMediaAssetReader> r = reader.lock();
  CHECK(r != nullptr) << "cor::MediaAssetReaderOutput::IsReaderEnd";
  return r->IsTrackEnded(track->stream_index);
}

std::shared_ptr<Error> MediaAssetReaderOutput::FeedPacket(
    std::vector<std::shared_ptr<MediaSample>>& batch) {
  std::shared_ptr<IMediaAssetReader> r = reader.lock();
  CHECK(r != nullptr) << "cor::MediaAssetReaderOutput::FeedPacket";
  std::shared_ptr<Error> err = r->AppendOutputSample(track->stream_index, batch);
  // On the first successful feed, leading markers are removed: nothing has been handed out since
  // the start or the last Reset, so there is nothing for them to interrupt. Markers further back
  // in the batch stay.
  if (!err && !fed) {
    size_t n = 0;
    while (n < batch.size() && IsMarker(batch[n])) ++n;
    batch.erase(batch.begin(), batch.begin() + n);
    fed = true;
  }
  return err;
}

// Finds the packet where decoding has to start to reach target and drops what lies before it,
// feeding more packets until that is settled. With a packet every 10, keys at 0 and 40 and a
// target of 50, the candidate moves from index 0 to index 4, the packet at 50 is the hit, and four
// packets are dropped. The caller has to flush the decoder when dropped_out is set.
std::shared_ptr<Error> MediaAssetReaderOutput::FeedAndDropPacketsForSample(int64_t target,
                                                                           bool acceptLaterKey,
                                                                           bool* found,
                                                                           bool* dropped_out) {
  std::lock_guard<std::mutex> lock(mutex);
  // These four live across the passes of the loop, while each pass scans the queue again from its
  // front.
  bool dropped = false;
  bool keySeen = false;
  bool noLaterYet = true;
  bool sawEarlier = false;
  *found = false;
  while (true) {
    int candidate = -1;
    int lastMarker = -1;
    bool hit = false;
    int index = 0;
    for (auto it = samples.begin(); it != samples.end(); ++it, ++index) {
      const std::shared_ptr<MediaSample>& s = *it;
      if (IsMarker(s)) {
        LLOG(INFO) << "NextSampleToTime: met discontinous packet";
        lastMarker = index;
        // A key packet before the marker is of no use for what follows it, so the search starts
        // over.
        candidate = -1;
        continue;
      }
      const AVPacket* p = s->GetPacket().get();
      if (!p) continue;
      const int64_t pts = p->pts;
      const bool key = (p->flags & AV_PKT_FLAG_KEY) != 0;
      // A key at or before the target always replaces the candidate. A later one does so only if
      // the caller accepts it, an earlier packet was seen and none at or after the target was
      // passed over. With a target of 50 and packets at 30 and 40, a key at 60 then becomes the
      // starting point.
      if (key && (pts <= target || (acceptLaterKey && noLaterYet && sawEarlier))) candidate = index;
      if (pts >= target) {
        // Even without a key candidate this is a hit if there was no marker and nothing was
        // dropped: the decoder has taken all the packets before these and can simply go on.
        if (candidate != -1 || (lastMarker == -1 && !dropped)) {
          hit = true;
          break;
        }
        noLaterYet = false;
      } else {
        sawEarlier = true;
      }
    }
    if (candidate != -1) keySeen = true;
    auto drop_front = [&](int n) {
      if (n <= 0) return;
      for (int i = 0; i < n && !samples.empty(); ++i) samples.pop_front();
      dropped = true;
    };
    // The candidate less the pre-roll packets that follow the last marker.
    const int keep = candidate > 0 ? std::min(prerollPackets, candidate - (lastMarker + 1)) : 0;
    if (hit) {
      if (candidate > 0) drop_front(candidate - keep);
      *found = true;
      *dropped_out = dropped;
      return nullptr;
    }
    // Target not reached yet, but what lies before the candidate, or up to the last marker, is
    // already known to be useless. Dropping it now keeps the queue short while more is fed.
    if (candidate > 0) {
      drop_front(candidate - keep);
    } else if (candidate == -1 && lastMarker >= 0) {
      drop_front(lastMarker + 1);
    }
    // The track ends before the target. What remains can still be decoded, unless packets were
    // dropped and no key packet was ever a candidate.
    if (IsReaderEnd()) {
      *found = !dropped || keySeen;
      *dropped_out = dropped;
      return nullptr;
    }
    std::vector<std::shared_ptr<MediaSample>> batch;
    std::shared_ptr<Error> err = FeedPacket(batch);
    if (err) return err;
    samples.insert(samples.end(), batch.begin(), batch.end());
  }
}

// ---- frame output -------------------------------------------------------------------

MediaAssetReaderFrameOutput::MediaAssetReaderFrameOutput(
    std::shared_ptr<MediaAssetTrack> t, const std::map<OutputSettingKey, any>& s,
    std::function<void(const VideoDecoderInfo&)> callback)
    : MediaAssetReaderOutput(std::move(t)), settings(s) {
  isVideo = avcodec_get_type(static_cast<AVCodecID>(track->codec_id)) == AVMEDIA_TYPE_VIDEO;
  const bool isAudio = avcodec_get_type(static_cast<AVCodecID>(track->codec_id)) == AVMEDIA_TYPE_AUDIO;
  auto kf = settings.find(OutputSettingKey::kOutputKeyFrameFlagAccordingPacket);
  if (isVideo && kf != settings.end()) {
    keyFrameFromPacket = SettingCast<OutputSettingKey::kOutputKeyFrameFlagAccordingPacket>(kf->second);
    LLOG(INFO) << "fix output key frame field: " << (keyFrameFromPacket ? "yes" : "no");
  }
  using OK = OutputSettingKey;
  SetSetting<OK::kCodecID>(settings, static_cast<AVCodecID>(track->codec_id));
  if (!track->extradata.empty()) {
    SetSetting<OK::kExtradata>(settings, Extradata(track->extradata.data(),
                                                   static_cast<int32_t>(track->extradata.size())));
  }
  if (track->width != 0 && track->height != 0) {
    SetSetting<OK::kVideoWidth>(settings, track->width);
    SetSetting<OK::kVideoHeight>(settings, track->height);
  }
  // A frame rate given by the caller wins over the one of the track.
  if (track->frame_rate.num != 0 && track->frame_rate.den != 0 &&
      settings.count(OK::kVideoFramerate) == 0) {
    SetSetting<OK::kVideoFramerate>(settings, track->frame_rate);
  }
  if (isAudio) {
    SetSetting<OK::kPacketTimebase>(settings, track->time_base);
    SetSetting<OK::kAudioSampleRate>(settings, track->sample_rate);
    SetSetting<OK::kAudioChannelLayout>(settings, track->channel_layout);
    SetSetting<OK::kAudioChannels>(settings, track->channels);
    SetSetting<OK::kAudioSampleFormat>(settings, track->format);
    SetSetting<OK::kBitsPerCodedSample>(settings, track->bits_per_coded_sample);
  }
  // Audio codecs commonly overlap a packet with the one before it, so the decoder gets one packet
  // ahead of the starting point.
  if (isAudio) prerollPackets = 1;
  decoder = std::make_unique<FFmpegDecoder>();
  if (isVideo) decoder->videoDecoderInfoCallback_ = std::move(callback);
}

MediaAssetReaderFrameOutput::~MediaAssetReaderFrameOutput() = default;

// Opens once and remembers the result, so AddOutput and a later NextSample see the same error.
std::shared_ptr<Error> MediaAssetReaderFrameOutput::Open() {
  if (!opened) {
    openError = decoder->Open(settings);
    opened = true;
  }
  return openError;
}

int MediaAssetReaderFrameOutput::GetFormat() { return decoder ? decoder->GetPixelFormat() : -1; }

bool MediaAssetReaderFrameOutput::IsEnd() {
  bool packets_ended = MediaAssetReaderOutput::IsEnd();
  if (!opened || openError || !decoder) return packets_ended;
  // Frames decoded but not handed out, or still inside the decoder, belong to
  // the stream: the end comes only after the decoder was drained.
  return packets_ended && frames.empty() && drained;
}

void MediaAssetReaderFrameOutput::Reset() {
  if (!opened || openError) return;
  MediaAssetReaderOutput::Reset();
  decoder->Flush();
  frames.clear();
  fedFrames.clear();
  // Frame numbers are counted from needFirst without gaps, which no longer holds after a jump; the
  // user has to call SetFrameNeed again.
  frameNeed = nullptr;
  drained = false;
  readError.reset();
}

// Gives up the decoder. Afterwards GetFormat returns -1, GetHwaccelContext returns null and IsEnd
// goes by the packets alone.
void MediaAssetReaderFrameOutput::Release() {
  decoder.reset();
  frames.clear();
  MediaAssetReaderOutput::Reset();
  packetKeyFlags.clear();
}

std::shared_ptr<HwaccelContext> MediaAssetReaderFrameOutput::GetHwaccelContext() const {
  return decoder ? decoder->GetHwaccelContext() : nullptr;
}

// The limit is three bytes per pixel, with both sides rounded down to a multiple of 32: 1920x1080
// counts as 1920x1056, which allows 6082560 bytes. A track with a side below 32 rounds to 0 and
// isn't checked, and a null packet passes.
std::shared_ptr<Error> MediaAssetReaderFrameOutput::CheckPacketValidity(
    const std::shared_ptr<AVPacket>& packet) {
  if (!packet) return nullptr;
  const int32_t w = track->width / 32 * 32;
  const int32_t h = track->height / 32 * 32;
  if (w != 0 && h != 0 && packet->size > 3 * w * h) {
    std::string text = "Invalid packet size " + std::to_string(packet->size) + " pts " +
                       std::to_string(packet->pts);
    LLOG(ERROR) << text;
    return MakeError(-1, kMediaAssetReaderFrameOutputErrorDomain, text);
  }
  return nullptr;
}

void MediaAssetReaderFrameOutput::PostProcess(const std::shared_ptr<MediaSample>& sample) {
  AVFrame* frame = sample->GetFrame().get();
  if (!frame) return;
  // The track declares full range while the frame is tagged limited. Only the tag is corrected,
  // the pixels stay as they are.
  if (frame->format == AV_PIX_FMT_CUDA && track->format == AV_PIX_FMT_YUVJ420P &&
      frame->color_range == AVCOL_RANGE_MPEG && fixCudaColorRange) {
    frame->color_range = AVCOL_RANGE_JPEG;
    if (!colorRangeLogged) {
      LLOG(INFO) << "fix cuda frame color range to AVCOL_RANGE_JPEG";
      colorRangeLogged = true;
    }
  }
  if (keyFrameFromPacket) {
    auto it = packetKeyFlags.find(frame->pts);
    // The flag can be taken away here but never added: a frame the decoder calls a key frame loses
    // it when its packet was not marked as one.
    if (frame->key_frame && it != packetKeyFlags.end() && !it->second) frame->key_frame = 0;
    if (it != packetKeyFlags.end()) packetKeyFlags.erase(it);
  }
}

// Numbers the frames from the one at first, which is frame 0, and asks need by that number. With
// two frames queued, frames 1 and 2 are already there and the next one out of the decoder is frame
// 3.
void MediaAssetReaderFrameOutput::SetFrameNeed(std::function<bool(int64_t)> need, int64_t first) {
  frameNeed = std::move(need);
  needFirst = first;
  // Frame 0 was handed out; the queued frames come after it.
  framesSinceFirst = 1 + static_cast<int64_t>(frames.size());
  leftOutCount = 0;
}

bool MediaAssetReaderFrameOutput::LeaveOut(const std::shared_ptr<AVPacket>& packet) {
  if (!isVideo || !packet) return false;
  if (packet->pts == AV_NOPTS_VALUE) {
    // Its frame's place cannot be foreseen, nor those of the frames after.
    if (frameNeed) LLOG(INFO) << "a video packet without a time: every frame is decoded from here on";
    frameNeed = nullptr;
    return false;
  }
  FedFrame fed;
  if (frameNeed && packet->pts > needFirst) {
    // Packets come in decoding order, so the number is foreseen from the fed frames with an
    // earlier time that are not out yet. If the next number is 5 and frames at 200 and 240 are
    // waiting, a packet at 220 gets 5 + 1 = 6. A packet fed later with an earlier time can still
    // shift this, which is why QueueLeftOut counts again.
    const auto before = std::distance(fedFrames.begin(), fedFrames.lower_bound(packet->pts));
    fed.place = framesSinceFirst + static_cast<int64_t>(before);
    fed.leftOut = !frameNeed(fed.place);
  }
  fedFrames[packet->pts] = fed;
  return fed.leftOut;
}

void MediaAssetReaderFrameOutput::QueueLeftOut(int64_t pts, int64_t foreseen) {
  const int64_t place = framesSinceFirst++;
  // The number is final only now. If frame 6 was foreseen as not needed but turns out to be frame
  // 7, and 7 is needed, the picture is missing; the first such error is kept and NextSample
  // returns it.
  if (place != foreseen && frameNeed && frameNeed(place) && !leftOutError) {
    const std::string text = "the frame at " + std::to_string(pts) + " (frame " + std::to_string(place) +
                             ", foreseen as " + std::to_string(foreseen) + ") was left out of decoding but is used";
    LLOG(ERROR) << text;
    leftOutError = MakeError(-1, kMediaAssetReaderFrameOutputErrorDomain, text);
  }
  // An empty frame with just its time and the flag stands in for the picture, so the count and
  // order of frames stay the same as with full decoding.
  std::shared_ptr<AVFrame> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
  frame->pts = pts;
  frame->best_effort_timestamp = pts;
  frame->flags |= kFrameFlagLeftOut;
  ++leftOutCount;
  frames.push_back(std::make_shared<MediaSample>(frame));
}

// A null sample means the decoder is drained, and the left-out frames still waiting are queued.
// Otherwise those with an earlier time go first: when the frame at 120 comes out and those at 40
// and 80 were left out, the queue gets 40, 80, 120.
void MediaAssetReaderFrameOutput::Queue(const std::shared_ptr<MediaSample>& sample) {
  const AVFrame* frame = sample ? sample->GetFrame().get() : nullptr;
  if (!sample || (isVideo && frame && frame->pts != AV_NOPTS_VALUE)) {
    // Frames come out in rising time: the fed ones before this one that
    // did not come out were left out (or dropped by the decoder).
    const bool all = !sample;
    for (auto it = fedFrames.begin(); it != fedFrames.end() && (all || it->first < frame->pts);
         it = fedFrames.erase(it))
      if (it->second.leftOut) QueueLeftOut(it->first, it->second.place);
    if (frame) fedFrames.erase(frame->pts);
  }
  if (!sample) return;
  if (frameNeed && frame && frame->pts >= needFirst) ++framesSinceFirst;
  frames.push_back(sample);
}

// Turns the loop until a frame is queued, the stream has ended or something fails. No error
// together with an empty sample means the end.
std::shared_ptr<Error> MediaAssetReaderFrameOutput::NextSample(std::shared_ptr<MediaSample>& sample) {
  sample.reset();
  if (!opened) {
    std::shared_ptr<Error> err = Open();
    if (err) return err;
  }
  if (openError) return openError;
  while (true) {
    if (leftOutError) return leftOutError;
    if (!frames.empty()) {
      sample = frames.front();
      frames.pop_front();
      return nullptr;
    }
    // After a failed read, the frames the decoder still held came first.
    if (drained) return readError;
    std::shared_ptr<MediaSample> packet_sample;
    bool pulled = false;
    // While the decoder has packets of its own waiting, no new one is pulled and DecodePacket
    // below gets null. The pulled flag tells this null from the one that marks the end of the
    // track.
    if (decoder->PendingPacketsEmpty()) {
      std::shared_ptr<Error> err = MediaAssetReaderOutput::NextSample(packet_sample);
      // Errors such as a seek marker go straight to the caller, without draining the decoder.
      if (err && !IsReadFailure(*err)) return err;
      if (err) {
        // A file that cannot be read on (one cut short, a failing disk):
        // the packets read so far are in the decoder, which on several
        // threads holds a frame a thread. They are the file's frames, so
        // the decoder is drained as at the end and the error comes after.
        readError = err;
        packet_sample.reset();
      }
      pulled = true;
    }
    if (pulled && !packet_sample) {
      std::shared_ptr<MediaSample> rest;
      std::shared_ptr<Error> err = decoder->SendEOF(rest);
      if (err) return err;
      if (rest) {
        PostProcess(rest);
        Queue(rest);
      } else {
        // Flushes the remaining left-out frames into the queue. The loop hands those out before it
        // looks at drained.
        Queue(nullptr);
        drained = true;
      }
      continue;
    }
    std::shared_ptr<AVPacket> packet = packet_sample ? packet_sample->GetPacket() : nullptr;
    if (keyFrameFromPacket && packet) {
      // The entries are ordered by pts, so the trimming below removes the earliest times first.
      packetKeyFlags[packet->pts] = (packet->flags & AV_PKT_FLAG_KEY) != 0;
      while (packetKeyFlags.size() > kMaxPacketKeyFlags) packetKeyFlags.erase(packetKeyFlags.begin());
    }
    if (isVideo) {
      std::shared_ptr<Error> err = CheckPacketValidity(packet);
      if (err) return err;
    }
    std::vector<std::shared_ptr<MediaSample>> decoded;
    std::shared_ptr<Error> err = decoder->DecodePacket(packet, decoded, 1, LeaveOut(packet));
    // EAGAIN is no failure, only a sign that the decoder can't go on with this step yet; the
    // frames it did give are queued and the loop continues.
    if (err && err->code != AVERROR(EAGAIN)) return err;
    for (const auto& d : decoded) {
      PostProcess(d);
      Queue(d);
    }
  }
}

// Moves the packet queue to a starting point for target, decodes up to it and picks a frame by
// mode. An empty sample without an error means that nothing suitable was found.
std::shared_ptr<Error> MediaAssetReaderFrameOutput::NextSampleToTime(
    int64_t target, int mode, std::shared_ptr<MediaSample>& sample) {
  sample.reset();
  if (!opened) {
    std::shared_ptr<Error> err = Open();
    if (err) return err;
  }
  if (openError) return openError;
  bool found = false, dropped = false;
  std::shared_ptr<Error> err =
      FeedAndDropPacketsForSample(target, mode == 0 || mode == 1, &found, &dropped);
  if (err) return err;
  if (!found) return nullptr;
  // The decoder's reference frames belong to packets before the gap, so it has to start afresh.
  // The frame bookkeeping goes with them, as its numbers no longer hold.
  if (dropped) {
    LLOG(INFO) << "NextSampleToTime, flush decoder";
    decoder->Flush();
    drained = false;
    fedFrames.clear();
    frameNeed = nullptr;
  }
  std::shared_ptr<MediaSample> before, atOrAfter;
  while (true) {
    std::shared_ptr<MediaSample> s;
    err = NextSample(s);
    if (err) return err;
    if (!s) break;
    // AV_NOPTS_VALUE is the smallest int64_t, so a frame without a time counts as lying before the
    // target.
    const int64_t pts = s->GetFrame() ? s->GetFrame()->pts : AV_NOPTS_VALUE;
    if (pts >= target) {
      atOrAfter = s;
      break;
    }
    before = s;
  }
  if (!before && !atOrAfter) return nullptr;
  const bool exact = atOrAfter && atOrAfter->GetFrame()->pts == target;
  // An exact match satisfies every mode, so the choice below only concerns a target between frames
  // or outside them.
  if (exact) {
    sample = atOrAfter;
    return nullptr;
  }
  // With a target of 100 and frames at 80 and 120, kNextSampleAtOrAfterElseBefore gives 120, while
  // kNextSampleBeforeElseAtOrAfter gives 80 and puts 120 back for the next call.
  switch (mode) {
    case kNextSampleAtOrAfterElseBefore:
      sample = atOrAfter ? atOrAfter : before;
      return nullptr;
    case kNextSampleAtOrAfterOnly:
      // Stays empty, without an error, when the stream ends before the target.
      sample = atOrAfter;
      return nullptr;
    case kNextSampleBeforeElseAtOrAfter:
      sample = before ? before : atOrAfter;
      // The frame after the one handed out comes next.
      if (before && atOrAfter) frames.push_front(atOrAfter);
      return nullptr;
    // The remaining modes insist on an earlier frame, so having only a later one is an error.
    default:
      if (before) {
        sample = before;
        if (atOrAfter) frames.push_front(atOrAfter);
        return nullptr;
      }
      return MakeError(-1, kMediaAssetReaderFrameOutputErrorDomain,
                       "no sample timestamp smaller than target");
  }
}

}  // namespace cor
