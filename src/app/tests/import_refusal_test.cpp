// Footage the window cannot import, as a person meets it: each bad input
// (types it does not open among them) gets a message that names its cause, is not counted as imported and
// leaves no project file; a destination folder that may not be written is
// told as such. The program runs without the superuser's file-permission
// override, so permissions mean here what they mean for a user.
#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "app/atelier_application.h"
#include "app/corvana_atelier.h"
#include "atelier_testing/test_support.h"
#include "models/workspace_settings.h"
#include "utilities/footage_check.h"
#include "utilities/path_resolver.h"
#include "widgets/export_dialog_support.h"
#include "widgets/footage/footage_list_panel.h"
#include "widgets/footage/footage_list_widget.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

bool haveDisplay() { return !qEnvironmentVariableIsEmpty("DISPLAY"); }

// The texts of the message boxes shown while run() runs, each answered.
QStringList boxesDuring(const std::function<void()>& run) {
  QStringList texts;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    texts << box->text();
    box->buttons().first()->click();
  });
  answer.start(20);
  run();
  QApplication::processEvents();
  answer.stop();
  return texts;
}

// The window's settings for a test of its imports (no update check, no
// plug-in offer), and a folder of the test's home by that name.
QString importFolder(const char* name) {
  WorkspaceSettings::instance().setCheckUpdatesOnStartup(false);
  AtelierApplication::instance()->setPluginMarketingAllowed(false);
  const QString folder = QDir(atelier::testing::testHome()).filePath(name);
  EXPECT_TRUE(QDir().mkpath(folder)) << name;
  return folder;
}

struct BadInput {
  const char* name;
  const char* file;     // made in the case's folder
  QByteArray content;
  QFile::Permissions permissions;
  bool folder;          // the folder is imported (Open Folder), not the file
  const char* cause;    // the message's cause
};

class ImportRefusalTest : public ::testing::TestWithParam<BadInput> {
 protected:
  static void SetUpTestSuite() { dropped = testing::dropPermissionOverride(); }
  void SetUp() override {
    if (!haveDisplay()) GTEST_SKIP() << "no X display for the window";
    ASSERT_TRUE(dropped) << "the permission override could not be dropped";
    WorkspaceSettings::instance().setCheckUpdatesOnStartup(false);
    AtelierApplication::instance()->setPluginMarketingAllowed(false);
  }
  static inline bool dropped = false;
};

TEST_P(ImportRefusalTest, TheMessageNamesTheCauseAndNothingIsImported) {
  const BadInput input = GetParam();
  const QString folder = QDir(atelier::testing::testHome()).filePath(QString("refused_%1").arg(input.name));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString path = folder + "/" + input.file;
  ASSERT_TRUE(atelier::testing::writeFile(path, input.content));
  const QFile::Permissions readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
  if (input.folder)
    ASSERT_TRUE(QFile::setPermissions(folder, input.permissions));
  else
    ASSERT_TRUE(QFile::setPermissions(path, input.permissions));

  CorvanaAtelier window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, llog_testing::WaitLimitMs(5000)));
  QSignalSpy status(window.statusBar(), &QStatusBar::messageChanged);
  const QStringList boxes = boxesDuring([&] {
    if (input.folder)
      window.importPaths({}, {folder});
    else
      window.importPaths({path}, {});
  });
  ASSERT_EQ(boxes.size(), 1) << input.name;
  const QString line = QString(input.folder ? QFileInfo(folder).fileName() : QString(input.file)) + ": " + input.cause;
  EXPECT_TRUE(boxes.first().contains(line)) << input.name << ": " << boxes.first().toStdString();
  EXPECT_FALSE(boxes.first().contains("corrupt")) << boxes.first().toStdString();
  // Not counted as imported, not listed, no project file.
  for (const QList<QVariant>& m : status)
    EXPECT_FALSE(m.at(0).toString().startsWith("1 footage(s) imported")) << m.at(0).toString().toStdString();
  EXPECT_EQ(window.footageListPanel()->treeList()->topLevelItemCount(), 0);
  EXPECT_EQ(window.importProgressDialog(), nullptr);
  QFile::setPermissions(folder, readable);
  QFile::setPermissions(path, readable);
  EXPECT_FALSE(QFileInfo::exists(util::PathResolver::getProjectFileFor(path))) << input.name;
  QDir(folder).removeRecursively();
}

const QFile::Permissions kReadWrite = QFile::ReadOwner | QFile::WriteOwner;

INSTANTIATE_TEST_SUITE_P(
    BadInputs, ImportRefusalTest,
    ::testing::Values(
        BadInput{"text_as_video", "VID_20240606_101010_00_010.corv", "this is a text file, not a video\n", kReadWrite,
                 false, "the file is damaged or is not a media file of its type"},
        BadInput{"text_as_photo", "IMG_20240606_101010_00_010.jpg", "plain text\n", kReadWrite, false,
                 "the file is damaged or is not a media file of its type"},
        BadInput{"empty_file", "VID_20240606_101011_00_011.mp4", QByteArray(), kReadWrite, false,
                 "the file is empty"},
        BadInput{"unreadable_file", "VID_20240606_101012_00_012.corv", QByteArray(64, 'x'), QFile::WriteOwner, false,
                 "no permission to read the file"},
        BadInput{"unreadable_folder", "VID_20240606_101013_00_013.corv", QByteArray(64, 'x'), QFile::WriteOwner,
                 true, "no permission to open the folder"}),
    [](const auto& info) { return std::string(info.param.name); });

// A PNG or an AVI typed into Open Files is named with its cause in the box
// that names the refused files, and nothing is imported.
TEST(OpenFilesTest, TypedFilesOfOtherTypesAreNamedWithTheirCause) {
  if (!haveDisplay()) GTEST_SKIP() << "no X display for the window";
  const QString folder = importFolder("typed_other_types");
  const QString png = folder + "/picture.png", avi = folder + "/clip.avi";
  ASSERT_TRUE(atelier::testing::writeFile(png, QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(32, 'x')));
  ASSERT_TRUE(atelier::testing::writeFile(avi, QByteArray("RIFF\0\0\0\0AVI LIST", 16)));
  CorvanaAtelier window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, llog_testing::WaitLimitMs(5000)));
  const QStringList boxes = boxesDuring([&] { window.importPaths({png, avi}, {}); });
  ASSERT_EQ(boxes.size(), 1);
  for (const char* line : {"picture.png: not a type this program opens", "clip.avi: not a type this program opens"})
    EXPECT_TRUE(boxes.first().contains(line)) << boxes.first().toStdString();
  EXPECT_EQ(window.footageListPanel()->treeList()->topLevelItemCount(), 0);
  EXPECT_EQ(window.importProgressDialog(), nullptr);
  QDir(folder).removeRecursively();
}

// A folder import looks at the types Open Files takes (a .mov among them)
// and names the pictures and videos of other types it leaves, the sound
// files (an MP4 of sound only among them) as holding no video, and a video
// whose sound is in a codec FFmpeg does not know with that codec, in the box
// that names the refused files; files of no media type are left unsaid.
TEST(FolderImportTest, TakesWhatOpenFilesTakesAndNamesWhatItLeaves) {
  if (!haveDisplay()) GTEST_SKIP() << "no X display for the window";
  const QString folder = importFolder("mixed_folder");
  const QString mov = folder + "/phone.mov";
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30", "-t",
                          "1", "-c:v", "libx264", "-pix_fmt", "yuv420p", mov});
  ASSERT_TRUE(ffmpeg.waitForFinished(llog_testing::WaitLimitMs(60000)));
  ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
  // The clip with sound, its sound's sample entry then given a code FFmpeg
  // does not know.
  const QString withSound = folder + "/with_sound.mov.made", oddSound = folder + "/odd_sound.mov";
  ffmpeg.start("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30", "-f",
                          "lavfi", "-i", "sine=frequency=440", "-t", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                          "-c:a", "aac", "-f", "mov", withSound});
  ASSERT_TRUE(ffmpeg.waitForFinished(llog_testing::WaitLimitMs(60000)));
  ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
  QProcess damage;
  damage.start("/usr/bin/python3", {DAMAGE_MEDIA, "sound-entry-qqqq", withSound, oddSound});
  ASSERT_TRUE(damage.waitForFinished(llog_testing::WaitLimitMs(60000)));
  ASSERT_EQ(damage.exitCode(), 0) << damage.readAllStandardError().toStdString();
  ASSERT_TRUE(QFile::remove(withSound));
  const QStringList others = {"picture.png", "still.bmp", "clip.avi", "clip.mkv"};
  for (const QString& name : others) ASSERT_TRUE(atelier::testing::writeFile(folder + "/" + name, QByteArray(64, 'x')));
  ASSERT_TRUE(atelier::testing::writeFile(folder + "/notes.txt", "notes\n"));
  // Sound beside the videos, as phones and recorders leave it: an MP4 of
  // sound only, an .m4a and a .wav.
  const QStringList sounds = {"voice.mp4", "voice.m4a", "voice.wav"};
  for (const QString& name : sounds) {
    ffmpeg.start("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440", "-t", "1",
                            folder + "/" + name});
    ASSERT_TRUE(ffmpeg.waitForFinished(llog_testing::WaitLimitMs(60000)));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
  }

  CorvanaAtelier window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, llog_testing::WaitLimitMs(5000)));
  const QStringList boxes = boxesDuring([&] { window.importPaths({}, {folder}); });
  ASSERT_EQ(boxes.size(), 1) << boxes.join(" | ").toStdString();
  for (const QString& name : others)
    EXPECT_TRUE(boxes.first().contains(name + ": not a type this program opens")) << boxes.first().toStdString();
  for (const QString& name : sounds)
    EXPECT_TRUE(boxes.first().contains(name + ": the file holds no video")) << boxes.first().toStdString();
  EXPECT_TRUE(boxes.first().contains("odd_sound.mov: the sound is in a codec that cannot be decoded (qqqq)"))
      << boxes.first().toStdString();
  EXPECT_FALSE(boxes.first().contains("notes.txt")) << boxes.first().toStdString();
  EXPECT_FALSE(boxes.first().contains("phone.mov")) << boxes.first().toStdString();
  QTRY_COMPARE_WITH_TIMEOUT(window.footageListPanel()->treeList()->topLevelItemCount(), 1,
                            llog_testing::WaitLimitMs(30000));
  EXPECT_TRUE(window.footageListPanel()->containsFile(mov));
  QDir(folder).removeRecursively();
}

// A clip whose movie box every export refuses (its sound track's time
// scale 0x80000000, which FFmpeg cannot take) is refused by the window's
// import in its box with that cause, beside a whole clip that is listed.
TEST(FolderImportTest, AMovieBoxEveryExportRefusesIsNamedWithItsCause) {
  if (!haveDisplay()) GTEST_SKIP() << "no X display for the window";
  const QString folder = importFolder("movie_box_folder");
  const QString whole = folder + "/whole.mp4", made = folder + "/made.mp4.made", bad = folder + "/bad_scale.mp4";
  QProcess ffmpeg;
  for (const QString& out : {whole, made}) {
    ffmpeg.start("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30",
                            "-f", "lavfi", "-i", "sine=frequency=440", "-t", "1", "-c:v", "libx264", "-pix_fmt",
                            "yuv420p", "-c:a", "aac", "-f", "mp4", out});
    ASSERT_TRUE(ffmpeg.waitForFinished(llog_testing::WaitLimitMs(60000)));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
  }
  QProcess damage;
  damage.start("/usr/bin/python3", {DAMAGE_MEDIA, "sound-scale-2^31", made, bad});
  ASSERT_TRUE(damage.waitForFinished(llog_testing::WaitLimitMs(60000)));
  ASSERT_EQ(damage.exitCode(), 0) << damage.readAllStandardError().toStdString();
  ASSERT_TRUE(QFile::remove(made));

  CorvanaAtelier window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, llog_testing::WaitLimitMs(5000)));
  const QStringList boxes = boxesDuring([&] { window.importPaths({}, {folder}); });
  ASSERT_EQ(boxes.size(), 1) << boxes.join(" | ").toStdString();
  EXPECT_TRUE(boxes.first().contains("bad_scale.mp4: the file's index cannot be read as its media: the time scale "
                                     "2147483648 of its sound track"))
      << boxes.first().toStdString();
  EXPECT_FALSE(boxes.first().contains("whole.mp4")) << boxes.first().toStdString();
  QTRY_COMPARE_WITH_TIMEOUT(window.footageListPanel()->treeList()->topLevelItemCount(), 1,
                            llog_testing::WaitLimitMs(30000));
  EXPECT_TRUE(window.footageListPanel()->containsFile(whole));
  EXPECT_FALSE(window.footageListPanel()->containsFile(bad));
  QDir(folder).removeRecursively();
}

// A video whose "description" tag reads as a first-generation offset text
// claiming more lenses than the text holds, imported in the window with a
// whole clip: both listed (the tag is no offset), no box, no footage lost
// without a word.
TEST(LoaderRefusalTest, AHostileDescriptionLeavesTheOtherFilesListed) {
  if (!haveDisplay()) GTEST_SKIP() << "no X display for the window";
  const QString folder = importFolder("hostile_description");
  const QString whole = folder + "/whole.mp4", hostile = folder + "/hostile.mp4";
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x160:rate=30", "-t",
                          "1", "-c:v", "libx264", "-pix_fmt", "yuv420p", whole});
  ASSERT_TRUE(ffmpeg.waitForFinished(llog_testing::WaitLimitMs(60000)));
  ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
  ffmpeg.start("ffmpeg", {"-nostdin", "-v", "error", "-y", "-i", whole, "-c", "copy", "-metadata",
                          "description=1537228672809129302_1", hostile});
  ASSERT_TRUE(ffmpeg.waitForFinished(llog_testing::WaitLimitMs(60000)));
  ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();

  CorvanaAtelier window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, llog_testing::WaitLimitMs(5000)));
  const QStringList boxes = boxesDuring([&] { window.importPaths({hostile, whole}, {}); });
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();
  QTRY_COMPARE_WITH_TIMEOUT(window.footageListPanel()->treeList()->topLevelItemCount(), 2,
                            llog_testing::WaitLimitMs(30000));
  EXPECT_TRUE(window.footageListPanel()->containsFile(whole));
  EXPECT_TRUE(window.footageListPanel()->containsFile(hostile));
  QDir(folder).removeRecursively();
}

// A destination folder that is there but may not be written gets its own
// cause, not "failed to create", and so does a file of the folder's name; a
// folder that is writable passes.
TEST(ExportDestinationTest, AnUnwritableFolderIsToldAsSuch) {
  if (!haveDisplay()) GTEST_SKIP() << "no X display for the dialogs";
  ASSERT_TRUE(testing::dropPermissionOverride());
  const QString folder = QDir(atelier::testing::testHome()).filePath("read_only_destination");
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
  QWidget dialog;
  bool passed = true;
  const QStringList boxes = boxesDuring([&] {
    passed = export_dialog::ensureDestinationFolder(&dialog, folder, "Failed to create destination folder");
  });
  EXPECT_FALSE(passed);
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes.first().startsWith("The destination folder is not writable")) << boxes.first().toStdString();
  // A folder that cannot be made at all keeps the dialog's own text.
  const QStringList missing = boxesDuring([&] {
    passed = export_dialog::ensureDestinationFolder(&dialog, folder + "/inner", "Failed to create destination folder");
  });
  EXPECT_FALSE(passed);
  ASSERT_EQ(missing.size(), 1);
  EXPECT_EQ(missing.first(), "Failed to create destination folder");
  ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  EXPECT_TRUE(boxesDuring([&] { passed = export_dialog::ensureDestinationFolder(&dialog, folder, "x"); }).isEmpty());
  EXPECT_TRUE(passed);
  // A file named as the folder is told as a file, with its path.
  const QString file = QDir(folder).filePath("a_file");
  {
    QFile made(file);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
  }
  const QStringList named = boxesDuring([&] {
    passed = export_dialog::ensureDestinationFolder(&dialog, file, "Failed to create destination folder");
  });
  EXPECT_FALSE(passed);
  ASSERT_EQ(named.size(), 1);
  EXPECT_EQ(named.first(), "The destination is a file, not a folder:\n" + QDir::toNativeSeparators(file) +
                               "\nplease choose a folder.");
}

// The check itself on files of the right kind: a JPEG that decodes whole,
// an ISO media file, a camera video that is a motion-JPEG stream (a static
// time-lapse) and a TIFF-headed DNG pass; a photo cut short does not.
TEST(FootageCheckTest, FilesOfTheirKindPass) {
  const QDir home(atelier::testing::testHome());
  QByteArray jpeg;
  {
    QImage picture(64, 32, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QBuffer buffer(&jpeg);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "JPG"));
  }
  struct Case {
    const char* name;
    QByteArray head;
  } cases[] = {{"a.jpg", jpeg},
               {"a.mp4", QByteArray("\0\0\0\x18" "ftypisom", 12)},
               {"VID_20240606_101014_00_014.corv", QByteArray("\xFF\xD8\xFF\xFErest", 8)}};
  for (const Case& c : cases) {
    const QString path = home.filePath(c.name);
    ASSERT_TRUE(atelier::testing::writeFile(path, c.head));
    EXPECT_EQ(util::footageFileProblem(path), util::FootageProblem::kNone) << c.name;
  }
  EXPECT_EQ(util::footageFileProblem(home.filePath("missing.mp4")), util::FootageProblem::kMissing);
  ASSERT_TRUE(atelier::testing::writeFile(home.filePath("notes.txt"), "text"));
  EXPECT_EQ(util::footageFileProblem(home.filePath("notes.txt")), util::FootageProblem::kNotOpenedType);
  ASSERT_TRUE(atelier::testing::writeFile(home.filePath("cut.jpg"), jpeg.left(jpeg.size() / 2)));
  EXPECT_EQ(util::footageFileProblem(home.filePath("cut.jpg")), util::FootageProblem::kPictureNotWhole);
  // A DNG is read as its reader reads it: a TIFF head alone holds no raw,
  // and the refusal carries the reader's cause.
  ASSERT_TRUE(atelier::testing::writeFile(home.filePath("head.dng"), QByteArray("II*\0rest", 8)));
  QString detail;
  EXPECT_EQ(util::footageFileProblem(home.filePath("head.dng"), &detail), util::FootageProblem::kPictureNotWhole);
  EXPECT_FALSE(detail.isEmpty());
}

}  // namespace
}  // namespace atelier
