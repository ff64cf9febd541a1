// The problem report as a person meets it on a desktop without a secret
// store (the session bus address points at nothing): the dialog's own title,
// a refusal in the user's words that says what can still be done (no bus
// or process error), and the typed text still in view after a screenshot
// is added (the editor's grab holds its ink). Real widgets under the X
// display (offscreen without one).
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/atelier_application.h"
#include "atelier_testing/test_support.h"
#include "dialog_test_support.h"
#include "grab_contrast.h"
#include "text_fit.h"
#include "models/workspace_settings.h"
#include "utilities/helpers.h"
#include "widgets/report_problem_dialog.h"

namespace atelier {
namespace {

using testing::child;

class ReportDialogWords : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qgetenv("DBUS_SESSION_BUS_ADDRESS").startsWith("unix:path=/nonexistent"))
        << "runs with the session bus address of its CTest entry";
    util::Helpers::loadStyleSheet(QStringLiteral(":/style/default"));
    WorkspaceSettings& s = WorkspaceSettings::instance();
    s.setReportServer("127.0.0.1");
    s.setReportPort(9);
    s.setReportAccount("reporter@mail.test");
    s.setReportSender("sender@mail.test");
    s.setReportRecipient1("dev1@mail.test");
    window_.resize(1200, 800);
    window_.show();
    AtelierApplication::instance()->setMainWindow(&window_);
  }
  void TearDown() override { AtelierApplication::instance()->setMainWindow(nullptr); }
  testing::ToastRecorder window_;
};

TEST_F(ReportDialogWords, TheDialogHasItsOwnTitle) {
  ReportProblemDialog dialog(&window_);
  EXPECT_EQ(dialog.windowTitle(), "Report a Problem");
}

TEST_F(ReportDialogWords, AMissingPasswordStoreIsToldInTheUsersWords) {
  ReportProblemDialog dialog(&window_);
  dialog.setMailTimeoutMs(2000);
  dialog.show();
  child<QLineEdit>(dialog, "line_edit_title")->setText("Crash on export");
  child<QTextEdit>(dialog, "text_edit_content")->setPlainText("It stopped.");
  QSignalSpy done(&dialog, &ReportProblemDialog::finishedSending);
  child<QPushButton>(dialog, "btn_submit")->click();
  ASSERT_TRUE(done.wait(30000));
  const QString status = child<QLabel>(dialog, "label_status")->text();
  // What the user reads: the password could not be kept, and the roads
  // that remain (a keyring, then Submit; or a mail of one's own).
  for (const char* said : {"password could not be kept", "keyring", "Submit again", "dev1@mail.test"})
    EXPECT_TRUE(status.contains(said)) << said << " in: " << status.toStdString();
  // Nothing of the bus or of a child process.
  for (const char* unsaid : {"session bus", "secret service", "Failed to execute", "child process", "D-Bus", "dbus"})
    EXPECT_FALSE(status.contains(unsaid, Qt::CaseInsensitive)) << unsaid << " in: " << status.toStdString();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(child<QTextEdit>(dialog, "text_edit_content")->toPlainText(), "It stopped.");
  // All of it on the screen.
  QApplication::processEvents();
  dialog.grab().save(QDir::current().filePath("report_no_keyring.png"));
  EXPECT_EQ(testing::cutText(child<QLabel>(dialog, "label_status")), "");
}

// The typed line is still on the screen, and drawn, once the screenshot is
// in: its block lies inside the editor's viewport and the grab of that
// strip shows ink against the editor's background.
TEST_F(ReportDialogWords, TheTypedTextStaysInViewAfterAScreenshot) {
  ReportProblemDialog dialog(&window_);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  auto* content = child<QTextEdit>(dialog, "text_edit_content");
  content->setFocus();
  QTest::keyClicks(content, "The export stops at two thirds");
  QTest::keyClick(content, Qt::Key_Return);
  child<QToolButton>(dialog, "btn_shot_screen")->click();
  QApplication::processEvents();
  EXPECT_EQ(content->document()->toHtml().count("data:image/png;base64,"), 1);
  dialog.grab().save(QDir::current().filePath("report_after_screenshot.png"));

  const QTextBlock first = content->document()->firstBlock();
  ASSERT_EQ(first.text(), "The export stops at two thirds");
  QRectF block = content->document()->documentLayout()->blockBoundingRect(first);
  block.translate(-content->horizontalScrollBar()->value(), -content->verticalScrollBar()->value());
  const QRect viewport = content->viewport()->rect();
  EXPECT_TRUE(viewport.contains(block.toAlignedRect())) << "the typed line is scrolled out of view";
  const QImage grab = content->viewport()->grab().toImage();
  const testing::Ink ink = testing::inkOf(grab, block.toAlignedRect().intersected(viewport));
  EXPECT_GT(ink.pixels, 20);
  EXPECT_GE(ink.ratio, testing::kReadableContrast);
  // Further typing lands after the picture and shows too.
  QTest::keyClicks(content, "Seen");
  EXPECT_TRUE(content->toPlainText().endsWith("Seen"));
  const QRect cursor = content->cursorRect();
  EXPECT_TRUE(viewport.intersects(cursor));
}

}  // namespace
}  // namespace atelier
