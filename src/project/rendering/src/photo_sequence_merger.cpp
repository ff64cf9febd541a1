/*
 * Merges a group of photos into one exported sequence. The constructor wires a render object and
 * an exporter together through callbacks; start() has the render judge each photo and launches the
 * exporter only if none is refused. Progress and the final outcome leave as signals, with the
 * render's own failure text taking precedence over the exporter's error.
 */
#include "project/rendering/photo_sequence_merger.h"

#include <av_toolbox/setting_keys.h>
#include <exporter/sequenceExporter.h>
#include <llog/llog.h>

#include "utilities/helpers.h"

#include <map>
#include <string>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace atelier {

PhotoSequenceMerger::PhotoSequenceMerger(std::shared_ptr<PersistentExportParam> param,
                                         const SourceGroupManager& registry)
    : param_(std::move(param)) {
  render_ = std::make_shared<PhotoSequenceRender>(param_, registry);
  const auto group = registry.getSourceGroup(param_->filePath);
  // An unknown group counts as 0 photos, and the exporter is still created with that count.
  const int32_t count = group ? group->pathCount() : 0;
  exporter_ = std::make_shared<cor::SequenceExporter>(count, nullptr, param_->exporterInfo);

  // The exporter is given the same render object that start() uses for judging and HandleState()
  // asks for its failure text.
  exporter_->SetConfigureRenderCallback([this](std::shared_ptr<cor::SequenceRender>& out) {
    out = render_;
    return true;
  });
  exporter_->SetRenderFinishedCallback([this] {
    render_->Release();
    return true;
  });
  exporter_->SetEncoderSettingsCallback([](cor::InputSettings& settings) {
    cor::SetSetting<cor::InputSettingKey::kVideoPixelFormat>(settings, AV_PIX_FMT_YUV420P);
  });
  exporter_->SetMetadataSettingsCallback([](cor::InputSettings& settings) {
    // Local time, which FFmpeg's MOV muxer reads as local for "creation_time".
    cor::SetSetting<cor::InputSettingKey::kMetadata>(
        settings, cor::MetadataPairs{{"creation_time", util::Helpers::currentDateTimeText()}});
  });
  exporter_->stateCallback = [this](cor::Exporter::State state, int32_t, const std::shared_ptr<cor::Error>& error) {
    HandleState(state, error);
  };
  exporter_->progressCallback = [this](double progress) { emit progressChanged(progress); };
}

PhotoSequenceMerger::~PhotoSequenceMerger() {
  render_.reset();
  exporter_.reset();
  param_.reset();
}

// Does nothing once release() has run. Photos are judged in order and the first non-empty refusal
// ends the job: it is logged and emitted as an error with code -1, and the exporter is not
// started.
void PhotoSequenceMerger::start() {
  if (!exporter_) return;
  // A cancel during the check leaves the rest to the exporter, which then
  // ends cancelled.
  const int32_t count = render_->group() ? render_->group()->pathCount() : 0;
  for (int32_t i = 0; i < count && !cancelled_.load(); ++i) {
    const QString refusal = render_->JudgeMember(i);
    if (!refusal.isEmpty()) {
      LLOG(ERROR) << refusal.toStdString();
      // This path bypasses HandleState(), so it makes the same registration call itself; Qt needs
      // argument types registered before a signal can cross threads in a queued connection.
      cor::RegisterExporterMetaTypes();
      emit exportFinished(cor::Exporter::kStateError, -1, refusal);
      return;
    }
  }
  exporter_->Start();
}

// Covers both phases: the flag stops the judging loop before its next photo, and the call stops an
// exporter that is already at work.
void PhotoSequenceMerger::cancel() {
  cancelled_.store(true);
  if (exporter_) exporter_->Cancel();
}

// Can be called repeatedly: the pointer is cleared after the first release, which also turns later
// start() calls into no-ops.
void PhotoSequenceMerger::release() {
  if (!exporter_) return;
  exporter_->Release();
  exporter_.reset();
}

// Translates exporter states into one exportFinished signal. Finished and cancelled carry code 0
// and a fixed text; whatever else arrives takes the default branch.
void PhotoSequenceMerger::HandleState(cor::Exporter::State state, const std::shared_ptr<cor::Error>& error) {
  cor::RegisterExporterMetaTypes();
  switch (state) {
    case cor::Exporter::kStateFinished:
      emit exportFinished(state, 0, "Finished");
      break;
    case cor::Exporter::kStateCancelled:
      emit exportFinished(state, 0, "Cancel");
      break;
    default:
      // A photo that did not decode whole is named with its cause, not by
      // the exporter's code for a missing frame.
      if (!render_->failure().isEmpty()) {
        // For an exporter error with code 5, a recorded failure text is sent with -1 in place of
        // the 5. With no such text the 5 and its description go out, and a null error gives code 0
        // and an empty string.
        emit exportFinished(state, -1, render_->failure());
      } else {
        emit exportFinished(state, error ? error->code : 0, error ? QString::fromStdString(error->desc) : QString());
      }
      break;
  }
}

}  // namespace atelier
