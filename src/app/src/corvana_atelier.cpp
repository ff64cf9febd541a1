// The main window: the window slot, project-change commits, title and toasts.
#include "app/corvana_atelier.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QHBoxLayout>

#include "app/atelier_application.h"
#include "app/custom_event_handler.h"
#include "app/main_window_form.h"
#include "farsight/model/frame_analyzer_manager.h"
#include "models/analytics/event_tracker.h"
#include "models/workspace_settings.h"
#include "utilities/helpers.h"
#include "widgets/custom_message_box.h"
#include "widgets/player_widget.h"
#include "llog/llog.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/timeline/main_window_hooks.h"
#include "widgets/player_canvas.h"
#include "widgets/toast_widget.h"
#include "widgets/waiting_spinner_widget.h"
#include "widgets/export_tasks_list.h"
#include "docks/stitching_control_panel.h"
#include "widgets/footage/footage_list_panel.h"
#include "widgets/timeline/timeline_panel.h"

namespace atelier {
namespace {

constexpr int kCloseAppEvent = 4;

}  // namespace

CorvanaAtelier::CorvanaAtelier(QWidget* parent) : QMainWindow(parent), form_(std::make_unique<MainWindowForm>()) {
  form_->setupUi(this);
  setMinimumSize(1280, 800);
  setWindowTitle(productTitle());
  setAcceptDrops(true);
  setInstance(this);
  installEventFilter(new CustomEventHandler(this));
  if (AtelierApplication* app = AtelierApplication::instance()) app->setMainWindow(this);
  MainWindowHooks& hooks = mainWindowHooks();
  hooks.commitProjectChange = [](bool) { CorvanaAtelier::commitProjectChange(true); };
  hooks.showPlayRateToast = [] { CorvanaAtelier::showPlayRateToast(); };
  buildPanels();
  statusBar()->showMessage(tr("Ready"));
  // The saved layout; a missing or unreadable one leaves the form's.
  WorkspaceSettings& stored = WorkspaceSettings::instance();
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
}

CorvanaAtelier::~CorvanaAtelier() {
  // The slot and the hooks would otherwise point into a destroyed window.
  if (instance() == this) {
    setInstance(nullptr);
    mainWindowHooks() = MainWindowHooks{};
  }
  LLOG(INFO) << "Corvana Atelier is shutting down...";
}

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
  row->addWidget(player_widget_, 1);
  row->addWidget(stitching_control_panel_, 0);
  column->addLayout(row);
  column->addWidget(timeline_panel_, 0);
  setCentralWidget(central);
  export_tasks_list_ = std::make_unique<ExportTasksList>(this);
}

void CorvanaAtelier::closeEvent(QCloseEvent* event) {
  if (AnalysisTaskManager::instance().hasUnfinishedTask()) {
    CustomMessageBox box(this);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QCoreApplication::applicationName());
    box.setText(tr("The project has incomplete FarSight analysis task.\nDo you want to abort?"));
    QPushButton* yes = box.addButton(tr("Yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(tr("No"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    if (box.clickedButton() != yes) {
      event->ignore();
      return;
    }
    AnalysisTaskManager::instance().abortAllTasks();
  }
  if (isWindowModified()) OnSaveChanges();
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  auto properties = makeEventProperties();
  properties->addProperty("#duration", AnalyticsSession::instance().elapsedSeconds());
  properties->addProperty("export_hardware_decoding", settings.hardwareDecodingExport());
  properties->addProperty("export_hardware_encoding", settings.hardwareEncodingExport());
  properties->addProperty("player_hardware_decoding", settings.hardwareDecodingPreview());
  properties->addProperty("export_concurrent_tasks", settings.maxExporterThread());
  properties->addProperty("accessory_auto_detection", settings.accessoryAutoDetection());
  properties->addProperty("image_processing_accel_type", settings.imageProcessingAccelType());
  properties->addProperty("enable_msaa", settings.enableMsaa());
  properties->addProperty("enable_CUDA", settings.cudaAccel());
  EventTracker::instance().trackWithProperties(properties, kCloseAppEvent);
  settings.setGeometry(saveGeometry());
  settings.setWindowState(saveState(0));
  settings.setVersion(QStringLiteral("3.5.1"));
  settings.sync();
  event->accept();
  QCoreApplication::exit(exit_code_);
}

void CorvanaAtelier::dragEnterEvent(QDragEnterEvent* event) {
  if (seekline_mode_) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
}

QString CorvanaAtelier::productTitle() { return QStringLiteral("Corvana Atelier 2020"); }

CorvanaAtelier*& CorvanaAtelier::instance() {
  static CorvanaAtelier* window = nullptr;
  return window;
}

void CorvanaAtelier::setInstance(CorvanaAtelier* window) { instance() = window; }

void CorvanaAtelier::commitProjectChange(bool updateTitle) {
  CorvanaAtelier* window = instance();
  if (window == nullptr) return;
  if (updateTitle) {
    const AtelierApplication* app = AtelierApplication::instance();
    window->UpdateWindowTitle(app != nullptr ? app->currentPreview().name : QString());
  }
  window->OnSaveChanges();
}

bool CorvanaAtelier::saveIfModified() {
  if (CorvanaAtelier* window = instance(); window != nullptr && window->isWindowModified()) window->OnSaveChanges();
  return true;
}

CameraTransform CorvanaAtelier::currentCameraTransform() {
  const CorvanaAtelier* window = instance();
  const PlayerCanvas* canvas = window != nullptr ? window->playerCanvas() : nullptr;
  return canvas != nullptr ? canvas->currentCameraTransform() : defaultCameraTransform();
}

PlayerWidget* CorvanaAtelier::playerWidget() const { return player_widget_.data(); }

PlayerCanvas* CorvanaAtelier::playerCanvas() const { return player_canvas_.data(); }

void CorvanaAtelier::setPlayerCanvas(PlayerCanvas* canvas) { player_canvas_ = canvas; }

void CorvanaAtelier::showBusyOverlay() {
  busy_ = true;
  QWidget* covered = centralWidget() != nullptr ? centralWidget() : this;
  if (busy_overlay_ == nullptr) busy_overlay_ = new SemiTransparentOverlay(covered);
  busy_overlay_->resize(covered->size());
  busy_overlay_->showOverlay();
}

void CorvanaAtelier::hideBusyOverlay() {
  busy_ = false;
  if (busy_overlay_ != nullptr) busy_overlay_->hideOverlay();
}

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

void CorvanaAtelier::OnSaveChanges() {
  const AtelierApplication* app = AtelierApplication::instance();
  const QString path = app != nullptr ? app->currentPreview().name : QString();
  if (path.isEmpty()) {
    LLOG(WARNING) << "No active asset in player.";
    return;
  }
  const std::shared_ptr<SourceGroup> group = app->sourceGroupManager()->getSourceGroup(path);
  if (group != nullptr && group->saveProjectSettings()) {
    statusBar()->showMessage(tr("%1 saved").arg(path), 2000);
    UpdateWindowTitle(path);
  } else {
    statusBar()->showMessage(tr("Failed to save project for %1").arg(path), 2000);
  }
}

void CorvanaAtelier::UpdateWindowTitle(const QString& name) {
  setWindowTitle(name.isEmpty() ? productTitle() : QStringLiteral("%1 - %2").arg(name, productTitle()));
}

void CorvanaAtelier::ShowToast(const QString& text, int durationMs) {
  (new ToastWidget(this))->showText(text, durationMs);
}

}  // namespace atelier
