// A stored project location that no file system can hold (100 MB of name, a
// folder name past 255 bytes, a path past 4096 bytes): the projects go to the
// default location with one W line that names the location by its beginning,
// and nothing logged carries the whole location.
#include <QDir>
#include <QString>

#include <gtest/gtest.h>

#include "atelier_testing/test_support.h"
#include "models/workspace_settings.h"
#include "utilities/path_resolver.h"

namespace atelier::util {
namespace {

using atelier::testing::LogCapture;
using atelier::testing::occurrences;
using atelier::testing::testHome;

TEST(ProjectRootBound, ALocationNoFileSystemHoldsGivesTheDefaultWithAShortWarning) {
  QString deep = QDir::tempPath();
  while (deep.size() < 5000) deep += "/folder";
  const struct {
    const char* what;
    QString stored;
  } cases[] = {
      {"100 MB of name", QString(100 << 20, 'p')},
      {"a folder name of 300 bytes", QDir::tempPath() + "/" + QString(300, 'n') + "/projects"},
      {"a path of 5000 bytes", deep},
  };
  const QString fallback = testHome() + "/Documents/Corvana/Atelier/Project";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WorkspaceSettings::instance().setProjectLocation(c.stored);
    QString root, file;
    std::string log;
    {
      LogCapture capture;
      root = PathResolver::getProjectRootLocation();
      file = PathResolver::getProjectFileFor("/media/card/VID_1.corv");
      log = capture.text();
    }
    EXPECT_EQ(root, fallback);
    EXPECT_TRUE(file.startsWith(fallback + "/")) << file.toStdString();
    EXPECT_EQ(occurrences(log, " W "), 1u) << log.substr(0, 2000);
    EXPECT_NE(log.find("the project location " + c.stored.left(200).toStdString()), std::string::npos)
        << log.substr(0, 2000);
    EXPECT_NE(log.find("takes no file: projects are kept in the default location"), std::string::npos)
        << log.substr(0, 2000);
    EXPECT_LT(log.size(), 8192u) << log.substr(0, 2000);
    EXPECT_EQ(WorkspaceSettings::instance().projectLocation(), c.stored);
  }
  WorkspaceSettings::instance().setProjectLocation(QString());
}

}  // namespace
}  // namespace atelier::util
