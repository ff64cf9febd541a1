// The loopback SMTP server of the problem-report tests: smtp_test_server.py
// (aiosmtpd) run by /usr/bin/python3 with a certificate for 127.0.0.1 signed
// by the test CA that openssl makes (trusted by this process alone), a test
// account, and a folder where it saves the verbs it was sent, the logins
// and every message with its envelope.
#pragma once

#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "atelier_testing/https_test_server.h"
#include "atelier_testing/test_support.h"
#include "models/workspace_settings.h"

namespace atelier::mail_testing {

constexpr const char* kAccount = "reporter@mail.test";
constexpr const char* kPassword = "s3cret-Pa55word";

// The report settings for a server on 127.0.0.1:port with the test account
// (its password into the secret store) and two recipients.
inline void configureReport(int port) {
  WorkspaceSettings& s = WorkspaceSettings::instance();
  s.setReportServer("127.0.0.1");
  s.setReportPort(port);
  s.setReportImplicitTls(false);
  s.setReportAccount(kAccount);
  EXPECT_TRUE(s.setReportPassword(kPassword)) << "the test keyring did not take the password";
  s.setReportSender("sender@mail.test");
  s.setReportRecipient1("dev1@mail.test");
  s.setReportRecipient2("dev2@mail.test");
}

class SmtpServer {
 public:
  // mode: "starttls" or "plain"; refused: a recipient answered with 550.
  explicit SmtpServer(const testing::TestCertificates& certs, const QString& mode = "starttls",
                      const QString& refused = QString()) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(QSslCertificate::fromPath(QString::fromStdString(certs.caFile())));
    QSslConfiguration::setDefaultConfiguration(tls);
    process_.setProgram("/usr/bin/python3");
    process_.setArguments({QStringLiteral(SMTP_TEST_SERVER), folder_.path(), QString::fromStdString(certs.serverCert()),
                           QString::fromStdString(certs.serverKey()), kAccount, kPassword, mode, refused});
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start();
    if (!process_.waitForStarted(10000)) return;
    while (process_.waitForReadyRead(20000)) {
      const QByteArray line = process_.readLine().trimmed();
      if (line.startsWith("port ")) {
        port_ = line.mid(5).toInt();
        break;
      }
    }
  }
  ~SmtpServer() {
    process_.closeWriteChannel();
    if (!process_.waitForFinished(10000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  int port() const { return port_; }
  QString folder() const { return folder_.path(); }
  QString file(const QString& name) const { return folder_.filePath(name); }
  // The verbs the server was sent, in order.
  QStringList commands() const {
    return QString::fromUtf8(testing::readFile(file("commands.txt"))).split('\n', Qt::SkipEmptyParts);
  }

 private:
  QTemporaryDir folder_;
  QProcess process_;
  int port_ = 0;
};

}  // namespace atelier::mail_testing
