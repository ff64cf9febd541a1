/*
 * A dialog that lists export tasks, one row of model_ for each destination file, with the progress
 * of each and of the whole. addTask adds a pending row, progress reports turn it into an exporting
 * one, and onTaskFinished or OnDeleteTaskClicked ends it. The destination path is the key that
 * joins the row, its record in accepted_, its pace in paces_ and its share in progress_. Row
 * changes run OnTasksChanged, which rebuilds the summary from these stores, so a handler has to
 * update progress_ before it touches the row.
 */
#include "widgets/export_tasks_list.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QSoundEffect>
#include <QUrl>
#include <charconv>
#include <cmath>
#include <exporter/ExportPace.h>
#include <llog/llog.h>

#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "models/analytics/event_tracker.h"
#include "models/analytics/properties_object.h"
#include "models/progress_manager.h"
#include "models/persistent_export_param.h"
#include "models/workspace_settings.h"
#include "ui_export_tasks_list.h"
#include "utilities/helpers.h"
#include "widgets/custom_message_box.h"
#include "widgets/export_task_model.h"
#include "widgets/reveal_in_file_manager.h"
#include "widgets/item_delegates.h"

namespace atelier {
namespace {

// Usage events of the list.
constexpr int kExportFinishedEvent = 25;
// Sent when the user confirms stopping an exporting row. An end reported by the exporter goes out
// as kExportFinishedEvent, a cancelled one included.
constexpr int kExportCanceledEvent = 26;
constexpr int kClickClearEvent = 27;

// The size of one finished output (MiB) as its row shows it.
QString rowSizeText(float mb) {
  // 1536 gives "1.50GB" and 0.5 gives "512.00KB"; exactly 1024 still reads "1024.00MB".
  if (mb > 1024) return QString::asprintf("%.2fGB", mb / 1024);
  if (mb < 1) return QString::asprintf("%.2fKB", mb * 1024);
  return QString::asprintf("%.2fMB", mb);
}

// The finished outputs' total (MiB) as the summary shows it. Below 1 MiB it
// is given in KB however small (a finished photo of 84 KB adds 84 KB; it
// showed "0.0KB" below 0.1 MiB while its row gave its size).
QString totalSizeText(double mb) {
  if (mb > 1024) return QString::asprintf("%.1fGB", mb / 1024);
  if (mb >= 1) return QString::asprintf("%.1fMB", mb);
  // Written as a negation so that NaN ends here too, along with zero and negative totals.
  if (!(mb > 0)) return QStringLiteral("0.0KB");
  return QString::asprintf("%.1fKB", mb * 1024);
}

// A float in its shortest exact form.
QString shortestText(float value) {
  char buffer[32];
  // to_chars writes no terminating zero, so the length has to come from result.ptr. Its output
  // does not depend on the locale: 7.5 gives "7.5".
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return QString::fromLatin1(buffer, static_cast<int>(result.ptr - buffer));
}

}  // namespace

ExportTasksList::ExportTasksList(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::exportTask>()) {
  ui_->setupUi(this);
  connect(this, &QDialog::finished, this, &ExportTasksList::dlgClosed);
  ui_->exportTasksTable->setMinimumSize(0, 0);
  ui_->widget->setMinimumSize(0, 0);
  setMinimumSize(0, 0);
  setWindowFlags((windowFlags() & ~Qt::WindowMinimizeButtonHint) | Qt::CustomizeWindowHint);
  setWindowTitle(tr("Export Tasks"));

  model_ = new ExportTaskModel(0, 4, this);
  model_->setHeaderData(ExportTaskModel::kFileColumn, Qt::Horizontal, tr("File Name"), Qt::EditRole);
  model_->setHeaderData(ExportTaskModel::kSizeColumn, Qt::Horizontal, tr("File Size"), Qt::EditRole);
  model_->setHeaderData(ExportTaskModel::kStatusColumn, Qt::Horizontal, tr("Status"), Qt::EditRole);
  model_->setHeaderData(ExportTaskModel::kOperationColumn, Qt::Horizontal, tr("Operation"), Qt::EditRole);
  // These three signals drive the summary. A single setText or setData on an item is enough to run
  // OnTasksChanged, so handlers that make several changes refresh it several times.
  connect(model_, &QAbstractItemModel::dataChanged, this, &ExportTasksList::OnTasksChanged);
  connect(model_, &QAbstractItemModel::rowsRemoved, this, &ExportTasksList::OnTasksChanged);
  connect(model_, &QAbstractItemModel::rowsInserted, this, &ExportTasksList::OnTasksChanged);

  proxy_ = new QSortFilterProxyModel(this);
  proxy_->setFilterKeyColumn(ExportTaskModel::kStatusColumn);
  proxy_->setSourceModel(model_);
  CustomTableView* table = ui_->exportTasksTable;
  delegate_ = new ExportTaskTableDelegate(table, this);
  // Has to exist before the first row is added, because OnTasksChanged reads the average from it.
  progress_ = new ProgressManager(this);

  // With sorting off, the view keeps the rows in the order in which the tasks were added.
  table->setSortingEnabled(false);
  table->setWordWrap(false);
  table->setMouseTracking(true);
  table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  table->setShowGrid(false);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->horizontalHeader()->setHighlightSections(false);
  table->horizontalHeader()->setStretchLastSection(true);
  table->setItemDelegate(delegate_);
  table->setFrameShape(QFrame::NoFrame);
  table->setAlternatingRowColors(false);
  table->setModel(proxy_);
  table->verticalHeader()->setVisible(false);
  table->verticalHeader()->setDefaultSectionSize(25);
  const int widths[] = {305, 120, 200, 160};
  for (int column = 0; column < 4; ++column) table->setColumnWidth(column, widths[column]);

  ui_->totalProgress->setRange(0, 100);

  // Clear is a click only: Return, Enter or Space typed in the list never
  // empties it (the dialog has no default button).
  ui_->clearFinishedTasks->setAutoDefault(false);
  ui_->clearFinishedTasks->setDefault(false);
  ui_->clearFinishedTasks->setFocusPolicy(Qt::NoFocus);
  connect(ui_->clearFinishedTasks, &QPushButton::clicked, this, &ExportTasksList::OnClearFinishedTasks);
  connect(table, &CustomTableView::hoverIndexChanged, delegate_, &ExportTaskTableDelegate::onHoverIndexChanged);
  connect(delegate_, &ExportTaskTableDelegate::openInFolderClicked, this, &ExportTasksList::OnOpenInFolderClicked);
  connect(delegate_, &ExportTaskTableDelegate::deleteTaskClicked, this, &ExportTasksList::OnDeleteTaskClicked);
}

// Defined here because deleting ui_ needs the complete Ui::exportTask, which
// ui_export_tasks_list.h provides.
ExportTasksList::~ExportTasksList() = default;

QString ExportTasksList::completionSoundPath() { return QCoreApplication::applicationDirPath() + "/complete.wav"; }

// Compares the paths as exact text, case included. row may be null when only the existence
// matters, and it is left unchanged when nothing is found.
bool ExportTasksList::findTask(const QString& destFile, int* row) const {
  if (destFile.isEmpty()) return false;
  for (int r = 0; r < model_->rowCount(); ++r) {
    const QStandardItem* file = model_->item(r, ExportTaskModel::kFileColumn);
    if (file && file->text() == destFile) {
      if (row) *row = r;
      return true;
    }
  }
  return false;
}

namespace {

// The size of the picture an export writes. A two-lens camera's raw is
// written as its stitched raw panorama, whose size is the raw's own (the
// footage's display size) whatever size the record asks for; every other
// export writes the record's size.
QSize writtenSize(const PersistentExportParam& param) {
  if (param.exportKind == PersistentExportParam::DngImage) {
    const std::shared_ptr<CorvaMetaData> metadata = MetadataCache::instance().getMetadata(param.filePath, true);
    if (metadata && metadata->IsDng() && !metadata->IsWideAngle()) {
      const DisplaySize size = metadata->GetDisplaySize();
      // Metadata without a usable size falls back to the size in the record.
      if (size.width > 0 && size.height > 0) return {size.width, size.height};
    }
  }
  return {param.width, param.height};
}

}  // namespace

QString ExportTasksList::taskSummary(const PersistentExportParam& param, const QDateTime& added) {
  const QSize size = writtenSize(param);
  // All five texts go into one arg() call, which fills the places in a single pass, so a "%1"
  // inside the source path is not taken for a place. A bitrate of 120000000 reads "120.00Mbps",
  // and a span from 2.5 to 10 reads "7.5".
  return tr("<b>Source:</b> %1<br/><b>Resolution:</b> %2<br/><b>Bitrate:</b> %3Mbps<br/><b>Duration:</b> "
            "%4<br/><b>Start Time:</b> %5")
      .arg(param.filePath, QString("%1x%2").arg(size.width()).arg(size.height()),
           QString::asprintf("%.2f", static_cast<double>(param.bitrate) / 1000 / 1000),
           shortestText(param.endTime - param.startTime), added.toString("yyyy-MM-dd HH:mm:ss"));
}

bool ExportTasksList::addTask(const std::shared_ptr<PersistentExportParam>& param) {
  // The destination path identifies a task, so a second task for a path still listed is refused
  // and the caller gets false.
  if (!param || findTask(param->destFile)) return false;
  // Recorded before the row goes in: insertRow below fires OnTasksChanged, whose pace text asks
  // frameCountOf for the pending row and searches accepted_.
  accepted_.push_back(param);
  const int row = model_->rowCount();
  auto* file = new QStandardItem(param->destFile);
  file->setToolTip(taskSummary(*param, QDateTime::currentDateTime()));
  auto* size = new QStandardItem(QStringLiteral("--"));
  auto* status = new QStandardItem(tr("Pending"));
  // Kept on the row so that a later cancel can report the properties of the source file. No
  // kStateRole is set here, and its absence is what marks a row as pending.
  status->setData(param->filePath, ExportTaskModel::kSourceRole);
  progress_->setProgress(param->destFile, 0);
  model_->insertRow(row, QList<QStandardItem*>{file, size, status, new QStandardItem()});
  return true;
}

// Frames the task is to write, or 0 when that is unknown: no record, no frame rate or no time
// span. Callers take 0 as the sign to show only the time left.
int64_t ExportTasksList::frameCountOf(const QString& destFile) const {
  for (const auto& param : accepted_) {
    if (!param || param->destFile != destFile) continue;
    const double seconds = static_cast<double>(param->endTime) - static_cast<double>(param->startTime);
    if (!(param->frameRate > 0) || !(seconds > 0)) return 0;
    // Rounded, not cut: 29.97 frames per second over 10 seconds is 299.7 and counts as 300.
    return static_cast<int64_t>(std::llround(param->frameRate * seconds));
  }
  return 0;
}

void ExportTasksList::OnSingleTaskProgressChanged(QString destFile, double progress) {
  int row = 0;
  if (!findTask(destFile, &row)) return;
  const QVariant state = model_->stateOf(row);
  // A report that arrives after the row has ended is dropped; it would otherwise turn a cancelled
  // or done row back into an exporting one.
  if (state.isValid() && (state.toInt() == ExportTaskModel::kDone || state.toInt() == ExportTaskModel::kEnded)) return;
  // The pace is measured from the row's first report, so the export's
  // set-up does not count as frames written.
  auto pace = paces_.find(destFile);
  if (pace == paces_.end()) {
    pace = paces_.insert(destFile, RowPace());
    pace->clock.start();
    pace->firstProgress = progress;
    pace->frames = frameCountOf(destFile);
  }
  pace->progress = progress;
  const cor::ExportPace now =
      cor::ExportPaceBetween(pace->firstProgress, progress, pace->frames, pace->clock.nsecsElapsed() / 1e9);
  // When a report yields neither a rate nor a time, the last known pace stays on show. Until a
  // first one is known, the row shows the percentage alone.
  if (now.secondsLeft > 0 || now.fps > 0) {
    pace->fps = now.fps;
    pace->secondsLeft = now.secondsLeft;
    pace->known = true;
  }
  // progress is a fraction, so 0.4567 reads "45.67%".
  QString text = QString::asprintf("%.2f", progress * 100) + "%";
  if (pace->known) {
    text += QStringLiteral("  ") +
            QString::fromStdString(pace->frames > 0 ? cor::ExportPaceText(pace->fps, pace->secondsLeft)
                                                    : cor::ExportTimeLeftText(pace->secondsLeft));
  }
  // The store first: the row's change refreshes the summary from it.
  progress_->setProgress(destFile, progress);
  QStandardItem* status = model_->item(row, ExportTaskModel::kStatusColumn);
  status->setText(text);
  status->setToolTip(tr("Exporting"));
  // The first report is what moves a pending row to exporting; later ones set the same state
  // again.
  status->setData(ExportTaskModel::kExporting, ExportTaskModel::kStateRole);
}

// Estimates the time for all the work left, pending rows included. With one row halfway through
// 600 frames at 30 fps and a pending row of 300 frames, 300 + 300 frames remain, and 600 / 30
// gives 20 seconds. The text is empty until at least one row has a known pace.
QString ExportTasksList::overallPaceText() const {
  double fps = 0;
  double framesLeft = 0;
  double longestLeft = 0;
  bool known = false;
  bool counted = true;  // every exporting row knows its frames
  for (int row = 0; row < model_->rowCount(); ++row) {
    const QVariant state = model_->stateOf(row);
    // An invalid state is a pending row and counts in full; done and ended rows are passed over.
    if (state.isValid() && state.toInt() != ExportTaskModel::kExporting) continue;
    const QString dest = model_->item(row, ExportTaskModel::kFileColumn)->text();
    const auto pace = paces_.constFind(dest);
    const bool exporting = pace != paces_.constEnd();
    const int64_t frames = exporting ? pace->frames : frameCountOf(dest);
    framesLeft += (1.0 - (exporting ? pace->progress : 0.0)) * static_cast<double>(frames);
    if (!exporting || !pace->known) continue;
    known = true;
    // The rates are added up because the exporting rows progress side by side.
    fps += pace->fps;
    longestLeft = std::max(longestLeft, pace->secondsLeft);
    counted = counted && pace->frames > 0;
  }
  if (!known) return QString();
  // Without frame counts the rows cannot be summed, so the longest time left among the measured
  // rows stands for all of them.
  if (!counted || !(fps > 0)) return QString::fromStdString(cor::ExportTimeLeftText(longestLeft));
  return QString::fromStdString(cor::ExportPaceText(fps, framesLeft / fps));
}

// Closes a row with the result the exporter reports and sends one usage event about it. A row that
// is no longer listed is ignored, event included.
void ExportTasksList::onTaskFinished(const QString& destFile, cor::Exporter::State state, int errorCode,
                                     const QString& desc) {
  int row = 0;
  if (!findTask(destFile, &row)) return;
  // The store first: the row's change refreshes the summary from it. A done
  // task counts whole. A failed one stays in the average with nothing done
  // (its output was removed), so the bar is never full while a task failed;
  // a cancelled one leaves the average, as a task the user stops does.
  if (state == cor::Exporter::kStateCancelled)
    progress_->setInactive(destFile);
  else
    progress_->setProgress(destFile, state == cor::Exporter::kStateFinished ? 1.0 : 0.0);
  // Dropped so that a later export to the same path measures its pace from its own first report.
  paces_.remove(destFile);
  auto properties = makeEventProperties();
  properties->addProperty("output_file_path", QString::fromLocal8Bit(destFile.toLocal8Bit()).toStdString());
  QStandardItem* status = model_->item(row, ExportTaskModel::kStatusColumn);
  if (state == cor::Exporter::kStateFinished) {
    // A note of the exporter (a plain picture in place of a stitched one) is
    // shown with the row's state.
    const bool noted = !desc.isEmpty() && desc != QLatin1String("Finished");
    status->setText(noted ? tr("Done: %1").arg(desc) : tr("Done"));
    status->setToolTip(noted ? desc : tr("Succeed"));
    model_->item(row, ExportTaskModel::kSizeColumn)->setText(rowSizeText(util::Helpers::fileSizeInMB(destFile)));
    if (WorkspaceSettings::instance().playSound()) playCompletionSound();
    // The state is set after the size and the text, so the refresh it triggers is the one that
    // counts this row as done and adds its file to the total.
    status->setData(ExportTaskModel::kDone, ExportTaskModel::kStateRole);
    properties->addProperty("status", "succeed");
  } else if (state == cor::Exporter::kStateCancelled) {
    status->setText(tr("Canceled"));
    status->setToolTip(desc);
    // The reason goes in before the state: the summary counts a row only once it is kEnded, and by
    // then endedCount must find out why.
    status->setData(ExportTaskModel::kCanceled, ExportTaskModel::kEndRole);
    status->setData(ExportTaskModel::kEnded, ExportTaskModel::kStateRole);
    properties->addProperty("status", "canceled");
  } else if (state == cor::Exporter::kStateError) {
    status->setText(QObject::tr("Error: %1").arg(desc));
    status->setToolTip(desc);
    status->setData(ExportTaskModel::kFailed, ExportTaskModel::kEndRole);
    // As with a cancel, the state follows the reason, so the refresh it triggers already shows the
    // task as failed.
    status->setData(ExportTaskModel::kEnded, ExportTaskModel::kStateRole);
    properties->addProperty("status", "error");
    // The exporter's own description: why this task failed.
    properties->addProperty("failure_reason", desc.toStdString());
    properties->addProperty("failure_code", errorCode);
  }
  EventTracker::instance().trackWithProperties(properties, kExportFinishedEvent);
}

void ExportTasksList::playCompletionSound() {
  const QString path = completionSoundPath();
  // Looked up on each call, so a missing sound file costs a log line and leaves the finished task
  // unaffected.
  if (!QFileInfo::exists(path)) {
    LLOG(WARNING) << "no completion sound at " << path.toLocal8Bit().constData();
    return;
  }
  // Created on first use and kept for later tasks. The status slot is connected before the source
  // is set, so that an error while loading is logged.
  if (!sound_) {
    sound_ = new QSoundEffect(this);
    connect(sound_, &QSoundEffect::statusChanged, this, [this] {
      if (sound_->status() == QSoundEffect::Error) LLOG(WARNING) << "the completion sound cannot be played";
    });
    sound_->setSource(QUrl::fromLocalFile(path));
  }
  sound_->play();
}

// Pending rows do not count; only a row that has had a progress report is exporting.
bool ExportTasksList::hasExportingTask() const {
  for (int row = 0; row < model_->rowCount(); ++row) {
    const QVariant state = model_->stateOf(row);
    if (state.isValid() && state.toInt() == ExportTaskModel::kExporting) return true;
  }
  return false;
}

// What happens depends on the state. A done row just leaves the list; a pending or ended one
// leaves it and is announced through taskDeleted. An exporting one is stopped only after the user
// agrees, and its row stays, marked as cancelled.
void ExportTasksList::OnDeleteTaskClicked(QModelIndex index) {
  if (!index.isValid()) return;
  // The row number is applied to model_ directly, without mapping through proxy_, so the two have
  // to number their rows alike.
  const int row = index.row();
  if (row < 0 || row >= model_->rowCount()) return;
  // Copied out, since removeRow deletes the item that holds the text and the path is still needed
  // for the signal.
  const QString destFile = model_->item(row, ExportTaskModel::kFileColumn)->text();
  QStandardItem* status = model_->item(row, ExportTaskModel::kStatusColumn);
  const int state = model_->stateOf(row).toInt();
  if (state != ExportTaskModel::kExporting) paces_.remove(destFile);
  if (state == ExportTaskModel::kDone) {
    // Taken out of the average first, because removing the row refreshes the summary at once.
    progress_->setInactive(destFile);
    model_->removeRow(row);
    return;
  }
  if (state != ExportTaskModel::kExporting) {
    progress_->setInactive(destFile);
    model_->removeRow(row);
    emit taskDeleted({destFile});
    return;
  }
  const auto answer = CustomMessageBox::question(
      this, QCoreApplication::applicationName(), tr("The task is not finished yet, are you sure you want to cancel?"),
      CustomMessageBox::Ok | CustomMessageBox::Cancel, CustomMessageBox::NoButton);
  if (answer != CustomMessageBox::Ok) return;
  // The event is put together before the row is rewritten, while the status text still shows how
  // far the export had come.
  auto properties = makeEventProperties();
  properties->addProperty("export_percentage", status->text().toStdString());
  EventTracker::instance().trackWithPropertiesAndData(
      properties, AnalyticsSession::instance().fileProperties(status->data(ExportTaskModel::kSourceRole).toString()),
      kExportCanceledEvent);
  progress_->setInactive(destFile);
  paces_.remove(destFile);
  // A stopped row says so, not the percentage it had reached.
  status->setText(tr("Canceled"));
  status->setToolTip(tr("Canceled"));
  // Reason before state, as in onTaskFinished, so that the cancelled count is right on the refresh
  // that the state triggers.
  status->setData(ExportTaskModel::kCanceled, ExportTaskModel::kEndRole);
  status->setData(ExportTaskModel::kEnded, ExportTaskModel::kStateRole);
  emit taskDeleted({destFile});
}

// Removes done, failed and cancelled rows and leaves pending and exporting ones. Unlike the
// deletion of a single ended row, it emits no taskDeleted.
void ExportTasksList::OnClearFinishedTasks() {
  int row = 0;
  while (row < model_->rowCount()) {
    const int state = model_->stateOf(row).toInt();
    if (state == ExportTaskModel::kDone || state == ExportTaskModel::kEnded) {
      progress_->setInactive(model_->item(row, ExportTaskModel::kFileColumn)->text());
      model_->removeRow(row);
      // Removal moves the rows below up by one, so going on to the next number would skip one; the
      // scan starts again from the top.
      row = 0;
    } else {
      ++row;
    }
  }
  ui_->totalFileSize->setText(tr("0.0KB"));
  EventTracker::instance().trackWithProperties(nullptr, kClickClearEvent);
}

// Rebuilds the whole summary from the model and progress_ and passes it on through
// exportProgressChanged. It runs inside the model's own change signals, so changing a row in here
// would make it call itself again.
void ExportTasksList::OnTasksChanged() {
  ui_->totalFileSize->setText(totalSizeText(model_->finishedSizeInMB()));
  const int total = model_->rowCount();
  const int done = model_->finishedCount();
  const double p = progress_->averageProgress();
  const QString pace = overallPaceText();
  ui_->progressPercentage->setText(QString::asprintf("%.2f%%", p * 100) +
                                   (pace.isEmpty() ? QString() : QStringLiteral("  ") + pace));
  // The cast cuts the fraction off, so 99.99 percent shows as 99 and the bar is full only when the
  // average reaches 1.
  ui_->totalProgress->setValue(static_cast<int>(p * 100));
  // Done of all, and beside it the failed and the cancelled ones apart: a
  // task that failed is never counted among the done.
  QString counter = QString("%1/%2").arg(done).arg(total);
  const int failed = model_->endedCount(ExportTaskModel::kFailed);
  const int canceled = model_->endedCount(ExportTaskModel::kCanceled);
  if (failed > 0) counter += QStringLiteral(", ") + tr("%1 failed").arg(failed);
  if (canceled > 0) counter += QStringLiteral(", ") + tr("%1 canceled").arg(canceled);
  // Five rows with three done, one failed and one cancelled read "3/5, 1 failed, 1 canceled"
  // before translation. Ended rows stay in the total until they are removed.
  ui_->taskCounter->setText(counter);
  emit exportProgressChanged(done, total, p * 100);
}

void ExportTasksList::OnOpenInFolderClicked(QModelIndex index) {
  if (!index.isValid()) return;
  const QStandardItem* file = model_->item(index.row(), ExportTaskModel::kFileColumn);
  if (!file) return;
  // The folder of the file, or of where it was to be written.
  revealInFileManager(this, file->text());
}

// QDialog turns the close into a reject, which emits finished and so reaches dlgClosed through the
// connection made in the constructor.
void ExportTasksList::closeEvent(QCloseEvent* e) { QDialog::closeEvent(e); }

}  // namespace atelier
