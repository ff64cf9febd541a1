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

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <memory>

#include "models/timeline/camera_transform.h"

namespace atelier {

class MainWindowForm;
class PlayerCanvas;
class PlayerWidget;
class SemiTransparentOverlay;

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
  void OnEnterSeekline() { seekline_mode_ = true; }
  void OnExitSeekline() { seekline_mode_ = false; }

 protected:
  // An unfinished auto-framing analysis asks first (No keeps the window);
  // then the project is saved when modified, "close_app" is recorded, the
  // geometry, state and version are stored, and the event loop ends with
  // the exit code.
  void closeEvent(QCloseEvent* event) override;
  // Refused in Seekline mode.
  void dragEnterEvent(QDragEnterEvent* event) override;

 private:
  std::unique_ptr<MainWindowForm> form_;
  QPointer<PlayerWidget> player_widget_;
  int exit_code_ = 0;
  bool seekline_mode_ = false;
  QPointer<PlayerCanvas> player_canvas_;
  SemiTransparentOverlay* busy_overlay_ = nullptr;
  bool busy_ = false;
};

}  // namespace atelier
