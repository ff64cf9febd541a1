// Batch export and the export queue of the main window.
//
// The queue: a repeating tick starts at most one export thread while fewer
// run than "preference/max_exporter_thread" allows, and reaps at most one
// finished export, which it reports to the task list. The finished exports
// are handed over from the exporters' threads under their own mutex, which
// is held only to append, to read the front and to pop.
#include "app/corvana_atelier.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMetaType>
#include <QNetworkReply>
#include <QResizeEvent>
#include <cstdint>
#include <utility>

#include "app/atelier_application.h"
#include "app/batch_preparation.h"
#include "app/unfinished_exports.h"
#include "knifebase/MemoryRelease.h"
#include "models/analytics/event_tracker.h"
#include "models/analytics/properties_object.h"
#include "models/analytics/track_event.h"
#include "models/hybrid_batch_export_params.h"
#include "models/persistent_export_param.h"
#include "models/project_settings.h"
#include "models/runnable_exporter.h"
#include "models/stitching_prefs.h"
#include "models/workspace_settings.h"
#include "project/rendering/project_source.h"
#include "widgets/custom_message_box.h"
#include "widgets/export_tasks_list.h"
#include "widgets/player_canvas.h"

namespace atelier {
namespace {

// An exporter whose last owner goes while its thread still runs is stopped
// and waited for; its signals are cut first, so that nothing reaches a window
// that is being torn down. The export thread may be waiting for a call it
// queued to this thread (the software-encoder restart, which with the cancel
// set ends the export), so those calls are delivered while it waits.
// Its thread has ended then, and with it the export's entry in the record of
// running exports goes.
void releaseExporter(RunnableExporter* exporter) {
  if (exporter == nullptr) return;
  if (exporter->isRunning()) {
    QObject::disconnect(exporter, nullptr, nullptr, nullptr);
    exporter->cancel();
    while (!exporter->wait(100)) QCoreApplication::sendPostedEvents(exporter, QEvent::MetaCall);
  }
  const QString destination = exporter->param() ? exporter->param()->destFile : QString();
  delete exporter;
  unfinished_exports::noteEnded(destination);
}

QString encodingFormatName(int format) {
  switch (format) {
    case 0:
      return QStringLiteral("H.264");
    case 1:
      return QStringLiteral("H.265");
    case 2:
      return QStringLiteral("ProRes422");
    default:
      return QString();
  }
}

QString aiEffectName(const PersistentExportParam& param) {
  if (param.enableHuelift) return QStringLiteral("huelift");
  if (param.enableDenoise) return QStringLiteral("video denoise");
  if (param.enableSuperNight) return QStringLiteral("night view");
  return QStringLiteral("none");
}

constexpr const char* kClickBatchExport = "click_batch_export";
// The batch export dialog with its auto-framing clip page only.
constexpr int kClipPageFlag = 0x4000;

// The number of a usage event by its name (-1 when the table has none).
int eventNumber(const std::string& name) {
  for (int i = 0; !TrackEventName::text(i).empty(); ++i)
    if (TrackEventName::text(i) == name) return i;
  return -1;
}

// The footage item the player shows now.
QString currentPreviewPath() {
  const AtelierApplication* app = AtelierApplication::instance();
  return app ? app->currentPreview().name : QString();
}

}  // namespace

void CorvanaAtelier::ReportUnfinishedExports() {
  const std::vector<unfinished_exports::Unfinished> unfinished = unfinished_exports::sweep();
  if (unfinished.empty()) return;
  QStringList lines;
  for (const auto& left : unfinished)
    lines << (left.removedPartials > 0 ? tr("%1 (its partial file was removed)").arg(left.destination)
                                          : left.destination);
  // Told once, without holding the start-up: the record is gone already.
  auto* box = new CustomMessageBox(this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setObjectName(QStringLiteral("unfinishedExportsBox"));
  box->setIcon(QMessageBox::Warning);
  box->setWindowTitle(QCoreApplication::applicationName());
  box->setText((lines.size() == 1 ? tr("This export did not finish when the program last ended:")
                                   : tr("These exports did not finish when the program last ended:")) +
               "\n" + lines.join('\n'));
  box->setStandardButtons(QMessageBox::Ok);
  box->open();
}

void CorvanaAtelier::queueExport(const std::shared_ptr<PersistentExportParam>& param) {
  if (param) pending_exports_.push_back(param);
}

size_t CorvanaAtelier::finishedExportCount() {
  std::lock_guard<std::mutex> lock(finished_exports_mutex_);
  return finished_exports_.size();
}

RunnableExporter* CorvanaAtelier::runningExport(const QString& destination) const {
  const auto it = running_exports_.find(destination);
  return it == running_exports_.end() ? nullptr : it->second;
}

void CorvanaAtelier::runExportQueue() {
  static const int stateType = qRegisterMetaType<cor::Exporter::State>("cor::Exporter::State");
  (void)stateType;

  // A preview held while exports ran comes back once none runs or waits.
  if (running_exports_.empty() && pending_exports_.empty())
    if (PlayerCanvas* canvas = playerCanvas()) canvas->resumeHeldPreview();

  // Start step. A negative limit compares as a very large count.
  const int64_t limit = WorkspaceSettings::instance().maxExporterThread();
  if (running_exports_.size() < static_cast<uint64_t>(limit) && !pending_exports_.empty()) {
    std::shared_ptr<PersistentExportParam> param = pending_exports_.front();
    if (param && !param->withdrawn) {
      std::shared_ptr<RunnableExporter> exporter(
          new RunnableExporter(std::make_shared<ProjectSource>(), param), &releaseExporter);
      connect(exporter.get(), &RunnableExporter::progressChanged, export_tasks_list_.get(),
              &ExportTasksList::OnSingleTaskProgressChanged, Qt::QueuedConnection);
      connect(
          exporter.get(), &RunnableExporter::exportFinished, this,
          [this](QString destFile, cor::Exporter::State state, int errorCode, QString desc) {
            std::lock_guard<std::mutex> lock(finished_exports_mutex_);
            finished_exports_.push_back({std::move(destFile), static_cast<int>(state), errorCode, std::move(desc)});
          },
          Qt::DirectConnection);
      connect(exporter.get(), &RunnableExporter::switchToSoftwareDecoding, this, [this] {
        AtelierApplication* app = AtelierApplication::instance();
        if (app == nullptr || !app->hardwareDecodingErrorDialogAllowed() ||
            !WorkspaceSettings::instance().showHardwareDecodingErrorDialog())
          return;
        app->setHardwareDecodingErrorDialogAllowed(false);
        HardwareDecodingErrorDialog dialog(this);
        dialog.exec();
      });
      running_exports_[param->destFile] = exporter.get();
      export_threads_[param->destFile] = exporter;
      // On record before it writes: a program killed while it runs leaves
      // the entry for the next start to find.
      unfinished_exports::noteStarted(param->destFile);
      exporter->start(QThread::InheritPriority);
      // A paused preview's decoders are not needed while the export runs.
      if (PlayerCanvas* canvas = playerCanvas()) canvas->holdPausedPreview();
    }
    pending_exports_.pop_front();
  }

  // Reap step.
  FinishedExport record;
  {
    std::lock_guard<std::mutex> lock(finished_exports_mutex_);
    if (finished_exports_.empty()) return;
    record = finished_exports_.front();
  }
  if (RunnableExporter* exporter = running_exports_[record.destination]) {
    while (exporter->isRunning() || !exporter->isFinished()) exporter->wait(100);
  }
  running_exports_.erase(record.destination);
  export_threads_.erase(record.destination);
  // The export's frames and encoder buffers are freed by now; the system
  // gets them back rather than the export threads' arenas keeping them.
  knife::ReleaseFreedMemory();
  if (export_tasks_list_)
    export_tasks_list_->onTaskFinished(record.destination, static_cast<cor::Exporter::State>(record.state),
                                       record.errorCode, record.description);
  {
    std::lock_guard<std::mutex> lock(finished_exports_mutex_);
    finished_exports_.pop_front();
  }
}

QVector<QPair<QString, QJsonValue>> CorvanaAtelier::exportParamPropertyList(
    const std::shared_ptr<PersistentExportParam>& param) {
  QVector<QPair<QString, QJsonValue>> list;
  if (!param) return list;
  const PersistentExportParam& p = *param;
  const std::shared_ptr<StitchingPrefs> prefs = p.projectSettings ? p.projectSettings->stitchingPrefs() : nullptr;
  list.append({"target_resolution", QString::asprintf("%d*%d", p.width, p.height)});
  if (p.videoOutput) {
    const double mebibits = static_cast<double>(p.bitrate) / 1024.0 / 1024.0;
    list.append({"target_bitrate", static_cast<int>(static_cast<int64_t>(mebibits))});
    list.append({"target_duration", static_cast<double>(p.endTime - p.startTime)});
    list.append({"encoding_format", encodingFormatName(p.encodingFormat)});
    list.append({"ai_effect", aiEffectName(p)});
  }
  list.append({"export_type", p.exportKind});
  list.append({"logo_enabled", p.logoEnabled});
  list.append({"output_file_path", QString::fromLocal8Bit(p.destFile.toLocal8Bit())});
  list.append({"clearix", prefs ? prefs->ai_raw : false});
  list.append({"under_water_correction", p.underWaterCorrection});
  list.append({"motion_blur", prefs ? prefs->motion_blur : false});
  return list;
}

QJsonObject CorvanaAtelier::exportParamProperties(const std::shared_ptr<PersistentExportParam>& param) {
  QJsonObject properties;
  for (const auto& [key, value] : exportParamPropertyList(param)) properties.insert(key, value);
  return properties;
}

void CorvanaAtelier::prepareBatchExport(const QStringList& exportable_paths,
                                        const std::shared_ptr<HybridBatchExportParams>& params) {
  SubmitExportBatch(prepareBatch(exportable_paths, params));
}

void CorvanaAtelier::OnBatchExportingTriggered(const QStringList& file_paths) {
  if (file_paths.isEmpty()) return;
  if (isWindowModified() && file_paths.contains(currentPreviewPath())) OnSaveChanges();
  const QStringList exportable = GetFiles2Export(file_paths);
  if (exportable.size() < file_paths.size()) {
    CustomMessageBox::warning(this, QCoreApplication::applicationName(),
                              tr("Some files can't be exported and they will be ignored!"), CustomMessageBox::Ok);
  }
  if (exportable.isEmpty()) return;
  if (PlayerCanvas* canvas = playerCanvas()) canvas->PauseIfPlaying();
  if (const auto batch = RunBatchExportDialog(exportable)) {
    prepareBatchExport(exportable, batch);
    OnViewTaskLists();
  }
  auto properties = makeEventProperties();
  properties->addProperty(kClickBatchExport, static_cast<int>(file_paths.size()));
  EventTracker::instance().trackWithProperties(properties, eventNumber(kClickBatchExport));
}

void CorvanaAtelier::OnClipBatchExportingTriggered(const QVector<PreviewFilePath>& selected_clips) {
  if (selected_clips.isEmpty()) return;
  if (isWindowModified()) OnSaveChanges();
  if (PlayerCanvas* canvas = playerCanvas()) canvas->PauseIfPlaying();
  if (const auto batch = RunClipBatchExportDialog(kClipPageFlag)) {
    SubmitExportBatch(prepareClipExportParams(batch, currentPreviewPath(), selected_clips));
    OnViewTaskLists();
  }
}

// Opening footage in another editor is not offered.
void CorvanaAtelier::onOpenWithFCPXTriggered(const QStringList&) {}

}  // namespace atelier
