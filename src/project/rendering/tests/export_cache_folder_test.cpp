// Where an export keeps its cut-scene cache: in the program's cache folder,
// never in the folder the program (here cor_footage, which runs the export
// job's road headless) was started from.
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <string>

#include <gtest/gtest.h>

#include "knifebase/Process.h"

namespace atelier {
namespace {

// Every folder named "cscache" below the folder.
QStringList cacheFoldersBelow(const QString& folder) {
  QStringList found;
  QDirIterator it(folder, {"cscache"}, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) found << it.next();
  return found;
}

constexpr const char* kOffset =
    "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_1920_960_528";

TEST(ExportCacheFolder, AnExportLeavesNoCacheFolderWhereItWasStarted) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "the export needs an X display";
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const QDir dir(scratch.path());
  const std::string corv = dir.filePath("shot.corv").toStdString();
  const knife::ProcessResult made =
      knife::RunProcess({SYNTHCAM_PROGRAM, "--offset", kOffset, "--out", dir.filePath("frames").toStdString(),
                         "--frames", "15", "--fps", "30", "--corv", corv});
  ASSERT_TRUE(made.Succeeded()) << made.output;
  // Started from a folder of its own, as a user starts it from a shell.
  ASSERT_TRUE(dir.mkpath("started-here"));
  const std::string here = dir.filePath("started-here").toStdString();
  const std::string out = dir.filePath("out.mp4").toStdString();
  const knife::ProcessResult r = knife::RunProcess(
      {"sh", "-c", "cd \"$0\" && exec \"$1\" export \"$2\" \"$3\" --size 960x480 2>&1", here, COR_FOOTAGE, corv, out});
  ASSERT_TRUE(r.Succeeded()) << r.exitCode << " " << r.output;
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(out)));
  EXPECT_TRUE(QDir(QString::fromStdString(here)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
      << "left in the start folder: "
      << QDir(QString::fromStdString(here)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();
  // The export's cache folder is in the tool's own data folder (below this
  // test program's private XDG data home, which the tool shares), emptied
  // when the export ended; nowhere else.
  const QStringList kept = cacheFoldersBelow(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")));
  ASSERT_EQ(kept.size(), 1) << kept.join(' ').toStdString();
  EXPECT_TRUE(kept[0].endsWith("/previewer_cache/export/cscache")) << kept[0].toStdString();
  EXPECT_TRUE(QDir(kept[0]).entryList(QDir::Files).isEmpty());
  EXPECT_TRUE(cacheFoldersBelow(scratch.path()).isEmpty()) << cacheFoldersBelow(scratch.path()).join(' ').toStdString();
}

}  // namespace
}  // namespace atelier
