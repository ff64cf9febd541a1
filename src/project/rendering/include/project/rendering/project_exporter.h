// atelier::ProjectExporter: turns one export job's project source into a
// video file. It owns the media framework's render exporter, builds its
// clips from the source, answers the exporter's configuration callbacks
// (the frame render and its effects, the encoder's pixel format, codec,
// preset, tune and spherical tags, the container's creation time, the
// decoders' CUDA context) and turns its states and progress into signals
// for the export job.
//
// Threads: the callbacks, and so the signals, run on the render exporter's
// threads. The progress counter is the exporter's own atomic, so exports
// running side by side do not share it.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <exporter/Exporter.h>
#include <exporter/ExporterClip.h>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "models/persistent_export_param.h"
#include "project/rendering/project_source.h"

namespace cor {
class RenderExporter;
}

namespace atelier {

class CudaContext;

class ProjectExporter : public QObject {
  Q_OBJECT

 public:
  ProjectExporter(const std::shared_ptr<ProjectSource>& source, std::shared_ptr<PersistentExportParam> param,
                  std::shared_ptr<CudaContext> cudaContext);
  ~ProjectExporter() override;

  // The frame render handed to the exporter for every clip; before Start.
  void SetRender(std::shared_ptr<cor::FrameRender> render) { render_ = std::move(render); }
  void Start();
  void Cancel();
  // Ends and drops the render exporter; never from one of its threads.
  void Release();

  // The exporter's callbacks (public for the tests that call them alone).
  bool ConfigureRender(const cor::ClipInfo& clip, std::shared_ptr<cor::FrameRenderInfo>& info,
                       const cor::TransformRenderInfo& transform);
  void ConfigureVideoEncoder(AVPixelFormat& format);
  void ConfigureEncoderSettings(cor::InputSettings& settings);
  void FillContainerMetadata(cor::InputSettings& settings);
  void ConfigureDecoderSettings(int32_t clipIndex, cor::OutputSettings& settings);
  void HandleState(cor::Exporter::State state, int32_t addition, const std::shared_ptr<cor::Error>& error);
  void ProgressHandler(double progress);

  const std::vector<std::shared_ptr<cor::ExporterClip>>& clips() const { return clips_; }
  const std::shared_ptr<cor::RenderExporter>& exporter() const { return exporter_; }

 signals:
  void progressChanged(double progress);
  void exportFinished(cor::Exporter::State state, int addition, QString desc);
  void exportFailed(int subState);
  void exportWarned(cor::Exporter::State state, int addition);
  // At Start, when the source's lenses cannot be stitched (no lens offset, or
  // one the lens offset check refuses): the export draws the frames as they
  // are, without 360-degree tags, and its end reports this note in place of
  // "Finished".
  void plainPictureExport(QString note);

 private:
  // Sets the plain-picture note (and drops the 360-degree tags) for a
  // panoramic source whose lens offset cannot be stitched.
  void checkLensOffset();
  // The CUDA context when one was made and "codec/cuda_accel" is on.
  void* AvailableCudaContext() const;
  // What the offscreen renderer delivers for NV12 at the output size.
  int32_t ResolveEncoderPixelFormat() const;

  std::shared_ptr<PersistentExportParam> param_;
  std::shared_ptr<cor::RenderExporter> exporter_;
  std::shared_ptr<cor::FrameRender> render_;
  QString plainPictureNote_;
  std::shared_ptr<CudaContext> cudaContext_;
  std::vector<std::shared_ptr<cor::ExporterClip>> clips_;
  std::atomic<uint64_t> progressCalls_{0};
};

}  // namespace atelier
