// The main window's file and export commands: open, preview, properties,
// the Export command with its checks and the hand-over of export records to
// the task list and the export queue, the task list window, exit, the File
// menu's states, cancelled tasks, export progress, the lens combination and
// undo/redo.
#include "app/corvana_atelier.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMenuBar>
#include <QUndoStack>
#include <nlohmann/json.hpp>

#include "app/atelier_application.h"
#include "app/command_messages.h"
#include "app/main_window_form.h"
#include "app/taskbar_progress.h"
#include "docks/stitching_control_panel.h"
#include "farsight/model/tracks_model_serializer.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "models/analytics/event_tracker.h"
#include "models/analytics/track_event.h"
#include "models/hybrid_batch_export_params.h"
#include "models/metadata_reloader.h"
#include "models/persistent_export_param.h"
#include "models/runnable_exporter.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/stitching_prefs.h"
#include "models/project_settings.h"
#include "models/workspace_settings.h"
#include "utilities/footage_check.h"
#include "utilities/helpers.h"
#include "utilities/path_resolver.h"
#include "widgets/batch_export_dialog.h"
#include "widgets/custom_button.h"
#include "widgets/export_tasks_list.h"
#include "widgets/footage/clip_thumbnail_container.h"
#include "widgets/footage/footage_list_panel.h"
#include "widgets/image_export_dialog.h"
#include "widgets/player_canvas.h"
#include "widgets/player_tool_bar.h"
#include "widgets/player_widget.h"
#include "widgets/properties_dialog.h"
#include "widgets/timeline/key_frame_edit.h"
#include "widgets/timeline/timeline_panel.h"
#include "widgets/timeline/timeline_quick_widget.h"
#include "widgets/video_export_settings.h"
#include "llog/llog.h"

namespace atelier {
namespace {

// Turns menu and toolbar commands into dialogs, export records and preview changes. An export
// starts from the selection or the shown preview, a dialog builds its PersistentExportParam, and
// the submit methods record it, get the task list to accept it under a free destination name and
// append it to pending_exports_. Cancelling later reaches both that list and running_exports_. A
// path that is not an existing file is looked up as a source group, so most commands branch on
// that test first. Showing another preview empties the undo stack, and undo and redo check a
// key-frame step before they run it.
constexpr int kRefusedStepToastMs = 4000;

// The names typed into a file dialog's name field (one name, or several in
// double quotes: "a.corv" "b.corv"), each as a path in the dialog's folder.
// A native dialog has no such field: none then.
QStringList typedFileNames(const QFileDialog& dialog) {
  const auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (edit == nullptr) return {};
  const QString text = edit->text().trimmed();
  QStringList names;
  if (text.contains(QLatin1Char('"'))) {
    // Splitting "a.corv" "b.corv" at the quotes gives an empty token, a.corv, a space, b.corv and
    // an empty token, so the names sit at indices 1 and 3.
    const QStringList tokens = text.split(QLatin1Char('"'));
    // Every second token is a name; the others are what stands between.
    for (int i = 1; i < tokens.size(); i += 2)
      if (!tokens[i].trimmed().isEmpty()) names << tokens[i].trimmed();
  } else if (!text.isEmpty()) {
    // Without quotes the whole text is one name, so a name with spaces stays in one piece.
    names << text;
  }
  QStringList paths;
  // An absolute name keeps its own folder, since absoluteFilePath returns it unchanged. The
  // cleaned form is what OnOpenFile compares with the dialog's own selection.
  for (const QString& name : names) paths << QDir::cleanPath(dialog.directory().absoluteFilePath(name));
  return paths;
}

constexpr int kClickExportEvent = usageEventCode("click_export");
constexpr int kExportStartedEvent = usageEventCode("export_started");
// The codes are computed at compile time, so a negative one stops the build instead of reaching
// the tracker.
static_assert(kClickExportEvent >= 0 && kExportStartedEvent >= 0);

constexpr int kElidedNameWidth = 220;

std::string local8Bit(const QString& path) { return path.toLocal8Bit().toStdString(); }

// A false answer is not an error for the callers that handle groups: they then try the path as a
// source group's key.
bool isExisting(const QString& path) { return isExistingFile(local8Bit(path)); }

std::shared_ptr<CorvaMetaData> metadataOf(const QString& path) {
  return MetadataCache::instance().getMetadata(path, true);
}

// Null when there is no application object, so callers test the result before asking it for a
// group.
std::shared_ptr<SourceGroupManager> registry() {
  AtelierApplication* app = AtelierApplication::instance();
  return app != nullptr ? app->sourceGroupManager() : nullptr;
}

// The image-sequence exports of interval, burst and HDR or night photo groups
// write into a folder; every other kind writes one file.
bool writesFolder(int exportKind) {
  // The answer also decides how a clashing name is changed: for a folder, the part after a dot is
  // not kept apart as a suffix.
  return exportKind == PersistentExportParam::IntervalSequence || exportKind == PersistentExportParam::BurstSequence ||
         exportKind == PersistentExportParam::GroupAllExposures;
}

// Carries the object from Qt's JSON type to nlohmann's by way of compact text. An empty object
// gives the properties just as makeEventProperties creates them.
EventPropertiesPtr toEventProperties(const QJsonObject& object) {
  EventPropertiesPtr properties = makeEventProperties();
  if (object.isEmpty()) return properties;
  const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);
  // The last argument turns exceptions off: text that fails to parse yields a discarded value,
  // which the is_object test below drops.
  nlohmann::json parsed = nlohmann::json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
  if (parsed.is_object()) properties->json() = std::move(parsed);
  return properties;
}

// Joins the properties of the source file with those of the chosen settings in one event. The
// submit methods call it before the task list is asked, so an export given up at the name question
// is counted as well.
void recordExportStarted(const std::shared_ptr<PersistentExportParam>& param) {
  EventTracker::instance().trackWithPropertiesAndData(AnalyticsSession::instance().fileProperties(param->filePath),
                                                      toEventProperties(CorvanaAtelier::exportParamProperties(param)),
                                                      kExportStartedEvent);
}

// Renames the destination with "(1)" (the suffix kept for file outputs)
// until the task list takes the record; a folder output becomes its own
// output folder, made when missing.
void renameUntilAccepted(ExportTasksList& list, const std::shared_ptr<PersistentExportParam>& param) {
  const bool folder = writesFolder(param->exportKind);
  // The rename comes before the first try because the caller has just been refused under the
  // present name. Each further pass starts from the name the last one made.
  do {
    param->destFile = util::PathResolver::getCopyFilePath(param->destFile, !folder);
  } while (!list.addTask(param));
  if (!folder) return;
  // Set only after the loop, since until then the destination may still change and the folder
  // would carry a refused name.
  param->outputDir = param->destFile;
  // mkpath also makes missing parent folders. A failure is only logged; the task list has already
  // taken the record and keeps it.
  if (!QFileInfo::exists(param->outputDir) && !QDir().mkpath(param->outputDir))
    LLOG(WARNING) << "cannot make the output folder " << param->outputDir.toStdString();
}

}  // namespace

// Returns the paths that can be exported, in the order given and without a message for those left
// out. Files are judged by their metadata, other paths by the source group registered under them.
QStringList CorvanaAtelier::GetFiles2Export(const QStringList& file_paths) {
  QStringList exportable;
  const auto groups = registry();
  for (const QString& path : file_paths) {
    if (isExisting(path)) {
      const auto metadata = metadataOf(path);
      if (metadata == nullptr || !metadata->AllowsPreviewMode()) continue;
      if (metadata->SourceKind() == 4 && !metadata->IsWideAngle()) continue;
      exportable << path;
    } else if (groups != nullptr) {
      const auto group = groups->getSourceGroup(path);
      // A group without paths has nothing to export and is left out.
      if (group != nullptr && group->pathCount() > 0) exportable << path;
    }
  }
  return exportable;
}

// Checks one file or group, runs the dialog that suits it and submits the result. The click is
// recorded before the checks, so refused attempts count too.
void CorvanaAtelier::ExportFile(const QString& path) {
  EventTracker::instance().trackWithProperties(AnalyticsSession::instance().fileProperties(path), kClickExportEvent);
  PlayerCanvas* canvas = playerCanvas();
  // Called just before a dialog opens and after the checks, so that a refused export leaves
  // playback as it was.
  auto pause = [canvas] {
    if (canvas != nullptr) canvas->PauseIfPlaying();
  };
  std::shared_ptr<PersistentExportParam> param;
  if (isExisting(path)) {
    if (!QFileInfo::exists(path)) {
      showCommandMessage(this, CommandMessageId::FileVanished);
      return;
    }
    const auto metadata = metadataOf(path);
    const AtelierApplication* app = AtelierApplication::instance();
    // In previewer mode 1 this applies to videos and images alike, so it stands before they part.
    // Missing metadata is refused here, while in other modes it is caught by the image check
    // further down.
    if (app != nullptr && app->previewerMode() == 1 && (metadata == nullptr || !metadata->AllowsReframingMode())) {
      showCommandMessage(this, CommandMessageId::NoScreenCapture);
      return;
    }
    // Videos are taken first, so the AllowsPreviewMode test below holds for the other files only.
    if (metadata != nullptr && metadata->IsVideo()) {
      PreviewFilePath item;
      item.paths = QStringList{path};
      item.name = path;
      item.type = PreviewKind::kFile;
      pause();
      param = RunVideoExportSettings(item);
    } else if (metadata == nullptr || !metadata->AllowsPreviewMode()) {
      showCommandMessage(this, CommandMessageId::NoExtraMetadata);
      return;
    } else {
      pause();
      ImageExportDialog dialog(path, this);
      // 1 is QDialog::Accepted. Any other result leaves param null, which is handled after the
      // branches.
      if (dialog.exec() == 1) param = dialog.exportParam();
    }
  } else {
    const auto groups = registry();
    const auto group = groups != nullptr ? groups->getSourceGroup(path) : nullptr;
    // Of the groups only photo sequences go on; an unknown path or another kind of group ends here
    // without a message.
    if (group == nullptr || !group->isPhotoSequence()) return;
    pause();
    ImageExportDialog dialog(path, this);
    if (dialog.exec() == 1) param = dialog.exportParam();
  }
  // No record means that the dialog was cancelled or gave none. Playback is resumed only then;
  // after a submit it is left paused.
  if (param == nullptr) {
    if (canvas != nullptr) canvas->PlayIfPaused();
    return;
  }
  SubmitExport(param);
}

// Exports one clip as ExportFile does a video, but without its checks and without recording a
// click. The caller must fill in the clip's source name and range.
void CorvanaAtelier::ExportClip(const PreviewFilePath& clip) {
  PlayerCanvas* canvas = playerCanvas();
  if (canvas != nullptr) canvas->PauseIfPlaying();
  const std::shared_ptr<PersistentExportParam> param = RunVideoExportSettings(clip);
  if (param != nullptr)
    SubmitExport(param);
  else if (canvas != nullptr)
    canvas->PlayIfPaused();
}

// The dialog lives only for this call; the record it returns is shared and outlives it. A null
// result means there is nothing to submit.
std::shared_ptr<PersistentExportParam> CorvanaAtelier::RunVideoExportSettings(const PreviewFilePath& item) {
  VideoExportSettings dialog(item, this);
  if (dialog.exec() != 1) return {};
  return dialog.exportParam();
}

// Hands one record over and then shows the task list. Without a list nothing is recorded or
// queued.
void CorvanaAtelier::SubmitExport(const std::shared_ptr<PersistentExportParam>& param) {
  if (param == nullptr || export_tasks_list_ == nullptr) return;
  recordExportStarted(param);
  if (!export_tasks_list_->addTask(param)) {
    // The list already holds this destination. Any answer but Ok drops the export before it
    // reaches pending_exports_.
    if (showCommandMessage(this, CommandMessageId::TaskExists) != QMessageBox::Ok) return;
    renameUntilAccepted(*export_tasks_list_, param);
  }
  // Queued only after the list has accepted it, since the destination name is final from then on,
  // and before the list is shown, so that a cancel made there finds the record.
  pending_exports_.push_back(param);
  OnViewTaskLists();
}

// Unlike SubmitExport this asks nothing: a clashing destination is renamed at once, so one clash
// does not hold up the rest. The task list is not opened here.
void CorvanaAtelier::SubmitExportBatch(const QVector<std::shared_ptr<PersistentExportParam>>& params) {
  if (export_tasks_list_ == nullptr) return;
  for (const std::shared_ptr<PersistentExportParam>& param : params) {
    if (param == nullptr) continue;
    recordExportStarted(param);
    if (!export_tasks_list_->addTask(param)) renameUntilAccepted(*export_tasks_list_, param);
    pending_exports_.push_back(param);
  }
}

// A null result means that the dialog was cancelled; the same holds for the clip variant below.
std::shared_ptr<HybridBatchExportParams> CorvanaAtelier::RunBatchExportDialog(const QStringList& files) {
  BatchExportDialog dialog(files, this);
  if (dialog.exec() != 1) return {};
  return dialog.params();
}

std::shared_ptr<HybridBatchExportParams> CorvanaAtelier::RunClipBatchExportDialog(int flags) {
  BatchExportDialog dialog(flags, this);
  if (dialog.exec() != 1) return {};
  return dialog.params();
}

void CorvanaAtelier::OnOpenFile() {
  // Unsaved changes are dealt with before the dialog opens, so this happens even when the user
  // then picks nothing.
  if (isWindowModified()) OnSaveChanges();
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  QFileDialog dialog(this, tr("Open Files"), settings.lastFolder(FolderPurpose::Import),
                     tr("Media Files (%1)").arg(util::importNameFilters().join(' ')));
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setOptions(QFileDialog::DontResolveSymlinks | QFileDialog::DontUseCustomDirectoryIcons);
  if (dialog.exec() != QDialog::Accepted) return;
  QStringList files = dialog.selectedFiles();
  // The dialog hands back none of the typed names that are not there nor of
  // those its type filter does not show (a picture or a video of a type the
  // program does not open): they go to the import too, which imports or
  // names each with its cause.
  QStringList given;
  // The list given holds cleaned absolute paths for comparison only, while files keeps the
  // dialog's spelling for the import.
  for (const QString& file : files) given << QDir::cleanPath(QFileInfo(file).absoluteFilePath());
  for (const QString& typed : typedFileNames(dialog))
    if (!given.contains(typed)) {
      // Added to both lists, so that a name typed twice is imported once.
      given << typed;
      files << typed;
    }
  if (files.isEmpty()) return;
  // The folder of the first file is remembered before the import, whatever the import then
  // accepts.
  settings.setLastFolder(FolderPurpose::Import, QFileInfo(files.first()).absolutePath());
  importPaths(files, {});
}

void CorvanaAtelier::OnOpenFolder() {
  if (isWindowModified()) OnSaveChanges();
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  const QString folder = QFileDialog::getExistingDirectory(this, tr("Open Folder"),
                                                           settings.lastFolder(FolderPurpose::Import),
                                                           QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
  // An empty string means that the user cancelled; the remembered folder then stays as it was.
  if (folder.isEmpty()) return;
  settings.setLastFolder(FolderPurpose::Import, folder);
  importPaths({}, {folder});
}

// Makes the given item the shown one, telling the application, menu, title and timeline before the
// player. The busy overlay is raised here and not taken down in this method.
void CorvanaAtelier::OnPreviewFile(const PreviewFilePath& preview_path) {
  showBusyOverlay();
  // The stack's edits are the shown project's.
  if (undo_stack_ != nullptr) undo_stack_->clear();
  // OnExportClicked and the File menu fall back on this preview when nothing is selected.
  if (AtelierApplication* app = AtelierApplication::instance()) app->setCurrentPreview(preview_path);
  if (timeline_panel_ != nullptr) timeline_panel_->OnActiveFileChanged();
  const QString& path = preview_path.name;
  // Only the menu entry is shortened; the window title is given the full path.
  if (QAction* entry = form_->action("action_no_active_project"))
    entry->setText(util::Helpers::elideText(path, menuBar()->font(), kElidedNameWidth));
  UpdateWindowTitle(path);
  setActiveFile(true, preview_path);
  const bool video = util::PathResolver::isVideoFile(path);
  if (timeline_panel_ != nullptr) {
    // The clip, the zoom that fits it and its thumbnail strip.
    if (video)
      timeline_panel_->loadClip(preview_path);
    else
      timeline_panel_->resetForNoFile();
  }
  setPlaybackActionsDisabled(!video);
  if (isExisting(path)) {
    const auto metadata = metadataOf(path);
    const auto groups = registry();
    // Each link from the group to its stitching preferences may be missing, so null is passed
    // along and tested once at the end.
    const auto group = groups != nullptr ? groups->getSourceGroup(path) : nullptr;
    const auto project = group != nullptr ? group->projectSettings() : nullptr;
    const auto prefs = project != nullptr ? project->stitchingPrefs() : nullptr;
    // An empty offset means the project has none to apply, and the metadata keeps its own.
    if (metadata != nullptr && prefs != nullptr && !prefs->offset.isEmpty()) {
      const std::string offset = prefs->offset.toStdString();
      metadata->SetProjectOffset(offset);
      metadata->SetOffset(offset);
    }
  }
  // The player comes last, so the project's offset is already on the metadata when it is told of
  // the file.
  if (PlayerWidget* player = playerWidget()) player->OnPreviewFile(preview_path);
}

void CorvanaAtelier::OnFileProperties(const QString& file_to_parse) {
  PropertiesDialog dialog(file_to_parse, this);
  dialog.exec();
}

void CorvanaAtelier::pauseWhileExporting() {
  PlayerCanvas* canvas = playerCanvas();
  if (canvas == nullptr || export_tasks_list_ == nullptr) return;
  if (!canvas->isPlaying() || !export_tasks_list_->hasExportingTask()) return;
  // The click toggles playback, so the isPlaying test above is needed: without it a paused player
  // would start. Going through the button uses the same path as the user's own click.
  if (PlayerWidget* player = playerWidget()) player->toolBar()->playButton()->click();
}

// Takes the first source that offers something: files selected in the footage list, files in the
// clip strip, clips in the strip, then the current source group. One item goes to a single export,
// several to a batch.
void CorvanaAtelier::OnExportClicked() {
  pauseWhileExporting();
  QStringList paths = footage_list_panel_ != nullptr ? footage_list_panel_->selectedFiles() : QStringList();
  ClipThumbnailContainer* strip = playerWidget() != nullptr ? playerWidget()->clipStrip() : nullptr;
  std::vector<std::shared_ptr<DetectedObject>> clips;
  if (paths.isEmpty() && strip != nullptr) paths = strip->selectedFiles();
  // Tests paths again because the line above may have filled it; files in the strip win over
  // clips.
  if (paths.isEmpty() && strip != nullptr) clips = strip->selectedClips();
  const AtelierApplication* app = AtelierApplication::instance();
  if (paths.isEmpty() && clips.empty() && app != nullptr) {
    if (const auto group = app->currentSourceGroup(); group != nullptr && !group->groupPath().isEmpty())
      paths << group->groupPath();
  }
  if (paths.size() == 1) {
    ExportFile(paths.first());
    return;
  }
  if (paths.size() > 1) {
    OnBatchExportingTriggered(paths);
    return;
  }
  QVector<PreviewFilePath> items;
  // Clips from the strip carry no path here, so each takes the name of the previewed item as its
  // source.
  const QString source = app != nullptr ? app->currentPreview().name : QString();
  for (const auto& clip : clips) {
    if (clip == nullptr) continue;
    PreviewFilePath item;
    item.name = source;
    item.clipId = clip->ti;
    item.startMs = clip->st;
    item.endMs = clip->et;
    item.type = PreviewKind::kFarsightClip;
    items << item;
  }
  // Counts items and not clips, since null clips were skipped: two clips of which one is null make
  // a single export. With no items nothing happens.
  if (items.size() == 1)
    ExportClip(items.first());
  else if (items.size() > 1)
    OnClipBatchExportingTriggered(items);
}

void CorvanaAtelier::OnViewTaskLists() {
  pauseWhileExporting();
  if (export_tasks_list_ == nullptr) return;
  // A list never shown is not "hidden" to Qt (its flags were set in its
  // constructor), only not visible.
  if (!export_tasks_list_->isVisible()) {
    export_tasks_list_->exec();
  } else {
    export_tasks_list_->raise();
    export_tasks_list_->activateWindow();
  }
}

void CorvanaAtelier::OnExitProgram() {
  // Set before the windows are asked to close. Qt stops closing when a window refuses, so the
  // program may keep running after this.
  exit_code_ = 0;
  QApplication::closeAllWindows();
}

// Works the states out afresh from the first selected file, or from the current preview when
// nothing is selected. Only the batch entry looks at the size of the selection and needs at least
// two files.
void CorvanaAtelier::OnFileAboutToShow() {
  const QStringList selected = footage_list_panel_ != nullptr ? footage_list_panel_->selectedFiles() : QStringList();
  QAction* batch = form_->action("action_batch_exporting");
  QAction* exportAction = form_->action("action_export");
  QAction* properties = form_->action("action_file_properties");
  batch->setEnabled(selected.size() > 1);
  QString path;
  if (!selected.isEmpty()) {
    path = selected.first();
  } else if (const AtelierApplication* app = AtelierApplication::instance()) {
    path = app->currentPreview().name;
  }
  if (path.isEmpty()) {
    exportAction->setEnabled(false);
    properties->setEnabled(false);
  } else if (isExisting(path)) {
    const auto metadata = metadataOf(path);
    exportAction->setEnabled(metadata != nullptr && metadata->AllowsPreviewMode());
    properties->setEnabled(true);
  } else {
    // A path that is not a file is taken for a source group, which has no file properties to show.
    // Whether it can be exported is left to ExportFile.
    exportAction->setEnabled(true);
    properties->setEnabled(false);
  }
}

// The given paths are matched against the keys of the running exports and the destinations of the
// queued ones. Running exports are told to cancel; queued records are only marked as withdrawn and
// stay in pending_exports_.
void CorvanaAtelier::OnTaskCanceled(const QStringList& paths) {
  for (const QString& path : paths) {
    const auto running = running_exports_.find(path);
    if (running != running_exports_.end() && running->second != nullptr) running->second->cancel();
  }
  for (const std::shared_ptr<PersistentExportParam>& param : pending_exports_)
    if (param != nullptr && paths.contains(param->destFile, Qt::CaseSensitive)) param->withdrawn = true;
}

void CorvanaAtelier::OnExportProgressChanged(int current, int total, int percentage) {
  if (stitching_control_panel_ != nullptr) stitching_control_panel_->setExportProgress(current, total);
  // Made at the first progress report and kept for later exports, so the range is set only once.
  if (taskbar_progress_ == nullptr) {
    taskbar_progress_ = new TaskbarProgress(this);
    taskbar_progress_->setRange(0, 100);
  }
  taskbar_progress_->setValue(percentage);
  // At 99 the bar is still visible and at 100 it goes; a new export's lower value brings it back.
  taskbar_progress_->setVisible(percentage < 100);
}

// Reloads the metadata on a thread of its own, with the busy overlay up from its start signal to
// its finish signal. Each call makes a new reloader.
void CorvanaAtelier::onLensCombinationChanged(bool is_selfie) {
  auto* reloader = new MetadataReloaderThread(is_selfie ? 1 : 0, this);
  connect(reloader, &MetadataReloaderThread::reloadStarted, this, &CorvanaAtelier::showBusyOverlay);
  connect(reloader, &MetadataReloaderThread::reloadFinished, this, [this, reloader] {
    // The canvas is told only after the reload has finished, and before the overlay goes away.
    if (PlayerCanvas* canvas = playerCanvas()) canvas->onLensCombinationChanged();
    hideBusyOverlay();
    // Its thread has ended or is ending; the reloader is done.
    reloader->deleteLater();
  });
  // Started after both connections are made, so that neither signal can be missed.
  reloader->start();
}

// A key-frame step whose state the project no longer shows (its key frames
// were changed by something outside the stack) is neither undone nor redone:
// the window says so, and the stack, which no longer describes the project,
// is emptied.
bool CorvanaAtelier::undoStepApplies(bool undoing) {
  // The stack's index is the position of the next command to redo. At index 3, undo concerns
  // command 2 and redo command 3. The caller must have checked that the stack exists and has such
  // a step.
  const auto* edit = dynamic_cast<const KeyFrameEdit*>(undo_stack_->command(undo_stack_->index() - (undoing ? 1 : 0)));
  // Steps other than key-frame edits are not checked and go through.
  if (edit == nullptr || edit->applies(undoing)) return true;
  const QString text =
      undoing ? tr("\"%1\" was not undone: the keyframes have changed since.").arg(edit->actionText())
              : tr("\"%1\" was not redone: the keyframes have changed since.").arg(edit->actionText());
  LLOG(WARNING) << text.toStdString();
  ShowToast(text, kRefusedStepToastMs);
  // Clearing deletes the commands, edit among them, so the message had to be built first.
  undo_stack_->clear();
  return false;
}

void CorvanaAtelier::OnUndo() {
  // The order matters: undoStepApplies needs a stack with a step to undo. When it refuses, it has
  // emptied the stack and returns false, so undo is not reached.
  if (undo_stack_ != nullptr && undo_stack_->canUndo() && undoStepApplies(true)) undo_stack_->undo();
}

void CorvanaAtelier::OnRedo() {
  if (undo_stack_ != nullptr && undo_stack_->canRedo() && undoStepApplies(false)) undo_stack_->redo();
}

void CorvanaAtelier::changeEvent(QEvent* event) {
  // Only asks for a repaint; the event still goes on to QMainWindow, as every other change event
  // does.
  if (event->type() == QEvent::LanguageChange) update();
  QMainWindow::changeEvent(event);
}

}  // namespace atelier
