// atelier::ExportTasksList: the "Export Tasks" dialog. One row per export
// the user started (destination, size, status, open-in-folder and
// stop/remove buttons) and a summary bar (done of all, total size of the
// finished files, the mean progress). The list runs no exports: the main
// window hands it each record, forwards the exporters' progress (queued)
// and reports each ended export; the list tells the window which tasks the
// user stopped (taskDeleted) and feeds its progress display
// (exportProgressChanged). GUI thread only.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <exporter/Exporter.h>
#include <memory>
#include <vector>

class QSortFilterProxyModel;
class QSoundEffect;
class ExportTaskTableDelegate;

namespace Ui {
class exportTask;
}

namespace atelier {

class ExportTaskModel;
class PersistentExportParam;
class ProgressManager;

class ExportTasksList : public QDialog {
  Q_OBJECT

 public:
  explicit ExportTasksList(QWidget* parent = nullptr);
  ~ExportTasksList() override;

  // A new Pending row for the record; false (nothing changed) when a row
  // has its destination path already.
  bool addTask(const std::shared_ptr<PersistentExportParam>& param);
  // The end of an export; nothing for a destination without a row.
  void onTaskFinished(const QString& destFile, cor::Exporter::State state, int errorCode, const QString& desc);
  // Some row is Exporting (Pending rows do not count).
  bool hasExportingTask() const;
  // The first row showing the path (case-sensitive); never an empty path.
  bool findTask(const QString& destFile, int* row = nullptr) const;

  ExportTaskModel* model() const { return model_; }
  ExportTaskTableDelegate* delegate() const { return delegate_; }
  // The path of the completion sound beside the program.
  static QString completionSoundPath();

 signals:
  void exportProgressChanged(int current_task, int total_count, double percentage);
  void taskDeleted(QStringList path);
  // The list was closed (its dialog finished, whatever the result).
  void dlgClosed();

 public slots:
  void OnOpenInFolderClicked(QModelIndex index);
  void OnDeleteTaskClicked(QModelIndex index);
  void OnSingleTaskProgressChanged(QString destFile, double progress);
  void OnClearFinishedTasks();
  void OnTasksChanged();

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  // The row's summary tool tip.
  static QString taskSummary(const PersistentExportParam& param, const QDateTime& added);
  void playCompletionSound();

  std::unique_ptr<Ui::exportTask> ui_;
  ExportTaskModel* model_ = nullptr;
  QSortFilterProxyModel* proxy_ = nullptr;
  ExportTaskTableDelegate* delegate_ = nullptr;
  ProgressManager* progress_ = nullptr;
  QSoundEffect* sound_ = nullptr;
  std::vector<std::shared_ptr<PersistentExportParam>> accepted_;
};

}  // namespace atelier
