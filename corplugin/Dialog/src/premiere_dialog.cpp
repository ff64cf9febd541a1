/*
 * Builds the settings window with its groups hidden, shows and fills those that suit the clip, and
 * turns the final state of the controls into the values written to the share file. The constructor
 * creates the widgets, connects the signals and then runs setupFromRequest, which picks one row of
 * kSetupRows by camera and media type and calls the set-up methods listed there. From then on the
 * two toggle handlers keep dependent boxes in step with the user's clicks. Confirm reads the
 * widgets through responseValues and writes the result, while Cancel just closes the window.
 */
#include "premiere_dialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>

#include "dialog_share_file.h"
#include "popup_item_delegate.h"

using importer_menu::DialogAttributes;
using importer_menu::DialogRequest;

namespace {

// Must equal the context named in the QT_TRANSLATE_NOOP entries below, or the lookup finds nothing
// and the English text is shown.
constexpr const char* kContext = "PremiereDialog";

// Style sheets, byte for byte.
constexpr const char* kWindowStyle = "background: rgb(35, 35, 35); color: rgb(241,241,241);";
// The text colour in kWindowStyle reaches the child widgets too, so disabled controls need a rule
// of their own to turn gray.
constexpr const char* kRadioStyle = "QRadioButton::disabled { color: gray; }";
constexpr const char* kRadioStyleUnderWater = "QRadioButton::disabled { color: gray; } ";
constexpr const char* kCheckStyle = "QCheckBox::disabled{ color: gray; }";
constexpr const char* kConfirmStyle =
    "background-color: #FFD200; \t\t\t\t\t\t\t\tcolor: rgba(0, 0, 0, 70% ); \t\t\t\t\t\t\t\t"
    "border-radius: 2px; \t\t\t\t\t\t\t\tborder: 1px solid #1A1A1A;";
constexpr const char* kCancelStyle =
    " background-color: #2E2E2E; \t\t\t\t\t\t\t\tcolor: rgba(255, 255, 255, 75% ); \t\t\t\t\t\t\t\t"
    "border-radius: 2px; \t\t\t\t\t\t\t\tborder: 1px solid #1A1A1A;";

constexpr int kMinWidth = 250;
constexpr int kMaxWidth = 350;
constexpr int kButtonMinHeight = 35;

// The text stays an untranslated literal because the tables are constants, fixed before a
// translator is installed; MakeButton looks the translation up when it creates the control.
struct ButtonSpec {
  const char* objectName;
  const char* text;
  const char* style;
};

// The window's controls, group by group.
constexpr ButtonSpec kAccessoryButtons[PremiereDialog::kAccessoryCount] = {
    {"accessoryNone", QT_TRANSLATE_NOOP("PremiereDialog", "None"), kRadioStyle},
    {"accessoryWaterproof", QT_TRANSLATE_NOOP("PremiereDialog", "Waterproof Case"), kRadioStyle},
    {"accessoryDivingInAir", QT_TRANSLATE_NOOP("PremiereDialog", "Diving Case(in air)"), kRadioStyle},
    {"accessoryDivingUnderWater", QT_TRANSLATE_NOOP("PremiereDialog", "Diving Case(under water)"),
     kRadioStyleUnderWater},
    {"accessoryProtection", QT_TRANSLATE_NOOP("PremiereDialog", "Protection Case"), kRadioStyle},
};
// The constructor picks these by index, so their order is tied to dynamicStitching_, imageFusion_
// and droneMount_.
constexpr ButtonSpec kStitchingBoxes[] = {
    {"dynamicStitching", QT_TRANSLATE_NOOP("PremiereDialog", "Dynamic Stitching"), kCheckStyle},
    {"imageFusion", QT_TRANSLATE_NOOP("PremiereDialog", "Image Fusion"), kCheckStyle},
    {"droneMount", QT_TRANSLATE_NOOP("PremiereDialog", "Drone Mount"), kCheckStyle},
};
constexpr ButtonSpec kStabilizationBoxes[] = {
    {"stabilization", QT_TRANSLATE_NOOP("PremiereDialog", "Steadix"), kCheckStyle},
    {"lockDirection", QT_TRANSLATE_NOOP("PremiereDialog", "Lock Direction"), kCheckStyle},
};
// The position in this table is the dewarp_type number: setupRenderView uses the requested number
// as an index, and dewarpTypeValue returns the index of the checked button.
constexpr ButtonSpec kRenderViewButtons[PremiereDialog::kRenderViewCount] = {
    {"renderUltraWide", QT_TRANSLATE_NOOP("PremiereDialog", "Ultra Wide"), kRadioStyle},
    {"renderWide", QT_TRANSLATE_NOOP("PremiereDialog", "Wide"), kRadioStyle},
    {"renderLinear", QT_TRANSLATE_NOOP("PremiereDialog", "Linear"), kRadioStyle},
    {"renderNarrow", QT_TRANSLATE_NOOP("PremiereDialog", "Narrow"), kRadioStyle},
};
struct ComboItem {
  const char* text;
  int data;
};
// The number is what responseValues reports as projection_layout. setupStereo selects by position,
// so the entry with 2 has to stay second.
constexpr ComboItem kProjectionItems[] = {
    {QT_TRANSLATE_NOOP("PremiereDialog", "VR180 3D(LR)"), 1},
    {QT_TRANSLATE_NOOP("PremiereDialog", "VR180 3D(RL)"), 2},
};

// The set-ups by camera type and source media type: the first row that
// matches decides (-1 matches any value).
enum class Step { kStabilization, kStabilizationOfVideos, kAccessory, kRenderView, kStereo, kStitching };
struct SetupRow {
  int cameraType;
  int sourceMediaType;
  std::initializer_list<Step> steps;
};
// A row for one media type must stand above the same camera's -1 row, which would otherwise take
// the clip first. Camera 5 with media type 3 stops at the second row and gets the render views;
// with media type 0 it fails there and reaches the fourth row, with accessories and stitching. The
// last row matches anything, so camera type 100 gets stabilization alone.
const SetupRow kSetupRows[] = {
    {3, -1, {Step::kStabilization, Step::kAccessory}},
    {5, 3, {Step::kStabilization, Step::kRenderView}},
    {9, 3, {Step::kStabilization, Step::kRenderView}},
    {5, -1, {Step::kStabilization, Step::kAccessory, Step::kStitching}},
    {9, -1, {Step::kStabilization, Step::kAccessory, Step::kStitching}},
    {6, 1, {Step::kStereo, Step::kStabilizationOfVideos}},
    {6, -1, {Step::kStabilization, Step::kStitching}},
    {10, 0, {Step::kStabilization, Step::kAccessory, Step::kStitching}},
    {10, -1, {Step::kStabilization}},
    {-1, -1, {Step::kStabilization}},
};

// What the accessory set-up does to each button, by camera type.
enum class Act { kKeep, kEnable, kDisable, kHide };
struct AccessoryRow {
  int cameraType;
  Act buttons[PremiereDialog::kAccessoryCount];  // None, Waterproof, in air, under water, Protection
};
// There is a row for each camera whose set-up includes kAccessory; a camera added there without
// one here would show all the buttons as they were built.
constexpr AccessoryRow kAccessoryRows[] = {
    {3, {Act::kKeep, Act::kEnable, Act::kDisable, Act::kDisable, Act::kHide}},
    {5, {Act::kKeep, Act::kEnable, Act::kEnable, Act::kEnable, Act::kHide}},
    {9, {Act::kKeep, Act::kHide, Act::kKeep, Act::kKeep, Act::kKeep}},
    {10, {Act::kKeep, Act::kHide, Act::kHide, Act::kHide, Act::kKeep}},
};

// Video cameras whose stabilisation is called by its product name.
constexpr int kSteadixCameras[] = {3, 5, 6, 7, 9, 10};

QString Tr(const char* text) { return QCoreApplication::translate(kContext, text); }

// Radio buttons sharing a parent exclude each other in Qt, so the parent must be the button's own
// group box. Otherwise picking a render view would clear the chosen accessory.
template <typename Button>
Button* MakeButton(const ButtonSpec& spec, QWidget* parent, QLayout* layout) {
  auto* button = new Button(Tr(spec.text), parent);
  button->setObjectName(spec.objectName);
  button->setStyleSheet(spec.style);
  layout->addWidget(button);
  return button;
}

// The title arrives already translated, unlike the text of a ButtonSpec. The group starts hidden
// and stays so until a set-up method shows it, but its controls exist and are read by
// responseValues all the same.
QGroupBox* MakeGroup(const char* objectName, const QString& title, QVBoxLayout* windowLayout, QWidget* parent) {
  auto* group = new QGroupBox(title, parent);
  group->setObjectName(objectName);
  group->setLayout(new QVBoxLayout);
  windowLayout->addWidget(group);
  group->setVisible(false);
  return group;
}

}  // namespace

PremiereDialog::PremiereDialog(const DialogRequest& request, const DialogAttributes& attributes, QWidget* parent)
    : QDialog(parent), attributes_(attributes) {
  setWindowFlags(kWindowFlags);
  setWindowTitle(tr("Media Settings"));
  setMinimumWidth(kMinWidth);
  setMaximumWidth(kMaxWidth);
  setStyleSheet(kWindowStyle);
  auto* layout = new QVBoxLayout(this);

  accessoryGroup_ = MakeGroup("accessoryGroup", tr("Accessory"), layout, this);
  for (int i = 0; i < kAccessoryCount; ++i)
    accessoryButtons_[i] = MakeButton<QRadioButton>(kAccessoryButtons[i], accessoryGroup_, accessoryGroup_->layout());

  stitchingGroup_ = MakeGroup("stitchingGroup", tr("Stitching Settings"), layout, this);
  dynamicStitching_ = MakeButton<QCheckBox>(kStitchingBoxes[0], stitchingGroup_, stitchingGroup_->layout());
  imageFusion_ = MakeButton<QCheckBox>(kStitchingBoxes[1], stitchingGroup_, stitchingGroup_->layout());
  droneMount_ = MakeButton<QCheckBox>(kStitchingBoxes[2], stitchingGroup_, stitchingGroup_->layout());
  // Both boxes depend on dynamic stitching, which starts unchecked; setupStitching or
  // onDynamicStitchingToggled enables them later.
  imageFusion_->setEnabled(false);
  droneMount_->setEnabled(false);

  stabilizationGroup_ = MakeGroup("stabilizationGroup", tr("stabilization"), layout, this);
  stabilization_ = MakeButton<QCheckBox>(kStabilizationBoxes[0], stabilizationGroup_, stabilizationGroup_->layout());
  lockDirection_ = MakeButton<QCheckBox>(kStabilizationBoxes[1], stabilizationGroup_, stabilizationGroup_->layout());
  stabilization_->setFocus();

  renderViewGroup_ = MakeGroup("renderViewGroup", tr("Render View"), layout, this);
  for (int i = 0; i < kRenderViewCount; ++i)
    renderViewButtons_[i] =
        MakeButton<QRadioButton>(kRenderViewButtons[i], renderViewGroup_, renderViewGroup_->layout());

  projectionGroup_ = MakeGroup("projectionGroup", tr("Projection Types"), layout, this);
  projection_ = new QComboBox(projectionGroup_);
  projection_->setObjectName("projection");
  for (const ComboItem& item : kProjectionItems) projection_->addItem(Tr(item.text), item.data);
  projection_->setCurrentIndex(0);
  projection_->setFocusPolicy(Qt::NoFocus);
  // Making the combo box the parent ties the delegate's lifetime to it.
  projection_->setItemDelegate(new importer_menu::PopupItemDelegate(projection_));
  projectionGroup_->layout()->addWidget(projection_);

  auto* buttons = new QHBoxLayout;
  confirm_ = new QPushButton(tr("Confirm"), this);
  confirm_->setObjectName("confirm");
  confirm_->setMinimumHeight(kButtonMinHeight);
  confirm_->setStyleSheet(kConfirmStyle);
  cancel_ = new QPushButton(tr("Cancel"), this);
  cancel_->setObjectName("cancel");
  cancel_->setMinimumHeight(kButtonMinHeight);
  cancel_->setStyleSheet(kCancelStyle);
  buttons->addWidget(confirm_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);

  // The handlers are already connected when setupFromRequest runs below, which is why the set-up
  // methods block signals while they restore the two controlling boxes.
  connect(stabilization_, &QCheckBox::toggled, this, &PremiereDialog::onStabilizationToggled);
  connect(dynamicStitching_, &QCheckBox::toggled, this, &PremiereDialog::onDynamicStitchingToggled);
  connect(confirm_, &QPushButton::clicked, this, &PremiereDialog::applySettings);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::close);

  setupFromRequest(request, attributes);
}

void PremiereDialog::setupFromRequest(const DialogRequest& request, const DialogAttributes& attributes) {
  const int c = attributes.camera_type;
  const int s = attributes.source_media_type;
  for (const SetupRow& row : kSetupRows) {
    if ((row.cameraType != -1 && row.cameraType != c) || (row.sourceMediaType != -1 && row.sourceMediaType != s))
      continue;
    for (Step step : row.steps) {
      switch (step) {
        case Step::kStabilizationOfVideos:
          // This leaves only the switch, not the loop over the steps. For a clip that is not a
          // video, camera 6 with media type 1 therefore shows just the projection group, while a
          // video goes on to the stabilization set-up.
          if (!attributes.is_video) break;
          [[fallthrough]];
        case Step::kStabilization:
          setupStabilization(request, attributes);
          break;
        case Step::kAccessory:
          setupAccessory(request, attributes);
          break;
        case Step::kRenderView:
          setupRenderView(request);
          break;
        case Step::kStereo:
          setupStereo(request);
          break;
        case Step::kStitching:
          setupStitching(request, attributes);
          break;
      }
    }
    return;
  }
}

void PremiereDialog::setupStabilization(const DialogRequest& request, const DialogAttributes& attributes) {
  stabilizationGroup_->setVisible(true);
  stabilization_->setEnabled(attributes.support_stabilization);
  if (attributes.support_stabilization && request.enable_stabilization) {
    // Keeps onStabilizationToggled from running, since the state of the lock box comes from the
    // request here and not from a click. The previous blocking state is put back afterwards.
    const bool blocked = stabilization_->blockSignals(true);
    stabilization_->setChecked(true);
    stabilization_->blockSignals(blocked);
  }
  // Reads the box restored just above, so it has to follow it.
  lockDirection_->setEnabled(stabilization_->isChecked() && attributes.is_video);
  lockDirection_->setChecked(request.enable_directional);
  const int s = attributes.source_media_type;
  // Hiding does not clear the check, so the requested value still reaches responseValues.
  if (s == 2 || s == 3 || !attributes.is_video) lockDirection_->setVisible(false);
  const bool steadix = std::find(std::begin(kSteadixCameras), std::end(kSteadixCameras), attributes.camera_type) !=
                       std::end(kSteadixCameras);
  // The video test comes first: a still from camera 3 is labelled Automatic Level Correction, a
  // video from it Steadix Stabilization, and a video from camera 100 Gyroscopic Stabilization.
  if (!attributes.is_video)
    stabilization_->setText(tr("Automatic Level Correction"));
  else if (steadix)
    stabilization_->setText(tr("Steadix Stabilization"));
  else
    stabilization_->setText(tr("Gyroscopic Stabilization"));
}

void PremiereDialog::setupAccessory(const DialogRequest& request, const DialogAttributes& attributes) {
  accessoryGroup_->setVisible(true);
  // The requested code is used as an array index, hence the range check; a code outside it selects
  // nothing, and accessoryValue then reports kNone. Disabling or hiding a button below does not
  // uncheck it.
  if (request.accessory >= 0 && request.accessory < kAccessoryCount)
    accessoryButtons_[request.accessory]->setChecked(true);
  for (const AccessoryRow& row : kAccessoryRows) {
    if (row.cameraType != attributes.camera_type) continue;
    for (int i = 0; i < kAccessoryCount; ++i) {
      switch (row.buttons[i]) {
        case Act::kKeep:
          break;
        case Act::kEnable:
          accessoryButtons_[i]->setEnabled(true);
          break;
        case Act::kDisable:
          accessoryButtons_[i]->setEnabled(false);
          break;
        case Act::kHide:
          accessoryButtons_[i]->setVisible(false);
          break;
      }
    }
  }
}

void PremiereDialog::setupRenderView(const DialogRequest& request) {
  renderViewGroup_->setVisible(true);
  // A number out of range leaves all the buttons unchecked, which dewarpTypeValue reports as
  // kWide.
  if (request.dewarp_type >= 0 && request.dewarp_type < kRenderViewCount)
    renderViewButtons_[request.dewarp_type]->setChecked(true);
}

// The new lock label survives the stabilization step that follows in the same row, because
// setupStabilization never sets that text. A projection_layout of 2 selects index 1, whose data is
// 2; any other value selects index 0, so a request of 0 is answered with 1.
void PremiereDialog::setupStereo(const DialogRequest& request) {
  lockDirection_->setText(tr("Vertical Lock Direction"));
  projectionGroup_->setVisible(true);
  projection_->setCurrentIndex(request.projection_layout == 2 ? 1 : 0);
}

void PremiereDialog::setupStitching(const DialogRequest& request, const DialogAttributes& attributes) {
  stitchingGroup_->setVisible(true);
  {
    const bool blocked = dynamicStitching_->blockSignals(true);
    dynamicStitching_->setChecked(request.enable_dynamic_stitching);
    dynamicStitching_->blockSignals(blocked);
  }
  droneMount_->setVisible(attributes.camera_type == 9);
  // With dynamic stitching off, the dependent boxes keep the disabled, unchecked state from the
  // constructor. A request with enable_image_fusion set but enable_dynamic_stitching clear is thus
  // answered with 0 for both.
  if (dynamicStitching_->isChecked()) {
    imageFusion_->setEnabled(true);
    imageFusion_->setChecked(request.enable_image_fusion);
    droneMount_->setEnabled(true);
    droneMount_->setChecked(request.enable_drone_flag);
  }
}

// Switching stabilization off also clears the lock, and switching it on again does not bring the
// earlier choice back: the lock is then ticked for media type 1 and left unticked for the others.
void PremiereDialog::onStabilizationToggled(bool checked) {
  if (!checked) {
    lockDirection_->setEnabled(false);
    lockDirection_->setChecked(false);
    return;
  }
  lockDirection_->setEnabled(true);
  if (attributes_.source_media_type == 1) lockDirection_->setChecked(true);
}

// Applies to clicks the dependency that setupStitching applies to the request. Unticking clears
// both dependent boxes, and ticking again only enables them.
void PremiereDialog::onDynamicStitchingToggled(bool checked) {
  imageFusion_->setEnabled(checked);
  droneMount_->setEnabled(checked);
  if (!checked) {
    imageFusion_->setChecked(false);
    droneMount_->setChecked(false);
  }
}

// The codes double as indexes into accessoryButtons_. At most one button is checked, so the order
// of the search does not matter, and kNone covers the None button as well as a group that was
// never set up.
int32_t PremiereDialog::accessoryValue() const {
  for (int code : {kWaterproof, kDivingInAir, kDivingUnderWater, kProtection})
    if (accessoryButtons_[code]->isChecked()) return code;
  return kNone;
}

int32_t PremiereDialog::dewarpTypeValue() const {
  for (int type : {kUltraWide, kLinear, kNarrow})
    if (renderViewButtons_[type]->isChecked()) return type;
  return kWide;
}

// All eight keys are reported whichever groups were shown, since the checks ignore visibility. For
// camera type 100, where only stabilization is set up, accessory is kNone, projection_layout is 1
// from the preselected first item, and dewarp_type is kWide.
std::map<std::string, int> PremiereDialog::responseValues() const {
  return {
      {"enable_stabilization", stabilization_->isChecked() ? 1 : 0},
      {"enable_directional", lockDirection_->isChecked() ? 1 : 0},
      {"enable_dynamic_stitching", dynamicStitching_->isChecked() ? 1 : 0},
      {"enable_image_fusion", imageFusion_->isChecked() ? 1 : 0},
      {"enable_drone_flag", droneMount_->isChecked() ? 1 : 0},
      {"accessory", accessoryValue()},
      {"projection_layout", projection_->currentData().toInt()},
      {"dewarp_type", dewarpTypeValue()},
  };
}

// Connected to Confirm alone, so closing the window in another way writes nothing. An empty path
// makes WriteShareResponse return before it opens a file, and the window closes in that case too.
void PremiereDialog::applySettings() {
  importer_menu::WriteShareResponse(importer_menu::DialogShareFilePath(), responseValues());
  close();
}

