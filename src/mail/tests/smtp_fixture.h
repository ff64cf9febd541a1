// The loopback SMTP server of the problem-report tests: smtp_test_server.py
// (aiosmtpd) run by /usr/bin/python3 with a certificate for 127.0.0.1 signed
// by the test CA that openssl makes (trusted by this process alone), a test
// account, and a folder where it saves the verbs it was sent, the logins
// and every message with its envelope.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
#include "llog_testing/wait_limit.h"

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

// A port on 127.0.0.1 that refuses every connection while this lives: a
// socket bound to it that never listens. Nothing else can bind the port in
// the meantime, unlike a port found free and closed again, which another
// program's server (a test beside this one) may take before it is dialled.
class RefusingPort {
 public:
  RefusingPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
      port_ = ntohs(address.sin_port);
  }
  ~RefusingPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  // 0 when no port could be bound.
  quint16 port() const { return port_; }

 private:
  int fd_ = -1;
  quint16 port_ = 0;
};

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
    if (!process_.waitForStarted(llog_testing::WaitLimitMs(10000))) return;
    while (process_.waitForReadyRead(llog_testing::WaitLimitMs(20000))) {
      const QByteArray line = process_.readLine().trimmed();
      if (line.startsWith("port ")) {
        port_ = line.mid(5).toInt();
        break;
      }
    }
  }
  ~SmtpServer() {
    process_.closeWriteChannel();
    if (!process_.waitForFinished(llog_testing::WaitLimitMs(10000))) {
      process_.kill();
      process_.waitForFinished(llog_testing::WaitLimitMs(5000));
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
