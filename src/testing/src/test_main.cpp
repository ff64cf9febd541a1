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
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

#include "atelier_testing/test_support.h"
#include "llog_testing/held_folder.h"

// The default application object of a test program; a program that needs
// another one defines its own createTestApplication.
__attribute__((weak)) QApplication* atelier::testing::createTestApplication(int& argc, char** argv) {
  return new QApplication(argc, argv);
}

namespace {

constexpr char kHomeVariable[] = "ATELIER_TEST_HOME";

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
      llog_testing::RemoveUnheldFolders(folder.toStdString(), "atelier-test-");
      pattern = folder + "/atelier-test-XXXXXX";
    }
    if (char* made = mkdtemp(pattern.data())) root_ = QString::fromLocal8Bit(made);
    if (root_.isEmpty()) return;
    const QByteArray home = root_.toLocal8Bit();
    if (!nested) llog_testing::HoldFolder(home.toStdString());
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
