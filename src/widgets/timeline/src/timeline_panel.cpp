/*
 * Builds the timeline panel and joins its header buttons, zoom slider, key-frame settings pane and
 * hosted timeline view. User actions travel as signals from the buttons to the host or out through
 * the panel, while the host's signals come back to show, hide or enable controls. The project and
 * the preview are read from the application at each use rather than stored, so they may be absent
 * and are tested. A change of active file binds the host first and then sets the controls from the
 * file's metadata and stitching settings.
 */
#include "widgets/timeline/timeline_panel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QSplitter>
#include <QStyleOption>
#include <QVBoxLayout>

#include "app/atelier_application.h"
#include "app/corvana_atelier.h"
#include "docks/key_frame_settings_dock.h"
#include "docks/play_rate_combo_box.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "models/analytics/event_tracker.h"
#include "models/project_settings.h"
#include "models/stitching_prefs.h"
#include "models/timeline/play_rate_track.h"
#include "models/workspace_settings.h"
#include "seekline/seekline_area_list_model.h"
#include "widgets/custom_button.h"
#include "widgets/waiting_spinner_widget.h"
#include "widgets/timeline/adjust_play_rate_session.h"
#include "widgets/timeline/key_frame_model.h"
#include "widgets/timeline/timeline_quick_widget.h"
#include "widgets/timeline/timeline_tracks_model.h"

namespace atelier {

namespace {

constexpr int kAddKeyframeEvent = 9;  // "add_keyframe"
constexpr int kCaptureMode = 1;
constexpr int kFarsightSequence = 2;

AtelierApplication* app() { return AtelierApplication::instance(); }

// Null without an application, and callers test the result. Looking it up each time means the
// panel never works on a project that has since been replaced.
std::shared_ptr<ProjectSettings> currentProject() {
  return app() ? app()->currentProjectSettings() : nullptr;
}

std::shared_ptr<CorvaMetaData> currentMetadata() {
  return app() ? MetadataCache::instance().getMetadata(app()->currentPreview().name, true) : nullptr;
}

// The first path decides for the whole preview; no path or no metadata counts as no video.
bool previewsVideo(const PreviewFilePath& preview) {
  if (preview.paths.isEmpty()) return false;
  const auto metadata = MetadataCache::instance().getMetadata(preview.paths.first(), true);
  return metadata && metadata->IsVideo();
}

// The translation context is a parameter because a free function has no class of its own for tr()
// to use. The parent widget owns the button.
CustomButton* squareButton(const char* context, const char* name, const char* icon, const char* tip,
                           QWidget* parent, int side = 24) {
  auto* button = new CustomButton(QCoreApplication::translate(context, tip), icon, parent);
  button->setObjectName(name);
  button->setFixedSize(side, side);
  return button;
}

void showMotionBlurToast() { CorvanaAtelier::showMotionBlurToast(); }

}  // namespace

// The buttons are children of the panel, not of this object, which merely turns their clicks into
// its own signals.
TrimControls::TrimControls(QWidget* panel)
    : trimLeft(squareButton("atelier::TrimControls", "trim_left", ":/player/trimin", "Trim left", panel)),
      trimBegin(squareButton("atelier::TrimControls", "trim_begin", ":/player/jump_begin", "Trim begin Position",
                             panel)),
      trimRight(squareButton("atelier::TrimControls", "trim_right", ":/player/trimout", "Trim right", panel)),
      trimEnd(squareButton("atelier::TrimControls", "trim_end", ":/player/jump_end", "Trim end Position", panel)) {
  connect(trimLeft, &QPushButton::clicked, this, &TrimControls::trimLeftClicked);
  connect(trimBegin, &QPushButton::clicked, this, &TrimControls::seekToTrimBegin);
  connect(trimRight, &QPushButton::clicked, this, &TrimControls::trimRightClicked);
  connect(trimEnd, &QPushButton::clicked, this, &TrimControls::seekToTrimEnd);
}

void TrimControls::addTo(QHBoxLayout* layout) const {
  // Sets the order on screen: the two jump buttons stand between the two trim buttons.
  for (CustomButton* button : {trimLeft, trimBegin, trimEnd, trimRight}) layout->addWidget(button);
}

void TrimControls::setEnabled(bool enabled) {
  for (CustomButton* button : {trimLeft, trimBegin, trimEnd, trimRight}) button->setEnabled(enabled);
}

PlayRateControls::PlayRateControls(QWidget* panel, QHBoxLayout* header)
    : speedRampButton(squareButton("atelier::PlayRateControls", "start_adjust_play_rate", ":/timeline/speed",
                                   "Pacewarp", panel)),
      motionBlurButton(squareButton("atelier::PlayRateControls", "motion_blur", ":/timeline/motion_blur",
                                    "MotionBlur", panel)) {
  header->addWidget(speedRampButton);
  speedSelector = new PlayRateComboBox(header);
  speedSelector->setParent(this);
  speedSelector->setObjectName("play_rate_box");
  // Stays hidden until the host reports a selected speed range; the panel shows it then with that
  // range's rate.
  speedSelector->hide();
  header->addWidget(motionBlurButton);
  motionBlurButton->setCheckable(true);
  motionBlurButton->setChecked(false);
  connect(speedRampButton, &QPushButton::clicked, this, &PlayRateControls::startAdjustPlayRate);
  connect(speedSelector, &PlayRateComboBox::playRateChanged, this, &PlayRateControls::currentPlayRateChanged);
  connect(motionBlurButton, &QPushButton::toggled, this, &PlayRateControls::motionBlurChanged);
}

// The session and the track hold a plain observer pointer to this object, so it has to be taken
// back before the object goes.
PlayRateControls::~PlayRateControls() { forget(); }

play_rate::AdjustPlayRateSession* PlayRateControls::session() const { return session_.data(); }

// Clears both the session and the track mark, so a second call has nothing left to remove.
void PlayRateControls::forget() {
  if (session_) session_->removeObserver(this);
  session_ = nullptr;
  const auto project = currentProject();
  if (observes_track_ && project && project->stitchingPrefs()->playRateTrack())
    project->stitchingPrefs()->playRateTrack()->removeObserver(this);
  observes_track_ = false;
}

void PlayRateControls::setup(const CorvaMetaData& metadata, play_rate::AdjustPlayRateSession* session) {
  speedSelector->reloadRates(metadata);
  // Has to come before the new session is stored, because it removes this observer from the
  // session held so far.
  forget();
  session_ = session;
  if (session_) session_->addObserver(this);
  const auto project = currentProject();
  if (project && project->stitchingPrefs()->playRateTrack()) {
    project->stitchingPrefs()->playRateTrack()->addObserver(this);
    // Remembered so that forget() removes the observer from the track only after it was added.
    observes_track_ = true;
  }
}

// One handler for the events of both the session and the track. The count is read at the time of
// the event, so 1 on an add means the first range and 0 on a removal means the last one has gone.
void PlayRateControls::update(const std::string& event, int64_t) {
  const auto project = currentProject();
  const size_t items =
      project && project->stitchingPrefs()->playRateTrack() ? project->stitchingPrefs()->playRateTrack()->itemCount() : 0;
  if (event == "begin_add") {
    speedRampButton->setIconPath(":/timeline/speedl");
  } else if (event == "end_add" || event == "escape_add") {
    speedRampButton->setIconPath(":/timeline/speed");
  } else if (event == "clear_items" || (event == "remove_item" && items == 0)) {
    motionBlurButton->setChecked(false);
    motionBlurButton->setEnabled(false);
  } else if (event == "add_item" && items == 1) {
    // The first speed range turns motion blur on. A second one arrives with a count of 2 and
    // leaves the button alone, so a user who switched blur off keeps it off.
    motionBlurButton->setEnabled(true);
    motionBlurButton->setChecked(true);
  }
}

TimelineZoomer::TimelineZoomer(QWidget* parent) : QWidget(parent) {
  setObjectName("timelineZoomer");
  auto* layout = new QHBoxLayout(this);
  layout->setSpacing(4);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* zoomOut = squareButton("atelier::TimelineZoomer", "zoom_out", ":/timeline/zoomout", "Zoom in timeline",
                               this, 20);
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setRange(1, 10);
  slider_->setTickInterval(1);
  // Reports values while the handle is being dragged, so the timeline zooms along with it.
  slider_->setTracking(true);
  auto* zoomIn = squareButton("atelier::TimelineZoomer", "zoom_in", ":/timeline/zoomin", "Zoom out timeline",
                              this, 20);
  zoomIn->setCursor(Qt::PointingHandCursor);
  layout->addWidget(zoomOut);
  layout->addWidget(slider_);
  layout->addWidget(zoomIn);
  // The slot names run against the slider: onZoomInClicked lowers the level and is tied to the
  // zoomOut button, onZoomOutClicked raises it and is tied to zoomIn. OnScaleTimeline relies on
  // the same directions.
  connect(zoomOut, &QPushButton::clicked, this, &TimelineZoomer::onZoomInClicked);
  connect(zoomIn, &QPushButton::clicked, this, &TimelineZoomer::onZoomOutClicked);
  connect(slider_, &QSlider::valueChanged, this, &TimelineZoomer::sliderChanged);
}

void TimelineZoomer::onZoomOutClicked() {
  // Moving the slider is all that is needed, as its valueChanged carries the new level on to
  // sliderChanged. Buttons, wheel and dragging thus share one path.
  if (slider_->value() < 10) slider_->setValue(slider_->value() + 1);
}

void TimelineZoomer::onZoomInClicked() {
  if (slider_->value() > 1) slider_->setValue(slider_->value() - 1);
}

// Members are built in the order the class declares them, and the speed controls need header_ for
// their layout, so header_ must be declared before play_rate_controls_. In the body the host has
// to exist before the absorb state is applied and before the settings dock, which takes the host's
// key-frame model.
TimelinePanel::TimelinePanel(QWidget* parent)
    : QWidget(parent),
      header_(new QWidget(this)),
      settings_container_(new QWidget(this)),
      zoomer_(new TimelineZoomer(this)),
      host_(nullptr),
      dock_(nullptr),
      splitter_(new QSplitter(Qt::Horizontal, this)),
      add_key_frame_button_(squareButton("atelier::TimelinePanel", "add_key_frame_btn", ":/panels/mark_keyframe",
                                         "Mark as key frame", this)),
      delete_key_frame_button_(squareButton("atelier::TimelinePanel", "del_key_frame_btn",
                                            ":/panels/delete_keyframe", "Delete selected keyframe", this)),
      trim_controls_(this),
      play_rate_controls_(this, new QHBoxLayout(header_)),
      seekline_button_(squareButton("atelier::TimelinePanel", "seekline", ":/player/seekline", "seekline", this)),
      absorb_button_(squareButton("atelier::TimelinePanel", "absorb_btn", ":/timeline/absorb", "Absorb switch",
                                  this)) {
  setObjectName("TimelinePanel");
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  setFixedHeight(250);
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(0, 0, 0, 0);
  main->setSpacing(0);
  main->addWidget(header_);
  main->addWidget(splitter_);

  // The header's layout was made for the speed-ramp controls; the rest goes
  // around them in header order.
  header_->setObjectName("timeline_header");
  header_->setFixedHeight(32);
  // The cast holds because the initializer list gave header_ a QHBoxLayout.
  auto* row = static_cast<QHBoxLayout*>(header_->layout());
  row->setContentsMargins(8, 2, 0, 8);
  // Counts the places taken at the front: title 0, spacer 1, the two key-frame buttons 2 and 3,
  // seekline 4. The speed controls already in the row move to the right of these, and what is
  // added without an index follows them.
  int at = 0;
  auto* title = new QLabel(tr("Composition"), header_);
  title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  row->insertWidget(at++, title);
  row->insertSpacerItem(at++, new QSpacerItem(200, 20, QSizePolicy::Fixed, QSizePolicy::Fixed));
  // Enabled later by updateForPreviewerMode, in capture mode.
  add_key_frame_button_->setEnabled(false);
  row->insertWidget(at++, add_key_frame_button_);
  delete_key_frame_button_->hide();
  row->insertWidget(at++, delete_key_frame_button_);
  row->insertWidget(at++, seekline_button_);
  trim_controls_.addTo(row);
  row->addStretch();
  absorb_button_->setCheckable(true);
  absorb_button_->setChecked(WorkspaceSettings::instance().enableAbsorb());
  row->addStretch();
  row->addWidget(absorb_button_, 0, Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(zoomer_, 0, Qt::AlignRight | Qt::AlignVCenter);

  auto* scroll = new QScrollArea(this);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  auto* frame = new QFrame(scroll);
  auto* frameLayout = new QVBoxLayout(frame);
  frameLayout->setSpacing(0);
  frameLayout->setContentsMargins(0, 0, 0, 0);
  host_ = new TimelineQuickWidget(this);
  host_->setEnabled(false);
  frameLayout->addWidget(host_);
  scroll->setWidget(frame);

  // setChecked does not emit clicked, so the stored switch is applied by hand to the cursor
  // snapping and the icon.
  OnAbsorbButtonClicked();

  settings_container_->setObjectName("timelineSettingsContainer");
  // Wide enough for the key-frame form's labels beside its boxes at their
  // widest values ("Timestamp:" beside "1000" : "59.999").
  settings_container_->setMinimumWidth(250);
  settings_container_->setMaximumWidth(260);
  settings_container_->hide();
  auto* settingsLayout = new QHBoxLayout(settings_container_);
  settingsLayout->setContentsMargins(0, 0, 0, 0);
  // The project passed here may be null or soon outdated; OnKeyframeSelected hands the dock the
  // current one with each selection it shows.
  dock_ = new KeyFrameSettingsDock(host_->keyFrameModel(), currentProject(), this);
  settingsLayout->addWidget(dock_);

  splitter_->setHandleWidth(0);
  splitter_->setOpaqueResize(true);
  splitter_->addWidget(settings_container_);
  splitter_->addWidget(scroll);
  splitter_->setStretchFactor(0, 1);

  KeyFrameModel* keys = host_->keyFrameModel();
  TimelineTracksModel* tracks = host_->tracksModel();
  // From here on signals are joined: zoom goes to the host, the key-frame model and the dock
  // report to the panel, and the panel's own thumbnail signals reach the tracks model.
  connect(zoomer_, &TimelineZoomer::sliderChanged, host_, &TimelineQuickWidget::OnTimelineZoomed);
  connect(keys, &KeyFrameModel::keyframeSelected, this, &TimelinePanel::OnKeyframeSelected);
  connect(keys, &KeyFrameModel::playerShouldSeek, this, &TimelinePanel::playerShouldSeek);
  connect(keys, &KeyFrameModel::showMoveKeyFrameErrorMessageBox, this,
          &TimelinePanel::showMoveKeyFrameErrorMessageBox);
  connect(keys, &KeyFrameModel::keyframesChanged, this, &TimelinePanel::keyframeModelChanged);
  connect(dock_, &KeyFrameSettingsDock::panoModeChanged, this, &TimelinePanel::panoModeChanged);
  connect(dock_, &KeyFrameSettingsDock::keyframeMoved, keys, &KeyFrameModel::onKeyFrameMoved);
  connect(host_, &TimelineQuickWidget::shouldScaleTimeline, this, &TimelinePanel::OnScaleTimeline);
  connect(this, &TimelinePanel::clearImageSource, tracks, &TimelineTracksModel::clearImageSource);
  connect(this, &TimelinePanel::switchThumbnailBackground, tracks, &TimelineTracksModel::switchThumbnailBackground);
  connect(&play_rate_controls_, &PlayRateControls::currentPlayRateChanged, host_,
          &TimelineQuickWidget::OnPlayRateChanged);
  connect(&play_rate_controls_, &PlayRateControls::motionBlurChanged, host_, &TimelineQuickWidget::onMotionBlurChanged);
  connect(host_, &TimelineQuickWidget::playRateItemSelected, this, [this](double rate) {
    play_rate_controls_.speedSelector->show();
    play_rate_controls_.speedSelector->selectRate(rate);
  });
  connect(host_, &TimelineQuickWidget::playRateItemDeselected, this,
          [this] { play_rate_controls_.speedSelector->hide(); });
  // Each cursor move asks the section anew whether a speed range can begin at that position, and
  // the button follows the answer.
  connect(host_, &TimelineQuickWidget::updateTimelineCursor, this, [this] {
    play_rate_controls_.speedRampButton->setEnabled(host_->playRateSection().canBeginItemAt(host_->position()));
  });
  connect(&play_rate_controls_, &PlayRateControls::startAdjustPlayRate, host_,
          &TimelineQuickWidget::beginPlayRateItemAtPlayer);
  connect(delete_key_frame_button_, &QPushButton::clicked, this, &TimelinePanel::deleteKeyframeClicked);
  // Uses clicked rather than toggled, so only a user's press saves the setting, not a setChecked
  // from code.
  connect(absorb_button_, &QPushButton::clicked, this, &TimelinePanel::OnAbsorbButtonClicked);
  connect(add_key_frame_button_, &QPushButton::clicked, this, [this] {
    EventTracker::instance().trackWithProperties(AnalyticsSession::instance().currentFileProperties(),
                                                 kAddKeyframeEvent);
    emit AddKeyframeBtnClicked();
  });
  connect(&trim_controls_, &TrimControls::seekToTrimBegin, this, &TimelinePanel::seekToTrimBegin);
  connect(&trim_controls_, &TrimControls::seekToTrimEnd, this, &TimelinePanel::seekToTrimEnd);
  connect(&trim_controls_, &TrimControls::trimLeftClicked, this, &TimelinePanel::trimLeftClicked);
  connect(&trim_controls_, &TrimControls::trimRightClicked, this, &TimelinePanel::trimRightClicked);
  connect(seekline_button_, &QPushButton::clicked, this, &TimelinePanel::enterSeekline);
}

void TimelinePanel::clearDock() {
  dock_->resetPanes();
}

// A name with a '-' is treated differently from a plain one. {"a"} fills the pane and seeks,
// {"a-b"} fills it without seeking, and {"a", "b"} counts as no selection and clears the pane. The
// set has no fixed order, so the name taken from it can be any member.
void TimelinePanel::OnKeyframeSelected(QSet<QString> names, int64_t timeMs) {
  const bool none = names.isEmpty() || (names.size() >= 2 && !names.begin()->contains('-'));
  if (none) {
    // The pane is emptied but stays open, so the layout does not jump when a selection ends.
    if (settings_container_->isVisible()) clearDock();
    return;
  }
  if (settings_container_->isHidden()) settings_container_->show();
  dock_->setInactive(false);
  const QString first = *names.begin();
  if (const auto project = currentProject()) dock_->showSelected(project, first.toLocal8Bit().toStdString());
  if (!first.contains('-')) emit playerShouldSeek(timeMs);
  // Hands keyboard focus back to the timeline after the pane has been shown and filled.
  host_->setFocus(Qt::OtherFocusReason);
}

// Runs when another file becomes active. The old clips go first and the host is bound before
// setup, which takes the session from the host's play-rate section. Without metadata the file
// counts as no video, which hides the speed and blur buttons and disables trimming.
void TimelinePanel::OnActiveFileChanged() {
  host_->RemoveAllClips();
  if (settings_container_->isVisible()) settings_container_->hide();
  host_->bindActiveFile();
  const auto metadata = currentMetadata();
  if (metadata) play_rate_controls_.setup(*metadata, host_->playRateSection().session);
  play_rate_controls_.speedSelector->hide();
  const bool video = metadata && metadata->IsVideo();
  // Speed ramps need a video that is neither bullet time nor a farsight sequence.
  const bool ramps = video && !metadata->IsBulletTime() && app() && app()->currentPreview().type != kFarsightSequence;
  play_rate_controls_.speedRampButton->setVisible(ramps);
  play_rate_controls_.motionBlurButton->setVisible(video);
  if (const auto project = currentProject()) {
    const auto track = project->stitchingPrefs()->playRateTrack();
    const size_t n = track ? track->itemCount() : 0;
    QPushButton* blur = play_rate_controls_.motionBlurButton;
    // Done with signals still on, so a listener hears that blur went off when the file has no
    // speed ranges.
    if (n == 0) blur->setChecked(false);
    blur->setEnabled(n > 0);
    // Loading the stored value must not look like a click: an unblocked change would reach the
    // host through motionBlurChanged. The previous blocking state is put back afterwards.
    const bool wasBlocked = blur->blockSignals(true);
    blur->setChecked(project->stitchingPrefs()->motionBlur());
    blur->blockSignals(wasBlocked);
    if (project->stitchingPrefs()->motionBlur()) showMotionBlurToast();
  }
  delete_key_frame_button_->hide();
  trim_controls_.setEnabled(video);
}

// Just the sign counts: a wheel step of 120 or 240 moves the zoom by one level, and 0 does
// nothing.
void TimelinePanel::OnScaleTimeline(int angleDelta) {
  if (angleDelta > 0)
    zoomer_->onZoomOutClicked();
  else if (angleDelta < 0)
    zoomer_->onZoomInClicked();
}

void TimelinePanel::OnTrimStartChanged() {
  // The time ranges in the dock belong to one key frame, so they are refreshed when exactly one is
  // selected.
  if (host_->keyFrameModel()->selectedKeyframes().size() == 1) dock_->updateTimeRanges();
  // Listeners get seconds: a trim start of 2500 ms is sent as 2.5.
  if (const auto project = currentProject()) emit trimStartChanged(project->playedTrimStart() / 1000.0);
}

void TimelinePanel::OnTrimEndChanged() {
  if (host_->keyFrameModel()->selectedKeyframes().size() == 1) dock_->updateTimeRanges();
}

void TimelinePanel::OnEnterSeekline() {
  // Created at first use and kept hidden between visits; the panel owns it. It is resized before
  // each showing to cover the panel's present size.
  if (!seekline_overlay_) seekline_overlay_ = new SeeklineTransparentOverlay(this);
  seekline_overlay_->resize(size());
  seekline_overlay_->show();
}

void TimelinePanel::OnExitSeekline() {
  if (seekline_overlay_) seekline_overlay_->hide();
  // Reloads the areas from the project's track, so the timeline shows what the track holds once
  // seekline mode ends.
  if (const auto project = currentProject()) host_->seeklineAreaModel()->refreshFromTrack(*project->seeklineAreaTrack());
}

void TimelinePanel::OnAbsorbButtonClicked() {
  // The button's checked state is the source; the cursor, the icon and the saved setting are
  // brought in line with it.
  const bool on = absorb_button_->isChecked();
  host_->setCursorSnapActive(on);
  absorb_button_->setIconPath(on ? ":/timeline/absorb" : ":/timeline/absorboff");
  WorkspaceSettings::instance().setEnableAbsorb(on);
}

// Adds the clip and then looks for a zoom level that shows all of it. Levels 1 to 9 are tried in
// turn, and the first at which the track length plus 24 pixels fits the host is kept: a host 900
// px wide accepts a length of up to 876.
void TimelinePanel::loadClip(const PreviewFilePath& preview) {
  host_->AddClip(preview);
  for (int level = 1; level <= 9; ++level) {
    // The slider's signal reaches the host directly, before the length is read on the next line.
    zoomer_->setValue(level);
    if (host_->tracksModel()->tracksAreaLength() + 24 <= host_->width()) {
      // The old images are cleared before the thumbnail setting is sent again for the new clip.
      emit clearImageSource();
      emit switchThumbnailBackground(thumbnails_on_);
      return;
    }
  }
}

// The host follows active alone, while zoom and absorb also need a video. The add button is always
// switched off here, so updateForPreviewerMode has to run afterwards for capture mode to enable
// it.
void TimelinePanel::setActive(bool active, const PreviewFilePath& preview) {
  const bool video = previewsVideo(preview);
  zoomer_->setEnabled(active && video);
  if (!active) zoomer_->setValue(1);
  host_->setEnabled(active);
  add_key_frame_button_->setEnabled(false);
  absorb_button_->setVisible(active && video);
}

void TimelinePanel::reset() {
  play_rate_controls_.speedRampButton->hide();
  play_rate_controls_.speedSelector->hide();
  zoomer_->setValue(1);
  host_->RemoveAllClips();
  if (settings_container_->isVisible()) settings_container_->hide();
}

// Capture mode opens an empty settings pane with the delete button, and mode 0 hides both. Any
// other mode leaves them as they are, but the host is still told and the add button is disabled.
// Without an application the mode counts as 0.
void TimelinePanel::updateForPreviewerMode() {
  const int mode = app() ? app()->previewerMode() : 0;
  if (mode == kCaptureMode) {
    settings_container_->show();
    clearDock();
    delete_key_frame_button_->show();
  } else if (mode == 0) {
    settings_container_->hide();
    delete_key_frame_button_->hide();
  }
  host_->OnPreviewerModeChanged();
  add_key_frame_button_->setEnabled(mode == kCaptureMode);
}

void TimelinePanel::applyPreviewerMode(int mode) {
  // Stored first, because the update reads the mode back from the application.
  if (app()) app()->setPreviewerMode(mode);
  updateForPreviewerMode();
}

void TimelinePanel::resetForNoFile() {
  reset();
  // An empty preview has no paths and so counts as no video, which also disables zoom and hides
  // the absorb button.
  setActive(false, PreviewFilePath());
  trim_controls_.setEnabled(false);
  play_rate_controls_.motionBlurButton->hide();
  delete_key_frame_button_->hide();
}

void TimelinePanel::clearKeyFrameSelection() { host_->keyFrameModel()->clearSelected(); }

void TimelinePanel::setThumbnailBackground(bool on) {
  // Kept so that loadClip can send the same choice again for the next clip.
  thumbnails_on_ = on;
  emit switchThumbnailBackground(on);
}

void TimelinePanel::paintEvent(QPaintEvent*) {
  QStyleOption option;
  option.initFrom(this);
  QPainter painter(this);
  // A plain QWidget subclass does not draw its style sheet background by itself; painting
  // PE_Widget does that.
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void TimelinePanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The overlay is in no layout, so its size has to follow the panel by hand.
  if (seekline_overlay_) seekline_overlay_->resize(size());
}

}  // namespace atelier
