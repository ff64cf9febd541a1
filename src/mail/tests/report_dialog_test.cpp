// The problem-report dialog on real widgets: the form, inline screenshots,
// the font controls, a report mailed to the loopback server with and
// without the log, a failure that keeps the dialog and its text, and the
// window's entry shown only with a mail account configured.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/atelier_application.h"
#include "app/corvana_atelier.h"
#include "atelier_testing/https_test_server.h"
#include "dialog_test_support.h"
#include "models/workspace_settings.h"
#include "smtp_fixture.h"
#include "utilities/path_resolver.h"
#include "widgets/report_problem_dialog.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

using testing::child;

AtelierApplication& app() { return *AtelierApplication::instance(); }


// The settings are one instance for the whole process, so what a test leaves in them would be seen
// by the next one.
void unconfigure() {
  WorkspaceSettings& s = WorkspaceSettings::instance();
  s.setReportServer(QString());
  s.setReportAccount(QString());
}

class ReportDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(certs_.ok());
    window_.resize(640, 480);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_, llog_testing::WaitLimitMs(5000)));
    app().setMainWindow(&window_);
  }
  void TearDown() override {
    // Cleared while window_ still exists: it is destroyed with the fixture after TearDown, and the
    // application would otherwise keep a pointer to it.
    app().setMainWindow(nullptr);
    unconfigure();
  }
  // Submits and waits for the mail dialogue's end; its code.
  static int submit(ReportProblemDialog& dialog) {
    // The spy is in place before the click, so that the signal cannot be missed however early the
    // send ends.
    QSignalSpy done(&dialog, &ReportProblemDialog::finishedSending);
    child<QPushButton>(dialog, "btn_submit")->click();
    // These three checks hold only while the send runs on after click() has returned: the dialog
    // must show its busy state before the event loop turns again in done.wait.
    EXPECT_TRUE(dialog.isSending());
    EXPECT_FALSE(child<QPushButton>(dialog, "btn_submit")->isEnabled());
    EXPECT_EQ(child<QLabel>(dialog, "label_status")->text(), QString::fromUtf8("Sending\xe2\x80\xa6"));
    EXPECT_TRUE(done.wait(llog_testing::WaitLimitMs(30000)));
    // Without a signal there is no argument to read. The -99 fails a test that expects 0; one that
    // expects a failure would accept it, but the wait above has then already failed the test.
    return done.isEmpty() ? -99 : done.first().first().toInt();
  }

  testing::TestCertificates certs_;
  testing::ToastRecorder window_;
};

TEST_F(ReportDialogTest, TheFormTwoScreenshotsAndTheFontControls) {
  ReportProblemDialog dialog(&window_);
  EXPECT_EQ(dialog.objectName(), "ReportProblemDialog");
  EXPECT_EQ(child<QLineEdit>(dialog, "line_edit_title")->placeholderText(), "Title");
  EXPECT_TRUE(child<QCheckBox>(dialog, "check_box_log")->isChecked());
  EXPECT_EQ(child<QCheckBox>(dialog, "check_box_log")->text(), "Submit log");
  QSpinBox* size = child<QSpinBox>(dialog, "spinbox_font_size");
  EXPECT_EQ(size->minimum(), 8);
  EXPECT_EQ(size->maximum(), 40);
  // The spin box clamps instead of refusing: 50 becomes 40 and 3 becomes 8. The editor's font size
  // is then checked against the last value, which shows that the two are connected.
  size->setValue(50);
  EXPECT_EQ(size->value(), 40);
  size->setValue(3);
  EXPECT_EQ(size->value(), 8);
  QTextEdit* content = child<QTextEdit>(dialog, "text_edit_content");
  EXPECT_EQ(content->fontPointSize(), 8);
  QToolButton* shot = child<QToolButton>(dialog, "btn_shot_screen");
  shot->click();
  shot->click();
  const QString html = content->toHtml();
  // Each click adds one picture, embedded in the HTML itself as a data URI, so two clicks must
  // give two matches. A failure prints just the first 400 characters, as the images make the text
  // long.
  EXPECT_EQ(html.count("data:image/png;base64,iVBORw0KGgo"), 2) << html.left(400).toStdString();
}

TEST_F(ReportDialogTest, AReportWithoutTheLogIsSentAndTheDialogCloses) {
  mail_testing::SmtpServer server(certs_);
  ASSERT_GT(server.port(), 0);
  mail_testing::configureReport(server.port());
  ReportProblemDialog dialog(&window_);
  dialog.show();
  child<QLineEdit>(dialog, "line_edit_title")->setText("It broke");
  child<QTextEdit>(dialog, "text_edit_content")->setPlainText("Steps to see it");
  child<QCheckBox>(dialog, "check_box_log")->setChecked(false);
  // Stops here on a failure, with the dialog's own status as the message, since the mail file read
  // below would not be there to check.
  ASSERT_EQ(submit(dialog), 0) << child<QLabel>(dialog, "label_status")->text().toStdString();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(dialog.isVisible());
  // Delivers events still queued for the window, so that a posted toast is recorded before the
  // texts are compared.
  QCoreApplication::sendPostedEvents(&window_);
  EXPECT_EQ(window_.texts, QStringList("Report sent"));
  const QByteArray message = testing::readFile(server.file("message-1.eml"));
  // An empty message would pass the next check for the wrong reason, as it contains no attachment
  // header either.
  ASSERT_FALSE(message.isEmpty());
  EXPECT_FALSE(message.contains("Content-Disposition")) << message.constData();
  EXPECT_TRUE(message.contains("Subject: It broke")) << message.constData();
  EXPECT_TRUE(QFile::exists(ReportProblemDialog::transcriptPath()));
}

// The log box is left alone here: it starts checked, as the form's test shows, so the default
// alone must attach the log.
TEST_F(ReportDialogTest, WithTheLogTheDaysLogIsAttachedUnderItsName) {
  mail_testing::SmtpServer server(certs_);
  ASSERT_GT(server.port(), 0);
  mail_testing::configureReport(server.port());
  ReportProblemDialog dialog(&window_);
  dialog.show();
  ASSERT_EQ(submit(dialog), 0);
  const QByteArray message = testing::readFile(server.file("message-1.eml"));
  // Taken from the path resolver rather than written out, so the test follows whatever name the
  // current log has.
  const QString name = QFileInfo(util::PathResolver::getLogFilePath()).fileName();
  EXPECT_TRUE(message.contains(("filename=\"" + name + "\"").toUtf8())) << message.left(2000).constData();
}

TEST_F(ReportDialogTest, AFailureKeepsTheDialogAndItsTextAndSaysWhy) {
  // Lives to the end of the test, so the port stays in its hands while the dialog tries to
  // connect.
  const mail_testing::RefusingPort refusing;
  const quint16 port = refusing.port();
  ASSERT_GT(port, 0);
  mail_testing::configureReport(port);
  ReportProblemDialog dialog(&window_);
  dialog.setMailTimeoutMs(2000);
  dialog.show();
  child<QLineEdit>(dialog, "line_edit_title")->setText("Keep me");
  child<QTextEdit>(dialog, "text_edit_content")->setPlainText("All of this");
  EXPECT_NE(submit(dialog), 0);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(child<QLineEdit>(dialog, "line_edit_title")->text(), "Keep me");
  EXPECT_EQ(child<QTextEdit>(dialog, "text_edit_content")->toPlainText(), "All of this");
  EXPECT_TRUE(child<QPushButton>(dialog, "btn_submit")->isEnabled());
  const QString status = child<QLabel>(dialog, "label_status")->text();
  // Only the start is compared; the whole status is printed if it differs.
  EXPECT_TRUE(status.startsWith("The report was not sent: No connection")) << status.toStdString();
  // Posted events are delivered first, or a toast still in the queue would go unnoticed and the
  // list would be empty regardless.
  QCoreApplication::sendPostedEvents(&window_);
  EXPECT_TRUE(window_.texts.isEmpty());
}

// Runs without the fixture, so it clears the settings itself at both ends. Each stage sets them
// first and then builds a new window: nothing set, a server alone, then a server and an account.
// Only the last may show the entry.
TEST(ReportEntryTest, TheEntryIsShownOnlyWithAServerAndAnAccount) {
  app().setPluginMarketingAllowed(false);
  unconfigure();
  {
    CorvanaAtelier window;
    QAction* entry = window.findChild<QAction*>("action_report_problem");
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->isVisible());
  }
  WorkspaceSettings::instance().setReportServer("mail.example.test");
  {
    CorvanaAtelier window;
    EXPECT_FALSE(window.findChild<QAction*>("action_report_problem")->isVisible());  // no account yet
  }
  WorkspaceSettings::instance().setReportAccount(mail_testing::kAccount);
  CorvanaAtelier window;
  QAction* entry = window.findChild<QAction*>("action_report_problem");
  EXPECT_TRUE(entry->isVisible());
  EXPECT_TRUE(entry->isEnabled());
  EXPECT_EQ(entry->text(), "Report a Problem...");
  bool opened = false;
  // Triggering the entry runs the dialog modally and does not return until it closes, so the timer
  // has to close it from inside the dialog's own event loop.
  QTimer close;
  QObject::connect(&close, &QTimer::timeout, [&] {
    // Ticks that come before the dialog is the active modal widget find nothing and do nothing;
    // the next follows 10 ms later. If another kind of dialog came up, opened would stay false.
    if (auto* dialog = qobject_cast<ReportProblemDialog*>(QApplication::activeModalWidget())) {
      // The parent is checked too: the dialog must belong to the window whose entry was triggered.
      opened = dialog->parentWidget() == &window;
      dialog->reject();
    }
  });
  close.start(10);
  entry->trigger();
  EXPECT_TRUE(opened);
  unconfigure();
}

}  // namespace
}  // namespace atelier
