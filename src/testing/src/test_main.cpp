// The main of the application's test programs. Each program (and so each
// test, since CTest runs one test per process) gets a fresh private HOME with
// its own XDG folders (removed when it ends; one a killed program left is
// removed by the next program that starts), so settings, documents and data folders never touch
// the user's; the Qt application object carries the program's organisation
// and application names, on which the standard folders depend.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "atelier_testing/test_support.h"

// The default application object of a test program; a program that needs
// another one defines its own createTestApplication.
__attribute__((weak)) QApplication* atelier::testing::createTestApplication(int& argc, char** argv) {
  return new QApplication(argc, argv);
}

namespace {

constexpr char kHomeVariable[] = "ATELIER_TEST_HOME";
constexpr char kOwnerFile[] = "/.owner";

// The private HOME goes when the program ends, after the static objects
// made during the tests (the workspace settings singleton writes its file
// when it is destroyed, after main has returned). A forked child that exits
// leaves it to its parent.
QByteArray& homeToRemove() {
  static QByteArray path;
  return path;
}
pid_t& homeOwner() {
  static pid_t pid = 0;
  return pid;
}
void removePrivateHome() {
  if (!homeToRemove().isEmpty() && getpid() == homeOwner())
    QDir(QString::fromLocal8Bit(homeToRemove())).removeRecursively();
}

// Removes the homes in `folder` that a test program ended without removing
// (killed, crashed): their owner file is held by no process, and is older
// than a minute (a program just starting may not hold its own yet).
void removeStaleHomes(const QString& folder) {
  const QDir dir(folder);
  for (const QString& name : dir.entryList({"atelier-test-*"}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
    const QString home = dir.filePath(name);
    const QByteArray owner = QFile::encodeName(home + kOwnerFile);
    struct stat st;
    if (::stat(owner.constData(), &st) != 0 || std::time(nullptr) - st.st_mtime < 60) continue;
    const int fd = ::open(owner.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) QDir(home).removeRecursively();
    ::close(fd);
  }
}

class PrivateHome {
 public:
  // A test program started by another one (a death test's child, a child
  // the test runs and may kill) makes its home inside its parent's, which
  // goes with the parent's; a program of its own makes it in the temporary
  // folder and holds it (its owner file locked) while it runs.
  PrivateHome() {
    const QByteArray parent = qgetenv(kHomeVariable);
    QByteArray pattern;
    const bool nested = !parent.isEmpty() && QFileInfo(QString::fromLocal8Bit(parent)).isDir();
    if (nested) {
      pattern = parent + "/child-XXXXXX";
    } else {
      const char* tmp = std::getenv("TMPDIR");
      const QByteArray folder = QByteArray(tmp && *tmp ? tmp : "/tmp");
      removeStaleHomes(QString::fromLocal8Bit(folder));
      pattern = folder + "/atelier-test-XXXXXX";
    }
    if (char* made = mkdtemp(pattern.data())) root_ = QString::fromLocal8Bit(made);
    if (root_.isEmpty()) return;
    const QByteArray home = root_.toLocal8Bit();
    if (!nested) {
      const int fd = ::open((home + kOwnerFile).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
      if (fd >= 0) ::flock(fd, LOCK_EX);  // held until the process ends
    }
    homeToRemove() = home;
    homeOwner() = getpid();
    std::atexit(removePrivateHome);
    setenv(kHomeVariable, home.constData(), 1);
    setenv("HOME", home.constData(), 1);
    set("XDG_CONFIG_HOME", "/.config");
    set("XDG_DATA_HOME", "/.local/share");
    set("XDG_CACHE_HOME", "/.cache");
    set("XDG_STATE_HOME", "/.local/state");
    set("XDG_RUNTIME_DIR", "/.runtime");
    QFile::setPermissions(root_ + "/.runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner);
    unsetenv("XDG_CONFIG_DIRS");
    unsetenv("XDG_DATA_DIRS");
  }
  bool ok() const { return !root_.isEmpty(); }

 private:
  void set(const char* name, const char* below) {
    const QString path = root_ + below;
    QDir().mkpath(path);
    setenv(name, path.toLocal8Bit().constData(), 1);
  }
  QString root_;
};

}  // namespace

int main(int argc, char** argv) {
  PrivateHome home;
  if (!home.ok()) return 2;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const std::unique_ptr<QApplication> app(atelier::testing::createTestApplication(argc, argv));
  QCoreApplication::setOrganizationName("Corvana");
  QCoreApplication::setOrganizationDomain("corvana.com");
  QCoreApplication::setApplicationName("Corvana Atelier");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
