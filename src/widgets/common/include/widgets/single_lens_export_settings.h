// The settings forms of the batch export dialog's single-lens pages: a photo
// form and a video form. The dialog fills their boxes, shows or hides rows
// for the footage at hand and reads the values back; the forms build their
// widgets, offer the "Source Resolution" choice and give the dialog the
// widgets and a few row switches. GUI thread only.
#pragma once

#include <QFrame>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;
class ComboBox;

namespace resolution_editor {
class ResolutionEditor;
}

namespace atelier {

class AiEffectFrame;

// What both forms have: the aspect-ratio row, the resolution row with its
// "Source Resolution" box, the process check box and the destination row.
class SingleLensExportForm : public QFrame {
  Q_OBJECT

 public:
  ComboBox* aspectRatioCombo() const { return aspect_ratio_; }
  QLabel* aspectRatioLabel() const { return label_aspect_ratio_; }
  resolution_editor::ResolutionEditor* resolutionEditor() const { return resolution_; }
  QLineEdit* destinationEdit() const { return destination_; }
  QPushButton* browseButton() const { return browse_; }
  QCheckBox* stabilizationCheck() const { return stabilization_; }

  void hideAspectRatioRow();
  void useSourceResolution();
  void hideSourceResolution();

 protected:
  using QFrame::QFrame;

  QLabel* label_aspect_ratio_ = nullptr;
  QFrame* frame_aspect_ratio_ = nullptr;
  ComboBox* aspect_ratio_ = nullptr;
  QLabel* label_resolution_ = nullptr;
  resolution_editor::ResolutionEditor* resolution_ = nullptr;
  QComboBox* source_resolution_ = nullptr;
  QCheckBox* stabilization_ = nullptr;
  QLineEdit* destination_ = nullptr;
  QPushButton* browse_ = nullptr;
};

class SingleLensPhotoExportSettings : public SingleLensExportForm {
  Q_OBJECT

 public:
  explicit SingleLensPhotoExportSettings(QWidget* parent = nullptr);

  QCheckBox* allExposuresCheck() const { return all_exposures_; }

  void hideResolutionRow();
  void hideProcessRow();

 private:
  QCheckBox* all_exposures_;
  QLabel* label_process_;
};

class SingleLensVideoExportSettings : public SingleLensExportForm {
  Q_OBJECT

 public:
  explicit SingleLensVideoExportSettings(QWidget* parent = nullptr);

  ComboBox* encodingCombo() const { return encoding_; }
  QComboBox* bitrateQualityCombo() const { return bitrate_quality_; }
  QLabel* bitrateQualityLabel() const { return bitrate_quality_label_; }
  QLabel* bitrateTitleLabel() const { return bitrate_title_label_; }
  QLabel* bitrateLabel() const { return bitrate_label_; }
  AiEffectFrame* aiEffectFrame() const { return ai_effects_; }
  QHBoxLayout* expandLayout() const { return expand_layout_; }
  QButtonGroup* stabilizationTypeGroup() const { return stabilization_types_; }
  QWidget* stabilizationTypeContainer() const { return stabilization_type_container_; }
  QRadioButton* steadixTypeButton() const { return steadix_type_; }
  QRadioButton* fpvTypeButton() const { return fpv_type_; }

  void useCustomResolution();
  void hideResolutionRow();
  void showStabilizationTypes();

 private:
  ComboBox* encoding_;
  QLabel* bitrate_title_label_;
  QLabel* bitrate_label_;
  QLabel* bitrate_quality_label_;
  QComboBox* bitrate_quality_;
  QHBoxLayout* expand_layout_;
  QWidget* stabilization_type_container_;
  QRadioButton* steadix_type_;
  QRadioButton* fpv_type_;
  AiEffectFrame* ai_effects_;
  QButtonGroup* stabilization_types_ = nullptr;
};

}  // namespace atelier
