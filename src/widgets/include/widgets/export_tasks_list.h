// atelier::ExportTasksList: the "Export Tasks" dialog. One row per export
// the user started (destination, size, status, open-in-folder and
// stop/remove buttons) and a summary bar (done of all with the failed and
// the cancelled counted apart, total size of the finished files, the mean
// progress, in which a failed task counts with nothing done). Once an export's first frames are
// out its row, and the summary, show the speed and the time left beside
// the percentage ("45.00%  1.9 fps  2:09 left"), updated with each report. The list runs no exports: the main
// window hands it each record, forwards the exporters' progress (queued)
// and reports each ended export; the list tells the window which tasks the
// user stopped (taskDeleted) and feeds its progress display
// (exportProgressChanged). GUI thread only.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QHash>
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
  // The frames the record's export writes (0 when it has no frame rate).
  int64_t frameCountOf(const QString& destFile) const;
  // The summary's pace: the exporting rows' rates added, and the frames
  // every unfinished row has still to write at that rate. Empty when no
  // row has a pace yet.
  QString overallPaceText() const;

  // The pace of one row, measured from its first report.
  struct RowPace {
    QElapsedTimer clock;
    double firstProgress = 0;
    double progress = 0;
    double fps = 0;
    double secondsLeft = 0;
    bool known = false;
    int64_t frames = 0;
  };

  std::unique_ptr<Ui::exportTask> ui_;
  ExportTaskModel* model_ = nullptr;
  QSortFilterProxyModel* proxy_ = nullptr;
  ExportTaskTableDelegate* delegate_ = nullptr;
  ProgressManager* progress_ = nullptr;
  QSoundEffect* sound_ = nullptr;
  std::vector<std::shared_ptr<PersistentExportParam>> accepted_;
  QHash<QString, RowPace> paces_;  // by destination, while the row exports
};

}  // namespace atelier
