// The main window's key-frame, trim, snapshot and Seekline commands. Each
// checks its preconditions, refuses with the row of its refusal table, and
// otherwise asks the timeline's models for the change. Every edit is saved
// at once through the window's commit; a key frame added or moved goes on
// the window's undo stack (the key-frame model pushes it), a deletion or
// clearing empties that stack, and trims are not put on it.
#include "app/corvana_atelier.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>
#include <QTimer>
#include <cmath>
#include <iterator>
#include <string_view>

#include "app/atelier_application.h"
#include "app/edit_command_refusals.h"
#include "app/main_window_form.h"
#include "llog/llog.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "models/analytics/event_tracker.h"
#include "models/analytics/track_event.h"
#include "models/farsight_settings.h"
#include "models/project_settings.h"
#include "models/timeline/key_frame_track.h"
#include "models/workspace_settings.h"
#include "project/rendering/preview_screenshot.h"
#include "seekline/seekline_area.h"
#include "utilities/path_resolver.h"
#include "widgets/custom_message_box.h"
#include "widgets/player_canvas.h"
#include "widgets/player_tool_bar.h"
#include "widgets/player_widget.h"
#include "widgets/timeline/adjust_play_rate_session.h"
#include "widgets/timeline/key_frame_model.h"
#include "widgets/timeline/timeline_panel.h"
#include "widgets/timeline/timeline_quick_widget.h"
#include "widgets/timeline/timeline_tracks_model.h"

namespace atelier {
namespace {

// How long a snapshot waits for the preview's picture before it is told as
// failed.
constexpr int kSnapshotAnswerMs = 60000;
constexpr int kToastMs = 2000;
// A failure names the file and its cause: longer to read.
constexpr int kSnapshotFailureToastMs = 6000;

// The usage event of a name in the tracker's table.
constexpr int trackEvent(std::string_view name) {
  constexpr std::string_view names[] = {
#define ATELIER_EDIT_EVENT_NAME(text) text,
      ATELIER_TRACK_EVENT_NAMES(ATELIER_EDIT_EVENT_NAME)
#undef ATELIER_EDIT_EVENT_NAME
  };
  for (std::size_t i = 0; i < std::size(names); ++i)
    if (names[i] == name) return static_cast<int>(i);
  return -1;
}

void recordForCurrentFile(int event) {
  EventTracker::instance().trackWithProperties(AnalyticsSession::instance().currentFileProperties(), event);
}

void recordForCurrentFile(int event, const std::string& key, float value) {
  auto data = makeEventProperties();
  data->addProperty(key, value);
  EventTracker::instance().trackWithPropertiesAndData(data, AnalyticsSession::instance().currentFileProperties(),
                                                      event);
}

AtelierApplication* app() { return AtelierApplication::instance(); }

std::shared_ptr<ProjectSettings> currentProject() { return app() ? app()->currentProjectSettings() : nullptr; }

QString currentSource() { return app() ? app()->currentPreview().name : QString(); }

// t lies in an area when it is between its two ends on the project's
// timeline, both included.
bool inSeeklineArea(const ProjectSettings& project, int64_t t) {
  const auto track = project.seeklineAreaTrack();
  if (!track) return false;
  for (const auto& area : track->areas())
    if (area->mapped_start_time <= t && t <= area->mapped_end_time) return true;
  return false;
}

int userKeyFrameCount(const KeyFrameTrack& track) {
  int count = 0;
  for (const auto& keyFrame : track.keyFrames())
    if (keyFrame->id != KeyFrameTrack::kReservedId) ++count;
  return count;
}

// Seconds of the timeline's trims back to whole milliseconds: the trims are
// whole milliseconds divided by 1000, which the nearest whole number gives
// back exactly (a cut-off would lose one for times such as 1.001 s).
int64_t trimMs(double seconds) { return std::llround(seconds * 1000.0); }

void refuseEdit(CorvanaAtelier& window, EditRefusal refusal) {
  const EditRefusalRow& row = editRefusal(refusal);
  const QString text = QCoreApplication::translate(kEditRefusalContext, row.text);
  if (row.shown == EditRefusalShown::kToast)
    window.ShowToast(text, kToastMs);
  else
    CustomMessageBox::warning(&window, QCoreApplication::applicationName(), text, CustomMessageBox::Ok);
}

// The timeline's key-frame model while it edits a project.
KeyFrameModel* editedKeyFrameModel(const CorvanaAtelier& window) {
  TimelinePanel* panel = window.timelinePanel();
  if (panel == nullptr || panel->host() == nullptr) return nullptr;
  KeyFrameModel* model = panel->host()->keyFrameModel();
  return model != nullptr && model->projectSettings() != nullptr ? model : nullptr;
}

// A playing player is paused with its play button first; -1 without one.
int64_t pausedPlayerTime(const CorvanaAtelier& window) {
  PlayerCanvas* canvas = window.playerCanvas();
  if (canvas == nullptr) return -1;
  if (canvas->isPlaying() && window.playerWidget() != nullptr) window.playerWidget()->toolBar()->clickPlay();
  return canvas->getCurrentTimeInMs();
}

// Both delete commands, outside previewer mode 0.
void deleteSelectedKeyFrames(CorvanaAtelier& window) {
  KeyFrameModel* model = editedKeyFrameModel(window);
  if (model == nullptr || app() == nullptr || app()->previewerMode() == 0) return;
  const QSet<QString> names = model->selectedKeyframes();
  if (names.isEmpty()) return refuseEdit(window, EditRefusal::kDeleteNothingSelected);
  if (names.begin()->contains('-')) return refuseEdit(window, EditRefusal::kDeleteTransition);
  // The model records "delete_keyframe" and commits (title and save).
  model->deleteSelected();
}

void jumpToTrim(const CorvanaAtelier& window, bool start) {
  if (KeyFrameModel* model = editedKeyFrameModel(window)) model->clearSelected();
  PlayerCanvas* canvas = window.playerCanvas();
  if (app() == nullptr || canvas == nullptr) return;
  const auto project = currentProject();
  int64_t target = 0;
  if (app()->currentPreviewType() != PlayerPreviewType::kSingleFile) {
    const auto farsight = project ? project->farsightSettings() : nullptr;
    if (const auto config = farsight ? farsight->getClipConfig(app()->currentPreview().clipId) : nullptr)
      target = start ? config->trim_start : config->trim_end;
  } else {
    if (!project) return;
    target = start ? project->playedTrimStart() : project->playedTrimEnd();
  }
  canvas->OnSeekPlayer(target);
  recordForCurrentFile(trackEvent(start ? "jump_trimin" : "jump_trimout"));
}

void markTrim(CorvanaAtelier& window, bool start) {
  TimelineQuickWidget* host = window.timelinePanel() != nullptr ? window.timelinePanel()->host() : nullptr;
  if (host == nullptr || host->keyFrameModel() == nullptr || host->tracksModel() == nullptr) return;
  if (window.playerCanvas() == nullptr) return;
  const int64_t t = window.playerCanvas()->getCurrentTimeInMs();
  // No player time (nothing prepared): no trim point to take.
  if (t < 0) return;
  TimelineTracksModel* tracks = host->tracksModel();
  if (start) {
    const int64_t out = trimMs(tracks->trimOut());
    if (out < t) {
      LLOG(WARNING) << "Trim end: " << out << " current: " << t;
      return refuseEdit(window, EditRefusal::kTrimCrossing);
    }
    tracks->setTrimIn(t / 1000.0);
  } else {
    const int64_t in = trimMs(tracks->trimIn());
    if (t < in) {
      LLOG(WARNING) << "Trim start: " << in << " current: " << t;
      return refuseEdit(window, EditRefusal::kTrimCrossing);
    }
    tracks->setTrimOut(t / 1000.0);
  }
  recordForCurrentFile(trackEvent(start ? "set_trimin" : "set_trimout"),
                       start ? "trim_start_timestamp" : "trim_end_timestamp", static_cast<float>(t / 1000.0));
}

}  // namespace

// --- The slots.

void CorvanaAtelier::OnCopyKeyframe() {
  KeyFrameModel* model = editedKeyFrameModel(*this);
  if (model == nullptr || app() == nullptr) return;
  const QSet<QString> names = model->selectedKeyframes();
  if (names.isEmpty()) return refuseEdit(*this, EditRefusal::kCopyNothingSelected);
  if (names.size() > 1) return refuseEdit(*this, EditRefusal::kCopySeveralSelected);
  if (names.begin()->contains('-')) return refuseEdit(*this, EditRefusal::kCopyTransition);
  app()->setCopiedKeyFrame(*names.begin());
  OnEditAboutToShow();
}

void CorvanaAtelier::OnPasteKeyframe() {
  KeyFrameModel* model = editedKeyFrameModel(*this);
  if (model == nullptr || playerCanvas() == nullptr || app() == nullptr) return;
  const int64_t t = playerCanvas()->getCurrentTimeInMs();
  if (t < 0) return;
  // The areas first, then the time point.
  if (const auto project = currentProject(); project && inSeeklineArea(*project, t))
    return refuseEdit(*this, EditRefusal::kPasteInSeeklineArea);
  if (!model->canAddKeyFrameAt(t)) return refuseEdit(*this, EditRefusal::kSameTimePoint);
  // The model commits the change: the title for the current preview, then
  // the project saved.
  model->addKeyFrameAt(t, app()->copiedKeyFrame());
}

void CorvanaAtelier::OnAddKeyFrame() {
  KeyFrameModel* model = editedKeyFrameModel(*this);
  if (model == nullptr) return;
  const int64_t t = pausedPlayerTime(*this);
  if (t < 0) return;
  // The time point first, then the areas.
  if (!model->canAddKeyFrameAt(t)) return refuseEdit(*this, EditRefusal::kSameTimePoint);
  if (const auto project = currentProject(); project && inSeeklineArea(*project, t))
    return refuseEdit(*this, EditRefusal::kAddInSeeklineArea);
  TimelineQuickWidget* view = timeline_panel_->host();
  view->setFocus(Qt::OtherFocusReason);
  model->addKeyFrameAt(t, QString());
  view->setFocus(Qt::OtherFocusReason);
}

void CorvanaAtelier::OnDelete() {
  if (timeline_panel_ == nullptr || timeline_panel_->host() == nullptr || !timeline_panel_->host()->hasFocus()) return;
  deleteSelectedKeyFrames(*this);
}

void CorvanaAtelier::OnDeleteKeyframe() { deleteSelectedKeyFrames(*this); }

void CorvanaAtelier::OnClearAllKeyframes() {
  const auto project = currentProject();
  KeyFrameModel* model = editedKeyFrameModel(*this);
  if (!project || model == nullptr) return;
  const int count = userKeyFrameCount(project->keyFrameTrack());
  if (count == 0) return refuseEdit(*this, EditRefusal::kClearNoKeyFrames);
  if (CustomMessageBox::question(this, QCoreApplication::applicationName(), tr("Are you sure to clear all keyframes?"),
                                 CustomMessageBox::Ok | CustomMessageBox::Cancel,
                                 CustomMessageBox::NoButton) == CustomMessageBox::Cancel)
    return;
  // The count cleared now: the footage's file properties (built once per
  // run) carry a "keyframes_count" of their own, from when they were built,
  // so they go first and the count, merged after them, is the one recorded.
  auto cleared = makeEventProperties();
  cleared->addProperty("keyframes_count", count);
  EventTracker::instance().trackWithPropertiesAndData(AnalyticsSession::instance().currentFileProperties(), cleared,
                                                      trackEvent("clear_all_keyframes"));
  model->clearAllKeyFrames();
  // The copied key frame is gone with the others: a later paste would
  // otherwise take the default view for it.
  if (app() != nullptr) app()->setCopiedKeyFrame(QString());
  commitProjectChange(true);
}

void CorvanaAtelier::OnResetPlayRate() {
  if (timeline_panel_ == nullptr || timeline_panel_->host() == nullptr) return;
  if (play_rate::AdjustPlayRateSession* session = timeline_panel_->host()->playRateSection().session)
    session->clearAll();
}

void CorvanaAtelier::OnJumpToTrimStart() { jumpToTrim(*this, true); }
void CorvanaAtelier::OnJumpToTrimEnd() { jumpToTrim(*this, false); }
void CorvanaAtelier::OnMarkAsTrimStart() { markTrim(*this, true); }
void CorvanaAtelier::OnMarkAsTrimEnd() { markTrim(*this, false); }

void CorvanaAtelier::OnTakeSnapshot() {
  const QString source = currentSource();
  if (source.isEmpty()) return;
  EventTracker::instance().trackWithProperties(AnalyticsSession::instance().fileProperties(source),
                                               trackEvent("take_screenshot"));
  // Proposed beside the footage, or where photos are exported when the
  // footage's folder cannot be written (a card, a read-only share).
  QString proposed = util::PathResolver::getScreenshotFilePath(source, QStringLiteral(".jpg"));
  const QFileInfo beside(QFileInfo(proposed).absolutePath());
  if (!beside.isDir() || !beside.isWritable())
    proposed = QDir(WorkspaceSettings::instance().lastFolder(FolderPurpose::PhotoExport))
                   .filePath(QFileInfo(proposed).fileName());
  const QString path = QFileDialog::getSaveFileName(this, tr("Save Screenshots"), proposed, tr("Images (*.jpg)"));
  if (path.isEmpty()) return;
  // The writer's word on this save decides what the window says (an older
  // file of the name may stay where the new one could not be written).
  pending_snapshots_.insert(path);
  if (!snapshot_results_) {
    snapshot_results_ = connect(&PreviewScreenShots::instance(), &PreviewScreenShots::finished, this,
                                &CorvanaAtelier::onSnapshotFinished, Qt::QueuedConnection);
  }
  // A request the preview drops without a word fails when nothing came.
  QTimer::singleShot(kSnapshotAnswerMs, this, [this, path] {
    if (pending_snapshots_.contains(path))
      PreviewScreenShots::instance().report(path, false, tr("the preview did not deliver the picture"));
  });
  if (playerCanvas() != nullptr)
    playerCanvas()->takeSnapshot(path);
  else
    PreviewScreenShots::instance().report(path, false, tr("nothing is previewed"));
}

void CorvanaAtelier::onSnapshotFinished(const QString& path, bool saved, const QString& cause) {
  if (!pending_snapshots_.remove(path)) return;
  if (saved) {
    ShowToast(tr("Screen shot saved successfully"), kToastMs);
    return;
  }
  const QString failed = QCoreApplication::translate(kEditRefusalContext, editRefusal(EditRefusal::kSnapshotMissing).text);
  ShowToast(failed + "\n" + tr("%1: %2").arg(QDir::toNativeSeparators(path), cause), kSnapshotFailureToastMs);
}

void CorvanaAtelier::OnEditAboutToShow() { refreshEditActions(); }

void CorvanaAtelier::OnPlayAboutToShow() {
  const auto metadata = MetadataCache::instance().getMetadata(currentSource(), true);
  const bool audio = metadata == nullptr || (metadata->IsVideo() && !metadata->IsBulletTime());
  for (const char* name : {"action_level_up", "action_level_down", "action_mute"})
    if (QAction* action = form_->action(name)) action->setEnabled(audio);
}

void CorvanaAtelier::OnEnterSeekline() {
  KeyFrameModel* model = editedKeyFrameModel(*this);
  if (model == nullptr) return;
  const int64_t t = pausedPlayerTime(*this);
  if (t < 0) return;
  if (!model->canAddKeyFrameAt(t)) return refuseEdit(*this, EditRefusal::kSeeklineOnKeyFrame);
  const auto project = currentProject();
  if (!project) return;
  if (inSeeklineArea(*project, t)) return refuseEdit(*this, EditRefusal::kSeeklineInArea);
  menuBar()->setEnabled(false);
  seekline_mode_ = true;
  emit enterSeekline();
}

void CorvanaAtelier::OnExitSeekline() {
  menuBar()->setEnabled(true);
  seekline_mode_ = false;
}

}  // namespace atelier
