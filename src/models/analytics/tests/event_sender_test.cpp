// The usage-event sender against a loopback HTTPS collector (cpp-httplib,
// with a CA that openssl makes at test time and only this process trusts):
// batches of 20, the request as the collector sees it, delivered rows
// deleted, refused peers and protocols, the stretched ticks after repeated
// failures, a collector that never answers, the collection switch and a
// build without a collector. The store is read back with sqlite3.
#include <QCoreApplication>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <condition_variable>
#include <mutex>
#include <openssl/ssl.h>
#include <vector>

#include <gtest/gtest.h>

#include "atelier_testing/https_test_server.h"
#include "atelier_testing/test_support.h"
#include "models/analytics/event_sender.h"
#include "models/analytics/event_storage.h"
#include "models/analytics/track_event.h"
#include "models/workspace_settings.h"
#include "running_sender.h"

namespace atelier {
namespace {

// Each test pairs an event store in its own temporary folder with a Collector on a local port,
// then runs a real sender on its own thread between them. The collector's address reaches the
// sender through an environment variable, which the tests set before they build the RunningSender.
// Results are read from two sides: the requests the collector recorded under its mutex, and the
// row count in the database file. Because the sender works on its own clock, the tests poll with
// waitFor() before they check final values.
struct Seen {
  std::string method, path, client, contentType, contentLength, body;
  int answeredBefore = 0;  // replies the collector had finished when it came
};

// The collector: records every request; can hold its answers until released.
class Collector {
 public:
  explicit Collector(const testing::TestCertificates& certs) : https_(certs.serverCert(), certs.serverKey()) {
    https_.server().Post(EventSender::kPath, [this](const httplib::Request& req, httplib::Response& res) {
      // One lock covers recording, waiting and counting. The wait gives the mutex up while a
      // handler is parked, so other requests can still be recorded and seen() can still read.
      std::unique_lock<std::mutex> lock(mutex_);
      // Recorded before the wait, so a held request already shows in count(). The braces fill Seen
      // by position, so the order here must match its fields.
      seen_.push_back({req.method, req.path, req.get_header_value("client"), req.get_header_value("Content-Type"),
                       req.get_header_value("Content-Length"), req.body, answered_});
      released_.wait(lock, [this] { return !hold_; });
      ++answered_;
      res.set_content("{\"code\":0}", "application/json");
    });
  }
  // The body runs before any member is destroyed, so handlers parked by hold() wake before the
  // server member goes away. A test that fails while holding relies on this too.
  ~Collector() { release(); }
  httplib::SSLServer& server() { return https_.server(); }
  bool start() { return https_.start(); }
  int port() const { return https_.port(); }
  void hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    hold_ = true;
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      hold_ = false;
    }
    // Several handlers may be parked at once, hence notify_all; it comes after the lock's scope so
    // that they do not wake into a mutex still held here.
    released_.notify_all();
  }
  // Returns a copy taken under the lock, so a test can walk through it while further requests
  // arrive.
  std::vector<Seen> seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }
  size_t count() { return seen().size(); }

 private:
  testing::HttpsTestServer https_;
  std::mutex mutex_;
  std::condition_variable released_;
  std::vector<Seen> seen_;
  int answered_ = 0;
  bool hold_ = false;
};

using testing::RunningSender;

class EventSenderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    certs_ = new testing::TestCertificates;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // The CA joins the process's default TLS configuration, so connections that start from that
    // default accept the collector's certificate without any test setting on the sender.
    tls.addCaCertificates(QSslCertificate::fromPath(QString::fromStdString(certs_->caFile())));
    QSslConfiguration::setDefaultConfiguration(tls);
  }
  static void TearDownTestSuite() {
    delete certs_;
    certs_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(certs_->ok()) << "openssl could not make the certificates";
    ASSERT_TRUE(folder_.isValid());
    store_ = std::make_shared<EventStorage>(path());
    ASSERT_TRUE(store_->isOpen());
    WorkspaceSettings::instance().setCollectUserData(true);
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in the test body, so neither the address nor a
    // switched-off collection leaks into the next test.
    qunsetenv("ATELIER_COLLECTOR_HOST");
    WorkspaceSettings::instance().setCollectUserData(true);
  }
  std::string path() const { return folder_.filePath("cache.db").toStdString(); }
  static void useHost(const QString& host, int port) {
    qputenv("ATELIER_COLLECTOR_HOST", QString("%1:%2").arg(host).arg(port).toUtf8());
  }
  // The texts of `count` new track events, stored in order.
  std::vector<std::string> storeEvents(int count) {
    // The modulus keeps the code within the named events 0 to 61; a count of 25 uses codes 0 to
    // 24.
    for (int i = 0; i < count; ++i) EventSender::storeEvent(*store_, makeTrackEvent(i % 62));
    EventRecords records;
    store_->selectAllRecordsToSend(records);
    std::vector<std::string> texts;
    for (const EventRecord& r : records) texts.push_back(r.data);
    return texts;
  }
  int stored() {
    bool ok = false;
    // The count comes from a separate sqlite3 process, so it covers what has been committed to the
    // file, not what the sender holds in memory.
    return std::stoi(testing::runTool({"sqlite3", path(), "SELECT count(*) FROM events;"}, ok));
  }
  // qWaitFor keeps processing this thread's events between checks and returns false once the time
  // is up, so callers wrap it in ASSERT_TRUE.
  static bool waitFor(const std::function<bool()>& done, int ms = 20000) { return QTest::qWaitFor(done, ms); }

  static testing::TestCertificates* certs_;
  QTemporaryDir folder_;
  // Declared after folder_ and so destroyed before it: the fixture lets go of the store before the
  // folder is removed.
  std::shared_ptr<EventStorage> store_;
};

testing::TestCertificates* EventSenderTest::certs_ = nullptr;

TEST_F(EventSenderTest, TwentyFiveRecordsGoAsTwentyThenFiveAndAreDeleted) {
  Collector collector(*certs_);
  ASSERT_TRUE(collector.start());
  useHost("127.0.0.1", collector.port());
  const std::vector<std::string> texts = storeEvents(25);
  ASSERT_EQ(texts.size(), 25u);
  // Ticks of 50 ms keep the test quick, while the 30 s timeout keeps a slow reply from causing a
  // resend that would upset the exact count.
  RunningSender sender(store_, 50, 30000);
  // Both conditions are needed: a request is counted on arrival, but its row goes only later,
  // after the reply.
  ASSERT_TRUE(waitFor([&] { return collector.count() >= 25 && stored() == 0; })) << collector.count();
  const std::vector<Seen> seen = collector.seen();
  ASSERT_EQ(seen.size(), 25u);  // each record once
  std::vector<std::string> first;
  for (size_t i = 0; i < seen.size(); ++i) {
    const Seen& s = seen[i];
    EXPECT_EQ(s.method, "POST");
    EXPECT_EQ(s.path, "/sync_json");
    EXPECT_EQ(s.client, "1");
    EXPECT_EQ(s.contentType, "application/json");
    EXPECT_EQ(s.contentLength, std::to_string(s.body.size()));
    // Requests of one batch may arrive in any order, so each body is looked up among the stored
    // texts and only its batch is checked, not its exact place.
    const auto at = std::find(texts.begin(), texts.end(), s.body);
    ASSERT_NE(at, texts.end()) << s.body;
    const auto index = at - texts.begin();
    if (i < 20) {
      EXPECT_LT(index, 20) << "the first batch holds the 20 oldest";
    } else {
      EXPECT_GE(index, 20);
      EXPECT_GE(s.answeredBefore, 20) << "the second batch starts after every reply of the first";
    }
  }
  EXPECT_EQ(sender->failures(), 0);
}

TEST_F(EventSenderTest, AnEmptyRecordIsDeletedWithoutARequest) {
  Collector collector(*certs_);
  ASSERT_TRUE(collector.start());
  useHost("127.0.0.1", collector.port());
  ASSERT_EQ(store_->insertRecord(std::make_shared<EventPayload>()), 1);
  RunningSender sender(store_, 50, 30000);
  ASSERT_TRUE(waitFor([&] { return stored() == 0; }));
  // The row is already gone here, so the sender has dealt with it and a count of zero does not
  // merely mean that the check came too early.
  EXPECT_EQ(collector.count(), 0u);
}

TEST_F(EventSenderTest, RefusedPeersKeepTheRecord) {
  struct Case {
    const char* what;
    const char* host;
    bool oldProtocol;
  };
  for (const Case c : {Case{"a certificate for another host name", "localhost", false},
                       Case{"a collector that speaks TLS 1.1 at most", "127.0.0.1", true}}) {
    SCOPED_TRACE(c.what);
    Collector collector(*certs_);
    if (c.oldProtocol) {
      SSL_CTX* ctx = collector.server().ssl_context();
      ASSERT_NE(ctx, nullptr);
      // Recent OpenSSL releases rule out TLS 1.1 above security level 0. Lowering the level lets
      // the collector really offer it, so that the refusal comes from the sender's side.
      SSL_CTX_set_security_level(ctx, 0);
      ASSERT_EQ(SSL_CTX_set_max_proto_version(ctx, TLS1_1_VERSION), 1);
    }
    ASSERT_TRUE(collector.start());
    useHost(c.host, collector.port());
    // Both cases share one store, and the first leaves its record behind; without this the second
    // case would find two rows instead of one.
    store_->deleteAllRecords();
    testing::LogCapture log;
    RunningSender sender(store_, 50, 30000);
    sender->addEvent(makeTrackEvent(4));
    ASSERT_TRUE(waitFor([&] { return sender->failures() >= 1; }));
    EXPECT_EQ(stored(), 1);
    EXPECT_EQ(collector.count(), 0u);
    EXPECT_NE(log.text().find("send event(id="), std::string::npos) << log.text();
    EXPECT_EQ(log.text().find("peer side replied"), std::string::npos);
  }
}

TEST_F(EventSenderTest, AfterTheEleventhFailureTheTicksStretchToThirtySecondsOnce) {
  // A port nobody listens on: every upload fails at once.
  int port = 0;
  {
    // Starting a collector yields a port that was free a moment ago; leaving the block destroys
    // the collector and closes that port.
    Collector gone(*certs_);
    ASSERT_TRUE(gone.start());
    port = gone.port();
  }
  useHost("127.0.0.1", port);
  testing::LogCapture log;
  RunningSender sender(store_, 20, 30000);
  for (int i = 0; i < 12; ++i) sender->addEvent(makeTrackEvent(1));
  ASSERT_TRUE(waitFor([&] { return sender->intervalMs() == 30000; })) << sender->failures();
  EXPECT_GT(sender->failures(), 10);
  // Twelve records can bring failures beyond the eleventh, yet the change of interval must be
  // logged a single time.
  EXPECT_EQ(testing::occurrences(log.text(), "set events sender interval as 30 seconds"), 1u);
  EXPECT_EQ(stored(), 12);
}

TEST_F(EventSenderTest, ACollectorThatNeverAnswersTimesOutAndTheNextBatchGoes) {
  Collector collector(*certs_);
  ASSERT_TRUE(collector.start());
  useHost("127.0.0.1", collector.port());
  // Held before the sender exists, so even the first request gets no answer.
  collector.hold();
  RunningSender sender(store_, 50, 300);
  sender->addEvent(makeTrackEvent(2));
  // The first request hangs, times out as one failure, and the record goes
  // again in a later batch.
  ASSERT_TRUE(waitFor([&] { return collector.count() >= 2; })) << collector.count();
  EXPECT_GE(sender->failures(), 1);
  EXPECT_EQ(stored(), 1);
  collector.release();
  ASSERT_TRUE(waitFor([&] { return stored() == 0; }));
}

TEST_F(EventSenderTest, WithCollectionOffNothingIsStoredOrSentAndOnAgainTheStoredGo) {
  Collector collector(*certs_);
  ASSERT_TRUE(collector.start());
  useHost("127.0.0.1", collector.port());
  // Inserted straight into the store, past the collection switch, so that there is a row to hold
  // back while collection is off.
  store_->insertRecord(std::make_shared<EventPayload>(EventPayload{makeTrackEvent(3)->serializeToJson()}));
  WorkspaceSettings::instance().setCollectUserData(false);
  RunningSender sender(store_, 20, 30000);
  sender->addEvent(makeTrackEvent(5));
  EXPECT_EQ(stored(), 1);
  const int ticks = sender->ticks();
  // Five more ticks give the sender real chances to send, which makes the zero below meaningful.
  ASSERT_TRUE(waitFor([&] { return sender->ticks() >= ticks + 5; }));
  EXPECT_EQ(collector.count(), 0u);
  EXPECT_EQ(stored(), 1);
  WorkspaceSettings::instance().setCollectUserData(true);
  ASSERT_TRUE(waitFor([&] { return stored() == 0; }));
  // One request, for the row inserted directly; the event added while collection was off was
  // dropped, not postponed.
  EXPECT_EQ(collector.count(), 1u);
}

// Stopped while its thread is only starting (a tracker stopped at once): the
// sender's loop may end before the posted end of quit() comes, and the
// deletion on the sender's thread then drops that call. The thread still
// ends and the sender goes with it (it no longer holds the store), each time.
TEST_F(EventSenderTest, ASenderStoppedAsItStartsEndsCleanly) {
  qputenv("ATELIER_COLLECTOR_HOST", "");
  // The outcome depends on how far the thread has come when it is stopped, so the start and stop
  // are repeated to meet different timings.
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    { RunningSender sender(store_, 20, 30000); }
    // Only the fixture's own pointer is left, which shows that the sender was destroyed by the
    // time the thread was joined.
    EXPECT_EQ(store_.use_count(), 1);
  }
}

TEST_F(EventSenderTest, WithoutACollectorRecordsAreStoredAndNothingIsSent) {
  qputenv("ATELIER_COLLECTOR_HOST", "");
  EXPECT_TRUE(EventSender::collectorUrl().isEmpty());
  testing::LogCapture log;
  RunningSender sender(store_, 20, 30000);
  sender->addEvent(makeTrackEvent(0));
  sender->addEvent(makeTrackEvent(4));
  ASSERT_TRUE(waitFor([&] { return sender->ticks() >= 5; }));
  EXPECT_EQ(stored(), 2);
  // Several ticks have passed by now, so this also checks that the notice is not repeated on each
  // one.
  EXPECT_EQ(testing::occurrences(log.text(), "no usage-event collector configured"), 1u) << log.text();
  EXPECT_EQ(sender->failures(), 0);
}

}  // namespace
}  // namespace atelier
