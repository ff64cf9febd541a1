// The player canvas: previewers, player actions, offset calibration and the
// Seekline box.
#include "widgets/player_canvas.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <string>

#include "app/atelier_application.h"
#include "app/corvana_atelier.h"
#include "knifebase/MemoryRelease.h"
#include "llog/llog.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "models/analytics/event_tracker.h"
#include "models/farsight_settings.h"
#include "models/hdr_merge_errors.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/stitching_prefs.h"
#include "models/timeline_settings.h"
#include "models/workspace_settings.h"
#include "farsight/model/frame_analyzer_manager.h"
#include "project/rendering/farsight_clip_previewer.h"
#include "project/rendering/preview_screenshot.h"
#include "project/rendering/project_previewer.h"
#include "project/rendering/project_render_delegate.h"
#include "project/rendering/project_source.h"
#include "project/rendering/time_scale_creators.h"
#include "utilities/pool_task.h"
#include "utilities/stitching_optimizer.h"
#include "utilities/thread_end_gate.h"
#include "widgets/custom_message_box.h"
#include "widgets/rendering_widget.h"
#include "widgets/toast_widget.h"

namespace atelier {
namespace {

// Usage-event numbers the canvas records.
constexpr int kEventPreviewError = 3;
constexpr int kEventSeeklineStarted = 13;
constexpr int kEventSeeklineFinished = 14;
constexpr int kEventSeeklineCanceled = 15;
constexpr int kEventSeeklineFailed = 16;
constexpr int kEventPlayClicked = 35;

// Photos play as one 30 s picture at one frame a second.
constexpr int64_t kImageItemDuration = 30000000;

AtelierApplication* app() { return AtelierApplication::instance(); }

// Null when there is no application object or no project is open; the callers in this file test
// the result before using it.
std::shared_ptr<ProjectSettings> currentProject() {
  return app() != nullptr ? app()->currentProjectSettings() : nullptr;
}

// Long enough to read a file's path and cause.
constexpr int64_t kGroupFailureToastMs = 8000;

// The previewed file's name doubles as the key for the metadata cache and the source group
// manager, so comparing it later tells whether the same file is still shown.
QString currentFile() { return app() != nullptr ? app()->currentPreview().name : QString(); }

// An empty name yields null without asking the cache, so with nothing previewed OnSeekPlayer and
// OnOffsetReset return without acting.
std::shared_ptr<CorvaMetaData> currentMetadata() {
  const QString file = currentFile();
  return file.isEmpty() ? nullptr : MetadataCache::instance().getMetadata(file, true);
}

// The preview of a photo group draws its first member; the group's merge
// (made once and kept, as its thumbnail and export take it) judges every
// member as the export does. It runs on a pool thread, a merge taking
// seconds; a member that does not read is then named with its cause ("FILE:
// cause", the words of the group's refusal to export) in a toast, while that
// group is still the one previewed.
void tellUnreadGroupMember(PlayerCanvas* canvas) {
  // The name is read here, on the GUI thread, and carried along; the toast compares it with the
  // file shown when the merge has ended.
  const QString key = currentFile();
  const std::shared_ptr<SourceGroup> group =
      app()->sourceGroupManager() ? app()->sourceGroupManager()->getSourceGroup(key) : nullptr;
  if (!group) return;
  // The task holds the group by shared pointer, so the group outlives a change of preview during
  // the merge. The canvas is held by QPointer, which does not keep it alive and turns null when it
  // is deleted.
  util::RunOnPool([group, key, guard = QPointer<PlayerCanvas>(canvas)] {
    // The frame itself is not used: the call is made so that the merge has run before
    // processedFailure() is read.
    group->processedFrame();
    const QString failure = group->processedFailure();
    if (failure.isEmpty()) return;
    // The check and the toast are posted to the GUI thread. qApp is the context object because the
    // canvas may be gone by then, which the lambda finds out from its guard.
    QMetaObject::invokeMethod(
        qApp,
        [guard, key, failure] {
          // The kind is compared as well as the name, so the toast also stays away when the same
          // name is by now previewed as something other than a photo group.
          if (!guard || !app() || app()->currentPreview().type != PreviewKind::kPhotoGroup || currentFile() != key)
            return;
          app()->showToast(
              {0, PlayerCanvas::tr("A photo of this group does not read and is left out of its merge: %1").arg(failure),
               kGroupFailureToastMs});
        },
        Qt::QueuedConnection);
  });
}

// The auto-framing clip configuration of the current preview's clip.
std::shared_ptr<FarsightSettings::FarsightClipConfig> currentClipConfig() {
  // Null without a project or without auto-framing settings. Callers then fall back to the
  // project's duration or leave the play position where it is.
  const std::shared_ptr<ProjectSettings> project = currentProject();
  if (!project || !project->farsightSettings()) return nullptr;
  return project->farsightSettings()->getClipConfig(app()->currentPreview().clipId);
}

}  // namespace

PlayerCanvas::PlayerCanvas(QWidget* parent) : QWidget(parent), source_(std::make_shared<ProjectSource>()) {
  // Queued connections copy their arguments through the meta-type system, and playError, connected
  // queued below, carries a std::string. An unregistered type would make Qt drop such a call at
  // run time.
  qRegisterMetaType<int64_t>("int64_t");
  qRegisterMetaType<std::string>("std::string");
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  cancel_track_ = new QPushButton(tr("Cancel Track"), this);
  cancel_track_->setObjectName(QStringLiteral("CancelTrackBtn"));
  cancel_track_->setFixedHeight(32);
  fitCancelTrackButton();
  cancel_track_->hide();
  container_ = new QWidget(this);
  container_->setStyleSheet(QStringLiteral("background: transparent;"));
  rendering_ = new RenderingWidget(this);
  // The gesture signal is passed straight on, so listeners need to know just the canvas and not
  // the engine widget inside it.
  connect(rendering_, &RenderingWidget::viewGestureStarted, this, &PlayerCanvas::viewGestureStarted);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(container_);
  auto* inner = new QHBoxLayout(container_);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->addWidget(rendering_);
  connect(cancel_track_, &QPushButton::clicked, this, &PlayerCanvas::OnSeeklineBtnClicked);
}

PlayerCanvas::~PlayerCanvas() {
  // Stop comes before Release here, as in the other places where a previewer is torn down or
  // rebuilt.
  if (previewer_) {
    previewer_->Stop();
    previewer_->Release();
  }
}

// Replaces whatever is previewed: checks the request, stops the old previewer, refills the source,
// wires a new previewer and starts it. Both refusals, an empty name and a missing subject
// sequence, return before anything is touched, so the earlier preview goes on.
void PlayerCanvas::SetPreviewPath(const PreviewFilePath& path, bool isVideo) {
  if (path.name.isEmpty()) {
    LLOG(ERROR) << "Can't create previewer with empty urls";
    return;
  }
  // An auto-framed clip is previewed along its tracked subject sequence.
  std::shared_ptr<DetectedObject> sequence;
  if (path.type == PreviewKind::kFarsightClip) {
    sequence = AnalysisTaskManager::getSequence(path.name, static_cast<int32_t>(path.clipId));
    if (!sequence) {
      LLOG(ERROR) << "The tracked subject of this clip is missing: " << path.name.toLocal8Bit().constData()
                  << " clip " << path.clipId;
      return;
    }
  }
  // The old previewer is stopped before the source is emptied below, since it was built on that
  // same source object and may still be reading it.
  if (previewer_) {
    previewer_->Stop();
    previewer_->Release();
  }
  // A hold waiting for the end of a seek was meant for the previous previewer; left set, it would
  // let go of the new one's player after its first seek.
  hold_after_seek_ = false;
  is_video_ = isVideo;
  source_->clear();
  if (isVideo) {
    source_->addVideoClip(path, -1);
  } else if (path.type == PreviewKind::kPhotoGroup) {
    source_->addVirtualImage(path.paths, kImageItemDuration, 1.0f, -1);
  } else {
    source_->addSingleImage(path, kImageItemDuration, 1.0f, -1);
  }
  // This walks the items of the source, so it has to follow the additions above, and it has to
  // precede the start, which reads the segments.
  applyPlayRateTrack();

  if (sequence) {
    previewer_ = std::make_shared<FarsightClipPreviewer>(sequence, source_, rendering_);
  } else {
    // Footage and photos get the full wiring below. An auto-framed clip gets none of it, so
    // neither Seekline nor camera signals pass between the canvas and a clip preview.
    auto previewer = std::make_shared<ProjectPreviewer>(source_, rendering_);
    connect(previewer.get(), &ProjectPreviewer::previewerRecreated, this, &PlayerCanvas::playerPreviewerRecreated);
    connect(previewer.get(), &ProjectPreviewer::cameraTransformChanged, this, &PlayerCanvas::cameraTransformChanged);
    connect(this, &PlayerCanvas::exitSeekline, previewer.get(), &ProjectPreviewer::OnStopSeekline);
    // The Seekline round trip: a released box goes out as startSeeklineRoi, the previewer answers
    // through InitSeeklineFinisned, then sends updateSeekline while it follows the subject, and
    // ends with seeklineFinshed, which the canvas turns into exitSeekline.
    connect(this, &PlayerCanvas::startSeeklineRoi, previewer.get(), &ProjectPreviewer::OnStartSeekline);
    connect(previewer.get(), &ProjectPreviewer::updateSeekline, this, &PlayerCanvas::OnUpdateSeeklineRect);
    connect(previewer.get(), &ProjectPreviewer::seeklineFinshed, this, &PlayerCanvas::OnSeeklineFinished);
    connect(previewer.get(), &ProjectPreviewer::seeklineGaveUp, this, &PlayerCanvas::OnSeeklineGaveUp);
    connect(previewer.get(), &ProjectPreviewer::InitSeeklineFinisned, this, &PlayerCanvas::OnInitSeeklineFinisned);
    previewer_ = previewer;
  }

  // The player's notices arrive queued: one of a previewer that was replaced
  // or dropped since (another file shown, this one closed) is not about the
  // file shown and is left unanswered; its error would remove the file now
  // shown.
  PreviewerBase* base = previewer_.get();
  // The weak pointer matters: these lambdas are stored with the previewer's own connections, so a
  // shared pointer in them would keep the previewer alive after the canvas dropped it. The
  // comparison covers both cases, a previewer already deleted and one still alive but replaced.
  const auto current = [this, weak = std::weak_ptr<PreviewerBase>(previewer_)] {
    const std::shared_ptr<PreviewerBase> sender = weak.lock();
    return sender && sender == previewer_;
  };
  connect(
      base, &PreviewerBase::playCompleted, this,
      [this, current] {
        if (current()) OnPlayerPlayCompleted();
      },
      Qt::QueuedConnection);
  connect(
      base, &PreviewerBase::playSeeked, this,
      [this, current] {
        if (current()) OnPlayerSeekFinished();
      },
      Qt::QueuedConnection);
  connect(
      base, &PreviewerBase::playError, this,
      [this, current](int code, const std::string&) {
        if (current()) emit playerErrorOccured(code);
      },
      Qt::QueuedConnection);
  connect(
      base, &PreviewerBase::playPrepareStarted, this,
      [this, current] {
        if (current()) emit playerPrepareStarted();
      },
      Qt::QueuedConnection);
  connect(
      base, &PreviewerBase::playPreparedError, this,
      [this, current](int code) {
        if (current()) OnPlayerPrepareFailed(code);
      },
      Qt::QueuedConnection);
  connect(
      base, &PreviewerBase::playPrepareFinished, this,
      [this, current] {
        if (current()) OnPlayerPrepareFinished();
      },
      Qt::QueuedConnection);
  // The same signal a second time, with the default connection type. Emitted on the canvas's own
  // thread, this runs at once, ahead of the queued handler above; emitted on another thread, it is
  // queued too and runs after that handler.
  connect(base, &PreviewerBase::playPrepareFinished, this, [this, current] {
    if (current()) emit previewPrepared();
  });
  connect(
      base, &PreviewerBase::playRestored, this,
      [this, current] {
        if (current()) emit previewRestored();
      },
      Qt::QueuedConnection);
  connect(base, &PreviewerBase::audioChanged, this, [this, current](bool has) {
    if (current()) emit audioChanged(has);
  });

  // The callback runs on the render thread; the signal reaches the GUI
  // thread's receivers queued.
  QPointer<PlayerCanvas> self(this);
  previewer_->AddFrameCallback([self] {
    if (self) emit self->timeCodeChanged();
  });

  if (const std::shared_ptr<ProjectSettings> project = currentProject();
      project && project->stitchingPrefs() && project->stitchingPrefs()->ai_raw)
    CorvanaAtelier::showAiRawToast();
  // The start comes last, when the signals and the frame callback are connected, so that an early
  // notice of the preparation finds its handler.
  preparePreviewer();
}

// Cuts every item of the source into time-scale segments according to the project's play rates.
// The result replaces the item's earlier segments, so the method can run again after the rates
// have changed.
void PlayerCanvas::applyPlayRateTrack() {
  const std::shared_ptr<ProjectSettings> project = currentProject();
  std::shared_ptr<const play_rate::SrcTimePlayRateTrack> track;
  if (project && project->stitchingPrefs()) track = project->stitchingPrefs()->playRateTrack();
  // Without a project or a track an empty track stands in, so the loop below still gives each item
  // its segments instead of leaving it without any.
  if (!track) track = std::make_shared<play_rate::SrcTimePlayRateTrack>();
  for (const std::shared_ptr<ProjectItem>& item : source_->items()) {
    // A new creator per item keeps the segments of one item from being added to those of the next.
    PlayerTimeScaleCreator creator;
    play_rate::MediaTimePlayRateTrack media(track);
    media.accept({item->trimStart(), item->trimEnd()}, creator);
    item->setSegments(creator.segments());
  }
}

// Null when nothing is previewed or the previewer is of another kind. The methods that need a
// footage previewer go through this and do nothing, or return a default, when it is null.
std::shared_ptr<ProjectPreviewer> PlayerCanvas::projectPreviewer() const {
  return std::dynamic_pointer_cast<ProjectPreviewer>(previewer_);
}

std::shared_ptr<RenderDelegateBase> PlayerCanvas::farsightRenderDelegate() const {
  const auto previewer = std::dynamic_pointer_cast<FarsightClipPreviewer>(previewer_);
  return previewer ? previewer->GetRenderDelegate() : nullptr;
}

bool PlayerCanvas::isPlaying() { return previewer_ && previewer_->IsPlaying(); }

qlonglong PlayerCanvas::getCurrentTimeInMs() {
  return previewer_ ? static_cast<qlonglong>(previewer_->GetCurrentTime()) : 0;
}

// Pausing through OnPlayClicked gives it the full effect of a click: pause_requested_ is set,
// playerStatusChanged goes out and the click event is recorded.
void PlayerCanvas::PauseIfPlaying() {
  if (isPlaying()) OnPlayClicked();
}

// With no previewer isPlaying() is false and OnPlayClicked is called, but it returns at its own
// check.
void PlayerCanvas::PlayIfPaused() {
  if (!isPlaying()) OnPlayClicked();
}

// While held is true, a video that finishes preparing does not play but sets start_pending_.
// Letting go starts it then, unless a pause was asked for meanwhile or it already plays. Letting
// go with nothing pending starts nothing.
void PlayerCanvas::holdStartOfPlayback(bool held) {
  start_held_ = held;
  if (held) return;
  const bool pending = start_pending_;
  // The pending start is used up even when the conditions below refuse it, so a later release
  // cannot start the playback unexpectedly.
  start_pending_ = false;
  if (pending && previewer_ && !pause_requested_ && !isPlaying()) {
    previewer_->Play();
    emit playerStatusChanged(true);
  }
}

void PlayerCanvas::holdPausedPreview() {
  // Only the footage preview prepares again off the GUI thread.
  const auto previewer = projectPreviewer();
  // Each attempt begins without a pending hold; the flag is set again at the end if this attempt,
  // too, meets a player that is still seeking.
  hold_after_seek_ = false;
  if (!previewer || !is_video_ || previewer->IsPlayerHeld()) return;
  const auto player = previewer->player();
  if (previewer->HoldPlayer()) {
    // Its renderer goes too; the widget shows the picture it drew last.
    rendering_->holdPicture(rendering_->grabFramebuffer());
    // The framebuffer has to be grabbed before this, since the renderer that drew the picture goes
    // here.
    previewer->ReleaseHeldRenderer();
    LLOG(INFO) << "the paused preview lets its player and renderer go while the export runs";
    knife::ReleaseFreedMemory();
    return;
  }
  // Paused but still settling a seek (a 5.7K frame takes a while to decode):
  // it lets its player go once the seek has ended, unless it plays by then.
  hold_after_seek_ = player && !player->IsPlaying() && player->IsSeeking();
}

// Dropping the pending hold comes first: if the export ends while a seek is still settling, the
// end of that seek must no longer let the player go.
void PlayerCanvas::resumeHeldPreview() {
  hold_after_seek_ = false;
  const auto previewer = projectPreviewer();
  if (previewer && previewer->IsPlayerHeld()) previewer->ResumePlayer();
}

bool PlayerCanvas::previewHeld() const {
  const auto previewer = projectPreviewer();
  return previewer && previewer->IsPlayerHeld();
}

void PlayerCanvas::stepBackward(int count) { stepFrames(count, false); }

void PlayerCanvas::stepForward(int count) { stepFrames(count, true); }

// Steps by source frames scaled with the play rate at the current time, pausing first if it plays.
// At rate 0.5, m is 2 and one step moves 2 frames; at rate 1.5 one step moves 1 frame (1.5 cut
// down) and a count of 2 moves 3.
void PlayerCanvas::stepFrames(int count, bool forward) {
  const std::shared_ptr<ProjectSettings> project = currentProject();
  if (!project) return;
  if (isPlaying()) OnPlayClicked();
  // A slowed stretch shows each frame 1/r times, a sped-up one skips r - 1.
  const double rate = project->playRateAt(getCurrentTimeInMs());
  const double m = rate < 1.0 ? 1.0 / rate : rate;
  if (!previewer_) return;
  // The cast cuts fractions off, and the lower bound of 1 makes sure that a step request moves at
  // least one frame.
  const int frames = std::max(1, static_cast<int>(count * m));
  if (forward) {
    previewer_->StepForward(frames);
  } else {
    previewer_->StepBack(frames);
  }
}

// The level is kept in volume_ so that OnPlayerPrepareFinished can give it to the next video's
// previewer. With no previewer the call is ignored and volume_ stays as it was.
void PlayerCanvas::setVolume(double volume) {
  if (!previewer_) return;
  volume_ = volume;
  previewer_->SetVolume(volume);
}

// When nothing is previewed, a request with a path is still answered, with a failure report, so
// whoever waits for that path hears of it.
void PlayerCanvas::takeSnapshot(const QString& path) {
  if (previewer_)
    previewer_->TakeScreenShot(path);
  else if (!path.isEmpty())
    PreviewScreenShots::instance().report(path, false, QStringLiteral("nothing is previewed"));
}

void PlayerCanvas::onKeyframesChanged() {
  if (const auto previewer = projectPreviewer()) previewer->OnKeyframesChanged();
}

std::shared_ptr<ProjectRenderDelegate> PlayerCanvas::projectRenderDelegate() const {
  const auto previewer = projectPreviewer();
  return previewer ? previewer->projectDelegate() : nullptr;
}

// Without a footage previewer the default transform is returned, so callers get a usable value in
// either case.
CameraTransform PlayerCanvas::currentCameraTransform() const {
  const auto previewer = projectPreviewer();
  return previewer ? previewer->GetCameraTransform() : defaultCameraTransform();
}

// The previewer goes first: a preparation under way on the pool reads the
// source's files and segments, and Stop waits for it to end.
void PlayerCanvas::clearPreview() {
  // A picture held while an export ran belongs to the footage that goes.
  rendering_->holdPicture(QImage());
  if (previewer_) {
    rendering_->update();
    previewer_->Stop();
    previewer_->Release();
    previewer_.reset();
  }
  // The source is emptied, not replaced; SetPreviewPath fills this same object again for the next
  // file.
  source_->clear();
}

void PlayerCanvas::setViewInteractive(bool interactive) { rendering_->setInteractive(interactive); }

// The button keeps its place at the bottom right corner whatever its width,
// above the picture's container (made after it, so otherwise on top of it
// and taking its clicks).
void PlayerCanvas::placeCancelTrackButton() {
  // QRect's right() and bottom() are one less than width and height. In a canvas of 800 by 600 a
  // button 95 wide goes to x = 799 - 11 - 95 = 693 and y = 599 - 47 = 552; being 32 high, it
  // leaves 16 pixels free below it.
  cancel_track_->move(rect().right() - 11 - cancel_track_->width(), rect().bottom() - 47);
  cancel_track_->raise();
}

// Over the middle of the picture, not the window's: the window's middle
// can be where "Cancel Track" sits, at the picture's lower right.
void PlayerCanvas::showDrawHint() {
  (new ToastWidget(this))->showText(tr("Use the left mouse button to draw the target of interest"), 3000);
}

// As wide as its text needs (padding of the style sheet included), never
// narrower than it was drawn at first.
void PlayerCanvas::fitCancelTrackButton() {
  // The size hint depends on the text, so this is called after each change of the text, and before
  // placeCancelTrackButton, whose position depends on the width.
  cancel_track_->setFixedWidth(std::max(95, cancel_track_->sizeHint().width()));
}

// Fixes the picture's size and centres it: 800 by 450 in a canvas of 1000 by 600 lands at (100,
// 75). Sizes larger than the canvas give negative offsets, so the picture overhangs both sides
// about equally.
void PlayerCanvas::setRenderSize(int w, int h) {
  rendering_->setFixedSize(w, h);
  rendering_->move((width() - w) / 2, (height() - h) / 2);
}

// Applies changed play rates to the preview already open. The previewer object stays the same, so
// its signal connections and frame callback remain and need not be made again, unlike in
// SetPreviewPath.
void PlayerCanvas::rebuildPreviewer() {
  // The segments are rewritten only once a preparation under way has ended.
  if (previewer_) {
    previewer_->Stop();
    previewer_->Release();
  }
  applyPlayRateTrack();
  preparePreviewer();
}

void PlayerCanvas::preparePreviewer() {
  // The outcome comes back by signal: playPrepareFinished leads to OnPlayerPrepareFinished,
  // playPreparedError to OnPlayerPrepareFailed.
  if (previewer_) previewer_->Start();
}

// For an auto-framed clip this is the clip's own duration; if its configuration is missing, the
// project's played duration is used as for other previews. Without a project it is 0.
int64_t PlayerCanvas::playedDurationMs() const {
  const std::shared_ptr<ProjectSettings> project = currentProject();
  if (!project) return 0;
  if (app()->currentPreview().type == PreviewKind::kFarsightClip) {
    if (const auto config = currentClipConfig()) return config->clip_duration;
  }
  return project->playedDuration();
}

void PlayerCanvas::OnPlayClicked() {
  if (!previewer_) return;
  // This is the state wanted, the reverse of the present one: true means that this click starts
  // playback.
  const bool playing = !previewer_->IsPlaying();
  // Remembered beyond this click: a requested pause also keeps holdStartOfPlayback from starting
  // the video and OnPlayerPlayCompleted from looping it.
  pause_requested_ = !playing;
  // Playing cancels a hold that waits for a seek to end, since that hold was meant for a paused
  // preview.
  if (playing) hold_after_seek_ = false;
  if (playing) {
    previewer_->Play();
  } else {
    previewer_->Pause();
  }
  emit playerStatusChanged(playing);
  auto properties = makeEventProperties();
  properties->addProperty("is_playing", playing);
  EventTracker::instance().trackWithPropertiesAndData(properties, AnalyticsSession::instance().currentFileProperties(),
                                                      kEventPlayClicked);
}

void PlayerCanvas::OnVolumeLevelUp() {
  // One step is a hundredth, counted from the previewer's present volume and capped at full: 0.995
  // becomes 1.0, not 1.005.
  if (previewer_) setVolume(std::min(1.0, previewer_->GetVolume() + 0.01));
}

void PlayerCanvas::OnVolumeLevelDown() {
  if (previewer_) setVolume(std::max(0.0, previewer_->GetVolume() - 0.01));
}

void PlayerCanvas::OnVolumeMute() { setVolume(0.0); }

// The slider value is a percentage: 35 becomes 0.35.
void PlayerCanvas::OnVolumeChanged(int vol) { setVolume(vol / 100.0); }

void PlayerCanvas::OnSeekPlayer(int64_t posInMs) {
  // A seek is dropped when the file has no metadata, as well as when nothing is previewed.
  if (!previewer_ || !currentMetadata()) return;
  if (is_video_) {
    previewer_->SeekTo(posInMs);
  } else {
    previewer_->SeekToSourceTime(posInMs);
  }
  if (isPlaying()) {
    // The previewer is paused directly and not through OnPlayClicked, so the seek is not recorded
    // as a click and pause_requested_ keeps its value.
    previewer_->Pause();
    emit playerStatusChanged(false);
  }
}

void PlayerCanvas::OnPanoModeChanged(KeyFrame::PanoViewMode mode) {
  if (const auto delegate = projectRenderDelegate()) delegate->SetPanoViewMode(mode);
}

void PlayerCanvas::OnPreviewModeEnabled(bool enable) {
  if (const auto delegate = projectRenderDelegate()) delegate->SetPreviewModeEnabled(enable);
}

void PlayerCanvas::OnPreviewerModeChanged() {
  if (const auto previewer = projectPreviewer()) previewer->OnPreviewerModeChanged();
}

// Goes to where the preview begins: the project's trim start for a single file, the clip's trim
// start for an auto-framed clip. The flag picks between the two kinds of seek for a single file
// and has no effect on a clip. previewer_ must be set; both callers check it first.
void PlayerCanvas::seekToClipStart(bool direct) {
  const std::shared_ptr<ProjectSettings> project = currentProject();
  const int mode = app()->currentPreviewType();
  if (mode == PlayerPreviewType::kSingleFile) {
    if (!project) return;
    if (direct) {
      previewer_->SeekTo(project->playedTrimStart());
    } else {
      previewer_->SeekToSourceTime(project->playedTrimStart());
    }
  } else if (mode == PlayerPreviewType::kFarsightClip) {
    if (const auto config = currentClipConfig()) previewer_->SeekTo(config->trim_start);
  }
}

void PlayerCanvas::OnPlayerPrepareFinished() {
  if (!previewer_) return;
  if (is_video_) {
    // The seek and the volume come before the start, so a trimmed video begins at its trim start
    // and at the volume chosen for the one before.
    seekToClipStart(true);
    previewer_->SetVolume(volume_);
    // A pause asked for on the previous video must not carry over to this one. It has to be
    // cleared before a held start is released, since holdStartOfPlayback refuses to play while it
    // is set.
    pause_requested_ = false;
    if (start_held_)
      start_pending_ = true;
    else
      previewer_->Play();
  } else {
    // Photos are not started here; this branch just tells about members that do not read and about
    // merges that suffered from camera movement.
    if (app()->currentPreview().type == PreviewKind::kPhotoGroup) tellUnreadGroupMember(this);
    if (util::hasHdrMergeError(util::hdrMergeErrors(), currentFile()))
      app()->showToast({0, tr("For better HDR, keep camera still while shooting"), 2000});
  }
  emit playerPrepareFinished(playedDurationMs(), true);
}

void PlayerCanvas::OnPlayerSeekFinished() {
  // holdPausedPreview checks everything afresh, so if another seek is already under way it sets
  // the flag again and waits for that one.
  if (hold_after_seek_ && !isPlaying()) holdPausedPreview();
  emit playerSeekCompleted();
}

void PlayerCanvas::OnPlayerPlayCompleted() {
  // Listeners hear of the end before the position is moved back to the start below.
  emit playerPlayCompleted();
  if (previewer_ && currentMetadata()) {
    if (app()->currentPreviewType() != PlayerPreviewType::kSingleFile) {
      if (const auto config = currentClipConfig()) previewer_->SeekTo(config->trim_start);
    } else {
      seekToClipStart(is_video_);
    }
    // The seek back has been asked for by now, so a looped playback runs from the trim start and
    // not from the end. A pause requested by the user wins over the loop setting.
    if (WorkspaceSettings::instance().loopPlayback() && !pause_requested_) previewer_->Play();
  }
  OnPlayLoopBack();
}

void PlayerCanvas::OnPlayerPrepareFailed(int code) {
  LLOG(ERROR) << "player error occurred, code: " << code;
  emit playerPrepareErrorOccured(code);
  auto properties = makeEventProperties();
  properties->addProperty("error_code", code);
  properties->addProperty("file_path", std::string(currentFile().toLocal8Bit().constData()));
  EventTracker::instance().trackWithProperties(properties, kEventPreviewError);
  CustomMessageBox box(this);
  box.setWindowTitle(QCoreApplication::applicationName());
  box.setText(tr("Failed to load the file since it's corrupted. It will be removed from the list."));
  box.addButton(tr("OK"), QMessageBox::AcceptRole);
  // exec() blocks this handler until the user closes the box, so the file is removed from the list
  // after the message has been read. The error signal and the usage event have gone out before it.
  box.exec();
  emit removeCurrent();
}

void PlayerCanvas::OnTrimStartChanged(int64_t) {}

void PlayerCanvas::OnPlayLoopBack() {
  if (const auto previewer = projectPreviewer()) previewer->ClearDragAnimation();
}

// Without rebuild the renderer is just asked to take up the offset again. With it, a new offset is
// computed from the frame at the current time, on a thread of its own, and arrives in
// onOptimizationFinished; the busy overlay is up meanwhile.
void PlayerCanvas::OnOffsetCalibration(bool rebuild) {
  if (!rebuild) {
    if (const auto delegate = projectRenderDelegate()) delegate->RequestOffsetUpdate();
    return;
  }
  CorvanaAtelier* window = CorvanaAtelier::instance();
  if (window != nullptr) window->showBusyOverlay();
  // The path is kept with the job because another file may be previewed by the time the result
  // arrives.
  const QString path = currentFile();
  // The optimizer is created without a parent, as Qt refuses to move an object that has one to
  // another thread.
  auto* optimizer = new StitchingOptimizer(path.toLocal8Bit().toStdString(), getCurrentTimeInMs());
  auto* thread = new QThread();
  optimizer->moveToThread(thread);
  const util::ThreadEndGate gate;
  connect(thread, &QThread::started, optimizer, [optimizer, gate] {
    gate.arm();
    optimizer->optimize();
    QThread::currentThread()->quit();
  });
  // The thread ends once its one result is out; the pair is deleted here
  // (also after the canvas went) once the thread has ended and its gate is
  // passed.
  QPointer<PlayerCanvas> self(this);
  // The context is the QThread object, which belongs to the thread that created it and not to the
  // one it runs. The lambda therefore runs on the GUI thread, where wait() cannot end up waiting
  // for itself.
  connect(optimizer, &StitchingOptimizer::optimizationFinished, thread,
          [self, path, thread, optimizer, gate](const QString& offset) {
            // The result may arrive before optimize() has returned and quit() was called, so the
            // end of the thread is awaited before the optimizer is deleted.
            thread->wait();
            gate.pass();
            delete optimizer;
            thread->deleteLater();
            if (self) self->onOptimizationFinished(path, offset);
          });
  thread->start(QThread::InheritPriority);
}

void PlayerCanvas::onOptimizationFinished(const QString& path, const QString& offset) {
  // The overlay is taken down first and in any case, also when the file has no metadata or is no
  // longer the one shown.
  if (CorvanaAtelier* window = CorvanaAtelier::instance()) window->hideBusyOverlay();
  const std::string text = offset.toStdString();
  if (const auto metadata = MetadataCache::instance().getMetadata(path, true)) {
    metadata->SetProjectOffset(text);
    metadata->SetOffset(text);
  }
  const bool current = path == currentFile();
  // The project of the file the frame came from, also when another file is
  // previewed by now.
  const std::shared_ptr<SourceGroup> group = app()->sourceGroupManager()->getSourceGroup(path);
  const std::shared_ptr<ProjectSettings> project = group ? group->projectSettings() : nullptr;
  if (project && project->stitchingPrefs()) project->stitchingPrefs()->offset = offset;
  // For the file on show, offsetChanged redraws and marks the window modified, and saving is left
  // to the window. For another file the project is saved right here.
  if (current) {
    offsetChanged(true);
  } else if (group && project) {
    // The window saves only the current file's project.
    group->saveProjectSettings();
  }
  emit offsetCalibrated(path, offset);
}

void PlayerCanvas::offsetChanged(bool updateRenderer) {
  if (CorvanaAtelier* window = CorvanaAtelier::instance()) window->UpdateWindowTitle(currentFile());
  // The flag the window's saveIfModified reads.
  window()->setWindowModified(true);
  setWindowModified(true);
  // The renderer is asked to update after the callers have stored the new offset, so that it does
  // not draw with the previous one.
  if (updateRenderer) {
    if (const auto delegate = projectRenderDelegate()) delegate->RequestOffsetUpdate();
  }
}

void PlayerCanvas::OnOffsetReset() {
  const auto metadata = currentMetadata();
  if (!metadata) return;
  // Source kind 1 goes back to its initial offset, other kinds to their stereo offset, or to the
  // initial one when no stereo offset is recorded.
  std::string stock = metadata->SourceKind() == 1 ? metadata->GetInitialOffset() : metadata->GetStereoOffset();
  if (stock.empty()) stock = metadata->GetInitialOffset();
  metadata->SetOffset(stock);
  // The project's offset is emptied in the metadata and in the stitching preferences alike; left
  // in one of them, the calibrated value would outlive the reset.
  metadata->SetProjectOffset(std::string());
  if (const std::shared_ptr<ProjectSettings> project = currentProject(); project && project->stitchingPrefs())
    project->stitchingPrefs()->offset.clear();
  offsetChanged(true);
}

void PlayerCanvas::onLensCombinationChanged() {
  if (const auto delegate = projectRenderDelegate()) delegate->RequestOffsetUpdate();
}

// The duration counts from the markTrackingStart() call in OnEnterSeekline, so the finished,
// canceled and failed events carry it and the started event does not.
void PlayerCanvas::trackSeekline(int event, bool withDuration) {
  auto properties = makeEventProperties();
  if (withDuration) properties->addProperty("#duration", AnalyticsSession::instance().secondsSinceTrackingStart());
  EventTracker::instance().trackWithPropertiesAndData(properties, AnalyticsSession::instance().currentFileProperties(),
                                                      event);
}

void PlayerCanvas::OnEnterSeekline() {
  if (rendering_ != nullptr) {
    setCursor(Qt::CrossCursor);
    cancel_track_->setText(tr("Cancel Track"));
    fitCancelTrackButton();
    cancel_track_->show();
    placeCancelTrackButton();
    PauseIfPlaying();
    if (const std::shared_ptr<ProjectSettings> project = currentProject())
      saved_aspect_ratio_ = project->timelineSettings()->aspect_type;
    // The ratio is saved above before this goes out, because listeners may change the project's
    // ratio in answer; OnExitSeekline sends the saved value to bring it back.
    emit seeklineChangedAspectRation(0);
    // From here the picture leaves mouse presses and moves to the canvas, whose handlers below
    // draw the box.
    rendering_->setInteractive(false);
    seekline_mode_ = true;
  }
  showDrawHint();
  AnalyticsSession::instance().markTrackingStart();
  trackSeekline(kEventSeeklineStarted, false);
}

void PlayerCanvas::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && seekline_mode_ && !tracking_) {
    // Global coordinates are kept because the box is needed in the picture's coordinates, not the
    // canvas's; mouseMoveEvent maps both corners into the rendering widget.
    press_point_ = event->globalPos();
    dragging_ = true;
  }
  QWidget::mousePressEvent(event);
}

void PlayerCanvas::mouseMoveEvent(QMouseEvent* event) {
  if (seekline_mode_ && dragging_ && !tracking_) {
    const QPoint from = rendering_->mapFromGlobal(press_point_);
    const QPoint to = rendering_->mapFromGlobal(event->globalPos());
    const QRect box(from, to);
    // The second argument asks for a box strictly inside, not touching the edge. When the pointer
    // leaves the picture, the last box that fitted stays and the arrow cursor shows that the drag
    // no longer counts.
    if (rendering_->rect().contains(box, true)) {
      setCursor(Qt::CrossCursor);
      box_rect_ = box;
      const double w = rendering_->width(), h = rendering_->height();
      box_x_ = box.left() / w;
      box_y_ = box.top() / h;
      // A QRect made from two points includes both, hence the + 1. A drag from (100, 50) to (299,
      // 149) on a picture of 800 by 400 is 200 by 100 pixels, giving x 0.125, y 0.125, width 0.25
      // and height 0.25.
      box_w_ = (box.right() - box.left() + 1) / w;
      box_h_ = (box.bottom() - box.top() + 1) / h;
      rendering_->setTrackBox(box_x_, box_y_, box_w_, box_h_);
    } else {
      setCursor(Qt::ArrowCursor);
    }
  }
  QWidget::mouseMoveEvent(event);
}

void PlayerCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && seekline_mode_ && !tracking_) {
    release_point_ = event->globalPos();
    rendering_->setTrackBox(box_x_, box_y_, box_w_, box_h_);
    dragging_ = false;
    setCursor(Qt::ArrowCursor);
    if (!box_rect_.isValid()) {
      // No box was ever drawn: tracking an empty rectangle would fail.
      showDrawHint();
    } else {
      const double w = rendering_->width(), h = rendering_->height();
      const QRect& r = box_rect_;
      // The position sent is the centre of the box, not its corner: for a box 200 wide starting at
      // 100 on a picture 800 wide, x is (100 + 100) / 800 = 0.25. Width and height are fractions
      // of the picture as in mouseMoveEvent.
      emit startSeeklineRoi(QRectF(((r.right() - r.left() + 1) * 0.5 + r.left()) / w,
                                   ((r.bottom() - r.top() + 1) * 0.5 + r.top()) / h, (r.right() - r.left() + 1) / w,
                                   (r.bottom() - r.top() + 1) / h));
      cancel_track_->setText(tr("Stop Track"));
      fitCancelTrackButton();
      placeCancelTrackButton();
      // From now on presses and drags no longer change the box, and the button ends the run
      // instead of cancelling the mode.
      tracking_ = true;
    }
  }
  QWidget::mouseReleaseEvent(event);
}

void PlayerCanvas::OnUpdateSeeklineRect(QRectF roi) {
  // The rectangle is drawn with x and y as its top left corner, unlike the centre sent with
  // startSeeklineRoi. Updates that arrive after the run has ended are dropped, so they cannot
  // bring the box back.
  if (seekline_mode_ && tracking_) rendering_->setTrackBox(roi.x(), roi.y(), roi.width(), roi.height());
}

void PlayerCanvas::OnInitSeeklineFinisned(int code) {
  // An answer that comes after the user has left the mode is ignored; otherwise it would start
  // playback or show a failure nobody waits for.
  if (!seekline_mode_) return;
  if (code == 0) {
    // The area gets the current time before playback starts, so it begins at the frame on which
    // the box was drawn.
    emit addSeeklineArea(getCurrentTimeInMs());
    PlayIfPaused();
    emit startSeekline();
  } else {
    trackSeekline(kEventSeeklineFailed, true);
    if (app() != nullptr) app()->showToast({0, tr("Subject tracking could not start"), 3000});
    emit exitSeekline();
  }
}

// One button with two meanings: during a run it ends the run through exitSeekline, before one it
// records a cancellation and emits cancelSeekline.
void PlayerCanvas::OnSeeklineBtnClicked() {
  if (!seekline_mode_) return;
  if (tracking_) {
    emit exitSeekline();
  } else {
    trackSeekline(kEventSeeklineCanceled, true);
    emit cancelSeekline();
  }
}

// A run that ended by itself says why (a stop asked for by the user, code 0,
// and the clip's end need no word).
void PlayerCanvas::OnSeeklineFinished(int code) {
  if (app() != nullptr) {
    if (code == 2)
      app()->showToast(
          {0, tr("Tracking stopped at a key frame: tracking does not run over key frames already on the timeline"),
           4000});
    else if (code == 3)
      app()->showToast({0, tr("Tracking stopped where an earlier tracked part of the timeline begins"), 4000});
  }
  // Sent for every code, including those without a toast; it also reaches the previewer's
  // OnStopSeekline.
  emit exitSeekline();
}

// The toast says what was kept: the part from its first to its last key
// frame, or nothing (a run held for a second or less makes no area).
void PlayerCanvas::OnSeeklineGaveUp(qint64 timeMs, qint64 keptFromMs, qint64 keptToMs) {
  if (app() == nullptr) return;
  const auto clock = [](qint64 ms) {
    // Whole tenths of a second, cut off and not rounded: 75340 ms is 753 tenths, shown as 1:15.3.
    // Negative times count as 0.
    const qint64 tenths = std::max<qint64>(0, ms) / 100;
    return QString("%1:%2.%3").arg(tenths / 600).arg((tenths / 10) % 60, 2, 10, QChar('0')).arg(tenths % 10);
  };
  const QString text =
      keptFromMs < 0
          ? tr("Tracking stopped at %1: the subject was lost. Nothing was kept: the subject was followed for a "
               "second or less. Draw a box on the subject to track it again.")
                .arg(clock(timeMs))
          : tr("Tracking stopped at %1: the subject was lost. The part tracked from %2 to %3 is kept; move the play "
               "head outside it and draw a box on the subject to track it again.")
                .arg(clock(timeMs), clock(keptFromMs), clock(keptToMs));
  app()->showToast({0, text, 4000});
}

void PlayerCanvas::OnExitSeekline() {
  setCursor(Qt::ArrowCursor);
  emit endSeekline();
  seekline_mode_ = false;
  // This must be read before tracking_ is cleared: leaving the mode without a run is not recorded
  // as a finished one.
  if (tracking_) trackSeekline(kEventSeeklineFinished, true);
  tracking_ = false;
  cancel_track_->hide();
  if (rendering_ != nullptr) {
    PauseIfPlaying();
    // A box of zero size draws nothing, so this removes the last one from the picture.
    rendering_->setTrackBox(0, 0, 0, 0);
    emit seeklineChangedAspectRation(saved_aspect_ratio_);
    // Gives mouse, wheel and keys back to the view after OnEnterSeekline had taken them away.
    rendering_->setInteractive(true);
  }
}

void PlayerCanvas::resizeEvent(QResizeEvent* event) {
  // A hidden button is left where it is, since OnEnterSeekline places it anew when it shows it.
  if (cancel_track_->isVisible()) placeCancelTrackButton();
  QWidget::resizeEvent(event);
}

}  // namespace atelier
