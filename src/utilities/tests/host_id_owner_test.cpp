// The host identifier's one owner: every reader of "event/hostid" (the
// utilities and the usage events) gets the same identifier, on a first run
// asked from two threads at once as well, and a damaged or empty file is
// replaced by a new identifier, written aside and renamed.
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "atelier_testing/test_support.h"
#include "models/analytics/track_event.h"
#include "utilities/helpers.h"
#include "utilities/path_resolver.h"

namespace atelier {
namespace {

const QRegularExpression kUuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));

QString hostIdFile() { return util::PathResolver::getEventFolder() + "/hostid"; }

// The identifier a usage-event record carries.
std::string installationId() {
  return nlohmann::json::parse(makeTrackEvent(0)->serializeToJson())["data"]["#distinct_id"].get<std::string>();
}

TEST(HostIdOwner, TwoThreadsOnAFirstRunGetOneIdentifier) {
  QString previous;
  for (int round = 0; round < 20; round++) {
    SCOPED_TRACE(round);
    QFile::remove(hostIdFile());
    std::atomic<int> ready{0};
    QString fromUtilities;
    std::string fromEvents;
    const auto startTogether = [&] {
      ready.fetch_add(1);
      while (ready.load() < 2) std::this_thread::yield();
    };
    std::thread a([&] {
      startTogether();
      fromUtilities = util::Helpers::getHostId();
    });
    std::thread b([&] {
      startTogether();
      fromEvents = installationId();
    });
    a.join();
    b.join();
    ASSERT_TRUE(kUuid.match(fromUtilities).hasMatch()) << fromUtilities.toStdString();
    EXPECT_EQ(fromEvents, fromUtilities.toStdString());
    EXPECT_EQ(testing::readFile(hostIdFile()), fromUtilities.toLatin1());
    EXPECT_NE(fromUtilities, previous);  // a new first run, a new identifier
    previous = fromUtilities;
    // Later readers keep it.
    EXPECT_EQ(installationId(), fromUtilities.toStdString());
    EXPECT_EQ(util::Helpers::getHostId(), fromUtilities);
  }
  // Nothing left aside by the writes.
  EXPECT_EQ(QDir(util::PathResolver::getEventFolder()).entryList(QDir::Files), QStringList{"hostid"});
}

TEST(HostIdOwner, ADamagedOrEmptyFileIsReplacedNotKept) {
  struct Case {
    const char* what;
    QByteArray bytes;
  };
  const Case cases[] = {
      {"empty", QByteArray()},
      {"cut short", QByteArray("3f2a9c1e-7b4d-4e")},
      {"not an identifier", QByteArray("this file holds no identifier at all")},
      {"bytes", QByteArray("\x00\xff\x00\xfe\x01\x02", 6)},
      {"two identifiers", QByteArray("3f2a9c1e-7b4d-4e0a-9c1d-0b8e7a6d5200\n3f2a9c1e-7b4d-4e0a-9c1d-0b8e7a6d5201")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(testing::writeFile(hostIdFile(), c.bytes));
    const QString id = util::Helpers::getHostId();
    EXPECT_TRUE(kUuid.match(id).hasMatch()) << id.toStdString();
    EXPECT_NE(id.toLatin1(), c.bytes);
    EXPECT_EQ(testing::readFile(hostIdFile()), id.toLatin1());
    EXPECT_EQ(installationId(), id.toStdString());
  }
  // A sound identifier, also one that another program ended with a line
  // break, is kept.
  const QByteArray kept("3f2a9c1e-7b4d-4e0a-9c1d-0b8e7a6d5200");
  for (const QByteArray& bytes : {kept, kept + "\n"}) {
    ASSERT_TRUE(testing::writeFile(hostIdFile(), bytes));
    EXPECT_EQ(util::Helpers::getHostId().toLatin1(), kept);
    EXPECT_EQ(installationId(), kept.toStdString());
  }
}

}  // namespace
}  // namespace atelier
