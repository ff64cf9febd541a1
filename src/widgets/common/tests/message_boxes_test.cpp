// The program's message boxes and dialogs through their real widgets: the
// buttons in their fixed order with the program's captions, the button that
// was pressed (each box answered by a timer once it is the active modal
// window), titles and icons, and the hardware-decoding advice's check box as
// the INI file holds it.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include <gtest/gtest.h>

#include "models/workspace_settings.h"
#include "widgets/custom_message_box.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

using Box = QMessageBox;

// What a box showed, read while it was open.
struct Seen {
  QString title;
  QString text;
  Box::Icon icon = Box::NoIcon;
  QStringList captions;  // in the order the buttons were added
  // Stays empty when the box has no default button.
  QString defaultCaption;
};

// The box's buttons in the order they were added (the button box makes its
// buttons as children in that order).
QList<QAbstractButton*> buttonsInOrder(QMessageBox& box) {
  // box.buttons() decides which buttons belong and the child order decides their places; other
  // button children are left out.
  QList<QAbstractButton*> ordered;
  const QList<QAbstractButton*> buttons = box.buttons();
  for (QAbstractButton* button : box.findChildren<QAbstractButton*>())
    if (buttons.contains(button)) ordered << button;
  return ordered;
}

// Runs `show`; once a message box is the active modal window, records what it
// shows and lets `answer` end it.
Box::StandardButton answered(const std::function<Box::StandardButton()>& show,
                             const std::function<void(QMessageBox&)>& answer, Seen& seen) {
  QTimer poll;
  // A zero interval fires on every pass of the event loop. show() blocks in the box's own modal
  // loop, and that loop is what runs this timer.
  poll.setInterval(0);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // No message box is up yet, or it is not visible: the timer keeps running and the next pass
    // looks again.
    if (box == nullptr || !box->isVisible()) return;
    // Stopped before the answer, since a simulated click or key can process events, and another
    // timeout would record the captions a second time.
    poll.stop();
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    // Captions are appended, so each box needs a fresh Seen.
    for (QAbstractButton* button : buttonsInOrder(*box)) seen.captions << button->text();
    if (box->defaultButton()) seen.defaultCaption = box->defaultButton()->text();
    answer(*box);
  });
  // Must start before show(), which doesn't return until the box has been answered. The lambda's
  // references stay valid because poll and the arguments outlive that call.
  poll.start();
  return show();
}

// The caption is captured by value, as the returned function is used after this call has ended.
std::function<void(QMessageBox&)> pressing(const QString& caption) {
  return [caption](QMessageBox& box) {
    for (QAbstractButton* button : box.buttons())
      if (button->text() == caption) return QTest::mouseClick(button, Qt::LeftButton);
    ADD_FAILURE() << "no button " << caption.toStdString();
    // Ends the box even though the button is missing; otherwise show() would block and the test
    // would hang instead of failing.
    box.done(0);
  };
}

TEST(MessageBoxes, RequestedButtonsComeInTheFixedOrderWithTheProgramsCaptions) {
  struct Row {
    Box::StandardButtons buttons;
    QStringList captions;
    const char* press;
    Box::StandardButton result;
  };
  // The request is a set of bits, so the order in which the flags are written carries nothing: Yes
  // | No | Cancel must still come out as Cancel, Yes, No. Each row also clicks one caption and
  // expects the matching standard button back.
  const Row rows[] = {
      {Box::Yes | Box::No | Box::Cancel, {"Cancel", "Yes", "No"}, "No", Box::No},
      {Box::Ok, {"OK"}, "OK", Box::Ok},
      {Box::Ignore | Box::Retry | Box::Abort, {"Abort", "Retry", "Ignore"}, "Ignore", Box::Ignore},
      {Box::SaveAll | Box::Save | Box::Discard | Box::Open, {"Open", "Save", "Discard", "Save All"}, "Save All",
       Box::SaveAll},
      {Box::RestoreDefaults | Box::Reset | Box::Apply | Box::Help | Box::Close,
       {"Close", "Apply", "Reset", "RestoreDefaults", "Help"}, "Reset", Box::Reset},
      {Box::NoToAll | Box::YesToAll | Box::Ok, {"OK", "Yes to All", "No to All"}, "Yes to All", Box::YesToAll},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.captions.join(",").toStdString());
    Seen seen;
    const Box::StandardButton result = answered(
        [&] { return CustomMessageBox::question(nullptr, "Export", "Overwrite it?", row.buttons); },
        pressing(row.press), seen);
    EXPECT_EQ(seen.captions, row.captions);
    EXPECT_EQ(result, row.result);
  }
}

TEST(MessageBoxes, EachFunctionSetsItsIconTitleAndDefaultButton) {
  using Show = std::function<Box::StandardButton()>;
  struct Row {
    const char* what;
    Show show;
    Box::Icon icon;
    QString title;
  };
  const auto buttons = Box::Ok | Box::Cancel;
  // The first four calls pass the title "T"; the last four leave it out and must show the
  // application's name instead.
  const Row rows[] = {
      {"critical", [&] { return CustomMessageBox::critical(nullptr, "T", "text", buttons, Box::Cancel); },
       Box::Critical, "T"},
      {"information", [&] { return CustomMessageBox::information(nullptr, "T", "text", buttons, Box::Cancel); },
       Box::Information, "T"},
      {"question", [&] { return CustomMessageBox::question(nullptr, "T", "text", buttons, Box::Cancel); },
       Box::Question, "T"},
      {"warning", [&] { return CustomMessageBox::warning(nullptr, "T", "text", buttons, Box::Cancel); },
       Box::Warning, "T"},
      {"critical, named", [&] { return CustomMessageBox::critical(nullptr, "text", buttons, Box::Cancel); },
       Box::Critical, "Corvana Atelier"},
      {"information, named", [&] { return CustomMessageBox::information(nullptr, "text", buttons, Box::Cancel); },
       Box::Information, "Corvana Atelier"},
      {"question, named", [&] { return CustomMessageBox::question(nullptr, "text", buttons, Box::Cancel); },
       Box::Question, "Corvana Atelier"},
      {"warning, named", [&] { return CustomMessageBox::warning(nullptr, "text", buttons, Box::Cancel); },
       Box::Warning, "Corvana Atelier"},
  };
  // The untitled rows depend on this name, so a wrong test setup stops here and is not mistaken
  // for a wrong title.
  ASSERT_EQ(QCoreApplication::applicationName(), "Corvana Atelier");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Seen seen;
    // Enter presses the default button.
    const Box::StandardButton result =
        answered(row.show, [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, seen);
    EXPECT_EQ(seen.icon, row.icon);
    EXPECT_EQ(seen.title, row.title);
    EXPECT_EQ(seen.text, "text");
    EXPECT_EQ(seen.defaultCaption, "Cancel");
    // The box offers OK too, so getting Cancel from Enter shows that the requested default button
    // was the one pressed.
    EXPECT_EQ(result, Box::Cancel);
  }
}

TEST(MessageBoxes, AClosedBoxGivesItsEscapeButtonAndNoFlagsGiveTheToolkitsOk) {
  struct Row {
    Box::StandardButtons buttons;
    Box::StandardButton result;
  };
  // Escape is expected to give Cancel where there is one, No for a Yes and No pair, and the only
  // button where there is just one.
  const Row rows[] = {
      {Box::Yes | Box::No | Box::Cancel, Box::Cancel},
      {Box::Yes | Box::No, Box::No},
      {Box::Ok, Box::Ok},
  };
  for (const Row& row : rows) {
    // answered() needs somewhere to record the box, but only the result is checked in this loop.
    Seen seen;
    EXPECT_EQ(answered([&] { return CustomMessageBox::warning(nullptr, "text", row.buttons); },
                       [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, seen),
              row.result);
  }
  // No flags: the toolkit adds its own OK button (not one of ours).
  Seen seen;
  const Box::StandardButton result = answered(
      [] { return CustomMessageBox::information(nullptr, "text", Box::NoButton); },
      [](QMessageBox& box) { QTest::mouseClick(box.buttons().value(0), Qt::LeftButton); }, seen);
  // Only the number of captions is checked, since this button's text comes from the toolkit.
  EXPECT_EQ(seen.captions.size(), 1);
  EXPECT_EQ(result, Box::Ok);
}

TEST(MessageBoxes, CaptionsOfEveryStandardButton) {
  // NoButton has a caption of its own, while 0x3 matches no single standard button and must give
  // "Unknown".
  const std::pair<Box::StandardButton, const char*> rows[] = {
      {Box::NoButton, "NoButton"}, {Box::Ok, "OK"},           {Box::Save, "Save"},
      {Box::SaveAll, "Save All"},  {Box::Open, "Open"},       {Box::Yes, "Yes"},
      {Box::YesToAll, "Yes to All"}, {Box::No, "No"},         {Box::NoToAll, "No to All"},
      {Box::Abort, "Abort"},       {Box::Retry, "Retry"},     {Box::Ignore, "Ignore"},
      {Box::Close, "Close"},       {Box::Cancel, "Cancel"},   {Box::Discard, "Discard"},
      {Box::Help, "Help"},         {Box::Apply, "Apply"},     {Box::Reset, "Reset"},
      {Box::RestoreDefaults, "RestoreDefaults"}, {static_cast<Box::StandardButton>(0x3), "Unknown"},
  };
  for (const auto& [button, caption] : rows) EXPECT_EQ(CustomMessageBox::buttonCaption(button), caption);

  CustomMessageBox box;
  // Checked only for being above zero, because showing the box can bring a resize event of its own
  // and the exact count is not fixed.
  int resized = 0;
  QObject::connect(&box, &CustomMessageBox::resized, [&] { ++resized; });
  box.show();
  box.resize(box.width() + 40, box.height() + 10);
  QTRY_VERIFY_WITH_TIMEOUT(resized > 0, llog_testing::WaitLimitMs(5000));
}

// Reads the settings file as it is on disk. sync() comes first so that changes still held in
// memory are written out; a file that can't be opened gives an empty array, which fails the
// contains() checks.
QByteArray iniText() {
  WorkspaceSettings::instance().sync();
  QFile file(WorkspaceSettings::instance().fileName());
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(HardwareDecodingErrorDialog, ItsCheckBoxSwitchesTheAdviceOffAtEveryToggle) {
  HardwareDecodingErrorDialog dialog;
  EXPECT_EQ(dialog.objectName(), "customdialog");
  EXPECT_EQ(dialog.windowTitle(), "Corvana Atelier");
  auto* box = dialog.findChild<QCheckBox*>("dont_remind_again");
  auto* message = dialog.findChild<QLabel*>("message_content");
  auto* picture = dialog.findChild<QLabel*>("message_type");
  auto* ok = dialog.findChild<QPushButton*>("ok_button");
  // findChild gives null for a missing name or another type, so this check has to come before the
  // pointers are used.
  ASSERT_TRUE(box && message && picture && ok);
  EXPECT_EQ(box->text(), "Don't remind again");
  EXPECT_EQ(message->text(), "Export times can be shortened by choosing H.264 encoding during capture.");
  EXPECT_TRUE(message->wordWrap());
  ASSERT_FALSE(picture->pixmap(Qt::ReturnByValue).isNull());
  // QPixmap has no comparison operator, so the pictures are compared as images.
  EXPECT_EQ(picture->pixmap(Qt::ReturnByValue).toImage(), QPixmap(":/dialog/warning").toImage());
  EXPECT_FALSE(picture->pixmap(Qt::ReturnByValue).isNull());
  EXPECT_FALSE(box->isChecked());

  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, llog_testing::WaitLimitMs(5000)));
  // The key ends in "=", so adding a value matches the whole setting, as in
  // "show_hardware_decoding_error_dialog=false".
  const char* const key = "show_hardware_decoding_error_dialog=";
  // A checked box means the advice is off, so the value is the reverse of the check: the three
  // clicks store false, true and false. The file is read while the dialog is still open, which
  // shows that a toggle is saved without waiting for OK.
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_TRUE(iniText().contains(QByteArray(key) + "false")) << iniText().constData();
  EXPECT_FALSE(WorkspaceSettings::instance().showHardwareDecodingErrorDialog());
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_TRUE(iniText().contains(QByteArray(key) + "true")) << iniText().constData();
  QTest::mouseClick(box, Qt::LeftButton);
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(dialog.isVisible());
  // Pressing OK closes the dialog and leaves the last toggle's value in place.
  EXPECT_TRUE(iniText().contains(QByteArray(key) + "false")) << iniText().constData();
}

TEST(CustomDialog, ItsFormPicturesAndSignal) {
  CustomDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), "Dialog");
  EXPECT_EQ(dialog.size(), QSize(320, 123));
  EXPECT_EQ(dialog.findChild<QCheckBox*>("dont_remind_again")->text(), "Don't remind me again");
  EXPECT_EQ(dialog.findChild<QPushButton*>("ok_button")->cursor().shape(), Qt::PointingHandCursor);
  for (const char* name : {"verticalLayout", "widget_2", "horizontalLayout", "widget_3", "horizontalLayout_2"})
    EXPECT_NE(dialog.findChild<QObject*>(name), nullptr) << name;
  auto* picture = dialog.findChild<QLabel*>("message_type");
  EXPECT_TRUE(picture->hasScaledContents());
  // Types 0, 1 and 2 have their own pictures here, and -1, outside that range, must show the error
  // picture.
  const std::pair<int, const char*> types[] = {
      {0, ":/dialog/info"}, {1, ":/dialog/warning"}, {2, ":/dialog/error"}, {-1, ":/dialog/error"}};
  for (const auto& [type, resource] : types) {
    dialog.setMessageType(type);
    const QImage expected = QPixmap(resource).toImage();
    // Without this check a missing resource could go unnoticed, as two null images compare equal.
    EXPECT_FALSE(expected.isNull()) << resource;
    EXPECT_EQ(picture->pixmap(Qt::ReturnByValue).toImage(), expected) << type;
  }
  dialog.setTitle("Notice");
  dialog.setMessage("A long message that wraps.");
  dialog.setCheckText("Never again");
  EXPECT_EQ(dialog.windowTitle(), "Notice");
  EXPECT_EQ(dialog.findChild<QLabel*>("message_content")->text(), "A long message that wraps.");
  QList<bool> told;
  QObject::connect(&dialog, &CustomDialog::dontRemindChecked, [&](bool checked) { told << checked; });
  // setChecked emits toggled but not clicked, so the signal has to follow changes made by code as
  // well as by the mouse.
  dialog.findChild<QCheckBox*>("dont_remind_again")->setChecked(true);
  dialog.findChild<QCheckBox*>("dont_remind_again")->setChecked(false);
  // The parentheses keep the comma in the braces from splitting the macro's arguments.
  EXPECT_EQ(told, (QList<bool>{true, false}));
}

}  // namespace
}  // namespace atelier
