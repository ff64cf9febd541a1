// atelier::BaseSettingTabPage: the first tab of the control panel, a
// scrolled column of the stabilisation, stitching, logo, projection type and
// dewarp type docks. It passes the previewed file on to them, commits the
// stabilisation and dewarp choices and re-emits the docks' other signals.
#pragma once

#include <QWidget>

namespace atelier {

class LogoDock;
class ProjectionTypeDock;
class RadioButtonDewarpTypeDock;
class StabilizationDock;
class StitchingDock;

class BaseSettingTabPage : public QWidget {
  Q_OBJECT

 public:
  explicit BaseSettingTabPage(QWidget* parent = nullptr);
  void updateForFile(bool enabled, const QString& path);

  StabilizationDock* stabilizationDock() const { return stabilization_; }
  StitchingDock* stitchingDock() const { return stitching_; }
  LogoDock* logoDock() const { return logo_; }
  ProjectionTypeDock* projectionTypeDock() const { return projection_; }
  RadioButtonDewarpTypeDock* dewarpTypeDock() const { return dewarp_; }

 signals:
  void calibrationClicked();
  void resetClicked();
  void useStabilizationToggled(bool toggle);
  void useLockDirectionToggled(bool toggle);
  void dynamicStitchingToggled(bool toggle);
  void lensCombinationChanged(bool is_selfie);
  void imageFusionToggled(bool toggle);
  void skykitToggled(bool toggle);
  void projectionTypeChanged();
  void optimizationTypeChanged();
  void logoEnabled(bool toggle);
  void logoPathChanged();
  void logoSizeChanged();
  void logolocationChanged();

 public slots:
  void onToggleStabilization(bool checked);
  void onToggleLockDirection(bool checked);
  void OnDewarpTypeChanged(int index);
  void onStabilizationTypeChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  StabilizationDock* stabilization_;
  StitchingDock* stitching_;
  LogoDock* logo_;
  ProjectionTypeDock* projection_;
  RadioButtonDewarpTypeDock* dewarp_;
};

}  // namespace atelier
