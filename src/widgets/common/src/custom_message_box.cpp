/*
 * Runs message boxes whose buttons carry captions from the program's own translations, and dialogs
 * with a check box against further reminders. The static functions critical, information, question
 * and warning end in runBox, which builds a box, blocks until it closes and returns the pressed
 * button. CustomDialog wraps a generated form and passes its check box on as a signal;
 * HardwareDecodingErrorDialog fills in the texts and stores the user's choice in
 * WorkspaceSettings.
 */
#include "widgets/custom_message_box.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QPushButton>
#include <utility>

#include "models/workspace_settings.h"
#include "ui_custom_dialog.h"
#include "widgets/widget_resources.h"

namespace atelier {
namespace {

using Button = QMessageBox::StandardButton;

// QT_TRANSLATE_NOOP only marks the text for the translation tools; buttonCaption looks it up with
// tr at run time. The context must match the class's full name, or no translation is found and the
// English text shows.
constexpr std::pair<Button, const char*> kCaptions[] = {
    {QMessageBox::NoButton, QT_TRANSLATE_NOOP("atelier::CustomMessageBox", "NoButton")},
    {QMessageBox::Ok, QT_TRANSLATE_NOOP("atelier::CustomMessageBox", "OK")},
    {QMessageBox::Save, QT_TRANSLATE_NOOP("atelier::CustomMessageBox", "Save")},
    {QMessageBox::SaveAll, QT_TRANSLATE_NOOP("atelier::CustomMessageBox", "Save All")},
    {QMessageBox::Open, QT_TRANSLATE_NOOP("atelier::CustomMessageBox", "Open")},
    {QMessageBox::Yes, QT_TRANSLATE_NOOP("atelier::CustomMessageBox", "Yes")},
    {QMessageBox::YesToAll, QT_TRANSLATE_NOOP("atelier::CustomMessageBox", "Yes to All")},
    {QMessageBox::No, QT_TRANSLATE_NOOP("atelier::CustomMessageBox", "No")},
    {QMessageBox::NoToAll, QT_TRANSLATE_NOOP("atelier::CustomMessageBox", "No to All")},
    {QMessageBox::Abort, QT_TRANSLATE_NOOP("atelier::CustomMessageBox", "Abort")},
    {QMessageBox::Retry, QT_TRANSLATE_NOOP("atelier::CustomMessageBox", "Retry")},
    {QMessageBox::Ignore, QT_TRANSLATE_NOOP("atelier::CustomMessageBox", "Ignore")},
    {QMessageBox::Close, QT_TRANSLATE_NOOP("atelier::CustomMessageBox", "Close")},
    {QMessageBox::Cancel, QT_TRANSLATE_NOOP("atelier::CustomMessageBox", "Cancel")},
    {QMessageBox::Discard, QT_TRANSLATE_NOOP("atelier::CustomMessageBox", "Discard")},
    {QMessageBox::Help, QT_TRANSLATE_NOOP("atelier::CustomMessageBox", "Help")},
    {QMessageBox::Apply, QT_TRANSLATE_NOOP("atelier::CustomMessageBox", "Apply")},
    {QMessageBox::Reset, QT_TRANSLATE_NOOP("atelier::CustomMessageBox", "Reset")},
    {QMessageBox::RestoreDefaults, QT_TRANSLATE_NOOP("atelier::CustomMessageBox", "RestoreDefaults")},
};

// addStandardButtons walks this list, so a standard button left out of it would never be added.
// The box places buttons by role, so the order here counts among buttons of one role.
constexpr Button kOrder[] = {
    QMessageBox::Ok,      QMessageBox::Open,     QMessageBox::Save,  QMessageBox::Cancel,
    QMessageBox::Close,   QMessageBox::Discard,  QMessageBox::Apply, QMessageBox::Reset,
    QMessageBox::RestoreDefaults, QMessageBox::Help, QMessageBox::SaveAll, QMessageBox::Yes,
    QMessageBox::YesToAll, QMessageBox::No,      QMessageBox::NoToAll, QMessageBox::Abort,
    QMessageBox::Retry,   QMessageBox::Ignore,
};

}  // namespace

CustomMessageBox::CustomMessageBox(QWidget* parent) : QMessageBox(parent) {}

QString CustomMessageBox::buttonCaption(StandardButton button) {
  for (const auto& [which, caption] : kCaptions)
    if (which == button) return tr(caption);
  return tr("Unknown");
}

// For Yes, No and Cancel this adds Cancel, Yes, No. With no flag set it adds none, and QMessageBox
// puts in an OK button of its own when shown, with Qt's caption.
void CustomMessageBox::addStandardButtons(StandardButtons buttons) {
  for (const Button button : kOrder) {
    if (!buttons.testFlag(button)) continue;
    addButton(button)->setText(buttonCaption(button));
  }
}

void CustomMessageBox::resizeEvent(QResizeEvent* event) {
  QMessageBox::resizeEvent(event);
  emit resized();
}

QMessageBox::StandardButton CustomMessageBox::runBox(QWidget* parent, Icon icon, const QString& title,
                                                     const QString& text, StandardButtons buttons,
                                                   StandardButton defaultButton) {
  CustomMessageBox box(parent);
  box.setIcon(icon);
  box.setWindowTitle(title);
  box.setText(text);
  box.addStandardButtons(buttons);
  // Picks among the buttons already in the box, so it has to follow addStandardButtons.
  box.setDefaultButton(defaultButton);
  box.exec();
  QAbstractButton* pressed = box.clickedButton();
  // clickedButton can be null, as when code ends the box through done(); callers then get NoButton
  // and must not take it for an answer.
  return pressed ? box.standardButton(pressed) : NoButton;
}

// Each use defines two overloads, one with a title and one that puts the application's name there.
// They hide QMessageBox's functions of the same names: a call through CustomMessageBox gets the
// captions above, a call through QMessageBox keeps Qt's.
#define ATELIER_MESSAGE_BOX_FUNCTIONS(name, icon)                                                          \
  QMessageBox::StandardButton CustomMessageBox::name(QWidget* parent, const QString& title,              \
                                                     const QString& text, StandardButtons buttons,       \
                                                     StandardButton defaultButton) {                     \
    return runBox(parent, icon, title, text, buttons, defaultButton);                                      \
  }                                                                                                      \
  QMessageBox::StandardButton CustomMessageBox::name(QWidget* parent, const QString& text,               \
                                                     StandardButtons buttons, StandardButton defaultButton) { \
    return runBox(parent, icon, QCoreApplication::applicationName(), text, buttons, defaultButton);        \
  }
ATELIER_MESSAGE_BOX_FUNCTIONS(critical, Critical)
ATELIER_MESSAGE_BOX_FUNCTIONS(information, Information)
ATELIER_MESSAGE_BOX_FUNCTIONS(question, Question)
ATELIER_MESSAGE_BOX_FUNCTIONS(warning, Warning)
#undef ATELIER_MESSAGE_BOX_FUNCTIONS

CustomDialog::CustomDialog(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::customdialog>()) {
  initWidgetResources();
  ui_->setupUi(this);
  // The form's widgets exist only once setupUi has run. The check box reports each toggle at once,
  // whether or not the dialog is then accepted.
  connect(ui_->dont_remind_again, &QCheckBox::toggled, this, &CustomDialog::dontRemindChecked);
  connect(ui_->ok_button, &QPushButton::clicked, this, &QDialog::accept);
}

// Defined here, where Ui::customdialog is complete, because deleting ui_ needs the full type.
CustomDialog::~CustomDialog() = default;

void CustomDialog::setTitle(const QString& title) { setWindowTitle(title); }

void CustomDialog::setMessage(const QString& message) { ui_->message_content->setText(message); }

void CustomDialog::setCheckText(const QString& text) { ui_->dont_remind_again->setText(text); }

void CustomDialog::setMessageType(int type) {
  // 0 is information and 1 a warning; any other number, negative ones too, shows the error
  // picture.
  setMessagePicture(type == 0 ? ":/dialog/info" : type == 1 ? ":/dialog/warning" : ":/dialog/error");
}

void CustomDialog::setMessagePicture(const QString& resource) { ui_->message_type->setPixmap(QPixmap(resource)); }

HardwareDecodingErrorDialog::HardwareDecodingErrorDialog(QWidget* parent) : CustomDialog(parent) {
  setMessagePicture(":/dialog/warning");
  setTitle(QCoreApplication::applicationName());
  setCheckText(tr("Don't remind again"));
  setMessage(tr("Export times can be shortened by choosing H.264 encoding during capture."));
  connect(this, &CustomDialog::dontRemindChecked, this, &HardwareDecodingErrorDialog::onDontRemindChecked);
}

void HardwareDecodingErrorDialog::onDontRemindChecked(bool checked) {
  // The box asks for silence and the setting for showing, hence the negation: checking stores
  // false, unchecking stores true again.
  WorkspaceSettings::instance().setShowHardwareDecodingErrorDialog(!checked);
}

}  // namespace atelier
