// atelier::CorvanaAtelier: the program's main window. This form holds what
// the panels reach through the process-wide window slot: committing a
// project edit (save the project file at once, optionally refresh the
// title), the save-if-modified check, the view the player shows now, and
// the toasts of the timeline and the player. The window registers itself
// with the application (toast requests from any thread reach ShowToast
// through its event filter) and with the speed-ramp track's holder.
//
// GUI thread only.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QPair>
#include <QMainWindow>
#include <QNetworkReply>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <deque>
#include <map>
#include <memory>
#include <vector>
#include <mutex>

#include "models/preview_file_path.h"
#include "models/timeline/camera_transform.h"

class QAction;
class QActionGroup;
class QThread;
class QTimer;
class QUndoCommand;
class QUndoStack;

namespace atelier {

class ExportTasksList;
class Feature;
class FeatureIntroductionWidget;
class FootageListPanel;
class HybridBatchExportParams;
class ImportProgressDialog;
class MainWindowForm;
class PersistentExportParam;
class PlatformInfo;
class PlayerCanvas;
class PlayerWidget;
class RunnableExporter;
class SourceGroup;
class SemiTransparentOverlay;
class TaskbarProgress;
class StitchingControlPanel;
class TimelinePanel;
class UpdateChecker;

class CorvanaAtelier : public QMainWindow {
  Q_OBJECT

 public:
  explicit CorvanaAtelier(QWidget* parent = nullptr);
  ~CorvanaAtelier() override;

  // "Corvana Atelier 2020".
  static QString productTitle();

  // The main-window slot (null before a window is built and after it is
  // gone).
  static CorvanaAtelier*& instance();
  static void setInstance(CorvanaAtelier* window);
  // Without a window nothing happens. updateTitle false: OnSaveChanges;
  // true: UpdateWindowTitle with the current preview's name, then
  // OnSaveChanges.
  static void commitProjectChange(bool updateTitle);
  // A window marked modified saves (OnSaveChanges); true in every case.
  static bool saveIfModified();
  // The player canvas's current view; the default view without a window or
  // a canvas.
  static CameraTransform currentCameraTransform();
  static void showPlayRateToast();
  static void showAiRawToast();
  static void showMotionBlurToast();

  // The player's canvas: the window's own player's unless another was set.
  PlayerCanvas* playerCanvas() const;
  void setPlayerCanvas(PlayerCanvas* canvas);
  PlayerWidget* playerWidget() const;
  // The menus, actions and status bar of the window.
  const MainWindowForm& form() const { return *form_; }
  // The value the close handler ends the event loop with (42 restarts).
  int exitCode() const { return exit_code_; }
  void setExitCode(int code) { exit_code_ = code; }
  bool seeklineMode() const { return seekline_mode_; }
  // The busy cover over the central panel (made on first use) and the busy
  // flag, around the player's offset calibration.
  void showBusyOverlay();
  void hideBusyOverlay();
  bool isBusy() const { return busy_; }

  // --- The panels and window services (corvana_atelier.cpp,
  // corvana_atelier_actions.cpp).
  // Null once gone (a replaced central widget takes them along).
  TimelinePanel* timelinePanel() const;
  FootageListPanel* footageListPanel() const;
  StitchingControlPanel* stitchingControlPanel() const;
  ExportTasksList* exportTasksList() const { return export_tasks_list_.get(); }
  QUndoStack* undoStack() const { return undo_stack_; }
  QAction* undoAction() const { return undo_action_; }
  QAction* redoAction() const { return redo_action_; }
  QActionGroup* languageGroup() const { return language_group_; }
  // Enables the file actions for the item now shown, or disables them.
  void setActiveFile(bool active, const PreviewFilePath& item);
  // Disables the playback actions and the audio menu for an item that is
  // not a video.
  void setPlaybackActionsDisabled(bool disabled);
  void setFullScreenMode(bool on);
  // The Edit menu's key-frame entries for the previewer mode and the
  // key-frame selection.
  void refreshEditActions();
  // A null command is ignored.
  void pushUndoCommand(QUndoCommand* command);
  // Where the export task list animates to (global).
  QPoint exportProgressAnchor() const;
  void queueFeatureIntroduction(const std::shared_ptr<Feature>& feature);
  FeatureIntroductionWidget* featureIntroduction() const { return feature_introduction_; }
  SemiTransparentOverlay* busyOverlay() const;
  // The platform-facts collector of this start (null once they were sent).
  PlatformInfo* platformInfo() const { return platform_info_; }
  UpdateChecker* updateChecker() const { return update_checker_; }
  bool manualUpdateCheck() const { return manual_update_check_; }
  // The CUDA check of the first second: on an adapter that is not NVIDIA's
  // with a working CUDA context, CUDA is switched off with a warning.
  void runCudaCheck();

  // The panels' connections, one table applied in order, and the steps it
  // names (corvana_atelier.cpp); the menu wiring (corvana_atelier_actions.cpp).
  void connectPanels();
  void onKeyFrameSelection();
  void reloadPreview();
  void onPreviewerModeChanged();
  void onPreparationStarted();
  void onPreparationEnded();
  // The one-time auto-framing callout over the window.
  void showAutoFramingIntroduction();
  void wireFileMenu();
  void wireEditMenu();
  void wirePlayMenu();
  void wireSettingsMenu();
  void wireWindowMenu();
  void wireHelpMenu();
  void wireUndoRedo();
  QAction* action(const char* objectName) const;
  void closeSelectedFootage();
  void showFileProperties();
  void batchExportSelection();
  void togglePanel(QWidget* panel, bool show);
  // Close steps: true when the thread ended within its wait.
  bool stopThumbnailThread();
  void stopPlatformThread();
  // A thread still running after its wait is waited for to its end.
  static void waitForThreadEnd(QThread* thread, const char* name);

  // --- Footage import (corvana_atelier_import.cpp).
  // Paths that cannot be imported (unreadable, empty, not of their kind;
  // a folder that cannot be listed) are told in one message box, each with
  // its cause, and are neither counted as imported nor loaded.
  void importPaths(const QStringList& files, const QStringList& folders);
  // Refused paths add "name: cause" lines to refused when it is given.
  QStringList FilterFootagePaths(const QStringList& paths, QStringList* refused = nullptr);
  static QStringList expandFolders(const QStringList& folders, QStringList* refused = nullptr);
  void loadFootagesWithProgress(const QStringList& paths);
  ImportProgressDialog* importProgressDialog() const { return import_progress_dialog_; }
  // The QThread of the load under way (null once it has ended and gone).
  QObject* footageLoaderThread() const { return footage_loader_thread_.data(); }

 private:
  // After a load the user cancelled: how many of its files were left out.
  void tellCancelledImport(const QStringList& files, const std::vector<std::shared_ptr<SourceGroup>>& loaded);
  // Whether the next undo (or redo) step still starts from the project's
  // state; a stale key-frame step is told and the stack emptied.
  bool undoStepApplies(bool undoing);

  QPointer<QObject> footage_loader_thread_;

 public:

  // --- File and export commands (corvana_atelier_file_commands.cpp).
  QStringList GetFiles2Export(const QStringList& file_paths);
  void ExportFile(const QString& path);
  void ExportClip(const PreviewFilePath& clip);
  std::shared_ptr<PersistentExportParam> RunVideoExportSettings(const PreviewFilePath& item);
  void SubmitExport(const std::shared_ptr<PersistentExportParam>& param);
  void SubmitExportBatch(const QVector<std::shared_ptr<PersistentExportParam>>& params);
  std::shared_ptr<HybridBatchExportParams> RunBatchExportDialog(const QStringList& files);
  std::shared_ptr<HybridBatchExportParams> RunClipBatchExportDialog(int flags);
  // The export progress on the taskbar button (null before the first
  // progress).
  TaskbarProgress* taskbarProgress() const { return taskbar_progress_; }

 private:
  // The player is paused (its play/pause button clicked) while it plays and
  // an export runs.
  void pauseWhileExporting();
  // Opens the page's URL in the desktop's browser; without a host it says
  // that the page is not configured and opens nothing.
  void openHelpPage(const QString& host, const QString& url);
  TaskbarProgress* taskbar_progress_ = nullptr;
  // The window commands' tests reach the export queue through this.
  friend struct MainWindowCommandsAccess;
  // The window's drag and connection tests set the Seekline flag alone
  // (entering the mode for real needs a previewed file; the edit-command
  // tests do that).
  friend struct SeeklineFlagAccess;

 public:
  // --- Batch export and the export queue (corvana_atelier_export.cpp).
  void prepareBatchExport(const QStringList& exportable_paths, const std::shared_ptr<HybridBatchExportParams>& params);
  static QJsonObject exportParamProperties(const std::shared_ptr<PersistentExportParam>& param);
  // The same properties as (key, value) pairs in the order they are written
  // (a JSON object keeps its keys sorted).
  static QVector<QPair<QString, QJsonValue>> exportParamPropertyList(
      const std::shared_ptr<PersistentExportParam>& param);
  // Puts the param at the back of the pending exports; its task-list row is
  // the caller's.
  void queueExport(const std::shared_ptr<PersistentExportParam>& param);
  // One finished export, handed over from its thread.
  struct FinishedExport {
    QString destination;
    int state = 0;
    int errorCode = 0;
    QString description;
  };
  size_t pendingExportCount() const { return pending_exports_.size(); }
  size_t runningExportCount() const { return running_exports_.size(); }
  size_t finishedExportCount();
  // The running export of a destination (null when none).
  RunnableExporter* runningExport(const QString& destination) const;
  // The repeating timer that runs the export queue (null before it is made).
  QTimer* exportQueueTimer() const { return export_queue_timer_.get(); }

 private:
  // The owners of the export threads the queue started, by destination (the
  // running exports hold the same threads by plain pointer). A thread still
  // running when its owner goes is cancelled and waited for first.
  std::map<QString, std::shared_ptr<RunnableExporter>> export_threads_;

 public:

 signals:
  void enterSeekline();

 public slots:
  // --- Window services.
  void runExportQueue();
  // The exports that an earlier run of the program left unfinished (ended
  // by a kill, a crash or a power cut while they ran): their partial files
  // are removed and one box names them. Nothing when there are none. Once
  // at start-up.
  void ReportUnfinishedExports();

  // --- Import.
  // The names the program was started with (files and folders), imported
  // together once the event loop runs.
  void SetStartupFootage(const QStringList& paths);

  // --- File and export commands.
  void OnOpenFile();
  void OnOpenFolder();
  void OnPreviewFile(const PreviewFilePath& preview_path);
  void OnFileProperties(const QString& file_to_parse);
  void OnExportClicked();
  void OnViewTaskLists();
  void OnExitProgram();
  void OnFileAboutToShow();
  void OnTaskCanceled(const QStringList& paths);
  void OnExportProgressChanged(int current, int total, int percentage);
  void onLensCombinationChanged(bool is_selfie);
  void OnUndo();
  void OnRedo();

  // --- Key-frame, trim, snapshot and Seekline commands
  // (corvana_atelier_edit_commands.cpp).
  void OnCopyKeyframe();
  void OnPasteKeyframe();
  void OnAddKeyFrame();
  void OnDelete();
  void OnDeleteKeyframe();
  void OnClearAllKeyframes();
  void OnResetPlayRate();
  void OnJumpToTrimStart();
  void OnJumpToTrimEnd();
  void OnMarkAsTrimStart();
  void OnMarkAsTrimEnd();
  void OnTakeSnapshot();
  // The writer's answer to a snapshot the window asked for: a toast of
  // success, or of the failure with the file and the cause (the writer
  // logged it).
  void onSnapshotFinished(const QString& path, bool saved, const QString& cause);
  void OnEditAboutToShow();
  void OnPlayAboutToShow();
  void OnEnterSeekline();
  void OnExitSeekline();

  // --- Language, help and view toggles (corvana_atelier_view_commands.cpp).
  void OnLanguageTriggered(QAction* action);
  void OnWideroamTutorial();
  void OnCorvanaWebsite();
  void onUserFAQ();
  void OnFeedback();
  void OnAboutAtelier();
  // Help → "Report a Problem...": the problem-report dialog (the entry is
  // shown only while a mail server and account are configured).
  void OnReportProblem();
  void OnOpenLogDirectory();
  void OnPreferenceSetting();
  void OnLoopPlayback(bool checked);
  void OnShowStatusBar(bool checked);
  void OnFootageListToggle(bool show);
  void OnTimelineToggle(bool show);
  void OnStitchingSettingsToggle(bool show);

  // --- Update check (corvana_atelier_update.cpp).
  void OnCheckUpdates();
  void OnReplyFinished(QNetworkReply* reply);
  void OnHasUpdate(const QString& version_str, const QString& release_note, const QString& down_load_url,
                   QNetworkReply::NetworkError error);

  // --- Batch export (corvana_atelier_export.cpp).
  void OnBatchExportingTriggered(const QStringList& file_paths);
  void OnClipBatchExportingTriggered(const QVector<PreviewFilePath>& selected_clips);
  void onOpenWithFCPXTriggered(const QStringList& source_paths);

 public slots:
  // Saves the current file's project (its source group's project file) and
  // reports it in the status bar for 2000 ms: "%1 saved" (and the title is
  // refreshed) or "Failed to save project for %1". With no current file it
  // logs "No active asset in player." and does nothing else.
  void OnSaveChanges();
  // The product title alone for an empty name, else "<name> - <title>".
  void UpdateWindowTitle(const QString& name);
  // A toast on the window (it ignores empty texts and durations under
  // 100 ms and deletes itself).
  void ShowToast(const QString& text, int durationMs);

 protected:
  // An unfinished auto-framing analysis asks first (No keeps the window);
  // then the project is saved when modified (a failed save asks: Retry,
  // Close without saving, or Cancel, which keeps the window), "close_app" is
  // recorded, the geometry, state and version are stored (a settings file
  // that cannot be written is logged), and the event loop ends with the exit
  // code.
  void closeEvent(QCloseEvent* event) override;
  // Refused in Seekline mode.
  void dragEnterEvent(QDragEnterEvent* event) override;
  // (corvana_atelier_import.cpp)
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // Escape leaves full screen; Ctrl+A selects every footage item.
  void keyReleaseEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // (corvana_atelier_file_commands.cpp)
  void changeEvent(QEvent* event) override;

 private:
  // The four working panels in the central widget, and the task list.
  void buildPanels();
  // OnSaveChanges's work; false when the current file's project was not
  // written (true with no current file: nothing to save).
  bool saveCurrentProject();
  // The close handler's save: a failed save asks whether to retry, close
  // without saving (true) or cancel the close (false).
  bool saveBeforeClosing();
  // The save of a close for a termination signal: tried once, a failure
  // logged (nobody is there to answer the retry question).
  void saveAtTermination();

  std::unique_ptr<MainWindowForm> form_;
  QPointer<PlayerWidget> player_widget_;
  int exit_code_ = 0;
  bool seekline_mode_ = false;
  QPointer<PlayerCanvas> player_canvas_;
  QPointer<SemiTransparentOverlay> busy_overlay_;
  bool busy_ = false;

  // Panels (children of the window; gone with a replaced central widget).
  QPointer<TimelinePanel> timeline_panel_;
  QPointer<FootageListPanel> footage_list_panel_;
  QPointer<StitchingControlPanel> stitching_control_panel_;
  std::unique_ptr<ExportTasksList> export_tasks_list_;
  FeatureIntroductionWidget* feature_introduction_ = nullptr;
  // The plug-in page is open over the window; the auto-framing callout
  // asked for meanwhile waits until it closes.
  bool plugin_page_open_ = false;
  bool introduction_waiting_ = false;
  ImportProgressDialog* import_progress_dialog_ = nullptr;
  QActionGroup* language_group_ = nullptr;
  QUndoStack* undo_stack_ = nullptr;
  QAction* undo_action_ = nullptr;
  QAction* redo_action_ = nullptr;
  // The snapshots asked for and not yet answered by their writer, and the
  // window's one connection to the writers' answers.
  QSet<QString> pending_snapshots_;
  // The status line's word on why the file shown cannot be exported (empty
  // when there is none).
  QString export_refusal_shown_;
  QMetaObject::Connection snapshot_results_;
  PlatformInfo* platform_info_ = nullptr;
  UpdateChecker* update_checker_ = nullptr;
  bool manual_update_check_ = false;
  // Full-screen mode remembers which side panels were visible.
  bool footage_list_was_visible_ = false;
  bool timeline_was_visible_ = false;
  bool stitching_panel_was_visible_ = false;

  // The export queue.
  std::unique_ptr<QTimer> export_queue_timer_;
  std::deque<std::shared_ptr<PersistentExportParam>> pending_exports_;
  std::map<QString, RunnableExporter*> running_exports_;
  std::mutex finished_exports_mutex_;
  std::deque<FinishedExport> finished_exports_;
};

}  // namespace atelier
