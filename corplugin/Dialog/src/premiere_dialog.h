// PremiereDialog: the settings window of one clip. It offers the options
// that fit the clip's camera type and footage, keeps the dependent boxes
// consistent, and on Confirm writes the choice as the "Response" of
// plugin.share.
#pragma once

#include <QDialog>
#include <array>
#include <map>
#include <string>

#include "dialog_records.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

// In the global namespace: its texts translate in the context "PremiereDialog".
class PremiereDialog : public QDialog {
  Q_OBJECT

 public:
  // The accessory buttons by accessory code, the render-view buttons by
  // dewarp type.
  enum Accessory { kNone, kWaterproof, kDivingInAir, kDivingUnderWater, kProtection, kAccessoryCount };
  enum RenderView { kUltraWide, kWide, kLinear, kNarrow, kRenderViewCount };

  // Window flags on top of the dialog flag: title bar, stays on top, close button.
  static constexpr Qt::WindowFlags kWindowFlags =
      Qt::Dialog | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint;

  PremiereDialog(const importer_menu::DialogRequest& request, const importer_menu::DialogAttributes& attributes,
                 QWidget* parent = nullptr);

  // The first checked of Waterproof (1), Diving in air (2), Diving under
  // water (3), Protection (4); 0 when none of them.
  int32_t accessoryValue() const;
  // Ultra Wide 0, else Linear 2, else Narrow 3, otherwise 1.
  int32_t dewarpTypeValue() const;

  // The answer Confirm writes, by key.
  std::map<std::string, int> responseValues() const;

  // For the tests and the program: the controls.
  QGroupBox* accessoryGroup() const { return accessoryGroup_; }
  QGroupBox* stitchingGroup() const { return stitchingGroup_; }
  QGroupBox* stabilizationGroup() const { return stabilizationGroup_; }
  QGroupBox* renderViewGroup() const { return renderViewGroup_; }
  QGroupBox* projectionGroup() const { return projectionGroup_; }
  QRadioButton* accessoryButton(int code) const { return accessoryButtons_[code]; }
  QRadioButton* renderViewButton(int type) const { return renderViewButtons_[type]; }
  QCheckBox* dynamicStitchingBox() const { return dynamicStitching_; }
  QCheckBox* imageFusionBox() const { return imageFusion_; }
  QCheckBox* droneMountBox() const { return droneMount_; }
  QCheckBox* stabilizationBox() const { return stabilization_; }
  QCheckBox* lockDirectionBox() const { return lockDirection_; }
  QComboBox* projectionCombo() const { return projection_; }
  QPushButton* confirmButton() const { return confirm_; }
  QPushButton* cancelButton() const { return cancel_; }

 public slots:
  // Confirm: writes the answer into plugin.share and closes the window
  // (also when the file cannot be written).
  void applySettings();
  void onStabilizationToggled(bool checked);
  void onDynamicStitchingToggled(bool checked);

 private:
  using DialogRequest = importer_menu::DialogRequest;
  using DialogAttributes = importer_menu::DialogAttributes;

  void setupFromRequest(const DialogRequest& request, const DialogAttributes& attributes);
  void setupStabilization(const DialogRequest& request, const DialogAttributes& attributes);
  void setupAccessory(const DialogRequest& request, const DialogAttributes& attributes);
  void setupRenderView(const DialogRequest& request);
  void setupStereo(const DialogRequest& request);
  void setupStitching(const DialogRequest& request, const DialogAttributes& attributes);

  DialogAttributes attributes_;
  QGroupBox* accessoryGroup_ = nullptr;
  QGroupBox* stitchingGroup_ = nullptr;
  QGroupBox* stabilizationGroup_ = nullptr;
  QGroupBox* renderViewGroup_ = nullptr;
  QGroupBox* projectionGroup_ = nullptr;
  std::array<QRadioButton*, kAccessoryCount> accessoryButtons_{};
  std::array<QRadioButton*, kRenderViewCount> renderViewButtons_{};
  QCheckBox* dynamicStitching_ = nullptr;
  QCheckBox* imageFusion_ = nullptr;
  QCheckBox* droneMount_ = nullptr;
  QCheckBox* stabilization_ = nullptr;
  QCheckBox* lockDirection_ = nullptr;
  QComboBox* projection_ = nullptr;
  QPushButton* confirm_ = nullptr;
  QPushButton* cancel_ = nullptr;
};
