// The problem-report dialog while a send hangs on a server that answers one
// byte at a time (127.0.0.1): Escape cancels the send and keeps the dialog
// and its text, the send's time limit ends it with its message, and a
// dialog destroyed while sending leaves no worker that holds the program's
// end (the thread pool the application waits for at exit).
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include "app/atelier_application.h"
#include "dialog_test_support.h"
#include "hostile_smtp_server.h"
#include "models/workspace_settings.h"
#include "smtp_fixture.h"
#include "widgets/report_problem_dialog.h"

namespace atelier {
namespace {

using mail_testing::HostileSmtpServer;
using testing::child;


class ReportDialogCancelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.resize(640, 480);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    server_ = std::make_unique<HostileSmtpServer>(HostileSmtpServer::Mode::kDribble, 0, 300, 60000);
    ASSERT_GT(server_->port(), 0);
    mail_testing::configureReport(server_->port());
  }
  void TearDown() override {
    WorkspaceSettings::instance().setReportServer(QString());
    WorkspaceSettings::instance().setReportAccount(QString());
  }
  testing::ToastRecorder window_;
  std::unique_ptr<HostileSmtpServer> server_;
};

TEST_F(ReportDialogCancelTest, EscapeOrTheTimeLimitEndsAHangingSend) {
  struct Case {
    const char* what;
    bool escape;
    const char* status;
  };
  const Case cases[] = {
      {"Escape", true, "The report was not sent: The report was canceled"},
      {"the time limit", false, "The report was not sent: The mail server did not finish within 2 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server_ = std::make_unique<HostileSmtpServer>(HostileSmtpServer::Mode::kDribble, 0, 300, 60000);
    mail_testing::configureReport(server_->port());
    ReportProblemDialog dialog(&window_);
    dialog.setSendTimeLimitMs(c.escape ? 60000 : 2000);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    child<QLineEdit>(dialog, "line_edit_title")->setText("Keep me");
    QSignalSpy done(&dialog, &ReportProblemDialog::finishedSending);
    child<QPushButton>(dialog, "btn_submit")->click();
    ASSERT_TRUE(dialog.isSending());
    // Escape once the server has begun to answer.
    if (c.escape) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return server_->sent() > 0; }, 20000));
      QTest::keyClick(&dialog, Qt::Key_Escape);
    }
    ASSERT_TRUE(done.wait(20000));
    EXPECT_NE(done.first().first().toInt(), 0);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(child<QLineEdit>(dialog, "line_edit_title")->text(), "Keep me");
    EXPECT_EQ(child<QLabel>(dialog, "label_status")->text().toStdString(), c.status);
    EXPECT_TRUE(child<QPushButton>(dialog, "btn_submit")->isEnabled());
  }
}

TEST_F(ReportDialogCancelTest, ADialogGoneWhileSendingHoldsNoWorker) {
  {
    ReportProblemDialog dialog(&window_);
    dialog.show();
    child<QPushButton>(dialog, "btn_submit")->click();
    ASSERT_TRUE(dialog.isSending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server_->sent() > 0; }, 20000));
  }
  // What the application's end waits for: without the cancel the worker
  // stays in its waits for the server's whole minute.
  EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
}

}  // namespace
}  // namespace atelier
