// atelier::PhotoSequenceMerger: turns the photos of one photo group into one
// video. It owns a photo sequence render as frame provider and a sequence
// exporter (one frame per photo, no audio track) and turns the exporter's
// outcome and progress into Qt signals. The callbacks, and so both signals,
// run on the exporter's thread.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <exporter/Exporter.h>
#include <memory>

#include "models/persistent_export_param.h"
#include "models/source_group_manager.h"
#include "project/rendering/photo_sequence_render.h"

namespace cor {
class SequenceExporter;
}

namespace atelier {

class PhotoSequenceMerger : public QObject {
  Q_OBJECT

 public:
  // The group of the parameters' source path, looked up in the registry;
  // its path count is the exporter's frame count.
  PhotoSequenceMerger(std::shared_ptr<PersistentExportParam> param, const SourceGroupManager& registry);
  ~PhotoSequenceMerger() override;

  // Judges every photo of the group (PhotoSequenceRender::JudgeMember)
  // before the exporter starts: the first that does not decode whole ends
  // the merge with its refusal (kStateError) and no file is written.
  void start();
  void cancel();
  // Ends and drops the exporter; never from the exporter's own thread.
  void release();

  const std::shared_ptr<cor::SequenceExporter>& exporter() const { return exporter_; }
  const std::shared_ptr<PhotoSequenceRender>& render() const { return render_; }

 signals:
  void progressChanged(double progress);
  void exportFinished(cor::Exporter::State state, int errorCode, QString desc);

 private:
  void HandleState(cor::Exporter::State state, const std::shared_ptr<cor::Error>& error);

  std::shared_ptr<PersistentExportParam> param_;
  std::shared_ptr<cor::SequenceExporter> exporter_;
  std::shared_ptr<PhotoSequenceRender> render_;
  std::atomic<bool> cancelled_{false};
};

}  // namespace atelier
