// cor::RenderExporter: the export job of a timeline. It reads the clips one
// after another on its dispatcher thread ("RenderExporter"), has each unit
// rendered by the clip's component on the job queue, renders transitions from
// the cut-scene cache, routes frames through an optional enhancement queue,
// and writes video and audio on the writer queue, with the audio held in step
// with the first video frame of every clip. With turn back the whole export
// is replayed backwards from a second cache after the last clip.
//
// Only a finished export leaves a file at the destination: cancel and error
// end the writer without one, and a file that was there before stays.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
}

#include "editor2/FPSLogger.h"
#include "exporter/ExportJob.h"
#include "exporter/ExporterClip.h"
#include "exporter/audio/BgmMixer.h"
#include "exporter/component/ImageEnhancementFactory.h"
#include "exporter/component/component.h"
#include "exporter/cutscene/cutsceneCacheMgr.h"
#include "exporter/util/TimeManager.h"
#include "exporter/util/VideoWriter.h"
#include "exporter/video/VideoReader.h"

namespace cor {

class RenderExporter : public ExportJob {
 public:
  using ConfigureRenderCallback = decltype(ExporterCallbacks::configureRender);
  using ClipFinishedCallback = decltype(ExporterCallbacks::clipFinished);
  using PixelFormatCallback = decltype(ExporterCallbacks::pixelFormat);
  using DecoderSettingsCallback = decltype(ExporterCallbacks::decoderSettings);
  using SettingsCallback = decltype(ExporterCallbacks::encoderSettings);

  RenderExporter(std::vector<std::shared_ptr<ExporterClip>> clips, std::shared_ptr<ExporterAudioClip> bgmSource,
                 std::shared_ptr<ExporterInfo> info);
  ~RenderExporter() override;

  // Before Start.
  void SetAudioClips(std::vector<std::shared_ptr<ExporterAudioClip>> clips) { audioClips_ = std::move(clips); }
  void SetFrameMapper(std::shared_ptr<FrameMapper> mapper) { frameMapper_ = std::move(mapper); }
  void SetRenderAttachment(std::shared_ptr<FrameMapper> attachment) { renderAttachment_ = std::move(attachment); }
  void SetCutsceneConverter(std::shared_ptr<FrameConverter> converter) { cutsceneConverter_ = std::move(converter); }
  // Where the enhancement components come from; a kind without a factory
  // fails the clip that asks for it.
  void SetImageEnhancementFactories(ImageEnhancementFactories factories) { factories_ = std::move(factories); }
  void SetConfigureRenderCallback(ConfigureRenderCallback cb) { callbacks_.configureRender = std::move(cb); }
  void SetClipFinishedCallback(ClipFinishedCallback cb) { callbacks_.clipFinished = std::move(cb); }
  void SetPixelFormatCallback(PixelFormatCallback cb) { callbacks_.pixelFormat = std::move(cb); }
  void SetDecoderSettingsCallback(DecoderSettingsCallback cb) { callbacks_.decoderSettings = std::move(cb); }
  void SetEncoderSettingsCallback(SettingsCallback cb) { callbacks_.encoderSettings = std::move(cb); }
  void SetMetadataSettingsCallback(SettingsCallback cb) { callbacks_.metadataSettings = std::move(cb); }

  void Start() override { Post(RenderExporterEvents::kEventPrepare); }
  void Cancel() override { cancelRequested_.store(true); }
  void Release() override;
  int64_t GetEstimatedFileSize() override;
  void HandleEvent(const std::shared_ptr<Event>& event) override;

  // Posts an event of any code to the job (an unknown one is only logged).
  void PostEvent(int32_t code) { Post(code); }

  int64_t TotalDurationMs() const { return totalDurationMs_; }

 private:
  void PerformPrepare();
  void PerformNext();
  void PerformComplete();
  void PerformCancel();
  void PerformError();
  void PerformTurnBack();
  void Fail(std::shared_ptr<Error> error);
  // The clip-finished callback on the job queue, for the current clip.
  void PostClipFinished();
  // Cancel and error: the queues drained, the enhancement dropped, the file
  // discarded. The discard's error.
  std::shared_ptr<Error> EndWithoutFile();
  void ResetCaches();

  // Clip switching (dispatcher thread).
  std::shared_ptr<Error> InitNextClip(const std::shared_ptr<ExporterClip>& clip);
  std::shared_ptr<Error> InitNextFileClip(ExporterFileClip& clip);
  std::shared_ptr<Error> InitNextImageClip(ExporterImageClip& clip);
  TransformRenderInfo MakeTransformInfo() const;
  int64_t NextClipOutputStart() const;

  // Job queue. The jobs and the writer jobs they dispatch are given the
  // index of the clip their unit belongs to: the dispatcher's own index
  // moves on to the next clip while they still run.
  void UnitJob(const std::shared_ptr<Component>& component, const std::shared_ptr<MediaUnit>& unit, int32_t clip);
  // False stops the unit job.
  bool RouteOutput(Component& component, const std::shared_ptr<SuperMediaUnit>& q, int32_t clip);
  bool RenderTransitionFrame(Component& component, const std::shared_ptr<SuperMediaUnit>& q, int32_t clip);
  void TurnBackJob(const std::shared_ptr<Component>& component, const std::shared_ptr<SuperMediaUnit>& unit,
                   int32_t clip);
  void WriterUnit(const std::shared_ptr<SuperMediaUnit>& q, int32_t clip);

  // Writer queue.
  std::shared_ptr<Error> WriterVideoUnit(const std::shared_ptr<MediaUnit>& u, int32_t clip);
  std::shared_ptr<Error> WriterAudioUnit(const std::shared_ptr<MediaUnit>& u);
  std::shared_ptr<Error> WriterAudioSample(const std::shared_ptr<MediaSample>& p);
  std::shared_ptr<Error> TakeAndWriteAudio();
  // The carried audio of the previous clip that is due by nowMs (output
  // audio time), each unit's first sample stamped with its due time and
  // handed to send.
  std::shared_ptr<Error> SendDueCarriedAudio(
      int64_t nowMs, const std::function<std::shared_ptr<Error>(const std::shared_ptr<MediaSample>&)>& send);
  void FlushBgmMixer();

  // Enhancement.
  std::shared_ptr<Error> CreateClipEnhancement(const FrameRenderInfo& info);
  std::shared_ptr<Error> EndImageEnhancement(bool complete);

  double OutputFps() const { return static_cast<double>(frameRate_.num) / frameRate_.den; }

  std::shared_ptr<ExporterInfo> info_;
  std::atomic<bool> cancelRequested_{false};
  bool writerStartFailed_ = false;
  int64_t totalClipMs_ = 0;
  int64_t totalDurationMs_ = 0;
  int32_t audioBitrate_ = 128000;
  int32_t audioSampleRate_ = 48000;
  int32_t audioFrameSize_ = 1024;
  AVRational frameRate_{30, 1};
  AVRational videoTimeBase_{1, 30};
  AVRational audioTimeBase_{1, 48000};
  AVRational sourceAudioTimeBase_{1, 48000};
  AVPixelFormat pixelFormat_ = AV_PIX_FMT_NV12;
  std::shared_ptr<Error> lastError_;
  FPSLogger fpsLogger_{"exporter", 1.0};
  std::shared_ptr<BgmMixer> bgmMixer_;
  std::shared_ptr<ClipItemInfo> clipItemInfo_;
  std::shared_ptr<ClipWriteTimeChecker> writeTimeChecker_;
  std::shared_ptr<VideoReader> reader_;
  ExportErrorSlot componentError_;
  knife::DispatchQueue* jobQueue_ = nullptr;
  std::shared_ptr<Component> component_;
  std::shared_ptr<VideoWriter> writer_;
  std::vector<std::shared_ptr<ExporterClip>> clips_;
  std::shared_ptr<ExporterAudioClip> bgmSource_;
  std::vector<std::shared_ptr<ExporterAudioClip>> audioClips_;
  std::shared_ptr<PtsManager> ptsManager_;
  std::shared_ptr<AudioTimeManager> audioTimeManager_;
  std::shared_ptr<VideoTimeManager> turnBackTimeManager_;
  // The clip being read: the dispatcher thread's own (jobs get a copy).
  int32_t clipIndex_ = 0;
  bool clipHasAudio_ = false;
  std::shared_ptr<FrameMapper> frameMapper_;
  std::shared_ptr<FrameMapper> renderAttachment_;

  // Transition record: written by the job queue and, once it is idle, by
  // the dispatcher thread at a clip switch.
  bool transformPending_ = false;
  bool cacheThisClip_ = false;
  bool transitionActive_ = false;
  int64_t cacheStartMs_ = 0;
  int64_t heldAudioStartMs_ = 0;
  AVRational heldAudioTimeBase_{1, 48000};
  std::deque<std::shared_ptr<SuperMediaUnit>> heldAudio_;
  std::deque<std::shared_ptr<SuperMediaUnit>> carriedAudio_;
  int32_t repeatLastFrames_ = 0;
  int64_t transformEndMs_ = 0;
  std::shared_ptr<SuperMediaUnit> lastCachedUnit_;
  std::shared_ptr<VideoTimeManager> repeatTimeManager_;

  // First-unit and pending-audio state of the current clip (writer queue).
  bool firstAudioPending_ = true;
  int64_t firstAudioTimeMs_ = 0;
  bool firstVideoPending_ = true;
  int64_t firstVideoMediaMs_ = 0;
  int64_t firstVideoOutputMs_ = 0;
  bool audioSyncPending_ = true;
  std::vector<std::shared_ptr<MediaUnit>> pendingAudio_;
  // The current clip's audio track format, for the silence put before its
  // first kept sample.
  int32_t trackSampleFormat_ = 8;
  int32_t trackSampleRate_ = 48000;
  int32_t trackFrameSize_ = 1024;
  uint64_t trackChannelLayout_ = 3;

  std::shared_ptr<CutsceneCacheMgr> cutsceneCache_;
  std::shared_ptr<CutsceneCacheMgr> turnBackCache_;
  ExportErrorSlot cutsceneError_;
  std::shared_ptr<FrameConverter> cutsceneConverter_;
  std::shared_ptr<ImageEnhancement> enhancement_;
  knife::DispatchQueue* enhancementQueue_ = nullptr;
  int32_t enhancementClipIndex_ = 0;
  ExportErrorSlot enhancementError_;
  ImageEnhancementFactories factories_;
  ExporterCallbacks callbacks_;
};

}  // namespace cor
