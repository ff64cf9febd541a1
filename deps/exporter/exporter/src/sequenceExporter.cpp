/*
 * Exports a rendered frame sequence, with optional music, to a video file as a chain of posted
 * events. Prepare sets up the writer, the mixer, the clocks and the render, then posts the first
 * Next. Each Next pulls one frame, queues its write and posts another Next, until the frame count
 * is reached and Complete closes the file. Cancel and error are events too, so they take their
 * turn between frames. Before any of the three endings touches the writer, it waits for the queued
 * writes.
 */
#include "exporter/sequenceExporter.h"

#include <cmath>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "av_toolbox/ffmpeg_util.h"
#include "exporter/ExporterErrors.h"
#include "exporter/util/HardwareFrameFormat.h"
#include "llog/llog.h"

namespace cor {

SequenceRender::~SequenceRender() = default;

namespace {

// The exact fraction wins over the whole-number fps: 30000/1001 gives about 29.97. A zero
// denominator falls back to fps, which may itself be 0, so the caller has to check the result
// before dividing.
double OutputRate(const ExporterInfo& info) {
  if (info.frameRate && info.frameRate->den != 0)
    return static_cast<double>(info.frameRate->num) / info.frameRate->den;
  return info.fps;
}

}  // namespace

SequenceExporter::SequenceExporter(int32_t frameCount, std::shared_ptr<ExporterAudioClip> music,
                                   std::shared_ptr<ExporterInfo> info)
    : ExportJob(ExportJobKind::kSequence, "SequenceExporter"),
      info_(std::move(info)),
      frameCount_(frameCount),
      musicClip_(std::move(music)) {
  // Reads info_ rather than the parameter, which the initializer list has already moved from. At
  // 30000/1001, 300 frames last 10010 ms; without a usable rate the duration stays 0 until Prepare
  // rejects the settings.
  const double rate = OutputRate(*info_);
  totalDurationMs_ = rate > 0 ? static_cast<int64_t>(frameCount_ * 1000.0 / rate) : 0;
}

SequenceExporter::~SequenceExporter() {
  ExportJob::Release();
  // A job dropped before its end keeps no file.
  if (writer_) writer_->DiscardWriting();
}

void SequenceExporter::Release() {
  ExportJob::Release();
  LLOG(VERBOSE) << "SequenceExporter release ~~~~";
}

int64_t SequenceExporter::GetEstimatedFileSize() {
  return EstimatedAudioBytes(totalDurationMs_, audioBitrate_) + EstimatedVideoBytes(totalDurationMs_, info_->bitrate);
}

void SequenceExporter::HandleEvent(const std::shared_ptr<Event>& event) {
  const int32_t code = event->type();
  if (!Accept(code)) return;
  switch (code) {
    case SequenceExporterEvents::kEventPrepare: Prepare(); break;
    case SequenceExporterEvents::kEventCancel: OnCancel(); break;
    case SequenceExporterEvents::kEventNext: Next(); break;
    case SequenceExporterEvents::kEventComplete: Complete(); break;
    case SequenceExporterEvents::kEventError: OnError(); break;
    default: break;
  }
}

// Stores the error before posting, because OnError reports whatever lastError_ holds. Callers
// return straight after it, so that no further step is posted for the failed job.
void SequenceExporter::Fail(std::shared_ptr<Error> error) {
  lastError_ = std::move(error);
  Post(SequenceExporterEvents::kEventError);
}

void SequenceExporter::Prepare() {
  InitFFmpeg();
  if (info_->frameRate && info_->frameRate->num > 0 && info_->frameRate->den > 0) {
    const AVRational r = *info_->frameRate;
    // Rounds to the nearest whole rate, so 30000/1001 becomes 30. The exact fraction is kept in
    // frameRate_ for timing.
    info_->fps = static_cast<int32_t>(static_cast<double>(r.num) / r.den + 0.5);
    frameRate_ = r;
    // One tick is 1/num second, so a frame lasts exactly den ticks: 1001 ticks of 1/30000 s at
    // 30000/1001. No rounding error builds up over a long export.
    videoTimeBase_ = AVRational{1, r.num};
  } else if (info_->fps > 0) {
    // Scaled by 1000 to keep the same scheme: 30 fps becomes 30000/1000, and a frame is 1000 ticks
    // of 1/30000 s.
    frameRate_ = AVRational{info_->fps * 1000, 1000};
    videoTimeBase_ = AVRational{1, info_->fps * 1000};
  } else {
    LLOG(ERROR) << "sequence export without a frame rate";
    return Fail(MakeError(AVERROR(EINVAL), kSequenceExportDomain, "frame rate"));
  }
  writer_ = std::make_shared<VideoWriter>(info_);
  writer_->SetVideoSettingsHook(encoderSettingsCallback_);
  writer_->SetWriterSettingsHook(metadataSettingsCallback_);
  if (info_->softwareEncoder)
    writer_->AddVideoInput(AV_PIX_FMT_NV12, false, videoTimeBase_, frameRate_);
  else
    writer_->AddVideoInput(HardwareFramePixelFormat(), true, videoTimeBase_, frameRate_);
  hasMusic_ = musicClip_ != nullptr;
  if (hasMusic_)
    writer_->AddAudioInput(AV_SAMPLE_FMT_FLTP, audioSampleRate_, AV_CH_LAYOUT_STEREO, audioBitrate_, audioTimeBase_);
  MakeWriterQueue(info_->writerQueueSize);
  if (auto err = writer_->StartWriting()) {
    LLOG(ERROR) << "start writing failed ~~~~";
    // Dropped here so that OnError finds no writer and skips discarding a file that was not
    // started.
    writer_.reset();
    return Fail(err);
  }
  if (hasMusic_) {
    musicMixer_ = std::make_shared<BgmMixer>(AV_SAMPLE_FMT_FLTP, audioSampleRate_, AV_CH_LAYOUT_STEREO, audioTimeBase_);
    // Music fades out only in exports longer than two seconds. With 10000 ms and a fade of 1
    // second, the fade starts at 9.0 seconds.
    if (totalDurationMs_ > 2000) {
      const double fade = static_cast<double>(info_->bgmFadeOutSeconds);
      musicMixer_->SetMusicFade(std::make_shared<AudioSampleMixer::AfadeValue>(
          AudioSampleMixer::AfadeValue{0, true, false, totalDurationMs_ / 1000.0 - fade, fade}));
    }
    if (auto err = musicMixer_->Init(musicClip_, {})) return Fail(err);
  }
  audioTimeManager_ = std::make_shared<AudioTimeManager>();
  audioTimeManager_->InitNextAudio(audioFrameSize_, audioSampleRate_, audioTimeBase_);
  ptsManager_ = std::make_shared<PtsManager>(frameRate_.den, videoTimeBase_);
  // Without a sequence render there is nothing to export.
  if ((configureRenderCallback_ && !configureRenderCallback_(sequenceRender_)) || !sequenceRender_)
    return Fail(MakeExporterError(ExporterErrorSite::SequenceConfigureRender));
  Post(SequenceExporterEvents::kEventNext);
}

// Handles one frame per event and reposts itself, which lets a cancel or a failed write be noticed
// between frames. A frame count of 0 goes straight to completion.
void SequenceExporter::Next() {
  if (cancelRequested_.load()) return Post(SequenceExporterEvents::kEventCancel);
  if (auto err = WriterError()) return Fail(err);
  if (nextIndex_ < frameCount_) {
    std::shared_ptr<MediaSample> sample;
    if (!sequenceRender_->GetMediaSample(frameCount_, nextIndex_, sample) || !sample || !sample->GetFrame())
      return Fail(MakeExporterError(ExporterErrorSite::SequenceRenderSample));
    ++nextIndex_;
    // The lambda holds its own reference to the sample, so the frame outlives this call until the
    // write has run.
    DispatchWrite([this, sample] { return Write(sample); });
    ReportWrittenProgress(totalDurationMs_);
    return Post(SequenceExporterEvents::kEventNext);
  }
  SetProgress(1.0);
  ReleaseRender();
  Post(SequenceExporterEvents::kEventComplete);
}

// Runs as a queued write, so failures are returned rather than posted; Next and Complete ask
// WriterError before they go on. The video timestamp is assigned here, in the order the writes
// run.
std::shared_ptr<Error> SequenceExporter::Write(const std::shared_ptr<MediaSample>& sample) {
  fpsLogger_.Inc();
  sample->GetFrame()->pts = ptsManager_->Next();
  if (auto err = writer_->WriteVideoSample(sample)) return err;
  SetWrittenMs(ptsManager_->TimeMs());
  if (!hasMusic_) return nullptr;
  // Audio follows the picture: after each frame it advances in audio steps until it has caught up
  // with the video time. Silence is sent as the main track, and the mixer hands back the samples
  // to write.
  while (audioTimeManager_->NowMs() < ptsManager_->TimeMs()) {
    audioTimeManager_->Step();
    if (auto err = musicMixer_->SendSilence(audioTimeManager_->NowPts(), audioTimeBase_)) return err;
    std::vector<std::shared_ptr<MediaSample>> audio;
    musicMixer_->TakeSamples(audio);
    for (const auto& a : audio)
      if (auto err = writer_->WriteAudioSample(a)) return err;
  }
  return nullptr;
}

// Next calls this after the last frame, and a later cancel or error calls it again; the flag keeps
// the finished callback to a single call.
void SequenceExporter::ReleaseRender() {
  if (renderReleased_) return;
  renderReleased_ = true;
  if (renderFinishedCallback_) renderFinishedCallback_();
}

void SequenceExporter::Complete() {
  SetProgress(1.0);
  // The last frames may still be queued, and one of them may fail, so the error check has to come
  // after the wait.
  WaitWriterIdle();
  if (auto err = WriterError()) return Fail(err);
  lastError_ = writer_->FinishWriting();
  writer_.reset();
  if (lastError_) {
    LLOG(ERROR) << "writer finish error";
    return Post(SequenceExporterEvents::kEventError);
  }
  LLOG(INFO) << "finish..";
  ReportState(kStateFinished, nullptr);
}

// Cancel and error end the file without keeping it: only a finished export
// leaves a file at the destination.
void SequenceExporter::OnCancel() {
  WaitWriterIdle();
  ReleaseRender();
  lastError_ = writer_ ? writer_->DiscardWriting() : nullptr;
  writer_.reset();
  if (lastError_) {
    LLOG(ERROR) << "writer finish error";
    return ReportState(kStateError, lastError_);
  }
  LLOG(INFO) << "cancel..";
  ReportState(kStateCancelled, nullptr);
}

// Can run before Prepare has created a writer, or after Complete has let go of it, hence the null
// check.
void SequenceExporter::OnError() {
  WaitWriterIdle();
  ReleaseRender();
  if (writer_) writer_->DiscardWriting();
  writer_.reset();
  LLOG(INFO) << "error..";
  ReportState(kStateError, lastError_);
}

}  // namespace cor
