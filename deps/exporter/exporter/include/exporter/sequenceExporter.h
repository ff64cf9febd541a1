// The export job that turns a numbered sequence of frames into one video:
// each frame comes finished from the program's sequence render, gets the
// next output time and is written; with a music clip the audio track is the
// music over silence, in step with the video.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "editor2/FPSLogger.h"
#include "exporter/ExportJob.h"
#include "exporter/ExporterClip.h"
#include "exporter/audio/BgmMixer.h"
#include "exporter/util/TimeManager.h"
#include "exporter/util/VideoWriter.h"

namespace cor {

class SequenceRender {
 public:
  virtual ~SequenceRender();
  // The finished frame of index; false when there is none.
  virtual bool GetMediaSample(int32_t total, int32_t index, std::shared_ptr<MediaSample>& out) = 0;
};

class SequenceExporter : public ExportJob {
 public:
  using ConfigureRenderCallback = std::function<bool(std::shared_ptr<SequenceRender>&)>;
  using RenderFinishedCallback = std::function<bool()>;
  using SettingsCallback = std::function<void(InputSettings&)>;

  SequenceExporter(int32_t frameCount, std::shared_ptr<ExporterAudioClip> music,
                   std::shared_ptr<ExporterInfo> info);
  ~SequenceExporter() override;

  void SetConfigureRenderCallback(ConfigureRenderCallback cb) { configureRenderCallback_ = std::move(cb); }
  void SetRenderFinishedCallback(RenderFinishedCallback cb) { renderFinishedCallback_ = std::move(cb); }
  void SetEncoderSettingsCallback(SettingsCallback cb) { encoderSettingsCallback_ = std::move(cb); }
  void SetMetadataSettingsCallback(SettingsCallback cb) { metadataSettingsCallback_ = std::move(cb); }

  void Start() override { Post(SequenceExporterEvents::kEventPrepare); }
  void Cancel() override { cancelRequested_.store(true); }
  void Release() override;
  int64_t GetEstimatedFileSize() override;
  void HandleEvent(const std::shared_ptr<Event>& event) override;

  int64_t TotalDurationMs() const { return totalDurationMs_; }

 private:
  void ReleaseRender();
  void Prepare();
  void Next();
  void Complete();
  void OnCancel();
  void OnError();
  std::shared_ptr<Error> Write(const std::shared_ptr<MediaSample>& sample);
  void Fail(std::shared_ptr<Error> error);

  std::shared_ptr<ExporterInfo> info_;
  std::atomic<bool> cancelRequested_{false};
  bool hasMusic_ = false;
  int64_t totalDurationMs_ = 0;
  int32_t audioBitrate_ = 128000;
  int32_t audioSampleRate_ = 48000;
  int32_t audioFrameSize_ = 1024;
  AVRational frameRate_{30, 1};
  AVRational videoTimeBase_{1, 30};
  AVRational audioTimeBase_{1, 48000};
  int32_t frameCount_;
  int32_t nextIndex_ = 0;
  std::shared_ptr<Error> lastError_;
  FPSLogger fpsLogger_{"exporter", 1.0};
  std::shared_ptr<BgmMixer> musicMixer_;
  std::shared_ptr<VideoWriter> writer_;
  std::shared_ptr<ExporterAudioClip> musicClip_;
  std::shared_ptr<PtsManager> ptsManager_;
  std::shared_ptr<AudioTimeManager> audioTimeManager_;
  std::shared_ptr<SequenceRender> sequenceRender_;
  ConfigureRenderCallback configureRenderCallback_;
  RenderFinishedCallback renderFinishedCallback_;
  // The render is released once a run, whichever way the run ends (a finish
  // that fails after the last frame goes on to the error path).
  bool renderReleased_ = false;
  SettingsCallback encoderSettingsCallback_;
  SettingsCallback metadataSettingsCallback_;
};

}  // namespace cor
