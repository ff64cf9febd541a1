// The player's toolbar and its volume popup.
#include "widgets/player_tool_bar.h"

#include <QDoubleSpinBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QTime>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidgetAction>

#include "Base/CorvanaCamera.h"
#include "app/atelier_application.h"
#include "app/corvana_atelier.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "models/analytics/event_tracker.h"
#include "models/farsight_settings.h"
#include "models/project_settings.h"
#include "models/stitching_prefs.h"
#include "models/timeline_settings.h"
#include "models/workspace_settings.h"
#include "utilities/presets.h"
#include "widgets/custom_button.h"
#include "widgets/custom_combo_box.h"
#include "widgets/feature_widget.h"

namespace atelier {
namespace {

constexpr int kEventChooseViewMode = 5;
constexpr int kEventChooseViewRatio = 8;
constexpr int kEventClearix = 52;
// Degrees per radian, 180 / pi. The project keeps the bullet time field of view in radians while
// the editor shows degrees.
constexpr double kRadToDeg = 57.29577951308232;

// The aspect-ratio items: icon, text and the type each stands for.
struct AspectItem {
  const char* icon;
  const char* text;
  int type;
};
// The row number doubles as the combo box index. updateAspectRatioItems adds the first three rows
// for every file and the last two for some, so the order matters, and the bounds 3 and 5 in the
// loops must follow any change to this table.
constexpr AspectItem kAspectItems[] = {{":/player/ratio1", "Ratio 1:1", 0},
                                       {":/player/ratio9", "Ratio 9:16", 2},
                                       {":/player/ratio16", "Ratio 16:9", 7},
                                       {":/player/ratio4", "Ratio 4:3", 5},
                                       {":/player/ratio235", "Ratio 2.35:1", 4}};

struct ProjectionItem {
  const char* icon;
  const char* text;
};
// The row number is cast to KeyFrame::PanoViewMode and saved as the last used mode, so reordering
// rows would change both the projection an entry selects and the meaning of a saved value.
constexpr ProjectionItem kProjectionItems[] = {{":/player/fisheye", "Fisheye"},
                                               {":/player/asteroid", "Asteroid"},
                                               {":/player/crystalball", "Crystal View"},
                                               {":/player/perspective", "Perspective"},
                                               {":/player/singlelen", "Equirectangular"}};

AtelierApplication* app() { return AtelierApplication::instance(); }
// Null without an application or a current project; callers test it and then skip the project
// write or use a default.
std::shared_ptr<ProjectSettings> currentProject() {
  return app() != nullptr ? app()->currentProjectSettings() : nullptr;
}
int previewSourceMode() { return app() != nullptr ? app()->currentPreviewType() : 0; }

void track(int event, const char* key, int value) {
  auto properties = makeEventProperties();
  properties->addProperty(key, value);
  EventTracker::instance().trackWithPropertiesAndData(properties, AnalyticsSession::instance().currentFileProperties(),
                                                      event);
}

// Compares the camera's address, not its contents, so it matches just the one kQuillCamera object.
// Null metadata gives false.
bool isQuill(const std::shared_ptr<CorvaMetaData>& metadata) {
  return metadata && metadata->GetCamera() == &orxrender::kQuillCamera;
}

}  // namespace

VolumeControl::VolumeControl(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 3);
  label_ = new QLabel(this);
  label_->setStyleSheet(QStringLiteral("font-size: 9px;"));
  layout->addWidget(label_, 0, Qt::AlignHCenter);
  slider_ = new QSlider(Qt::Vertical, this);
  slider_->setRange(0, 100);
  // Set before valueChanged is connected, so no adjustVolume goes out during construction and the
  // label has to be filled by hand below.
  slider_->setValue(50);
  slider_->setTickInterval(1);
  layout->addWidget(slider_, 1, Qt::AlignHCenter);
  label_->setText(QStringLiteral("%1%").arg(slider_->value()));
  connect(slider_, &QSlider::valueChanged, this, [this](int vol) {
    label_->setText(QStringLiteral("%1%").arg(vol));
    emit adjustVolume(vol);
  });
}

// A changed value goes through valueChanged and so also emits adjustVolume. An unchanged one emits
// nothing. The label is read back from the slider, which clamps to its range: setVolume(130) shows
// 100%.
void VolumeControl::setVolume(int volume) {
  slider_->setValue(volume);
  label_->setText(QStringLiteral("%1%").arg(slider_->value()));
}

// Goes through setVolume, so a step reaches adjustVolume like a drag of the slider does. At 100
// nothing happens and nothing is emitted.
void VolumeControl::stepUp() {
  if (value() < 100) setVolume(value() + 1);
}

void VolumeControl::stepDown() {
  if (value() > 0) setVolume(value() - 1);
}

int VolumeControl::value() const { return slider_->value(); }
QString VolumeControl::labelText() const { return label_->text(); }

PlayerToolBar::PlayerToolBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("playerToolBar"));
  setFixedHeight(40);
  QPalette look = palette();
  look.setColor(QPalette::Window, QColor(36, 36, 36));
  setPalette(look);
  // Without this the widget would not fill its background with the Window colour set above.
  setAutoFillBackground(true);

  projection_ = new CustomComboBox(tr("Switch Projection"), QStringLiteral(":/player/singlelen"), this);
  projection_->setObjectName(QStringLiteral("projection_type"));
  for (const ProjectionItem& item : kProjectionItems) projection_->addItem(item.icon, tr(item.text));
  aspect_ = new CustomComboBox(tr("Aspect Ratio"), QStringLiteral(":/player/ratio16"), this);
  aspect_->hide();
  fov_label_ = new QLabel(tr("fov:"), this);
  fov_label_->setObjectName(QStringLiteral("fov_label"));
  fov_editor_ = new QDoubleSpinBox(this);
  fov_editor_->setObjectName(QStringLiteral("fov_editor"));
  fov_editor_->setMinimumWidth(35);
  fov_editor_->setRange(1, 179);
  fov_editor_->setSingleStep(0.5);
  distance_label_ = new QLabel(tr("distance:"), this);
  distance_label_->setObjectName(QStringLiteral("distance_label"));
  distance_editor_ = new QDoubleSpinBox(this);
  distance_editor_->setObjectName(QStringLiteral("distance_editor"));
  distance_editor_->setMinimumWidth(35);
  distance_editor_->setRange(0, 1.8);
  distance_editor_->setSingleStep(0.01);
  // These four belong to bullet time files and stay hidden until updateForFile shows them.
  for (QWidget* w : {static_cast<QWidget*>(fov_label_), static_cast<QWidget*>(fov_editor_),
                     static_cast<QWidget*>(distance_label_), static_cast<QWidget*>(distance_editor_)})
    w->hide();
  play_ = new CustomButton(tr("Play or pause"), QStringLiteral(":/player/play"), this);
  time_ = new QLabel(QStringLiteral("00:00:00/00:00:00"), this);
  clearix_ = new NewFeatureButton(tr("Clearix"), QStringLiteral(":/player/clearix"), this);
  clearix_->QPushButton::setObjectName(QStringLiteral("ai_raw"));
  clearix_->setCheckable(true);
  clearix_->setChecked(false);
  snapshot_ = new CustomButton(tr("Take snapshot"), QStringLiteral(":/player/snapshot"), this);
  snapshot_->setObjectName(QStringLiteral("snapshot"));
  volume_ = new VolumeButton(tr("Play volume"), QStringLiteral(":/player/volume"), this);
  // Stays disabled until OnAudioChanged reports a sound track or the volume menu closes.
  volume_->setButtonDisabled(true);
  full_screen_ = new CustomButton(tr("Full screen"), QStringLiteral(":/player/fullscreen"), this);
  for (QWidget* w : {static_cast<QWidget*>(projection_), static_cast<QWidget*>(aspect_),
                     static_cast<QWidget*>(play_), static_cast<QWidget*>(clearix_),
                     static_cast<QWidget*>(snapshot_), static_cast<QWidget*>(volume_),
                     static_cast<QWidget*>(full_screen_)})
    w->setFixedSize(24, 24);

  auto* layout = new QHBoxLayout(this);
  layout->setSpacing(10);
  layout->setContentsMargins(8, 0, 8, 0);
  layout->addWidget(projection_);
  layout->addWidget(aspect_);
  layout->addWidget(fov_label_);
  layout->addWidget(fov_editor_);
  layout->addWidget(distance_label_);
  layout->addWidget(distance_editor_);
  layout->addStretch(1);
  layout->addWidget(play_);
  layout->addWidget(time_);
  layout->addStretch(1);
  layout->addWidget(clearix_);
  layout->addWidget(snapshot_);
  layout->addWidget(volume_);
  layout->addWidget(full_screen_);

  volume_menu_ = new AutoHideMenu(this);
  volume_control_ = new VolumeControl(volume_menu_);
  // A QWidgetAction lets the menu host a live slider instead of a text entry. It takes ownership
  // of the default widget it is given.
  auto* action = new QWidgetAction(volume_menu_);
  action->setDefaultWidget(volume_control_);
  volume_menu_->addAction(action);
  volume_->setMenu(volume_menu_);

  // The Clearix switch is introduced once, through the main window's cover,
  // the first time it shows itself (updateForFile).
  if (CorvanaAtelier* window = CorvanaAtelier::instance()) {
    window->queueFeatureIntroduction(std::make_shared<Feature>(
        static_cast<FeatureWidget*>(clearix_), tr("Clearix"),
        tr("Clearix's AI algorithm enhances your photo's dynamic range and reduces noise automatically, resulting in "
           "a clearer, brighter shot.")));
  }
  if (QWidget* seekline = seeklineButton()) seekline->setEnabled(false);
  // The filter on the two menus moves them above their buttons; on the two editors it handles the
  // wheel and commits after a mouse release.
  volume_menu_->installEventFilter(this);
  aspect_->itemMenu()->installEventFilter(this);
  fov_editor_->installEventFilter(this);
  distance_editor_->installEventFilter(this);

  connect(play_, &QPushButton::clicked, this, &PlayerToolBar::playClicked);
  connect(snapshot_, &QPushButton::clicked, this, &PlayerToolBar::takeSnapshotClicked);
  // Every change of the slider's value ends here, whether dragged or made by stepVolume, so the
  // icon and the signal follow the same number. Level 0 counts as muted.
  connect(volume_control_, &VolumeControl::adjustVolume, this, [this](int vol) {
    setMuteIcon(vol == 0);
    emit volumeChanged(vol);
  });
  connect(full_screen_, &QPushButton::clicked, this, [this] {
    // The focus is moved after the signal. A disabled widget does not take focus, so the toolbar
    // itself takes it when the play button is disabled, as it is for photos.
    emit fullScreenMode();
    if (play_->isEnabled()) {
      play_->setFocus(Qt::OtherFocusReason);
    } else {
      setFocus(Qt::OtherFocusReason);
    }
  });
  connect(volume_menu_, &QMenu::aboutToHide, this, [this] { volume_->setButtonDisabled(false); });
  // clicked fires for user clicks and not for setChecked, so updateForFile can load the stored
  // state without arriving here. The flag is written to the project before the commit and before
  // aiRawToggled, whose handler in PlayerWidget previews the current file again.
  connect(clearix_, &QPushButton::clicked, this, [this](bool checked) {
    if (const auto project = currentProject()) project->stitchingPrefs()->ai_raw = checked;
    auto properties = makeEventProperties();
    properties->addProperty("status", checked);
    EventTracker::instance().trackWithPropertiesAndData(properties,
                                                        AnalyticsSession::instance().currentFileProperties(),
                                                        kEventClearix);
    CorvanaAtelier::commitProjectChange(true);
    emit aiRawToggled(checked);
  });
  // Hovering opens the popup and leaving the button closes it, so no click is needed.
  connect(volume_, &VolumeButton::MouseHover, volume_, &QPushButton::showMenu);
  connect(volume_, &VolumeButton::MouseLeave, volume_menu_, &QMenu::close);
  // The choice is saved at once and restored by updateForFile for the next file that offers
  // projections.
  connect(projection_, &CustomComboBox::selectedItemChanged, this, [this](int index) {
    WorkspaceSettings::instance().setLastPreviewPanoMode(index);
    projection_->setEnabled(true);
    emit projectionModeChanged(static_cast<KeyFrame::PanoViewMode>(index));
    track(kEventChooseViewMode, "view_mode", index);
  });
  connect(aspect_, &CustomComboBox::selectedItemChanged, this, [this](int index) {
    // Has to run before the tracking call, because it sets selected_aspect_type_, the value that
    // is reported.
    onSelectedAspectRatioChanged(index);
    track(kEventChooseViewRatio, "ratio", selected_aspect_type_);
  });
  // The factor is pi / 180: 90 degrees are stored as about 1.5708 radians, while the signal
  // carries the degrees. Nothing is committed here; eventFilter does that, so holding an arrow
  // button does not commit at every step.
  connect(fov_editor_, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this](double v) {
    if (const auto project = currentProject()) project->setBulletTimeFov(v * 0.017453292519943295);
    emit fovChanged(static_cast<float>(v));
  });
  connect(distance_editor_, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this](double v) {
    if (const auto project = currentProject()) project->setBulletTimeDistance(v);
    emit distanceChanged(static_cast<float>(v));
  });
}

// Looks the button up by object name on each call, anywhere below the top-level window. The result
// is null when no such child exists, and callers have to test for that.
QWidget* PlayerToolBar::seeklineButton() const {
  QWidget* top = window();
  return top != nullptr ? top->findChild<QWidget*>(QStringLiteral("seekline")) : nullptr;
}

// Turns a stored type into a table row: type 7 gives 2 and type 5 gives 3. An unknown type falls
// back to row 0, Ratio 1:1.
int PlayerToolBar::aspectIndexOfType(int type) {
  for (int i = 0; i < 5; ++i)
    if (kAspectItems[i].type == type) return i;
  return 0;
}

// The reverse of aspectIndexOfType. An index outside the table, such as -1 for no selection, gives
// 7, the 16:9 type.
int PlayerToolBar::aspectTypeOfIndex(int index) { return index >= 0 && index < 5 ? kAspectItems[index].type : 7; }

// Whole seconds, cut and not rounded: 61999 ms gives 00:01:01. QTime holds a time of day, so the
// text starts again at 00:00:00 after 24 hours.
QString PlayerToolBar::timeText(int64_t ms) {
  return QTime(0, 0, 0).addSecs(static_cast<int>(ms / 1000)).toString(QStringLiteral("HH:mm:ss"));
}

// Null metadata, bullet time files and clips are turned down first; of the rest, source kinds 1
// and 3 qualify. updateForFile and onPreviewerModeChanged both ask here, so the button follows one
// rule.
bool PlayerToolBar::offersProjection(const std::shared_ptr<CorvaMetaData>& metadata,
                                     const PreviewFilePath& path) const {
  return metadata && !metadata->IsBulletTime() && path.type != PreviewKind::kFarsightClip &&
         (metadata->SourceKind() == 1 || metadata->SourceKind() == 3);
}

// Brings every control in line with the previewed file. Metadata may be null, for an empty path or
// a file the cache has nothing for, and the tests below treat that as a file without special
// features.
void PlayerToolBar::updateForFile(bool enabled, const PreviewFilePath& path) {
  const auto metadata = path.firstPath().isEmpty() ? nullptr : MetadataCache::instance().getMetadata(path.firstPath(), true);
  const auto project = currentProject();
  const bool bulletTime = metadata && metadata->IsBulletTime();
  if (enabled && !path.name.isEmpty()) {
    if (metadata && metadata->SupportsClearix()) {
      static_cast<FeatureWidget*>(clearix_)->showWidget();
    } else {
      clearix_->hide();
    }
    if (project) clearix_->setChecked(project->stitchingPrefs()->ai_raw);
    const bool projection = offersProjection(metadata, path);
    projection_->setVisible(projection);
    projection_->setEnabled(true);
    if (projection) {
      // Restoring the saved index must not look like a choice by the user, which would save it
      // again, emit projectionModeChanged and be tracked.
      const QSignalBlocker blocker(projection_);
      projection_->setCurrentIndex(WorkspaceSettings::instance().lastPreviewPanoMode());
    }
    for (QWidget* w : {static_cast<QWidget*>(fov_label_), static_cast<QWidget*>(fov_editor_),
                       static_cast<QWidget*>(distance_label_), static_cast<QWidget*>(distance_editor_)})
      w->setVisible(bulletTime);
    // setValue would otherwise run the handlers that write to the project and emit fovChanged or
    // distanceChanged. The blockers last until the end of this branch.
    const QSignalBlocker fovBlocker(fov_editor_), distanceBlocker(distance_editor_);
    if (bulletTime) {
      distance_editor_->setValue(project ? project->bulletTimeDistance() : 0.8125);
      // Without a project the default of about 1.0421 radians shows as 59.71 degrees. The spin
      // boxes round to two decimals, so a distance of 0.8125 appears as 0.81; since signals are
      // blocked, the rounded figure is not written back to the project.
      fov_editor_->setValue((project ? project->bulletTimeFov() : 1.0421359539031982) * kRadToDeg);
    } else if (project) {
      // The editors are hidden for these files, but they are still filled with the default view
      // for the project's aspect ratio.
      const ViewParams view = getDefaultViewParams(&orxrender::kQuillCamera, project->timelineSettings()->aspect_type,
                                                   project->timelineSettings()->aspect_mode);
      fov_editor_->setValue(view.fov * kRadToDeg);
      distance_editor_->setValue(view.distance);
    }
  } else {
    projection_->setEnabled(false);
    for (QWidget* w : {static_cast<QWidget*>(fov_label_), static_cast<QWidget*>(fov_editor_),
                       static_cast<QWidget*>(distance_label_), static_cast<QWidget*>(distance_editor_)})
      w->setVisible(enabled);
    clearix_->hide();
  }
  play_->setEnabled(enabled);
  snapshot_->setEnabled(enabled);
  // The seekline belongs to Capture Mode, and a file update puts the switcher back in Pano Mode.
  // onPreviewerModeChanged enables it again.
  if (QWidget* seekline = seeklineButton()) seekline->setEnabled(false);
  full_screen_->setEnabled(true);
  // Photos have no sound to adjust, and bullet time videos are left out as well.
  volume_->setEnabled(enabled && metadata && metadata->IsVideo() && !bulletTime);

  if (!enabled || !metadata) {
    aspect_->hide();
  } else {
    // Decides who may pick an aspect ratio. Bullet time files may. For other cameras than the
    // Quill it takes a clip. Quill photos may, and Quill videos up to 90 frames per second: 60
    // shows the button, 120 hides it.
    bool shown = false;
    if (bulletTime) {
      shown = true;
    } else if (!isQuill(metadata)) {
      shown = path.type == PreviewKind::kFarsightClip;
    } else if (!metadata->IsVideo()) {
      shown = true;
    } else {
      shown = metadata->GetFrameRate() <= 90.0f;
    }
    // The list is rebuilt before it appears, since the number of entries depends on the file.
    if (shown) updateAspectRatioItems(metadata);
    aspect_->setVisible(shown);
  }
  if (!enabled) aspect_->setEnabled(false);
}

// Refills the list and selects the ratio stored in the project. Without a project the selection
// falls back to type 7, Ratio 16:9.
void PlayerToolBar::updateAspectRatioItems(const std::shared_ptr<CorvaMetaData>& metadata) {
  aspect_->clear();
  for (int i = 0; i < 3; ++i) aspect_->addItem(kAspectItems[i].icon, tr(kAspectItems[i].text));
  // Clips and Quill files get three ratios; 4:3 and 2.35:1 are added for the rest. They go last so
  // that the indices of the first three stay the same in both cases.
  if (previewSourceMode() != PlayerPreviewType::kFarsightClip && !isQuill(metadata)) {
    for (int i = 3; i < 5; ++i) aspect_->addItem(kAspectItems[i].icon, tr(kAspectItems[i].text));
  }
  int type = 7;
  if (const auto project = currentProject()) {
    // Anything other than a single file reads the ratio from the farsight settings; a single file
    // has its own in the timeline settings.
    type = previewSourceMode() != PlayerPreviewType::kSingleFile ? project->farsightSettings()->aspectType()
                                                                  : project->timelineSettings()->aspect_type;
  }
  // Selecting the stored ratio must not run onSelectedAspectRatioChanged, which would write the
  // project and commit a change nobody made.
  const QSignalBlocker blocker(aspect_);
  aspect_->setCurrentIndex(aspectIndexOfType(type));
}

// Stores the type in the settings that match the preview source, the same split
// updateAspectRatioItems reads from. The write comes before the commit and the signal, because
// PlayerWidget's handler tells the render delegate that the ratio changed without passing the
// value.
void PlayerToolBar::onSelectedAspectRatioChanged(int index) {
  selected_aspect_type_ = aspectTypeOfIndex(index);
  if (const auto project = currentProject()) {
    if (previewSourceMode() == PlayerPreviewType::kFarsightClip) {
      project->farsightSettings()->setAspectType(selected_aspect_type_);
    } else if (previewSourceMode() == PlayerPreviewType::kSingleFile) {
      project->timelineSettings()->aspect_type = selected_aspect_type_;
    }
  }
  CorvanaAtelier::commitProjectChange(true);
  emit aspectRatioChanged(selected_aspect_type_);
}

// Does the same as a choice in the projection menu, except that it is not tracked.
void PlayerToolBar::onSelectedProjectionModeChanged(int index) {
  WorkspaceSettings::instance().setLastPreviewPanoMode(index);
  projection_->setEnabled(true);
  emit projectionModeChanged(static_cast<KeyFrame::PanoViewMode>(index));
}

// The time label is made transparent and not hidden, so it keeps its place in the layout. The play
// button is disabled as well as hidden, which also turns clickPlay into a no-op for photos.
void PlayerToolBar::setPhotoMode(bool photo) {
  time_->setStyleSheet(photo ? QStringLiteral("color: transparent;") : QStringLiteral("color: rgba(255, 255, 255, 0.8);"));
  play_->setEnabled(!photo);
  play_->setVisible(!photo);
}

void PlayerToolBar::setFullScreenIcon(bool fullScreen) {
  full_screen_->setIconPath(fullScreen ? QStringLiteral(":/player/quit_fullscreen") : QStringLiteral(":/player/fullscreen"));
}

void PlayerToolBar::setMuteIcon(bool muted) {
  volume_->setIconPath(muted ? QStringLiteral(":/player/mute") : QStringLiteral(":/player/volume"));
}

// 0 mutes, 1 goes one percent up and any other value, such as -1, one percent down. Muting sets
// the slider to 0 and the former level is not kept here. A real change also emits volumeChanged
// through the slider.
void PlayerToolBar::stepVolume(int step) {
  if (step == 0) {
    volume_control_->setVolume(0);
  } else if (step == 1) {
    volume_control_->stepUp();
  } else {
    volume_control_->stepDown();
  }
}

int PlayerToolBar::volumeLevel() const { return volume_control_->value(); }

// Acts like a user's click and emits playClicked, except that click() does nothing while the
// button is disabled.
void PlayerToolBar::clickPlay() { play_->click(); }

void PlayerToolBar::onPlayerStatusChanged(bool isPlaying) {
  play_->setIconPath(isPlaying ? QStringLiteral(":/player/pause") : QStringLiteral(":/player/play"));
}

// Called when a preview is ready and, with zero values, by onResetStates. The position restarts at
// 00:00:00 and the icon follows isPlaying.
void PlayerToolBar::onPlayerPrepared(int64_t durationMs, bool isPlaying) {
  onPlayerStatusChanged(isPlaying);
  duration_ms_ = durationMs;
  time_->setText(QStringLiteral("00:00:00/%1").arg(timeText(durationMs)));
}

void PlayerToolBar::onPlayerPreviewerRecreated() { time_->setText(QStringLiteral("00:00:00/00:00:00")); }

void PlayerToolBar::onSetTimeCode(int64_t currentMs, int64_t durationMs) {
  time_->setText(QStringLiteral("%1/%2").arg(timeText(currentMs), timeText(durationMs)));
}

void PlayerToolBar::onResetStates() { onPlayerPrepared(0, false); }

void PlayerToolBar::OnAudioChanged(bool hasAudio) { volume_->setButtonDisabled(!hasAudio); }

// Takes the mode from the application, so the switcher must have stored it before this runs.
// Capture Mode, 1, offers the aspect ratio and seekline; Pano Mode offers the projection.
void PlayerToolBar::onPreviewerModeChanged() {
  const int mode = app() != nullptr ? app()->previewerMode() : 0;
  const PreviewFilePath path = app() != nullptr ? app()->currentPreview() : PreviewFilePath();
  const auto metadata = path.firstPath().isEmpty() ? nullptr : MetadataCache::instance().getMetadata(path.firstPath(), true);
  QWidget* seekline = seeklineButton();
  if (seekline != nullptr) seekline->setEnabled(mode == 1);
  if (mode == 1) {
    if (seekline != nullptr) {
      // Recording modes 2 and 8 get no seekline. Missing metadata counts as mode 0, so the button
      // is shown then.
      const int recording = metadata ? metadata->GetRecordingMode() : 0;
      seekline->setVisible(recording != 2 && recording != 8);
    }
    updateAspectRatioItems(metadata);
    aspect_->show();
    projection_->hide();
  } else {
    if (seekline != nullptr) seekline->hide();
    // In Pano Mode the aspect button remains for bullet time files, with the 16:9 icon put back;
    // other files lose it.
    if (metadata && metadata->IsBulletTime()) {
      aspect_->setIconPath(QStringLiteral(":/player/ratio16"));
      aspect_->show();
    } else {
      aspect_->hide();
    }
    projection_->setVisible(offersProjection(metadata, path));
  }
}

// Serves four watched objects: the two spin boxes and the two popup menus. Events it does not
// handle go on to QWidget.
bool PlayerToolBar::eventFilter(QObject* watched, QEvent* event) {
  const bool editor = watched == fov_editor_ || watched == distance_editor_;
  if (event->type() == QEvent::Wheel && editor) {
    const auto* wheel = static_cast<QWheelEvent*>(event);
    auto* box = static_cast<QDoubleSpinBox*>(watched);
    const double step = watched == fov_editor_ ? 0.5 : 0.009999999776482582;
    // One wheel event is one step, however large its delta: 90.0 becomes 90.5 in the fov editor.
    // setValue runs the valueChanged handler first, so the project holds the new value when it is
    // committed.
    box->setValue(box->value() + (wheel->angleDelta().y() > 0 ? step : -step));
    CorvanaAtelier::commitProjectChange(true);
    // Consuming the event keeps the spin box from adding its own wheel step on top.
    return true;
  }
  // Commits once at the end of a press on the arrow buttons, after valueChanged has stored the
  // steps in between.
  if (event->type() == QEvent::MouseButtonRelease && editor) CorvanaAtelier::commitProjectChange(true);
  if (event->type() == QEvent::Show) {
    const CorvanaAtelier* window = CorvanaAtelier::instance();
    // In full screen, or without a main window, the popup stays where it opened.
    if (window == nullptr || window->isFullScreen()) return false;
    auto* menu = qobject_cast<QWidget*>(watched);
    QWidget* button = watched == volume_menu_ ? static_cast<QWidget*>(volume_)
                      : watched == aspect_->itemMenu() ? static_cast<QWidget*>(aspect_)
                                                         : nullptr;
    if (menu != nullptr && button != nullptr)
      menu->move(menu->x() + (button->width() - menu->width()) / 2, menu->y() - button->height() - menu->height());
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace atelier
