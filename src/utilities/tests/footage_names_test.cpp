// The footage file-name rules on camera files made by our own sample writer:
// dual-lens pairs by camera model, frame shape, lens token and offset, plain
// MP4 files, short names, odd tokens, a damaged file, media types and the
// name tests.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "atelier_testing/test_support.h"
#include "sample_writer.h"
#include "utilities/path_resolver.h"

namespace atelier::util {
namespace {

using atelier::testing::LogCapture;
using atelier::testing::readFile;
using atelier::testing::writeFile;

// The one temporary directory serves the whole suite, so files made by one test are still there
// for the next. Give each made or copied file a name of its own, and keep the names that a test
// expects to be absent unused everywhere in the suite.
class FootageNamesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new QTemporaryDir;
    ASSERT_TRUE(dir_->isValid());
  }
  static void TearDownTestSuite() {
    delete dir_;
    // The pointer is static and outlives the directory, so it is cleared to keep a stale address
    // from staying behind.
    dir_ = nullptr;
  }

  // A one-second camera file of the given camera; square: one lens per file.
  static QString make(const QString& name, const char* camera, bool square, bool offset = true) {
    const QString path = dir_->filePath(name);
    corv_sample::SampleOptions o;
    o.lens_size = 64;
    o.camera = camera;
    o.single_lens = square;
    o.write_offset = offset;
    std::string error;
    // EXPECT is used because gtest's ASSERT macros return without a value and do not compile in a
    // function that returns a QString. After a failed write the path is therefore still returned,
    // and the caller's own checks fail as well.
    EXPECT_EQ(corv_sample::MakeVideo(path.toStdString(), o, error), 0) << error;
    return path;
  }
  // The copy keeps the content of the source, its camera, frame shape and offset, so a row built
  // this way differs from the source by name alone. QFile::copy refuses to overwrite, so a name
  // that is already taken fails here.
  static QString copyAs(const QString& from, const QString& name) {
    const QString path = dir_->filePath(name);
    EXPECT_TRUE(QFile::copy(from, path));
    return path;
  }
  // Builds a path only; no file is created, which lets a row name a partner that does not exist.
  static QString in(const QString& name) { return dir_->filePath(name); }

  static QTemporaryDir* dir_;
};

QTemporaryDir* FootageNamesTest::dir_ = nullptr;

// A name splits at its underscores into five parts, the fourth being the lens token. Its first
// digit picks the lens and its second the pair: 00 goes with 10, and 01 with 11. The list comes
// back in lens order, not input first: token 10 without an offset gives the 00 name and then the
// 10 name. The second pair depends on the model, as 01 expands for HeronR but stays single for
// Heron2.
TEST_F(FootageNamesTest, CameraFilesExpandIntoTheirLensPair) {
  const QString heron2 = make("VID_20210101_120000_00_001.corv", "Corvana Heron2", true);
  struct Row {
    const char* what;
    QString path;
    QStringList expected;
  } rows[] = {
      {"square Heron2, first lens", heron2, {heron2, in("VID_20210101_120000_10_001.corv")}},
      {"square Zephyr, first lens", make("VID_20210101_120000_00_002.corv", "Corvana ZEPHYR", true),
       {in("VID_20210101_120000_00_002.corv"), in("VID_20210101_120000_10_002.corv")}},
      {"square HeronR, first lens", make("VID_20210101_120000_00_003.corv", "Corvana HeronR", true),
       {in("VID_20210101_120000_00_003.corv"), in("VID_20210101_120000_10_003.corv")}},
      {"square HeronR, second pair", make("VID_20210101_120000_01_004.corv", "Corvana HeronR", true),
       {in("VID_20210101_120000_01_004.corv"), in("VID_20210101_120000_11_004.corv")}},
      {"square Heron2, second pair", copyAs(heron2, "VID_20210101_120000_01_005.corv"),
       {in("VID_20210101_120000_01_005.corv")}},
      {"side-by-side Heron2", make("VID_20210101_120000_00_006.corv", "Corvana Heron2", false),
       {in("VID_20210101_120000_00_006.corv")}},
      {"square Quill", make("VID_20210101_120000_00_007.corv", "Corvana Quill", true),
       {in("VID_20210101_120000_00_007.corv")}},
      {"token 10 with an offset", copyAs(heron2, "VID_20210101_120000_10_008.corv"),
       {in("VID_20210101_120000_10_008.corv")}},
      {"token 10 without an offset", make("VID_20210101_120000_10_009.corv", "Corvana Heron2", true, false),
       {in("VID_20210101_120000_00_009.corv"), in("VID_20210101_120000_10_009.corv")}},
      {"token 11 without an offset", make("VID_20210101_120000_11_010.corv", "Corvana HeronR", true, false),
       {in("VID_20210101_120000_01_010.corv"), in("VID_20210101_120000_11_010.corv")}},
      {"token AB", copyAs(heron2, "VID_20210101_120000_AB_011.corv"), {in("VID_20210101_120000_AB_011.corv")}},
      {"token xx reads as 00", copyAs(heron2, "VID_20210101_120000_xx_012.corv"),
       {in("VID_20210101_120000_xx_012.corv"), in("VID_20210101_120000_10_012.corv")}},
      {"plain mp4", "/nowhere/VID_x_00_001.mp4", {"/nowhere/VID_x_00_001.mp4"}},
      {"plain mov", "/nowhere/VID_x_00_001.mov", {"/nowhere/VID_x_00_001.mov"}},
      {"fewer than five parts", "/nowhere/VID_00_001.corv", {"/nowhere/VID_00_001.corv"}},
      {"an image", "/nowhere/IMG_2021_1_00_001.corp", {"/nowhere/IMG_2021_1_00_001.corp"}},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(PathResolver::resolveInputFileNames(r.path), r.expected) << r.what;
    // Both calls must agree: a path counts as multi-file exactly when its list holds more than one
    // name, so a row needs no second expected value.
    EXPECT_EQ(PathResolver::isMultiFileFootage(r.path), r.expected.size() > 1) << r.what;
  }
  // The URL overload must match the path overload. This check and the one for the missing partner
  // use the first row by index, so the square Heron2 row has to stay at the top.
  EXPECT_EQ(PathResolver::resolveInputFileNames(QUrl::fromLocalFile(heron2)), rows[0].expected);
  EXPECT_TRUE(PathResolver::resolveInputFileNames(QUrl()).isEmpty());
  // The partner is named, not looked for; the import filter tests the list.
  EXPECT_FALSE(PathResolver::allFilesExist(rows[0].expected));
  // Both files were written while the table was being built, the second by the Zephyr row, so this
  // line depends on that row.
  EXPECT_TRUE(PathResolver::allFilesExist({heron2, in("VID_20210101_120000_00_002.corv")}));
  // An empty list counts as not existing, rather than passing because nothing in it is missing.
  EXPECT_FALSE(PathResolver::allFilesExist({}));
}

TEST_F(FootageNamesTest, DamagedCameraFileGivesNoFilesAndAnErrorLine) {
  const QString whole = make("VID_20210101_130000_00_001.corv", "Corvana Heron2", true);
  const QByteArray bytes = readFile(whole);
  // Guards the cut below: with more than 1000 bytes, a third is at least 333, so the damaged file
  // is neither empty nor whole.
  ASSERT_GT(bytes.size(), 1000);
  const QString damaged = in("VID_20210101_130000_00_002.corv");
  ASSERT_TRUE(writeFile(damaged, bytes.left(bytes.size() / 3)));
  LogCapture capture;
  // The name has five parts and token 00, so by name alone it would expand. The unreadable content
  // gives an empty list, not the single input path that a plain MP4 gets.
  EXPECT_TRUE(PathResolver::resolveInputFileNames(damaged).isEmpty());
  EXPECT_NE(capture.text().find("The file maybe corrupted, please check the original file."), std::string::npos)
      << capture.text();
}

// The last extension decides the media type, in either case: VID_1.corv.corprj is a project file
// and IMG_1.jpg.bak is unknown.
TEST(FootageNameRules, MediaTypesAndNameTests) {
  struct Row {
    const char* path;
    int mediaType;
    // Stricter than the media type: MOV passes and Mov does not, though both are videos, while
    // corv passes in lower and upper case.
    bool dualLensVideoName;
  } rows[] = {
      {"/in/IMG_1.JPG", PathResolver::kImage, false},
      {"/in/IMG_1.jpeg", PathResolver::kImage, false},
      {"/in/IMG_1_00_1.corp", PathResolver::kImage, false},
      {"/in/IMG_1.Dng", PathResolver::kImage, false},
      {"/in/VID_1_00_1.MOV", PathResolver::kVideo, true},
      {"/in/VID_1_00_1.Mov", PathResolver::kVideo, false},
      {"/in/VID_1_10_1.corv", PathResolver::kVideo, true},
      {"/in/VID_1_10_1.CORV", PathResolver::kVideo, true},
      {"/in/VID_1_01_1.mp4", PathResolver::kVideo, false},
      {"/in/VID_1.mp4", PathResolver::kVideo, false},
      {"/in/VID_1.corv.corprj", PathResolver::kProjectFile, false},
      {"/in/VID_1.CORPRJ", PathResolver::kProjectFile, false},
      {"/in/notes.txt", PathResolver::kUnknown, false},
      {"/in/IMG_1.jpg.bak", PathResolver::kUnknown, false},
      {"", PathResolver::kUnknown, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(PathResolver::getFileMediaType(r.path), r.mediaType) << r.path;
    // Both predicates are derived from the media type column, so project and unknown rows must
    // fail the two of them.
    EXPECT_EQ(PathResolver::isVideoFile(r.path), r.mediaType == PathResolver::kVideo) << r.path;
    EXPECT_EQ(PathResolver::isImageFile(r.path), r.mediaType == PathResolver::kImage) << r.path;
    EXPECT_EQ(isDualLensVideoName(r.path), r.dualLensVideoName) << r.path;
  }
  // Token 10 becomes 00, and a name that already has 00 comes back unchanged.
  EXPECT_EQ(firstLensFileNameOf("/in/VID_1_10_001.corv"), "/in/VID_1_00_001.corv");
  EXPECT_EQ(firstLensFileNameOf("/in/VID_1_00_001.corv"), "/in/VID_1_00_001.corv");
  EXPECT_TRUE(isDngFile("/in/IMG.DNG"));
  EXPECT_FALSE(isDngFile(""));
  EXPECT_FALSE(isDngFile("/in/IMG.dng.jpg"));
  EXPECT_EQ(replaceExtension("/in/a.b/c.dng", "jpg"), "/in/a.b/c.jpg");
  // Without a dot there is no stem to keep, so the result is the new extension alone.
  EXPECT_EQ(replaceExtension("noext", "jpg"), "jpg");
}

// The upper-case LRV mark must be in the file name, not in a directory, though a prefix may
// precede it. Tokens 01 and 11 count and 00 does not, and a name lacking one of the date and time
// parts is refused.
TEST(FootageNameRules, LowResolutionProxies) {
  struct Row {
    const char* path;
    bool proxy;
  } rows[] = {
      {"/in/LRV_20210101_120000_01_001.mp4", true},
      {"/in/LRV_20210101_120000_11_001.mp4", true},
      {"/in/EGRET_LRV_20210101_120000_11_001.mp4", true},
      {"/in/LRV_20210101_120000_00_001.mp4", false},
      {"/in/LRV_20210101_01_001.mp4", false},
      {"/in/lrv_20210101_120000_01_001.mp4", false},
      {"/in/VID_20210101_120000_01_001.mp4", false},
      {"/LRV_in/VID_20210101_120000_01_001.mp4", false},
      {"", false},
  };
  for (const Row& r : rows) EXPECT_EQ(PathResolver::isLowResProxyVideo(r.path), r.proxy) << r.path;
}

TEST(FootageNameRules, DngCompanionsAndExistingFiles) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString d = dir.path();
  // A few bytes of text are enough, since the checks below turn on names and on which files exist,
  // not on image content.
  ASSERT_TRUE(writeFile(d + "/IMG_1.dng", "raw"));
  ASSERT_TRUE(writeFile(d + "/IMG_1.corp", "corp"));
  ASSERT_TRUE(writeFile(d + "/IMG_2.dng", "raw"));
  ASSERT_TRUE(writeFile(d + "/IMG_2.jpg", "jpg"));
  ASSERT_TRUE(writeFile(d + "/IMG_3.DNG", "raw"));
  EXPECT_EQ(PathResolver::getDngCompanionPhotoPath(d + "/IMG_1.dng"), d + "/IMG_1.corp");
  EXPECT_EQ(PathResolver::getDngCompanionPhotoPath(d + "/IMG_2.dng"), d + "/IMG_2.jpg");
  // No IMG_4 file exists, so the answer is a jpg name that is not on disk. The stem ends at the
  // first dot, which drops the .x as well.
  EXPECT_EQ(PathResolver::getDngCompanionPhotoPath(d + "/IMG_4.x.dng"), d + "/IMG_4.jpg");
  EXPECT_EQ(PathResolver::getDngCompanionPhotoPath(""), "");
  const std::string s = d.toStdString();
  EXPECT_EQ(companionJpgPath(s + "/IMG_2.dng"), s + "/IMG_2.jpg");
  // Unlike the lookup above, this one returns its input when no jpg lies beside it: IMG_1 has only
  // a corp file.
  EXPECT_EQ(companionJpgPath(s + "/IMG_1.dng"), s + "/IMG_1.dng");
  EXPECT_EQ(companionJpgPath(s + "/IMG_3.DNG"), s + "/IMG_3.DNG");
  EXPECT_EQ(companionJpgPath(s + "/IMG_2.jpg"), s + "/IMG_2.jpg");
  EXPECT_TRUE(isExistingFile(s + "/IMG_1.dng"));
  // A directory exists but is not a file.
  EXPECT_FALSE(isExistingFile(s));
  EXPECT_FALSE(isExistingFile(""));
  EXPECT_TRUE(PathResolver::isExistingNonJpegFile(d + "/IMG_1.dng"));
  // This file exists but is a JPEG, and the next one is no JPEG but is absent; each fails one half
  // of the condition.
  EXPECT_FALSE(PathResolver::isExistingNonJpegFile(d + "/IMG_2.jpg"));
  EXPECT_FALSE(PathResolver::isExistingNonJpegFile(d + "/IMG_9.dng"));
  EXPECT_FALSE(PathResolver::isExistingNonJpegFile(""));
}

}  // namespace
}  // namespace atelier::util
