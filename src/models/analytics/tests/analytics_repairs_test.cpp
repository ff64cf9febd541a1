// The usage events' bounds and facts: the collector's reply read up to
// 1 MiB and logged in part (a loopback HTTPS collector with the test CA
// openssl makes), one host identifier for the process when the event folder
// cannot be written, and the analytics session's system facts against what
// /proc and /etc/os-release say (read by Python).
#include <QCoreApplication>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "atelier_testing/https_test_server.h"
#include "atelier_testing/test_support.h"
#include "models/analytics/event_sender.h"
#include "models/analytics/event_storage.h"
#include "models/analytics/event_tracker.h"
#include "models/analytics/track_event.h"
#include "models/network_manager.h"
#include "models/workspace_settings.h"
#include "running_sender.h"
#include "utilities/helpers.h"
#include "utilities/system_tool.h"

namespace atelier {
namespace {

using testing::RunningSender;

TEST(EventReplyBound, TheCollectorsReplyIsBoundedAndLoggedInPart) {
  testing::TestCertificates certs;
  ASSERT_TRUE(certs.ok()) << "openssl could not make the certificates";
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.addCaCertificates(QSslCertificate::fromPath(QString::fromStdString(certs.caFile())));
  QSslConfiguration::setDefaultConfiguration(tls);
  WorkspaceSettings::instance().setCollectUserData(true);
  struct Case {
    const char* what;
    size_t bytes;
    bool delivered;  // the record is deleted as sent
  };
  const size_t bound = static_cast<size_t>(NetworkManager::kMaxReplyBytes);
  const Case cases[] = {
      {"a short reply, logged whole", 40, true},
      {"a reply of 4000 bytes, logged in part", 4000, true},
      {"a reply of exactly the bound", bound, true},
      {"a reply of 2 MiB, refused", 2 * bound, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The body: a recognisable head, then filler.
    std::string body = "{\"code\":0,\"pad\":\"";
    body.resize(c.bytes > body.size() + 2 ? c.bytes - 2 : body.size(), 'x');
    body += "\"}";
    body.resize(c.bytes);
    testing::HttpsTestServer https(certs.serverCert(), certs.serverKey());
    std::atomic<int> requests{0};
    https.server().Post(EventSender::kPath, [&](const httplib::Request&, httplib::Response& res) {
      ++requests;
      res.set_content(body, "application/json");
    });
    ASSERT_TRUE(https.start());
    qputenv("ATELIER_COLLECTOR_HOST", QString("127.0.0.1:%1").arg(https.port()).toUtf8());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto store = std::make_shared<EventStorage>(folder.filePath("cache.db").toStdString());
    ASSERT_TRUE(store->isOpen());
    testing::LogCapture log;
    {
      RunningSender sender(store, 20, 30000);
      sender->addEvent(makeTrackEvent(3));
      ASSERT_TRUE(QTest::qWaitFor([&] { return store->count() == 0 || sender->failures() > 0; }, 60000));
      EXPECT_EQ(store->count(), c.delivered ? 0 : 1);
      EXPECT_EQ(sender->failures(), c.delivered ? 0 : 1);
    }
    qunsetenv("ATELIER_COLLECTOR_HOST");
    const std::string text = log.text();
    EXPECT_GE(requests.load(), 1);
    // The log never holds more than a short part of a reply.
    EXPECT_LT(text.size(), 4096u) << text.substr(0, 600);
    if (c.delivered) {
      const size_t at = text.find("peer side replied id: ");
      ASSERT_NE(at, std::string::npos) << text;
      const std::string logged = QByteArray::fromStdString(body).left(NetworkManager::kLoggedReplyBytes).toStdString();
      EXPECT_NE(text.find(logged, at), std::string::npos);
      if (c.bytes > static_cast<size_t>(NetworkManager::kLoggedReplyBytes)) {
        EXPECT_NE(text.find(" ... (" + std::to_string(c.bytes) + " bytes)", at), std::string::npos) << text;
      }
    } else {
      EXPECT_NE(text.find("Reply refused: "), std::string::npos) << text.substr(0, 600);
      EXPECT_NE(text.find("send event(id="), std::string::npos) << text.substr(0, 600);
      EXPECT_EQ(text.find("peer side replied"), std::string::npos) << text.substr(0, 600);
    }
  }
}

TEST(HostIdentifier, AnUnwritableEventFolderGivesOneIdentifierForTheRunLoggedOnce) {
  // /proc/self takes no new files, not even from root.
  const QByteArray saved = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", "/proc/self");
  testing::LogCapture log;
  const QString first = util::Helpers::getHostId();
  std::vector<std::string> carried;
  for (int i = 0; i < 5; ++i) {
    const auto record = nlohmann::json::parse(makeTrackEvent(i)->serializeToJson(), nullptr, false);
    ASSERT_TRUE(record.is_object());
    carried.push_back(record["data"]["#distinct_id"].get<std::string>());
  }
  const QString last = util::Helpers::getHostId();
  const std::string text = log.text();
  qputenv("XDG_DATA_HOME", saved);
  EXPECT_FALSE(first.isEmpty());
  EXPECT_EQ(last, first);
  for (const std::string& id : carried) EXPECT_EQ(id, first.toStdString());
  EXPECT_EQ(testing::occurrences(text, "host id cannot be written"), 1u) << text;
}

// The first "key : value" of a /proc file, or a key of /etc/os-release, as
// Python reads it.
std::string systemFact(const char* file, const char* key, const char* separator) {
  bool ok = false;
  const std::string value = testing::runPython(
      "import sys\n"
      "for line in open(sys.argv[1]):\n"
      "    k, _, v = line.partition(sys.argv[3])\n"
      "    if k.strip() == sys.argv[2]:\n"
      "        print(v.strip().strip('\"')); break\n",
      {file, key, separator}, ok);
  EXPECT_TRUE(ok) << file;
  return value.substr(0, value.find_last_not_of('\n') + 1);
}

TEST(AnalyticsSessionFacts, TheSystemFactsAreTheSystemsAndKept) {
  AnalyticsSession& session = AnalyticsSession::instance();
  // MemTotal in kB, whole MiB.
  const std::string total = systemFact("/proc/meminfo", "MemTotal", ":");
  ASSERT_FALSE(total.empty());
  const long long kib = std::stoll(total);
  EXPECT_FLOAT_EQ(session.ramMiB(), static_cast<float>(kib / 1024));
  EXPECT_EQ(session.cpuName(), systemFact("/proc/cpuinfo", "model name", ":"));
  const std::string pretty = systemFact("/etc/os-release", "PRETTY_NAME", "=");
  if (!pretty.empty()) {
    EXPECT_EQ(session.osName(), pretty);
  }
  bool ok = false;
  const std::string release = testing::runPython("import os\nprint(os.uname().release)", {}, ok);
  ASSERT_TRUE(ok);
  const std::string version = session.osVersion();
  EXPECT_NE(version.find(release.substr(0, release.find_last_not_of('\n') + 1)), std::string::npos) << version;
  EXPECT_NE(version.find(session.osName()), std::string::npos) << version;
  // The adapters' full descriptions, as the inventory lists them (none on
  // this system).
  std::vector<std::string> cards;
  for (const SystemTool::GraphicsCard& card : SystemTool().getGraphicsCards()) cards.push_back(card.second);
  EXPECT_EQ(session.graphicsCards(), cards);
}

}  // namespace
}  // namespace atelier
