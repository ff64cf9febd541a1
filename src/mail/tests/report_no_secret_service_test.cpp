// The problem report where no secret service answers (the session bus
// address points at nothing): the secret store says so plainly, no password
// is written to the settings file instead, a password an earlier version
// left in the file stays there, and the report dialog says that the mail
// password could not be kept, keeps the user's text and stays open.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include "app/atelier_application.h"
#include "atelier_testing/test_support.h"
#include "dialog_test_support.h"
#include "models/secret_store.h"
#include "models/workspace_settings.h"
#include "widgets/report_problem_dialog.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

using testing::child;
using testing::readFile;
using testing::writeFile;

class NoSecretServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qgetenv("DBUS_SESSION_BUS_ADDRESS").startsWith("unix:path=/nonexistent"))
        << "runs with the session bus address of its CTest entry";
  }
};

TEST_F(NoSecretServiceTest, TheStoreSaysThatNoSecretServiceAnswers) {
  const SecretStore store;
  const SecretStore::Result results[] = {store.load("report/password"), store.store("report/password", "pw", "x"),
                                         store.clear("report/password")};
  for (const SecretStore::Result& r : results) {
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.unavailable);
    EXPECT_FALSE(r.found);
    EXPECT_TRUE(r.error.startsWith("no secret service answers on the session bus")) << r.error.toStdString();
  }
}

TEST_F(NoSecretServiceTest, ThePasswordIsNeitherStoredInTheFileNorLostFromIt) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString ini = folder.filePath("startup.ini");
  {
    WorkspaceSettings settings(folder.path());
    QString error;
    EXPECT_FALSE(settings.setReportPassword("never-in-clear", &error));
    EXPECT_TRUE(error.startsWith("no secret service answers")) << error.toStdString();
    settings.setReportServer("mail.example.test");
    ASSERT_TRUE(settings.sync());
  }
  EXPECT_FALSE(readFile(ini).contains("never-in-clear")) << readFile(ini).constData();
  // A password an earlier version wrote stays where it is until a secret
  // service takes it; reading it says why there is none.
  ASSERT_TRUE(writeFile(ini, "[report]\npassword=old-Plain-pw\n"));
  WorkspaceSettings settings(folder.path());
  EXPECT_TRUE(readFile(ini).contains("password=old-Plain-pw"));
  QString error;
  EXPECT_FALSE(settings.migrateReportPassword(&error));
  EXPECT_TRUE(error.startsWith("no secret service answers")) << error.toStdString();
  EXPECT_EQ(settings.reportPassword(&error), "");
  EXPECT_TRUE(error.startsWith("no secret service answers")) << error.toStdString();
  EXPECT_TRUE(readFile(ini).contains("password=old-Plain-pw"));
}

TEST_F(NoSecretServiceTest, TheDialogSaysThePasswordCannotBeReadAndKeepsTheText) {
  WorkspaceSettings& s = WorkspaceSettings::instance();
  s.setReportServer("127.0.0.1");
  s.setReportPort(9);
  s.setReportAccount("reporter@mail.test");
  s.setReportSender("sender@mail.test");
  s.setReportRecipient1("dev1@mail.test");
  testing::ToastRecorder window;
  window.show();
  AtelierApplication::instance()->setMainWindow(&window);
  {
    ReportProblemDialog dialog(&window);
    dialog.setMailTimeoutMs(2000);
    dialog.show();
    child<QLineEdit>(dialog, "line_edit_title")->setText("Keep me");
    child<QTextEdit>(dialog, "text_edit_content")->setPlainText("All of this");
    QSignalSpy done(&dialog, &ReportProblemDialog::finishedSending);
    child<QPushButton>(dialog, "btn_submit")->click();
    ASSERT_TRUE(done.wait(llog_testing::WaitLimitMs(30000)));
    EXPECT_NE(done.first().first().toInt(), 0);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(child<QLineEdit>(dialog, "line_edit_title")->text(), "Keep me");
    EXPECT_EQ(child<QTextEdit>(dialog, "text_edit_content")->toPlainText(), "All of this");
    EXPECT_TRUE(child<QPushButton>(dialog, "btn_submit")->isEnabled());
    const QString status = child<QLabel>(dialog, "label_status")->text();
    EXPECT_TRUE(status.startsWith("The report was not sent: The mail password could not be kept"))
        << status.toStdString();
    QCoreApplication::sendPostedEvents(&window);
    EXPECT_TRUE(window.texts.isEmpty());
  }
  AtelierApplication::instance()->setMainWindow(nullptr);
}

}  // namespace
}  // namespace atelier
