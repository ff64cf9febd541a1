// The program's modal messages.
//
// CustomMessageBox: a message box whose standard buttons carry the program's
// own translated captions, added in one fixed order whatever their flag
// values (Ok, Open, Save, Cancel, Close, Discard, Apply, Reset,
// RestoreDefaults, Help, SaveAll, Yes, YesToAll, No, NoToAll, Abort, Retry,
// Ignore; the platform's button row may still arrange them by role). The
// static functions show one and return the button pressed; the shorter forms
// take the application's name as the title.
//
// CustomDialog: a small message dialog (icon, word-wrapped text, a "Don't
// remind" check box announced by a signal, OK).
//
// HardwareDecodingErrorDialog: the capture-codec advice after a hardware
// decoding failure; its check box switches the advice off for good
// (preference/show_hardware_decoding_error_dialog), every toggle written at
// once.
#pragma once

#include <QDialog>
#include <QMessageBox>
#include <memory>

namespace Ui {
class customdialog;
}

namespace atelier {

class CustomMessageBox : public QMessageBox {
  Q_OBJECT

 public:
  explicit CustomMessageBox(QWidget* parent = nullptr);

  // The translated caption of a standard button ("Unknown" for values that
  // are not one).
  static QString buttonCaption(StandardButton button);
  // Adds the requested standard buttons in the fixed order, with captions.
  void addStandardButtons(StandardButtons buttons);

  static StandardButton critical(QWidget* parent, const QString& title, const QString& text,
                                 StandardButtons buttons = Ok, StandardButton defaultButton = NoButton);
  static StandardButton information(QWidget* parent, const QString& title, const QString& text,
                                    StandardButtons buttons = Ok, StandardButton defaultButton = NoButton);
  static StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                 StandardButtons buttons = Ok, StandardButton defaultButton = NoButton);
  static StandardButton warning(QWidget* parent, const QString& title, const QString& text,
                                StandardButtons buttons = Ok, StandardButton defaultButton = NoButton);
  static StandardButton critical(QWidget* parent, const QString& text, StandardButtons buttons = Ok,
                                 StandardButton defaultButton = NoButton);
  static StandardButton information(QWidget* parent, const QString& text, StandardButtons buttons = Ok,
                                    StandardButton defaultButton = NoButton);
  static StandardButton question(QWidget* parent, const QString& text, StandardButtons buttons = Ok,
                                 StandardButton defaultButton = NoButton);
  static StandardButton warning(QWidget* parent, const QString& text, StandardButtons buttons = Ok,
                                StandardButton defaultButton = NoButton);

 signals:
  void resized();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Shows one box modally. Closed without a button (Escape or the window's
  // close), the result is the box's escape button, NoButton when it has none.
  static StandardButton runBox(QWidget* parent, Icon icon, const QString& title, const QString& text,
                             StandardButtons buttons, StandardButton defaultButton);
};

class CustomDialog : public QDialog {
  Q_OBJECT

 public:
  explicit CustomDialog(QWidget* parent = nullptr);
  ~CustomDialog() override;

  void setTitle(const QString& title);
  void setMessage(const QString& message);
  void setCheckText(const QString& text);
  // 0 information, 1 warning, anything else error.
  void setMessageType(int type);

 signals:
  void dontRemindChecked(bool checked);

 protected:
  void setMessagePicture(const QString& resource);

 private:
  std::unique_ptr<Ui::customdialog> ui_;
};

class HardwareDecodingErrorDialog : public CustomDialog {
  Q_OBJECT

 public:
  explicit HardwareDecodingErrorDialog(QWidget* parent = nullptr);

 private slots:
  void onDontRemindChecked(bool checked);
};

}  // namespace atelier
