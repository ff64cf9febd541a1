#include "docks/play_rate_combo_box.h"

#include <QLayout>
#include <QSignalBlocker>

#include "meta_data/corva_metadata.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/stitching_prefs.h"
#include "widgets/small_controls.h"

namespace atelier {

PlayRateComboBox::PlayRateComboBox(QLayout* layout) : QObject(nullptr), box_(new ComboBox()) {
  // The kit's box already pops up its list on black.
  box_->setObjectName(QStringLiteral("play_rate_combo_box"));
  box_->setMinimumWidth(80);
  layout->addWidget(box_);
  connect(box_, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &PlayRateComboBox::OnPlayRateChanged);
}

void PlayRateComboBox::OnPlayRateChanged(int index) {
  emit playRateChanged(box_->itemData(index).toDouble());
}

void PlayRateComboBox::reloadRates(const CorvaMetaData& metadata) {
  const auto group = metadata.GetSourceGroup();
  const auto project = group ? group->projectSettings() : nullptr;
  const auto prefs = project ? project->stitchingPrefs() : nullptr;
  const auto policy = prefs ? prefs->playRatePolicy() : nullptr;
  fillRates(policy ? policy->allowedRates() : std::vector<play_rate::RateEntry>());
}

void PlayRateComboBox::fillRates(const std::vector<play_rate::RateEntry>& rates) {
  const QSignalBlocker blocker(box_);
  box_->clear();
  for (const play_rate::RateEntry& entry : rates) {
    // The track keeps the word fixed; the user reads it in their language.
    const QString text =
        entry == play_rate::noneRate() ? tr("None") : QString::fromLocal8Bit(entry.text.c_str());
    box_->addItem(text, entry.rate);
  }
}

int PlayRateComboBox::selectRate(double rate) {
  const QSignalBlocker blocker(box_);
  for (int i = 0; i < box_->count(); ++i) {
    if (box_->itemData(i).toDouble() == rate) box_->setCurrentIndex(i);
  }
  return box_->count();
}

void PlayRateComboBox::setEnabled(bool enabled) { box_->setEnabled(enabled); }
void PlayRateComboBox::show() { box_->show(); }
void PlayRateComboBox::hide() { box_->hide(); }

}  // namespace atelier
