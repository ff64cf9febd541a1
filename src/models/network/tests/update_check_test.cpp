// The window-free pieces of the update check: the failure messages, the
// release note by language, and which download addresses reach the
// desktop's URL handler (a handler of the test stands in for the browser).
#include "app/update_check.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include "atelier_testing/test_support.h"
#include "models/network_manager.h"
#include "test_service.h"
#include "utilities/helpers.h"
#include "widgets/update_dialog.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

// Stands in for the browser: QDesktopServices calls the slot by its name through the meta-object,
// so the class needs Q_OBJECT and the slot must stay callable as "openUrl". Because the class
// lives in a .cpp file, the .moc include at the end of the file supplies its meta-object code.
class UrlRecorder : public QObject {
  Q_OBJECT

 public:
  // Grows with each address handed over; the tests clear it before every case, so its size counts
  // the openings of one case.
  QList<QUrl> opened;

 public slots:
  void openUrl(const QUrl& url) { opened << url; }
};

// Feeds each body to parseBody and compares the whole outcome, together with what was written to
// the log. The kinds separate the stages at which reading can stop: nothing to read, not
// parseable, parseable but not an object, an object without a version, and a version found.
TEST(UpdateCheck, ReplyBodiesAsOneTable) {
  using Kind = update_check::ReplyOutcome::Kind;
  struct Case {
    const char* what;
    const char* body;
    Kind kind;
    const char* version;
    const char* url;
    const char* logged;  // a line the reading writes, or ""
  };
  // The array row carries a version of "9.9.9" that must not be picked up, since the version
  // counts only under data.appVersion of an object. The row with an address but no version ends as
  // kNoVersion and its address is not passed on.
  const Case cases[] = {
      {"a newer version with its address", R"({"data":{"appVersion":{"version":"3.5.2",
          "download_url":"https://downloads.example.com/a","descriptions":{"en_us":{"html_note":"n"}}}}})",
       Kind::kVersion, "3.5.2", "https://downloads.example.com/a", "Received from server: "},
      {"a version without an address", R"({"data":{"appVersion":{"version":"3.6"}}})", Kind::kVersion, "3.6", "",
       "Received from server: "},
      {"an empty body", "", Kind::kEmpty, "", "", ""},
      {"a body that is not JSON", "<html>busy</html>", Kind::kNotJson, "", "", "Failed to parse server response: "},
      {"a JSON array", R"([{"version":"9.9.9"}])", Kind::kNotObject, "", "", "invalid json format from server!"},
      {"no version member", R"({"data":{"appVersion":{"download_url":"https://x"}}})", Kind::kNoVersion, "", "",
       "Received from server: "},
      {"no data at all", R"({"code":0})", Kind::kNoVersion, "", "", "Received from server: "},
  };
  for (const Case& c : cases) {
    // A fresh capture for each row keeps the counts below to the lines of that row alone.
    testing::LogCapture capture;
    const update_check::ReplyOutcome outcome = update_check::parseBody(c.body, "en");
    EXPECT_EQ(outcome.kind, c.kind) << c.what;
    EXPECT_EQ(outcome.version, c.version) << c.what;
    EXPECT_EQ(outcome.downloadUrl, c.url) << c.what;
    // Comparing the two booleans checks both directions: a parse failure must carry a message, and
    // the other kinds in this table must leave it empty.
    EXPECT_EQ(outcome.kind == Kind::kNotJson, !outcome.message.isEmpty()) << c.what;
    // An empty expectation is stricter than it looks: the row must then log nothing at all, which
    // holds for the empty body.
    if (*c.logged)
      EXPECT_EQ(testing::occurrences(capture.text(), c.logged), 1u) << c.what << capture.text();
    else
      EXPECT_TRUE(capture.text().empty()) << c.what << capture.text();
  }
}

// Checks the comparison directly and again through parseBody, so that the newer flag of an outcome
// cannot drift from isNewerThanThisVersion. The rows assume a running version of 3.5.1 and must
// move with it when that changes.
TEST(UpdateCheck, OnlyANewerVersionIsAnUpdate) {
  struct Case {
    const char* version;
    bool newer;
  };
  const Case cases[] = {{"3.5.2", true},  {"3.6", true},     {"4.0.0", true}, {"3.5.1", false},
                        {"3.5.1.9", false}, {"x.5.1", false}, {"3.5.0", false}, {"", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(update_check::isNewerThanThisVersion(c.version), c.newer) << c.version;
    // The version is pasted into the JSON text unescaped, so a row must not contain quotes or
    // backslashes.
    const std::string body = std::string(R"({"data":{"appVersion":{"version":")") + c.version + R"("}}})";
    const update_check::ReplyOutcome outcome = update_check::parseBody(QByteArray::fromStdString(body), "en");
    // Even the empty version gives kVersion: a member that is present but empty differs from one
    // that is absent, which gives kNoVersion.
    EXPECT_EQ(outcome.kind, update_check::ReplyOutcome::kVersion) << c.version;
    EXPECT_EQ(outcome.newer, c.newer) << c.version;
  }
}

// Runs one check against a live service and a second one against the same port after the service
// has gone, which yields a genuine refused connection instead of a simulated one.
TEST(UpdateCheck, RealRepliesOfTheServiceAndOfNoService) {
  testing::TestCertificates certs;
  ASSERT_TRUE(certs.ok());
  test_service::trustTestCa(certs);
  // Points the client at the port for just one check and then resets the host, so nothing leaks
  // into later tests. It uses EXPECT_TRUE because the ASSERT macros return without a value, which
  // a lambda that returns an outcome cannot do.
  auto check = [&](int port) {
    test_service::useServiceHost(port);
    update_check::ReplyOutcome outcome;
    EXPECT_TRUE(test_service::checkUpdateOnce("zh_TW", outcome));
    test_service::resetServiceHost();
    return outcome;
  };
  // Declared outside the block because the port is needed after the service has been destroyed at
  // the closing brace.
  int port = 0;
  {
    test_service::Service service(certs.serverCert(), certs.serverKey());
    ASSERT_TRUE(service.started());
    port = service.port();
    // The check asks with "zh_TW" while the reply offers only zh_cn and en_us; the expected note
    // "zh" shows that the Chinese text serves the other Chinese locale too.
    service.setUpdateBody(R"({"data":{"appVersion":{"version":"3.5.2","descriptions":{
        "zh_cn":{"html_note":"zh"},"en_us":{"html_note":"en"}}}}})");
    const update_check::ReplyOutcome offered = check(port);
    EXPECT_EQ(offered.kind, update_check::ReplyOutcome::kVersion);
    EXPECT_EQ(offered.version, "3.5.2");
    EXPECT_EQ(offered.releaseNote, "zh");
    EXPECT_TRUE(offered.newer);
  }
  // Started after the successful check, so the failure line found below can only come from the
  // refused one. Its code 1 is the numeric value of ConnectionRefusedError.
  testing::LogCapture capture;
  const update_check::ReplyOutcome refused = check(port);
  EXPECT_EQ(refused.kind, update_check::ReplyOutcome::kFailed);
  EXPECT_EQ(refused.error, QNetworkReply::ConnectionRefusedError);
  EXPECT_EQ(refused.message, "Can't connect to server, please check network configuration.");
  EXPECT_NE(capture.text().find("Network request failed, code: 1 message: "), std::string::npos) << capture.text();
}

// What the presentation showed: each modal window that came up (its class
// and text), answered by the test (the update dialog accepted or not).
class ModalAnswerer {
 public:
  // A dialog run with exec() holds its caller in a nested event loop, but timers still fire there,
  // which lets this object answer dialogs from the same thread. The connection ends with timer_, a
  // member, so the captured this cannot dangle. An answerer must exist before the action that may
  // raise a dialog.
  explicit ModalAnswerer(bool takeDownload) {
    QObject::connect(&timer_, &QTimer::timeout, [this, takeDownload] {
      // Without a modal window this is null, both casts yield null and the tick does nothing.
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        shown << QString("%1: %2").arg(box->icon() == QMessageBox::Critical ? "critical" : "information", box->text());
        // done() hides the box at once, so the next tick does not find and record it a second
        // time.
        box->done(QMessageBox::Ok);
      } else if (auto* dialog = qobject_cast<UpdateDialog*>(modal)) {
        shown << "update dialog";
        dialog->done(takeDownload ? QDialog::Accepted : QDialog::Rejected);
      }
    });
    timer_.start(10);
  }
  QStringList shown;

 private:
  QTimer timer_;
};

// Presents every outcome twice, first as a start-up check and then as a manual one. A newer
// version shows its dialog both times; "no update" and the failures that carry a message show only
// on the manual check; outcomes without a message show nothing in either case.
TEST(UpdateCheck, WhatEachOutcomeShowsOnAStartUpAndOnAManualCheck) {
  using O = update_check::ReplyOutcome;
  auto outcome = [](O::Kind kind, const char* message, const char* version, bool newer, const char* url) {
    O o;
    o.kind = kind;
    o.message = message;
    o.version = version;
    o.newer = newer;
    o.downloadUrl = url;
    return o;
  };
  const QString refused = "Can't connect to server, please check network configuration.";
  struct Case {
    const char* what;
    O outcome;
    // Matters only for rows that raise the update dialog; message boxes are closed with Ok
    // whatever it says.
    bool takeDownload;
    QStringList startUp;  // shown on the start-up check
    QStringList manual;   // shown on a check from the Help menu
    // One opening needs both an accepted dialog and a web address. The file and bare path rows
    // accept the dialog and still expect 0.
    int urlsOpened;       // per check
  };
  const Case cases[] = {
      {"a newer version, downloaded", outcome(O::kVersion, "", "3.5.2", true, "https://downloads.example.com/a"),
       true, {"update dialog"}, {"update dialog"}, 1},
      {"a newer version, later", outcome(O::kVersion, "", "3.6", true, "https://downloads.example.com/a"), false,
       {"update dialog"}, {"update dialog"}, 0},
      {"a newer version with a file address", outcome(O::kVersion, "", "3.5.2", true, "file:///bin/sh"), true,
       {"update dialog"}, {"update dialog"}, 0},
      {"a newer version with a bare path", outcome(O::kVersion, "", "3.5.2", true, "/usr/bin/xterm"), true,
       {"update dialog"}, {"update dialog"}, 0},
      {"the same version", outcome(O::kVersion, "", "3.5.1", false, ""), true, {},
       {"information: No updates available right now!"}, 0},
      {"a refused connection", outcome(O::kFailed, refused.toUtf8().constData(), "", false, ""), true, {},
       {"critical: " + refused}, 0},
      {"a body that is not JSON", outcome(O::kNotJson, "illegal value", "", false, ""), true, {},
       {"critical: illegal value"}, 0},
      {"an empty body", outcome(O::kEmpty, "", "", false, ""), true, {}, {}, 0},
      {"a JSON array", outcome(O::kNotObject, "", "", false, ""), true, {}, {}, 0},
      {"no version member", outcome(O::kNoVersion, "", "", false, ""), true, {}, {}, 0},
  };
  UrlRecorder browser;
  // "file" is registered too, so that a wrongly forwarded file address would be recorded here and
  // not reach the desktop. The handlers are process-wide, which is why they are removed again
  // before browser goes out of scope.
  for (const char* scheme : {"https", "http", "file"}) QDesktopServices::setUrlHandler(scheme, &browser, "openUrl");
  QWidget window;
  window.show();
  for (const Case& c : cases) {
    for (const bool manual : {false, true}) {
      browser.opened.clear();
      // A new answerer for each pass starts with an empty list. The expectations read that list
      // right after present() without waiting, so present() must not return before its dialog has
      // been answered.
      ModalAnswerer answerer(c.takeDownload);
      update_check::present(&window, c.outcome, manual);
      EXPECT_EQ(answerer.shown, manual ? c.manual : c.startUp) << c.what << (manual ? " (menu)" : " (start-up)");
      EXPECT_EQ(browser.opened.size(), c.urlsOpened) << c.what;
    }
  }
  for (const char* scheme : {"https", "http", "file"}) QDesktopServices::unsetUrlHandler(scheme);
}

// The window's check end to end: the loopback service, the network object,
// the checker and what appears on the screen.
class UpdateCheckerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(certs_.ok());
    service_ = test_service::startTrustedService(certs_);
    ASSERT_TRUE(service_);
    window_.show();
  }
  // Googletest runs this even when an assertion in SetUp failed, so the service host is reset in
  // every case.
  void TearDown() override { test_service::resetServiceHost(); }
  // Waits until the network object has delivered count replies.
  bool waitForReplies(QSignalSpy& replies, int count) {
    // The spy counts from its construction, so count is a running total over the test and not the
    // number of new replies. Posts count as well as checks.
    return QTest::qWaitFor([&] { return replies.count() >= count; }, llog_testing::WaitLimitMs(20000));
  }

  // One manual check of checker: what it showed and what it logged.
  std::pair<QStringList, std::string> check(UpdateChecker& checker) {
    // The answerer declines the update, so no download address is opened from here.
    ModalAnswerer answerer(false);
    testing::LogCapture capture;
    // The wait after this call ends with the first dialog. On a timeout the list comes back empty,
    // and the caller's comparison reports it.
    checker.OnCheckUpdates(true);
    (void)QTest::qWaitFor([&] { return !answerer.shown.isEmpty(); }, llog_testing::WaitLimitMs(20000));
    return {answerer.shown, capture.text()};
  }

  testing::TestCertificates certs_;
  std::unique_ptr<test_service::Service> service_;
  QWidget window_;
};

// The checker must react to the replies of its own two checks and ignore that of the post,
// although all three arrive through the same NetworkManager signal. No body is set, so the test
// relies on the started service offering a newer version by itself.
TEST_F(UpdateCheckerTest, TwoChecksInARowShowOneDialogEachAndThePostIsNotTheirs) {
  UpdateChecker checker(&window_);
  QObject collector;
  QSignalSpy replies(NetworkManager::instance(), &NetworkManager::requestFinished);
  ModalAnswerer answerer(false);
  checker.OnCheckUpdates(true);
  checker.OnCheckUpdates(true);
  ASSERT_TRUE(NetworkManager::instance()->postData("{}", &collector));
  // Three replies: two checks and one post.
  ASSERT_TRUE(waitForReplies(replies, 3));
  ASSERT_TRUE(QTest::qWaitFor([&] { return answerer.shown.size() >= 2; }, llog_testing::WaitLimitMs(20000)));
  // Gives an unwanted third dialog a chance to appear before the exact comparison below.
  QCoreApplication::processEvents();
  EXPECT_EQ(answerer.shown, (QStringList{"update dialog", "update dialog"}));
  EXPECT_EQ(service_->requests().size(), 3u);
}

// Walks one checker through three checks in a fixed order: silent at start-up, answered from the
// menu, then a failure. The order matters because the manual flag, once set, is kept for the third
// step.
TEST_F(UpdateCheckerTest, NoUpdateAndFailuresShowOnlyAfterAMenuCheck) {
  service_->setUpdateBody(R"({"data":{"appVersion":{"version":"3.5.1"}}})");
  UpdateChecker checker(&window_);
  QSignalSpy replies(NetworkManager::instance(), &NetworkManager::requestFinished);
  ModalAnswerer answerer(false);
  checker.OnCheckUpdates(false);  // the start-up check
  ASSERT_TRUE(waitForReplies(replies, 1));
  // Lets work still queued after the reply run first; otherwise an empty list would prove little.
  QCoreApplication::processEvents();
  EXPECT_TRUE(answerer.shown.isEmpty());
  EXPECT_FALSE(checker.manualCheck());
  checker.OnCheckUpdates(true);  // the Help menu
  ASSERT_TRUE(waitForReplies(replies, 2));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !answerer.shown.isEmpty(); }, llog_testing::WaitLimitMs(20000)));
  EXPECT_EQ(answerer.shown, QStringList{"information: No updates available right now!"});
  // The flag stays: a later start-up style check of a dead service shows
  // its failure too.
  const int port = service_->port();
  // Destroying the service leaves its port without a listener, and useServiceHost then aims the
  // client at it. The port has to be read before the reset, since service_ is null afterwards.
  service_.reset();
  test_service::useServiceHost(port);
  checker.OnCheckUpdates(false);
  ASSERT_TRUE(waitForReplies(replies, 3));
  ASSERT_TRUE(QTest::qWaitFor([&] { return answerer.shown.size() >= 2; }, llog_testing::WaitLimitMs(20000)));
  EXPECT_EQ(answerer.shown.last(), "critical: Can't connect to server, please check network configuration.");
}

// Clears the host that SetUp arranged, to reach the unconfigured state. A build that brings its
// own host cannot reach it and skips the test.
TEST_F(UpdateCheckerTest, WithoutAServiceHostAMenuCheckSaysSo) {
  test_service::resetServiceHost();
  if (NetworkManager::isConfigured()) GTEST_SKIP() << "this build has a service host";
  UpdateChecker checker(&window_);
  ModalAnswerer answerer(false);
  checker.OnCheckUpdates(false);
  QCoreApplication::processEvents();
  EXPECT_TRUE(answerer.shown.isEmpty());
  // Starts the check from inside the wait's event loop, so the wait is already running should the
  // call itself raise the dialog.
  QTimer::singleShot(0, [&] { checker.OnCheckUpdates(true); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return !answerer.shown.isEmpty(); }, llog_testing::WaitLimitMs(20000)));
  EXPECT_EQ(answerer.shown, QStringList{"information: The update service is not configured in this build."});
  // The service is still running, so an empty request list shows that nothing was sent, not merely
  // that nothing answered.
  EXPECT_TRUE(service_->requests().empty());
}

// The process's peak resident size in KiB (/proc/self/status VmHWM).
long peakResidentKib() {
  // The file exists only on Linux. The result is -1 when it cannot be opened or has no such line,
  // which the caller's check for a positive value turns into a test failure.
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return -1;
  // For "VmHWM:   123456 kB", mid(6) drops the label, trimmed() leaves "123456 kB", and the first
  // part of the split gives 123456.
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  return -1;
}

// The limit is 1048576 bytes, that is 1 << 20. The rows go past it by a single byte or by hundreds
// of megabytes, with and without an announced length, because a client can refuse early only when
// it knows the length beforehand. The last part sends exactly the limit, which must still be read.
TEST_F(UpdateCheckerTest, RepliesBeyondTheBoundAreRefusedAndKeepMemoryAndLogSmall) {
  constexpr size_t kMiB = 1 << 20;
  const std::string versionHead = R"({"data":{"appVersion":{"version":"3.)";
  struct Case {
    const char* what;
    test_service::LongReply reply;
  };
  const Case cases[] = {
      {"300 MB, chunked", {"{\"data\":\"", 'a', "\"}", 300 * 1000 * 1000, false}},
      {"300 MB, with its length", {"{\"data\":\"", 'a', "\"}", 300 * 1000 * 1000, true}},
      {"1 MiB + 1, with its length", {"{\"data\":\"", 'a', "\"}", kMiB + 1, true}},
      {"1 MiB + 1, chunked", {"{\"data\":\"", 'a', "\"}", kMiB + 1, false}},
      {"a 10 MB version string", {versionHead, '9', "\"}}}", 10 * 1000 * 1000, true}},
  };
  UpdateChecker checker(&window_);
  // The peak is a high-water mark that does not drop when memory is freed, so the difference taken
  // after the loop also catches a buffer that was held only briefly.
  const long peakBefore = peakResidentKib();
  ASSERT_GT(peakBefore, 0);
  for (const Case& c : cases) {
    service_->setLongReply(NetworkManager::kUpdatePath, c.reply);
    const auto [shown, log] = check(checker);
    EXPECT_EQ(shown, QStringList{"critical: The server's reply is longer than 1048576 bytes."}) << c.what;
    EXPECT_EQ(testing::occurrences(log, "Reply refused: "), 1u) << c.what;
    // 299 is Qt's UnknownContentError. The failure output is cut to 2000 characters so that an
    // oversized log does not flood the test report.
    EXPECT_EQ(testing::occurrences(log, "Network request failed, code: 299"), 1u) << c.what << log.substr(0, 2000);
    // The body must be refused before it is read as a reply, so not even the 10 MB version string
    // gets as far as being logged.
    EXPECT_EQ(log.find("Received from server: "), std::string::npos) << c.what;
    EXPECT_LT(log.size(), kMiB) << c.what;
    // Shows that the transfer is cut off: a 300 MB reply must stop below 64 MiB, with room for
    // what socket buffers take in. The smaller rows stay below this by their size alone.
    EXPECT_LT(service_->longBytesSent(), 64 * kMiB) << c.what;
  }
  // The unit is KiB, so the bound is 100 MiB. Holding just one of the 300 MB replies in full,
  // about 286 MiB, would exceed it.
  EXPECT_LT(peakResidentKib() - peakBefore, 100 * 1024);
  // Exactly the bound is read, and logged by its first bytes only.
  service_->setLongReply(NetworkManager::kUpdatePath,
                         {R"({"data":{"appVersion":{"version":"3.5.1"}},"pad":")", ' ', "\"}", kMiB, true});
  const auto [shown, log] = check(checker);
  EXPECT_EQ(shown, QStringList{"information: No updates available right now!"});
  EXPECT_EQ(testing::occurrences(log, "Received from server: "), 1u);
  // The log line gives the full size but only the start of the body, which is how a reply of 1 MiB
  // fits the limit of 4096 bytes below.
  EXPECT_NE(log.find(" ... (1048576 bytes)"), std::string::npos);
  EXPECT_LT(log.size(), 4096u);
}

// Uses a reply that keeps trickling, so the check is certain to be in progress when endChecks() is
// called.
TEST_F(UpdateCheckerTest, EndingTheChecksAbortsAReplyStillTrickling) {
  test_service::LongReply trickle;
  trickle.head = "{";
  trickle.trickle = true;
  service_->setLongReply(NetworkManager::kUpdatePath, trickle);
  UpdateChecker checker(&window_);
  QSignalSpy replies(NetworkManager::instance(), &NetworkManager::requestFinished);
  ModalAnswerer answerer(false);
  testing::LogCapture capture;
  checker.OnCheckUpdates(true);
  // The head "{" is one byte, so more than one byte sent means the reply is past its head and
  // under way.
  ASSERT_TRUE(QTest::qWaitFor([&] { return service_->longBytesSent() > 1; }, llog_testing::WaitLimitMs(20000)));
  checker.endChecks();
  // An aborted request still reports through requestFinished; waiting for it makes the silence
  // checked below meaningful.
  ASSERT_TRUE(waitForReplies(replies, 1));
  QCoreApplication::processEvents();
  EXPECT_TRUE(answerer.shown.isEmpty()) << answerer.shown.join("; ").toStdString();
  // Code 5 is OperationCanceledError. The space after the digit keeps codes such as 50 from
  // matching.
  EXPECT_EQ(testing::occurrences(capture.text(), "Network request failed, code: 5 "), 1u) << capture.text();
  // Ended for good: a later check sends nothing.
  const size_t sent = service_->requests().size();
  checker.OnCheckUpdates(true);
  QCoreApplication::processEvents();
  EXPECT_EQ(service_->requests().size(), sent);
}

// The components have upper limits of 127, 255 and 65535. The first row sits on all three, and
// "128.0.0", "3.256.0" and "3.5.65536" each go one past a single limit. A refused version parses
// to 0 and turns the reply into kFailed with one log line.
TEST(UpdateCheck, VersionsBeyondTheirFieldsAreRefused) {
  struct Case {
    const char* version;
    bool inRange;
  };
  // 70 characters that begin with a valid version, yet are refused. The string must outlive the
  // table, which keeps only its c_str() pointer.
  const std::string longText = "3.5.1-" + std::string(64, 'x');
  // "x.5.1" counts as in range although it has no leading number; it is merely never newer.
  // "4294967296.0" is 2 to the power of 32, which would wrap to 0 in a 32-bit integer, and the run
  // of twenty nines does not fit into 64 bits either.
  const Case cases[] = {{"127.255.65535", true},         {"3.5.1", true},       {"x.5.1", true},
                        {"3.99999999999999999999.1", false}, {"4294967296.0", false}, {"128.0.0", false},
                        {"3.256.0", false},               {"3.5.65536", false},  {longText.c_str(), false}};
  for (const Case& c : cases) {
    EXPECT_EQ(util::Helpers::isVersionInRange(c.version), c.inRange) << c.version;
    if (!c.inRange) { EXPECT_EQ(util::Helpers::parseVersion(c.version), 0) << c.version; }
    testing::LogCapture capture;
    const std::string body = std::string(R"({"data":{"appVersion":{"version":")") + c.version + R"("}}})";
    const update_check::ReplyOutcome outcome = update_check::parseBody(QByteArray::fromStdString(body), "en");
    EXPECT_EQ(outcome.kind, c.inRange ? update_check::ReplyOutcome::kVersion : update_check::ReplyOutcome::kFailed)
        << c.version;
    EXPECT_EQ(testing::occurrences(capture.text(), "Version from server refused: "), c.inRange ? 0u : 1u)
        << c.version;
  }
}

// The first four codes have a text of their own, two of them the same one; the last two rows show
// that other errors pass the reply's own text through.
TEST(UpdateCheck, FailureMessagesByErrorCode) {
  struct Case {
    QNetworkReply::NetworkError error;
    const char* expected;
  };
  const Case cases[] = {
      {QNetworkReply::ConnectionRefusedError, "Can't connect to server, please check network configuration."},
      {QNetworkReply::HostNotFoundError, "Can't connect to server, please check network configuration."},
      {QNetworkReply::TimeoutError, "Connection timeout, please check your network configuration."},
      {QNetworkReply::UnknownNetworkError, "Unknown network error, please try again in later."},
      {QNetworkReply::SslHandshakeFailedError, "the reply's own text"},
      {QNetworkReply::InternalServerError, "the reply's own text"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(update_check::errorMessage(c.error, "the reply's own text"), c.expected) << c.error;
  EXPECT_EQ(update_check::notConfiguredMessage(), "The update service is not configured in this build.");
}

// A language that begins with "zh" takes the zh_cn note and the others fall back to en_us, German
// included. The match is case-sensitive, so "ZH_cn" gets the English note.
TEST(UpdateCheck, TheReleaseNoteFollowsTheLanguageSetting) {
  const QJsonObject appVersion = QJsonDocument::fromJson(R"({"version":"3.5.2","descriptions":{
      "zh_cn":{"html_note":"<p>zh</p>"},"en_us":{"html_note":"<p>en</p>"}}})")
                                     .object();
  struct Case {
    const char* language;
    const char* note;
  };
  const Case cases[] = {{"zh_TW", "<p>zh</p>"}, {"zh_CN", "<p>zh</p>"}, {"zh", "<p>zh</p>"},
                        {"en", "<p>en</p>"},    {"de", "<p>en</p>"},    {"ZH_cn", "<p>en</p>"}};
  for (const Case& c : cases) EXPECT_EQ(update_check::releaseNote(appVersion, c.language), c.note) << c.language;
  // A missing descriptions member and an empty one both give an empty note.
  EXPECT_EQ(update_check::releaseNote(QJsonObject{{"version", "3.5.2"}}, "en"), "");
  EXPECT_EQ(update_check::releaseNote(QJsonObject{{"descriptions", QJsonObject{}}}, "zh_TW"), "");
}

// Registers the recorder for the unwanted schemes as well, so that an address let through by
// mistake would show up in the count instead of starting something on the desktop.
TEST(UpdateCheck, OnlyWebAddressesReachTheUrlHandler) {
  UrlRecorder recorder;
  for (const char* scheme : {"https", "http", "file", "javascript"})
    QDesktopServices::setUrlHandler(scheme, &recorder, "openUrl");
  struct Case {
    const char* address;
    bool opened;
  };
  const Case cases[] = {
      {"https://downloads.example.com/atelier/3.5.2/setup.run", true},
      {"http://downloads.example.com/atelier/", true},
      {"file:///bin/sh", false},
      {"/usr/bin/xterm", false},
      {"javascript:alert(1)", false},
      {"https:///no-host", false},
      {"", false},
  };
  for (const Case& c : cases) {
    recorder.opened.clear();
    testing::LogCapture capture;
    EXPECT_EQ(update_check::openDownloadUrl(c.address), c.opened) << c.address;
    EXPECT_EQ(recorder.opened.size(), c.opened ? 1 : 0) << c.address;
    if (c.opened) { EXPECT_EQ(recorder.opened.first(), QUrl(c.address)); }
    // Each refusal leaves exactly one log line and an opened address leaves none, so a download
    // that does not start can be traced.
    EXPECT_EQ(testing::occurrences(capture.text(), "Download address not opened"), c.opened ? 0u : 1u) << c.address;
  }
  for (const char* scheme : {"https", "http", "file", "javascript"}) QDesktopServices::unsetUrlHandler(scheme);
}

}  // namespace
}  // namespace atelier

#include "update_check_test.moc"
