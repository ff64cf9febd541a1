// The path resolver: the program's folders under a private HOME, project
// folders named by the MD5 of the footage path, the default project root,
// moving projects of the older layout, and the derived output names.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <unistd.h>

#include <gtest/gtest.h>

#include "atelier_testing/test_support.h"
#include "models/workspace_settings.h"
#include "utilities/path_resolver.h"

namespace atelier::util {
namespace {

using atelier::testing::LogCapture;
using atelier::testing::occurrences;
using atelier::testing::readFile;
using atelier::testing::runPython;
using atelier::testing::testHome;
using atelier::testing::writeFile;

// Compares the paths PathResolver gives with paths spelt out by hand, and checks on disk which
// folders and files a call makes, moves or leaves alone. The project tests work through the
// WorkspaceSettings singleton: their fixture points the project root at a temporary folder and
// clears it afterwards, so one test's root doesn't reach the next. The folder and default root
// tests use the home folder from testHome, and the detector test uses the data folder beside the
// program. The name tests are mostly plain text in and out, except for unique names, file lists
// and a group counter that lives as long as the process.
TEST(PathResolverFolders, ProgramFoldersFollowThePlatformLayout) {
  const QString home = testHome();
  const QString data = home + "/.local/share/Corvana/Corvana Atelier";
  const QString docs = home + "/Documents";
  const QString program = QCoreApplication::applicationDirPath();
  const QString today = QDate::currentDate().toString("yyyy_MM_dd");
  struct Row {
    const char* what;
    QString got;
    QString expected;
    // True means that the getter must have made the folder by the time it returns. False only
    // means that this table doesn't check: the log row is false, yet its folder is tested further
    // down.
    bool folderMade;
  } rows[] = {
      {"app data", PathResolver::getAppDataLocation(), data, false},
      {"app config", PathResolver::getAppConfigLocation(), home + "/.config/Corvana/Corvana Atelier", false},
      {"log", PathResolver::getLogFilePath(), data + "/log/" + today + ".log", false},
      {"crashes", PathResolver::getCrashFolder(), data + "/crashes", true},
      {"event", PathResolver::getEventFolder(), data + "/event", true},
      {"previewer cache", QString::fromStdString(PathResolver::getPreviewerCacheFolder()), data + "/previewer_cache",
       true},
      {"data file", PathResolver::getDataFilePath("thumbs", "a.jpg"), data + "/thumbs/a.jpg", false},
      {"labels", QString::fromStdString(PathResolver::getDetectorLabelsPath()),
       program + "/data/farsight_model/farsight.names", false},
      {"saliency", QString::fromStdString(PathResolver::getSaliencyModelPath()),
       program + "/data/farsight_model/saliency_1bcb4361.mnn", false},
      {"reid", QString::fromStdString(PathResolver::getReidModelPath()),
       program + "/data/farsight_model/reid_32bit.mnn", false},
      {"fcpx cache", PathResolver::getFCPXCachePath(), docs + "/Corvana/FCPX/", true},
      {"fcpx lookup", PathResolver::getFCPXLookupPath(), docs + "/Corvana/FCPX/lookup.json", false},
      {"fcpxml", PathResolver::getFCPXMLPath(), docs + "/corvana.fcpxml", false},
      {"motion", PathResolver::getMotionEffectsFolder(), home + "/Videos/Motion Templates.localized/Effects.localized",
       false},
  };
  // The getters already ran while the table was filled, so the folders are looked for after all
  // the calls.
  for (const Row& r : rows) {
    EXPECT_EQ(r.got, r.expected) << r.what;
    if (r.folderMade) { EXPECT_TRUE(QFileInfo(r.expected).isDir()) << r.what; }
  }
  // The log getter returns a file path, so the folder that must exist is the parent of its result.
  EXPECT_TRUE(QFileInfo(data + "/log").isDir());
  // The name carries the time to the second, which can't be known beforehand, so only its shape is
  // matched, as in 2024-05-05_10-10-10.crash. The data path is escaped because its dots would
  // otherwise match any character.
  QRegularExpression crash("^" + QRegularExpression::escape(data) +
                           R"(/crashes/\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.crash$)");
  EXPECT_TRUE(crash.match(PathResolver::getCrashFilePath()).hasMatch()) << PathResolver::getCrashFilePath().toStdString();
  EXPECT_FALSE(PathResolver::isFCPXPluginInstalled());
  const QStringList logos = PathResolver::getDefaultLogoPaths();
  // ASSERT, because the loop below indexes the list. The logos are numbered from 0 to 4.
  ASSERT_EQ(logos.size(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(logos[i], program + QString("/resources/default_logo_%1.png").arg(i));
}

// The detector model: a YOLOv3 file of the known name (or its ".onnx"
// twin) put in the data folder comes first, else the NanoDet network the
// set-up installs, else the YOLOv3 name. (The one test of this program that
// reads or writes that folder.)
TEST(PathResolverFolders, DetectorModelPrefersAYolov3FileOverTheInstalledNetwork) {
  const QString folder = QCoreApplication::applicationDirPath() + "/data/farsight_model";
  const QString yolov3 = folder + "/yolov3_mnasnet05_pcd_32bit.mnn";
  const QString twin = folder + "/yolov3_mnasnet05_pcd_32bit.onnx";
  const QString nanodet = folder + "/nanodet_coco_416.onnx";
  // Files left by an earlier run would change the choice, so every row must start from an empty
  // set.
  for (const QString& f : {yolov3, twin, nanodet}) QFile::remove(f);
  ASSERT_TRUE(QDir().mkpath(folder));
  // The answer is a name, not a promise that the file exists. With nothing present the YOLOv3 path
  // comes back anyway, and with only the ".onnx" twin beside NanoDet the answer is still the
  // ".mnn" path.
  struct Row {
    QStringList present;
    QString expected;
  } rows[] = {{{}, yolov3}, {{nanodet}, nanodet}, {{nanodet, twin}, yolov3}, {{nanodet, yolov3}, yolov3}};
  for (const Row& r : rows) {
    for (const QString& f : r.present) writeFile(f, "model");
    EXPECT_EQ(QString::fromStdString(PathResolver::getDetectorModelPath()), r.expected) << r.present.join(", ").toStdString();
    // Takes this row's files away again, since a YOLOv3 file left behind would win in the rows
    // after it.
    for (const QString& f : r.present) QFile::remove(f);
  }
}

// Gives each test its own empty project root. The root is set in a process-wide settings object,
// so whatever a test stores there has to be undone when it ends.
class ProjectFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    WorkspaceSettings::instance().setProjectLocation(root_.path());
  }
  // Runs before root_ is destroyed and its folder deleted, so the settings don't keep a path into
  // a folder that is gone. An empty location stands for "none chosen", from which the default root
  // is worked out.
  void TearDown() override { WorkspaceSettings::instance().setProjectLocation(QString()); }
  QTemporaryDir root_;
};

// The folder name is the MD5 of the path's bytes as spelt: hashlib on the
// same bytes gives the same digest, and other spellings give other folders.
TEST_F(ProjectFolderTest, FolderIsTheMd5OfThePathAsSpelt) {
  // The spellings after the first change the letter case, the kind of slash, a doubled slash and
  // non-ASCII letters. Tidying the path before hashing would merge some of them into one folder.
  const QString spellings[] = {"/media/card/VID_1.corv", "/media/card/vid_1.corv", "\\media\\card\\VID_1.corv",
                               "/media//card/VID_1.corv", QString::fromUtf8("/media/carte/\xC3\xA9t\xC3\xA9.corv")};
  QStringList folders;
  for (const QString& footage : spellings) {
    bool ok = false;
    // The digest comes from Python and not from Qt, so the expected name doesn't depend on the
    // hashing used by the code under test.
    const std::string digest = runPython(
        "import hashlib, sys; sys.stdout.write(hashlib.md5(sys.argv[1].encode('utf-8')).hexdigest())",
        {footage.toStdString()}, ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(digest.size(), 32u);
    const QString location = PathResolver::getProjectLocation(footage);
    EXPECT_EQ(location, root_.path() + "/" + QString::fromStdString(digest)) << footage.toStdString();
    EXPECT_TRUE(QFileInfo(location).isDir());
    // Each location must be new among those collected so far; two spellings sharing a folder would
    // mix their projects.
    EXPECT_FALSE(folders.contains(location));
    folders << location;
  }
  const QString footage = spellings[0];
  const QString location = folders[0];
  EXPECT_EQ(PathResolver::getProjectThumbnaiPath(footage), location + "/thumbnail");
  EXPECT_TRUE(QFileInfo(location + "/thumbnail").isDir());
  // The footage's own suffix stays in the project file's name: VID_1.corv becomes
  // VID_1.corv.corprj. The side files below are built in the same way.
  EXPECT_EQ(PathResolver::getProjectFileFor(footage), location + "/VID_1.corv.corprj");
  EXPECT_EQ(QString::fromStdString(PathResolver::getSeeklineDatabasePath(footage)), location + "/seekline.db");
  const QStringList sides = PathResolver::getAnalysisResultPaths(footage);
  ASSERT_EQ(sides, QStringList({location + "/VID_1.corv.multi.json", location + "/VID_1.corv.hero.json",
                                location + "/VID_1.corv.lead.json", location + "/VID_1.corv.saliency.json"}));
  EXPECT_FALSE(PathResolver::hasAnalysisResults(footage));
  // Writes only the "lead" file, the third of four. One side file is enough to count as results;
  // the set need not be complete.
  ASSERT_TRUE(writeFile(sides[2], "{}"));
  EXPECT_TRUE(PathResolver::hasAnalysisResults(footage));

  // An empty footage path makes nothing.
  EXPECT_EQ(PathResolver::getProjectLocation(""), "");
  EXPECT_EQ(PathResolver::getProjectFileFor(""), "");
  EXPECT_TRUE(PathResolver::getAnalysisResultPaths("").isEmpty());
  EXPECT_FALSE(PathResolver::hasAnalysisResults(""));
}

TEST_F(ProjectFolderTest, DefaultRootIsMadeStoredAndLoggedOnce) {
  // Undoes the fixture's root, because the default is chosen only while no location is stored.
  WorkspaceSettings::instance().setProjectLocation(QString());
  const QString expected = testHome() + "/Documents/Corvana/Atelier/Project";
  const std::string line = "make path: " + expected.toStdString() + ", result: 1";
  QString first, second;
  std::string log;
  {
    LogCapture capture;
    first = PathResolver::getProjectRootLocation();
    // The second call finds the location stored by the first and must neither make the folder nor
    // log again.
    second = PathResolver::getProjectRootLocation();
    log = capture.text();
  }
  EXPECT_EQ(first, expected);
  EXPECT_EQ(second, expected);
  EXPECT_TRUE(QFileInfo(expected).isDir());
  EXPECT_EQ(WorkspaceSettings::instance().projectLocation(), expected);
  EXPECT_EQ(occurrences(log, line), 1u) << log;
  // The check above counts the exact line; this one counts the prefix alone, so a line about any
  // other folder would fail it.
  EXPECT_EQ(occurrences(log, "make path: "), 1u) << log;

  // A stored root is not checked again; the next project folder remakes it.
  ASSERT_TRUE(QDir(expected).removeRecursively());
  {
    LogCapture capture;
    // Still the stored path, although the folder has just been deleted. The answer comes from the
    // settings without a look at the disk, as the missing log line and the missing folder below
    // show.
    EXPECT_EQ(PathResolver::getProjectRootLocation(), expected);
    EXPECT_EQ(occurrences(capture.text(), "make path: "), 0u);
  }
  EXPECT_FALSE(QFileInfo(expected).exists());
  // Making the project folder brings back the deleted root above it as well.
  const QString location = PathResolver::getProjectLocation("/a.corv");
  EXPECT_TRUE(QFileInfo(location).isDir());
}

// A project of the older layout (project file and side files directly in
// the root) moves into the footage's folder; nothing is deleted before its
// copy exists.
TEST_F(ProjectFolderTest, OldLayoutProjectsMoveWithoutLosingData) {
  // The three states a move can meet: only old files, a project file already in the new folder,
  // and a new folder that can't take the copy.
  enum Case { kOldOnly, kNewPresent, kCopyFails };
  struct Row {
    const char* name;
    Case kind;
  } rows[] = {{"old only", kOldOnly}, {"new present", kNewPresent}, {"copy fails", kCopyFails}};
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // All rows share one root, so each takes its own number. VID_1, VID_2 and VID_3 hash to
    // different folders and leave nothing in each other's way.
    const QString footage = QString("/media/card/VID_%1.corv").arg(++n);
    const QString name = QFileInfo(footage).fileName();
    const QString root = root_.path();
    const QString oldFile = root + "/" + name + ".corprj";
    const QString oldSides[] = {root + "/" + name + ".multi.json", root + "/" + name + ".lead.json"};
    ASSERT_TRUE(writeFile(oldFile, "old project"));
    // Each side file holds its own old path as content, so a moved file shows which one it came
    // from and a mix-up would be noticed.
    for (const QString& side : oldSides) ASSERT_TRUE(writeFile(side, side.toUtf8()));

    // Worked out here because getProjectLocation would make the folder, and the failing row may
    // need a plain file in that place. The path is ASCII, so its local 8-bit bytes are the same as
    // its UTF-8 bytes.
    const QByteArray digest = QCryptographicHash::hash(footage.toLocal8Bit(), QCryptographicHash::Md5).toHex();
    const QString location = root + "/" + QString::fromLatin1(digest);
    const QString newFile = location + "/" + name + ".corprj";
    if (row.kind == kNewPresent) { ASSERT_TRUE(writeFile(newFile, "new project")); }
    if (row.kind == kCopyFails) {
      // The project folder cannot take the copy: read-only for a user, and
      // for root (who writes anywhere) a plain file where the folder goes.
      if (geteuid() == 0) {
        ASSERT_TRUE(writeFile(location, "in the way"));
      } else {
        ASSERT_TRUE(QDir().mkpath(location));
        ASSERT_TRUE(QFile::setPermissions(location, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
      }
    }

    std::string log;
    {
      LogCapture capture;
      // Asking for the project file is what sets off the move. The new path is returned in all
      // three cases, even when the copy failed and nothing is there.
      EXPECT_EQ(PathResolver::getProjectFileFor(footage), newFile);
      log = capture.text();
    }
    switch (row.kind) {
      case kOldOnly:
        EXPECT_FALSE(QFile::exists(oldFile));
        EXPECT_EQ(readFile(newFile), "old project");
        for (const QString& side : oldSides) {
          EXPECT_FALSE(QFile::exists(side));
          // Puts the digest folder into the path: root/VID_1.corv.lead.json becomes
          // root/digest/VID_1.corv.lead.json. The replacement works on a copy, since
          // QString::replace changes the text it is called on.
          const QString moved = QString(side).replace(root, location);
          EXPECT_EQ(readFile(moved), side.toUtf8());
        }
        EXPECT_EQ(occurrences(log, " failed"), 0u) << log;
        break;
      case kNewPresent:
        EXPECT_FALSE(QFile::exists(oldFile));
        // An existing new project wins: it keeps its content and the old project file is removed.
        // The side files are neither moved nor deleted then.
        EXPECT_EQ(readFile(newFile), "new project");
        for (const QString& side : oldSides) {
          EXPECT_TRUE(QFile::exists(side));
          EXPECT_FALSE(QFile::exists(QString(side).replace(root, location)));
        }
        break;
      case kCopyFails:
        // After a failed copy the project file and its side files must still be in the root with
        // their content, as they are the only copies.
        EXPECT_EQ(readFile(oldFile), "old project");
        for (const QString& side : oldSides) EXPECT_EQ(readFile(side), side.toUtf8());
        EXPECT_EQ(occurrences(log, "copy file " + oldFile.toStdString() + " to " + newFile.toStdString() + " failed"),
                  1u)
            << log;
        EXPECT_NE(log.find(" W "), std::string::npos) << log;
        // Gives the owner write access back, so the folder doesn't stay read-only for the clean-up
        // of the temporary root.
        QFile::setPermissions(location, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        break;
    }
  }
}

// The derived names, with the examples their callers rely on.
TEST(PathResolverNames, DerivedOutputNames) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The names that are taken. "clip.mp4" must skip (1) and become "clip(2).mp4". A name without a
  // suffix gets a trailing dot once it is numbered, so "clip(1)." has to exist to push "clip" on
  // to "clip(2).".
  for (const char* existing : {"clip.mp4", "clip(1).mp4", "clip", "clip(1)."})
    ASSERT_TRUE(writeFile(dir.filePath(existing), "x"));
  const QString d = dir.path();
  // Copy names are formed from the text alone: a second copy is "a(1)(1).mp4", not "a(2).mp4".
  // Merged and bracket names swap the last underscore part for the tag, so IMG_1_2_3 becomes
  // IMG_1_2_merged, while "pano" has none to swap and gets the tag added. A bracket name too short
  // for this, such as IMG_1, falls back on the first path, cut at its first dot. A sequence name
  // keeps the whole name and adds the tag.
  struct Row {
    const char* what;
    QString got;
    QString expected;
  } rows[] = {
      {"unique: two taken", PathResolver::makeUniqueFileName(d, "clip.mp4"), "clip(2).mp4"},
      {"unique: without suffix", PathResolver::makeUniqueFileName(d, "clip"), "clip(2)."},
      {"unique: free name", PathResolver::makeUniqueFileName(d, "other.mp4"), "other.mp4"},
      {"unique: no folder", PathResolver::makeUniqueFileName("", "clip.mp4"), "clip.mp4"},
      {"unique: no name", PathResolver::makeUniqueFileName(d, ""), ""},
      {"unique path", PathResolver::getUniqueFilePath(d + "/clip.mp4"), d + "/clip(2).mp4"},
      {"copy", PathResolver::getCopyFilePath("/out/a.mp4", true), "/out/a(1).mp4"},
      {"copy twice", PathResolver::getCopyFilePath(PathResolver::getCopyFilePath("/out/a.mp4", true), true),
       "/out/a(1)(1).mp4"},
      {"copy without suffix", PathResolver::getCopyFilePath("/out/a.mp4", false), "/out/a(1)"},
      {"copy of nothing", PathResolver::getCopyFilePath("", true), ""},
      {"replace suffix", PathResolver::replaceSuffix("/a.b/c.dng", "jpg"), "/a.b/c.jpg"},
      {"replace kept", PathResolver::replaceSuffix("/a.b/c.jpg", "jpg"), "/a.b/c.jpg"},
      {"replace without dot", PathResolver::replaceSuffix("/ab/c", "jpg"), "/ab/c.jpg"},
      {"remove suffix", PathResolver::removeSuffix("/a.b/c.dng"), "/a.b/c"},
      {"remove none", PathResolver::removeSuffix("/ab/c"), "/ab/c"},
      {"logo zh_TW", QFileInfo(PathResolver::getDefaultLogoPath("zh_TW")).fileName(), "zh_logo.png"},
      {"logo zh_CN", QFileInfo(PathResolver::getDefaultLogoPath("zh_CN")).fileName(), "zh_logo.png"},
      {"logo zh_HK", QFileInfo(PathResolver::getDefaultLogoPath("zh_HK")).fileName(), "en_logo.png"},
      {"logo en", QFileInfo(PathResolver::getDefaultLogoPath("en")).fileName(), "en_logo.png"},
      {"merged", PathResolver::getMergedImagePath("/in/IMG_20210101_120000_001.jpg", ".jpg"),
       "IMG_20210101_120000_merged.jpg"},
      {"merged short", PathResolver::getMergedImagePath("/in/pano.jpg", ".jpg"), "pano_merged.jpg"},
      {"merged dng", PathResolver::getMergedImagePath("/in/IMG_1_2_3.dng", ".dng"), "IMG_1_2_merged.dng"},
      {"merged empty", PathResolver::getMergedImagePath("", ".jpg"), ""},
      {"sequence", PathResolver::getSequenceGroupName("/in/IMG_1_2_3.jpg", "/in/IMG_1_2_3.jpg", "INTERVAL"),
       "/in/IMG_1_2_3_INTERVAL"},
      {"bracket", PathResolver::getBracketGroupName("/in/x.jpg", "/in/IMG_20210101_120000_00_001.jpg", "HDR"),
       "/in/IMG_20210101_120000_00_HDR"},
      {"bracket short", PathResolver::getBracketGroupName("/in/x.y.jpg", "/in/IMG_1.jpg", "_HDR"), "/in/x_HDR"},
      {"bracket empty", PathResolver::getBracketGroupName("", "/in/IMG_1.jpg", "HDR"), ""},
      {"clearix", PathResolver::getClearixFilePath("/in/IMG_1.jpg"), "/in/IMG_1_Clearix.jpg"},
  };
  for (const Row& r : rows) EXPECT_EQ(r.got, r.expected) << r.what;

  const QStringList clips = PathResolver::getClipNames("trip", 3);
  ASSERT_EQ(clips.size(), 3);
  // The first group takes the underscore and the 14-digit time, the second the clip number, as in
  // trip_20240505101010_clip1. A single digit is enough for three clips.
  const QRegularExpression clipName(R"(^trip(_\d{14})_clip(\d)$)");
  QString stamp;
  for (int i = 0; i < 3; ++i) {
    const auto m = clipName.match(clips[i]);
    ASSERT_TRUE(m.hasMatch()) << clips[i].toStdString();
    EXPECT_EQ(m.captured(2).toInt(), i + 1);
    // The first clip's time is the reference, so all names of one call must carry the same stamp.
    // The numbers start at 1, not 0.
    if (i == 0) stamp = m.captured(1);
    EXPECT_EQ(m.captured(1), stamp);
  }
  EXPECT_TRUE(PathResolver::getClipNames("trip", 0).isEmpty());
  EXPECT_TRUE(PathResolver::getClipNames("", 3).isEmpty());

  // The video's suffix goes and the time to the second comes before "_screenshot", again matched
  // by shape.
  const QRegularExpression shot(R"(^/in/VID_1_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d_screenshot\.jpg$)");
  EXPECT_TRUE(shot.match(PathResolver::getScreenshotFilePath("/in/VID_1.mp4", ".jpg")).hasMatch());
  EXPECT_EQ(PathResolver::getScreenshotFilePath("", ".jpg"), "");

  // Photo groups without inputs are numbered by one counter, in naming order.
  EXPECT_EQ(PathResolver::getSequenceGroupName("", "/in/a.jpg", "INTERVAL"), "IMG_GROUP_1");
  EXPECT_EQ(PathResolver::getSequenceGroupName("/in/a.jpg", "", "BURST"), "IMG_GROUP_2");
}

TEST(PathResolverNames, FileListsAreSortedPlainFiles) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char* f : {"b.jpg", "a.dng", "c.txt", "a.jpg"}) ASSERT_TRUE(writeFile(dir.filePath(f), "x"));
  // A folder whose name fits "*.jpg"; it must appear in neither list.
  ASSERT_TRUE(QDir().mkpath(dir.filePath("d.jpg")));
  EXPECT_EQ(PathResolver::listFiles(dir.path(), {"*.jpg", "*.txt"}), QStringList({"a.jpg", "b.jpg", "c.txt"}));
  // No patterns means no files, not all files.
  EXPECT_TRUE(PathResolver::listFiles(dir.path(), {}).isEmpty());
  EXPECT_TRUE(PathResolver::listFiles("", {"*"}).isEmpty());
  QStringList photos;
  for (const QFileInfo& f : PathResolver::listPhotoFiles(dir.path())) photos << f.fileName();
  // DNG and JPEG files count as photos and the text file doesn't. The order is by name across both
  // kinds, so a.dng comes before a.jpg.
  EXPECT_EQ(photos, QStringList({"a.dng", "a.jpg", "b.jpg"}));
  EXPECT_TRUE(PathResolver::listPhotoFiles("").isEmpty());
}

}  // namespace
}  // namespace atelier::util
