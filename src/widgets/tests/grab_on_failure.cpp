// Linked into the widget test programs: when a check fails, every visible
// window is saved as a picture in the test's working folder (beside its
// output), named after the test and the window's object name or class, so a
// failing GUI test shows what was on the screen at that moment.
#include <QApplication>
#include <QDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class GrabOnFailure : public ::testing::EmptyTestEventListener {
  // GoogleTest holds its own lock while it reports a result, so the test's
  // name is taken when the test starts.
  void OnTestStart(const ::testing::TestInfo& test) override {
    name_ = QString("%1.%2").arg(test.test_suite_name(), test.name());
  }
  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    if (!result.failed() || qApp == nullptr) return;
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (!window->isVisible()) continue;
      const QString what =
          window->objectName().isEmpty() ? QString(window->metaObject()->className()) : window->objectName();
      QString file = QString("%1-%2-%3.png").arg(name_).arg(++saved_).arg(what);
      window->grab().save(QDir::current().filePath(file.replace(':', '_')));
    }
  }
  QString name_ = "outside-a-test";
  int saved_ = 0;
};

const bool kRegistered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new GrabOnFailure);
  return true;
}();

}  // namespace
