// The main window's update check and platform facts against the loopback
// HTTPS service: the start-up check five seconds after construction and the
// Help menu's check both open the update dialog (the menu records its usage
// event and shows "no update" too), and the platform facts are posted once,
// after which a window starts no collector; closing ends a collector that
// still waits for its reply, and SIGTERM during a trickled update reply
// closes the window and ends the check without a message.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <memory>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/close_signals.h"
#include "app/corvana_atelier.h"
#include "app/main_window_form.h"
#include "app/platform_info.h"
#include "app/update_check.h"
#include "atelier_testing/test_support.h"
#include "models/network_manager.h"
#include "models/workspace_settings.h"
#include "test_service.h"
#include "widgets/update_dialog.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

// Every modal window that comes up, answered: the update dialog declined,
// message boxes with Ok.
class ModalAnswerer {
 public:
  ModalAnswerer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        shown << box->text();
        box->done(QMessageBox::Ok);
      } else if (auto* dialog = qobject_cast<UpdateDialog*>(modal)) {
        shown << "update dialog";
        dialog->done(QDialog::Rejected);
      }
    });
    timer_.start(10);
  }
  QStringList shown;

 private:
  QTimer timer_;
};

class WindowService : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(certs_.ok());
    service_ = test_service::startTrustedService(certs_);
    ASSERT_TRUE(service_);
    WorkspaceSettings& settings = WorkspaceSettings::instance();
    settings.setCollectUserData(true);
    // The platform post is its own test's.
    settings.setPlatformDataCollected(true);
    settings.setCheckUpdatesOnStartup(false);
  }
  void TearDown() override {
    test_service::resetServiceHost();
    WorkspaceSettings::instance().setCheckUpdatesOnStartup(true);
    UpdateChecker::setStartupDelayMs(5000);
  }
  size_t requestsAt(const char* path) {
    size_t n = 0;
    for (const test_service::Request& r : service_->requests()) n += r.path == path ? 1 : 0;
    return n;
  }

  testing::TestCertificates certs_;
  std::unique_ptr<test_service::Service> service_;
};

TEST_F(WindowService, TheStartUpCheckOpensTheUpdateDialogAfterFiveSeconds) {
  WorkspaceSettings::instance().setCheckUpdatesOnStartup(true);
  ModalAnswerer answerer;
  QElapsedTimer clock;
  clock.start();
  CorvanaAtelier window;
  window.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !answerer.shown.isEmpty(); }, llog_testing::WaitLimitMs(30000)));
  EXPECT_GE(clock.elapsed(), 5000);
  EXPECT_EQ(answerer.shown, QStringList{"update dialog"});
  EXPECT_EQ(requestsAt(NetworkManager::kUpdatePath), 1u);
  EXPECT_FALSE(window.manualUpdateCheck());
}

// Switched off, the start-up check does not run when its timer fires (a
// short interval here); switched on, the same timer asks the service once.
TEST_F(WindowService, AStartUpCheckSwitchedOffDoesNotRun) {
  UpdateChecker::setStartupDelayMs(50);
  ModalAnswerer answerer;
  {
    WorkspaceSettings::instance().setCheckUpdatesOnStartup(false);
    CorvanaAtelier window;
    window.show();
    auto* timer = window.findChild<QTimer*>("startupUpdateCheckTimer");
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 50);
    QSignalSpy fired(timer, &QTimer::timeout);
    ASSERT_TRUE(fired.wait(llog_testing::WaitLimitMs(10000)));
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.manualUpdateCheck());
  }
  WorkspaceSettings::instance().setCheckUpdatesOnStartup(true);
  CorvanaAtelier window;
  window.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !answerer.shown.isEmpty(); }, llog_testing::WaitLimitMs(30000)));
  // Only the second window asked.
  EXPECT_EQ(answerer.shown, QStringList{"update dialog"});
  EXPECT_EQ(requestsAt(NetworkManager::kUpdatePath), 1u);
}

TEST_F(WindowService, TheHelpMenuChecksAndSaysWhenThereIsNoUpdate) {
  ModalAnswerer answerer;
  CorvanaAtelier window;
  window.show();
  QAction* check = window.form().action("action_check_updates");
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check->menuRole(), QAction::ApplicationSpecificRole);
  check->trigger();
  EXPECT_TRUE(window.manualUpdateCheck());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !answerer.shown.isEmpty(); }, llog_testing::WaitLimitMs(20000)));
  EXPECT_EQ(answerer.shown, QStringList{"update dialog"});
  service_->setUpdateBody(R"({"data":{"appVersion":{"version":"3.5.1"}}})");
  check->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return answerer.shown.size() >= 2; }, llog_testing::WaitLimitMs(20000)));
  EXPECT_EQ(answerer.shown.last(), "No updates available right now!");
  EXPECT_EQ(requestsAt(NetworkManager::kUpdatePath), 2u);
  // The usage event of the menu entry, in the event store (sqlite3 reads it).
  bool ok = false;
  const std::string store = atelier::testing::runTool(
      {"sh", "-c", "find \"$0\" -name cache.db | head -1", atelier::testing::testHome().toStdString()}, ok);
  ASSERT_FALSE(store.empty());
  std::string dump;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        dump = atelier::testing::runTool({"sqlite3", store.substr(0, store.find('\n')), ".dump"}, ok);
        return dump.find("check_update_clicked") != std::string::npos;
      },llog_testing::WaitLimitMs(10000)))
      << dump;
}

TEST_F(WindowService, ThePlatformFactsArePostedOnceAndThenNoCollectorStarts) {
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  settings.setPlatformDataCollected(false);
  {
    CorvanaAtelier window;
    ASSERT_NE(window.platformInfo(), nullptr);
    EXPECT_EQ(window.platformInfo()->parent(), &window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settings.platformDataCollected(); }, llog_testing::WaitLimitMs(20000)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.platformInfo()->isRunning(); }, llog_testing::WaitLimitMs(10000)));
  }
  EXPECT_EQ(requestsAt(NetworkManager::kCollectPath), 1u);
  CorvanaAtelier again;
  EXPECT_EQ(again.platformInfo(), nullptr);
  EXPECT_EQ(again.findChild<PlatformInfo*>(), nullptr);
  EXPECT_EQ(requestsAt(NetworkManager::kCollectPath), 1u);
}

TEST_F(WindowService, ClosingEndsACollectorStillWaitingForItsReply) {
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  settings.setPlatformDataCollected(false);
  service_->stall(NetworkManager::kCollectPath);
  CorvanaAtelier window;
  window.show();
  PlatformInfo* collector = window.platformInfo();
  ASSERT_NE(collector, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return requestsAt(NetworkManager::kCollectPath) == 1; }, llog_testing::WaitLimitMs(20000)));
  EXPECT_TRUE(collector->isRunning());
  EXPECT_TRUE(window.close());
  EXPECT_FALSE(collector->isRunning());
  EXPECT_FALSE(settings.platformDataCollected());
  service_->release();
}

TEST_F(WindowService, SigtermDuringATrickledCheckClosesTheWindowAndEndsTheCheck) {
  test_service::LongReply trickle;
  trickle.head = "{";
  trickle.trickle = true;
  service_->setLongReply(NetworkManager::kUpdatePath, trickle);
  ModalAnswerer answerer;
  CorvanaAtelier window;
  window.show();
  ASSERT_TRUE(closeWindowOnTerminationSignals(&window));
  QSignalSpy replies(NetworkManager::instance(), &NetworkManager::requestFinished);
  std::string log;
  {
    testing::LogCapture capture;
    window.form().action("action_check_updates")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service_->longBytesSent() > 1; }, llog_testing::WaitLimitMs(20000)));
    ::kill(::getpid(), SIGTERM);
    (void)QTest::qWaitFor([&] { return !window.isVisible() && !replies.isEmpty(); }, llog_testing::WaitLimitMs(20000));
    QCoreApplication::processEvents();
    log = capture.text();
  }
  EXPECT_FALSE(window.isVisible());
  ASSERT_FALSE(replies.isEmpty());
  EXPECT_TRUE(answerer.shown.isEmpty()) << answerer.shown.join("; ").toStdString();
  EXPECT_NE(log.find("termination signal: closing the main window"), std::string::npos) << log;
  EXPECT_EQ(testing::occurrences(log, "Network request failed, code: 5 "), 1u) << log;
  EXPECT_LT(log.size(), 1u << 20);
}

}  // namespace
}  // namespace atelier
