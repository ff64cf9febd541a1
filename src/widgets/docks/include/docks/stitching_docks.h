// The "Stitching Setting" group of the base settings page:
// atelier::StitchingDock holds the camera accessory dock, the optimisation
// dock (dynamic stitching, image fusion, drone mount and the lens placement
// pair) and the calibration dock (Calibration and Reset). The docks write
// the project's stitching preferences, commit and report upwards.
#pragma once

#include <QWidget>

// Forward declarations are enough because the docks hold these types by pointer only. A source
// file that calls into them needs the real Qt headers.
class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace atelier {

class CameraAccessoryDock;

class StitchingOptimizationDock : public QWidget {
  Q_OBJECT

 public:
  explicit StitchingOptimizationDock(QWidget* parent = nullptr);
  // The three docks of this header share this signature, so an owner can pass the same two
  // arguments on unchanged.
  void updateForFile(bool enabled, const QString& path);
  bool available() const { return available_; }
  QCheckBox* dynamicStitchingBox() const { return dynamic_; }
  QCheckBox* imageFusionBox() const { return fusion_; }
  QCheckBox* droneMountBox() const { return skykit_; }
  QRadioButton* standardPlacement() const { return standard_; }
  QRadioButton* reversePlacement() const { return reverse_; }
  QWidget* placementContainer() const { return placement_; }

 signals:
  // StitchingDock declares this signal and the next three again with the same parameters, which
  // lets them be connected signal to signal. A changed parameter has to be changed in both
  // classes.
  void dynamicStitchingToggled(bool toggled);
  void imageFusionToggled(bool toggled);
  void skykitToggled(bool toggled);
  void lensCombinationChanged(bool is_selfie);

 public slots:
  void onToggleDynamicStitching(bool checked);
  void onToggleImageFusion(bool checked);
  void onToggleSkykit(bool checked);
  void onLensCombinationChanged(QAbstractButton* button);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QGroupBox* box_;
  QCheckBox* dynamic_;
  QCheckBox* fusion_;
  QCheckBox* skykit_;
  QRadioButton* standard_;
  QRadioButton* reverse_;
  QWidget* placement_;
  // The initial value is true, so available() says something about a file only once
  // updateForFile() has run.
  bool available_ = true;
};

class StitchingCalibrationDock : public QWidget {
  Q_OBJECT

 public:
  explicit StitchingCalibrationDock(QWidget* parent = nullptr);
  void updateForFile(bool enabled, const QString& path);
  bool available() const { return available_; }
  QPushButton* calibrationButton() const { return calibrate_; }
  QPushButton* resetButton() const { return reset_; }

 signals:
  void calibrationClicked();
  // A bare request without data: the signal tells that a reset was asked for, not that one has
  // happened.
  void resetClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QGroupBox* box_;
  QPushButton* calibrate_;
  QPushButton* reset_;
  bool available_ = true;
};

class StitchingDock : public QWidget {
  Q_OBJECT

 public:
  explicit StitchingDock(QWidget* parent = nullptr);
  void updateForFile(bool enabled, const QString& path);
  StitchingOptimizationDock* optimizationDock() const { return optimization_; }
  StitchingCalibrationDock* calibrationDock() const { return calibration_; }
  CameraAccessoryDock* accessoryDock() const { return accessory_; }

 signals:
  void dynamicStitchingToggled(bool toggled);
  void imageFusionToggled(bool toggled);
  void skykitToggled(bool toggled);
  void lensCombinationChanged(bool is_selfie);
  void offsetCalibration();
  void offsetReset();
  void optimizationTypeChanged();

 public slots:
  // Takes a bare index, so its meaning depends on the order of the entries in the control that
  // sends it. Reordering those entries changes what a given number selects.
  void onProtectionCaseChanged(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The class declares no destructor, so the three docks and the group box depend on Qt's parent
  // ownership for their deletion. Each must end up with a parent.
  StitchingOptimizationDock* optimization_;
  StitchingCalibrationDock* calibration_;
  CameraAccessoryDock* accessory_;
  QGroupBox* box_;
};

}  // namespace atelier
