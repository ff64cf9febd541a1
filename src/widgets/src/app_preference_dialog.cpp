/*
 * Builds the settings dialog in code and ties its controls to WorkspaceSettings. Two tables drive
 * most of it: kPages links list items to pages, and kChecks links each check box to its getter,
 * setter and way of writing. The constructor builds the form, selects the page, loads the stored
 * values and only then connects the signals. From there each control stores its own change as it
 * happens, some after a question, so closing the dialog neither saves nor rolls back anything.
 */
#include "widgets/app_preference_dialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/atelier_application.h"
#include "models/workspace_settings.h"
#include "utilities/helpers.h"
#include "utilities/path_resolver.h"
#include "widgets/custom_message_box.h"
#include "widgets/item_delegates.h"

namespace atelier {
namespace {

constexpr const char* kContext = "preference_dialog";
// Translates at call time, so the tables can hold plain source strings. The context must equal the
// one written in the QT_TRANSLATE_NOOP marks, or the lookup misses their translations and returns
// the source text.
QString uiText(const char* text) { return QCoreApplication::translate(kContext, text); }

// The list items, in list order, and the page each one shows.
struct PageEntry {
  // Source text, still untranslated; build passes it through uiText when it fills the list.
  const char* text;
  int number;  // the item's user data
  // Must equal the object name that the page's builder sets, since onPageChanged finds the page by
  // it. With a name that matches nothing, the stack stays on the page it shows.
  const char* page;
};
constexpr PageEntry kPages[] = {
    {QT_TRANSLATE_NOOP("preference_dialog", "Codecs"), AppPreferenceDialog::kCodecPage, "codec_page"},
    {QT_TRANSLATE_NOOP("preference_dialog", "Performace"), AppPreferenceDialog::kPerformancePage, "performance_page"},
    {QT_TRANSLATE_NOOP("preference_dialog", "Misc"), AppPreferenceDialog::kMiscPage, "misc_page"},
};

// How a check box writes its key.
enum class Write {
  kOnToggle,      // every toggle
  kConfirmOn,     // switching on asks first (the hardware switches)
  kAccessory,     // asks, and clears the detection results
  kThumbnail,     // every toggle, then the restart notice
};

using Getter = bool (WorkspaceSettings::*)() const;
using Setter = void (WorkspaceSettings::*)(const bool&);

// The check boxes and their keys ("codec/..." and "preference/...").
struct CheckSetting {
  const char* name;
  const char* text;
  // Member pointers, applied to WorkspaceSettings::instance(). Getter and Setter have to match the
  // settings class's signatures exactly, which is why the setter takes a const bool&.
  Getter get;
  Setter set;
  Write write;
  const char* warning;  // kConfirmOn: the question before switching on
};
// Each value indexes both kChecks and Form::checks, so a new row goes in at the same position here
// and in kChecks. kCheckRows stays last because it serves as the count: kMsaa is 8, so kCheckRows
// is 9.
enum CheckRow {
  kExportDecoding,
  kExportEncoding,
  kCuda,
  kPreviewDecoding,
  kPlaySound,
  kSendUserData,
  kThumbnails,
  kAccessory,
  kMsaa,
  kCheckRows
};
// Rows follow CheckRow. The export and preview decoders share one caption; the group box around
// them and the object name tell them apart.
const CheckSetting kChecks[kCheckRows] = {
    {"hardware_decoding_export", QT_TRANSLATE_NOOP("preference_dialog", "Use Hardware Decoder"),
     &WorkspaceSettings::hardwareDecodingExport, &WorkspaceSettings::setHardwareDecodingExport, Write::kConfirmOn,
     QT_TRANSLATE_NOOP("preference_dialog", "Do not support 4K hardware decoding for exporter.")},
    {"hardware_encoding_export", QT_TRANSLATE_NOOP("preference_dialog", "Use Hardware Encoder"),
     &WorkspaceSettings::hardwareEncodingExport, &WorkspaceSettings::setHardwareEncodingExport, Write::kConfirmOn,
     QT_TRANSLATE_NOOP("preference_dialog", "Do not support 4K hardware encoding for exporter.")},
    {"enable_cuda", QT_TRANSLATE_NOOP("preference_dialog", "Enable CUDA accelleration on Windows"),
     &WorkspaceSettings::cudaAccel, &WorkspaceSettings::setCudaAccel, Write::kOnToggle, nullptr},
    {"hardware_decoding_playing", QT_TRANSLATE_NOOP("preference_dialog", "Use Hardware Decoder"),
     &WorkspaceSettings::hardwareDecodingPreview, &WorkspaceSettings::setHardwareDecodingPreview, Write::kConfirmOn,
     QT_TRANSLATE_NOOP("preference_dialog", "Do not support 4K hardware decoding for player.")},
    // The box writes its key too (it used to show the key only).
    {"play_finished_sound_checkbox", QT_TRANSLATE_NOOP("preference_dialog", "Play sound when export task finished"),
     &WorkspaceSettings::playSound, &WorkspaceSettings::setPlaySound, Write::kOnToggle, nullptr},
    {"send_user_data_checkbox",
     QT_TRANSLATE_NOOP("preference_dialog", "Send user data to help us improve user experience"),
     &WorkspaceSettings::collectUserData, &WorkspaceSettings::setCollectUserData, Write::kOnToggle, nullptr},
    {"thumbnail_service_checkbox", QT_TRANSLATE_NOOP("preference_dialog", "Enable Thumbnail Service"),
     &WorkspaceSettings::thumbnailServiceEnabled, &WorkspaceSettings::setThumbnailServiceEnabled, Write::kThumbnail,
     nullptr},
    {"accessory_auto_detection_checkbox", QT_TRANSLATE_NOOP("preference_dialog", "Accessory Auto Detection"),
     &WorkspaceSettings::accessoryAutoDetection, &WorkspaceSettings::setAccessoryAutoDetection, Write::kAccessory,
     nullptr},
    {"enable_msaa_button", QT_TRANSLATE_NOOP("preference_dialog", "Enable MSAA for exporter"),
     &WorkspaceSettings::enableMsaa, &WorkspaceSettings::setEnableMsaa, Write::kOnToggle, nullptr},
};

constexpr int kToastMs = 2000;

// Does nothing when there is no application instance, so callers need no check of their own.
void toast(const QString& text) {
  if (AtelierApplication* app = AtelierApplication::instance()) app->showToast({0, text, kToastMs});
}

QVBoxLayout* vbox(QWidget* parent, const char* name) {
  auto* layout = new QVBoxLayout(parent);
  layout->setObjectName(QString::fromLatin1(name));
  return layout;
}

// Takes the title as source text and translates it here; callers mark it with QT_TRANSLATE_NOOP so
// that translation tools can collect it.
QGroupBox* group(QWidget* parent, const char* name, const char* title) {
  auto* box = new QGroupBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setTitle(uiText(title));
  return box;
}

QLabel* note(QWidget* parent, const char* name, const char* text) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setWordWrap(true);
  // A wrapped note asks for the height of its lines at the width it gets:
  // its size hint alone is one line at a guessed width, which cut the
  // acceleration note to its first line.
  label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setText(uiText(text));
  return label;
}

// The caller must add the result to a layout, which then owns it. As the last item of a page it
// takes up the spare height and keeps the controls above it at the top.
QSpacerItem* verticalSpacer(int width = 20, int height = 40) {
  return new QSpacerItem(width, height, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

}  // namespace

// Keeps pointers to the widgets the dialog needs after construction. It owns none of them: they
// belong to their Qt parents. All are null until build has run.
struct AppPreferenceDialog::Form {
  QListWidget* pageList = nullptr;
  QStackedWidget* stack = nullptr;
  QPushButton* ok = nullptr;
  // Every row has to be created through check() by one of the page builders, because the
  // constructor walks the whole array without testing for null. At present the codec page makes
  // four, the misc page four and the performance page one, which gives the nine of kCheckRows.
  QCheckBox* checks[kCheckRows] = {};
  QLineEdit* projectLocation = nullptr;
  QPushButton* changeLocation = nullptr;
  QRadioButton* ipaAuto = nullptr;
  QRadioButton* ipaCpu = nullptr;
  QSpinBox* taskCount = nullptr;

  // Creates the box for a row and records it in checks, but leaves placing it to the caller. It
  // neither loads a state nor connects a signal; the constructor does both later, in that order.
  QCheckBox* check(QWidget* parent, CheckRow row) {
    auto* box = new QCheckBox(parent);
    box->setObjectName(QString::fromLatin1(kChecks[row].name));
    box->setText(uiText(kChecks[row].text));
    checks[row] = box;
    return box;
  }
  void build(QDialog* dialog);
  QWidget* codecPage();
  QWidget* miscPage();
  QWidget* performancePage();
};

// Must run before the constructor touches any other member of the form, since this call and the
// page builders it uses fill in all the pointers.
void AppPreferenceDialog::Form::build(QDialog* dialog) {
  dialog->setObjectName(QStringLiteral("preference_dialog"));
  dialog->resize(487, 334);
  dialog->setWindowTitle(uiText("Settings"));
  auto* main = new QHBoxLayout(dialog);
  main->setObjectName(QStringLiteral("horizontalLayout_2"));
  main->setSpacing(0);
  main->setContentsMargins(0, 0, 0, 0);
  pageList = new QListWidget(dialog);
  pageList->setObjectName(QStringLiteral("preference_page_list"));
  pageList->setMaximumWidth(120);
  pageList->setMinimumWidth(120);  // its pages' names stay whole at the dialog's smallest
  // Items are added in table order, so list row i stands for kPages[i]. The constructor depends on
  // this when it attaches the page numbers.
  for (const PageEntry& entry : kPages) pageList->addItem(uiText(entry.text));
  main->addWidget(pageList);
  auto* right = new QVBoxLayout();
  right->setObjectName(QStringLiteral("verticalLayout"));
  stack = new QStackedWidget(dialog);
  stack->setObjectName(QStringLiteral("preference_stacked_widget"));
  // Stack order: Codecs, Misc, Performace (the list's order differs).
  stack->addWidget(codecPage());
  stack->addWidget(miscPage());
  stack->addWidget(performancePage());
  right->addWidget(stack);
  auto* bar = new QFrame(dialog);
  bar->setObjectName(QStringLiteral("preference_buttons_container"));
  bar->setFrameShape(QFrame::StyledPanel);
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setObjectName(QStringLiteral("horizontalLayout"));
  // The expanding spacer comes first and so pushes the OK button to the right edge.
  barLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  ok = new QPushButton(bar);
  ok->setObjectName(QStringLiteral("preference_ok_button"));
  ok->setText(uiText("OK"));
  ok->setCursor(Qt::PointingHandCursor);
  barLayout->addWidget(ok);
  right->addWidget(bar);
  main->addLayout(right);
}

QWidget* AppPreferenceDialog::Form::codecPage() {
  // Created without a parent, like the other two pages. Adding it to the stack in build reparents
  // it, which gives it an owner and lets findChild reach it from the stack.
  auto* page = new QWidget();
  page->setObjectName(QStringLiteral("codec_page"));
  QVBoxLayout* layout = vbox(page, "verticalLayout_4");
  QGroupBox* exporter = group(page, "exporter_codec_group", QT_TRANSLATE_NOOP("preference_dialog", "Exporter Codec"));
  QVBoxLayout* exporterLayout = vbox(exporter, "verticalLayout_3");
  // A margin of -1 leaves that side at the style's default, so only top and bottom are fixed at
  // 10.
  exporterLayout->setContentsMargins(-1, 10, -1, 10);
  for (CheckRow row : {kExportDecoding, kExportEncoding, kCuda}) exporterLayout->addWidget(check(exporter, row));
  layout->addWidget(exporter);
  QGroupBox* player = group(page, "playerCodecGroup", QT_TRANSLATE_NOOP("preference_dialog", "Player Codec"));
  QVBoxLayout* playerLayout = vbox(player, "verticalLayout_2");
  playerLayout->setSpacing(6);
  playerLayout->setContentsMargins(-1, 10, -1, 10);
  playerLayout->addWidget(check(player, kPreviewDecoding));
  layout->addWidget(player);
  layout->addWidget(
      note(page, "label", QT_TRANSLATE_NOOP("preference_dialog", "Note: Use hardware accelleration may improve your experience")));
  layout->addItem(verticalSpacer());
  return page;
}

QWidget* AppPreferenceDialog::Form::miscPage() {
  auto* page = new QWidget();
  page->setObjectName(QStringLiteral("misc_page"));
  QVBoxLayout* layout = vbox(page, "verticalLayout_5");
  auto* row = new QHBoxLayout();
  row->setObjectName(QStringLiteral("horizontalLayout_4"));
  auto* label = new QLabel(page);
  label->setObjectName(QStringLiteral("label_5"));
  label->setText(uiText("Project location:"));
  row->addWidget(label);
  projectLocation = new QLineEdit(page);
  projectLocation->setObjectName(QStringLiteral("project_location_edit"));
  projectLocation->setMinimumHeight(25);
  // The path can be changed only through the button beside it, so the field never holds typed text
  // that has not been stored.
  projectLocation->setReadOnly(true);
  row->addWidget(projectLocation);
  changeLocation = new QPushButton(page);
  changeLocation->setObjectName(QStringLiteral("change_project_location_button"));
  changeLocation->setText(uiText("Change..."));
  changeLocation->setCursor(Qt::PointingHandCursor);
  row->addWidget(changeLocation);
  layout->addLayout(row);
  for (CheckRow r : {kPlaySound, kSendUserData, kThumbnails, kAccessory}) layout->addWidget(check(page, r));
  checks[kThumbnails]->setToolTip(QString());
  layout->addItem(verticalSpacer(20, 185));
  return page;
}

QWidget* AppPreferenceDialog::Form::performancePage() {
  auto* page = new QWidget();
  page->setObjectName(QStringLiteral("performance_page"));
  QVBoxLayout* layout = vbox(page, "verticalLayout_9");
  QGroupBox* acceleration =
      group(page, "acceleration_group", QT_TRANSLATE_NOOP("preference_dialog", "Image Processing Acceleration"));
  QVBoxLayout* accelerationLayout = vbox(acceleration, "verticalLayout_7");
  ipaAuto = new QRadioButton(acceleration);
  ipaAuto->setObjectName(QStringLiteral("ipa_auto_button"));
  ipaAuto->setText(uiText("Auto"));
  accelerationLayout->addWidget(ipaAuto);
  ipaCpu = new QRadioButton(acceleration);
  ipaCpu->setObjectName(QStringLiteral("ipa_cpu_button"));
  ipaCpu->setText(uiText("CPU"));
  accelerationLayout->addWidget(ipaCpu);
  accelerationLayout->addWidget(note(
      acceleration, "label_4",
      QT_TRANSLATE_NOOP("preference_dialog", "Note: This option will be applied on Huelift and Grain Removal only.")));
  layout->addWidget(acceleration);
  QGroupBox* antialiasing = group(page, "antialiasing_group", QT_TRANSLATE_NOOP("preference_dialog", "Antialiasing"));
  vbox(antialiasing, "verticalLayout_8")->addWidget(check(antialiasing, kMsaa));
  layout->addWidget(antialiasing);
  QGroupBox* exporter = group(page, "groupBox", QT_TRANSLATE_NOOP("preference_dialog", "Exporter "));
  QVBoxLayout* exporterLayout = vbox(exporter, "verticalLayout_6");
  auto* row = new QHBoxLayout();
  row->setObjectName(QStringLiteral("horizontalLayout_3"));
  auto* label = new QLabel(exporter);
  label->setObjectName(QStringLiteral("label_2"));
  label->setText(uiText("Max Task Thread:"));
  row->addWidget(label);
  taskCount = new QSpinBox(exporter);
  taskCount->setObjectName(QStringLiteral("parallel_task_count_spin"));
  taskCount->setMinimumWidth(40);
  // The spin box clamps what it is given: a stored count of 8 appears as 5, and 0 as 1. As loading
  // happens before the signal is connected, the stored value itself stays until the user changes
  // the box.
  taskCount->setRange(1, 5);
  // Only a starting value; the constructor replaces it with the stored count.
  taskCount->setValue(1);
  row->addWidget(taskCount);
  row->addItem(new QSpacerItem(200, 17, QSizePolicy::Expanding, QSizePolicy::Minimum));
  exporterLayout->addLayout(row);
  exporterLayout->addWidget(note(exporter, "label_3",
                                 QT_TRANSLATE_NOOP("preference_dialog",
                                                   "Note: increase task thread on powerful PC can utilize hardware "
                                                   "resources at the most.")));
  layout->addWidget(exporter);
  layout->addItem(verticalSpacer());
  return page;
}

// The page argument is used as a list row. The steps depend on their order: build the form, attach
// the page numbers, select the page, load the values, then connect.
AppPreferenceDialog::AppPreferenceDialog(int page, QWidget* parent)
    : QDialog(parent), form_(new Form), acceleration_group_(new QButtonGroup(this)) {
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  form_->build(this);
  form_->pageList->setItemDelegate(new NoFocusDelegate(form_->pageList));
  for (int row = 0; row < form_->pageList->count(); ++row)
    form_->pageList->item(row)->setData(Qt::UserRole, kPages[row].number);
  // The list row and the page of that number (the stack keeps its pages in
  // another order than the list).
  form_->pageList->setCurrentRow(page);
  // Called by hand because selecting a row in code is not a press, and the signal is not connected
  // yet anyway. It reads the number from the item's user data, so the loop above has to come
  // first. For a row out of range item() returns null, and the stack stays on its first page, the
  // codec page.
  onPageChanged(form_->pageList->item(page));

  // The states are loaded before anything is connected: loading asks nothing
  // and writes nothing.
  for (int row = 0; row < kCheckRows; ++row) form_->checks[row]->setChecked((settings.*kChecks[row].get)());
  form_->taskCount->setValue(settings.maxExporterThread());
  // 0 selects Auto and 1 selects CPU. Any other stored value leaves both buttons unchecked, and it
  // is kept until the user clicks one of them.
  const int accel = settings.imageProcessingAccelType();
  form_->ipaAuto->setChecked(accel == 0);
  form_->ipaCpu->setChecked(accel == 1);
  acceleration_group_->addButton(form_->ipaAuto);
  acceleration_group_->addButton(form_->ipaCpu);
  form_->projectLocation->setText(util::PathResolver::getProjectRootLocation());

  for (int row = 0; row < kCheckRows; ++row) {
    QCheckBox* box = form_->checks[row];
    // Copied into the lambda below, so each connection keeps the setter of its own row after the
    // loop has moved on.
    const Setter set = kChecks[row].set;
    switch (kChecks[row].write) {
      case Write::kOnToggle:
        connect(box, &QCheckBox::toggled, this, [set](bool on) { (WorkspaceSettings::instance().*set)(on); });
        break;
      case Write::kConfirmOn:
        break;  // the three named slots below
      case Write::kAccessory:
        connect(box, &QCheckBox::toggled, this, &AppPreferenceDialog::onAccessoryAutoDetectionToggled);
        break;
      case Write::kThumbnail:
        connect(box, &QCheckBox::toggled, this, &AppPreferenceDialog::onThumbnailServiceToggled);
        break;
    }
  }
  // These rows are connected by name, not by the loop. A further kConfirmOn row would need its own
  // slot and connect call here, otherwise its toggles would never be stored.
  connect(form_->checks[kPreviewDecoding], &QCheckBox::toggled, this,
          &AppPreferenceDialog::onTogglePlayerHardwareDecoding);
  connect(form_->checks[kExportDecoding], &QCheckBox::toggled, this,
          &AppPreferenceDialog::onToggleExportHardwareDecoding);
  connect(form_->checks[kExportEncoding], &QCheckBox::toggled, this,
          &AppPreferenceDialog::onToggleExportHardwareEncoding);
  connect(form_->taskCount, QOverload<int>::of(&QSpinBox::valueChanged), this,
          [](int value) { WorkspaceSettings::instance().setMaxExporterThread(value); });
  // The reverse of the mapping used when loading: Auto stores 0, CPU stores 1. buttonClicked
  // reports user clicks, not checked states set in code.
  connect(acceleration_group_, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this, [this](QAbstractButton* button) {
    WorkspaceSettings::instance().setImageProcessingAccelType(button == form_->ipaAuto ? 0 : 1);
  });
  connect(form_->changeLocation, &QPushButton::clicked, this, &AppPreferenceDialog::onChangeProjectLocation);
  // Only closes the dialog with the accepted result; by then the settings have already been
  // written.
  connect(form_->ok, &QPushButton::clicked, this, &QDialog::accept);
  // Only a press switches the page: moving the current row with the keys
  // does not.
  connect(form_->pageList, &QListWidget::itemPressed, this, &AppPreferenceDialog::onPageChanged);
}

// Frees just the struct with its pointers. The widgets are children of the dialog and are
// destroyed later, by the base class destructor.
AppPreferenceDialog::~AppPreferenceDialog() { delete form_; }

QListWidget* AppPreferenceDialog::pageList() const { return form_->pageList; }
QStackedWidget* AppPreferenceDialog::pageStack() const { return form_->stack; }

// Goes from the item's number to its kPages entry, and from there to the page. A null item or a
// number not in the table changes nothing.
void AppPreferenceDialog::onPageChanged(QListWidgetItem* item) {
  if (item == nullptr) return;
  const int number = item->data(Qt::UserRole).toInt();
  for (const PageEntry& entry : kPages) {
    if (entry.number != number) continue;
    // Looking the page up by object name keeps this independent of the stack's order: Misc is
    // second in the stack but third in the list.
    if (QWidget* page = form_->stack->findChild<QWidget*>(QLatin1String(entry.page)))
      form_->stack->setCurrentWidget(page);
    return;
  }
}

// Shared by the three hardware slots; row picks the setting, its question and its box. Switching
// off is stored at once without asking. Switching on is stored only after Ok, so while the
// question is open the box is already ticked but the setting still has its old value.
void AppPreferenceDialog::confirmHardwareSwitch(int row, bool toggled) {
  const CheckSetting& setting = kChecks[row];
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  if (!toggled) {
    (settings.*setting.set)(false);
    return;
  }
  CustomMessageBox box(this);
  box.setWindowModality(Qt::WindowModal);
  box.setIcon(QMessageBox::Warning);
  box.setWindowTitle(QCoreApplication::applicationName());
  box.setText(uiText(setting.warning));
  box.addStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
  // Enter accepts and Escape cancels. Closing the box by its window button also counts as the
  // escape button.
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Cancel);
  box.button(QMessageBox::Ok)->setText(uiText("Ok"));
  box.button(QMessageBox::Cancel)->setText(uiText("Cancel"));
  box.exec();
  // Anything but Ok counts as a refusal. Unticking the box then emits toggled(false), which comes
  // back into this function through the slot, takes the branch without a question and stores
  // false. The signals must therefore not be blocked here.
  if (box.clickedButton() == box.button(QMessageBox::Ok))
    (settings.*setting.set)(true);
  else
    form_->checks[row]->setChecked(false);  // its toggle stores false
}

void AppPreferenceDialog::onTogglePlayerHardwareDecoding(bool toggled) {
  confirmHardwareSwitch(kPreviewDecoding, toggled);
}
void AppPreferenceDialog::onToggleExportHardwareDecoding(bool toggled) {
  confirmHardwareSwitch(kExportDecoding, toggled);
}
void AppPreferenceDialog::onToggleExportHardwareEncoding(bool toggled) {
  confirmHardwareSwitch(kExportEncoding, toggled);
}

// The folder dialog opens at the current project root. The chosen folder is shown and stored
// straight away, and symbolic links in it are kept as picked rather than resolved.
void AppPreferenceDialog::onChangeProjectLocation() {
  const QString folder = QFileDialog::getExistingDirectory(
      this, uiText("Change project location"), util::PathResolver::getProjectRootLocation(),
      QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
  if (folder.isEmpty()) return;  // cancelled: nothing changes
  form_->projectLocation->setText(folder);
  WorkspaceSettings::instance().setProjectLocation(folder);
}

// Used when detection is switched on, and when it is switched off and the user agrees to clear.
// The toast appears after the reset call has returned.
void AppPreferenceDialog::clearDetectionResults() {
  util::Helpers::resetCaseDetectionResults();
  toast(uiText("Clear finished"));
}

// Both directions ask, but the answers weigh differently. When switching on, a refusal cancels the
// change. When switching off, the answer decides only whether the results are cleared, and the
// setting becomes false either way.
void AppPreferenceDialog::onAccessoryAutoDetectionToggled(bool toggled) {
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  const QString title = QCoreApplication::applicationName();
  if (toggled) {
    const auto answer = CustomMessageBox::question(
        this, title, uiText("Do you wish enable auto case detection? It will clear cache results first."),
        QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton);
    if (answer != QMessageBox::Ok) {
      QCheckBox* box = form_->checks[kAccessory];
      // Without the block, unticking would emit toggled(false) and run this slot again, asking a
      // user who has just declined whether to clear the results. Nothing is written on this path,
      // so the stored value stays as it was. The earlier blocking state is put back afterwards,
      // not simply set to false.
      const bool blocked = box->blockSignals(true);
      box->setChecked(false);
      box->blockSignals(blocked);
      return;
    }
    // The old results are cleared before the setting goes on, as the question announced.
    clearDetectionResults();
    settings.setAccessoryAutoDetection(true);
    return;
  }
  const auto answer = CustomMessageBox::question(this, title, uiText("Do you wish to clear detection results?"),
                                                 QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton);
  if (answer == QMessageBox::Ok) clearDetectionResults();
  // Outside the if on purpose: a Cancel above declines the clearing, not the switching off.
  settings.setAccessoryAutoDetection(false);
}

// The value is stored at once in both directions, and the notice follows each toggle, including
// one that returns the box to its earlier state.
void AppPreferenceDialog::onThumbnailServiceToggled(bool toggled) {
  WorkspaceSettings::instance().setThumbnailServiceEnabled(toggled);
  toast(uiText("Restart the program for the changes to take effect"));
}

}  // namespace atelier
