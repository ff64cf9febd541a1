// A stored project location that takes no file: the projects go to the
// default location, with one W line, and the user's setting is kept. A
// location that takes files, even one still to be made, is used as it is.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "atelier_testing/test_support.h"
#include "models/workspace_settings.h"
#include "utilities/path_resolver.h"

namespace atelier::util {
namespace {

using atelier::testing::LogCapture;
using atelier::testing::occurrences;
using atelier::testing::testHome;
using atelier::testing::writeFile;

TEST(ProjectRootLocation, AFolderThatTakesNoFileGivesTheDefaultWithAWarning) {
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const QString plainFile = scratch.path() + "/plain";
  ASSERT_TRUE(writeFile(plainFile, "not a folder"));
  const QString fallback = testHome() + "/Documents/Corvana/Atelier/Project";
  struct Case {
    const char* what;
    QString stored;
    bool usable;
  } cases[] = {
      {"a folder of the kernel", "/proc/self", false},
      {"below a folder of the kernel", "/proc/self/projects", false},
      {"a plain file", plainFile, false},
      {"below a plain file", plainFile + "/projects", false},
      {"a folder that takes files", scratch.path(), true},
      {"a folder still to be made", scratch.path() + "/later/projects", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkspaceSettings::instance().setProjectLocation(c.stored);
    const QString footage = QString("/media/card/VID_%1.corv").arg(++n);
    QString root, file;
    std::string log;
    {
      LogCapture capture;
      root = PathResolver::getProjectRootLocation();
      file = PathResolver::getProjectFileFor(footage);
      // Asked again: said once.
      EXPECT_EQ(PathResolver::getProjectRootLocation(), root);
      log = capture.text();
    }
    EXPECT_EQ(root, c.usable ? c.stored : fallback);
    EXPECT_TRUE(file.startsWith(root + "/")) << file.toStdString();
    EXPECT_EQ(occurrences(log, " W "), c.usable ? 0u : 1u) << log;
    if (!c.usable) {
      EXPECT_NE(log.find("the project location " + c.stored.toStdString() + " takes no file"), std::string::npos)
          << log;
    }
    // The project file can be written where it is said to go.
    EXPECT_TRUE(writeFile(file, "<project version='1'/>")) << file.toStdString();
    // The user's choice stays in the settings.
    EXPECT_EQ(WorkspaceSettings::instance().projectLocation(), c.stored);
  }
  WorkspaceSettings::instance().setProjectLocation(QString());
}

}  // namespace
}  // namespace atelier::util
