// The application object: shared user-interface state and toast requests.
#include "app/atelier_application.h"

#include <QFileOpenEvent>
#include <QUrl>

#include "knifebase/MemoryRelease.h"
#include "meta_data/metadata_cache.h"
#include "models/analytics/event_tracker.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/stitching_prefs.h"
#include "utilities/helpers.h"
#include "utilities/opencv_threads.h"
#include "widgets/widget_resources.h"

namespace atelier {

AtelierApplication::AtelierApplication(int& argc, char** argv)
    : QApplication(argc, argv), source_groups_(std::make_shared<SourceGroupManager>()) {
  // Freed frames of previews and exports go back to the system.
  knife::KeepLargeBlocksReturnable();
  // OpenCV's loops, before any thread runs one.
  util::installOpenCvThreads();
  // The windows' icons, for every widget that names one.
  initWidgetResources();
  // The usage events' file properties: the footage now previewed and the
  // registry of source groups.
  AnalyticsSession::instance().setFootageSources([this] { return current_preview_.name; },
                                                 [this] { return source_groups_; });
}

AtelierApplication::~AtelierApplication() { AnalyticsSession::instance().setFootageSources({}, {}); }

AtelierApplication* AtelierApplication::instance() {
  return qobject_cast<AtelierApplication*>(QCoreApplication::instance());
}

bool AtelierApplication::event(QEvent* event) {
  if (event->type() == QEvent::FileOpen) {
    const auto* open = static_cast<QFileOpenEvent*>(event);
    emit prepareOpenFile(open->url().toLocalFile());
  }
  return QApplication::event(event);
}

void AtelierApplication::showToast(const ToastRequest& request) {
  if (request.kind != 0) return;
  QWidget* window = main_window_.data();
  // Before the window is registered a toast has no receiver.
  if (window == nullptr) return;
  QCoreApplication::postEvent(window, new ToastRequestEvent(request.text, request.durationMs), Qt::NormalEventPriority);
}

void AtelierApplication::setCurrentPreview(const PreviewFilePath& preview) {
  // Only this (GUI) thread writes the current preview; it reads it without
  // the lock.
  if (preview == current_preview_) return;
  // The listeners and callbacks were registered for the item being left.
  if (const std::shared_ptr<ProjectSettings> project = currentProjectSettings()) {
    if (const std::shared_ptr<StitchingPrefs> prefs = project->stitchingPrefs()) prefs->removeAllListeners();
  }
  if (!current_preview_.paths.isEmpty()) {
    if (const auto metadata = MetadataCache::instance().getMetadata(current_preview_.paths.first(), true))
      metadata->ClearOffsetChangedCallbacks();
  }
  {
    std::lock_guard<std::mutex> lock(preview_mutex_);
    current_preview_ = preview;
  }
  copied_key_frame_.clear();
  selected_key_frames_.clear();
}

PreviewFilePath AtelierApplication::currentPreview() const {
  std::lock_guard<std::mutex> lock(preview_mutex_);
  return current_preview_;
}

std::shared_ptr<SourceGroup> AtelierApplication::currentSourceGroup() const {
  QString name;
  {
    std::lock_guard<std::mutex> lock(preview_mutex_);
    name = current_preview_.name;
  }
  if (name.isEmpty()) return nullptr;
  return source_groups_->getSourceGroup(name);
}

std::shared_ptr<ProjectSettings> AtelierApplication::currentProjectSettings() const {
  const std::shared_ptr<SourceGroup> group = currentSourceGroup();
  return group ? group->projectSettings() : nullptr;
}

void AtelierApplication::setSelectedKeyFrames(const QSet<QString>& names) {
  selected_key_frames_ = names;
  emit selectedKeyFramesChanged();
}

QByteArray AtelierApplication::hostId() {
  if (host_id_.isEmpty()) host_id_ = util::Helpers::getHostId().toLocal8Bit();
  return host_id_;
}

}  // namespace atelier
