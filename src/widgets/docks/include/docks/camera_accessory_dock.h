// atelier::CameraAccessoryDock: which protective accessory was on the camera
// (none, a waterproof case or lens guards, a diving shell above or under
// water). It offers the kinds the camera model supports, shows the stored
// choice and reports a click; the stitching dock stores it.
#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "utilities/presets.h"

class QButtonGroup;
class QGroupBox;
class QRadioButton;

namespace atelier {

class CameraAccessoryDock : public QWidget {
  Q_OBJECT

 public:
  explicit CameraAccessoryDock(QWidget* parent = nullptr);

  void updateForFile(bool enabled, const QString& path);
  // Enables the buttons of the entries' kinds (0 to 3) with the entries'
  // names; the others are disabled.
  void setSupportedAccessories(const std::vector<std::shared_ptr<AccessoryOption>>& entries);
  bool available() const { return available_; }
  QRadioButton* button(int kind) const;

 signals:
  void currentButtonChanged(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRadioButton* under_water_;
  QRadioButton* above_water_;
  QRadioButton* case_;
  QRadioButton* normal_;
  QGroupBox* box_;
  QButtonGroup* group_;
  bool available_ = true;
};

}  // namespace atelier
