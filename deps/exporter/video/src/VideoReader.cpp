#include "exporter/video/VideoReader.h"

#include <algorithm>
#include <cmath>
#include <limits>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
}

#include "av_toolbox/demuxer.h"
#include "av_toolbox/edit_list.h"
#include "av_toolbox/hwaccel_util.h"
#include "av_toolbox/sound_codec.h"
#include "av_toolbox/stream_index.h"
#include "editor2/reader/MediaAssetReader.h"
#include "editor2/reader/MediaAssetReaderOutput.h"
#include "editor2/utils/AudioSampleDenoise.h"
#include "exporter/ExporterErrors.h"
#include "knifebase/Processors.h"
#include "llog/llog.h"

namespace cor {

namespace {

constexpr AVRational kMs{1, 1000};

// A software decoder's threads: a quarter of the processors the reader may
// run on, rounded up, at most 8. Each frame thread keeps frames of its own
// in its buffer pool beside the references the codec holds, about 46 MB a
// thread of a 5760 x 2880 file: the codec's own count (one per processor
// and one more, up to 16) holds about 950 MB, 8 threads 580 MB, 4 threads
// 400 MB. The export draws and encodes on the same processors, and such a
// file takes about a twelfth of the export's processor time to decode, so a
// quarter of them still decode it about three times faster than the export
// draws and encodes it.
constexpr int kMostSoftwareDecodeThreads = 8;

int SoftwareDecodeThreads() {
  return std::clamp((knife::ProcessorsInUse() + 3) / 4, 1, kMostSoftwareDecodeThreads);
}

bool Valid(const AVRational& r) { return r.num > 0 && r.den > 0; }

// Where a sample's time lies against a time in milliseconds (-1 before, 0
// at, 1 after), compared exactly in its time base.
int64_t SamplePts(const MediaSample& sample) {
  const AVFrame* f = sample.GetFrame().get();
  return !f ? 0 : f->pts != AV_NOPTS_VALUE ? f->pts : f->best_effort_timestamp;
}

int CompareToMs(const MediaSample& sample, const AVRational& timeBase, int64_t ms) {
  return av_compare_ts(SamplePts(sample), timeBase, ms, kMs);
}

}  // namespace

VideoReader::~VideoReader() { LLOG(INFO) << "video reader release~~~~"; }

AVRational TrackFrameRate(const MediaAssetTrack& track) {
  if (Valid(track.frame_rate)) return track.frame_rate;
  if (Valid(track.base_rate)) return track.base_rate;
  LLOG(WARNING) << "video track " << track.stream_index << " has no frame rate, read at 30/1";
  return AVRational{30, 1};
}

int32_t TrackAudioFrameSize(const MediaAssetTrack& track) {
  const int32_t n = track.codecpar ? track.codecpar->frame_size : 0;
  if (n > 0) return n;
  // Containers leave an Opus stream's frame size open; its frames hold 20 ms,
  // 960 samples at the decoder's 48 kHz.
  if (track.codecpar && track.codecpar->codec_id == AV_CODEC_ID_OPUS) {
    const int32_t rate = track.codecpar->sample_rate > 0 ? track.codecpar->sample_rate : 48000;
    return rate / 50;
  }
  return 1024;
}

// ---- single ----

SingleVideoReader::SingleVideoReader(const std::string& url, VideoSourceContextPtr sourceContext, bool withAudio)
    : withAudio_(withAudio), hasRange_(false), url_(url), sourceContext_(std::move(sourceContext)) {}

SingleVideoReader::SingleVideoReader(const std::string& url, int64_t startMs, int64_t endMs,
                                     VideoSourceContextPtr sourceContext, bool withAudio)
    : withAudio_(withAudio),
      hasRange_(true),
      url_(url),
      startMs_(startMs),
      endMs_(endMs),
      sourceContext_(std::move(sourceContext)) {}

SingleVideoReader::~SingleVideoReader() {
  denoiser_.reset();
  audioOutput_.reset();
  videoOutput_.reset();
  audioTrack_.reset();
  videoTrack_.reset();
  assetReader_.reset();
  asset_.reset();
}

std::shared_ptr<Error> SingleVideoReader::Init(const VideoReaderOptions* given) {
  const VideoReaderOptions options = given ? *given : VideoReaderOptions();
  endExclusive_ = options.endExclusive;
  // The context's media length bounds the motion-JPEG frame scan; other
  // inputs do not scan.
  const int64_t scanLimit = sourceContext_ ? std::max<int64_t>(0, sourceContext_->mediaDataSize) : 0;
  asset_ = std::make_shared<MediaAsset>(url_, scanLimit);
  asset_->SetEnableMjpegDemuxer(true);
  if (auto err = asset_->Load(kNoNetworkId)) {
    LLOG(ERROR) << "asset load failed ~~~~";
    return err;
  }
  const auto videos = asset_->GetTracksWithMediaType(AVMEDIA_TYPE_VIDEO);
  if (videos.empty()) {
    LLOG(ERROR) << "asset can not find video track ~~~~";
    return MakeExporterError(ExporterErrorSite::NoVideoTrack);
  }
  videoTrack_ = videos.front();
  videoTrack_->frame_rate = TrackFrameRate(*videoTrack_);
  if (const auto demuxer = asset_->demuxer())
    shownFrames_ = ShownFrameCount(demuxer->GetStream(static_cast<unsigned>(videoTrack_->stream_index)));
  if (withAudio_) {
    const auto audios = asset_->GetTracksWithMediaType(AVMEDIA_TYPE_AUDIO);
    if (audios.empty()) LLOG(INFO) << "asset can not find audio track ~~~~";
    else audioTrack_ = audios.front();
  }
  // Sound that would open no decoder is named now, not as the decoder's
  // bare codec id once the reading starts.
  if (audioTrack_ && audioTrack_->codecpar) {
    if (const std::string codec = UndecodableCodecName(*audioTrack_->codecpar); !codec.empty()) {
      const std::string text = "the sound is in a codec that cannot be decoded (" + codec + ")";
      LLOG(ERROR) << url_ << ": " << text;
      return MakeExporterError(ExporterErrorSite::UndecodableSound, text);
    }
  }
  assetReader_ = std::make_shared<MediaAssetReader>(asset_);
  // A range from the file's start reads from there: a seek by the video
  // stream to a picture that starts late (an empty first edit) would place
  // the read after the sound stored before that picture.
  if (hasRange_ && startMs_ > 0)
    assetReader_->SeekTo(videoTrack_->stream_index,
                         av_rescale_q(startMs_, kMs, videoTrack_->time_base), 1);

  std::map<OutputSettingKey, any> settings;
  SetSetting<OutputSettingKey::kEnableVideoHwaccel>(settings, !options.softwareDecoder);
  SetSetting<OutputSettingKey::kCopyVideoHwaccel>(settings, false);
  if (outputSettingsHook_) outputSettingsHook_(settings);
  const auto hw = settings.find(OutputSettingKey::kEnableVideoHwaccel);
  const bool softwareAsked =
      hw != settings.end() && !SettingCast<OutputSettingKey::kEnableVideoHwaccel>(hw->second);
  if (softwareAsked) decoderInfoCallback_ = nullptr;
  // Where hardware decoding is asked and the machine has no decoder for the
  // track, the decoder opens the software one, which gets the same count.
  if (softwareAsked || ChooseBestHWVideoDecoderAccelImpl(videoTrack_->codec_id, videoTrack_->width,
                                                         videoTrack_->height, false) == kHWDeviceNone) {
    // A software decoder takes SoftwareDecodeThreads() unless the hook gave
    // a count: FFmpeg's default is one, and a 5760 x 2880 H.264 frame then
    // takes longer to decode than the stitch and the encoder take beside it.
    // The frames are the same with any count.
    if (!settings.count(OutputSettingKey::kDecodeThreads))
      SetSetting<OutputSettingKey::kDecodeThreads>(settings, SoftwareDecodeThreads());
  }
  decoderSettings_ = settings;

  videoOutput_ = std::make_shared<MediaAssetReaderFrameOutput>(videoTrack_, settings,
                                                               decoderInfoCallback_);
  assetReader_->AddOutput(videoOutput_);
  if (audioTrack_) {
    audioOutput_ = std::make_shared<MediaAssetReaderFrameOutput>(
        audioTrack_, std::map<OutputSettingKey, any>{}, nullptr);
    assetReader_->AddOutput(audioOutput_);
  }
  if (auto err = assetReader_->StartReading()) {
    LLOG(ERROR) << "start reader video failed ~~~~";
    return err;
  }
  if (options.denoiseAudio && audioTrack_)
    denoiser_ = std::make_shared<AudioSampleDenoise>(audioTrack_->time_base, options.denoiseBgmWeight,
                                                     options.denoiseVoiceWeight);
  return nullptr;
}

int64_t SingleVideoReader::LeftOutFrames() const { return videoOutput_ ? videoOutput_->LeftOutFrames() : 0; }

int64_t SingleVideoReader::SampleTimeMs(const MediaSample& sample, const AVRational& timeBase) {
  const AVFrame* f = sample.GetFrame().get();
  if (!f) return 0;
  const int64_t pts = f->pts != AV_NOPTS_VALUE ? f->pts : f->best_effort_timestamp;
  return av_rescale_q(pts, timeBase, kMs);
}

std::shared_ptr<Error> SingleVideoReader::ReadRaw(MediaAssetReaderFrameOutput* output,
                                                  bool& seekPending, const AVRational& timeBase,
                                                  std::shared_ptr<MediaSample>& sample) {
  sample.reset();
  if (!output) return nullptr;
  if (hasRange_ && seekPending) {
    seekPending = false;
    return output->NextSampleToTime(av_rescale_q(startMs_, kMs, timeBase), kNextSampleAtOrAfterOnly,
                                    sample);
  }
  return output->NextSample(sample);
}

bool SingleVideoReader::BeforeStart(const MediaSample& sample, const AVRational& timeBase) const {
  if (hasRange_ && endExclusive_) return CompareToMs(sample, timeBase, startMs_) < 0;
  return SampleTimeMs(sample, timeBase) < startMs_;
}

bool SingleVideoReader::PastEnd(const MediaSample& sample, const AVRational& timeBase, bool video) const {
  if (!hasRange_) return false;
  // A clip to the video's end, which whole milliseconds give only to the one
  // before it, ends where the track does: a last sample stored shorter than
  // a millisecond has its frame start in that millisecond.
  if (video && videoTrack_->duration > 0) {
    const int64_t end = TrackEnd(*videoTrack_);
    if (endMs_ >= av_rescale_q_rnd(end, videoTrack_->time_base, kMs, AV_ROUND_DOWN))
      return av_compare_ts(SamplePts(sample), timeBase, end, videoTrack_->time_base) >= 0;
  }
  if (endExclusive_) return CompareToMs(sample, timeBase, endMs_) >= 0;
  return SampleTimeMs(sample, timeBase) > endMs_;
}

int64_t SingleVideoReader::VideoFramesMissing() const {
  const MediaAssetTrack& track = *videoTrack_;
  // A range that ends before the track's last frame ends by its time, never
  // here; a range to the end asks for every frame the track shows after the
  // last one read. The samples the track shows are counted where its index
  // gives them: a frame whose decode time lies after the last frame's time
  // is shown after it, so it is missing. The time the edit shows after its
  // last frame (a stream-copied cut that ends a fraction of a frame after
  // it) is no frame.
  if (const auto demuxer = asset_ ? asset_->demuxer() : nullptr) {
    AVStream* stream = demuxer->GetStream(static_cast<unsigned>(track.stream_index));
    int64_t after = 0;
    bool indexed = false;
    const int64_t end =
        hasRange_ ? av_rescale_q(endMs_, kMs, track.time_base) : std::numeric_limits<int64_t>::max();
    const auto due = [&](int64_t t) { return t > lastVideoPts_ && t <= end ? 1 : 0; };
    if (const EditListPlan* plan = demuxer->GetEditListPlan(); plan && stream == demuxer->GetVideoStream()) {
      indexed = plan->ShownFrames() > 0;
      for (const auto& [t, key] : plan->ShownTimes()) after += due(t);
    } else {
      for (const StreamIndexEntry& e : ReadStreamIndex(stream)) {
        if (e.flags & AVINDEX_DISCARD_FRAME) continue;
        indexed = true;
        after += due(e.timestamp);
      }
    }
    if (indexed) return after;
  }
  // No index (a scanned motion-JPEG stream): the frames its duration holds
  // at the spacing of the frames it stores.
  if (shownFrames_ <= 0 || track.duration <= 0) return 0;
  const double span = static_cast<double>(track.duration) / static_cast<double>(shownFrames_);
  // A read from the start knows where the track begins; a ranged one counts
  // from 0, where MP4 tracks begin. Frames at the track's start that do not
  // decode (a file that begins with frames that are not key frames) are
  // missing before the first frame read, not at the end.
  const bool fromStart = !hasRange_ || startMs_ <= 0;
  const int64_t begin = std::min(firstVideoPts_, track.start_time);
  double limit = static_cast<double>((fromStart ? begin : 0) + track.duration) - span;
  if (hasRange_) limit = std::min(limit, static_cast<double>(av_rescale_q(endMs_, kMs, track.time_base)));
  const double missing = (limit - static_cast<double>(lastVideoPts_)) / span;
  return missing >= 0.5 ? static_cast<int64_t>(std::llround(missing)) : 0;
}

std::shared_ptr<Error> SingleVideoReader::ReadVideoSample(std::shared_ptr<MediaSample>& sample) {
  if (auto err = ReadRaw(videoOutput_.get(), videoSeekPending_, videoTrack_->time_base, sample)) return err;
  if (!sample) {
    // A stream that gave no frame at all is left to the caller's own
    // message; one that stops short of its index was cut.
    const int64_t missing = videoFramesRead_ > 0 ? VideoFramesMissing() : 0;
    if (missing > 0) {
      const std::string text = "the input ended after " + std::to_string(videoFramesRead_) + " of " +
                               std::to_string(videoFramesRead_ + missing) + " frames";
      LLOG(ERROR) << url_ << ": " << text;
      return MakeExporterError(ExporterErrorSite::DamagedVideo, text);
    }
    return nullptr;
  }
  const AVFrame* f = sample->GetFrame().get();
  if (!f) return nullptr;
  const int64_t pts = f->pts != AV_NOPTS_VALUE ? f->pts : f->best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE) return nullptr;
  if (videoFramesRead_ > 0 && pts <= lastVideoPts_) {
    const std::string text = "frame " + std::to_string(videoFramesRead_) + " does not advance in time";
    LLOG(ERROR) << url_ << ": " << text;
    sample.reset();
    return MakeExporterError(ExporterErrorSite::DamagedVideo, text);
  }
  if (videoFramesRead_ == 0) firstVideoPts_ = pts;
  lastVideoPts_ = pts;
  ++videoFramesRead_;
  return nullptr;
}

std::shared_ptr<Error> SingleVideoReader::ReadRawAudio(std::shared_ptr<MediaSample>& sample) {
  const AVRational tb = audioTrack_->time_base;
  if (!hasRange_ || audioStarted_) return ReadRaw(audioOutput_.get(), audioSeekPending_, tb, sample);
  const int64_t start = av_rescale_q_rnd(startMs_, kMs, tb, AV_ROUND_UP);
  if (audioSeekPending_) {
    // The frame that holds the in-point: the last that starts before it (or
    // the one that starts at it), whatever the codec's frame size.
    audioSeekPending_ = false;
    if (auto err = audioOutput_->NextSampleToTime(start, kNextSampleBeforeElseAtOrAfter, sample)) return err;
  } else {
    if (auto err = audioOutput_->NextSample(sample)) return err;
  }
  while (sample) {
    const AVFrame* f = sample->GetFrame().get();
    const int64_t pts = f ? SamplePts(*sample) : AV_NOPTS_VALUE;
    if (!f || pts == AV_NOPTS_VALUE || f->sample_rate <= 0 || f->nb_samples <= 0 || pts >= start) break;
    // The samples before the in-point, on the sound's own clock.
    const int64_t before = av_rescale_q_rnd(start - pts, tb, AVRational{1, f->sample_rate}, AV_ROUND_UP);
    if (before < f->nb_samples) {
      std::shared_ptr<AVFrame> kept(av_frame_alloc(), [](AVFrame* p) { av_frame_free(&p); });
      if (!kept || av_frame_copy_props(kept.get(), f) < 0 || av_channel_layout_copy(&kept->ch_layout, &f->ch_layout) < 0)
        return MakeError(AVERROR(ENOMEM), kSingleVideoReaderDomain, "no memory for the sound at the in-point");
      kept->format = f->format;
      kept->sample_rate = f->sample_rate;
      kept->nb_samples = f->nb_samples - static_cast<int>(before);
      if (av_frame_get_buffer(kept.get(), 0) < 0)
        return MakeError(AVERROR(ENOMEM), kSingleVideoReaderDomain, "no memory for the sound at the in-point");
      av_samples_copy(kept->extended_data, f->extended_data, 0, static_cast<int>(before), kept->nb_samples,
                      f->ch_layout.nb_channels, static_cast<AVSampleFormat>(f->format));
      kept->pts = pts + av_rescale_q_rnd(before, AVRational{1, f->sample_rate}, tb, AV_ROUND_UP);
      kept->best_effort_timestamp = kept->pts;
      kept->pkt_duration = av_rescale_q(kept->nb_samples, AVRational{1, f->sample_rate}, tb);
      sample->SetFrame(kept);
      break;
    }
    // Wholly before the in-point.
    if (auto err = audioOutput_->NextSample(sample)) return err;
  }
  audioStarted_ = sample != nullptr;
  return nullptr;
}

std::shared_ptr<Error> SingleVideoReader::ReadAudioSample(std::shared_ptr<MediaSample>& sample) {
  sample.reset();
  if (!audioOutput_) return nullptr;
  if (!denoiser_) return ReadRawAudio(sample);
  while (true) {
    if (!denoiserFlushed_) {
      std::shared_ptr<MediaSample> raw;
      if (auto err = ReadRawAudio(raw)) return err;
      if (raw) {
        if (auto err = denoiser_->SendSample(raw)) return err;
      } else {
        denoiserFlushed_ = true;
        denoiser_->SendEof();
      }
    }
    if (auto err = denoiser_->RecvSample(&sample)) return err;
    if (sample || denoiserFlushed_) return nullptr;
  }
}

std::shared_ptr<Error> SingleVideoReader::ReadNextUnit(std::shared_ptr<MediaUnit>& unit) {
  while (true) {
    if (videoDone_ && audioDone_) return nullptr;
    const bool audio = lastAudioMs_ < lastVideoMs_ || videoDone_;
    std::shared_ptr<MediaSample> sample;
    if (auto err = audio ? ReadAudioSample(sample) : ReadVideoSample(sample)) return err;
    bool& done = audio ? audioDone_ : videoDone_;
    int64_t& last = audio ? lastAudioMs_ : lastVideoMs_;
    const int64_t other = audio ? lastVideoMs_ : lastAudioMs_;
    if (!sample) {
      done = true;
      last = other + 1;
      continue;
    }
    const AVRational& timeBase = audio ? audioTrack_->time_base : videoTrack_->time_base;
    if (PastEnd(*sample, timeBase, !audio)) {
      done = true;
      last = other + 1;
      continue;
    }
    if (BeforeStart(*sample, timeBase)) continue;
    const int64_t t = SampleTimeMs(*sample, timeBase);
    last = t;
    unit = std::make_shared<MediaUnit>(audio ? kMediaUnitAudio : kMediaUnitVideo, t);
    if (!audio) {
      if (videoUnits_++ == 0 && frameNeed_) videoOutput_->SetFrameNeed(frameNeed_, lastVideoPts_);
      if (IsLeftOutFrame(sample->GetFrame().get())) return nullptr;
    }
    unit->samples.push_back(sample);
    return nullptr;
  }
}

// ---- couple ----

CoupleVideoReader::CoupleVideoReader(const std::string& url1, const std::string& url2,
                                     VideoSourceContextPtr sourceContext, bool withAudio)
    : withAudio_(withAudio), hasRange_(false), sourceContext_(std::move(sourceContext)), url1_(url1), url2_(url2) {}

CoupleVideoReader::CoupleVideoReader(const std::string& url1, const std::string& url2,
                                     int64_t startMs, int64_t endMs, VideoSourceContextPtr sourceContext,
                                     bool withAudio)
    : withAudio_(withAudio),
      hasRange_(true),
      startMs_(startMs),
      endMs_(endMs),
      sourceContext_(std::move(sourceContext)),
      url1_(url1),
      url2_(url2) {}

std::shared_ptr<Error> CoupleVideoReader::Init(const VideoReaderOptions* options) {
  if (hasRange_) {
    reader1_ = std::make_shared<SingleVideoReader>(url1_, startMs_, endMs_, sourceContext_, withAudio_);
    reader2_ = std::make_shared<SingleVideoReader>(url2_, startMs_, endMs_, nullptr, false);
  } else {
    reader1_ = std::make_shared<SingleVideoReader>(url1_, sourceContext_, withAudio_);
    reader2_ = std::make_shared<SingleVideoReader>(url2_, nullptr, false);
  }
  reader1_->SetDecoderInfoCallback(decoderInfoCallback_);
  if (outputSettingsHook_) {
    // Both lens decoders get the settings the first one ended up with.
    reader1_->SetOutputSettingsHook([this](std::map<OutputSettingKey, any>& settings) {
      outputSettingsHook_(settings);
      savedSettings_ = settings;
    });
    reader2_->SetOutputSettingsHook(
        [this](std::map<OutputSettingKey, any>& settings) { settings = savedSettings_; });
  }
  if (auto err = reader1_->Init(options)) {
    LLOG(ERROR) << "read 1 Init failed ~~~~";
    return err;
  }
  if (auto err = reader2_->Init(options)) {
    LLOG(ERROR) << "read 2 Init failed ~~~~";
    return err;
  }
  return nullptr;
}

std::shared_ptr<MediaAssetTrack> CoupleVideoReader::GetVideoTrack() {
  return reader1_ ? reader1_->GetVideoTrack() : nullptr;
}

std::shared_ptr<MediaAssetTrack> CoupleVideoReader::GetAudioTrack() {
  return reader1_ ? reader1_->GetAudioTrack() : nullptr;
}

std::shared_ptr<Error> CoupleVideoReader::ReadVideoPair(std::shared_ptr<MediaUnit>& unit,
                                                        bool& ended) {
  ended = false;
  // Both lens times in the first lens file's time base.
  const AVRational tb = reader1_->GetVideoTrack()->time_base;
  while (true) {
    std::shared_ptr<MediaSample> s1 = std::move(pendingLens1_);
    std::shared_ptr<MediaSample> s2 = std::move(pendingLens2_);
    pendingLens1_.reset();
    pendingLens2_.reset();
    if (!s1)
      if (auto err = reader1_->ReadVideoSample(s1)) return err;
    if (!s2)
      if (auto err = reader2_->ReadVideoSample(s2)) return err;
    if (!s1 || !s2) {
      ended = true;
      return nullptr;
    }
    const int64_t t1 = SingleVideoReader::SampleTimeMs(*s1, tb);
    const int64_t t2 = SingleVideoReader::SampleTimeMs(*s2, tb);
    if (reader1_->PastEnd(*s1, tb, true) || reader1_->PastEnd(*s2, tb, true)) {
      ended = true;
      return nullptr;
    }
    if (t1 == t2) {
      lastVideoMs_ = t1;
      unit = std::make_shared<MediaUnit>(kMediaUnitVideo, t1);
      // Each lens in its own stream: the render takes one texture per lens.
      for (const auto& s : {s1, s2})
        if (const auto meta = s->GetMeta()) meta->imageLayout = 2;
      unit->samples = {s1, s2};
      return nullptr;
    }
    // The later frame waits for the lagging lens to catch up.
    if (t1 > t2) pendingLens1_ = s1;
    else pendingLens2_ = s2;
    lastVideoMs_ = std::max(t1, t2);
  }
}

std::shared_ptr<Error> CoupleVideoReader::ReadNextUnit(std::shared_ptr<MediaUnit>& unit) {
  while (true) {
    if (videoDone_ && audioDone_) return nullptr;
    const bool audio = lastAudioMs_ < lastVideoMs_ || videoDone_;
    if (!audio) {
      bool ended = false;
      if (auto err = ReadVideoPair(unit, ended)) return err;
      if (!ended) return nullptr;
      videoDone_ = true;
      lastVideoMs_ = lastAudioMs_ + 1;
      continue;
    }
    std::shared_ptr<MediaSample> sample;
    if (auto err = reader1_->ReadAudioSample(sample)) return err;
    const AVRational audioBase = sample ? reader1_->GetAudioTrack()->time_base : AVRational{1, 1000};
    const int64_t t = sample ? SingleVideoReader::SampleTimeMs(*sample, audioBase) : 0;
    if (!sample || reader1_->PastEnd(*sample, audioBase, false)) {
      audioDone_ = true;
      lastAudioMs_ = lastVideoMs_ + 1;
      continue;
    }
    lastAudioMs_ = t;
    unit = std::make_shared<MediaUnit>(kMediaUnitAudio, t);
    unit->samples.push_back(sample);
    return nullptr;
  }
}

}  // namespace cor
