/*
 * Offers the image switches and the voice and noise choices for the current file, and stores them
 * in the project's stitching preferences. The page passes a new path to both docks, which show
 * what the file supports and load the stored values with signals blocked. User changes run the
 * other way: the audio dock saves its own choice and the page just forwards its signal, while the
 * image dock only reports a toggle and the page saves it. In both cases the edit is committed
 * before the page's signal goes out.
 */
#include "docks/media_process_docks.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QPointer>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/atelier_application.h"
#include "docks/dock_support.h"
#include "docks/dock_tables.h"
#include "meta_data/corva_metadata.h"
#include "models/analytics/event_tracker.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/stitching_prefs.h"

namespace atelier {

// ---- image processing

ImageProcessDock::ImageProcessDock(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ImageProcessDock"));
  box_ = new QGroupBox(tr("Image Process"));
  color_ = new QCheckBox(tr("Color Enhancement"), this);
  color_->setObjectName(QStringLiteral("color_enhancement"));
  under_water_ = new QCheckBox(tr("Under Water Correction"), this);
  under_water_->setObjectName(QStringLiteral("under_water_correction"));
  auto* inner = new QVBoxLayout;
  inner->setSpacing(5);
  inner->addWidget(color_);
  inner->addWidget(under_water_);
  docks::layOutDock(this, box_, inner);
  // toggled also fires when code changes the box, not just on a click. Code that loads stored
  // values must block signals, or loading a file would count as an edit.
  connect(color_, &QCheckBox::toggled, this, &ImageProcessDock::useColorEnhancementToggled);
  connect(under_water_, &QCheckBox::toggled, this, &ImageProcessDock::underWaterCorrectionToggled);
}

bool ImageProcessDock::isUnderWaterCorrectionAvailable(const QString& path) {
  return docks::shown(docks::Shown::kUnderWater, docks::footageFacts(true, path));
}

void ImageProcessDock::updateForFile(bool, const QString& path) {
  const docks::FootageFacts facts = docks::footageFacts(true, path);
  const bool colour = docks::shown(docks::Shown::kColorEnhancement, facts);
  const bool underWater = docks::shown(docks::Shown::kUnderWater, facts);
  // Each switch is judged on its own, and the dock is hidden when neither applies. With one
  // available, just that box is shown.
  if (!colour && !underWater) {
    hide();
    return;
  }
  show();
  const auto prefs = docks::currentPrefs();
  // Without preferences there are no values to load, so both boxes keep their earlier state.
  if (!prefs) return;
  color_->setVisible(colour);
  if (colour) {
    const QSignalBlocker blocker(color_);
    color_->setChecked(prefs->color_enhancement);
  }
  under_water_->setVisible(underWater);
  if (underWater) {
    const QSignalBlocker blocker(under_water_);
    under_water_->setChecked(prefs->under_water_correction);
  }
}

void ImageProcessDock::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  docks::paintStyledBackground(this);
}

// ---- audio processing

AudioProcessDock::AudioProcessDock(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("AudioProcessDock"));
  box_ = new QGroupBox(tr("Purevoice"));
  box_->setObjectName(QStringLiteral("audio_denoise"));
  auto* group = new QButtonGroup(box_);
  group->setExclusive(true);
  off_ = new QRadioButton(tr("Off"));
  off_->setChecked(true);
  vocal_ = new QRadioButton(tr("Vocal Enhancement"));
  noise_ = new QRadioButton(tr("Background Noise Reduction"));
  auto* inner = new QVBoxLayout;
  inner->setSpacing(5);
  for (QRadioButton* b : {off_, vocal_, noise_}) {
    group->addButton(b);
    inner->addWidget(b);
  }
  docks::layOutDock(this, box_, inner);
  // buttonClicked reacts to clicks and not to setChecked, so selecting the stored type from code
  // does not reach the slot.
  connect(group, qOverload<QAbstractButton*>(&QButtonGroup::buttonClicked), this,
          &AudioProcessDock::onAudioDenoiseTypeChanged);
}

// Maps the stored number to its button; onAudioDenoiseTypeChanged holds the reverse mapping and
// the two must agree. An unknown number gives null, and updateForFile then leaves the selection as
// it is.
QRadioButton* AudioProcessDock::button(int type) const {
  switch (type) {
    case 0: return off_;
    case 1: return vocal_;
    case 2: return noise_;
    default: return nullptr;
  }
}

// Fills in the facts by hand from the metadata, with no path needed. hasProject is set without a
// check because updateForFile has already turned away a group without project settings. A file
// outside any group gets the type -1.
bool AudioProcessDock::isDenoiseAvailable(const std::shared_ptr<CorvaMetaData>& metadata) {
  if (!metadata || !metadata->HasAudioTrack()) return false;
  docks::FootageFacts facts;
  facts.hasMetadata = true;
  facts.hasAudio = true;
  facts.hasProject = true;
  facts.camera = metadata->GetCamera();
  const auto group = metadata->GetSourceGroup();
  facts.groupType = group ? group->footageType() : -1;
  return docks::shown(docks::Shown::kAudioDenoise, facts);
}

void AudioProcessDock::updateForFile(bool, const QString& path) {
  const auto meta = docks::metadataOf(path);
  if (!meta) {
    current_ = off_;
    available_ = false;
    hide();
    return;
  }
  // A group whose project is not loaded yet has nothing to denoise for.
  const auto group = meta->GetSourceGroup();
  // Having no group at all is accepted here; just a group without settings ends the update.
  if (group && !group->projectSettings()) {
    available_ = false;
    hide();
    return;
  }
  if (group) {
    // The listener is kept by the preferences and may be called after this dock is gone. The
    // QPointer turns null at that point, and the check inside returns.
    QPointer<AudioProcessDock> self(this);
    group->projectSettings()->stitchingPrefs()->addListener([self](int kind) {
      if (kind != StitchingPrefs::kPlayRateChanged || !self) return;
      // Looks up the current file when the notice arrives and not the one this call was made for,
      // since the user may have moved on in between.
      self->box_->setVisible(isDenoiseAvailable(docks::metadataOf(docks::currentFilePath())));
    });
  }
  const auto prefs = docks::currentPrefs();
  if (!prefs) return;
  if (QRadioButton* b = button(prefs->denoise_type)) {
    const QSignalBlocker blocker(b);
    b->setChecked(true);
    // Remembered so that a click on the button already in force is ignored.
    current_ = b;
  }
  available_ = isDenoiseAvailable(meta);
  setVisible(available_);
}

void AudioProcessDock::onAudioDenoiseTypeChanged(QAbstractButton* button) {
  // Clicking the active choice again must not create another edit or usage event.
  if (button == current_) return;
  const auto prefs = docks::currentPrefs();
  if (!prefs) return;
  // 0 is off, 1 vocal enhancement, 2 background noise reduction.
  prefs->denoise_type = button == vocal_ ? 1 : button == noise_ ? 2 : 0;
  auto properties = makeEventProperties();
  properties->addProperty("type", prefs->denoise_type);
  EventTracker::instance().trackWithPropertiesAndData(properties, AnalyticsSession::instance().currentFileProperties(),
                                                      49);
  // The commit comes before the signal, so listeners run after the edit is recorded.
  docks::commitEdit();
  current_ = button;
  emit audioDenoiseTypeChanged();
}

void AudioProcessDock::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  docks::paintStyledBackground(this);
}

// ---- the page

MediaProcessTabPage::MediaProcessTabPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MediaProcessTabPage"));
  QVBoxLayout* column = docks::layOutDocksColumn(this);
  // The docks are created as children of the widget that carries the column. The order of the
  // addWidget calls, not of creation, puts the image dock on top.
  QWidget* container = column->parentWidget();
  audio_ = new AudioProcessDock(container);
  image_ = new ImageProcessDock(container);
  column->addWidget(image_);
  column->addWidget(audio_);
  column->addStretch(1);
  // Both start hidden and appear only once updateForFile finds something to offer.
  audio_->hide();
  image_->hide();
  connect(audio_, &AudioProcessDock::audioDenoiseTypeChanged, this, &MediaProcessTabPage::onAudioDenoiseTypeChanged);
  connect(image_, &ImageProcessDock::useColorEnhancementToggled, this,
          &MediaProcessTabPage::onColorEnhancementStatusChanged);
  connect(image_, &ImageProcessDock::underWaterCorrectionToggled, this,
          &MediaProcessTabPage::onUnderWaterCorrectionChanged);
}

void MediaProcessTabPage::updateForFile(bool enabled, const QString& path) {
  // Without metadata neither dock has anything to judge, so they are hidden here directly.
  if (!docks::metadataOf(path)) {
    audio_->hide();
    image_->hide();
    return;
  }
  audio_->updateForFile(enabled, path);
  image_->updateForFile(enabled, path);
}

void MediaProcessTabPage::onAudioDenoiseTypeChanged() { emit audioDenoiseTypeChanged(); }

namespace {

// One image switch: the usage event (also without a project), then the
// field, the commit and the signal. Without a project the box goes back to
// the state it showed, since nothing holds the new one.
template <typename Emit>
void storeImageSwitch(bool toggle, int event, bool StitchingPrefs::*field, QCheckBox* box, Emit emitSignal) {
  auto properties = makeEventProperties();
  properties->addProperty("status", toggle);
  EventTracker::instance().trackWithPropertiesAndData(properties, AnalyticsSession::instance().currentFileProperties(),
                                                      event);
  const auto prefs = docks::currentPrefs();
  if (!prefs) {
    // Setting the box back would fire toggled and lead into this function again with the opposite
    // value, so its signals are blocked for the reset.
    const QSignalBlocker blocker(box);
    box->setChecked(!toggle);
    return;
  }
  (*prefs).*field = toggle;
  docks::commitEdit();
  emitSignal(toggle);
}

}  // namespace

// The toggle arrives from the image dock. The member pointer tells the shared function which
// preference to write, and the lambda which signal to send after the commit.
void MediaProcessTabPage::onColorEnhancementStatusChanged(bool toggle) {
  storeImageSwitch(toggle, 50, &StitchingPrefs::color_enhancement, image_->colorBox(),
                   [this](bool t) { emit useColorEnhancementToggled(t); });
}

// Works like the colour switch, with its own event number, preference field and box.
void MediaProcessTabPage::onUnderWaterCorrectionChanged(bool toggle) {
  storeImageSwitch(toggle, 51, &StitchingPrefs::under_water_correction, image_->underWaterBox(),
                   [this](bool t) { emit underWaterCorrectionToggled(t); });
}

void MediaProcessTabPage::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  docks::paintStyledBackground(this);
}

}  // namespace atelier
