// atelier::PlayRateComboBox: the speed chooser of the timeline's speed-ramp
// controls, one wheel-ignoring combo box placed into its owner's layout. It
// lists the rates the footage's rate policy allows ("None" shown translated)
// and announces the picked entry's rate; filling and selecting are silent.
#pragma once

#include <QObject>
#include <vector>

#include "models/timeline/play_rate_track.h"

class ComboBox;
class QLayout;

namespace atelier {

class CorvaMetaData;

class PlayRateComboBox : public QObject {
  Q_OBJECT

 public:
  explicit PlayRateComboBox(QLayout* layout);

  // The rates of the policy of the file's project (its source group's).
  void reloadRates(const CorvaMetaData& metadata);
  void fillRates(const std::vector<play_rate::RateEntry>& rates);
  // Every item of exactly that rate becomes current, silently (the last one
  // wins); returns the item count.
  int selectRate(double rate);
  void setEnabled(bool enabled);
  void show();
  void hide();
  ::ComboBox* box() const { return box_; }

 public slots:
  void OnPlayRateChanged(int index);

 signals:
  void playRateChanged(double play_rate);

 private:
  ::ComboBox* box_;
};

}  // namespace atelier
