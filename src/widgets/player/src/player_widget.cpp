// The player area and its resizer.
#include "widgets/player_widget.h"

#include <QEvent>
#include <QLabel>
#include <QMetaType>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "Base/CorvanaCamera.h"
#include "Source/Asset.h"
#include "app/atelier_application.h"
#include "app/corvana_atelier.h"
#include "farsight/model/frame_analyzer_manager.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "models/farsight_settings.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/stitching_prefs.h"
#include "models/timeline_settings.h"
#include "models/workspace_settings.h"
#include "project/rendering/project_render_delegate.h"
#include "utilities/path_resolver.h"
#include "utilities/presets.h"
#include "widgets/footage/clip_thumbnail_container.h"
#include "widgets/footage/farsight_entry_manager.h"
#include "widgets/player_canvas.h"
#include "widgets/player_switcher.h"
#include "widgets/player_tool_bar.h"

namespace atelier {
namespace {

AtelierApplication* app() { return AtelierApplication::instance(); }
// Without an application this is an empty path, so callers need no null test of their own.
PreviewFilePath currentPreview() { return app() != nullptr ? app()->currentPreview() : PreviewFilePath(); }

}  // namespace

// ---- resizer

void PlayerResizer::setAspectRatioType(int type, QSize size) { setRatio(aspectRatioOf(type), size); }

// An unchanged ratio returns early, even when size differs; changes of size arrive through
// eventFilter instead. A new ratio is stored first and then applied to the given size.
void PlayerResizer::setRatio(std::pair<int, int> ratio, QSize size) {
  if (ratio == ratio_) return;
  ratio_ = ratio;
  fit(size);
}

// Fits the largest picture of the current ratio into size, trying full height first and full width
// if that is too wide. 16:9 in 1000 x 700 would need a width of 16 * 700 / 9 = 1244, so the height
// becomes 9 * 1000 / 16 = 562. A zero in the ratio, as previewAspectRatio returns without
// metadata, leaves the canvas as it is.
void PlayerResizer::fit(QSize size) {
  const auto [a, b] = ratio_;
  if (a == 0 || b == 0 || canvas_ == nullptr) return;
  const int W = size.width(), H = size.height();
  const int w = a * H / b;
  if (w <= W) {
    // Clearing the lowest bit makes both sides even: 9:16 in 1000 x 701 gives 394 x 701, which
    // becomes 394 x 700.
    canvas_->setRenderSize(w & ~1, H & ~1);
    return;
  }
  const int h = b * W / a;
  // Skipped when the canvas already has this height, so a resize that changes nothing does not ask
  // for the same render size again.
  if (canvas_->height() != h) canvas_->setRenderSize(W & ~1, h & ~1);
}

// Returning true ends the Resize event here, so the canvas does not receive it itself and learns
// its size through setRenderSize.
bool PlayerResizer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == canvas_ && event->type() == QEvent::Resize) {
    fit(static_cast<QResizeEvent*>(event)->size());
    return true;
  }
  return QObject::eventFilter(watched, event);
}

// ---- widget

PlayerWidget::PlayerWidget(QWidget* parent) : QWidget(parent) {
  // Makes the name PreviewerMode known to the meta-object system as an int, so that signals and
  // slots declared with it can be used in queued connections.
  qRegisterMetaType<int>("PreviewerMode");
  setObjectName(QStringLiteral("playerWidget"));
  QPalette look = palette();
  look.setColor(QPalette::Window, QColor(26, 26, 26));
  setPalette(look);
  setAutoFillBackground(true);

  switcher_ = new PlayerSwitcher(this);
  tool_bar_ = new PlayerToolBar(this);
  tool_bar_->setObjectName(QStringLiteral("tool_bar"));
  canvas_ = new PlayerCanvas(this);
  canvas_->setObjectName(QStringLiteral("canvas"));
  placeholder_ = new QLabel(this);
  placeholder_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  placeholder_->setAlignment(Qt::AlignCenter);
  resizer_ = new PlayerResizer(this);
  resizer_->setWatchedWidget(canvas_);
  clip_area_ = new QWidget(this);
  clip_area_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
  clip_area_->hide();
  clip_strip_ = new ClipThumbnailContainer(this);
  fold_ = new QToolButton(this);
  fold_->setMaximumSize(12, 12);
  fold_->setArrowType(Qt::DownArrow);
  fold_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  fold_->setStyleSheet(QStringLiteral("QToolButton {border: none;}"));
  fold_->setCheckable(false);
  fold_->setCursor(Qt::PointingHandCursor);
  fold_->setToolTip(tr("Fold or unfold the thumbnail list"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(switcher_);
  // Holds the canvas and the placeholder, one visible at a time. OnPreviewFile brings up the
  // placeholder, and the canvas returns once the player reports that it is prepared.
  stack_ = new QStackedLayout();
  stack_->setContentsMargins(0, 0, 0, 0);
  stack_->addWidget(canvas_);
  stack_->addWidget(placeholder_);
  stack_->setCurrentWidget(canvas_);
  layout->addLayout(stack_);
  layout->addWidget(clip_area_, 0, Qt::AlignBottom);
  layout->addWidget(tool_bar_);
  auto* clipLayout = new QVBoxLayout(clip_area_);
  clipLayout->setContentsMargins(0, 0, 0, 0);
  clipLayout->setSpacing(0);
  clipLayout->addWidget(fold_, 0, Qt::AlignHCenter);
  clipLayout->addWidget(clip_strip_);

  connect(switcher_, &PlayerSwitcher::previewerModeChanged, this, &PlayerWidget::onPreviewerModeChanged);
  connect(tool_bar_, &PlayerToolBar::fovChanged, this, &PlayerWidget::OnFovChanged);
  connect(tool_bar_, &PlayerToolBar::distanceChanged, this, &PlayerWidget::OnDistanceChanged);
  connect(tool_bar_, &PlayerToolBar::projectionModeChanged, canvas_, &PlayerCanvas::OnPanoModeChanged);
  connect(tool_bar_, &PlayerToolBar::aspectRatioChanged, this, &PlayerWidget::OnAspectRatioChanged);
  connect(tool_bar_, &PlayerToolBar::playClicked, canvas_, &PlayerCanvas::OnPlayClicked);
  connect(tool_bar_, &PlayerToolBar::volumeChanged, canvas_, &PlayerCanvas::OnVolumeChanged);
  connect(tool_bar_, &PlayerToolBar::fullScreenMode, this, &PlayerWidget::fullScreenMode);
  connect(canvas_, &PlayerCanvas::playerStatusChanged, tool_bar_, &PlayerToolBar::onPlayerStatusChanged);
  connect(canvas_, &PlayerCanvas::playerStatusChanged, this, &PlayerWidget::playerStatusChanged);
  connect(canvas_, &PlayerCanvas::playerPrepareFinished, tool_bar_, &PlayerToolBar::onPlayerPrepared);
  // Slots run in the order they were connected, so the toolbar hears of the seek before the time
  // code is refreshed.
  connect(canvas_, &PlayerCanvas::playerSeekCompleted, tool_bar_, &PlayerToolBar::onPlayerSeekCompleted);
  connect(canvas_, &PlayerCanvas::playerSeekCompleted, this, &PlayerWidget::OnUpdateTimeCode);
  connect(canvas_, &PlayerCanvas::playerPreviewerRecreated, tool_bar_, &PlayerToolBar::onPlayerPreviewerRecreated);
  connect(canvas_, &PlayerCanvas::timeCodeChanged, this, &PlayerWidget::OnUpdateTimeCode);
  connect(canvas_, &PlayerCanvas::audioChanged, tool_bar_, &PlayerToolBar::OnAudioChanged);
  connect(canvas_, &PlayerCanvas::playerPrepareFinished, this, [this] { stack_->setCurrentWidget(canvas_); });
  // Previews the current file again so that the new Clearix setting is taken up. The slot is
  // called by name, and looking it up first avoids a failed invoke when the window has no such
  // slot.
  connect(tool_bar_, &PlayerToolBar::aiRawToggled, this, [] {
    if (CorvanaAtelier* window = CorvanaAtelier::instance()) {
      if (window->metaObject()->indexOfSlot("OnPreviewFile(PreviewFilePath)") >= 0)
        QMetaObject::invokeMethod(window, "OnPreviewFile", Q_ARG(PreviewFilePath, currentPreview()));
    }
  });
  connect(canvas_, &PlayerCanvas::seeklineChangedAspectRation, this, &PlayerWidget::OnSeeklineChangedAspectRation);
  // With loop playback off, the end of the video presses the play button, so the stop takes the
  // same route as a user's click.
  connect(canvas_, &PlayerCanvas::playerPlayCompleted, this, [this] {
    if (!WorkspaceSettings::instance().loopPlayback()) tool_bar_->clickPlay();
  });
  // The clips of a finished analysis show at once under the file they came from.
  connect(&FarsightEntryManager::instance(), &FarsightEntryManager::farsightAnalysisFinished, this,
          &PlayerWidget::OnFarsightFinished);
  connect(clip_strip_, &ClipThumbnailContainer::previewingClipChanged, this, &PlayerWidget::previewingClipChanged);
  connect(clip_strip_, &ClipThumbnailContainer::clipSelectionChanged, this, &PlayerWidget::clipSelectionChanged);
  connect(fold_, &QToolButton::clicked, this, [this] {
    // The arrow is set from the visibility after the toggle: down for an open strip, up for a
    // folded one. The cancel button is placed again because folding changes the room left for the
    // canvas.
    clip_strip_->setVisible(!clip_strip_->isVisible());
    canvas_->placeCancelTrackButton();
    fold_->setArrowType(clip_strip_->isVisible() ? Qt::DownArrow : Qt::UpArrow);
  });
  canvas_->installEventFilter(resizer_);
}

// Hides the old picture behind the placeholder and resets the time first, then sets the ratio
// before the canvas gets the new path. An empty name changes nothing.
void PlayerWidget::OnPreviewFile(const PreviewFilePath& path) {
  if (path.name.isEmpty()) return;
  stack_->setCurrentWidget(placeholder_);
  tool_bar_->onResetStates();
  resizer_->setRatio(previewAspectRatio(path), canvas_->size());
  const auto metadata = MetadataCache::instance().getMetadata(path.firstPath(), true);
  const bool video = metadata && metadata->IsVideo();
  tool_bar_->setPhotoMode(!video);
  canvas_->SetPreviewPath(path, video);
  // Clips, bullet time files and source kind 2 do not let the user turn the view. Missing metadata
  // leaves it interactive unless the path is a clip.
  bool interactive = path.type != PreviewKind::kFarsightClip;
  if (metadata && (metadata->IsBulletTime() || metadata->SourceKind() == 2)) interactive = false;
  canvas_->setViewInteractive(interactive);
  // The slider counts percent and the canvas takes a fraction: 50 becomes 0.5. It is passed on for
  // every new preview so the player starts at the level shown.
  canvas_->setVolume(tool_bar_->volumeLevel() / 100.0);
}

// The first matching case wins: a clip uses the farsight ratio; Capture Mode, Quill files and
// bullet time use the timeline ratio; source kind 3 is 2:1; the rest keep their own size. Without
// metadata the result is {0, 0}, which makes the resizer leave the canvas alone.
std::pair<int, int> PlayerWidget::previewAspectRatio(const PreviewFilePath& path) const {
  const auto metadata = MetadataCache::instance().getMetadata(path.firstPath(), true);
  if (!metadata) return {0, 0};
  const DisplaySize own = metadata->GetDisplaySize();
  const std::shared_ptr<SourceGroup> group =
      app() != nullptr ? app()->sourceGroupManager()->getSourceGroup(path.name) : nullptr;
  const std::shared_ptr<ProjectSettings> project = group ? group->projectSettings() : nullptr;
  // The ratios chosen by the user live in the project, so without one the file's own size is all
  // there is to go by.
  if (!project) return {own.width, own.height};
  if (path.type == PreviewKind::kFarsightClip) return aspectRatioOf(project->farsightSettings()->aspectType());
  const bool capture = app() != nullptr && app()->previewerMode() == 1;
  if (capture || metadata->GetCamera() == &orxrender::kQuillCamera || metadata->IsBulletTime())
    return aspectRatioOf(project->timelineSettings()->aspect_type);
  if (metadata->SourceKind() == 3) return {2, 1};
  const auto asset = metadata->GetAsset();
  if (metadata->GetCamera() == &orxrender::kZephyrCamera && asset && asset->IsZephyr180Mode()) {
    const uint32_t flags = project->stitchingPrefs()->projection;
    // Any bit of 0xC swaps width and height, and any bit of 0x30 gives a square. The first test
    // wins: 0x14 has a bit in both masks and comes out swapped.
    if (flags & 0xC) return {own.height, own.width};
    if (flags & 0x30) return {own.width, own.width};
  }
  return {own.width, own.height};
}

void PlayerWidget::OnUpdateTimeCode() {
  const int64_t t = canvas_->getCurrentTimeInMs();
  tool_bar_->onSetTimeCode(t, currentPlayedDurationMs());
  emit timeCodeChanged(t, canvas_->isPlaying());
}

int64_t PlayerWidget::currentPlayedDurationMs() const { return canvas_->playedDurationMs(); }

// The canvas is stepped first and the toolbar second. A toolbar step that moves the slider also
// sends volumeChanged to the canvas, so the level on the slider is the last one the canvas
// receives.
void PlayerWidget::OnVolumeUp() {
  canvas_->OnVolumeLevelUp();
  tool_bar_->stepVolume(1);
}

void PlayerWidget::OnVolumeDown() {
  canvas_->OnVolumeLevelDown();
  tool_bar_->stepVolume(-1);
}

void PlayerWidget::OnVolumeMute() {
  canvas_->OnVolumeMute();
  tool_bar_->stepVolume(0);
}

void PlayerWidget::OnFootageCleared() {
  tool_bar_->onResetStates();
  resizer_->setAspectRatioType(3, canvas_->size());
  canvas_->clearPreview();
}

// The toolbar has already written the value to the project. Without a render delegate there is no
// running preview to update and the call does nothing.
void PlayerWidget::OnFovChanged(float fov) {
  if (const auto delegate = canvas_->projectRenderDelegate()) delegate->SetFov(fov);
}

void PlayerWidget::OnDistanceChanged(float dist) {
  if (const auto delegate = canvas_->projectRenderDelegate()) delegate->SetDistance(dist);
}

// Runs after the switcher has stored the new mode, which both previewAspectRatio and the toolbar
// read. A playing video is paused through the play button, and previewerModeChanged goes out last,
// when the player's own parts have switched.
void PlayerWidget::onPreviewerModeChanged() {
  resizer_->setRatio(previewAspectRatio(currentPreview()), canvas_->size());
  tool_bar_->onPreviewerModeChanged();
  if (canvas_->isPlaying()) tool_bar_->clickPlay();
  canvas_->OnPreviewerModeChanged();
  emit previewerModeChanged();
}

// Resizes first and then notifies the delegate, which gets no value; the toolbar stored the ratio
// in the project before it emitted the signal.
void PlayerWidget::OnAspectRatioChanged(int ratioType) {
  resizer_->setAspectRatioType(ratioType, canvas_->size());
  if (const auto delegate = canvas_->projectRenderDelegate()) delegate->OnAspectRatioChanged();
}

// Changes just the picture's shape. Unlike OnAspectRatioChanged it does not notify the render
// delegate.
void PlayerWidget::OnSeeklineChangedAspectRation(int ratioType) {
  resizer_->setAspectRatioType(ratioType, canvas_->size());
}

void PlayerWidget::OnProjectionTypeChanged() {
  resizer_->setRatio(previewAspectRatio(currentPreview()), canvas_->size());
}

// An analysis can finish after the user has moved to another file, so results for anything but the
// current preview are ignored here.
void PlayerWidget::OnFarsightFinished(const QString& source_path) {
  if (source_path.isEmpty() || app() == nullptr || source_path != app()->currentPreview().name) return;
  clip_area_->show();
  clip_strip_->show();
  clip_strip_->loadClipData(source_path);
}

void PlayerWidget::onClearClipSelection() { clip_strip_->clearClipSelection(); }

void PlayerWidget::OnEnterSeekline() {
  tool_bar_->setEnabled(false);
  switcher_->setEnabled(false);
  // The strip is folded by a click so that the arrow and the cancel button follow. This has to
  // come before fold_ is disabled, since click() does nothing on a disabled button.
  if (clip_strip_->isVisible()) fold_->click();
  fold_->setEnabled(false);
}

// Enables the controls again but leaves the strip folded; the user opens it with the fold button.
void PlayerWidget::OnExitSeekline() {
  tool_bar_->setEnabled(true);
  switcher_->setEnabled(true);
  fold_->setEnabled(true);
}

void PlayerWidget::updateControls(bool enabled, const PreviewFilePath& path) {
  tool_bar_->updateForFile(enabled, path);
  switcher_->updateForFile(enabled, path);
  // loadClipStrip fills the strip as a side effect. The short circuit keeps it from running at all
  // when the controls are disabled.
  clip_area_->setVisible(enabled && loadClipStrip(path));
}

// Fills the strip for the file and returns whether there is anything to show, which decides the
// visibility of the whole clip area.
bool PlayerWidget::loadClipStrip(const PreviewFilePath& path) {
  const std::shared_ptr<SourceGroup> group =
      app() != nullptr ? app()->sourceGroupManager()->getSourceGroup(path.name) : nullptr;
  if (!group) return false;
  if (group->isVideo() && util::PathResolver::hasAnalysisResults(path.name)) {
    // Stored analysis results are not enough: without a task for the file in the manager the strip
    // stays hidden.
    if (!AnalysisTaskManager::instance().getAnalysisTask(path.name)) return false;
    clip_strip_->loadClipData(path.name);
    clip_strip_->setPreviewVisible(true);
    return true;
  }
  // For a photo sequence the strip lists the group's own files, and the preview part is shown for
  // footage types 4 and 10.
  if (group->isPhotoSequence()) {
    clip_strip_->setFiles(path.name, group->paths());
    const int kind = group->footageType();
    clip_strip_->setPreviewVisible(kind == 4 || kind == 10);
    return true;
  }
  return false;
}

void PlayerWidget::applyRatio(std::pair<int, int> ratio) { resizer_->setRatio(ratio, canvas_->size()); }

void PlayerWidget::showPicture(const QPixmap& picture) { placeholder_->setPixmap(picture); }

}  // namespace atelier
