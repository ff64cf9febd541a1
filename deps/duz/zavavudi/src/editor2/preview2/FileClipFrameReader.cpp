/*
 * Delivers one file clip as a run of samples stamped with media time, taken from a cache of its
 * head, a cache of its tail or the decoder. Connect starts a worker behind a small queue; it runs
 * ProduceData, which prepares the source on first use and then pulls through NextFilledSample and
 * ReadNextSampleFromSource, while the caller collects results with NextSample. nextPts_, the
 * predicted pts of the next frame, decides which source serves it. The reading state belongs to
 * the worker while it runs, so Disconnect joins it before clearing anything. PrepareCache belongs
 * before Connect, which already consults the tail cache.
 */
#include "editor2/preview2/FileClipFrameReader.h"

#include <cmath>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
}

#include "av_toolbox/frame_util.h"
#include "editor2/codec/FFmpegDecoder.h"
#include "editor2/preview2/FileSource.h"
#include "editor2/preview2/FrameOutputAdapter.h"
#include "editor2/preview2/PreviewerAssetReader.h"
#include "editor2/reader/MediaAssetReaderOutput.h"
#include "knifebase/AutoQueue.h"
#include "llog/llog.h"
#include "llog/string_printf.h"
#include "player/Clip.h"
#include "player/DecoderPool.h"

namespace cor {

namespace {

constexpr int32_t kQueueSize = 4;
constexpr AVRational kNanos{1, 1000000000};
constexpr AVRational kMicros{1, 1000000};
constexpr AVRational kMillis{1, 1000};

// An unset rate such as 0/1 becomes 1/1, so later divisions by its parts are defined.
AVRational UsableRate(AVRational rate) {
  return rate.num == 0 || rate.den == 0 ? AVRational{1, 1} : rate;
}

uint64_t ChannelMask(const AVFrame* frame) {
  if (frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE) return frame->ch_layout.u.mask;
  // Layouts without a native mask fall back to the default layout for their channel count, so 2
  // channels give the stereo mask. The result is 0 if that default has no native mask either.
  AVChannelLayout layout;
  av_channel_layout_default(&layout, frame->ch_layout.nb_channels);
  const uint64_t mask = layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
  av_channel_layout_uninit(&layout);
  return mask;
}

// A silent frame shaped like `like`, with its properties.
std::shared_ptr<AVFrame> SilentFrameLike(const AVFrame* like, int32_t samples) {
  // Callers have to check for null, which also stands for a length that rounded to nothing.
  if (samples <= 0) return nullptr;
  auto frame = NewAudioFrame(ChannelMask(like), like->sample_rate, samples, like->format);
  if (frame) av_frame_copy_props(frame.get(), like);
  return frame;
}

}  // namespace

FileClipFrameReader::FileClipFrameReader(std::shared_ptr<FileClip> clip, FileSource* fileSource,
                                         DecoderPool* decoderPool,
                                         std::map<int, cor::any> settings)
    : clip_(std::move(clip)), fileSource_(fileSource), decoderPool_(decoderPool),
      settings_(std::move(settings)) {}

FileClipFrameReader::~FileClipFrameReader() {
  // The worker uses this object: it goes first.
  dataQueue_.reset();
  outputAdapter_.reset();
}

std::shared_ptr<Error> FileClipFrameReader::PrepareCache(
    const std::shared_ptr<SimpleAssetCache>& assetCache) {
  // Only video clips are cached, so audio always goes through the decoder.
  if (clip_->GetAVType() != AVType::VIDEO) return nullptr;
  // Drops the failed cacher, so later range checks act as if it had not been asked for, and keeps
  // the error for NextSample to return.
  auto fail = [this](std::shared_ptr<ClipFrameCacher>& cacher, std::shared_ptr<Error> error) {
    error->desc = cacher->GetName() + error->desc;
    cacher.reset();
    lastError_ = error;
    return error;
  };
  if (clip_->cacheHead) {
    const double start = clip_->GetSrcStart().first;
    // The head cache covers 300 ms, plus the start cutscene unless decoding runs in the
    // background. A 500 ms cutscene gives 800 ms.
    const double length =
        clip_->backgroundDecoding ? 300.0 : clip_->startCutscenesDuration + 300.0;
    const std::string name = StringPrintf("cache_clip[%d:%d]", clip_->index, clip_->fileIndex);
    frontCacher_ = std::make_shared<ClipFrameCacher>(clip_->GetUrl(), start, start + length, true,
                                                     cacheText_, interrupter_, name, settings_);
    if (auto err = frontCacher_->PrepareCache(assetCache)) return fail(frontCacher_, err);
  }
  if (clip_->cacheTail) {
    // L is a length in media time from mediaStart, and T lies 300 ms before its end. With duration
    // 2000 and cutscenes of 400 and 200, L is 2100 and T is mediaStart + 1800. For an L below 300,
    // such as 100, the min puts T at mediaStart.
    const double L = clip_->duration + clip_->startCutscenesDuration / 2 -
                     clip_->endCutscenesDuration / 2;
    const double T = clip_->mediaStart + L - std::min(L, 300.0);
    double start = 0, startExtend = 0;
    if (!clip_->MapMediaTimeToSrcTime(T, &start, &startExtend)) start = 0;
    const std::string name = StringPrintf("ecache_clip[%d:%d]", clip_->index, clip_->fileIndex);
    endCacher_ = std::make_shared<ClipFrameCacher>(clip_->GetUrl(), start,
                                                   clip_->GetSrcEndExtend(), false, cacheText_,
                                                   interrupter_, name, settings_);
    if (auto err = endCacher_->PrepareCache(nullptr)) return fail(endCacher_, err);
  }
  return nullptr;
}

std::shared_ptr<Error> FileClipFrameReader::Connect() {
  CHECK(fileSource_ != nullptr);
  // A second call without a Disconnect in between starts nothing and reports the stored error, if
  // there is one.
  if (connected_) return lastError_;
  connected_ = true;
  fileSource_->ResetStoppedReaderCount();
  // The stream type is 0 for video and 1 for audio, and is passed to the file source and the asset
  // in this form.
  mediaType_ = clip_->GetAVType() == AVType::VIDEO ? 0 : 1;
  mediaTypeName_ = mediaType_ == 0 ? "video" : "audio";
  outputCache_.reset();
  // A clip that starts inside the tail cache needs no decoder at the start, so the pool keeps its
  // own.
  if (!StartsInEndCache() && decoderPool_)
    outputCache_ = decoderPool_->TakeDecoder(clip_->GetUrl(), clip_->GetStreamSpecifier());
  LLOG(INFO) << "connect " << mediaTypeName_ << " clip: " << clip_->index << ", api: " << 0
             << ", queue size: " << kQueueSize;
  // From StartExecutor on, the lambda uses this object on the worker, so the members set above
  // must be ready by then.
  dataQueue_ = std::make_shared<knife::AutoQueue<Data>>(
      kQueueSize, [this](bool* lastOne) { return ProduceData(lastOne); });
  dataQueue_->StartExecutor();
  return nullptr;
}

FileClipFrameReader::Data FileClipFrameReader::ProduceData(bool* lastOne) {
  // Opening the source happens here, on the worker, so Connect does not wait for it.
  if (!prepared_) {
    if (auto err = Prepare()) {
      *lastOne = true;
      failed_ = true;
      return Data{err, nullptr};
    }
  }
  Data data;
  NextFilledSample(data.error, data.sample);
  if (data.error) {
    *lastOne = true;
    // CloseOutput reads this flag and keeps the decoder of a failed clip out of the pool.
    failed_ = true;
  }
  return data;
}

std::shared_ptr<Error> FileClipFrameReader::NextSample(std::shared_ptr<MediaSample>& sample) {
  if (lastError_) return lastError_;
  // After the end has been handed out the queue is not asked again; further calls return null
  // until Disconnect clears the flag.
  if (endDelivered_) {
    sample.reset();
    return nullptr;
  }
  CHECK(dataQueue_ != nullptr) << "NextSample: not connected";
  Data item = dataQueue_->Next();
  sample = item.sample;
  if (item.error) {
    lastError_ = item.error;
  } else if (!item.sample) {
    endDelivered_ = true;
  }
  return item.error;
}

void FileClipFrameReader::Disconnect() {
  if (!connected_) return;
  // The worker has to be gone before the rest runs, since it uses the outputs, cachers and samples
  // that are reset below.
  auto queue = std::move(dataQueue_);
  queue.reset();  // joins the worker
  prepared_ = false;
  LLOG(INFO) << "disconnect " << mediaTypeName_ << " clip: " << clip_->index;
  // This needs failed_ as the worker left it, so the flag is cleared only further down.
  CloseOutput();
  // The cachers are reset but kept, so a later Connect can use them without another PrepareCache.
  if (frontCacher_) frontCacher_->Reset();
  if (endCacher_) endCacher_->Reset();
  firstSampleOut_ = false;
  lastError_.reset();
  prepareError_.reset();
  endDelivered_ = false;
  connected_ = false;
  track_.reset();
  pendingSamples_.clear();
  sampleCache_.Clear();
  heldSample_.reset();
  sourceExhausted_ = false;
  failed_ = false;
  endCacheSought_ = false;
  nextPts_ = 0;
}

// This is separate from Disconnect, so the caller decides when the source hears of it.
void FileClipFrameReader::ReportSourceStopped() { fileSource_->OnOutputDisconnected(mediaType_); }

// Gives the length of a frame in time base units, rounded down. For 30000/1001 fps and a time base
// of 1/90000 it is 90090000 / 30000 = 3003.
void FileClipFrameReader::SetFrameDuration() {
  const AVRational f = UsableRate(frameRate_);
  const int64_t num = static_cast<int64_t>(f.num) * timeBase_.num;
  const int64_t den = static_cast<int64_t>(f.den) * timeBase_.den;
  frameDuration_ = num == 0 ? 0 : den / num;
}

int64_t FileClipFrameReader::StartPts(AVRational timeBase) const {
  const double s = clip_->GetReadStart().first;
  // The read start is in milliseconds and goes through whole nanoseconds: 1500 ms in a 1/90000
  // time base is pts 135000.
  return av_rescale_q(static_cast<int64_t>(std::trunc(s * 1000 * 1000)), kNanos, timeBase);
}

// Checks the lower bound only; callers compare with the cache's end themselves. Predicted pts can
// fall a little short of the real frame, hence the slack of 0.75 frame: a cache starting at 9000
// with frames of 3000 accepts 6750 and up.
bool FileClipFrameReader::InEndCacheRange(int64_t pts) const {
  return endCacher_ && static_cast<double>(pts) >=
                           static_cast<double>(endCacher_->GetStartFramePts()) -
                               0.75 * static_cast<double>(frameDuration_);
}

bool FileClipFrameReader::IsFrontCached(int64_t pts) const {
  return frontCacher_ && frontCacher_->GetEndFramePts() >= pts;
}

bool FileClipFrameReader::StartsInEndCache() const {
  // The start is computed in the cacher's own time base, because this is also asked before Prepare
  // has set timeBase_.
  return endCacher_ && InEndCacheRange(StartPts(endCacher_->GetTimeBase()));
}

int64_t FileClipFrameReader::EndPts() const {
  // Video may run to the extended source end, while audio stops at the plain one. Milliseconds
  // become microseconds first: 2000 ms in a 1/48000 time base is 96000.
  const double x = mediaType_ == 0 ? clip_->GetSrcEndExtend() : clip_->GetSrcEnd();
  return av_rescale_q(std::llround(x * 1000), kMicros, timeBase_);
}

// Tells whether the rest of the clip can be served without opening the file. It relies on
// timeBase_ and frameDuration_, so Prepare sets both from a cacher before asking.
bool FileClipFrameReader::IsCachedToEnd() const {
  if (mediaType_ != 0) return false;
  if (StartsInEndCache()) return true;
  if (!frontCacher_) return false;
  // c is where the first frame after the head cache is expected. If that cache ends at 27000 with
  // frames of 3000, c is 30000; a tail cache starting at 32000 accepts from 29750, so the two join
  // without a gap.
  const int64_t c = frontCacher_->GetEndFramePts() + frameDuration_;
  if (endCacher_) {
    if (static_cast<double>(c) >= static_cast<double>(endCacher_->GetStartFramePts()) -
                                      0.75 * static_cast<double>(frameDuration_))
      return true;
    return endCacher_->GetEndFramePts() < c;
  }
  return c - EndPts() >= HalfFrame();
}

std::map<OutputSettingKey, cor::any> FileClipFrameReader::MakeOutputSettings() const {
  std::map<OutputSettingKey, cor::any> out;
  SetSetting<OutputSettingKey::kOutputKeyFrameFlagAccordingPacket>(out, true);
  SetSetting<OutputSettingKey::kName>(out, clip_->trackName + ",clip-" +
                                               std::to_string(clip_->index));
  static const std::pair<int, OutputSettingKey> kCopied[] = {
      {kClipReaderEnableVideoHwaccel, OutputSettingKey::kEnableVideoHwaccel},
      {kClipReaderCopyVideoHwaccel, OutputSettingKey::kCopyVideoHwaccel},
      {kClipReaderSharedEglContext, OutputSettingKey::kSharedEglContext},
      {kClipReaderGlVersion, OutputSettingKey::kGlVersion},
      {kClipReaderExternalHWAccelContext, OutputSettingKey::kExternalHWAccelContext},
      {kClipReaderOutputColorRange, OutputSettingKey::kOutputColorRange},
      {kClipReaderAndroidPreferSurfaceHwBuffer, OutputSettingKey::kAndroidPreferSurfaceHwBuffer},
  };
  for (const auto& [from, to] : kCopied) {
    auto itr = settings_.find(from);
    // Options that are absent are not written, so the output can tell them from ones that were
    // set. The thread count below is the exception and is written as 0.
    if (itr != settings_.end()) out[to] = itr->second;
  }
  auto threads = settings_.find(kClipReaderDecodeThreads);
  out[OutputSettingKey::kDecodeThreads] =
      threads != settings_.end() ? threads->second : cor::any(0);
  return out;
}

std::shared_ptr<Error> FileClipFrameReader::Prepare() {
  if (prepared_) return prepareError_;
  // The flag is set before any work, so a repeated call returns the first outcome and does not
  // open the source again.
  prepared_ = true;
  bool cachedToEnd = false;
  if (auto cache = frontCacher_ ? frontCacher_ : endCacher_) {
    timeBase_ = cache->GetTimeBase();
    frameRate_ = UsableRate(cache->GetFramerate());
    SetFrameDuration();
    cachedToEnd = IsCachedToEnd();
  }
  if (cachedToEnd) {
    // On this path the source is not prepared and no output adapter is made; frames come from the
    // cachers alone.
    fileSource_->SetTrackStartPtsToEnd();
    std::shared_ptr<ClipFrameCacher> from, other;
    if (StartsInEndCache()) {
      from = endCacher_;
      other = frontCacher_;
    } else {
      CHECK(frontCacher_ != nullptr);
      from = frontCacher_;
      other = endCacher_;
    }
    timeBase_ = from->GetTimeBase();
    frameRate_ = UsableRate(from->GetFramerate());
    SetFrameDuration();
    rotation_ = from->GetRotate();
    const int64_t startPts = StartPts(timeBase_);
    from->Seek(startPts);
    // The seek just done counts as the one that ReadNextSampleFromSource would do on entering the
    // tail cache.
    endCacheSought_ = from == endCacher_;
    // Pts from both cachers are compared with nextPts_ directly, so they must share one time base.
    if (other) other->SetTimeBase(timeBase_);
    nextPts_ = startPts;
    return nullptr;
  }
  const bool video = mediaType_ == 0;
  // The source gets its video start before it is prepared, while only the cacher's time base is
  // known. The value is set again below in the track's own time base.
  if (video && frontCacher_)
    fileSource_->SetTrackStartPts(frontCacher_->GetEndFramePts(), frontCacher_->GetTimeBase());
  if (auto err = fileSource_->Prepare()) {
    LLOG(ERROR) << "failed prepare source, url: " << fileSource_->GetUrl() << ", error: " << *err;
    prepareError_ = err;
    return err;
  }
  auto asset = fileSource_->GetAsset();
  auto tracks = asset ? asset->GetTracksWithMediaType(mediaType_)
                      : std::vector<std::shared_ptr<MediaAssetTrack>>{};
  if (tracks.empty()) {
    LLOG(ERROR) << "require " << mediaTypeName_
                << " track, but no track of this type in file: " << clip_->GetUrl();
    prepareError_ = MakeError(-1, kPreview2ErrorDomain, "no " + mediaTypeName_ + " track in file");
    return prepareError_;
  }
  track_ = tracks.front();
  // From here on the track's time base replaces the cacher's, so the frame duration and both
  // cachers have to follow it.
  timeBase_ = track_->time_base;
  if (video) {
    frameRate_ = UsableRate(track_->frame_rate);
    SetFrameDuration();
    const double fps = clip_->GetFps();
    const double real = static_cast<double>(frameRate_.num) / frameRate_.den;
    // A configured frame rate that differs is only logged; the timing below uses the track's rate.
    if (std::fabs(fps) > 1e-6 && std::fabs(fps - real) > 1e-6)
      LLOG(WARNING) << "user config framerate " << fps << " but real framerate " << real;
    rotation_ = track_->rotation;
    if (frontCacher_) {
      frontCacher_->SetTimeBase(timeBase_);
      const int64_t F = frontCacher_->GetEndFramePts();
      LLOG(INFO) << "set video start pts: " << F;
      fileSource_->SetTrackStartPts(F, timeBase_);
    }
    if (endCacher_) endCacher_->SetTimeBase(timeBase_);
  }
  const int64_t startPts = StartPts(timeBase_);
  std::shared_ptr<MediaAssetReaderFrameOutput> output;
  std::future<void> permit;
  if (outputCache_) {
    // An output taken from the pool in Connect is used as it is, without building a new one from
    // the settings.
    output = std::move(outputCache_);
    outputCache_.reset();
  } else {
    // Earlier releases finish while the new output is built; the wait ends
    // with this prepare step.
    if (decoderPool_) permit = decoderPool_->WaitReleaseJobsAsync();
    output = std::make_shared<MediaAssetReaderFrameOutput>(
        track_, MakeOutputSettings(),
        [this](const VideoDecoderInfo& info) { ReportDecoderSetting(info); });
  }
  auto reader = fileSource_->GetReader();
  CHECK(reader != nullptr);
  reader->AddOutput(output, clip_->GetFullTimeScales());
  outputAdapter_ =
      std::make_shared<FrameOutputAdapter>(output, clip_.get(), false, std::future<void>());
  int64_t adapterStart = startPts;
  if (IsFrontCached(startPts)) {
    frontCacher_->Seek(startPts);
    // Frames up to the end of the head cache come from there, so the adapter starts beyond the
    // last cached one.
    adapterStart = frontCacher_->GetEndFramePts() + HalfFrame();
  }
  outputAdapter_->startPts_ = adapterStart;
  // Reading still begins at the clip start, even when the adapter starts later.
  nextPts_ = startPts;
  return nullptr;
}

// Picks a source by the predicted pts P: the tail cache first, then the head cache, then the
// decoder. A null sample without an error means the end of the clip.
std::shared_ptr<Error> FileClipFrameReader::ReadNextSampleFromSource(
    std::shared_ptr<MediaSample>& sample) {
  CHECK(connected_) << "NextSample: not connected";
  sample.reset();
  const int64_t P = nextPts_;
  const int64_t D = frameDuration_;
  const int64_t H = HalfFrame();
  const int64_t E = EndPts();
  if (endCacher_ && P > endCacher_->GetEndFramePts()) {
    LLOG(INFO) << "reached " << mediaTypeName_ << " clip " << clip_->index << " end cache end time";
    return nullptr;
  }
  // Without a tail cache the end is judged from the prediction. firstSampleOut_ lets at least one
  // read happen, even if the start already lies at the end.
  if (!endCacher_ && firstSampleOut_ && P - E >= H) {
    LLOG(INFO) << "guess reached " << mediaTypeName_ << " clip " << clip_->index << " end end time";
    return nullptr;
  }
  if (InEndCacheRange(P)) {
    // The end cache may begin before the frames already delivered (from the
    // front cache or the decoder): its reading starts at P.
    if (!endCacheSought_) {
      endCacher_->Seek(P);
      endCacheSought_ = true;
    }
    if (auto err = endCacher_->NextSample(sample)) return err;
    if (sample) sample->GetMeta()->SetBool(kFromEndCacher, true);
  } else if (IsFrontCached(P)) {
    if (auto err = frontCacher_->NextSample(sample)) return err;
    if (!IsCachedToEnd() && outputAdapter_ && !outputAdapter_->IsStarted()) {
      if (sample) {
        // The decoder is started while at most 200 ms of cached frames are left, so that it has
        // time to get going. In a 1/90000 time base, a cache ending at 27000 reaches this at
        // sample pts 9000: 18000 units are 200 ms.
        const int64_t left = av_rescale_q(
            frontCacher_->GetEndFramePts() - sample->GetFrame()->pts, timeBase_, kMillis);
        if (left <= 200) {
          if (mediaType_ == 0)
            LLOG(INFO) << "start video output ahead of time, clip index: " << clip_->index;
          outputAdapter_->Start();
        }
      } else {
        outputAdapter_->Start();
      }
    }
  }
  // Reached when neither cache covers P, and also when the cache that does had nothing to give.
  if (!sample) {
    if (frontCacher_) frontCacher_->ReleaseDecoder();
    if (!outputAdapter_) {
      LLOG(ERROR) << "output close too early, next pts: " << P << ", clip index: " << clip_->index;
      return nullptr;
    }
    if (!outputAdapter_->IsStarted()) {
      if (mediaType_ == 0) LLOG(INFO) << "start video output, clip index: " << clip_->index;
      outputAdapter_->Start();
    }
    if (auto err = outputAdapter_->NextSample(sample)) return err;
  }
  if (!sample || !sample->GetFrame()) {
    sample.reset();
    LLOG(INFO) << "reached " << mediaTypeName_ << " clip " << clip_->index << " asset end";
    return nullptr;
  }
  // The pts must be read before StampSample, which overwrites it with media time; the next
  // prediction needs it in timeBase_ units.
  const int64_t S = sample->GetFrame()->pts;
  double srcTime;
  if (firstSampleOut_) {
    // A real pts past the end finishes the clip, whatever was predicted. The first sample is
    // exempt.
    if (S > E) {
      LLOG(INFO) << "reached " << mediaTypeName_ << " clip " << clip_->index << " end time";
      sample.reset();
      return nullptr;
    }
    srcTime = static_cast<double>(av_rescale_q(S, timeBase_, kNanos)) / 1e6;
  } else {
    // The first sample takes the requested read start instead of its own pts, as the decoded frame
    // need not lie exactly there.
    srcTime = clip_->GetReadStart().second;
    firstSampleOut_ = true;
  }
  StampSample(sample, clip_->fileIndex, clip_->fileCount, srcTime);
  nextPts_ = S + D;
  // As soon as the next frame will come from the tail cache, or there is no next frame, the output
  // is given up so that the pool can have the decoder before the clip ends.
  if (InEndCacheRange(nextPts_) || (endCacher_ && nextPts_ > endCacher_->GetEndFramePts()) ||
      (!endCacher_ && nextPts_ - E >= H)) {
    CloseOutput();
  }
  return nullptr;
}

// Runs either on the worker or, from Disconnect, after the worker has been joined, so two calls do
// not overlap. With nothing left to close it does no harm to call it again.
void FileClipFrameReader::CloseOutput() {
  std::shared_ptr<MediaAssetReaderFrameOutput> output;
  if (outputAdapter_) {
    output = outputAdapter_->TakeOutput();
  } else if (outputCache_) {
    output = std::move(outputCache_);
    outputCache_.reset();
  }
  CHECK(outputCache_ == nullptr);
  if (mediaType_ == 0 && output) LLOG(VERBOSE) << "close output, clip index: " << clip_->index;
  auto reader = fileSource_->GetReader();
  if (reader && output) reader->RemoveOutput(output);
  // The output leaves the reader first and is then reset and detached, so the pool receives it
  // without ties to this clip's source.
  if (decoderPool_ && output && !failed_) {
    output->Reset();
    output->DetachReader();
    decoderPool_->AddDecoder(clip_->GetUrl(), clip_->GetStreamSpecifier(), output);
  }
  outputAdapter_.reset();
}

void FileClipFrameReader::ReportDecoderSetting(const VideoDecoderInfo& info) {
  // Of a clip made of several files, only the first one reports.
  if (clip_->fileIndex > 0 || !notifier_) return;
  notifier_(kVideoDecoderHwaccelReport, clip_->index, info.hwaccelEnabled,
            "com.corvana.duz.Decoder", "report on video decoder setting change", cor::any(info));
}

void FileClipFrameReader::StampSample(const std::shared_ptr<MediaSample>& sample,
                                      int32_t urlIndex, int32_t urlCount, double s) {
  AVFrame* frame = sample->GetFrame().get();
  double fps = static_cast<double>(frameRate_.num) / frameRate_.den;
  if (fps == 0) fps = 30;
  // This uses the frame's own pts, in milliseconds, and has to come before pts is overwritten with
  // media time.
  const double srcPts = static_cast<double>(av_rescale_q(frame->pts, timeBase_, kNanos)) / 1e6;
  double media = 0;
  // Media time comes from s, which for the first sample is the read start and not the frame's pts.
  clip_->MapSrcTimeToMediaTime(s, &media);
  auto meta = sample->GetMeta();
  // Audio inside a scaled range is replaced by silence of the mapped length. At 48000 Hz, 1024
  // samples last 21.33 ms; if that maps to 10.67 ms, the silent frame has 512 samples.
  if (mediaType_ == 1 && clip_->IsInScaledTimeScale(srcPts)) {
    const double length = clip_->MapSrcSpanToMediaDuration(
        srcPts, frame->nb_samples * 1000.0 / frame->sample_rate);
    const auto samples = static_cast<int32_t>(std::lround(frame->sample_rate * length / 1000));
    if (auto silent = SilentFrameLike(frame, samples)) {
      sample->SetFrame(silent);
      // The pointer has to follow the swap, or the media time below would be written to the
      // replaced frame.
      frame = silent.get();
    } else {
      LLOG(WARNING) << "no silent frame of " << samples << " samples, clip " << clip_->index;
    }
    meta->SetBool(kIsMuteAudioData, true);
  }
  frame->pts = std::llround(media);
  meta->sampleTime = media;
  meta->srcTime = srcPts;
  meta->srcTimeMs = s;
  meta->rotation = rotation_;
  meta->trackName = clip_->trackName;
  meta->clipIndex = clip_->index;
  meta->urlIndex = urlIndex;
  meta->urlCount = urlCount;
  meta->clipMediaStartMs = clip_->mediaStart;
  // Half of each cutscene is counted on top of the duration: 400, 2000 and 200 give 200 + 2000 +
  // 100 = 2300 ms.
  meta->clipMediaLengthMs =
      clip_->startCutscenesDuration / 2 + clip_->duration + clip_->endCutscenesDuration / 2;
  meta->startCutscenesMs = clip_->startCutscenesDuration;
  meta->endCutscenesMs = clip_->endCutscenesDuration;
  if (mediaType_ == 0) {
    int64_t interval = 0;
    if (clip_->GetMinScaleFrameInterval(srcPts, fps, &interval))
      meta->frameIntervalMs = static_cast<double>(interval);
    double src = 0, ext = 0, repeat = -1;
    if (clip_->MapMediaTimeToSrcTime(media, &src, &ext, &repeat)) meta->repeatOffsetMs = repeat;
  }
}

// Fills holes in media time between real samples. sampleCache_ holds the last real sample,
// pendingSamples_ the generated fillers and heldSample_ the real sample that follows them, so
// pending goes out first, then held, and only then is the source read.
void FileClipFrameReader::NextFilledSample(std::shared_ptr<Error>& error,
                                           std::shared_ptr<MediaSample>& sample) {
  error.reset();
  sample.reset();
  if (!pendingSamples_.empty()) {
    sample = pendingSamples_.front();
    pendingSamples_.pop_front();
    return;
  }
  if (heldSample_) {
    sample = std::move(heldSample_);
    heldSample_.reset();
    sampleCache_.Put(sample);
    return;
  }
  std::shared_ptr<MediaSample> next;
  if (!sourceExhausted_) {
    error = ReadNextSampleFromSource(next);
    if (error) return;
    // The end is remembered, so the source is not read again while closing fillers are still going
    // out.
    if (!next) sourceExhausted_ = true;
  }
  std::shared_ptr<MediaSample> prev = sampleCache_.Get();
  std::vector<double> times;
  double r = -1;
  if (!next) {
    if (!prev) return;
    // Audio gets no fillers after its last sample. A video's last frame is repeated at the times
    // the clip asks for.
    if (mediaType_ == 1) {
      sampleCache_.Put(nullptr);
      return;
    }
    times = clip_->GetEndRepeatedSamplesMediaTime(prev->GetMeta()->sampleTime);
  } else {
    // The very first sample has nothing before it to fill from and passes straight through.
    if (!prev) {
      sample = next;
      sampleCache_.Put(next);
      return;
    }
    const auto& pm = *prev->GetMeta();
    const auto& nm = *next->GetMeta();
    if (mediaType_ == 0) {
      times = clip_->GetRepeatedSamplesMediaTime(pm.srcTime, pm.srcTimeMs, pm.sampleTime,
                                                 nm.srcTimeMs, nm.sampleTime, &r);
    } else {
      const AVFrame* nf = next->GetFrame().get();
      const AVFrame* pf = prev->GetFrame().get();
      // Length of 1024 samples in whole milliseconds: 21 at 48000 Hz, 23 at 44100 Hz.
      const int block = 1024000 / nf->sample_rate;
      const double prevEnd = pm.sampleTime + pf->nb_samples * 1000.0 / nf->sample_rate;
      const double gap = nm.sampleTime - prevEnd;
      // Gaps of up to one and a half blocks are left alone. If the previous sample ends at 1021.33
      // and the next starts at 1100, the gap of 78.67 exceeds 31.5 and gives 3 fillers, at
      // 1021.33, 1042.33 and 1063.33.
      if (gap > 1.5 * block) {
        const auto count = static_cast<int>(gap / block);
        for (int i = 0; i < count; ++i) times.push_back(prevEnd + i * block);
      }
    }
    if (times.empty()) {
      sample = next;
      sampleCache_.Put(next);
      return;
    }
  }
  const double prevMedia = prev->GetMeta()->sampleTime;
  for (double w : times) {
    auto generated = NewMediaSampleWithFrame(prev->GetFrame());
    generated->SetAttachment(prev->GetAttachment());
    auto meta = generated->GetMeta();
    *meta = *prev->GetMeta();
    meta->sampleTime = w;
    // Counts how long the frame has been repeated, adding r only when it is positive. With the
    // original at 1000 and w at 1040, an r of 20 gives 60 and an r of -1 gives 40.
    meta->repeatOffsetMs = w - prevMedia + (r > 0 ? r : 0);
    double src = 0, ext = 0;
    if (clip_->MapMediaTimeToSrcTime(w, &src, &ext)) meta->srcTimeMs = ext;
    if (mediaType_ == 1) {
      // Repeating audio would be heard as an echo, so an audio filler carries silence in the
      // format of the previous frame.
      auto silent = SilentFrameLike(prev->GetFrame().get(), 1024);
      if (!silent) continue;
      silent->pts = std::llround(w);
      generated->SetFrame(silent);
    }
    pendingSamples_.push_back(generated);
  }
  if (!pendingSamples_.empty()) {
    sample = pendingSamples_.front();
    pendingSamples_.pop_front();
  }
  // The old sample must not serve as the base for another round. The held one takes its place when
  // it goes out; at the end of the source nothing does, and the next call returns null.
  sampleCache_.Clear();
  heldSample_ = next;
  // If no filler was made, the held sample goes out at once, because a null sample here would be
  // taken for the end of the clip.
  if (!sample && heldSample_) {
    sample = std::move(heldSample_);
    heldSample_.reset();
    sampleCache_.Put(sample);
  }
}

}  // namespace cor
