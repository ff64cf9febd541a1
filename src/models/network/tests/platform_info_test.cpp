// The one-time post of the platform facts (the application's PlatformInfo
// thread) through the network object to the loopback service: the request,
// the record (read back by Python's JSON reader), the setting a success
// writes, a failing post, the user's opt-out, and replies of others.
#include "app/platform_info.h"

#include <QFile>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QDateTime>

#include <gtest/gtest.h>

#include "atelier_testing/test_support.h"
#include "models/network_manager.h"
#include "models/workspace_settings.h"
#include "test_service.h"
#include "utilities/path_resolver.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

using test_service::Request;
using test_service::Service;

class PlatformInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(certs_.ok()) << "openssl could not make the certificates";
    service_ = test_service::startTrustedService(certs_);
    ASSERT_TRUE(service_);
    // The settings are one object for the process, so both flags are put into the state where a
    // post is due: collection allowed and nothing collected yet.
    WorkspaceSettings::instance().setCollectUserData(true);
    WorkspaceSettings::instance().setPlatformDataCollected(false);
  }
  void TearDown() override {
    service_->release();
    test_service::resetServiceHost();
  }
  // Starts the collector as the window does and waits for its end.
  std::string collect() {
    // The capture starts before the collector, and its text is taken only after the wait, so it
    // covers the thread's whole run.
    testing::LogCapture capture;
    std::unique_ptr<PlatformInfo> collector(PlatformInfo::startIfNeeded(nullptr));
    EXPECT_NE(collector, nullptr);
    // ASSERT macros need a void function, hence the EXPECT above and this null test. The wait must
    // run the event loop: the network manager lives on the GUI thread, and a blocking
    // QThread::wait here would keep the reply from being handled.
    if (collector) { EXPECT_TRUE(QTest::qWaitFor([&] { return collector->isFinished(); }, llog_testing::WaitLimitMs(20000))); }
    return capture.text();
  }

  testing::TestCertificates certs_;
  std::unique_ptr<Service> service_;
};

TEST_F(PlatformInfoTest, OnePostOfTheRecordThenNeverAgain) {
  // The two clock readings enclose the collection; the record's timestamp, in milliseconds, must
  // lie between them.
  const int64_t before = QDateTime::currentMSecsSinceEpoch();
  const std::string log = collect();
  const int64_t after = QDateTime::currentMSecsSinceEpoch();
  EXPECT_NE(log.find("start to detect platform information"), std::string::npos) << log;
  EXPECT_NE(log.find("response: ok"), std::string::npos) << log;
  const std::vector<Request> got = service_->requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].method, "POST");
  EXPECT_EQ(got[0].path, "/data_collection/v1/collect");
  EXPECT_EQ(got[0].contentType, "application/json");
  EXPECT_EQ(got[0].contentLength, std::to_string(got[0].body.size()));

  // The record as an independent JSON reader sees it; the key order of every
  // object, the facts against the host identifier file and /proc.
  bool ok = false;
  // The hook receives the key and value pairs of each object in document order, before they become
  // a dict, so it can compare the keys with their sorted order. The script prints two lines with
  // fields separated by bars. Compactness is tested by writing the document again without spaces
  // and comparing it with the text received. A host without a model name line gives an empty model
  // and the brand Unknown.
  const std::string checked = testing::runPython(
      R"(import json, sys
order_ok = True
def pairs(items):
    global order_ok
    keys = [k for k, _ in items]
    order_ok = order_ok and keys == sorted(keys)
    return dict(items)
doc = json.loads(sys.argv[1], object_pairs_hook=pairs)
d = doc["records"]["data"]
cpu = ""
for line in open("/proc/cpuinfo"):
    k, _, v = line.partition(":")
    if k.strip() == "model name":
        cpu = v.strip(); break
print(order_ok, doc["app"], doc["records"]["event"], doc["records"]["timestamp"], sep="|")
print(d["unique_id"] == sys.argv[2], d["cpu"]["model"] == cpu, d["cpu"]["description"] == cpu,
      d["cpu"]["brand"] == (cpu.split() or ["Unknown"])[0], d["gpu"] == [], d["os"]["type"], d["version"],
      "compact" if json.dumps(doc, separators=(",", ":"), ensure_ascii=False) == sys.argv[1] else "spaced",
      sep="|")
)",
      {got[0].body, testing::readFile(util::PathResolver::getEventFolder() + "/hostid").toStdString()}, ok);
  // False also when the script stops on invalid JSON or a missing key; the output is then shown in
  // place of the field checks.
  ASSERT_TRUE(ok) << checked;
  const QStringList lines = QString::fromStdString(checked).trimmed().split('\n');
  ASSERT_EQ(lines.size(), 2) << checked;
  const QStringList head = lines[0].split('|');
  ASSERT_EQ(head.size(), 4) << checked;
  EXPECT_EQ(head[0], "True") << checked;
  EXPECT_EQ(head[1], "Corvana Atelier 2020");
  EXPECT_EQ(head[2], "Collect Platform Info");
  EXPECT_GE(head[3].toLongLong(), before);
  EXPECT_LE(head[3].toLongLong(), after);
  // Five comparisons made in the script, then the system type, the version and the compact form.
  EXPECT_EQ(lines[1], "True|True|True|True|True|Linux|Corvana Atelier 2020 3.5.1|compact") << checked;

  EXPECT_TRUE(WorkspaceSettings::instance().platformDataCollected());
  // The next window start creates no collector.
  EXPECT_EQ(PlatformInfo::startIfNeeded(nullptr), nullptr);
  // Still the single request that collect() caused.
  EXPECT_EQ(service_->requests().size(), 1u);
}

TEST_F(PlatformInfoTest, AFailedPostIsLoggedAndCollectedAgainNextTime) {
  // Set before the collector starts, because the handler reads the status without taking the
  // mutex.
  service_->setCollectStatus(500);
  const std::string log = collect();
  EXPECT_NE(log.find("error: "), std::string::npos) << log;
  EXPECT_EQ(log.find("response: "), std::string::npos) << log;
  EXPECT_FALSE(WorkspaceSettings::instance().platformDataCollected());
  EXPECT_TRUE(PlatformInfo::shouldCollect());
}

TEST_F(PlatformInfoTest, AReplyBeyondTheBoundIsAFailedPost) {
  // With a Content-Length the client can know the size before the body arrives; a chunked reply
  // shows it only as the bytes are counted. Both must be refused.
  for (const bool withLength : {false, true}) {
    // Makes a collector due in the second round whatever the first round left in the setting.
    WorkspaceSettings::instance().setPlatformDataCollected(false);
    // One byte beyond the bound: with the 1048576 bytes named in the message below, the reply is
    // "ok" followed by 1048575 spaces.
    service_->setLongReply(NetworkManager::kCollectPath,
                           {"ok", ' ', "", static_cast<size_t>(NetworkManager::kMaxReplyBytes) + 1, withLength});
    const std::string log = collect();
    EXPECT_NE(log.find("Reply refused: "), std::string::npos) << log;
    EXPECT_NE(log.find("error: The server's reply is longer than 1048576 bytes."), std::string::npos) << log;
    EXPECT_EQ(log.find("response: "), std::string::npos) << withLength;
    // The refused body is over a megabyte, so this bound shows that it was not copied into the
    // log.
    EXPECT_LT(log.size(), 65536u);
    EXPECT_FALSE(WorkspaceSettings::instance().platformDataCollected());
  }
}

TEST_F(PlatformInfoTest, NothingIsSentWhileCollectionIsOffOrWithoutAHost) {
  WorkspaceSettings::instance().setCollectUserData(false);
  EXPECT_EQ(PlatformInfo::startIfNeeded(nullptr), nullptr);
  {
    // Started anyway, the thread sends nothing either.
    PlatformInfo collector;
    // Starting the thread directly goes around the check in startIfNeeded, so the thread itself
    // has to respect the opt-out.
    collector.start();
    // A blocking wait is enough here, as no reply has to be handled on this thread.
    EXPECT_TRUE(collector.wait(llog_testing::WaitLimitMs(20000)));
  }
  // Collection is allowed again, which leaves the missing host as the only reason for the null
  // result below.
  WorkspaceSettings::instance().setCollectUserData(true);
  test_service::resetServiceHost();
  if (NetworkManager::isConfigured()) GTEST_SKIP() << "this build has a service host";
  EXPECT_EQ(PlatformInfo::startIfNeeded(nullptr), nullptr);
  QCoreApplication::processEvents();
  // This covers the opted-out part, during which the service was still the configured host.
  EXPECT_TRUE(service_->requests().empty());
  EXPECT_FALSE(WorkspaceSettings::instance().platformDataCollected());
}

TEST_F(PlatformInfoTest, AnotherUsersReplyDoesNotEndTheCollector) {
  // Only the collect path is held, so the update check below can be answered while the post waits.
  // The service records a request before holding it, which lets the test see that the post has
  // arrived.
  service_->stall(NetworkManager::kCollectPath);
  QObject window;
  // The spy counts the replies of every user; while the post is held, the one reply it sees is
  // that of the update check.
  QSignalSpy replies(NetworkManager::instance(), &NetworkManager::requestFinished);
  std::unique_ptr<PlatformInfo> collector(PlatformInfo::startIfNeeded(nullptr));
  ASSERT_NE(collector, nullptr);
  // The post has arrived and waits.
  ASSERT_TRUE(QTest::qWaitFor([&] { return service_->requests().size() == 1; }, llog_testing::WaitLimitMs(20000)));
  ASSERT_TRUE(NetworkManager::instance()->checkUpdate(&window));
  ASSERT_TRUE(QTest::qWaitFor([&] { return replies.count() == 1; }, llog_testing::WaitLimitMs(20000)));
  // Runs whatever the reply queued for this thread before the collector's state is examined.
  QCoreApplication::processEvents();
  EXPECT_TRUE(collector->isRunning());
  EXPECT_FALSE(WorkspaceSettings::instance().platformDataCollected());
  // The held post is now answered with "ok", and that reply, the collector's own, lets it finish
  // and write the setting.
  service_->release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return collector->isFinished(); }, llog_testing::WaitLimitMs(20000)));
  EXPECT_TRUE(WorkspaceSettings::instance().platformDataCollected());
}

TEST(PlatformFacts, TheFactsComeFromTheInventoryAndTheHostIdentifier) {
  EXPECT_EQ(PlatformInfo::osType(), "Linux");
  const QString id = PlatformInfo::uniqueId();
  EXPECT_EQ(id, testing::readFile(util::PathResolver::getEventFolder() + "/hostid"));
  EXPECT_TRUE(PlatformInfo::graphicsCards().isEmpty());
  bool ok = false;
  // MemTotal is in units of 1024 bytes, so the shift by 10 gives whole MiB, rounded down: 16303428
  // becomes 15921.
  const std::string mib = testing::runPython(
      "for line in open('/proc/meminfo'):\n"
      "    if line.startswith('MemTotal:'): print(int(line.split()[1]) >> 10)\n",
      {}, ok);
  ASSERT_TRUE(ok);
  // Exact equality works because a float holds every whole number up to 16777216 exactly, far more
  // MiB than a usual host has.
  EXPECT_EQ(PlatformInfo::totalMemoryMB(), std::stof(mib));
  EXPECT_FALSE(PlatformInfo::osVersion().isEmpty());
  // The timestamp is a parameter, so the record can be checked against a fixed value without the
  // clock.
  const QJsonObject record = PlatformInfo::buildRecord(1234);
  EXPECT_EQ(record.value("records").toObject().value("timestamp").toVariant().toLongLong(), 1234);
}

}  // namespace
}  // namespace atelier
