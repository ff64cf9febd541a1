// The main window: the window slot, project-change commits, title and toasts.
#include "app/corvana_atelier.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QThread>
#include <QTimer>
#include <QCloseEvent>
#include <QPointer>
#include <QDragEnterEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QHBoxLayout>

#include "app/atelier_application.h"
#include "app/close_signals.h"
#include "app/custom_event_handler.h"
#include "app/gl_test_widget.h"
#include "app/platform_info.h"
#include "app/update_check.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "models/project_settings.h"
#include "models/runnable_exporter.h"
#include "models/timeline_settings.h"
#include "seekline/seekline_area_list_model.h"
#include "thumbnail/async_thumbnail_service.h"
#include "widgets/feature_introduction_widget.h"
#include "widgets/plugin_marketing_dialog.h"
#include "widgets/player_tool_bar.h"
#include "widgets/custom_button.h"
#include "widgets/timeline/adjust_play_rate_session.h"
#include "widgets/timeline/key_frame_model.h"
#include "widgets/timeline/timeline_quick_widget.h"
#include "widgets/timeline/timeline_tracks_model.h"
#include "widgets/footage/footage_list_widget.h"
#include "docks/key_frame_settings_dock.h"
#include "app/main_window_form.h"
#include "farsight/model/frame_analyzer_manager.h"
#include "knifebase/AsideFile.h"
#include "models/analytics/event_tracker.h"
#include "models/workspace_settings.h"
#include "utilities/helpers.h"
#include "widgets/custom_message_box.h"
#include "widgets/player_widget.h"
#include "llog/llog.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/timeline/main_window_hooks.h"
#include "project/rendering/project_render_delegate.h"
#include "widgets/player_canvas.h"
#include "widgets/toast_widget.h"
#include "widgets/waiting_spinner_widget.h"
#include "widgets/export_tasks_list.h"
#include "docks/stitching_control_panel.h"
#include "widgets/footage/footage_list_panel.h"
#include "widgets/timeline/timeline_panel.h"

namespace atelier {
namespace {

// The event number closeEvent hands to EventTracker together with the properties it collects.
constexpr int kCloseAppEvent = 4;

// Null when there is no application object, and possibly when it has no project. The connection
// rows that use it test the result before they write to the project.
std::shared_ptr<ProjectSettings> currentProject() {
  const AtelierApplication* app = AtelierApplication::instance();
  return app != nullptr ? app->currentProjectSettings() : nullptr;
}

// The metadata of the file the application previews (null for none).
std::shared_ptr<CorvaMetaData> currentMetadata() {
  const AtelierApplication* app = AtelierApplication::instance();
  if (app == nullptr) return nullptr;
  const PreviewFilePath current = app->currentPreview();
  // A preview may carry a name without a list of paths; the name then serves as the path. A file
  // that has gone from the disk gives null before the cache is asked, so callers treat it like no
  // file at all.
  const QString path = current.firstPath().isEmpty() ? current.name : current.firstPath();
  if (path.isEmpty() || !QFileInfo::exists(path)) return nullptr;
  return MetadataCache::instance().getMetadata(path, true);
}

// The close handler's Yes/No question; true for Yes.
bool askToAbort(QWidget* window, const QString& text) {
  // Blocks in the box's own event loop until it is answered. Enter means Yes, because that is the
  // default button, while Escape and the box's close button mean No, so dismissing the question
  // never aborts a task.
  CustomMessageBox box(window);
  box.setIcon(QMessageBox::Warning);
  box.setWindowTitle(QCoreApplication::applicationName());
  box.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  box.setWindowModality(Qt::WindowModal);
  box.setText(text);
  QPushButton* yes = box.addButton(CorvanaAtelier::tr("Yes"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(CorvanaAtelier::tr("No"), QMessageBox::NoRole);
  box.setDefaultButton(yes);
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes;
}

}  // namespace

// The order matters here. The form is set up and the window takes the slot before the panels are
// built, the panels exist before the menus are wired and the saved layout is restored, and the
// timers start last, when everything they reach is in place.
CorvanaAtelier::CorvanaAtelier(QWidget* parent) : QMainWindow(parent), form_(std::make_unique<MainWindowForm>()) {
  feature_introduction_ = new FeatureIntroductionWidget(this);
  feature_introduction_->hide();
  setStyleSheet(QStringLiteral("QWidget { font-family: \"Microsoft Yahei\"; }"));
  // The OpenGL 3.3 probe; the offscreen platform has no GL context to probe
  // (its box would wait for a click nobody can give). It goes once it has
  // looked: its context and native window serve nothing after (about
  // 3 MiB on llvmpipe).
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
    const GLTestWidget probe(this);
  }
  form_->setupUi(this);
  setMinimumSize(1280, 800);
  setWindowIcon(QIcon(QStringLiteral(":/app/logo")));
  setWindowTitle(productTitle());
  setAcceptDrops(true);
  // Fills the slot through which the static helpers (commitProjectChange, the toasts,
  // currentCameraTransform) find the window. While the slot is empty they do nothing or return a
  // default.
  setInstance(this);
  installEventFilter(new CustomEventHandler(this));
  if (AtelierApplication* app = AtelierApplication::instance()) app->setMainWindow(this);
  MainWindowHooks& hooks = mainWindowHooks();
  // The hook's own argument is ignored and true is passed on, so a commit made through the hook
  // refreshes the title as well as saving. Neither hook captures the window: both go through the
  // slot, which the destructor clears along with them.
  hooks.commitProjectChange = [](bool) { CorvanaAtelier::commitProjectChange(true); };
  hooks.showPlayRateToast = [] { CorvanaAtelier::showPlayRateToast(); };
  buildPanels();
  statusBar()->showMessage(tr("Ready"));
  wireFileMenu();
  wireEditMenu();
  wirePlayMenu();
  wireSettingsMenu();
  wireWindowMenu();
  wireHelpMenu();
  wireUndoRedo();
  // The saved layout; a missing or unreadable one leaves the form's.
  WorkspaceSettings& stored = WorkspaceSettings::instance();
  // Comes after the panels and menus because restoreState matches toolbars and docks by object
  // name and can only place those that already exist. Its version number, 0, has to equal the one
  // closeEvent gives saveState; with different numbers Qt restores nothing.
  restoreGeometry(stored.geometry());
  restoreState(stored.windowState(), 0);
  // Settings stored before 3.4.0 (or none: a first start) switch hardware
  // decoding and encoding on.
  if (util::Helpers::isSettingsVersionBefore340()) {
    WorkspaceSettings& settings = WorkspaceSettings::instance();
    settings.setHardwareDecodingExport(true);
    settings.setHardwareDecodingPreview(true);
    settings.setHardwareEncodingExport(true);
  }
  // Starts in the state for no open file, with the same call that row 7 of the connection table
  // makes when the footage list is cleared.
  setActiveFile(false, PreviewFilePath());
  // The timer has two owners, this pointer and the window as its Qt parent. That works because the
  // destructor resets the pointer first, and a deleted child takes itself off its parent's list.
  export_queue_timer_ = std::make_unique<QTimer>(this);
  export_queue_timer_->setInterval(500);
  // With an interval of 500 ms the export queue gets a turn about twice a second for as long as
  // the window lives.
  connect(export_queue_timer_.get(), &QTimer::timeout, this, &CorvanaAtelier::runExportQueue);
  export_queue_timer_->start();
  // The two start-up checks run for this window only: a window gone by then
  // is not reached.
  update_checker_ = new UpdateChecker(this);
  // This singleShot call has no receiver object, so Qt would not drop it when the window dies. The
  // guarded pointer turns null instead, and the lambda then does nothing.
  const QPointer<CorvanaAtelier> self(this);
  QTimer::singleShot(1000, Qt::PreciseTimer, [self] {
    if (self != nullptr) self->runCudaCheck();
  });
  // The start-up update check, when the setting allows it at that moment.
  auto* updateTimer = new QTimer(this);
  updateTimer->setObjectName("startupUpdateCheckTimer");
  updateTimer->setSingleShot(true);
  updateTimer->setTimerType(Qt::PreciseTimer);
  updateTimer->setInterval(UpdateChecker::startupDelayMs());
  // The setting is read when the timer fires and not when it is started, so a change made during
  // the delay still counts. The timer is a child of the window and goes with it.
  connect(updateTimer, &QTimer::timeout, this, [this] {
    if (WorkspaceSettings::instance().checkUpdatesOnStartup()) OnCheckUpdates();
  });
  updateTimer->start();
  // The result is tested for null before each later use, in closeEvent and in the destructor.
  platform_info_ = PlatformInfo::startIfNeeded(this);
  const bool thumbnails = WorkspaceSettings::instance().thumbnailServiceEnabled();
  if (thumbnails) AsyncThumbnailService::instance().startIfEnabled();
  // Stored by the panel too: a clip loaded later takes its strip from it.
  timeline_panel_->setThumbnailBackground(thumbnails);
  // No taskbar button on this platform.
}

// Repeats part of what closeEvent does, for a window destroyed without having been closed. After a
// normal close the collector has already ended and its step is skipped.
CorvanaAtelier::~CorvanaAtelier() {
  // The slot and the hooks would otherwise point into a destroyed window.
  if (instance() == this) {
    setInstance(nullptr);
    mainWindowHooks() = MainWindowHooks{};
  }
  // A collector still running (a window never closed) ends before the
  // window it reports to.
  if (platform_info_ != nullptr && platform_info_->isRunning()) stopPlatformThread();
  if (update_checker_ != nullptr) update_checker_->endChecks();
  LLOG(INFO) << "Corvana Atelier is shutting down...";
  export_queue_timer_.reset();
  finished_exports_.clear();
  running_exports_.clear();
  pending_exports_.clear();
  // The task list is also a child of the window. Deleting it here, while the window still exists,
  // takes it off the child list, so QWidget's own cleanup does not delete it a second time.
  export_tasks_list_.reset();
  // The usage-event sender ends with the window (what it has not sent stays
  // stored for the next run).
  EventTracker::instance().stop();
  // The window's members go next, and then QWidget hides the window and
  // deletes the panels: what the panels signal meanwhile (the focus-out of
  // the timeline or the footage tree as the window loses focus) reaches no
  // slot of this window, whose form and actions are gone by then.
  for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
}

// Does nothing unless the helper reports CUDA on an adapter that is not NVIDIA's. The setting is
// switched off before the box opens, since exec blocks: work done while the box is still open
// already sees CUDA disabled.
void CorvanaAtelier::runCudaCheck() {
  if (!util::Helpers::isCudaOnNonNvidiaAdapter()) return;
  WorkspaceSettings::instance().setCudaAccel(false);
  CustomMessageBox box(this);
  box.setIcon(QMessageBox::Warning);
  box.setWindowTitle(QCoreApplication::applicationName());
  box.setText(tr("CUDA acceleration is auto disabled for the default gpu \t\t\t\t\tcurrent used doesn't support CUDA. "
                 "Please DON'T turn on CUDA acceleration manually."));
  box.setStandardButtons(QMessageBox::Ok);
  box.setDefaultButton(static_cast<QPushButton*>(nullptr));
  box.exec();
}

// Creates the panels, lays them out and connects them last. The player comes before the canvas is
// handed on, because the canvas belongs to it, and the task list comes before connectPanels, which
// takes its raw pointer.
void CorvanaAtelier::buildPanels() {
  timeline_panel_ = new TimelinePanel(this);
  player_widget_ = new PlayerWidget(this);
  footage_list_panel_ = new FootageListPanel(this);
  stitching_control_panel_ = new StitchingControlPanel(this);
  setPlayerCanvas(player_widget_->canvas());
  stitching_control_panel_->setPlayerCanvas(player_widget_->canvas());
  // Footage list, player and stitching settings side by side, the timeline
  // below them.
  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("centralWidget"));
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* row = new QHBoxLayout();
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(footage_list_panel_, 0);
  // The player is the only one in the row with a stretch factor, 1 against 0, so extra width goes
  // to it while the panels beside it keep the width they ask for.
  row->addWidget(player_widget_, 1);
  row->addWidget(stitching_control_panel_, 0);
  column->addLayout(row);
  column->addWidget(timeline_panel_, 0);
  // The layouts have already made the panels children of this central widget, and the window now
  // owns it, so the panels are deleted with the window.
  setCentralWidget(central);
  export_tasks_list_ = std::make_unique<ExportTasksList>(this);
  connectPanels();
}

// What the connection rows reach: the window and its panels.
struct WindowConnections {
  // Plain pointers and a reference that own nothing. connectPanels fills the struct once, and
  // lambdas that need several panels keep a copy of it. Replacing a panel later would leave those
  // copies pointing at the old one.
  CorvanaAtelier& w;
  FootageListPanel* footage;
  FootageTreeWidget* tree;
  PlayerWidget* player;
  PlayerCanvas* canvas;
  PlayerToolBar* toolBar;
  TimelinePanel* timeline;
  TimelineQuickWidget* host;
  KeyFrameModel* keyFrames;
  TimelineTracksModel* tracks;
  KeyFrameSettingsDock* dock;
  StitchingControlPanel* stitching;
  ExportTasksList* tasks;

  // Looked up by name at each call. The focus rows 8, 9, 39 and 40 use it so that the action is
  // enabled only while the footage tree or the timeline holds the focus.
  QAction* deleteKeyFrame() const { return w.action("action_delete_keyframe"); }
  // A playing player pauses (its play button toggles).
  void pauseIfPlaying() const {
    // The test is needed because a click toggles: without it, a trim made while the player is
    // paused would start playback.
    if (canvas->isPlaying()) toolBar->playButton()->click();
  }
  // Calls the slot that row 11 connects to keyframeModelChanged, for edits from the dock that go
  // straight to the project.
  void refreshKeyFrames() const { canvas->onKeyframesChanged(); }
};

namespace {

// A lambda without captures converts to this plain function pointer, which lets the whole table be
// constexpr and be checked at compile time. What a row needs therefore has to come in through the
// parameter.
struct ConnectionRow {
  int number;
  void (*connect)(const WindowConnections& c);
};

using C = WindowConnections;
using W = CorvanaAtelier;

// The panels' connections, in this order; where rows share a signal their
// receivers run in row order.
constexpr ConnectionRow kConnectionRows[] = {
    {1, [](const C& c) { QObject::connect(c.footage, &FootageListPanel::previewFile, &c.w, &W::OnPreviewFile); }},
    {2,
     [](const C& c) {
       // Unsaved changes are written before ExportFile runs. The lambda captures a reference to
       // the window itself and not to the struct, which is a local of connectPanels and is gone by
       // the time the signal comes.
       QObject::connect(c.footage, &FootageListPanel::startExportClicked, &c.w, [&w = c.w](const QString& file) {
         if (w.isWindowModified()) w.OnSaveChanges();
         w.ExportFile(file);
       });
     }},
    {3, [](const C& c) { QObject::connect(c.footage, &FootageListPanel::importFootageClicked, &c.w, &W::OnOpenFile); }},
    {4,
     [](const C& c) {
       QObject::connect(c.footage, &FootageListPanel::startBatchExportClicked, &c.w, &W::OnBatchExportingTriggered);
     }},
    {5, [](const C& c) { QObject::connect(c.footage, &FootageListPanel::viewProperties, &c.w, &W::OnFileProperties); }},
    {6,
     [](const C& c) {
       // The same player slot also runs in row 7. This signal comes from the tree and row 7's from
       // the panel around it.
       QObject::connect(c.tree, &FootageTreeWidget::prepareClearFootage, c.player, &PlayerWidget::OnFootageCleared);
     }},
    {7,
     [](const C& c) {
       // Takes the whole window back to having no file: the player and the timeline are emptied
       // first, then the menu text, the title and the active file follow. An empty name leaves the
       // bare product title.
       QObject::connect(c.footage, &FootageListPanel::footageListCleared, &c.w, [c] {
         c.player->OnFootageCleared();
         c.timeline->resetForNoFile();
         c.w.action("action_no_active_project")->setText(CorvanaAtelier::tr("No active project"));
         c.w.UpdateWindowTitle(QString());
         c.w.setActiveFile(false, PreviewFilePath());
       });
     }},
    {8, [](const C& c) { QObject::connect(c.tree, &FootageTreeWidget::focusIn, &c.w, [c] { c.deleteKeyFrame()->setEnabled(true); }); }},
    {9, [](const C& c) { QObject::connect(c.tree, &FootageTreeWidget::focusOut, &c.w, [c] { c.deleteKeyFrame()->setEnabled(false); }); }},
    {10,
     [](const C& c) {
       QObject::connect(c.timeline, &TimelinePanel::panoModeChanged, c.canvas, &PlayerCanvas::OnPanoModeChanged);
     }},
    {11,
     [](const C& c) {
       QObject::connect(c.timeline, &TimelinePanel::keyframeModelChanged, c.canvas, &PlayerCanvas::onKeyframesChanged);
     }},
    {12,
     [](const C& c) {
       // The model is fetched once, when the row is connected, so the connection stays with the
       // object the timeline has at that moment.
       QObject::connect(c.canvas, &PlayerCanvas::addSeeklineArea, c.host->seeklineAreaModel(),
                        &SeeklineAreaListModel::OnAddSeeklineArea);
     }},
    {13, [](const C& c) { QObject::connect(c.keyFrames, &KeyFrameModel::keyframeSelected, &c.w, [&w = c.w] { w.onKeyFrameSelection(); }); }},
    {14,
     [](const C& c) {
       QObject::connect(c.player, &PlayerWidget::previewingClipChanged, c.footage,
                        &FootageListPanel::onPreviewingClipChanged);
     }},
    {15,
     [](const C& c) {
       QObject::connect(c.player, &PlayerWidget::playerStatusChanged, c.keyFrames, &KeyFrameModel::clearSelected);
     }},
    {16,
     [](const C& c) {
       QObject::connect(c.stitching, &StitchingControlPanel::audioDenoiseTypeChanged, &c.w,
                        [&w = c.w] { w.reloadPreview(); });
     }},
    {17,
     [](const C& c) {
       QObject::connect(c.stitching, &StitchingControlPanel::projectionTypeChanged, c.player,
                        &PlayerWidget::OnProjectionTypeChanged);
     }},
    {18,
     [](const C& c) {
       QObject::connect(c.stitching, &StitchingControlPanel::exportButtonClicked, &c.w, &W::OnExportClicked);
     }},
    {19,
     [](const C& c) {
       QObject::connect(c.stitching, &StitchingControlPanel::progressButtonClicked, &c.w, &W::OnViewTaskLists);
     }},
    {20,
     [](const C& c) {
       // The dock's edit is written into the project first, and only then does the canvas reload
       // the key frames; the other way round it would show the old values. Without a project the
       // write is skipped and the refresh still runs.
       QObject::connect(c.dock, &KeyFrameSettingsDock::keyframeParamsChanged, &c.w, [c](const KeyFrame& keyFrame) {
         if (const auto project = currentProject()) project->replaceKeyFrame(keyFrame);
         c.refreshKeyFrames();
       });
     }},
    {21,
     [](const C& c) {
       QObject::connect(c.dock, &KeyFrameSettingsDock::transitionParamsChanged, &c.w, [c](const Transition& tran) {
         if (const auto project = currentProject()) project->setTransition(tran);
         c.refreshKeyFrames();
       });
     }},
    {22, [](const C& c) { QObject::connect(c.timeline, &TimelinePanel::deleteKeyframeClicked, &c.w, &W::OnDeleteKeyframe); }},
    {23,
     [](const C& c) {
       // Moving the position on the timeline also drops the key frame selection after the seek.
       // Row 13 reacts when the model reports a selection change.
       QObject::connect(c.host, &TimelineQuickWidget::positionChanged, &c.w, [c](qlonglong time) {
         c.canvas->OnSeekPlayer(time);
         c.keyFrames->clearSelected();
       });
     }},
    {24,
     [](const C& c) {
       // Goes back to the start of the loop, and presses play again only if looping is switched
       // on. Row 30 connects the same signal to the canvas, and since receivers run in the order
       // they were connected, its slot runs after this one.
       QObject::connect(c.host, &TimelineQuickWidget::loopPlayback, &c.w, [c](int64_t start) {
         c.canvas->OnSeekPlayer(start);
         if (WorkspaceSettings::instance().loopPlayback()) c.toolBar->playButton()->click();
       });
     }},
    {25,
     [](const C& c) {
       // Playback is paused before the timeline takes over the new trim point. Row 26 does the
       // same for the other end.
       QObject::connect(c.tracks, &TimelineTracksModel::trimInChanged, &c.w, [c] {
         c.pauseIfPlaying();
         c.timeline->OnTrimStartChanged();
       });
     }},
    {26,
     [](const C& c) {
       QObject::connect(c.tracks, &TimelineTracksModel::trimOutChanged, &c.w, [c] {
         c.pauseIfPlaying();
         c.timeline->OnTrimEndChanged();
       });
     }},
    {27,
     [](const C& c) {
       QObject::connect(c.timeline, &TimelinePanel::playerShouldSeek, c.canvas, &PlayerCanvas::OnSeekPlayer);
     }},
    {28,
     [](const C& c) {
       QObject::connect(c.timeline, &TimelinePanel::showMoveKeyFrameErrorMessageBox, &c.w, [&w = c.w] {
         CustomMessageBox::warning(&w, QCoreApplication::applicationName(),
                                   CorvanaAtelier::tr("seekline area can not has key frame!"), QMessageBox::Ok,
                                   QMessageBox::NoButton);
       });
     }},
    {29,
     [](const C& c) {
       QObject::connect(c.player, &PlayerWidget::timeCodeChanged, c.host, &TimelineQuickWidget::OnTimeCodeChanged);
     }},
    {30,
     [](const C& c) {
       QObject::connect(c.host, &TimelineQuickWidget::loopPlayback, c.canvas, &PlayerCanvas::OnPlayLoopBack);
     }},
    {31,
     [](const C& c) {
       // One signal serves both directions: the wanted mode is the opposite of the window's
       // present state.
       QObject::connect(c.player, &PlayerWidget::fullScreenMode, &c.w,
                        [&w = c.w] { w.setFullScreenMode(!w.isFullScreen()); });
     }},
    {32,
     [](const C& c) {
       QObject::connect(c.canvas, &PlayerCanvas::cameraTransformChanged, c.dock,
                        &KeyFrameSettingsDock::OnCameraTransformChanged);
     }},
    {33, [](const C& c) { QObject::connect(c.timeline, &TimelinePanel::seekToTrimBegin, &c.w, &W::OnJumpToTrimStart); }},
    {34, [](const C& c) { QObject::connect(c.timeline, &TimelinePanel::seekToTrimEnd, &c.w, &W::OnJumpToTrimEnd); }},
    {35, [](const C& c) { QObject::connect(c.timeline, &TimelinePanel::trimLeftClicked, &c.w, &W::OnMarkAsTrimStart); }},
    {36, [](const C& c) { QObject::connect(c.timeline, &TimelinePanel::trimRightClicked, &c.w, &W::OnMarkAsTrimEnd); }},
    {37, [](const C& c) { QObject::connect(c.toolBar, &PlayerToolBar::takeSnapshotClicked, &c.w, &W::OnTakeSnapshot); }},
    {38,
     [](const C& c) {
       QObject::connect(c.player, &PlayerWidget::previewerModeChanged, &c.w, [&w = c.w] { w.onPreviewerModeChanged(); });
     }},
    {39, [](const C& c) { QObject::connect(c.host, &TimelineQuickWidget::focusIn, &c.w, [c] { c.deleteKeyFrame()->setEnabled(true); }); }},
    {40, [](const C& c) { QObject::connect(c.host, &TimelineQuickWidget::focusOut, &c.w, [c] { c.deleteKeyFrame()->setEnabled(false); }); }},
    {41, [](const C& c) { QObject::connect(c.timeline, &TimelinePanel::AddKeyframeBtnClicked, &c.w, &W::OnAddKeyFrame); }},
    {42,
     [](const C& c) {
       QObject::connect(c.toolBar, &PlayerToolBar::aspectRatioChanged, c.host,
                        &TimelineQuickWidget::OnAspectRatioChanged);
     }},
    {43,
     [](const C& c) {
       // The signal's own values are not used; the aspect type is read from the project's timeline
       // settings. Without a project the player keeps its ratio.
       QObject::connect(c.stitching, &StitchingControlPanel::aspectRatioChanged, &c.w, [c] {
         if (const auto project = currentProject())
           c.player->OnAspectRatioChanged(project->timelineSettings()->aspect_type);
       });
     }},
    {44,
     [](const C& c) {
       QObject::connect(c.canvas, &PlayerCanvas::playerPrepareStarted, &c.w, [&w = c.w] { w.onPreparationStarted(); });
     }},
    {45, [](const C& c) { QObject::connect(c.canvas, &PlayerCanvas::playerErrorOccured, &c.w, [&w = c.w] { w.hideBusyOverlay(); }); }},
    {46, [](const C& c) { QObject::connect(c.canvas, &PlayerCanvas::previewPrepared, &c.w, [&w = c.w] { w.onPreparationEnded(); }); }},
    {47,
     [](const C& c) {
       // Undoes what onPreparationStarted did, since a preparation that failed sends no
       // previewPrepared to row 46.
       QObject::connect(c.canvas, &PlayerCanvas::playerPrepareErrorOccured, &c.w, [&w = c.w] {
         w.setEnabled(true);
         w.hideBusyOverlay();
       });
     }},
    {48,
     [](const C& c) {
       // The window is enabled first because Qt gives no focus to a widget in a disabled window.
       // The list then takes the focus before its current entry is removed.
       QObject::connect(c.canvas, &PlayerCanvas::removeCurrent, &c.w, [c] {
         c.w.setEnabled(true);
         c.footage->focusFootageList();
         c.footage->removeCurrentFootage();
       });
     }},
    {49,
     [](const C& c) {
       QObject::connect(c.stitching, &StitchingControlPanel::lensCombinationChanged, &c.w,
                        &W::onLensCombinationChanged);
     }},
    {50,
     [](const C& c) {
       QObject::connect(c.stitching, &StitchingControlPanel::offsetNeedUpdate, c.canvas,
                        &PlayerCanvas::OnOffsetCalibration);
     }},
    {51,
     [](const C& c) {
       QObject::connect(c.stitching, &StitchingControlPanel::offsetReset, c.canvas, &PlayerCanvas::OnOffsetReset);
     }},
    {52,
     [](const C& c) {
       // The percentage loses its fraction here, so 99.9 is passed on as 99 and 100 appears only
       // once it has been reached.
       QObject::connect(c.tasks, &ExportTasksList::exportProgressChanged, &c.w,
                        [&w = c.w](int current, int total, double percentage) {
                          w.OnExportProgressChanged(current, total, static_cast<int>(percentage));
                        });
     }},
    {53, [](const C& c) { QObject::connect(c.tasks, &ExportTasksList::taskDeleted, &c.w, &W::OnTaskCanceled); }},
    {54,
     [](const C& c) {
       QObject::connect(c.tasks, &ExportTasksList::dlgClosed, &c.w, [&w = c.w] {
         if (StitchingControlPanel* panel = w.stitchingControlPanel()) panel->progressButton()->flash();
       });
     }},
    {55,
     [](const C& c) {
       QObject::connect(c.player, &PlayerWidget::clipSelectionChanged, c.footage, &FootageListPanel::clearSelection);
     }},
    {56,
     [](const C& c) {
       QObject::connect(c.footage, &FootageListPanel::footageSelectionChanged, c.player,
                        &PlayerWidget::onClearClipSelection);
     }},
    {57, [](const C& c) { QObject::connect(c.timeline, &TimelinePanel::enterSeekline, &c.w, &W::OnEnterSeekline); }},
    {58, [](const C& c) { QObject::connect(&c.w, &W::enterSeekline, c.player, &PlayerWidget::OnEnterSeekline); }},
    {59, [](const C& c) { QObject::connect(&c.w, &W::enterSeekline, c.footage, &FootageListPanel::OnEnterSeekline); }},
    {60, [](const C& c) { QObject::connect(&c.w, &W::enterSeekline, c.stitching, &StitchingControlPanel::OnEnterSeekline); }},
    {61, [](const C& c) { QObject::connect(&c.w, &W::enterSeekline, c.canvas, &PlayerCanvas::OnEnterSeekline); }},
    {62, [](const C& c) { QObject::connect(&c.w, &W::enterSeekline, c.timeline, &TimelinePanel::OnEnterSeekline); }},
    {63, [](const C& c) { QObject::connect(c.canvas, &PlayerCanvas::exitSeekline, c.player, &PlayerWidget::OnExitSeekline); }},
    {64, [](const C& c) { QObject::connect(c.canvas, &PlayerCanvas::exitSeekline, c.timeline, &TimelinePanel::OnExitSeekline); }},
    {65, [](const C& c) { QObject::connect(c.canvas, &PlayerCanvas::exitSeekline, c.footage, &FootageListPanel::OnExitSeekline); }},
    {66, [](const C& c) { QObject::connect(c.canvas, &PlayerCanvas::exitSeekline, c.stitching, &StitchingControlPanel::OnExitSeekline); }},
    {67, [](const C& c) { QObject::connect(c.canvas, &PlayerCanvas::exitSeekline, c.canvas, &PlayerCanvas::OnExitSeekline); }},
    {68, [](const C& c) { QObject::connect(c.canvas, &PlayerCanvas::exitSeekline, &c.w, &W::OnExitSeekline); }},
    {69, [](const C& c) { QObject::connect(c.canvas, &PlayerCanvas::cancelSeekline, c.player, &PlayerWidget::OnExitSeekline); }},
    {70, [](const C& c) { QObject::connect(c.canvas, &PlayerCanvas::cancelSeekline, c.timeline, &TimelinePanel::OnExitSeekline); }},
    {71, [](const C& c) { QObject::connect(c.canvas, &PlayerCanvas::cancelSeekline, c.footage, &FootageListPanel::OnExitSeekline); }},
    {72, [](const C& c) { QObject::connect(c.canvas, &PlayerCanvas::cancelSeekline, c.stitching, &StitchingControlPanel::OnExitSeekline); }},
    {73, [](const C& c) { QObject::connect(c.canvas, &PlayerCanvas::cancelSeekline, c.canvas, &PlayerCanvas::OnExitSeekline); }},
    {74, [](const C& c) { QObject::connect(c.canvas, &PlayerCanvas::cancelSeekline, &c.w, &W::OnExitSeekline); }},
    {75, [](const C& c) { QObject::connect(c.canvas, &PlayerCanvas::viewGestureStarted, c.keyFrames, &KeyFrameModel::beginViewGesture); }},
};

// A row that is added or removed has to change this count too. The check below wants row i to
// carry number i + 1, so the numbers run from 1 to 75 without a gap or a repeat, and the row
// numbers stay usable as references.
static_assert(std::size(kConnectionRows) == 75);
static_assert([] {
  for (std::size_t i = 0; i < std::size(kConnectionRows); ++i)
    if (kConnectionRows[i].number != static_cast<int>(i) + 1) return false;
  return true;
}());

}  // namespace

// Called once, at the end of buildPanels. A second call would connect the signals again and make
// the slots run twice. The struct lives only for this call, so lambdas have to copy it or bind the
// window, never refer to the struct itself.
void CorvanaAtelier::connectPanels() {
  TimelineQuickWidget* host = timeline_panel_->host();
  const WindowConnections c{*this,
                            footage_list_panel_,
                            footage_list_panel_->treeList(),
                            player_widget_,
                            player_widget_->canvas(),
                            player_widget_->toolBar(),
                            timeline_panel_,
                            host,
                            host->keyFrameModel(),
                            host->tracksModel(),
                            timeline_panel_->dock(),
                            stitching_control_panel_,
                            export_tasks_list_.get()};
  for (const ConnectionRow& row : kConnectionRows) row.connect(c);
}

// Runs from row 13. The edit actions are refreshed in any case, while the rest needs the timeline
// panel.
void CorvanaAtelier::onKeyFrameSelection() {
  refreshEditActions();
  if (timeline_panel_ == nullptr) return;
  KeyFrameModel* keyFrames = timeline_panel_->host()->keyFrameModel();
  const bool selected = !keyFrames->selectedKeyframes().isEmpty();
  play_rate::AdjustPlayRateSession* session = timeline_panel_->host()->playRateSection().session;
  // Key frames and play-rate items are not selected together: choosing a key frame drops the
  // play-rate item. An emptied key frame selection leaves the play-rate item alone.
  if (session != nullptr && selected) session->deselectPlayRateItem();
  // With a key frame selected the preview follows the key frames and reports
  // its camera.
  if (PlayerCanvas* canvas = playerCanvas())
    if (const auto delegate = canvas->projectRenderDelegate()) delegate->SetCameraReportEnabled(selected);
}

// Opens the current file again so that the canvas picks up changed settings. It works on a copy of
// the current preview, whose paths are replaced by those of the source group when there is one.
// Without an application or a file name it does nothing.
void CorvanaAtelier::reloadPreview() {
  const AtelierApplication* app = AtelierApplication::instance();
  if (app == nullptr) return;
  const PreviewFilePath current = app->currentPreview();
  if (current.name.isEmpty()) return;
  PreviewFilePath preview = current;
  if (const auto group = app->sourceGroupManager()->getSourceGroup(current.name)) preview.paths = group->paths();
  const auto metadata = MetadataCache::instance().getMetadata(current.firstPath().isEmpty() ? current.name : current.firstPath(), true);
  // Missing metadata counts as not being a video, so the file is still handed to the canvas.
  if (PlayerCanvas* canvas = playerCanvas()) canvas->SetPreviewPath(preview, metadata != nullptr && metadata->IsVideo());
  if (timeline_panel_ != nullptr) timeline_panel_->host()->keyFrameModel()->clearSelected();
}

// Without an application the mode counts as 0. Mode 0 asks the metadata whether preview is
// allowed; any other mode, 1 for instance, asks whether reframing is. Without metadata the
// stitching panel is disabled in every mode.
void CorvanaAtelier::onPreviewerModeChanged() {
  const AtelierApplication* app = AtelierApplication::instance();
  const int mode = app != nullptr ? app->previewerMode() : 0;
  if (timeline_panel_ != nullptr) timeline_panel_->applyPreviewerMode(mode);
  const auto metadata = currentMetadata();
  const bool allowed =
      metadata != nullptr && (mode == 0 ? metadata->AllowsPreviewMode() : metadata->AllowsReframingMode());
  if (stitching_control_panel_ != nullptr) stitching_control_panel_->setEnabled(allowed);
  refreshEditActions();
}

// Locks the window until onPreparationEnded or the error row 47 opens it again. The marketing page
// is shown only when each condition holds, and after it has been shown the application's flag
// keeps it from coming back until something sets that flag again.
void CorvanaAtelier::onPreparationStarted() {
  showBusyOverlay();
  setEnabled(false);
  AtelierApplication* app = AtelierApplication::instance();
  const auto metadata = currentMetadata();
  if (app == nullptr || metadata == nullptr || !metadata->IsVideo() || metadata->SourceKind() != 1 ||
      metadata->IsBulletTime() || !WorkspaceSettings::instance().showPluginMarketingDialog() ||
      !app->pluginMarketingAllowed())
    return;
  // The page covers the player: the file starts playing once it closes.
  QPointer<PlayerCanvas> canvas = playerCanvas();
  if (canvas) canvas->holdStartOfPlayback(true);
  auto* dialog = new PluginMarketingDialog(this);
  plugin_page_open_ = true;
  // The preview can finish preparing while this call blocks. onPreparationEnded then runs inside
  // it, sees plugin_page_open_ and leaves its introduction for the end of this method.
  dialog->exec();
  plugin_page_open_ = false;
  dialog->deleteLater();
  if (canvas) canvas->holdStartOfPlayback(false);
  app->setPluginMarketingAllowed(false);
  if (introduction_waiting_) showAutoFramingIntroduction();
}

// Unlocks the window in the reverse order of onPreparationStarted, then decides on the
// introduction, which needs a video that supports it and a setting that still asks for it.
void CorvanaAtelier::onPreparationEnded() {
  hideBusyOverlay();
  setEnabled(true);
  if (footage_list_panel_ != nullptr) footage_list_panel_->focusFootageList();
  const auto metadata = currentMetadata();
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  if (metadata == nullptr || !metadata->IsVideo() || !metadata->SupportsScenepick() || !settings.introduceFarsight())
    return;
  // Switched off before the callout appears, so it is offered once even if this method runs again
  // while the page is still open.
  settings.setIntroduceFarsight(false);
  // Two introductions never cover each other: the callout follows the page.
  if (plugin_page_open_)
    introduction_waiting_ = true;
  else
    showAutoFramingIntroduction();
}

void CorvanaAtelier::showAutoFramingIntroduction() {
  introduction_waiting_ = false;
  (new IntroductionWidget(this))->show();
}

// Every way to refuse the close comes before the threads are stopped and the settings are written,
// so a window that stays open keeps its services. The termination flag is read once at the start,
// since it holds only during the close call, and all steps then follow the same answer.
void CorvanaAtelier::closeEvent(QCloseEvent* event) {
  // Closed by a termination signal, the window asks nothing: each question
  // takes the answer that ends the program, and the log says what it cost.
  const bool terminating = closingOnTerminationSignal();
  if (AnalysisTaskManager::instance().hasUnfinishedTask()) {
    if (!terminating &&
        !askToAbort(this, tr("The project has an unfinished Auto Framing analysis task.\nDo you want to abort?"))) {
      event->ignore();
      return;
    }
    if (terminating) LLOG(WARNING) << "termination signal: the Auto Framing analysis is aborted";
    AnalysisTaskManager::instance().abortAllTasks();
  }
  if (!running_exports_.empty()) {
    if (!terminating && !askToAbort(this, tr("The project has incomplete running task.\nDo you want to abort?"))) {
      event->ignore();
      return;
    }
    // A cancelled exporter is waited for in steps of 500 ms with no upper limit, so no export
    // thread is left running once the loop is through. Entries without an exporter are skipped.
    for (const auto& [destination, exporter] : running_exports_) {
      if (exporter == nullptr) continue;
      exporter->cancel();
      // The export thread may wait on a call it queued to this thread (the
      // software-encoder restart, which with the cancel set ends it): those
      // calls are delivered between the waits, or the close would hang.
      while (!exporter->wait(500)) QCoreApplication::sendPostedEvents(exporter, QEvent::MetaCall);
      // The rest of the loop is only for a close by signal: it clears leftover partial files and
      // says in the log that they were removed only if none is found afterwards.
      if (!terminating) continue;
      // The export removed its partial file as it stopped.
      const std::string path = destination.toLocal8Bit().toStdString();
      knife::RemoveStaleAsides(path);
      LLOG(WARNING) << "termination signal: the running export of " << path << " is cancelled"
                    << (knife::AsidesOf(path).empty() ? " and its partial file removed" : "");
    }
  }
  if (terminating)
    for (const auto& param : pending_exports_)
      if (param && !param->withdrawn)
        LLOG(WARNING) << "termination signal: the waiting export of " << param->destFile.toLocal8Bit().constData()
                      << " is not started";
  // By signal, the project is saved without a question and the close goes on even if that fails.
  // Otherwise saveBeforeClosing decides, and false from it means the user cancelled, so the window
  // stays. An unmodified project skips both branches.
  if (isWindowModified() && terminating) {
    saveAtTermination();
  } else if (isWindowModified() && !saveBeforeClosing()) {
    event->ignore();
    return;
  }
  // The close can no longer be refused from here on. Background work ends first, so that nothing
  // reports to a window on its way out.
  stopThumbnailThread();
  if (timeline_panel_ != nullptr) emit timeline_panel_->switchThumbnailBackground(false);
  if (platform_info_ != nullptr && platform_info_->isRunning()) stopPlatformThread();
  if (update_checker_ != nullptr) update_checker_->endChecks();
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  auto properties = makeEventProperties();
  properties->addProperty("#duration", AnalyticsSession::instance().secondsSinceAppStart());
  properties->addProperty("export_hardware_decoding", settings.hardwareDecodingExport());
  properties->addProperty("export_hardware_encoding", settings.hardwareEncodingExport());
  properties->addProperty("player_hardware_decoding", settings.hardwareDecodingPreview());
  properties->addProperty("export_concurrent_tasks", settings.maxExporterThread());
  properties->addProperty("accessory_auto_detection", settings.accessoryAutoDetection());
  properties->addProperty("image_processing_accel_type", settings.imageProcessingAccelType());
  properties->addProperty("enable_msaa", settings.enableMsaa());
  properties->addProperty("enable_CUDA", settings.cudaAccel());
  EventTracker::instance().trackWithProperties(properties, kCloseAppEvent);
  // Both values are read back by the constructor at the next start. The 0 given to saveState is
  // the version number restoreState has to be called with.
  settings.setGeometry(saveGeometry());
  settings.setWindowState(saveState(0));
  // The constructor switches hardware decoding and encoding on for settings older than 3.4.0.
  // Storing 3.5.1 ends that, so what the user chooses afterwards survives the next start.
  settings.setVersion(QStringLiteral("3.5.1"));
  settings.sync();
  event->accept();
  // Ends the application's event loop explicitly, which makes exit_code_ the result of the run.
  QCoreApplication::exit(exit_code_);
}

// Waits without a limit. Callers have already waited 500 ms, which is what the log line says, so a
// new caller has to do the same or the message would be untrue. A null or finished thread returns
// at once.
void CorvanaAtelier::waitForThreadEnd(QThread* thread, const char* name) {
  if (thread == nullptr || !thread->isRunning()) return;
  // Left running it would go on into a destroyed window.
  LLOG(WARNING) << name << " still running after 500 ms; waiting for it to end";
  thread->wait();
}

// The result tells only whether the service ended within 500 ms. In both cases the thread has
// ended when this returns, because the slow case waits on. A service that was not running counts
// as success.
bool CorvanaAtelier::stopThumbnailThread() {
  AsyncThumbnailService& service = AsyncThumbnailService::instance();
  if (!service.isRunning()) return true;
  // Cuts the service's signals to every receiver before it is stopped, so a thumbnail finished in
  // the meantime is not delivered through them.
  service.disconnect();
  service.stop();
  const bool ended = service.wait(500);
  if (!ended) waitForThreadEnd(&service, "thumbnail service thread");
  return ended;
}

// The caller has to make sure that platform_info_ is not null, as closeEvent and the destructor
// do. The exit call only asks the thread's event loop to end; the waits after it make sure that
// the thread has.
void CorvanaAtelier::stopPlatformThread() {
  platform_info_->exit(0);
  if (!platform_info_->wait(500)) waitForThreadEnd(platform_info_, "platform information thread");
}

void CorvanaAtelier::dragEnterEvent(QDragEnterEvent* event) {
  // In seekline mode the drag is refused as it enters the window, so no drop can follow. Outside
  // it the action the source proposes is taken.
  if (seekline_mode_) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
}

QString CorvanaAtelier::productTitle() { return QStringLiteral("Corvana Atelier 2020"); }

// Returns a reference to the stored pointer and not a copy, which is how setInstance can assign
// through it. The slot starts out null and does not own the window.
CorvanaAtelier*& CorvanaAtelier::instance() {
  static CorvanaAtelier* window = nullptr;
  return window;
}

void CorvanaAtelier::setInstance(CorvanaAtelier* window) { instance() = window; }

// Static, so that code without a window pointer can commit. With no window in the slot the change
// is not saved here. When asked to, it sets the title from the current preview's name before
// saving, and an empty name gives the bare product title.
void CorvanaAtelier::commitProjectChange(bool updateTitle) {
  CorvanaAtelier* window = instance();
  if (window == nullptr) return;
  if (updateTitle) {
    const AtelierApplication* app = AtelierApplication::instance();
    window->UpdateWindowTitle(app != nullptr ? app->currentPreview().name : QString());
  }
  window->OnSaveChanges();
}

// Returns true whatever happens, including when there is no window or the save fails, so the
// result says nothing about the file. Code that has to know uses saveCurrentProject.
bool CorvanaAtelier::saveIfModified() {
  if (CorvanaAtelier* window = instance(); window != nullptr && window->isWindowModified()) window->OnSaveChanges();
  return true;
}

// Falls back to the default transform when there is no window or no canvas, so callers need no
// check of their own.
CameraTransform CorvanaAtelier::currentCameraTransform() {
  const CorvanaAtelier* window = instance();
  const PlayerCanvas* canvas = window != nullptr ? window->playerCanvas() : nullptr;
  return canvas != nullptr ? canvas->currentCameraTransform() : defaultCameraTransform();
}

PlayerWidget* CorvanaAtelier::playerWidget() const { return player_widget_.data(); }

TimelinePanel* CorvanaAtelier::timelinePanel() const { return timeline_panel_.data(); }

FootageListPanel* CorvanaAtelier::footageListPanel() const { return footage_list_panel_.data(); }

StitchingControlPanel* CorvanaAtelier::stitchingControlPanel() const { return stitching_control_panel_.data(); }

SemiTransparentOverlay* CorvanaAtelier::busyOverlay() const { return busy_overlay_.data(); }

// Can be null, so callers such as reloadPreview and onKeyFrameSelection test the result before
// they use it.
PlayerCanvas* CorvanaAtelier::playerCanvas() const { return player_canvas_.data(); }

void CorvanaAtelier::setPlayerCanvas(PlayerCanvas* canvas) { player_canvas_ = canvas; }

void CorvanaAtelier::showBusyOverlay() {
  busy_ = true;
  QWidget* covered = player_widget_ != nullptr ? static_cast<QWidget*>(player_widget_.data()) : this;
  // The overlay is made at the first call and then kept, so the widget it covers is settled then:
  // the player if it exists, otherwise the whole window.
  if (busy_overlay_ == nullptr) {
    busy_overlay_ = new SemiTransparentOverlay(covered);
    busy_overlay_->resize(covered->size());
  }
  busy_overlay_->showOverlay();
  // The panels around the player are disabled one by one, because the overlay covers only the
  // player. The casts give the three different types one common type for the list.
  for (QWidget* panel : {static_cast<QWidget*>(stitching_control_panel_), static_cast<QWidget*>(footage_list_panel_),
                         static_cast<QWidget*>(timeline_panel_)})
    if (panel != nullptr) panel->setEnabled(false);
}

void CorvanaAtelier::hideBusyOverlay() {
  busy_ = false;
  // Without an overlay showBusyOverlay has never run, so there are no panels to enable again. The
  // busy flag is cleared before this test and falls in either case.
  if (busy_overlay_ == nullptr) return;
  busy_overlay_->hideOverlay();
  for (QWidget* panel : {static_cast<QWidget*>(stitching_control_panel_), static_cast<QWidget*>(footage_list_panel_),
                         static_cast<QWidget*>(timeline_panel_)})
    if (panel != nullptr) panel->setEnabled(true);
  // Disabling the panel took the keyboard focus from its list, so the focus is given back here.
  if (footage_list_panel_ != nullptr) footage_list_panel_->focusFootageList();
}

// The toast helpers are static and go through the slot: without a window no toast appears. Each
// one stays for 2000 ms.
void CorvanaAtelier::showPlayRateToast() {
  if (CorvanaAtelier* window = instance())
    window->ShowToast(QObject::tr("Due to the difference of computer performance, the play rate may not reach the "
                                  "rate set. It will take effect after exporting."),
                      2000);
}

void CorvanaAtelier::showAiRawToast() {
  if (CorvanaAtelier* window = instance()) window->ShowToast(QObject::tr("AI Raw turned on."), 2000);
}

void CorvanaAtelier::showMotionBlurToast() {
  if (CorvanaAtelier* window = instance())
    window->ShowToast(
        QObject::tr("Motion blur turned on. Only support high play rate and will take effect after exported."), 2000);
}

// Drops the result of the save. The closing paths call saveCurrentProject directly, because they
// have to know whether it worked.
void CorvanaAtelier::OnSaveChanges() { saveCurrentProject(); }

// True means that nothing is left to save, which includes having no active file; otherwise closing
// such a window would ask for retries that cannot help. A file without a source group counts as a
// failed save.
bool CorvanaAtelier::saveCurrentProject() {
  const AtelierApplication* app = AtelierApplication::instance();
  const QString path = app != nullptr ? app->currentPreview().name : QString();
  if (path.isEmpty()) {
    LLOG(WARNING) << "No active asset in player.";
    return true;
  }
  // The application needs no test here: a path that is not empty can only have come from an
  // existing one.
  const std::shared_ptr<SourceGroup> group = app->sourceGroupManager()->getSourceGroup(path);
  if (group != nullptr && group->saveProjectSettings()) {
    statusBar()->showMessage(tr("%1 saved").arg(path), 2000);
    UpdateWindowTitle(path);
    return true;
  }
  statusBar()->showMessage(tr("Failed to save project for %1").arg(path), 2000);
  return false;
}

// Tries once and never asks, since nobody may be there to answer. A failure is only logged, with
// the name of the file, and the close goes on.
void CorvanaAtelier::saveAtTermination() {
  if (saveCurrentProject()) return;
  const AtelierApplication* app = AtelierApplication::instance();
  const QString path = app != nullptr ? app->currentPreview().name : QString();
  LLOG(WARNING) << "termination signal: the changes to " << path.toLocal8Bit().constData()
                << " could not be saved; closing without them";
}

// Repeats the save until it works or the user gives up. Retry goes round the loop again, closing
// without saving returns true although nothing was written, and Cancel returns false, which makes
// closeEvent keep the window open.
bool CorvanaAtelier::saveBeforeClosing() {
  while (!saveCurrentProject()) {
    const AtelierApplication* app = AtelierApplication::instance();
    const QString path = app != nullptr ? app->currentPreview().name : QString();
    CustomMessageBox box(this);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QCoreApplication::applicationName());
    box.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.setWindowModality(Qt::WindowModal);
    box.setText(tr("The changes to %1 could not be saved.\nDo you want to try again?").arg(path));
    QPushButton* retry = box.addButton(tr("Retry"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(tr("Close without saving"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(retry);
    // Escape and the box's close button count as Cancel, so dismissing the box never discards
    // changes.
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == discard) {
      LLOG(WARNING) << "closing without saving the project of " << path.toLocal8Bit().constData();
      return true;
    }
    if (box.clickedButton() != retry) return false;
  }
  return true;
}

void CorvanaAtelier::UpdateWindowTitle(const QString& name) {
  // For a file named clip the title reads "clip - Corvana Atelier 2020". Both values go into a
  // single arg call, which fills the places in one pass, so a file name that itself contains %2 is
  // left as it is.
  setWindowTitle(name.isEmpty() ? productTitle() : QStringLiteral("%1 - %2").arg(name, productTitle()));
}

// Each call makes a new toast with the window as its parent, so one still on the screen is not
// reused, and any that remain go with the window.
void CorvanaAtelier::ShowToast(const QString& text, int durationMs) {
  (new ToastWidget(this))->showText(text, durationMs);
}

}  // namespace atelier
