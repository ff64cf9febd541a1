/*
 * Drives a render export as a chain of posted events: prepare, next until the clips run out, an
 * optional turn-back replay, then complete, with cancel and error as the other endings. Units read
 * on the event thread are rendered on the job queue, may pass an enhancement queue, and are
 * stamped, mixed and written on the writer queue. Frames at a transition wait in a cache until the
 * next clip's frames can be blended with them. Workers leave errors in slots that the event thread
 * polls, and the queues are drained in pipeline order at clip switches and at the end.
 */
#include "exporter/renderExporter.h"

#include <cmath>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
}

#include "av_toolbox/ffmpeg_util.h"
#include "av_toolbox/frame_util.h"
#include "exporter/ExporterErrors.h"
#include "exporter/component/imageComponent.h"
#include "exporter/component/renderComponent.h"
#include "exporter/denoise/DefaultEnhancements.h"
#include "exporter/renderExporterRules.h"
#include "exporter/renderExporterTiming.h"
#include "exporter/util/HardwareFrameFormat.h"
#include "exporter/video/ImageReader.h"
#include "exporter/WrittenPictureCheck.h"
#include "llog/llog.h"

namespace cor {

namespace {

constexpr AVRational kMs{1, 1000};

int64_t SumDurations(const std::vector<std::shared_ptr<ExporterClip>>& clips) {
  int64_t total = 0;
  for (const auto& c : clips)
    if (c) total += c->GetDuration();
  return total;
}

}  // namespace

RenderExporter::RenderExporter(std::vector<std::shared_ptr<ExporterClip>> clips,
                               std::shared_ptr<ExporterAudioClip> bgmSource, std::shared_ptr<ExporterInfo> info)
    : ExportJob(ExportJobKind::kRender, "RenderExporter"),
      info_(std::move(info)),
      clips_(std::move(clips)),
      bgmSource_(std::move(bgmSource)) {
  factories_ = DefaultImageEnhancementFactories();
  totalClipMs_ = SumDurations(clips_);
  // The turn-back replay shows the clips a second time, hence twice the length.
  totalDurationMs_ = info_->turnBack ? totalClipMs_ * 2 : totalClipMs_;
}

RenderExporter::~RenderExporter() {
  // Comes first because queued tasks use the writer and the caches. On the job's own thread this
  // returns at once and the base destructor ends the threads.
  ExportJob::Release();
  // A job dropped before its end keeps no file.
  if (writer_) writer_->DiscardWriting();
  ResetCaches();
}

void RenderExporter::Release() {
  ExportJob::Release();
  LLOG(VERBOSE) << "RenderExporter release ~~~~";
}

int64_t RenderExporter::GetEstimatedFileSize() {
  return EstimatedAudioBytes(totalDurationMs_, audioBitrate_) + EstimatedVideoBytes(totalDurationMs_, info_->bitrate);
}

void RenderExporter::HandleEvent(const std::shared_ptr<Event>& event) {
  const int32_t code = event->type();
  if (!Accept(code)) return;
  switch (code) {
    case RenderExporterEvents::kEventPrepare: PerformPrepare(); break;
    case RenderExporterEvents::kEventCancel: PerformCancel(); break;
    case RenderExporterEvents::kEventNext: PerformNext(); break;
    case RenderExporterEvents::kEventComplete: PerformComplete(); break;
    case RenderExporterEvents::kEventTurnBack: PerformTurnBack(); break;
    case RenderExporterEvents::kEventError: PerformError(); break;
    default: break;
  }
}

// Stores the error and posts the event; PerformError reports it later. The caller has to return by
// itself.
void RenderExporter::Fail(std::shared_ptr<Error> error) {
  lastError_ = std::move(error);
  Post(RenderExporterEvents::kEventError);
}

void RenderExporter::PerformPrepare() {
  LLOG(VERBOSE) << "RenderExporter PerformPrepare ~~~~";
  InitFFmpeg();
  // Refused before anything is read or opened: an encoder would fail on it
  // with a cause of its own.
  if (const std::string cause = UnencodableSizeCause(info_->width, info_->height); !cause.empty()) {
    LLOG(ERROR) << "RenderExporter: " << cause;
    return Fail(MakeError(AVERROR(EINVAL), kExporterErrorDomain, cause));
  }
  RenderOutputTiming timing;
  if (auto err = ResolveRenderOutputTiming(*info_, clips_, timing)) {
    LLOG(ERROR) << "RenderExporter: " << err->desc;
    return Fail(err);
  }
  frameRate_ = timing.frameRate;
  videoTimeBase_ = timing.videoTimeBase;
  // Needs the resolved frame rate, so it follows the timing step.
  ForceRepeatFrameQuotas(clips_, frameRate_);

  pixelFormat_ = info_->softwareEncoder ? AV_PIX_FMT_NV12 : static_cast<AVPixelFormat>(HardwareFramePixelFormat());
  if (callbacks_.pixelFormat) callbacks_.pixelFormat(pixelFormat_);

  writeTimeChecker_ = std::make_shared<ClipWriteTimeChecker>();
  writeTimeChecker_->Clear();
  cutsceneCache_ = std::make_shared<CutsceneCacheMgr>(info_->cacheDir);
  cutsceneCache_->SetFrameConverter(cutsceneConverter_);
  // A second cache, apart from the transition one, collects frames of the forward pass for the
  // replay.
  if (info_->turnBack) {
    turnBackCache_ = std::make_shared<CutsceneCacheMgr>(info_->cacheDir);
    turnBackCache_->SetFrameConverter(cutsceneConverter_);
  }

  audioFrameSize_ = 1024;
  audioSampleRate_ = 48000;
  audioTimeBase_ = AVRational{1, 48000};
  sourceAudioTimeBase_ = audioTimeBase_;
  bgmMixer_ = std::make_shared<BgmMixer>(AV_SAMPLE_FMT_FLTP, audioSampleRate_, AV_CH_LAYOUT_STEREO, audioTimeBase_);
  if (ExportNeedsMusicFade(totalDurationMs_)) {
    const double fade = static_cast<double>(info_->bgmFadeOutSeconds);
    // Start and length are in seconds here: 60000 ms with a 3 s fade starts at 57. The transition
    // fades in InitNextClip are given in samples instead.
    bgmMixer_->SetMusicFade(std::make_shared<AudioSampleMixer::AfadeValue>(
        AudioSampleMixer::AfadeValue{0, true, false, totalDurationMs_ / 1000.0 - fade, fade}));
  }
  if (auto err = bgmMixer_->Init(bgmSource_, audioClips_)) return Fail(err);

  audioTimeManager_ = std::make_shared<AudioTimeManager>();
  audioTimeManager_->InitNextAudio(audioFrameSize_, audioSampleRate_, audioTimeBase_);
  ptsManager_ = std::make_shared<PtsManager>(frameRate_.den, videoTimeBase_);

  // Must exist before the first InitNextClip, which begins by waiting on it.
  jobQueue_ = MakeQueue(info_->jobQueueSize, "DispatchQueue");

  clipIndex_ = 0;
  // The first clip opens before the writer is built, because its reader tells whether the clip has
  // sound and so whether an audio input is needed.
  if (auto err = InitNextClip(clips_[0])) return Fail(err);

  writer_ = std::make_shared<VideoWriter>(info_);
  writer_->SetVideoSettingsHook([this](InputSettings& settings) {
    if (callbacks_.encoderSettings) callbacks_.encoderSettings(settings);
    // Looked up after the caller's callback has run, so a pixel format changed there reaches the
    // mapper too.
    if (frameMapper_) {
      auto it = settings.find(InputSettingKey::kVideoPixelFormat);
      if (it != settings.end())
        frameMapper_->SetPixelFormat(SettingCast<InputSettingKey::kVideoPixelFormat>(it->second));
    }
  });
  writer_->SetWriterSettingsHook(callbacks_.metadataSettings);
  writer_->AddVideoInput(pixelFormat_, !info_->softwareEncoder, videoTimeBase_, frameRate_);
  const bool firstClipSilent = clips_[0]->noAudio || !reader_ || !reader_->GetAudioTrack();
  // A silent first clip without music gets an audio input just when fallbackTo30Fps is set.
  if (info_->fallbackTo30Fps || bgmSource_ || !firstClipSilent)
    writer_->AddAudioInput(AV_SAMPLE_FMT_FLTP, audioSampleRate_, AV_CH_LAYOUT_STEREO, audioBitrate_, audioTimeBase_);
  MakeWriterQueue(info_->writerQueueSize);
  if (auto err = writer_->StartWriting()) {
    LLOG(VERBOSE) << "start writing failed ~~~~";
    // A destination that cannot be written is the user's to mend: it is told
    // with its cause, where an encoder that does not open is tried again on
    // the software encoder.
    writerStartFailed_ = !IsDestinationError(*err);
    // With the writer gone, the error path has nothing left to discard.
    writer_.reset();
    return Fail(err);
  }
  Post(RenderExporterEvents::kEventNext);
}

void RenderExporter::PerformNext() {
  // Read once per step, so a cancel takes effect before the next unit is read.
  if (cancelRequested_.load()) return Post(RenderExporterEvents::kEventCancel);
  // The workers post no events on failure. They store the first error and skip what follows, and
  // the export stops when this poll finds it.
  for (const ExportErrorSlot* slot : {&componentError_, &enhancementError_})
    if (auto err = slot->Get()) return Fail(err);
  if (auto err = WriterError()) return Fail(err);
  if (auto err = cutsceneError_.Get()) return Fail(err);

  std::shared_ptr<MediaUnit> unit;
  if (auto err = reader_->ReadNextUnit(unit)) return Fail(err);
  if (unit) {
    if (unit->type == kMediaUnitVideo) {
      const auto track = reader_->GetVideoTrack();
      StampReaderUnit(*unit, clipIndex_, track ? track->rotation : 0.0);
    }
    // The task takes its own copies of the component and the index, because clipIndex_ moves on
    // below while tasks of this clip may still be queued.
    auto component = component_;
    const int32_t clip = clipIndex_;
    DispatchOn(jobQueue_, [this, component, unit, clip] { UnitJob(component, unit, clip); });
    // Posting instead of looping hands control back to the event loop after one unit.
    return Post(RenderExporterEvents::kEventNext);
  }
  if (component_) {
    auto component = component_;
    const int32_t clip = clipIndex_;
    // The null unit makes the component end its input, so frames it still holds come out.
    DispatchOn(jobQueue_, [this, component, clip] { UnitJob(component, nullptr, clip); });
  }
  // Queued behind the clip's units, so the callback follows their rendering.
  PostClipFinished();
  clipIndex_ += 1;
  if (clipIndex_ < static_cast<int32_t>(clips_.size())) {
    if (auto err = InitNextClip(clips_[clipIndex_])) return Fail(err);
    return Post(RenderExporterEvents::kEventNext);
  }
  Post(info_->turnBack ? RenderExporterEvents::kEventTurnBack : RenderExporterEvents::kEventComplete);
}

void RenderExporter::PostClipFinished() {
  if (!callbacks_.clipFinished || !jobQueue_) return;
  const int32_t index = clipIndex_;
  DispatchOn(jobQueue_, [this, index] { callbacks_.clipFinished(index); });
}

void RenderExporter::ResetCaches() {
  if (cutsceneCache_) cutsceneCache_->Reset();
  if (turnBackCache_) turnBackCache_->Reset();
}

void RenderExporter::PerformComplete() {
  // Drained from front to back: rendering feeds the enhancement, both feed the writer queue, and
  // the mixer's flush is itself a write task. Waiting on the writer earlier would miss what the
  // stages before it still send.
  if (jobQueue_) jobQueue_->WaitUntilIdle();
  if (auto err = EndImageEnhancement(true)) return Fail(err);
  FlushBgmMixer();
  WaitWriterIdle();
  if (auto err = WriterError()) return Fail(err);
  if (writer_) {
    // What was written against what the clips' sources hold: a shortfall or
    // a surplus leaves no file under the destination's name.
    const std::string cause = WrittenPictureCause(ExpectedExportPicture(clips_, info_->turnBack),
                                                  writer_->VideoFramesWritten(), frameRate_);
    if (!cause.empty()) {
      LLOG(ERROR) << "RenderExporter: " << cause;
      return Fail(MakeExporterError(ExporterErrorSite::DamagedVideo, cause));
    }
    LLOG(INFO) << "wait writer finish writing";
    // The result is kept before the writer is dropped; on failure PerformError reports it and
    // finds no writer to discard.
    lastError_ = writer_->FinishWriting();
    LLOG(INFO) << "writer finish writing done";
    writer_.reset();
    if (lastError_) {
      LLOG(INFO) << "writer finish error";
      return Post(RenderExporterEvents::kEventError);
    }
  }
  ResetCaches();
  SetProgress(1.0);
  LLOG(INFO) << "finish..";
  ReportState(kStateFinished, 0, nullptr);
}

// The shared ending of cancel and error. Work already queued is waited for, then the output is
// discarded; the returned error is that of the discard.
std::shared_ptr<Error> RenderExporter::EndWithoutFile() {
  if (jobQueue_) {
    PostClipFinished();
    jobQueue_->WaitUntilIdle();
  }
  // False makes the enhancement wait for its running work instead of being flushed.
  EndImageEnhancement(false);
  WaitWriterIdle();
  std::shared_ptr<Error> err;
  if (writer_) {
    err = writer_->DiscardWriting();
    writer_.reset();
  }
  ResetCaches();
  return err;
}

void RenderExporter::PerformCancel() {
  if (auto err = EndWithoutFile()) {
    LLOG(INFO) << "writer finish error";
    // A cancel whose output could not be discarded is reported as an error, not as cancelled.
    return ReportState(kStateError, 0, err);
  }
  LLOG(INFO) << "cancel..";
  ReportState(kStateCancelled, 0, nullptr);
}

void RenderExporter::PerformError() {
  // The discard's own error is ignored, so the report below names the cause that ended the export.
  EndWithoutFile();
  LLOG(INFO) << "error..";
  // Code 1 tells the receiver that the writer failed to start for a reason other than its
  // destination.
  ReportState(kStateError, writerStartFailed_ ? 1 : 0, lastError_);
}

// ---- clip switching ----

std::shared_ptr<Error> RenderExporter::InitNextClip(const std::shared_ptr<ExporterClip>& c) {
  // Tasks of the previous clip read and change the transition state that is reset below, so they
  // must be done first.
  jobQueue_->WaitUntilIdle();
  if (info_->restartJobQueuePerClip) {
    DropQueue(jobQueue_);
    // Reassigned at once, since DropQueue has destroyed the queue the old pointer named.
    jobQueue_ = MakeQueue(info_->jobQueueSize, "DispatchQueue");
  }
  // The last enhanced frames go to the writer queue, so this precedes the wait for that queue.
  if (auto err = EndImageEnhancement(true)) return err;
  // On the first clip the writer queue does not exist yet. Later the mixer is flushed on that
  // queue, where it is used, and once the queue is idle this thread may set the mixer up for the
  // new clip.
  if (HasWriterQueue()) {
    DispatchWrite([this] { return bgmMixer_->Flush(); });
    WaitWriterIdle();
  }
  LLOG(INFO) << "init clip:" << clipIndex_;

  // Sound and picture are aligned anew for the clip: audio waits until its first video frame has
  // been written.
  firstAudioPending_ = firstVideoPending_ = audioSyncPending_ = true;
  firstAudioTimeMs_ = firstVideoMediaMs_ = firstVideoOutputMs_ = 0;
  pendingAudio_.clear();

  const std::shared_ptr<ExporterClip> prev = clipIndex_ > 0 ? clips_[clipIndex_ - 1] : nullptr;
  clipItemInfo_ = std::make_shared<ClipItemInfo>(prev, c);

  cacheThisClip_ = c->GetTransition() > 0;
  // Frames left in the cache by the previous clip are what makes a transition into this one.
  transformPending_ = transitionActive_ = !cutsceneCache_->Empty();
  // From this clip time on, output is held back for the transition into the next clip.
  cacheStartMs_ = cacheThisClip_ ? clipItemInfo_->GetOwnDuration() : 0;

  lastCachedUnit_.reset();
  repeatTimeManager_.reset();
  repeatLastFrames_ = 0;
  transformEndMs_ = 0;

  const int64_t n = cutsceneCache_->Size();
  if (!cutsceneCache_->Empty()) {
    const auto back = cutsceneCache_->Back();
    const int64_t lastMediaMs = back && back->position ? back->position->mediaTimeMs : 0;
    // When the previous source ends before its half of the transition does, its last frame is
    // repeated this many times.
    repeatLastFrames_ = clipItemInfo_->GetPrevTailFrames(OutputFps(), lastMediaMs);
    // The time of the last transition frame, counted from 0: 5 repeats and 20 cached frames at 30
    // fps give 24 / 30 * 1000 = 800 ms.
    transformEndMs_ = static_cast<int64_t>((repeatLastFrames_ + n - 1) * static_cast<double>(frameRate_.den) /
                                           frameRate_.num * 1000);
    LLOG(INFO) << "clip " << (clipIndex_ - 1) << "  cache size:" << n << " repeat last frame:" << repeatLastFrames_;
    LLOG(INFO) << "transform frame count: " << (repeatLastFrames_ + n)
               << " next clip transform end media time:" << transformEndMs_;
  }

  // Audio that RouteOutput held back at the end of the previous clip now becomes the outgoing side
  // of the crossfade.
  carriedAudio_ = std::move(heldAudio_);
  heldAudio_.clear();
  // Saved before the source time base is reset, because the held samples are stamped later in the
  // base of the clip they came from.
  heldAudioTimeBase_ = sourceAudioTimeBase_;
  sourceAudioTimeBase_ = audioTimeBase_;

  // Reads the remaining quota before UpdateClip changes it. The numbers go to the log and nowhere
  // else.
  if (writeTimeChecker_->hasQuota && !cutsceneCache_->Empty()) {
    const int32_t r = writeTimeChecker_->Remaining();
    if (r < 1) {
      LLOG(INFO) << "calculate frame count error~~~";
    } else {
      const float e = static_cast<float>((repeatLastFrames_ + n) * 0.5 - r);
      LLOG(INFO) << "transform frame offset is " << e << ", adjust value is " << static_cast<int64_t>(e);
    }
  }

  writeTimeChecker_->UpdateClip(*c);
  bgmMixer_->SetVolume(c->volume);

  // One held unit spans no time, back minus front being 0, so there is nothing to fade across.
  if (carriedAudio_.size() == 1) carriedAudio_.clear();
  if (carriedAudio_.size() > 1) {
    heldAudioStartMs_ = carriedAudio_.front()->position->clipTimeMs;
    const double s = audioTimeManager_->NowMs() / 1000.0;
    const double d = (carriedAudio_.back()->position->clipTimeMs - carriedAudio_.front()->position->clipTimeMs) / 1000.0;
    const double prevVolume = prev ? prev->volume : 0.0;
    const double rate = audioSampleRate_;
    // Input 0 is the outgoing clip's held audio, faded out, and input 1 this clip's, faded in.
    // Start and length are in samples: 0.5 s at 48000 is 24000.
    bgmMixer_->SetTransitionMix({AudioSampleMixer::AfadeValue{0, true, true, rate * s, rate * d},
                                 AudioSampleMixer::AfadeValue{1, false, true, rate * s, rate * d}},
                                {AudioSampleMixer::VolumeValue{0, prevVolume}, AudioSampleMixer::VolumeValue{1, c->volume}});
    bgmMixer_->SetTransitionTimeBase(heldAudioTimeBase_);
    LLOG(INFO) << "mix audio clip:" << (clipIndex_ - 1) << "-" << clipIndex_ << " volume1:" << prevVolume
               << " volume2:" << c->volume << " afade start:" << s << "  duration:" << d;
  }

  reader_.reset();

  // The type tag and the actual class must agree; otherwise the clip is refused as an invalid
  // type.
  if (c->GetType() == kExporterFileClip) {
    if (auto* file = dynamic_cast<ExporterFileClip*>(c.get())) return InitNextFileClip(*file);
  } else if (c->GetType() == kExporterImageClip) {
    if (auto* image = dynamic_cast<ExporterImageClip*>(c.get())) return InitNextImageClip(*image);
  }
  return MakeExporterError(ExporterErrorSite::InvalidClipType);
}

// Tells the configure callback about the pending transition: the clip times of the previous clip's
// first and last cached frames, the latter extended by the repeated tail. Without cached frames
// the times stay 0.
TransformRenderInfo RenderExporter::MakeTransformInfo() const {
  TransformRenderInfo t{transformPending_, 0, 0, 0};
  if (transformPending_ && !cutsceneCache_->Empty()) {
    t.prevClipIndex = clipIndex_ - 1;
    const auto front = cutsceneCache_->Front();
    const auto back = cutsceneCache_->Back();
    if (front && front->position) t.firstCachedMs = front->position->clipTimeMs;
    if (back && back->position) {
      t.transformEndMs = back->position->clipTimeMs +
                         clipItemInfo_->GetPrevTailTime(frameRate_.num / frameRate_.den, back->position->mediaTimeMs);
    }
  }
  return t;
}

// TimeMs is the time of the last written frame, so the next clip starts one frame later: 2960 at
// 25 fps gives 3000. A time of 0 is taken as nothing written yet and stays 0.
int64_t RenderExporter::NextClipOutputStart() const {
  const int64_t t = ptsManager_->TimeMs();
  return t != 0 ? t + ptsManager_->FrameDurationMs() : t;
}

std::shared_ptr<Error> RenderExporter::InitNextFileClip(ExporterFileClip& c) {
  const int64_t start = clipItemInfo_->GetReadStart();
  const int64_t end = clipItemInfo_->GetReadEnd();
  const bool withAudio = !c.noAudio;
  // Two files are read as a couple and one as a plain video; with no file, a generated picture
  // stands in at the output size.
  if (c.urls.size() >= 2) {
    reader_ = std::make_shared<CoupleVideoReader>(c.urls[0], c.urls[1], start, end, c.sourceContext, withAudio);
  } else if (c.urls.size() == 1) {
    reader_ = std::make_shared<SingleVideoReader>(c.urls[0], start, end, c.sourceContext, withAudio);
  } else {
    reader_ = std::make_shared<ImageToVideoReader>(info_->width, info_->height, info_->fps, c.GetEndTime());
  }
  // Weak, since the job owns the reader and a shared pointer back to the job would form a cycle.
  reader_->SetDecoderInfoCallback(MakeDecoderNoticeHook(weak_from_this()));
  if (callbacks_.decoderSettings) {
    const int32_t index = clipIndex_;
    reader_->SetOutputSettingsHook([this, index](OutputSettings& settings) { callbacks_.decoderSettings(index, settings); });
  }
  VideoReaderOptions options;
  options.softwareDecoder = info_->softwareDecoder;
  options.denoiseAudio = c.denoiseAudio;
  options.denoiseBgmWeight = c.denoiseBgmWeight;
  options.denoiseVoiceWeight = c.denoiseVoiceWeight;
  // The clip's frames are those whose time lies in [start, end).
  options.endExclusive = true;
  if (auto err = reader_->Init(&options)) return err;

  const auto audio = reader_->GetAudioTrack();
  // Decides what drives the audio clock. With a track, the audio units advance it; without one,
  // WriterVideoUnit fills in sound as frames are written.
  clipHasAudio_ = audio != nullptr;
  if (audio) {
    sourceAudioTimeBase_ = audio->time_base;
    trackSampleFormat_ = audio->format;
    trackSampleRate_ = audio->sample_rate;
    trackFrameSize_ = TrackAudioFrameSize(*audio);
    trackChannelLayout_ = audio->channel_layout;
    // The clock counts in the track's own frame size and rate, since the track's frames are what
    // gets stamped.
    audioTimeManager_->InitNextAudio(trackFrameSize_, audio->sample_rate, audio->time_base);
  } else {
    audioTimeManager_->InitNextAudio(audioFrameSize_, audioSampleRate_, audioTimeBase_);
  }
  bgmMixer_->SetClipTimeBase(sourceAudioTimeBase_);

  auto renderInfo = std::make_shared<FrameRenderInfo>();
  const TransformRenderInfo transform = MakeTransformInfo();
  const auto video = reader_->GetVideoTrack();
  if (callbacks_.configureRender) {
    ClipInfo clip{clipIndex_, video != nullptr, video ? video->width : 0, video ? video->height : 0};
    // A callback that returns false ends the export with an error; it does not skip the clip.
    if (!callbacks_.configureRender(clip, renderInfo, transform)) {
      LLOG(INFO) << "can not configuration render ~~~~";
      return MakeExporterError(ExporterErrorSite::ConfigureRender);
    }
  }
  const AVRational sourceRate = video ? TrackFrameRate(*video) : frameRate_;
  const double v = static_cast<double>(sourceRate.num) / sourceRate.den;
  // The source rate over the output rate, rounded and at least 1: 60 into 30 gives 2, and 10 into
  // 30 rounds to 0 and is raised to 1.
  const int32_t fpsScale = std::max(1, static_cast<int32_t>(v / info_->fps + 0.5));
  LLOG(INFO) << "exporter fps :" << v << "    to new fps:" << info_->fps;
  if (!renderInfo || !renderInfo->render) return MakeExporterError(ExporterErrorSite::RenderMissing);

  auto component = std::make_shared<RenderComponent>(clipIndex_, clipItemInfo_, renderInfo->render, info_);
  component->SetFrameRenderInfo(renderInfo);
  component->SetRenderAttachment(renderAttachment_);
  component->SetCutsceneConverter(cutsceneConverter_);
  if (video && video->duration > 0) {
    component->SetSourceDuration(static_cast<double>(av_rescale_q(TrackEnd(*video), video->time_base, kMs)));
  }
  // The clip starts at its range's start or, later, at the first of its
  // streams; the later stream keeps its delay against the earlier one.
  const auto startMs = [](const std::shared_ptr<MediaAssetTrack>& t, double otherwise) {
    return t && t->start_time != AV_NOPTS_VALUE
               ? static_cast<double>(t->start_time) * 1000.0 * t->time_base.num / t->time_base.den
               : otherwise;
  };
  const double videoStartMs = startMs(video, static_cast<double>(start));
  const double audioStartMs = startMs(withAudio ? audio : nullptr, videoStartMs);
  // With a range from 1000, video from 1200 and audio from 1100, the clip starts at 1100 and just
  // the video counts as delayed.
  const double clipStartMs = std::max(static_cast<double>(start), std::min(videoStartMs, audioStartMs));
  component->SetStreamStarts(clipStartMs, videoStartMs > clipStartMs, audioStartMs > clipStartMs);
  component->SetCopySameFrame(renderInfo->renderOption);
  // The job ends each clip's input (UnitJob without a unit).
  component->SetFollowSourceTimes(true);
  component->InitVideo(videoTimeBase_, frameRate_, video ? video->time_base : videoTimeBase_, sourceRate,
                       static_cast<double>(fpsScale));
  if (audio) {
    component->InitAudio(audio->channel_layout, audio->format, trackFrameSize_, audio->sample_rate, audio->time_base,
                         c.noAudio);
  }
  const int64_t e = NextClipOutputStart();
  component->SetClipOutputStart(e);
  const int32_t f = clipItemInfo_->GetLeadInFrames(OutputFps());
  // Output time after the lead-in that has no source: a clip placed at 4000 with 15 such frames at
  // 30 fps has its content start at 4500.
  component->SetContentStart(e + static_cast<int64_t>(f * 1000.0 / OutputFps()));
  if (auto err = component->Prepare()) return err;
  component_ = component;

  if (ClipUsesImageEnhancement(OutputFps(), c.GetDuration(), info_->turnBack, *renderInfo)) {
    if (auto err = CreateClipEnhancement(*renderInfo)) {
      LLOG(INFO) << "clip " << clipIndex_ << "  create image enhancement failed!";
      return err;
    }
  }
  return nullptr;
}

std::shared_ptr<Error> RenderExporter::InitNextImageClip(ExporterImageClip& c) {
  audioTimeManager_->InitNextAudio(audioFrameSize_, audioSampleRate_, audioTimeBase_);
  // A clock of the reader's own, so that making the image's frames does not advance ptsManager_,
  // which stamps the written ones.
  auto clock = std::make_shared<PtsManager>(frameRate_.den, videoTimeBase_);
  reader_ = std::make_shared<ImageReader>(info_->width, info_->height, c.GetDuration(), frameRate_, videoTimeBase_,
                                          clock);
  VideoReaderOptions options;
  options.softwareDecoder = info_->softwareDecoder;
  if (auto err = reader_->Init(&options)) return err;
  clipHasAudio_ = reader_->GetAudioTrack() != nullptr;

  auto renderInfo = std::make_shared<FrameRenderInfo>();
  const TransformRenderInfo transform = MakeTransformInfo();
  if (callbacks_.configureRender && !callbacks_.configureRender(ClipInfo{clipIndex_, false, 0, 0}, renderInfo, transform)) {
    LLOG(INFO) << "can not configuration render ~~~~";
    return MakeExporterError(ExporterErrorSite::ConfigureRender);
  }
  if (!renderInfo || !renderInfo->render) return MakeExporterError(ExporterErrorSite::RenderMissing);

  auto component = std::make_shared<ImageComponent>(clipIndex_, clipItemInfo_, renderInfo->render);
  component->SetVideoTiming(videoTimeBase_, frameRate_);
  component->SetCutsceneConverter(cutsceneConverter_);
  if (auto err = component->Prepare()) return err;
  component->SetContentStart(NextClipOutputStart());
  component_ = component;
  return nullptr;
}

// ---- job queue ----

void RenderExporter::UnitJob(const std::shared_ptr<Component>& component, const std::shared_ptr<MediaUnit>& unit,
                             int32_t clip) {
  // After a failure the tasks still queued return here, until the event thread picks up the stored
  // error.
  if (componentError_.Get()) return;
  // The window is built anew for each question, so a transition that ends while this unit is being
  // routed is taken into account.
  component->SetPositionFilter([this](const MediaPosition& p) {
    return PositionIsWritten(TransitionWindow{transitionActive_, transformEndMs_, cacheThisClip_, cacheStartMs_}, p);
  });
  // No unit: the clip's input has ended.
  if (auto err = unit ? component->InputUnit(unit) : component->EndInput()) {
    componentError_.Set(err);
    LLOG(VERBOSE) << "component error";
    return;
  }
  SuperMediaUnitList out;
  std::shared_ptr<Error> err;
  // One input can give no output or several, so the component is asked until it has no more. The
  // error is tested before the end, as a failed call may return either value.
  for (;;) {
    out.clear();
    const bool more = component->NextOutputUnit(out, err);
    if (err) {
      componentError_.Set(err);
      LLOG(VERBOSE) << "component error";
      return;
    }
    if (!more) return;
    for (const auto& q : out)
      if (q && q->unit && !RouteOutput(*component, q, clip)) return;
  }
}

// Picks the way for a rendered unit: blended with the previous clip's frames, held for the next
// clip, or written. False stops the current task.
bool RenderExporter::RouteOutput(Component& component, const std::shared_ptr<SuperMediaUnit>& q, int32_t clip) {
  const bool video = q->unit->type == kMediaUnitVideo;
  if (transitionActive_ && video && (!cutsceneCache_->Empty() || (repeatLastFrames_ > 0 && lastCachedUnit_)))
    return RenderTransitionFrame(component, q, clip);
  // With an own duration of 4200, a unit at clip time 4200 or later waits for the next clip
  // instead of being written now.
  if (cacheThisClip_ && q->position && q->position->clipTimeMs >= cacheStartMs_) {
    if (video) {
      // Set returns false for a null error, so a push that succeeded goes on to the return below.
      if (cutsceneError_.Set(cutsceneCache_->PushUnit(q))) {
        LLOG(VERBOSE) << "=== push cutscene cache error";
        return false;
      }
      return true;
    }
    if (q->unit->type == kMediaUnitAudio) {
      // InitNextClip moves these into carriedAudio_ and bases the crossfade on their times.
      heldAudio_.push_back(q);
      return true;
    }
    LLOG(INFO) << "discard cache time:" << q->unit->timeMs;
  }
  if (info_->turnBack && turnBackCache_ && video) {
    // The frame is stored for the replay and still written below for the forward pass.
    if (cutsceneError_.Set(turnBackCache_->PushUnit(q))) {
      LLOG(VERBOSE) << "=== push cutscene cache error";
      return false;
    }
  }
  WriterUnit(q, clip);
  return true;
}

// Pairs a frame of this clip with one of the previous clip: first the cached frames in turn, then
// repeats of the last one until repeatLastFrames_ runs out.
bool RenderExporter::RenderTransitionFrame(Component& component, const std::shared_ptr<SuperMediaUnit>& q,
                                           int32_t clip) {
  if (cutsceneError_.Get()) return false;
  std::shared_ptr<SuperMediaUnit> t;
  if (!cutsceneCache_->Empty()) {
    auto err = cutsceneCache_->NextUnit(t);
    if (err || !t) {
      cutsceneError_.Set(err);
      LLOG(VERBOSE) << "=== pop cutscene cache error";
      return false;
    }
    // This was the last cached frame and more are needed, so it is kept as the source of the
    // repeats, with a clock that starts at its clip time.
    if (cutsceneCache_->Empty() && repeatLastFrames_ > 0) {
      lastCachedUnit_ = t;
      repeatTimeManager_ = std::make_shared<VideoTimeManager>();
      repeatTimeManager_->InitNextVideo(frameRate_, videoTimeBase_);
      repeatTimeManager_->SetStartMs(t->position->clipTimeMs);
      repeatTimeManager_->Step();
    }
  } else if (repeatTimeManager_ && lastCachedUnit_) {
    // Without a converter of its own the job copies software frames.
    const auto converter = FrameConverterOrDefault(cutsceneConverter_);
    repeatTimeManager_->Step();
    const int64_t pts = repeatTimeManager_->NowPts();
    const int64_t c = repeatTimeManager_->NowMs();
    const auto& last = *lastCachedUnit_;
    // The output time advances by as much as the clip time: clip 4000 to 4040 moves output 9000 to
    // 9040.
    const int64_t o = last.position->outputTimeMs + c - last.position->clipTimeMs;
    std::shared_ptr<AVFrame> source =
        !last.unit->samples.empty() && last.unit->samples[0] ? last.unit->samples[0]->GetFrame() : nullptr;
    // A copy, because the time stamp is overwritten and the kept frame has to serve for further
    // repeats.
    if (auto copy = converter->CopyFrame(source)) {
      copy->pts = pts;
      auto sample = std::make_shared<MediaSample>(copy);
      if (const auto meta = last.unit->samples[0]->GetMeta()) sample->SetMeta(std::make_shared<MediaSampleMeta>(*meta));
      auto unit = std::make_shared<MediaUnit>(kMediaUnitVideo, c);
      unit->samples.push_back(sample);
      t = std::make_shared<SuperMediaUnit>(SuperMediaUnit{
          unit, std::make_shared<MediaPosition>(last.position->clipIndex, last.position->mediaTimeMs, c, o)});
    }
    // Counted down even when the copy failed, so the transition still comes to its end.
    repeatLastFrames_ -= 1;
  }
  std::shared_ptr<SuperMediaUnit> out;
  if (t) {
    if (auto err = component.RenderCutUnit(t, q, out)) {
      componentError_.Set(err);
      LLOG(VERBOSE) << "component cut render error";
      return false;
    }
  }
  // Cache and repeats are both used up: later frames of the clip go the plain way, and the
  // component is told that blending is over.
  if (cutsceneCache_->Empty() && repeatLastFrames_ < 1) {
    lastCachedUnit_.reset();
    repeatTimeManager_.reset();
    transitionActive_ = false;
    component.EndCutRender(nullptr, nullptr, nullptr);
  }
  if (out && out->unit) WriterUnit(out, clip);
  return true;
}

void RenderExporter::WriterUnit(const std::shared_ptr<SuperMediaUnit>& q, int32_t clip) {
  const std::shared_ptr<MediaUnit> u = q->unit;
  // Video goes through the enhancement, which passes its results to the writer queue through the
  // output callback from CreateClipEnhancement. Audio goes to the writer queue directly.
  if (enhancement_ && enhancementQueue_ && u->type == kMediaUnitVideo) {
    auto enhancement = enhancement_;
    DispatchOn(enhancementQueue_, [this, enhancement, u] {
      if (enhancementError_.Get()) {
        LLOG(VERBOSE) << "denoise error";
        return;
      }
      enhancementError_.Set(enhancement->SendUnit(u));
    });
    return;
  }
  DispatchWrite([this, u, clip]() -> std::shared_ptr<Error> {
    if (u->type == kMediaUnitVideo) return WriterVideoUnit(u, clip);
    if (u->type == kMediaUnitAudio) return WriterAudioUnit(u);
    return nullptr;
  });
}

void RenderExporter::TurnBackJob(const std::shared_ptr<Component>& component, const std::shared_ptr<SuperMediaUnit>& unit,
                                 int32_t clip) {
  if (componentError_.Get()) return;
  turnBackTimeManager_->Step();
  const int64_t t = turnBackTimeManager_->NowMs();
  // Cached frames still carry their forward position, so the replay gives them a new one from its
  // own clock, with one value for clip, media and output time.
  unit->position = std::make_shared<MediaPosition>(clip, t, t, t);
  std::shared_ptr<SuperMediaUnit> out;
  if (auto err = component->RenderTurnBackUnit(unit, out)) {
    componentError_.Set(err);
    LLOG(VERBOSE) << "component error";
    return;
  }
  if (out && out->unit) WriterUnit(out, clip);
}

void RenderExporter::PerformTurnBack() {
  jobQueue_->WaitUntilIdle();
  // The replay's clock starts from ptsManager_, which the writer queue advances, so the forward
  // pass must be fully written before it is read.
  WaitWriterIdle();
  LLOG(INFO) << "begin perform turn back!";
  if (component_) component_->WillRenderTurnBack(nullptr, nullptr, nullptr);
  // The replay sends no audio units; this makes WriterVideoUnit fill the sound as it does for
  // silent clips.
  clipHasAudio_ = false;
  turnBackTimeManager_ = std::make_shared<VideoTimeManager>();
  turnBackTimeManager_->InitNextVideo(frameRate_, videoTimeBase_);
  turnBackTimeManager_->SetStartMs(ptsManager_->TimeMs());
  auto component = component_;
  // The replay's frames count as the last clip's.
  const int32_t clip = clipIndex_ - 1;
  for (;;) {
    if (!turnBackCache_ || turnBackCache_->Empty()) {
      LLOG(INFO) << "end perform turn back!";
      if (turnBackCache_) turnBackCache_->Reset();
      return Post(RenderExporterEvents::kEventComplete);
    }
    // Polled for each frame, since rendering and writing go on while this loop queues more.
    if (auto err = componentError_.Get()) return Fail(err);
    if (auto err = WriterError()) return Fail(err);
    std::shared_ptr<SuperMediaUnit> unit;
    lastError_ = turnBackCache_->NextUnitReserve(unit);
    if (lastError_ || !unit) {
      LLOG(VERBOSE) << "=== pop cutscene cache error";
      return Post(RenderExporterEvents::kEventError);
    }
    DispatchOn(jobQueue_, [this, component, unit, clip] { TurnBackJob(component, unit, clip); });
  }
}

// ---- writer queue ----

std::shared_ptr<Error> RenderExporter::TakeAndWriteAudio() {
  // The mixer need not return one sample per input, so whatever it has ready is collected and
  // written.
  std::vector<std::shared_ptr<MediaSample>> samples;
  bgmMixer_->TakeSamples(samples);
  for (const auto& s : samples)
    if (auto err = writer_->WriteAudioSample(s)) return err;
  return nullptr;
}

std::shared_ptr<Error> RenderExporter::SendDueCarriedAudio(
    int64_t nowMs, const std::function<std::shared_ptr<Error>(const std::shared_ptr<MediaSample>&)>& send) {
  while (!carriedAudio_.empty()) {
    // Shifts held audio to where this clip's sound begins: a unit at 4300, with holding begun at
    // 4200 and first audio at 10000, is due at 10100.
    const int64_t due = carriedAudio_.front()->unit->timeMs + firstAudioTimeMs_ - heldAudioStartMs_;
    if (due > nowMs) return nullptr;
    const auto unit = carriedAudio_.front()->unit;
    // Removed before the check below, so a unit without a frame is passed over and not met again.
    carriedAudio_.pop_front();
    if (unit->samples.empty() || !unit->samples[0] || !unit->samples[0]->GetFrame()) continue;
    unit->samples[0]->GetFrame()->pts = av_rescale_q(due, kMs, heldAudioTimeBase_);
    if (auto err = send(unit->samples[0])) return err;
  }
  return nullptr;
}

std::shared_ptr<Error> RenderExporter::WriterVideoUnit(const std::shared_ptr<MediaUnit>& u, int32_t clip) {
  for (const auto& s : u->samples) {
    if (!s || !s->GetFrame()) continue;
    fpsLogger_.Inc();
    // Refused before a time is taken from ptsManager_, so a dropped frame leaves no gap in the
    // output times.
    if (!writeTimeChecker_->AllowUnit()) {
      LLOG(INFO) << "discard frame clip  " << clip << "  time  " << u->timeMs;
      continue;
    }
    // Output times come from the running frame clock, not from the source, which keeps them even
    // across clips.
    s->GetFrame()->pts = ptsManager_->Next();
    if (auto err = writer_->WriteVideoSample(s)) return err;
    if (totalDurationMs_ > 0) SetProgress(static_cast<double>(ptsManager_->TimeMs()) / totalDurationMs_);
    // Records which source time landed at which output time; WriterAudioUnit needs the pair to
    // place the clip's sound.
    if (firstVideoPending_) {
      firstVideoPending_ = false;
      firstVideoMediaMs_ = u->timeMs;
      firstVideoOutputMs_ = ptsManager_->TimeMs();
    }
    if (clipHasAudio_) continue;
    // Advances the audio clock until it has caught up with this frame. One step is 1024 samples,
    // about 21.3 ms at 48000 Hz, so a 33 ms frame takes one or two.
    while (audioTimeManager_->NowMs() < ptsManager_->TimeMs()) {
      audioTimeManager_->Step();
      const int64_t g = audioTimeManager_->NowMs();
      if (firstAudioPending_) {
        firstAudioPending_ = false;
        firstAudioTimeMs_ = g;
      }
      // Sound carried over from the previous clip takes the place of silence until it is used up.
      if (!carriedAudio_.empty()) {
        if (auto err = SendDueCarriedAudio(g, [this](const std::shared_ptr<MediaSample>& s) {
              return bgmMixer_->SendSample(s);
            }))
          return err;
      } else if (auto err = bgmMixer_->SendSilence(audioTimeManager_->NowPts(), audioTimeManager_->TimeBase())) {
        return err;
      }
      if (auto err = TakeAndWriteAudio()) return err;
    }
  }
  return nullptr;
}

std::shared_ptr<Error> RenderExporter::WriterAudioUnit(const std::shared_ptr<MediaUnit>& u) {
  // Once aligned, samples follow one another by their own length, and their source time stamps are
  // no longer read.
  if (!audioSyncPending_) {
    for (const auto& p : u->samples) {
      if (!p || !p->GetFrame()) continue;
      audioTimeManager_->Step(p->GetFrame()->nb_samples);
      p->GetFrame()->pts = audioTimeManager_->NowPts();
      if (auto err = WriterAudioSample(p)) return err;
    }
    return nullptr;
  }
  // The shift between source and output time is unknown until the clip's first video frame is
  // written, so audio is parked until then.
  pendingAudio_.push_back(u);
  if (firstVideoPending_) return nullptr;
  std::vector<std::shared_ptr<MediaUnit>> pending;
  pending.swap(pendingAudio_);
  for (const auto& unit : pending) {
    for (const auto& p : unit->samples) {
      if (!p || !p->GetFrame()) continue;
      const int64_t m = audioTimeManager_->FrameDurationMs();
      if (audioSyncPending_) {
        int64_t l = av_rescale_q(p->GetFrame()->pts, sourceAudioTimeBase_, kMs);
        // Drops a frame with at least half its length before the picture: for video from 1000 and
        // m = 21, audio at 990 is dropped and at 991 kept.
        if (firstVideoMediaMs_ >= l + m / 2) continue;  // before the clip's first video frame
        audioSyncPending_ = false;
        // Source time becomes output time: with source 1000 shown at output 5000, sound at 1010
        // belongs at 5010.
        l += firstVideoOutputMs_ - firstVideoMediaMs_;
        // Silence up to the frame that starts nearest the sound's time.
        while (audioTimeManager_->NextMs() < l - m / 2) {
          audioTimeManager_->Step();
          auto silence = NewAudioFrame(trackChannelLayout_, trackSampleRate_, trackFrameSize_, trackSampleFormat_);
          // If no silent frame can be made, the padding stops and the sound starts earlier; the
          // export goes on.
          if (!silence) break;
          silence->pts = audioTimeManager_->NowPts();
          if (auto err = WriterAudioSample(NewMediaSampleWithFrame(silence))) return err;
        }
      }
      audioTimeManager_->Step(p->GetFrame()->nb_samples);
      p->GetFrame()->pts = audioTimeManager_->NowPts();
      if (auto err = WriterAudioSample(p)) return err;
    }
  }
  return nullptr;
}

std::shared_ptr<Error> RenderExporter::WriterAudioSample(const std::shared_ptr<MediaSample>& p) {
  const int64_t a = audioTimeManager_->NowMs();
  // Sound past the planned length is dropped without an error, since a track may run longer than
  // the picture.
  if (a > totalDurationMs_) {
    LLOG(INFO) << "discard redundancy audio sample " << a;
    return nullptr;
  }
  if (firstAudioPending_) {
    firstAudioPending_ = false;
    firstAudioTimeMs_ = a;
  }
  std::shared_ptr<Error> err;
  if (!carriedAudio_.empty()) {
    // While carried audio remains, both inputs of the crossfade are fed: this clip's sample first,
    // then what is due from the previous clip up to the same time.
    err = bgmMixer_->SendTransitionSample(1, p);
    if (!err) {
      err = SendDueCarriedAudio(a, [this](const std::shared_ptr<MediaSample>& s) {
        return bgmMixer_->SendTransitionSample(0, s);
      });
    }
  } else {
    err = bgmMixer_->SendSample(p);
  }
  if (err) return err;
  return TakeAndWriteAudio();
}

void RenderExporter::FlushBgmMixer() {
  if (!bgmMixer_ || !HasWriterQueue() || !writer_) return;
  DispatchWrite([this]() -> std::shared_ptr<Error> {
    // Ending the inputs makes the mixer release what it still buffers; the loop below writes it.
    if (auto err = bgmMixer_->SendOutputsEOF()) {
      LLOG(VERBOSE) << "flush mixer error";
      return err;
    }
    std::vector<std::shared_ptr<MediaSample>> samples;
    bgmMixer_->TakeSamples(samples);
    for (const auto& s : samples) {
      if (!s || !s->GetFrame()) continue;
      const int64_t pts = s->GetFrame()->pts;
      const int64_t o = av_rescale_q(pts, audioTimeBase_, kMs);
      // Stops at the first sample later than the last video frame, so the sound does not outlast
      // the picture.
      if (ptsManager_->TimeMs() < o) {
        LLOG(INFO) << "audio > video  flush end";
        break;
      }
      LLOG(INFO) << "writer flush audio ptsMs:" << o << " pts:" << pts;
      if (auto err = writer_->WriteAudioSample(s)) return err;
    }
    return nullptr;
  });
}

// ---- enhancement ----

std::shared_ptr<Error> RenderExporter::CreateClipEnhancement(const FrameRenderInfo& info) {
  // The enhancement ends before the next clip starts: what it hands on is
  // this clip's.
  const int32_t clip = clipIndex_;
  auto output = [this, clip](const std::shared_ptr<MediaUnit>& u) -> std::shared_ptr<Error> {
    // Called with enhanced frames, which still have to be written on the writer queue. It reports
    // no error because a failed write lands in the writer's slot.
    DispatchWrite([this, u, clip] { return WriterVideoUnit(u, clip); });
    return nullptr;
  };
  std::shared_ptr<ImageEnhancement> made;
  if (auto err = CreateImageEnhancement(info, factories_, frameMapper_, output, made)) return err;
  // No error and no object means that the clip goes on without enhancement.
  if (!made) return nullptr;
  enhancement_ = made;
  enhancementQueue_ = MakeQueue(1, "DispatchQueue");
  // Kept for the log, because clipIndex_ has already moved on when the enhancement ends at a clip
  // switch.
  enhancementClipIndex_ = clipIndex_;
  LLOG(INFO) << "clip " << clipIndex_ << "  use denoise";
  return nullptr;
}

// Also callable when no enhancement is in use; it then just returns the stored error.
std::shared_ptr<Error> RenderExporter::EndImageEnhancement(bool complete) {
  if (enhancement_ && enhancementQueue_) {
    auto enhancement = enhancement_;
    DispatchOn(enhancementQueue_, [this, enhancement, complete] {
      if (enhancementError_.Get()) {
        LLOG(VERBOSE) << "denoise error";
        return;
      }
      if (complete) {
        // Runs behind the clip's queued frames, so the end is signalled after the last of them.
        enhancementError_.Set(enhancement->SendEOF());
      } else {
        enhancement->WaitIdle();
      }
    });
    // The object and its queue may go once this returns; before that, tasks still use both.
    enhancementQueue_->WaitUntilIdle();
    LLOG(INFO) << "clip " << enhancementClipIndex_ << "  end denoise";
  }
  enhancement_.reset();
  if (enhancementQueue_) DropQueue(enhancementQueue_);
  enhancementQueue_ = nullptr;
  // The slot keeps the first error, so a frame that failed earlier in the clip is reported here
  // too.
  return enhancementError_.Get();
}

}  // namespace cor
