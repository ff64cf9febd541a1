#include "widgets/single_lens_export_settings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "widgets/ai_effect_frame.h"
#include "widgets/resolution_editor.h"
#include "widgets/small_controls.h"

namespace atelier {
namespace {

// The forms' common pieces: right-aligned text labels of width 120 at
// least, "Browse..." buttons of 70 x 25, destination edits 25 high, raised
// styled frames, horizontal spacers that grow.
QLabel* textLabel(QWidget* parent, const char* name, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setMinimumWidth(120);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

QPushButton* makeBrowseButton(QWidget* parent, const char* name, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setMinimumSize(70, 25);
  return button;
}

QLineEdit* makeDestinationEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setMinimumHeight(25);
  return edit;
}

void raisePanel(QFrame* frame) {
  frame->setFrameShape(QFrame::StyledPanel);
  frame->setFrameShadow(QFrame::Raised);
}

QSpacerItem* spacer(int w, int h) { return new QSpacerItem(w, h, QSizePolicy::Expanding, QSizePolicy::Minimum); }

QHBoxLayout* row(const char* name, int spacing = -1) {
  auto* layout = new QHBoxLayout;
  layout->setObjectName(QString::fromLatin1(name));
  if (spacing >= 0) layout->setSpacing(spacing);
  return layout;
}

resolution_editor::ResolutionEditor* makeResolutionEditor(QWidget* parent, const char* name) {
  auto* editor = new resolution_editor::ResolutionEditor(parent);
  editor->setObjectName(QString::fromLatin1(name));
  raisePanel(editor);
  return editor;
}

// "Source Resolution" as the one item, after the box was set to no item.
QComboBox* sourceResolutionBox(QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QStringLiteral("combo_box_source_resolution"));
  box->setMinimumSize(160, 25);
  return box;
}

void offerSourceResolution(QComboBox* box, const char* context) {
  box->setCurrentIndex(-1);
  box->addItem(QCoreApplication::translate(context, "Source Resolution"), QVariant());
}

}  // namespace

void SingleLensExportForm::hideAspectRatioRow() {
  label_aspect_ratio_->hide();
  frame_aspect_ratio_->hide();
}

void SingleLensExportForm::useSourceResolution() {
  resolution_->hide();
  label_resolution_->show();
  source_resolution_->show();
}

void SingleLensExportForm::hideSourceResolution() { source_resolution_->hide(); }

SingleLensPhotoExportSettings::SingleLensPhotoExportSettings(QWidget* parent) : SingleLensExportForm(parent) {
  setObjectName(QStringLiteral("SingleLensPhotoExportSettings"));
  resize(502, 395);
  setWindowTitle(tr("Frame"));
  auto* vertical = new QVBoxLayout(this);
  vertical->setObjectName(QStringLiteral("verticalLayout"));
  auto* grid = new QGridLayout;
  grid->setObjectName(QStringLiteral("gridLayout_top"));
  grid->setSpacing(9);
  grid->setContentsMargins(0, 0, 0, 0);

  label_aspect_ratio_ = textLabel(this, "label_aspect_ratio", tr("Aspect Ratio:"));
  frame_aspect_ratio_ = new QFrame(this);
  frame_aspect_ratio_->setObjectName(QStringLiteral("frame_aspect_ratio"));
  raisePanel(frame_aspect_ratio_);
  auto* aspectRow = new QHBoxLayout(frame_aspect_ratio_);
  aspectRow->setObjectName(QStringLiteral("horizontalLayout"));
  aspectRow->setContentsMargins(0, 0, 0, 0);
  aspect_ratio_ = new ComboBox(frame_aspect_ratio_);
  aspect_ratio_->setObjectName(QStringLiteral("singleLensPhotoAspectRatio"));
  aspect_ratio_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  aspect_ratio_->setMinimumHeight(25);
  aspect_ratio_->setMaximumWidth(120);
  aspectRow->addWidget(aspect_ratio_);
  aspectRow->addItem(spacer(222, 20));
  grid->addWidget(label_aspect_ratio_, 0, 0);
  grid->addWidget(frame_aspect_ratio_, 0, 2);

  label_resolution_ = textLabel(this, "label_resolution", tr("Resolution:"));
  auto* resolutionRow = row("horizontalLayout_resolution", 0);
  resolution_ = makeResolutionEditor(this, "single_photo_resolution");
  source_resolution_ = sourceResolutionBox(this);
  resolutionRow->addWidget(resolution_);
  resolutionRow->addWidget(source_resolution_);
  resolutionRow->addItem(spacer(40, 20));
  grid->addWidget(label_resolution_, 1, 0);
  grid->addLayout(resolutionRow, 1, 2);

  all_exposures_ = new QCheckBox(tr("Export All Exposure Photos"), this);
  all_exposures_->setObjectName(QStringLiteral("exportAllExposurePhotos"));
  grid->addWidget(all_exposures_, 2, 2);

  label_process_ = textLabel(this, "label_process", tr("Process:"));
  stabilization_ = new QCheckBox(tr("Horizontal Level Correction"), this);
  stabilization_->setObjectName(QStringLiteral("singleLensPhotoStab"));
  stabilization_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  grid->addWidget(label_process_, 3, 0);
  grid->addWidget(stabilization_, 3, 2);

  auto* destinationLabel = textLabel(this, "label_destination", tr("Destination:"));
  auto* destinationRow = row("horizontalLayout_destination");
  destination_ = makeDestinationEdit(this, "singleLensPhotoDest");
  browse_ = makeBrowseButton(this, "singleLensPhotoChangeDir", tr("Browse..."));
  destinationRow->addWidget(destination_);
  destinationRow->addWidget(browse_);
  grid->addWidget(destinationLabel, 4, 0);
  grid->addLayout(destinationRow, 4, 2);

  vertical->addLayout(grid);
  vertical->addItem(new QSpacerItem(20, 261, QSizePolicy::Minimum, QSizePolicy::Expanding));

  QMetaObject::connectSlotsByName(this);
  offerSourceResolution(source_resolution_, "SingleLensPhotoExportSettings");
  stabilization_->setEnabled(false);
}

void SingleLensPhotoExportSettings::hideResolutionRow() {
  resolution_->hide();
  label_resolution_->hide();
}

void SingleLensPhotoExportSettings::hideProcessRow() {
  label_process_->hide();
  stabilization_->hide();
}

SingleLensVideoExportSettings::SingleLensVideoExportSettings(QWidget* parent) : SingleLensExportForm(parent) {
  setObjectName(QStringLiteral("SingleLensVideoExportSettings"));
  resize(478, 382);
  setWindowTitle(tr("Frame"));
  auto* vertical = new QVBoxLayout(this);
  vertical->setObjectName(QStringLiteral("verticalLayout"));

  // 1: aspect ratio.
  auto* aspectRow = row("horizontalLayout_3", 6);
  label_aspect_ratio_ = textLabel(this, "label_aspect_ratio", tr("Aspect Ratio:"));
  frame_aspect_ratio_ = new QFrame(this);
  frame_aspect_ratio_->setObjectName(QStringLiteral("frame_aspect_ratio"));
  raisePanel(frame_aspect_ratio_);
  frame_aspect_ratio_->setMinimumHeight(28);
  frame_aspect_ratio_->setLineWidth(0);
  auto* aspectInner = new QHBoxLayout(frame_aspect_ratio_);
  aspectInner->setObjectName(QStringLiteral("horizontalLayout_2"));
  aspectInner->setSpacing(0);
  aspectInner->setContentsMargins(0, 0, 0, 0);
  aspect_ratio_ = new ComboBox(frame_aspect_ratio_);
  aspect_ratio_->setObjectName(QStringLiteral("singleLensVideoAspectRatio"));
  aspect_ratio_->setMinimumSize(160, 25);
  aspectInner->addWidget(aspect_ratio_);
  aspectInner->addItem(spacer(169, 20));
  aspectRow->addWidget(label_aspect_ratio_);
  aspectRow->addWidget(frame_aspect_ratio_);
  vertical->addLayout(aspectRow);

  // 2: encoding format.
  auto* encodingRow = row("horizontalLayout_4", 6);
  encodingRow->addWidget(textLabel(this, "label_encoding_format", tr("Encoding Format:")));
  auto* encodingInner = row("horizontalLayout_encoding_format", 0);
  encoding_ = new ComboBox(this);
  encoding_->setObjectName(QStringLiteral("singleLensVideoEncodingCombo"));
  encoding_->setMinimumSize(160, 25);
  encodingInner->addWidget(encoding_);
  encodingInner->addItem(spacer(40, 20));
  encodingRow->addLayout(encodingInner);
  vertical->addLayout(encodingRow);

  // 3: resolution.
  auto* resolutionRow = row("horizontalLayout_5", 6);
  label_resolution_ = textLabel(this, "label_resolution", tr("Resolution:"));
  auto* resolutionInner = row("horizontalLayout_resolution", 0);
  resolution_ = makeResolutionEditor(this, "single_video_resolution");
  source_resolution_ = sourceResolutionBox(this);
  resolutionInner->addWidget(resolution_);
  resolutionInner->addWidget(source_resolution_);
  resolutionInner->addItem(spacer(40, 20));
  resolutionRow->addWidget(label_resolution_);
  resolutionRow->addLayout(resolutionInner);
  vertical->addLayout(resolutionRow);

  // 4 and 5: bit rate.
  auto* bitrateRow = row("horizontalLayout_6", 6);
  bitrate_title_label_ = textLabel(this, "bitrate_title_label", tr("Bitrate(Mbps):"));
  bitrate_title_label_->setMinimumSize(120, 25);
  bitrate_title_label_->setMaximumWidth(120);
  bitrate_label_ = new QLabel(tr("Auto Calculation"), this);
  bitrate_label_->setObjectName(QStringLiteral("bitrate_label"));
  bitrateRow->addWidget(bitrate_title_label_);
  bitrateRow->addWidget(bitrate_label_);
  vertical->addLayout(bitrateRow);
  auto* qualityRow = row("horizontalLayout_7", 6);
  bitrate_quality_label_ = textLabel(this, "bitrate_quality_label", tr("Bitrate Quality:"));
  bitrate_quality_label_->setMinimumHeight(25);
  bitrate_quality_label_->setMaximumWidth(120);
  bitrate_quality_ = new QComboBox(this);
  bitrate_quality_->setObjectName(QStringLiteral("bitrate_quality_combo"));
  bitrate_quality_->setMinimumHeight(25);
  qualityRow->addWidget(bitrate_quality_label_);
  qualityRow->addWidget(bitrate_quality_);
  vertical->addLayout(qualityRow);

  // 6: the dialog's own rows.
  expand_layout_ = row("layout_for_expand");
  vertical->addLayout(expand_layout_);

  // 7: process.
  auto* processGrid = new QGridLayout;
  processGrid->setObjectName(QStringLiteral("gridLayout"));
  processGrid->setHorizontalSpacing(6);
  processGrid->setVerticalSpacing(2);
  auto* processLabel = textLabel(this, "label_process", tr("Process:"));
  processLabel->setMinimumSize(120, 25);
  stabilization_ = new QCheckBox(tr("Steadix Stabilization"), this);
  stabilization_->setObjectName(QStringLiteral("singleLensVideoStab"));
  stabilization_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  stabilization_type_container_ = new QWidget(this);
  stabilization_type_container_->setObjectName(QStringLiteral("stabilization_type_container"));
  stabilization_type_container_->setMinimumHeight(40);
  auto* typeColumn = new QVBoxLayout(stabilization_type_container_);
  typeColumn->setObjectName(QStringLiteral("verticalLayout_2"));
  typeColumn->setContentsMargins(0, 2, 2, 2);
  steadix_type_ = new QRadioButton(tr("Steadix Stabilization"), stabilization_type_container_);
  steadix_type_->setObjectName(QStringLiteral("steadix_type_button"));
  steadix_type_->setChecked(true);
  fpv_type_ = new QRadioButton(tr("FPV Stabilization"), stabilization_type_container_);
  fpv_type_->setObjectName(QStringLiteral("fpv_type_button"));
  typeColumn->addWidget(steadix_type_);
  typeColumn->addWidget(fpv_type_);
  processGrid->addWidget(processLabel, 0, 0);
  processGrid->addWidget(stabilization_, 0, 1);
  processGrid->addWidget(stabilization_type_container_, 2, 1);
  vertical->addLayout(processGrid);

  // 8: AI effects.
  auto* aiRow = row("horizontalLayout_9", 6);
  auto* aiLabel = textLabel(this, "label_ai_effects", tr("AI Effects:"));
  aiLabel->setMinimumSize(120, 25);
  auto* aiInner = row("horizontalLayout");
  ai_effects_ = new AiEffectFrame(this);
  ai_effects_->setObjectName(QStringLiteral("comboBox_ai_effects"));
  raisePanel(ai_effects_);
  aiInner->addWidget(ai_effects_);
  aiInner->addItem(spacer(188, 22));
  aiRow->addWidget(aiLabel);
  aiRow->addLayout(aiInner);
  vertical->addLayout(aiRow);

  // 9: destination.
  auto* destinationRow = row("horizontalLayout_10", 6);
  destinationRow->addWidget(textLabel(this, "label_destination", tr("Destination:")));
  auto* destinationInner = row("horizontalLayout_destination");
  destination_ = makeDestinationEdit(this, "singleLensVideoDest");
  browse_ = makeBrowseButton(this, "singleLensVideoChangeDir", tr("Browse..."));
  destinationInner->addWidget(destination_);
  destinationInner->addWidget(browse_);
  destinationRow->addLayout(destinationInner);
  vertical->addLayout(destinationRow);

  // 10.
  vertical->addItem(new QSpacerItem(20, 146, QSizePolicy::Minimum, QSizePolicy::Expanding));

  QMetaObject::connectSlotsByName(this);
  offerSourceResolution(source_resolution_, "SingleLensVideoExportSettings");
  stabilization_type_container_->hide();
  stabilization_types_ = new QButtonGroup(this);
  stabilization_types_->setExclusive(true);
  stabilization_types_->addButton(steadix_type_);
  stabilization_types_->addButton(fpv_type_);
}

void SingleLensVideoExportSettings::useCustomResolution() {
  resolution_->show();
  label_resolution_->show();
  source_resolution_->hide();
}

void SingleLensVideoExportSettings::hideResolutionRow() {
  resolution_->hide();
  label_resolution_->hide();
  source_resolution_->hide();
}

void SingleLensVideoExportSettings::showStabilizationTypes() { stabilization_type_container_->show(); }

}  // namespace atelier
