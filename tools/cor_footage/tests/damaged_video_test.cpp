// Camera files whose index or trailer is damaged, through every export road:
// cor_export (both drawing roads) and the app's export job refuse a video
// index that cor_transcode refuses, with its message and no file; the app's
// export of a camera file without a readable trailer says that the frames
// go out as a plain picture and tags no 360-degree video; cor_export to a
// destination that fills up during the encode always ends with the error.
#include "hostile_support.h"
#include "llog_testing/small_disk.h"

#include <QDirIterator>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <string>
#include <vector>

namespace {

using namespace hostile;

TEST(DamagedVideoIndex, EveryExportRoadRefusesWhatTheTranscoderRefuses) {
  struct Case {
    const char* kind;     // damage_media.py's
    const char* message;  // what every road says
  } cases[] = {
      {"far-stco", "the input ended after "},
      {"zero-stts", "does not advance in time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string file = damagedFile(c.kind);
    ASSERT_FALSE(file.empty());
    const std::string stem = scratch(c.kind);

    const ToolRun transcode = run({COR_TRANSCODE, file, stem + "-transcode.mp4"});
    ASSERT_TRUE(transcode.ended && !transcode.crashed) << transcode.all();
    EXPECT_EQ(transcode.status, 1) << transcode.all();
    EXPECT_NE(transcode.err.find(c.message), std::string::npos) << transcode.err;

    for (const char* road : {"cpu", "gl"}) {
      SCOPED_TRACE(road);
      const std::string out = stem + "-export-" + road + ".mp4";
      const ToolRun exported = run({COR_EXPORT, "--road", road, file, out});
      ASSERT_TRUE(exported.ended && !exported.crashed) << exported.all();
      EXPECT_EQ(exported.status, 1) << exported.all();
      EXPECT_NE(exported.err.find(c.message), std::string::npos) << exported.err;
      EXPECT_FALSE(exists(out));
      EXPECT_TRUE(asidesOf(out).empty());
    }

    const std::string app = stem + "-app.mp4";
    const ToolRun job = run({COR_FOOTAGE, "export", file, app});
    ASSERT_TRUE(job.ended && !job.crashed) << job.all();
    EXPECT_EQ(job.status, 1) << job.all();
    EXPECT_NE(job.err.find(c.message), std::string::npos) << job.err;
    EXPECT_FALSE(exists(app));
  }
}

TEST(DamagedTrailer, TheAppsExportIsAPlainPictureAndSaysSo) {
  struct Case {
    const char* what;
    std::string file;
    bool stitched;
  } cases[] = {
      {"good", goodFile(), true},
      {"bad magic", damagedFile("bad-magic"), false},
      {"no trailer", damagedFile("no-trailer"), false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.file.empty());
    const std::string out = scratch("trailer" + std::to_string(n++) + ".mp4");
    const ToolRun job = run({COR_FOOTAGE, "export", c.file, out});
    ASSERT_TRUE(job.ended && !job.crashed) << job.all();
    EXPECT_EQ(job.status, 0) << job.all();
    ASSERT_TRUE(exists(out));
    EXPECT_EQ(tagged360(out), c.stitched);
    EXPECT_NE(job.out.find(c.stitched ? "\"stitched\":true" : "\"stitched\":false"), std::string::npos) << job.out;
    EXPECT_EQ(job.err.find("Exported as a plain picture, not stitched") != std::string::npos, !c.stitched)
        << job.err;
  }
}

}  // namespace

namespace {

using llog_testing::SmallDisk;

// A destination that fills up during the encode, at several points of the
// file and again and again: every run ends by itself within the limit with
// the write error, and leaves neither the file nor its unfinished twin.
TEST(DestinationFull, EveryRunEndsWithTheWriteError) {
  const std::string camera = longFile();
  ASSERT_FALSE(camera.empty());
  // The whole export takes about 1.2 MB.
  const char* sizes[] = {"16k", "64k", "256k", "512k", "768k", "1000k", "64k", "512k"};
  int n = 0;
  for (const char* size : sizes) {
    SCOPED_TRACE(std::string("run ") + std::to_string(n) + ", " + size);
    SmallDisk disk(scratch("full" + std::to_string(n++)), size);
    if (!disk.mounted) GTEST_SKIP() << "no tmpfs can be mounted here (the test needs root)";
    const std::string out = disk.path + "/out.mp4";
    const ToolRun r = run({COR_EXPORT, camera, out});
    ASSERT_TRUE(r.ended) << "still running after 60 s:\n" << r.all();
    ASSERT_FALSE(r.crashed) << r.all();
    EXPECT_EQ(r.status, 1) << r.all();
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    EXPECT_FALSE(exists(out));
    EXPECT_TRUE(asidesOf(out).empty());
  }
}

}  // namespace

namespace {

// An import whose project folder is a small disk: the program's home is a
// folder of the test's, its project root the disk.
hostile::ToolRun importWithProjectsOn(const std::string& home, const std::string& file) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", QString::fromStdString(home));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(home + "/.config"));
  env.insert("XDG_DATA_HOME", QString::fromStdString(home + "/.local/share"));
  env.insert("XDG_CACHE_HOME", QString::fromStdString(home + "/.cache"));
  p.setProcessEnvironment(env);
  hostile::start(p, {COR_FOOTAGE, "import", file});
  return hostile::finish(p, 120000);
}

QStringList projectFilesIn(const std::string& root) {
  QStringList files;
  for (QDirIterator it(QString::fromStdString(root), {"*.corprj"}, QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
       it.hasNext();)
    files << it.next();
  return files;
}

QByteArray contentsOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A project the import writes on a full disk (a new clip's, and an older
// project the import completes with the detected accessory): the import
// ends 1, names the project file and the cause on an E line and its own
// line, and the older project is kept as it was, with nothing beside it.
TEST(ProjectSaveOnAFullDisk, TheImportSaysSoAndKeepsTheOlderProject) {
  const std::string clip = hostile::goodFile();
  ASSERT_FALSE(clip.empty());
  const std::string home =
      QDir::cleanPath(QString::fromStdString(hostile::scratch("full-projects-home"))).toStdString();
  const std::string root = home + "/Documents/Corvana/Atelier/Project";
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root)));
  llog_testing::SmallDisk disk(root, "1m");
  if (!disk.mounted) GTEST_SKIP() << "no tmpfs can be mounted here (the test needs root)";

  const hostile::ToolRun roomy = importWithProjectsOn(home, clip);
  ASSERT_TRUE(roomy.ended && !roomy.crashed) << roomy.all();
  ASSERT_EQ(roomy.status, 0) << roomy.all();
  const QStringList written = projectFilesIn(root);
  ASSERT_EQ(written.size(), 1) << roomy.all();
  const QString project = written.first();
  // The older project, its accessory not yet detected: the import detects
  // it and writes the project back.
  QByteArray older = contentsOf(project);
  const QRegularExpression accessory("accessory=\"[0-9]+\"");
  ASSERT_TRUE(accessory.match(QString::fromUtf8(older)).hasMatch()) << older.toStdString();
  older = QString::fromUtf8(older).replace(accessory, "accessory=\"100\"").toUtf8();
  {
    QFile file(project);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(older), older.size());
  }
  ASSERT_TRUE(disk.LeaveFree(0));

  struct Case {
    const char* what;
    bool older;
  } cases[] = {{"an older project completed", true}, {"a new clip's project", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.older) {
      // Its room taken up again.
      ASSERT_TRUE(QFile::remove(project));
      ASSERT_TRUE(disk.LeaveFree(0, "filler-again"));
    }
    const hostile::ToolRun full = importWithProjectsOn(home, clip);
    ASSERT_TRUE(full.ended && !full.crashed) << full.all();
    EXPECT_EQ(full.status, 1) << full.all();
    EXPECT_NE(full.err.find("cor_footage: the project was not saved: " + project.toStdString() +
                            ": No space left on device"),
              std::string::npos)
        << full.err;
    EXPECT_NE(full.err.find(" E "), std::string::npos) << full.err;
    if (c.older) {
      EXPECT_EQ(contentsOf(project), older);
      EXPECT_EQ(projectFilesIn(root), QStringList{project});
    } else {
      EXPECT_TRUE(projectFilesIn(root).isEmpty()) << projectFilesIn(root).join(' ').toStdString();
    }
    // Nothing begun beside it is left.
    QStringList others;
    for (QDirIterator it(QFileInfo(project).path(), QDir::Files | QDir::Hidden); it.hasNext();) {
      const QString f = it.next();
      if (f != project) others << f;
    }
    EXPECT_TRUE(others.isEmpty()) << others.join(' ').toStdString();
  }
}

}  // namespace
