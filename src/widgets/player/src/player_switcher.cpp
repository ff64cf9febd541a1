// The Pano Mode / Capture Mode switch of the player.
#include "widgets/player_switcher.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyleOption>

#include "app/atelier_application.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "models/analytics/event_tracker.h"
#include "widgets/binary_switch_button.h"
#include "widgets/custom_message_box.h"

namespace atelier {
namespace {

constexpr int kEventClickPreviewMode = 28;
constexpr int kEventClickWideroamMode = 29;

void track(int event) {
  EventTracker::instance().trackWithPropertiesAndData(makeEventProperties(),
                                                      AnalyticsSession::instance().currentFileProperties(), event);
}

// Does nothing without an application instance. The toolbar and PlayerWidget read the mode back
// from the application, so it has to be stored here before previewerModeChanged goes out.
void setPreviewerMode(int mode) {
  if (AtelierApplication* app = AtelierApplication::instance()) app->setPreviewerMode(mode);
}

int previewSourceMode() {
  const AtelierApplication* app = AtelierApplication::instance();
  return app != nullptr ? app->currentPreviewType() : 0;
}

// A video that is not bullet time, with a spherical view, not wide angle.
bool canCapture(const std::shared_ptr<CorvaMetaData>& metadata) { return metadata && metadata->SupportsScreenCapture(); }

}  // namespace

PlayerSwitcher::PlayerSwitcher(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("playerSwitcher"));
  setFixedHeight(50);
  setCursor(Qt::ArrowCursor);
  switch_ = new controls::BinarySwitchButton(QPixmap(QStringLiteral(":/player/panomode")), tr("Pano Mode"),
                                   QPixmap(QStringLiteral(":/player/recordmode")), tr("Capture Mode"), this);
  switch_->setObjectName(QStringLiteral("switch_button"));
  switch_->setMinimumSize(250, 32);
  switch_->setCursor(Qt::PointingHandCursor);
  padding_ = new QFrame(this);
  padding_->setObjectName(QStringLiteral("paddingFrame"));
  padding_->setMinimumWidth(120);
  auto* paddingLayout = new QHBoxLayout(padding_);
  paddingLayout->setSpacing(3);
  paddingLayout->setContentsMargins(0, 0, 0, 0);
  container_ = new QFrame(this);
  container_->setObjectName(QStringLiteral("containerFrame"));
  container_->setMinimumWidth(140);
  auto* containerLayout = new QHBoxLayout(container_);
  containerLayout->setSpacing(5);
  containerLayout->setContentsMargins(0, 0, 0, 0);
  containerLayout->addStretch();

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 8, 0);
  layout->addWidget(padding_);
  layout->addStretch(1);
  auto* inner = new QHBoxLayout();
  inner->setSpacing(0);
  inner->setContentsMargins(0, 10, 0, 10);
  inner->addWidget(switch_);
  layout->addLayout(inner);
  layout->addStretch(1);
  layout->addWidget(container_);
  // The signal carries true for Capture Mode and false for Pano Mode.
  connect(switch_, &controls::BinarySwitchButton::statusChanged, this, &PlayerSwitcher::onModeChanged);
}

// Emits nothing itself; callers that need listeners to react emit previewerModeChanged afterwards.
// mode_ becomes 0 before turnOff(), so if the switch reports that change, onModeChanged finds
// mode_ already 0 and stops before a second signal.
void PlayerSwitcher::backToPano() {
  setPreviewerMode(0);
  mode_ = 0;
  padding_->show();
  switch_->turnOff();
}

void PlayerSwitcher::onPanoModeClicked() {
  track(kEventClickPreviewMode);
  if (mode_ == 0) return;
  backToPano();
  emit previewerModeChanged();
}

// Shows the reason, then brings the knob back. exec() runs its own event loop, so the knob's slide
// may end while the box is still open. That is why both cases are handled below: a knob already at
// rest is turned off at once, a moving one when its animation finishes.
void PlayerSwitcher::refuse(const QString& text) {
  CustomMessageBox box(this);
  box.setIcon(QMessageBox::Warning);
  box.setWindowTitle(QCoreApplication::applicationName());
  box.setText(text);
  box.setStandardButtons(QMessageBox::Ok);
  box.setDefaultButton(QMessageBox::NoButton);
  box.exec();
  // The switch moves its own knob after the click that asked for Capture
  // Mode; once that slide ends it goes back to Pano Mode, silently.
  disconnect(knob_back_);
  if (switch_->isOn() && !switch_->selector()->isAnimating()) {
    switch_->turnOff();
    return;
  }
  knob_back_ = connect(switch_->selector().get(), &controls::Selector::AnimationFinished, this, [this] {
    // Dropping the connection makes this a one-shot handler, so later slides of the knob are left
    // alone. mode_ is tested again because Capture Mode may have been entered since the refusal.
    disconnect(knob_back_);
    if (mode_ == 0) switch_->turnOff();
  });
}

// The clip test comes first because clips get their own message. A refusal leaves mode_ at 0,
// which is what lets refuse() turn the switch back.
void PlayerSwitcher::onCaptureModeClicked() {
  track(kEventClickWideroamMode);
  if (mode_ == 1) return;
  if (previewSourceMode() == PlayerPreviewType::kFarsightClip) {
    refuse(tr("Wideroam doesn't support Auto Framing clips"));
  } else if (canCapture(metadata_)) {
    // Both the application's mode and mode_ are set before the switch moves and the signal is
    // sent. Listeners then read the new mode, and a report from turnOn() ends at the mode_ == 1
    // test above.
    setPreviewerMode(1);
    mode_ = 1;
    switch_->turnOn();
    emit previewerModeChanged();
  } else {
    refuse(tr("Screen capture doesn't support images, bullet time videos and non panoramic videos"));
  }
}

// Reached after the switch has changed its own state. When a refused switch is turned back and
// reports it, mode_ is still 0 and no previewerModeChanged follows.
void PlayerSwitcher::onModeChanged(bool status) {
  if (status) {
    onCaptureModeClicked();
    return;
  }
  track(kEventClickPreviewMode);
  if (mode_ == 0) return;
  backToPano();
  emit previewerModeChanged();
}

// Puts the player back in Pano Mode on every call, whichever branch runs, and does not emit
// previewerModeChanged, so the caller has to refresh whatever else depends on the mode.
void PlayerSwitcher::updateForFile(bool enabled, const PreviewFilePath& path) {
  if (enabled && !path.name.isEmpty()) {
    // Kept in a member because onCaptureModeClicked tests the same metadata when the user clicks
    // later.
    metadata_ = MetadataCache::instance().getMetadata(path.firstPath(), true);
    const bool offered = previewSourceMode() != PlayerPreviewType::kFarsightClip && canCapture(metadata_);
    switch_->setEnabled(offered);
    switch_->setVisible(offered);
  } else {
    switch_->setEnabled(false);
    switch_->setVisible(false);
  }
  setPreviewerMode(0);
  mode_ = 0;
  padding_->show();
  switch_->turnOff();
}

// A plain QWidget subclass does not paint a style sheet background by itself; drawing PE_Widget
// with the current style makes such rules take effect.
void PlayerSwitcher::paintEvent(QPaintEvent* event) {
  QStyleOption option;
  option.initFrom(this);
  QPainter painter(this);
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
  QWidget::paintEvent(event);
}

}  // namespace atelier
