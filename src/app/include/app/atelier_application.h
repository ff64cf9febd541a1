// atelier::AtelierApplication: the program's QApplication and the holder of
// the state the whole user interface shares: the main window, the footage
// item now previewed (and through its source group the project being
// edited), the selected and copied key frames, the previewer mode, the
// footage list's preview type and filter, two once-per-run dialog flags,
// the registry of source groups and the cached host identifier.
//
// Everything but showToast runs on the GUI thread; the current preview, its
// source group and its project are read from the live preview's render
// thread as well, so the current preview is swapped under a lock.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <memory>
#include <mutex>

#include "app/custom_events.h"
#include "models/preview_file_path.h"

namespace atelier {

class ProjectSettings;
class SourceGroup;
class SourceGroupManager;

class AtelierApplication : public QApplication {
  Q_OBJECT

 public:
  AtelierApplication(int& argc, char** argv);
  ~AtelierApplication() override;

  // The running application object (null when the QApplication is another).
  static AtelierApplication* instance();

  // Posts a toast request of kind 0 to the main window (from any thread);
  // other kinds, and requests while no window is registered, are dropped.
  void showToast(const ToastRequest& request);

  // Opens another footage item: the same one (source path, clip, times and
  // type) changes nothing; another one drops the old project's stitching
  // listeners and the old file's offset callbacks, then clears the copied
  // and selected key frames.
  void setCurrentPreview(const PreviewFilePath& preview);
  PreviewFilePath currentPreview() const;
  // The registry's group of the current preview's source path (empty when
  // nothing is previewed or the path is not registered).
  std::shared_ptr<SourceGroup> currentSourceGroup() const;
  // The project being edited: the current source group's document, or empty.
  std::shared_ptr<ProjectSettings> currentProjectSettings() const;

  // Replaces the selection and asks the window to refresh its key-frame
  // actions (selectedKeyFramesChanged).
  void setSelectedKeyFrames(const QSet<QString>& names);
  const QSet<QString>& selectedKeyFrames() const { return selected_key_frames_; }
  const QString& copiedKeyFrame() const { return copied_key_frame_; }
  void setCopiedKeyFrame(const QString& name) { copied_key_frame_ = name; }
  int previewerMode() const { return previewer_mode_; }
  void setPreviewerMode(int mode) { previewer_mode_ = mode; }
  int currentPreviewType() const { return current_preview_type_; }
  void setCurrentPreviewType(int type) { current_preview_type_ = type; }
  int currentFootageFilter() const { return current_footage_filter_; }
  void setCurrentFootageFilter(int filter) { current_footage_filter_ = filter; }
  QWidget* mainWindow() const { return main_window_; }
  void setMainWindow(QWidget* window) { main_window_ = window; }
  bool pluginMarketingAllowed() const { return plugin_marketing_allowed_; }
  void setPluginMarketingAllowed(bool allowed) { plugin_marketing_allowed_ = allowed; }
  bool hardwareDecodingErrorDialogAllowed() const { return hardware_decoding_error_dialog_allowed_; }
  void setHardwareDecodingErrorDialogAllowed(bool allowed) { hardware_decoding_error_dialog_allowed_ = allowed; }
  std::shared_ptr<SourceGroupManager> sourceGroupManager() const { return source_groups_; }
  // The host identifier in the local 8-bit encoding, read once.
  QByteArray hostId();

 signals:
  // A file the system asked the program to open (QEvent::FileOpen).
  void prepareOpenFile(QString filePath);
  // The selected key frames changed; the window refreshes its edit actions.
  void selectedKeyFramesChanged();

 protected:
  bool event(QEvent* event) override;

 private:
  QPointer<QWidget> main_window_;
  mutable std::mutex preview_mutex_;
  PreviewFilePath current_preview_;
  QSet<QString> selected_key_frames_;
  QString copied_key_frame_;
  int previewer_mode_ = 0;
  std::shared_ptr<SourceGroupManager> source_groups_;
  int current_preview_type_ = 0;
  int current_footage_filter_ = 0;
  bool plugin_marketing_allowed_ = true;
  bool hardware_decoding_error_dialog_allowed_ = true;
  QByteArray host_id_;
};

}  // namespace atelier
