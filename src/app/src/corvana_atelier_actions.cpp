// The main window's action wiring, language menu and action states, its
// small services, keys and resize.
#include "app/corvana_atelier.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QNetworkReply>
#include <QResizeEvent>
#include <QStatusBar>
#include <QUndoStack>
#include <QWindow>

#include "app/atelier_application.h"
#include "app/main_window_form.h"
#include "docks/stitching_control_panel.h"
#include "knifebase/MemoryRelease.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "models/analytics/event_tracker.h"
#include "models/analytics/track_event.h"
#include "models/footage_type.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/workspace_settings.h"
#include "widgets/report_problem_dialog.h"
#include "widgets/custom_button.h"
#include "widgets/custom_message_box.h"
#include "widgets/feature_introduction_widget.h"
#include "widgets/footage/footage_list_panel.h"
#include "widgets/player_canvas.h"
#include "widgets/player_tool_bar.h"
#include "widgets/player_widget.h"
#include "widgets/timeline/key_frame_model.h"
#include "widgets/timeline/timeline_panel.h"
#include "widgets/timeline/timeline_quick_widget.h"
#include "widgets/toast_widget.h"
#include "widgets/waiting_spinner_widget.h"

namespace atelier {
namespace {

// How long the status bar keeps the reason a command is off.
constexpr int kRefusalMessageMs = 10000;

// One row of the language menu: wireSettingsMenu turns text into the entry's label and stores code
// in the entry's data.
struct Language {
  // English source text, marked for translation here and translated later by tr().
  const char* text;
  // Compared as a whole string with the stored language setting, so it must match the stored form
  // exactly, case and underscore included.
  const char* code;
};

// The macro merely marks the texts for the translation tools and leaves them in English. Its
// context has to be the full class name, because tr() looks the text up under that context; with
// another one the lookup would miss and the menu would show English. The order of the rows is the
// order of the menu.
constexpr Language kLanguages[] = {
    {QT_TRANSLATE_NOOP("atelier::CorvanaAtelier", "Chinese-Simplified"), "zh_CN"},
    {QT_TRANSLATE_NOOP("atelier::CorvanaAtelier", "Chinese-Traditional"), "zh_TW"},
    {QT_TRANSLATE_NOOP("atelier::CorvanaAtelier", "English"), "en"},
    {QT_TRANSLATE_NOOP("atelier::CorvanaAtelier", "German"), "de"},
    {QT_TRANSLATE_NOOP("atelier::CorvanaAtelier", "Spanish"), "es"},
    {QT_TRANSLATE_NOOP("atelier::CorvanaAtelier", "Russian"), "ru"},
    {QT_TRANSLATE_NOOP("atelier::CorvanaAtelier", "French"), "fr"},
    {QT_TRANSLATE_NOOP("atelier::CorvanaAtelier", "Japanese"), "ja"},
    {QT_TRANSLATE_NOOP("atelier::CorvanaAtelier", "Portuguese"), "pt"},
    {QT_TRANSLATE_NOOP("atelier::CorvanaAtelier", "Korean"), "ko"},
    {QT_TRANSLATE_NOOP("atelier::CorvanaAtelier", "Italian"), "it"},
};

// The index of a usage event's name.
int eventNamed(const char* name) {
  // A linear search over the values 0 to 61, where the first match wins. An event with a value of
  // 62 or more would not be found until this bound is raised.
  for (int value = 0; value < 62; ++value)
    if (TrackEventName::text(value) == name) return value;
  // -1 is outside the searched range, so it cannot be confused with a real index.
  return -1;
}

// The metadata of a path that names a file (null for others).
std::shared_ptr<CorvaMetaData> fileMetadata(const QString& path) {
  // A preview's path may be the name of a group rather than a file. Such names, folders and
  // missing files stop here and never reach the cache.
  if (path.isEmpty() || !QFileInfo(path).isFile()) return nullptr;
  return MetadataCache::instance().getMetadata(path, true);
}

// The source path of a preview: its first file, else its name.
QString sourcePath(const PreviewFilePath& item) { return item.firstPath().isEmpty() ? item.name : item.firstPath(); }

}  // namespace

// Looks an action up by its object name. The callers here use the result without a null check, so
// a name passed in must exist in the form; renaming an action there means changing the strings
// here as well.
QAction* CorvanaAtelier::action(const char* objectName) const { return form_->action(objectName); }

void CorvanaAtelier::wireFileMenu() {
  connect(form_->menu(FormMenu::File), &QMenu::aboutToShow, this, &CorvanaAtelier::OnFileAboutToShow);
  connect(action("action_open_file"), &QAction::triggered, this, &CorvanaAtelier::OnOpenFile);
  connect(action("action_open_folder"), &QAction::triggered, this, &CorvanaAtelier::OnOpenFolder);
  connect(action("action_exit"), &QAction::triggered, this, &CorvanaAtelier::OnExitProgram);
  connect(action("action_close_file"), &QAction::triggered, this, [this] { closeSelectedFootage(); });
  connect(action("action_export_progress"), &QAction::triggered, this, &CorvanaAtelier::OnViewTaskLists);
  connect(action("action_export"), &QAction::triggered, this, &CorvanaAtelier::OnExportClicked);
  connect(action("action_file_properties"), &QAction::triggered, this, [this] { showFileProperties(); });
  connect(action("action_batch_exporting"), &QAction::triggered, this, [this] { batchExportSelection(); });
  // On macOS Qt uses the role to move the entry into the application menu; elsewhere it stays
  // where the form put it. The preferences, update and about entries get their roles for the same
  // reason.
  action("action_exit")->setMenuRole(QAction::QuitRole);
}

// Needs the timeline panel as well as the form: the zoom entries connect straight to its zoomer,
// which is fetched without a null check.
void CorvanaAtelier::wireEditMenu() {
  connect(form_->menu(FormMenu::Edit), &QMenu::aboutToShow, this, &CorvanaAtelier::OnEditAboutToShow);
  // The table takes slots without parameters. A handler that needs the checked state of
  // triggered(bool) does not fit the pointer type and has to be connected separately.
  const struct {
    const char* action;
    void (CorvanaAtelier::*slot)();
  } entries[] = {
      {"action_add_keyframe", &CorvanaAtelier::OnAddKeyFrame},
      {"action_copy_keyframe", &CorvanaAtelier::OnCopyKeyframe},
      {"action_paste_keyframe", &CorvanaAtelier::OnPasteKeyframe},
      {"action_delete_keyframe", &CorvanaAtelier::OnDelete},
      {"action_jump_to_start", &CorvanaAtelier::OnJumpToTrimStart},
      {"action_jump_to_end", &CorvanaAtelier::OnJumpToTrimEnd},
      {"action_mark_as_trim_start", &CorvanaAtelier::OnMarkAsTrimStart},
      {"action_mark_as_trim_end", &CorvanaAtelier::OnMarkAsTrimEnd},
      {"action_clear_all", &CorvanaAtelier::OnClearAllKeyframes},
      {"actionReset_play_rate", &CorvanaAtelier::OnResetPlayRate},
  };
  for (const auto& s : entries) connect(action(s.action), &QAction::triggered, this, s.slot);
  TimelineZoomer* zoomer = timeline_panel_->zoomer();
  connect(action("action_zoom_in"), &QAction::triggered, zoomer, &TimelineZoomer::onZoomInClicked);
  connect(action("action_zoom_out"), &QAction::triggered, zoomer, &TimelineZoomer::onZoomOutClicked);
  connect(action("action_take_snapshot"), &QAction::triggered, this, &CorvanaAtelier::OnTakeSnapshot);
}

void CorvanaAtelier::wirePlayMenu() {
  // Clicks the tool bar's button instead of starting playback directly, so the menu entry and the
  // button go through one path and cannot drift apart.
  connect(action("action_play_pause"), &QAction::triggered, this,
          [this] {
            if (player_widget_ != nullptr) player_widget_->toolBar()->playButton()->click();
          });
  // The player widget is the receiver here, so it must exist before this method runs; the
  // connections end by themselves when it is destroyed.
  connect(action("action_level_up"), &QAction::triggered, player_widget_, &PlayerWidget::OnVolumeUp);
  connect(action("action_level_down"), &QAction::triggered, player_widget_, &PlayerWidget::OnVolumeDown);
  connect(action("action_mute"), &QAction::triggered, player_widget_, &PlayerWidget::OnVolumeMute);
  connect(action("action_loop_playback"), &QAction::triggered, this, &CorvanaAtelier::OnLoopPlayback);
  connect(form_->menu(FormMenu::Audio), &QMenu::aboutToShow, this, &CorvanaAtelier::OnPlayAboutToShow);
  // setChecked() does not emit triggered, so restoring the stored state does not run
  // OnLoopPlayback.
  action("action_loop_playback")->setChecked(WorkspaceSettings::instance().loopPlayback());
  const struct {
    const char* action;
    // The sign gives the direction and the size gives the number of frames.
    int frames;
  } steps[] = {{"action_forward_one_frame", 1}, {"action_back_one_frame", -1},
               {"action_forward_ten_frame", 10}, {"action_back_ten_frame", -10}};
  for (const auto& s : steps) {
    // Copied into a local so that the lambda can hold the number by value; the table is gone by
    // the time the action fires.
    const int frames = s.frames;
    // The canvas is looked up when the action fires, not when it is wired, so a canvas replaced or
    // absent in the meantime is handled. The player widget as context object ends the connection
    // when it is destroyed.
    connect(action(s.action), &QAction::triggered, player_widget_, [this, frames] {
      // stepBackward takes a positive count, so the sign is dropped: -10 becomes stepBackward(10),
      // while 10 becomes stepForward(10).
      if (PlayerCanvas* canvas = playerCanvas()) frames > 0 ? canvas->stepForward(frames) : canvas->stepBackward(-frames);
    });
  }
}

void CorvanaAtelier::wireSettingsMenu() {
  connect(action("action_show_status_bar"), &QAction::triggered, this, &CorvanaAtelier::OnShowStatusBar);
  connect(action("action_preference_settings"), &QAction::triggered, this, &CorvanaAtelier::OnPreferenceSetting);
  connect(action("action_log_directory"), &QAction::triggered, this, &CorvanaAtelier::OnOpenLogDirectory);
  action("action_preference_settings")->setMenuRole(QAction::PreferencesRole);
  // One connection on the group serves the whole menu: the group reports whichever entry was
  // triggered, and being exclusive it unchecks the previous one.
  language_group_ = new QActionGroup(this);
  language_group_->setExclusive(true);
  connect(language_group_, &QActionGroup::triggered, this, &CorvanaAtelier::OnLanguageTriggered);
  for (const Language& language : kLanguages) {
    // An action created with a group as its parent joins that group and is owned by it, so no
    // separate addAction is needed.
    auto* entry = new QAction(tr(language.text), language_group_);
    entry->setCheckable(true);
    // The code identifies the entry, since its label changes with the language of the interface.
    entry->setData(QString::fromLatin1(language.code));
  }
  form_->menu(FormMenu::Languages)->addActions(language_group_->actions());
  const QString stored = WorkspaceSettings::instance().language();
  for (QAction* entry : language_group_->actions()) {
    // If the stored value matches no code, no entry is checked. Checking one from here does not
    // emit the group's triggered signal, so OnLanguageTriggered is not run at startup.
    if (entry->data().toString() == stored) {
      entry->setChecked(true);
      break;
    }
  }
}

void CorvanaAtelier::wireWindowMenu() {
  connect(action("action_stitching_panel"), &QAction::triggered, this, &CorvanaAtelier::OnStitchingSettingsToggle);
  connect(action("action_timeline_panel"), &QAction::triggered, this, &CorvanaAtelier::OnTimelineToggle);
  connect(action("action_footages_panel"), &QAction::triggered, this, &CorvanaAtelier::OnFootageListToggle);
  connect(action("action_full_screen"), &QAction::triggered, this, [this] {
    // This entry only enters full screen; Escape leaves it, in keyReleaseEvent. The test matters
    // because a second entry would record the already hidden panels as hidden, and leaving would
    // not bring them back.
    if (!isFullScreen()) setFullScreenMode(true);
  });
  action("action_full_screen")->setShortcuts(MainWindowForm::fullScreenKeys());
}

void CorvanaAtelier::wireHelpMenu() {
  // The problem report needs a mail server and an account ("report/..."
  // settings, empty by default): without them the entry stays hidden.
  QAction* report = action("action_report_problem");
  report->setVisible(ReportProblemDialog::isConfigured());
  report->setEnabled(true);
  connect(report, &QAction::triggered, this, &CorvanaAtelier::OnReportProblem);
  connect(action("action_recording_tutorial"), &QAction::triggered, this, &CorvanaAtelier::OnWideroamTutorial);
  connect(action("action_official_website"), &QAction::triggered, this, &CorvanaAtelier::OnCorvanaWebsite);
  connect(action("action_user_faq"), &QAction::triggered, this, &CorvanaAtelier::onUserFAQ);
  connect(action("action_about"), &QAction::triggered, this, &CorvanaAtelier::OnAboutAtelier);
  connect(action("action_check_updates"), &QAction::triggered, this, [this] {
    EventTracker::instance().track(eventNamed("check_update_clicked"));
    // Set before the call, so the flag is already up when OnCheckUpdates runs.
    manual_update_check_ = true;
    OnCheckUpdates();
  });
  action("action_check_updates")->setMenuRole(QAction::ApplicationSpecificRole);
  action("action_about")->setMenuRole(QAction::AboutRole);
}

void CorvanaAtelier::wireUndoRedo() {
  undo_stack_ = new QUndoStack(this);
  undo_action_ = undo_stack_->createUndoAction(this, tr("Undo"));
  redo_action_ = undo_stack_->createRedoAction(this, tr("Redo"));
  // Every key the platform binds to them (Ctrl+Shift+Z here).
  undo_action_->setShortcuts(QKeySequence::Undo);
  redo_action_->setShortcuts(QKeySequence::Redo);
  connect(undo_stack_, &QUndoStack::canUndoChanged, undo_action_, &QAction::setEnabled);
  connect(undo_stack_, &QUndoStack::canRedoChanged, redo_action_, &QAction::setEnabled);
  // The stack's actions undo and redo by themselves; that connection goes,
  // so one trigger moves one step, through the window's slots.
  QObject::disconnect(undo_action_, SIGNAL(triggered()), undo_stack_, SLOT(undo()));
  QObject::disconnect(redo_action_, SIGNAL(triggered()), undo_stack_, SLOT(redo()));
  connect(undo_action_, &QAction::triggered, this, &CorvanaAtelier::OnUndo);
  connect(redo_action_, &QAction::triggered, this, &CorvanaAtelier::OnRedo);
  undo_action_->setObjectName(QStringLiteral("action_undo"));
  redo_action_->setObjectName(QStringLiteral("action_redo"));
  // At the head of the Edit menu, and on the window itself so that the keys
  // reach them while the menu is disabled (no file shown) or hidden (full
  // screen).
  QMenu* edit = form_->menu(FormMenu::Edit);
  // value(0) gives null for an empty menu, and inserting before null appends, so this works
  // without any entries. Each insertion goes directly before the old first entry, which yields
  // Undo, Redo, separator, then the rest.
  QAction* first = edit->actions().value(0);
  edit->insertAction(first, undo_action_);
  edit->insertAction(first, redo_action_);
  edit->insertSeparator(first);
  addAction(undo_action_);
  addAction(redo_action_);
}

// Works on the files selected in the list and falls back to the one being previewed, so the
// command is useful without a selection. With neither it does nothing.
void CorvanaAtelier::closeSelectedFootage() {
  if (footage_list_panel_ == nullptr) return;
  QStringList paths = footage_list_panel_->selectedFiles();
  if (paths.isEmpty()) {
    const AtelierApplication* app = AtelierApplication::instance();
    const QString current = app != nullptr ? app->currentPreview().name : QString();
    if (current.isEmpty()) return;
    paths << current;
  }
  // The cache is keyed by path and separate from the list, so removing the footage alone would
  // leave its metadata behind.
  for (const QString& path : paths) MetadataCache::instance().remove(path);
  footage_list_panel_->removeFootages(paths);
  // Comes last, once the cache and the list have let go of the paths.
  knife::ReleaseFreedMemory();
}

// With several files selected, the first one is shown. Without a selection the current preview is
// used, whose name may be empty, so OnFileProperties has to cope with an empty string.
void CorvanaAtelier::showFileProperties() {
  const QStringList selected = footage_list_panel_ != nullptr ? footage_list_panel_->selectedFiles() : QStringList();
  if (!selected.isEmpty()) {
    OnFileProperties(selected.first());
    return;
  }
  const AtelierApplication* app = AtelierApplication::instance();
  OnFileProperties(app != nullptr ? app->currentPreview().name : QString());
}

// Unlike closing and properties, this does not fall back to the current preview: without a
// selection the user gets a warning.
void CorvanaAtelier::batchExportSelection() {
  const QStringList selected = footage_list_panel_ != nullptr ? footage_list_panel_->selectedFiles() : QStringList();
  if (!selected.isEmpty()) {
    OnBatchExportingTriggered(selected);
    return;
  }
  CustomMessageBox::warning(this, QCoreApplication::applicationName(), tr("No active footage chosen"),
                            QMessageBox::Ok, QMessageBox::Ok);
}

// Brings actions, menus and panels in line with what is shown. The general switches follow active
// alone; resetting the play rate and exporting also depend on the kind of item. Export is worked
// out last, along with the reason for a refusal, which goes to the status bar.
void CorvanaAtelier::setActiveFile(bool active, const PreviewFilePath& item) {
  for (const char* name : {"action_export_progress", "action_batch_exporting", "action_play_pause",
                           "action_loop_playback", "action_file_properties", "action_close_file",
                           "action_take_snapshot"})
    action(name)->setEnabled(active);
  form_->menu(FormMenu::Edit)->setEnabled(active);
  form_->menu(FormMenu::Audio)->setEnabled(active);
  const QString source = sourcePath(item);
  // Stays null when nothing is shown or the source is not a file, so the tests below must check it
  // before use.
  const std::shared_ptr<CorvaMetaData> metadata = active ? fileMetadata(source) : nullptr;
  action("actionReset_play_rate")
      ->setEnabled(active && item.type != PreviewKind::kFarsightClip && metadata != nullptr && metadata->IsVideo() &&
                   !metadata->IsBulletTime());
  if (player_widget_ != nullptr) player_widget_->updateControls(active, item);
  if (stitching_control_panel_ != nullptr) stitching_control_panel_->updateForPreview(active, item);
  if (footage_list_panel_ != nullptr) footage_list_panel_->setEditingEnabled(active);
  if (timeline_panel_ != nullptr) timeline_panel_->setActive(active, item);
  // Stays false unless one of the two branches below proves otherwise: a single file is judged by
  // its metadata, anything else by its source group.
  bool exportable = false;
  // Why Export is off for what is shown, in the status bar.
  QString refusal;
  if (active) {
    if (QFileInfo(source).isFile()) {
      // A video passes whatever its camera; a photo needs a known camera type. A readable file
      // that fails is therefore not a video, which is why the second refusal can speak of a photo.
      exportable = metadata != nullptr && (metadata->IsVideo() || metadata->HasCameraType());
      if (metadata == nullptr)
        refusal = tr("This file cannot be exported: its contents could not be read.");
      else if (!exportable)
        refusal = tr("This photo cannot be exported: it does not come from a 360-degree camera this program knows, "
                     "so it cannot be made into a panorama.");
    } else if (const AtelierApplication* app = AtelierApplication::instance()) {
      // Groups are looked up by the item's name, not by the source path used for files. A name
      // without a group is refused just like a group of another type.
      const std::shared_ptr<SourceGroup> group = app->sourceGroupManager()->getSourceGroup(item.name);
      exportable = group != nullptr && (group->footageType() == FootageType::kPhotoHdr ||
                                        group->footageType() == FootageType::kPhotoSuperNight);
      if (!exportable)
        refusal = tr("This photo group cannot be exported as one picture: only HDR and night shot groups are merged "
                     "into one.");
    }
  }
  // Follows updateForPreview above, so the panel's enabled state is finally decided by whether the
  // item can be exported.
  if (stitching_control_panel_ != nullptr) stitching_control_panel_->setEnabled(exportable);
  action("action_export")->setEnabled(exportable);
  // A refusal goes with what it was about: nothing shown, or something
  // that can be exported, takes it off the status line.
  if (!refusal.isEmpty()) {
    statusBar()->showMessage(refusal, kRefusalMessageMs);
  } else if (!export_refusal_shown_.isEmpty() && statusBar()->currentMessage() == export_refusal_shown_) {
    // Clears the line only if it still shows the refusal put there earlier. A message from
    // elsewhere is left alone, and a refusal that has already timed out no longer matches.
    statusBar()->clearMessage();
  }
  // Stored after the comparison above, which needs the previous text. Going from a refused photo
  // to a video, the old text is still on the line and gets cleared; then the empty refusal is
  // stored.
  export_refusal_shown_ = refusal;
}

// Disabling also turns off the Audio menu, but enabling leaves that menu as it is; setActiveFile
// is what turns it on again.
void CorvanaAtelier::setPlaybackActionsDisabled(bool disabled) {
  if (disabled) form_->menu(FormMenu::Audio)->setEnabled(false);
  for (const char* name : {"action_play_pause", "action_loop_playback", "action_zoom_in", "action_zoom_out",
                           "action_jump_to_start", "action_jump_to_end", "action_mark_as_trim_end",
                           "action_mark_as_trim_start"})
    action(name)->setEnabled(!disabled);
}

// Entering records which panels are visible and hides them; leaving brings back just those. The
// record lives in members because the two halves run in separate calls.
void CorvanaAtelier::setFullScreenMode(bool on) {
  const struct {
    QWidget* panel;
    const char* toggle;
    // Points at a window member, so what is written on entering is still there when the table is
    // built anew on leaving.
    bool* remembered;
  } panels[] = {{footage_list_panel_, "action_footages_panel", &footage_list_was_visible_},
                {timeline_panel_, "action_timeline_panel", &timeline_was_visible_},
                {stitching_control_panel_, "action_stitching_panel", &stitching_panel_was_visible_}};
  if (on) {
    // Windows' border in full screen; other platforms have no such function.
    using SetBorder = void (*)(QWindow*, bool);
    if (auto set = reinterpret_cast<SetBorder>(
            QGuiApplication::platformFunction(QByteArrayLiteral("WindowsSetHasBorderInFullScreen"))))
      if (QWindow* window = windowHandle()) set(window, true);
    showFullScreen();
    // Visibility is recorded for all three panels before any toggle fires, so the effects of one
    // toggle cannot falsify what is remembered about the next panel.
    for (const auto& p : panels) *p.remembered = p.panel != nullptr && p.panel->isVisible();
    for (const auto& p : panels) {
      if (!*p.remembered) continue;
      // Triggering runs the same slot as the menu entry, so the panel is hidden the usual way. The
      // setChecked after it pins the check mark without emitting triggered, so the slot is not run
      // a second time.
      action(p.toggle)->trigger();
      action(p.toggle)->setChecked(false);
    }
    menuBar()->hide();
    statusBar()->hide();
  } else {
    showNormal();
    for (const auto& p : panels) {
      // A panel the user had closed before full screen stays closed. With the list and timeline
      // open and the stitching panel closed, two toggles fire here.
      if (!*p.remembered) continue;
      action(p.toggle)->trigger();
      action(p.toggle)->setChecked(true);
    }
    menuBar()->show();
    statusBar()->show();
  }
  if (player_widget_ != nullptr) player_widget_->toolBar()->setFullScreenIcon(on);
  if (busy_overlay_ != nullptr) busy_overlay_->resize(size());
  auto properties = makeEventProperties();
  properties->addProperty("is_fullscreen", on);
  EventTracker::instance().trackWithPropertiesAndData(properties, AnalyticsSession::instance().currentFileProperties(),
                                                      eventNamed("full_screen"));
}

void CorvanaAtelier::refreshEditActions() {
  const AtelierApplication* app = AtelierApplication::instance();
  // A missing application object counts as not reframing, so past the early return below app is
  // known to be non-null.
  const bool reframing = app != nullptr && app->previewerMode() != 0;
  if (!reframing) {
    for (const char* name : {"action_paste_keyframe", "action_clear_all", "action_add_keyframe",
                             "action_delete_keyframe", "action_copy_keyframe"})
      action(name)->setEnabled(false);
    return;
  }
  action("action_paste_keyframe")->setEnabled(!app->copiedKeyFrame().isEmpty());
  action("action_clear_all")->setEnabled(true);
  action("action_add_keyframe")->setEnabled(true);
  if (timeline_panel_ != nullptr && !timeline_panel_->host()->keyFrameModel()->selectedKeyframes().isEmpty()) {
    action("action_delete_keyframe")->setEnabled(true);
    action("action_copy_keyframe")->setEnabled(true);
  }
}

// push() takes ownership and calls the command's redo() at once, so callers must neither delete
// the command nor apply its change separately beforehand unless redo() allows for that. It also
// discards any undone commands that could still be redone. Null is ignored.
void CorvanaAtelier::pushUndoCommand(QUndoCommand* command) {
  if (command != nullptr) undo_stack_->push(command);
}

QPoint CorvanaAtelier::exportProgressAnchor() const {
  // Without the panel there is no button to measure, and the result is the point (0, 0).
  if (stitching_control_panel_ == nullptr) return {};
  const QWidget* button = stitching_control_panel_->progressButton();
  return button->mapToGlobal(QPoint(0, 0)) - QPoint(button->width() / 2, button->height() / 2);
}

// The introduction widget must already exist; it is used without a check.
void CorvanaAtelier::queueFeatureIntroduction(const std::shared_ptr<Feature>& feature) {
  feature_introduction_->addFeature(feature);
}

// Sees keys that the focused child widget did not accept, and acts on release rather than press.
// Escape outside full screen and other keys go on to the base class.
void CorvanaAtelier::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && isFullScreen()) {
    setFullScreenMode(false);
    event->accept();
    return;
  }
  // Tests for the Control bit alone, so Ctrl+Shift+A matches too. As this is a release event,
  // Control must still be down when A comes up. On macOS Qt reports the Command key as this
  // modifier.
  if (event->key() == Qt::Key_A && (event->modifiers() & Qt::ControlModifier) != 0 &&
      footage_list_panel_ != nullptr) {
    // Focus moves to the list along with the selection, so the keys that follow go to the list.
    footage_list_panel_->setFocus(Qt::OtherFocusReason);
    footage_list_panel_->selectAll();
    event->accept();
    return;
  }
  QMainWindow::keyReleaseEvent(event);
}

void CorvanaAtelier::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // The overlay is sized by hand, here and in setFullScreenMode, to cover the window. The null
  // checks matter because a resize can arrive before these widgets exist.
  if (busy_overlay_ != nullptr) busy_overlay_->resize(event->size());
  if (PlayerCanvas* canvas = playerCanvas()) canvas->placeCancelTrackButton();
}

}  // namespace atelier
