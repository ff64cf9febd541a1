// The one network object against a loopback HTTPS server whose certificate
// comes from a CA made at test time; only this test process trusts that CA,
// by adding it to the default QSslConfiguration. Also the export progress
// average.
#include "models/network_manager.h"

#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <thread>

#include <gtest/gtest.h>

#include "atelier_testing/test_support.h"
#include "models/progress_manager.h"
#include "test_service.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

using test_service::Request;
using test_service::Service;

// A reply as requestFinished delivered it.
struct Finished {
  // Compared by address only, to tell whose request was answered.
  QObject* origin = nullptr;
  QNetworkReply::NetworkError error = QNetworkReply::NoError;
  QByteArray body;
  // The lambda in SetUp is connected without a context object, so it runs directly on the thread
  // that emits the signal, and this records that thread.
  QThread* thread = nullptr;
};

class NetworkTest : public ::testing::Test {
 protected:
  // The CA goes into the process-wide default TLS configuration before the first test of the suite
  // sends a request.
  static void SetUpTestSuite() {
    certs_ = new testing::TestCertificates;
    test_service::trustTestCa(*certs_);
  }
  static void TearDownTestSuite() {
    delete certs_;
    certs_ = nullptr;
  }
  void SetUp() override {
    // A failure here skips the test body but not TearDown; connection_ is then still default-made,
    // which disconnect accepts.
    ASSERT_TRUE(certs_->ok()) << "openssl could not make the certificates";
    network_ = NetworkManager::instance();
    // The manager is one instance for the whole process, so the 500 ms that the failure test sets
    // would otherwise carry over to later tests in the same process.
    network_->setTimeoutMs(30000);
    connection_ = QObject::connect(network_, &NetworkManager::requestFinished, [this](QNetworkReply* reply) {
      // Braced initialisation runs left to right, so replyError looks at the reply before readAll
      // consumes the body.
      finished_.push_back({reply->request().originatingObject(), NetworkManager::replyError(reply),
                           reply->isOpen() ? reply->readAll() : QByteArray(),
                           QThread::currentThread()});
      // The reply may still be in use by the code that emitted the signal, so it is freed later
      // from the event loop and not inside this slot.
      reply->deleteLater();
    });
  }
  void TearDown() override {
    // The lambda holds this, and the manager outlives the fixture; a reply arriving after the test
    // would otherwise write into a destroyed finished_.
    QObject::disconnect(connection_);
    test_service::resetServiceHost();
  }
  static void useHost(int port) { test_service::useServiceHost(port); }
  // Runs the event loop while waiting, so replies can be delivered to this thread. More replies
  // than count also satisfy it, so a test that needs an exact number checks the size afterwards.
  bool waitForReplies(size_t count) {
    return QTest::qWaitFor([&] { return finished_.size() >= count; }, llog_testing::WaitLimitMs(20000));
  }

  static testing::TestCertificates* certs_;
  NetworkManager* network_ = nullptr;
  QMetaObject::Connection connection_;
  std::vector<Finished> finished_;
};

testing::TestCertificates* NetworkTest::certs_ = nullptr;

// Made first by a worker thread (CTest runs each test in a process of its
// own), the manager still lives on the GUI thread and serves it.
TEST(NetworkManagerThread, MadeByAWorkerTheManagerLivesOnTheGuiThreadAndServesIt) {
  // This test stays outside the fixture, whose SetUp calls instance() on the test's own thread and
  // would make the manager before the worker could.
  NetworkManager* fromWorker = nullptr;
  // This thread is blocked in join meanwhile, so instance() has to return without any event being
  // processed here.
  std::thread([&] { fromWorker = NetworkManager::instance(); }).join();
  ASSERT_NE(fromWorker, nullptr);
  EXPECT_EQ(fromWorker, NetworkManager::instance());
  EXPECT_EQ(fromWorker->thread(), qApp->thread());
  testing::TestCertificates certs;
  ASSERT_TRUE(certs.ok());
  test_service::trustTestCa(certs);
  Service service(certs.serverCert(), certs.serverKey());
  ASSERT_TRUE(service.started());
  test_service::useServiceHost(service.port());
  QObject window;
  QSignalSpy replies(fromWorker, &NetworkManager::requestFinished);
  ASSERT_TRUE(fromWorker->checkUpdate(&window));
  EXPECT_TRUE(replies.wait(llog_testing::WaitLimitMs(20000)));
  // Reset before the next fatal check, because no TearDown would do it if that check ended the
  // test.
  test_service::resetServiceHost();
  ASSERT_EQ(replies.count(), 1);
  auto* reply = replies.first().first().value<QNetworkReply*>();
  EXPECT_EQ(NetworkManager::replyError(reply), QNetworkReply::NoError);
  reply->deleteLater();
}

TEST_F(NetworkTest, AnUpdateCheckIsAJsonGetOfTheUpdatePathOverVerifiedTls) {
  Service service(certs_->serverCert(), certs_->serverKey());
  ASSERT_TRUE(service.started());
  useHost(service.port());
  EXPECT_EQ(NetworkManager::serviceUrl(), QUrl("https://127.0.0.1:" + QString::number(service.port())));
  QObject window;
  ASSERT_TRUE(network_->checkUpdate(&window));
  ASSERT_TRUE(waitForReplies(1));
  EXPECT_EQ(finished_[0].origin, &window);
  EXPECT_EQ(finished_[0].error, QNetworkReply::NoError);
  EXPECT_EQ(finished_[0].body, R"({"data":{"appVersion":{"version":"3.5.2"}}})");
  EXPECT_EQ(finished_[0].thread, qApp->thread());
  // A copy taken under the service's mutex, so it can be examined while the server is still
  // running.
  const std::vector<Request> got = service.requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].method, "GET");
  EXPECT_EQ(got[0].path, "/app/v1/common/upgrade/atelierx_win");
  EXPECT_EQ(got[0].contentType, "application/json");
  EXPECT_TRUE(got[0].body.empty());
}

TEST_F(NetworkTest, FailuresReachTheUserWithTheirErrors) {
  // Each row switches on exactly one cause of failure and names the error it must produce.
  struct Case {
    const char* what;
    bool selfSigned;
    bool refusedPort;
    bool stalled;
    QNetworkReply::NetworkError error;
  };
  const Case cases[] = {
      {"an untrusted self-signed certificate", true, false, false, QNetworkReply::SslHandshakeFailedError},
      {"a refused port", false, true, false, QNetworkReply::ConnectionRefusedError},
      {"a stalled server", false, false, true, QNetworkReply::TimeoutError},
  };
  for (const Case& c : cases) {
    // Without this, the previous row's reply would satisfy waitForReplies(1) at once and be
    // checked in place of the new one.
    finished_.clear();
    int port = 0;
    {
      // The refused-port row also starts a real server, only to learn a port number; the end of
      // this scope closes the server before that row sends its request.
      Service service(c.selfSigned ? certs_->selfSignedCert() : certs_->serverCert(),
                      c.selfSigned ? certs_->selfSignedKey() : certs_->serverKey());
      ASSERT_TRUE(service.started()) << c.what;
      port = service.port();
      if (c.stalled) service.stall();
      // The stalled row needs a timeout well below the 20000 of waitForReplies, or the wait could
      // end before the TimeoutError arrives.
      network_->setTimeoutMs(c.stalled ? 500 : 30000);
      if (!c.refusedPort) {
        useHost(port);
        QObject window;
        ASSERT_TRUE(network_->checkUpdate(&window)) << c.what;
        ASSERT_TRUE(waitForReplies(1)) << c.what;
        EXPECT_EQ(finished_[0].origin, &window) << c.what;
        EXPECT_EQ(finished_[0].error, c.error) << c.what;
        EXPECT_TRUE(finished_[0].body.isEmpty()) << c.what;
        // The client gives up during the TLS handshake, so no HTTP request reaches the handlers
        // that record them.
        if (c.selfSigned) { EXPECT_TRUE(service.requests().empty()) << c.what; }
      }
      // Wakes a handler held by stall so that the server can shut down; the service's destructor
      // does the same when an assertion leaves the scope early.
      service.release();
    }
    if (c.refusedPort) {
      // The server is gone: nothing listens on its port any more.
      useHost(port);
      QObject window;
      ASSERT_TRUE(network_->checkUpdate(&window)) << c.what;
      ASSERT_TRUE(waitForReplies(1)) << c.what;
      EXPECT_EQ(finished_[0].error, c.error) << c.what;
    }
  }
}

TEST_F(NetworkTest, WithoutAHostNothingIsSent) {
  test_service::resetServiceHost();
  // Clearing the override falls back to the build's own host. If there is one, the calls below
  // would send real requests to it, so the test is skipped.
  if (!NetworkManager::serviceUrl().isEmpty()) GTEST_SKIP() << "this build has a service host";
  QObject origin;
  EXPECT_FALSE(network_->checkUpdate(&origin));
  EXPECT_FALSE(network_->postData("{}", &origin));
  // Gives a reply queued by mistake the chance to arrive before the list is checked for emptiness.
  QCoreApplication::processEvents();
  EXPECT_TRUE(finished_.empty());
}

TEST_F(NetworkTest, APostFromAnotherThreadIsSentOnTheManagersThread) {
  Service service(certs_->serverCert(), certs_->serverKey());
  ASSERT_TRUE(service.started());
  useHost(service.port());
  QObject collector;
  // The two accented letters take two bytes each in UTF-8, so the body is two bytes longer than
  // the string has characters. A Content-Length counted in characters would fail the last check.
  const QString json = QString::fromUtf8(R"({"app":"Corvana Atelier 2020","records":{"event":"Ünïcode"}})");
  bool posted = false;
  // The test's thread waits in join, so postData must return without waiting for that thread; the
  // request itself goes out once waitForReplies runs the event loop.
  std::thread([&] { posted = network_->postData(json, &collector); }).join();
  ASSERT_TRUE(posted);
  ASSERT_TRUE(waitForReplies(1));
  EXPECT_EQ(finished_[0].origin, &collector);
  EXPECT_EQ(finished_[0].error, QNetworkReply::NoError);
  EXPECT_EQ(finished_[0].thread, qApp->thread());
  const std::vector<Request> got = service.requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].method, "POST");
  EXPECT_EQ(got[0].path, "/data_collection/v1/collect");
  EXPECT_EQ(got[0].contentType, "application/json");
  EXPECT_EQ(got[0].body, json.toUtf8().toStdString());
  EXPECT_EQ(got[0].contentLength, std::to_string(json.toUtf8().size()));
}

TEST_F(NetworkTest, EveryReplyReachesEveryUserOnceWithItsOrigin) {
  Service service(certs_->serverCert(), certs_->serverKey());
  ASSERT_TRUE(service.started());
  useHost(service.port());
  QObject window;
  QObject collector;
  ASSERT_TRUE(network_->checkUpdate(&window));
  ASSERT_TRUE(network_->checkUpdate(&window));
  ASSERT_TRUE(network_->postData("{}", &collector));
  ASSERT_TRUE(waitForReplies(3));
  // The wait ends at three replies or more; a duplicate still queued is delivered here and then
  // fails the exact size check.
  QCoreApplication::processEvents();
  ASSERT_EQ(finished_.size(), 3u);
  int forWindow = 0, forCollector = 0;
  for (const Finished& f : finished_) {
    // Each comparison adds 0 or 1. With three replies in all, totals of 2 and 1 leave no room for
    // a reply with a foreign or missing origin.
    forWindow += f.origin == &window;
    forCollector += f.origin == &collector;
  }
  EXPECT_EQ(forWindow, 2);
  EXPECT_EQ(forCollector, 1);
  EXPECT_EQ(service.requests().size(), 3u);
}

TEST(ProgressManager, AveragesTheActiveEntries) {
  ProgressManager progress;
  EXPECT_EQ(progress.averageProgress(), 0.0);
  progress.setProgress("/out/a.mp4", 0.5);
  progress.setProgress("/out/b.mp4", 1.0);
  progress.setProgress("/out/c.mp4", 0.2);
  progress.setInactive("/out/c.mp4");
  // (0.5 + 1.0) / 2 = 0.75; counting the inactive 0.2 as well would give about 0.57.
  EXPECT_DOUBLE_EQ(progress.averageProgress(), 0.75);
  // Empty and unlisted paths change nothing; an inactive entry stays
  // inactive when its progress changes.
  progress.setProgress("", 0.0);
  progress.setInactive("/out/unlisted.mp4");
  progress.setInactive("");
  progress.setProgress("/out/c.mp4", 0.0);
  // An entry made for the empty path, or c.mp4 turned active again, would add a 0.0 and lower the
  // average to 1.5 / 3 = 0.5.
  EXPECT_DOUBLE_EQ(progress.averageProgress(), 0.75);
  // Had this call created an inactive entry, the next setProgress would leave it inactive and the
  // average would stay at 0.75 instead of falling to 0.5.
  progress.setInactive("/out/unlisted.mp4");
  progress.setProgress("/out/unlisted.mp4", 0.0);  // listed now, and active
  EXPECT_DOUBLE_EQ(progress.averageProgress(), 0.5);
  progress.setInactive("/out/a.mp4");
  progress.setInactive("/out/b.mp4");
  progress.setInactive("/out/unlisted.mp4");
  // Four entries are still listed but none is active, so this takes the zero-count branch, as an
  // empty manager does.
  EXPECT_EQ(progress.averageProgress(), 0.0);
}

}  // namespace
}  // namespace atelier
