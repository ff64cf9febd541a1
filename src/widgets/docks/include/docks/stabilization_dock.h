// atelier::StabilizationDock: gyro stabilisation on or off (horizon
// correction for a photo), the direction lock and the Steadix/FPV style.
// The dock writes the choices into the current project and signals them;
// the base settings page commits.
#pragma once

#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QRadioButton;

namespace atelier {

class StabilizationDock : public QWidget {
  Q_OBJECT

 public:
  explicit StabilizationDock(QWidget* parent = nullptr);
  void updateForFile(bool enabled, const QString& path);

  QCheckBox* useBox() const { return use_; }
  QCheckBox* directionBox() const { return direction_; }
  QWidget* styleWidget() const { return style_; }
  QRadioButton* steadixButton() const { return steadix_; }
  QRadioButton* fpvButton() const { return fpv_; }
  QGroupBox* groupBox() const { return box_; }

 signals:
  void stabilizationStatusChanged(bool checked);
  void directionStatusChanged(bool checked);
  void stabilizationTypeChanged();

 public slots:
  void onStabilizationToggled(bool checked);
  void onStabilizationTypeChanged(QAbstractButton* button);

 private:
  QCheckBox* use_;
  QCheckBox* direction_;
  QGroupBox* box_;
  QRadioButton* steadix_;
  QRadioButton* fpv_;
  QWidget* style_;
  QButtonGroup* styles_;
};

}  // namespace atelier
