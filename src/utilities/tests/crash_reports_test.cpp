// The crash-report layer: children of the test program that die by a fatal
// signal leave a report and die by that signal; reports go to a loopback
// HTTPS collector (cpp-httplib) whose certificate comes from a CA that
// openssl makes at test time and that only the test trusts.
#include "utilities/crash_handler.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThreadPool>

#include <csignal>
#include <cstdint>
#include <mutex>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "atelier_testing/https_test_server.h"
#include "atelier_testing/test_support.h"
#include "models/workspace_settings.h"
#include "utilities/helpers.h"
#include "utilities/path_resolver.h"

namespace atelier::util {
namespace {

// Lower-case hex, because the collector's route matches nothing else; the tests also search the
// log for this text.
const std::string kToken = "5e2b1c0d9a8f7e6d5c4b3a29180716f5e4d3c2b1a09f8e7d6c5b4a3928170605";

// Forks a child that installs the handlers into the folder and runs the
// action; returns the child's wait status (-1 when fork fails).
int crashInChild(const QString& folder, void (*action)()) {
  // Converted before the fork, so the child starts with the path ready.
  const std::string path = folder.toLocal8Bit().toStdString();
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    // The deaths are intended, so a core size limit of 0 keeps them from leaving core files
    // behind.
    struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // Exit code 3 marks a failed installation. The caller then sees a normal exit instead of a
    // signal, so it cannot pass for a crash.
    if (!installCrashSignalHandlers(path)) _exit(3);
    action();
    // _exit skips the exit handlers and stream buffers the child inherited from the test program,
    // which would otherwise run or be flushed twice.
    _exit(0);
  }
  // This is the raw wait status; callers must take it apart with WIFSIGNALED, WIFEXITED and their
  // companions.
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

QStringList reportsIn(const QString& folder) { return QDir(folder).entryList({"*.crash"}, QDir::Files, QDir::Name); }

void nullWrite() {
  // Volatile hides the constant from the compiler, which could otherwise drop a plain null write
  // or replace it with a trap that raises another signal.
  volatile uintptr_t address = 0;
  *reinterpret_cast<volatile int*>(address) = 1;
}

// Runs a forked child for each way to die and checks three things: the signal that ended it, the
// single report's name and the report's text.
TEST(CrashReports, AChildKilledByAFatalSignalLeavesAReportAndDiesByTheSignal) {
  struct Case {
    const char* name;
    int signal;
    void (*action)();
    // Null skips the check. A raised signal has no faulting address to expect; the null write
    // faults at 0.
    const char* address;  // the fault address line, when the case knows it
  };
  const Case cases[] = {
      {"SIGSEGV", SIGSEGV, [] { raise(SIGSEGV); }, nullptr},
      {"SIGSEGV", SIGSEGV, nullWrite, "address: 0x0\n"},
      {"SIGABRT", SIGABRT, [] { abort(); }, nullptr},
      {"SIGBUS", SIGBUS, [] { raise(SIGBUS); }, nullptr},
      {"SIGFPE", SIGFPE, [] { raise(SIGFPE); }, nullptr},
      {"SIGILL", SIGILL, [] { raise(SIGILL); }, nullptr},
  };
  const QRegularExpression name("^\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.crash$");
  for (const Case& c : cases) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The names resolve to seconds and have fixed-width fields, so comparing them as strings
    // orders them by time. A crash between 10-00-01 and 10-00-02 may carry either name, and both
    // lie within the bounds.
    const QString before = QDateTime::currentDateTime().toString("yyyy-MM-dd_HH-mm-ss") + ".crash";
    const int status = crashInChild(folder.path(), c.action);
    const QString after = QDateTime::currentDateTime().toString("yyyy-MM-dd_HH-mm-ss") + ".crash";
    // This has to stop the case: WTERMSIG means something only for a child that a signal ended.
    ASSERT_TRUE(WIFSIGNALED(status)) << c.name << ": status " << status;
    EXPECT_EQ(WTERMSIG(status), c.signal) << c.name;
    const QStringList reports = reportsIn(folder.path());
    // The next checks call first(), which needs a list that is not empty.
    ASSERT_EQ(reports.size(), 1) << c.name;
    EXPECT_TRUE(name.match(reports.first()).hasMatch()) << reports.first().toStdString();
    // Named by the local time of the crash, as the crash folder's names are.
    EXPECT_TRUE(reports.first() >= before && reports.first() <= after) << reports.first().toStdString();
    const std::string text = testing::readFile(folder.filePath(reports.first())).toStdString();
    EXPECT_NE(text.find("signal: " + std::to_string(c.signal) + " (" + c.name + ")\n"), std::string::npos) << text;
    if (c.address) { EXPECT_NE(text.find(c.address), std::string::npos) << text; }
    EXPECT_NE(text.find("version: 3.5.1\ncommit: "), std::string::npos) << text;
    // The heading is 11 characters long, so the size check that follows asks for at least ten more
    // characters after it.
    EXPECT_NE(text.find("backtrace:\n"), std::string::npos) << text;
    // backtrace_symbols_fd wrote frames after the heading.
    EXPECT_GT(text.size(), text.find("backtrace:\n") + 20) << text;
  }
}

// The counterpart of the crash cases: installing the handlers must not by itself leave a report
// file behind.
TEST(CrashReports, AChildThatDoesNotCrashLeavesNoReport) {
  QTemporaryDir folder;
  const int status = crashInChild(folder.path(), [] {});
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(reportsIn(folder.path()).isEmpty());
  // This call runs in the test process, not in a child, and expects a folder that does not exist
  // to be refused.
  EXPECT_FALSE(installCrashSignalHandlers((folder.path() + "/missing").toStdString()));
}

// ---- the collector

struct Received {
  // The whole request path, including the token segment the route matched.
  std::string path;
  std::string file;
  std::string fileName;
  std::string format;
  std::string token;
};

// A loopback HTTPS collector that records what it receives.
class Collector {
 public:
  Collector(const std::string& cert, const std::string& key) : https_(cert, key) {
    // The route is registered before the server starts, so no request can arrive ahead of it.
    https_.server().Post(R"(/corvanaatelier/([0-9a-f]+)/minidump)",
                         [this](const httplib::Request& req, httplib::Response& res) {
                           // The handler runs on a server thread while the test reads the list
                           // from its own, hence the lock here and in received().
                           std::lock_guard<std::mutex> lock(mutex_);
                           Received r;
                           r.path = req.path;
                           // An absent form part leaves its field empty, so the test's comparison
                           // shows what was not sent.
                           if (req.has_file("upload_file_minidump")) {
                             r.file = req.get_file_value("upload_file_minidump").content;
                             r.fileName = req.get_file_value("upload_file_minidump").filename;
                           }
                           if (req.has_file("format")) r.format = req.get_file_value("format").content;
                           if (req.has_file("token")) r.token = req.get_file_value("token").content;
                           received_.push_back(r);
                           res.set_content("ok", "text/plain");
                         });
    // A constructor cannot use the ASSERT macros, so the outcome is kept for the test to check
    // through valid().
    started_ = https_.start();
  }
  bool valid() const { return started_; }
  int port() const { return https_.port(); }
  std::vector<Received> received() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The copy is made under the lock, so the test can go through it while the server still runs.
    return received_;
  }

 private:
  testing::HttpsTestServer https_;
  bool started_ = false;
  std::mutex mutex_;
  std::vector<Received> received_;
};

// Googletest builds a new fixture for every test, so each one starts with its own certificates and
// a temporary folder holding exactly one report.
class CrashUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(certs_.ok()) << "openssl could not make the certificates";
    ASSERT_TRUE(folder_.isValid());
    // A real report, from a crashing child.
    crashInChild(folder_.path(), [] { raise(SIGSEGV); });
    // The child's wait status is ignored above; this count is what shows that it crashed and wrote
    // its report.
    ASSERT_EQ(reportsIn(folder_.path()).size(), 1);
    report_ = reportsIn(folder_.path()).first();
    // Read now, because a successful upload removes the file and the test still compares the
    // received bytes with it.
    content_ = testing::readFile(folder_.filePath(report_)).toStdString();
  }
  CrashCollector collectorAt(int port) const {
    CrashCollector c;
    c.host = "127.0.0.1";
    c.port = port;
    c.token = kToken;
    // Makes the upload trust the test's CA; the start-up test works without this setting.
    c.caFile = certs_.caFile();
    c.timeoutSeconds = 5;
    return c;
  }

  // Sends the folder's reports to the loopback collector; log gets what the
  // upload logged.
  CrashUploadResult uploadLogged(int port, std::string& log) const {
    // The capture must exist before the upload starts, and its text is taken before it goes out of
    // scope.
    testing::LogCapture capture;
    const CrashUploadResult result = uploadPendingCrashReports(folder_.path(), collectorAt(port));
    log = capture.text();
    return result;
  }

  testing::TestCertificates certs_;
  QTemporaryDir folder_;
  QString report_;
  std::string content_;
};

// The full success path: the report arrives unchanged with its name, format and token, its file is
// removed, and the token stays out of the log.
TEST_F(CrashUploadTest, ATrustedCollectorReceivesTheReportAndTheReportGoes) {
  Collector server(certs_.serverCert(), certs_.serverKey());
  ASSERT_TRUE(server.valid());
  std::string log;
  const CrashUploadResult result = uploadLogged(server.port(), log);
  EXPECT_EQ(result.sent, 1);
  EXPECT_EQ(result.kept, 0);
  const std::vector<Received> got = server.received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].path, "/corvanaatelier/" + kToken + "/minidump");
  EXPECT_EQ(got[0].file, content_);
  EXPECT_EQ(got[0].fileName, report_.toStdString());
  EXPECT_EQ(got[0].format, "minidump");
  EXPECT_EQ(got[0].token, kToken);
  EXPECT_TRUE(reportsIn(folder_.path()).isEmpty());
  EXPECT_EQ(log.find(kToken), std::string::npos) << log;
}

TEST_F(CrashUploadTest, AnUntrustedCertificateIsRefusedAndTheReportKept) {
  // Self-signed, so it does not chain to the CA that collectorAt() names. The TLS handshake fails
  // before any request is sent, which is why the collector records nothing.
  Collector server(certs_.selfSignedCert(), certs_.selfSignedKey());
  ASSERT_TRUE(server.valid());
  std::string log;
  const CrashUploadResult result = uploadLogged(server.port(), log);
  EXPECT_EQ(result.sent, 0);
  EXPECT_EQ(result.kept, 1);
  EXPECT_TRUE(server.received().empty());
  EXPECT_EQ(reportsIn(folder_.path()), QStringList{report_});
  // The failure has to be logged with the host but, as the last check shows, without the token.
  EXPECT_NE(log.find("Crash report not sent to 127.0.0.1"), std::string::npos) << log;
  EXPECT_EQ(log.find(kToken), std::string::npos) << log;
}

TEST_F(CrashUploadTest, WithoutHostOrTokenNothingIsSent) {
  // The certificate is one the upload would accept, so an empty record comes from the blank
  // setting and not from a refused connection.
  Collector server(certs_.serverCert(), certs_.serverKey());
  CrashCollector noHost = collectorAt(server.port());
  noHost.host.clear();
  CrashCollector noToken = collectorAt(server.port());
  noToken.token.clear();
  for (const CrashCollector& c : {noHost, noToken}) {
    const CrashUploadResult result = uploadPendingCrashReports(folder_.path(), c);
    EXPECT_EQ(result.sent, 0);
    // Reports count as kept even though no sending was tried.
    EXPECT_EQ(result.kept, 1);
  }
  EXPECT_TRUE(server.received().empty());
  EXPECT_EQ(reportsIn(folder_.path()).size(), 1);
}

TEST_F(CrashUploadTest, StartUpSendsThroughTheConfiguredHostWithTheSystemsTrustOnly) {
  // The program's own start: the host from the environment, the token from
  // the settings; the test's CA is not in the system's store, so the
  // collector is refused and the report stays.
  Collector server(certs_.serverCert(), certs_.serverKey());
  ASSERT_TRUE(server.valid());
  const QString crashFolder = PathResolver::getCrashFolder();
  // The start-up code looks in the program's own crash folder, so the report is copied there. The
  // final check expects it to be the sole report in that folder.
  ASSERT_TRUE(QFile::copy(folder_.filePath(report_), crashFolder + "/" + report_));
  // The variable holds host and port in one text, which the configured collector must return as
  // two fields. It has to be set before the start-up code reads it.
  qputenv("ATELIER_CRASH_COLLECTOR_HOST", QByteArray("127.0.0.1:") + QByteArray::number(server.port()));
  WorkspaceSettings::instance().setCrashSubmissionToken(QString::fromStdString(kToken));
  const CrashCollector configured = configuredCrashCollector();
  EXPECT_EQ(configured.host, "127.0.0.1");
  EXPECT_EQ(configured.port, server.port());
  EXPECT_EQ(configured.token, kToken);
  // No CA file is configured, unlike in collectorAt(), so the certificate is judged by the
  // system's store.
  EXPECT_TRUE(configured.caFile.empty());
  std::string log;
  {
    testing::LogCapture capture;
    Helpers::installCrashHandler();
    // The upload runs on the global thread pool. Waiting inside the capture's scope ensures its
    // log lines are caught and the checks below see the finished result.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(60000));
    log = capture.text();
  }
  // Removed so that later tests in this process do not pick up a collector that is gone.
  qunsetenv("ATELIER_CRASH_COLLECTOR_HOST");
  EXPECT_EQ(testing::occurrences(log, "Wait for crash handler start: 1"), 1u) << log;
  EXPECT_TRUE(server.received().empty());
  EXPECT_EQ(reportsIn(crashFolder), QStringList{report_});
  EXPECT_EQ(log.find(kToken), std::string::npos) << log;
}

}  // namespace
}  // namespace atelier::util
