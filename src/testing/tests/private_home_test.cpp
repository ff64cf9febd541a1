// The test programs' private homes leave nothing in the temporary folder: a
// test program started by another (a death test's child, a child that is
// killed) makes its home inside its parent's; a home whose program was
// killed is removed by the next program that starts there.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "llog_testing/wait_limit.h"

namespace {

QStringList homesIn(const QString& folder) {
  return QDir(folder).entryList({"atelier-test-*"}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
}

// Runs this program's child test with the environment given; its status.
int runChild(const QProcessEnvironment& env, QByteArray* out = nullptr) {
  QProcess child;
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=PrivateHomeChild.*"});
  if (!child.waitForStarted(llog_testing::WaitLimitMs(30000))) return -1;
  child.waitForFinished(llog_testing::WaitLimitMs(60000));
  if (out) *out = child.readAllStandardOutput();
  return child.exitStatus() == QProcess::CrashExit ? 128 : child.exitCode();
}

// Only as the child of the tests below: names its home, then ends as a
// crashed or killed program does, without its exit handlers.
TEST(PrivateHomeChild, EndsWithoutCleaningUp) {
  if (qEnvironmentVariableIsEmpty("ATELIER_PRIVATE_HOME_CHILD")) GTEST_SKIP() << "only run as a child of PrivateHome";
  std::printf("home %s\n", std::getenv("HOME"));
  std::fflush(stdout);
  if (qgetenv("ATELIER_PRIVATE_HOME_CHILD") == "abort") std::abort();
}

TEST(PrivateHome, AChildProgramsHomeGoesWithItsParents) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ATELIER_PRIVATE_HOME_CHILD", "abort");
  QByteArray out;
  EXPECT_EQ(runChild(env, &out), 128);
  const QString home = QString::fromLocal8Bit(out).section("home ", 1).trimmed();
  ASSERT_FALSE(home.isEmpty()) << out.constData();
  // Inside this program's home, which goes when this program ends.
  EXPECT_TRUE(home.startsWith(QDir::homePath() + "/")) << home.toStdString();
  EXPECT_TRUE(QFileInfo(home).isDir()) << home.toStdString();
}

TEST(PrivateHome, AHomeNobodyHoldsIsRemovedByTheNextProgram) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // Left by a killed program an hour ago; one whose program still runs (its
  // owner file held here); one just made.
  auto makeHome = [&](const QString& name, time_t age) {
    const QString home = folder.filePath(name);
    EXPECT_TRUE(QDir().mkpath(home + "/.config"));
    QFile owner(home + "/.owner");
    EXPECT_TRUE(owner.open(QIODevice::WriteOnly));
    owner.close();
    const struct utimbuf times {std::time(nullptr) - age, std::time(nullptr) - age};
    EXPECT_EQ(::utime(QFile::encodeName(owner.fileName()).constData(), &times), 0);
  };
  makeHome("atelier-test-killed", 3600);
  makeHome("atelier-test-running", 3600);
  makeHome("atelier-test-starting", 0);
  const int held = ::open(QFile::encodeName(folder.filePath("atelier-test-running/.owner")).constData(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("ATELIER_TEST_HOME");
  env.insert("TMPDIR", folder.path());
  env.insert("ATELIER_PRIVATE_HOME_CHILD", "exit");
  EXPECT_EQ(runChild(env), 0);
  ::close(held);
  EXPECT_EQ(homesIn(folder.path()), QStringList({"atelier-test-running", "atelier-test-starting"}));
}

}  // namespace
