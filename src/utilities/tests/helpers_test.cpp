// The application helpers on files made at test time (ffmpeg and our sample
// writer), checked against ffprobe, ffmpeg's own decoding and xmllint; the
// validators, the export defaults and the render set-up as tables.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <opencv2/imgcodecs.hpp>

#include "LensOffset/OffsetConversions.h"
#include "RenderModel/RenderModelType.h"
#include "Source/RenderOffset.h"
#include "Source/Source.h"
#include "Source/VideoAsset.h"
#include "synthcam/synth_camera.h"
#include "Source/ExtraInfoAsset.h"
#include "atelier_testing/test_support.h"
#include "hostile_camera_photos.h"
#include "knifebase/Process.h"
#include "llog_testing/scratch_folder.h"
#include "llog_testing/wait_limit.h"
#include "meta_data/metadata_cache.h"
#include "meta_data/corva_metadata.h"
#include "models/workspace_settings.h"
#include "sample_writer.h"
#include "utilities/helpers.h"
#include "utilities/path_resolver.h"
#include "utilities/validators.h"

namespace atelier::util {
namespace {

namespace fs = std::filesystem;

// The tests of this fixture share one folder, made before the first of them and removed after the
// last, so files of one test are still there for the next. A new test needs file names of its own;
// the lens pairs differ in the date and the number in their names for this reason.
class HelperFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps two runs of the program on one machine out of each other's files.
    dir_ = (fs::temp_directory_path() / ("atelier_helpers_" + std::to_string(getpid()))).string();
    fs::create_directories(dir_);
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  static std::string Path(const std::string& name) { return dir_ + "/" + name; }
  static QString QPath(const std::string& name) { return QString::fromStdString(Path(name)); }

  // Asks ffprobe for one field of the container's "format" section. The output options drop the
  // section wrapper and the key, so the text is the bare value and callers can hand it to
  // std::stod or std::stoll. A failed run is recorded here but does not stop the caller.
  static std::string Probe(const std::string& entry, const std::string& path) {
    bool ok = false;
    const std::string out = atelier::testing::runTool(
        {"ffprobe", "-v", "error", "-show_entries", "format=" + entry, "-of", "default=nw=1:nk=1", path}, ok);
    EXPECT_TRUE(ok) << path;
    return out;
  }
  // One camera lens pair of the Heron2 (one square lens image per file).
  static void LensPair(const std::string& first, const std::string& second, int seconds0, int seconds1) {
    // An ASSERT in this helper returns from the helper alone: if the first file can't be made, the
    // second isn't tried, while the calling test carries on and meets the missing file in its own
    // checks.
    for (const auto& [path, seconds] : {std::pair{first, seconds0}, std::pair{second, seconds1}}) {
      corv_sample::SampleOptions o;
      o.single_lens = true;
      o.camera = "Corvana Heron2";
      // A lens image of 160 x 160, so a pair put side by side is 320 x 160, the size the snapshot
      // test expects.
      o.lens_size = 160;
      o.seconds = seconds;
      std::string error;
      ASSERT_EQ(corv_sample::MakeVideo(path, o, error), 0) << error;
    }
  }
  // ffmpeg's decoding of the first frame as BGR.
  static cv::Mat FfmpegFrame(const std::string& path, int width, int height) {
    const std::string raw = path + ".bgr";
    bool ok = false;
    atelier::testing::runTool({"ffmpeg", "-v", "error", "-y", "-ss", "0", "-i", path, "-frames:v", "1", "-pix_fmt",
                               "bgr24", "-f", "rawvideo", raw},
                              ok);
    EXPECT_TRUE(ok);
    std::ifstream in(raw, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // For a 160 x 160 frame the file must hold 160 * 160 * 3 = 76800 bytes. Any other length, an
    // absent file included, gives an empty image, which callers have to check before comparing.
    if (bytes.size() != static_cast<size_t>(width * height * 3)) return cv::Mat();
    // The cv::Mat built here merely points into the vector, which is gone when the function
    // returns; clone() gives the result pixels of its own.
    return cv::Mat(height, width, CV_8UC3, bytes.data()).clone();
  }

  static std::string dir_;
};
std::string HelperFiles::dir_;

TEST(Validators, NamesAndFoldersAsTheDialogsTakeThem) {
  struct NameCase {
    int kind;
    const char* text;
    bool acceptable;
  };
  // Kind 0 takes .jpg and .dng, kind 1 takes .mp4 and .mov, in lower case and with the dot. Kind 7
  // stands for a kind with no list of extensions: a name with no extension passes.
  const NameCase names[] = {{0, "photo.jpg", true},  {0, "photo.dng", true},  {0, "photo.JPG", false},
                            {0, "photo.png", false}, {0, "photojpg", false},  {1, "clip.mp4", true},
                            {1, "clip.mov", true},   {1, "clip.MP4", false},  {1, "clip.jpg", false},
                            {7, "anything", true}};
  for (const NameCase& c : names) {
    FileNameValidator validator(c.kind, "restored");
    QString text = c.text;
    int pos = 0;
    // Comparing with Acceptable folds Intermediate and Invalid together, so the table does not say
    // which of the two a refused name gets.
    EXPECT_EQ(validator.validate(text, pos) == QValidator::Acceptable, c.acceptable) << c.kind << " " << c.text;
  }
  // A folder has to start with exactly one slash and have something after it. Spaces, dots,
  // accents, other scripts and a trailing slash pass; a backslash or a tab anywhere refuses the
  // path.
  const std::pair<const char*, bool> folders[] = {
      {"/home/user/exports", true}, {"/exports/clip_1", true}, {"/導出/片段", true},  {"/", false},
      {"/my exports", true},        {"/exports/", true},       {"/a-b", true},      {"/a.b", true},
      {"/Vidéos d'été", true},      {"exports", false},        {"\\exports", false}, {"/a\\b", false},
      {"//exports", false},         {"/a\tb", false}};
  for (const auto& [text, acceptable] : folders) {
    FilePathValidator validator("/restored");
    QString input = QString::fromUtf8(text);
    int pos = 0;
    EXPECT_EQ(validator.validate(input, pos) == QValidator::Acceptable, acceptable) << text;
  }
  FileNameValidator names0(0, "before.jpg");
  QString bad = "photo.png";
  names0.fixup(bad);
  EXPECT_EQ(bad, "before.jpg");
  names0.setRestoreText("after.jpg");
  // The text is now "before.jpg", a name that kind 0 accepts, and it is still replaced: fixup puts
  // in the current restore text without looking at whether the input was acceptable.
  names0.fixup(bad);
  EXPECT_EQ(bad, "after.jpg");
  FilePathValidator folder("/before");
  bad = "my exports";
  folder.fixup(bad);
  EXPECT_EQ(bad, "/before");
}

TEST(HelperTables, VersionsBitRatesAndAlignedSizes) {
  // The code is major << 24 | minor << 16 | patch, so codes compare as versions do: 3.10.2 lies
  // above 3.4.0, where a comparison of the texts would put it below. An empty or unreadable part
  // counts as 0 ("3..4" is 3, 0, 4), a fourth part is dropped, and a text with fewer than two
  // parts gives 0.
  const std::pair<const char*, int> versions[] = {
      {"3.4.0", (3 << 24) | (4 << 16)}, {"3.10.2", (3 << 24) | (10 << 16) | 2}, {"3.4", (3 << 24) | (4 << 16)},
      {"3..4", (3 << 24) | 4},          {"3.4.0.7", (3 << 24) | (4 << 16)},      {"", 0},
      {"3", 0},                         {"x.5.1", (5 << 16) | 1}};
  for (const auto& [text, code] : versions) EXPECT_EQ(Helpers::parseVersion(text), code) << text;
  const int current = Helpers::parseVersion("3.5.1");
  EXPECT_GT(Helpers::parseVersion("3.5.2"), current);
  EXPECT_EQ(Helpers::parseVersion("3.5.1.9"), current);
  EXPECT_GT(Helpers::parseVersion("3.6"), current);
  EXPECT_LT(Helpers::parseVersion("x.5.1"), current);

  struct Rate {
    int w, h;
    float fps;
    bool h265, reframed;
    int mbps;
  };
  // The first two rows differ in the codec alone: the same 1920 x 1080 at 30 frames per second
  // needs 38 Mbit/s in H.264 and 25 in H.265.
  for (const Rate& r : {Rate{1920, 1080, 30, false, false, 38}, Rate{1920, 1080, 30, true, false, 25},
                        Rate{3840, 1920, 30, false, false, 90}, Rate{5760, 2880, 30, true, false, 135},
                        Rate{3840, 1080, 30, false, false, 75}, Rate{1920, 1080, 60, false, true, 150}})
    EXPECT_EQ(Helpers::recommendedBitrate(r.w, r.h, r.fps, r.h265, r.reframed), r.mbps) << r.w << "x" << r.h;

  struct Align {
    QSize in;
    std::pair<int, int> ratio;
    QSize out;
  };
  // A width that is already a multiple of 16 keeps the size as given, even off the ratio: 1920 =
  // 120 * 16, so 1920 x 1000 stays. Otherwise the width goes down to a multiple and the height
  // follows from the ratio, not from the input: 1930 becomes 1920 and 1920 * 9 / 16 = 1080; 1000 x
  // 10 at 1:1 becomes 992 x 992. A size too small to align comes back as 0 x 0.
  for (const Align& a : {Align{{1920, 1000}, {16, 9}, {1920, 1000}}, Align{{1930, 1000}, {16, 9}, {1920, 1080}},
                         Align{{20, 10}, {16, 9}, {0, 0}}, Align{{1000, 10}, {1, 1}, {992, 992}}})
    EXPECT_EQ(Helpers::alignSizeToAspect(a.in, 16, a.ratio), a.out) << a.in.width();

  EXPECT_EQ(Helpers::audioDenoiseWeights(1), std::make_pair(0.9f, 2.0f));
  EXPECT_EQ(Helpers::audioDenoiseWeights(2), std::make_pair(0.1f, 5.0f));
  EXPECT_EQ(Helpers::audioDenoiseWeights(5), std::make_pair(0.0f, 0.0f));
  // Two separators in a row give an empty piece between them, but a separator at the end adds none
  // after it.
  EXPECT_EQ(Helpers::split("a b  c ", ' '), (std::vector<std::string>{"a", "b", "", "c"}));
  EXPECT_TRUE(Helpers::split("", ' ').empty());
  // 32 hexadecimal digits and 4 hyphens: the identifier comes without the braces that QUuid puts
  // round its default text form.
  EXPECT_EQ(Helpers::createUuid().size(), 36);
}

TEST(HelperTables, RenderSetUp) {
  using orxrender::RenderModelType;
  {  // A plane is left as it is.
    // The switches are all on here, so the model type alone accounts for nothing being set. The
    // acceleration flags stay at 15, where the stitched sphere below ends up with 0.
    RenderModelType type(RenderModelType::PLANE);
    Helpers::setupDynamicStitching(type, true, 1, true, true, true, true);
    EXPECT_EQ(type.GetDynamicStitchType(), 0);
    EXPECT_FALSE(type.GetDynamicVertex());
    EXPECT_EQ(type.GetHwaccelFlags(), 15);
  }
  {  // Dynamic stitching of an exported video in the waterproof case.
    RenderModelType type(RenderModelType::SPHERE_STITCHING);
    Helpers::setupDynamicStitching(type, true, 1, true, false, true, true);
    EXPECT_TRUE(type.GetDynamicVertex());
    EXPECT_EQ(type.GetDynamicStitchType(), 2);
    EXPECT_EQ(type.GetHwaccelFlags(), 0);
    EXPECT_TRUE(type.GetDroneFlag());
    EXPECT_EQ(type.GetAccuracyLevel(), 1);
    EXPECT_TRUE(type.GetColorAdjust());
    // 0.06981317 radians are 4 degrees.
    EXPECT_FLOAT_EQ(type.GetDynamicStitchBlendAngle(), 0.06981317f);
  }
  {  // Image fusion only, a photo in the preview, diving case: no colour change.
    RenderModelType type(RenderModelType::PLANE_STITCHING);
    Helpers::setupDynamicStitching(type, false, 3, false, true, false, false);
    EXPECT_EQ(type.GetDynamicStitchType(), 3);
    EXPECT_TRUE(type.GetImageFusion());
    EXPECT_FALSE(type.GetDynamicVertex());
    EXPECT_EQ(type.GetAccuracyLevel(), 0);
    EXPECT_FALSE(type.GetColorAdjust());
  }
  {  // Everything off: type 0, nothing else, whatever the accessory.
    // The call differs from the second block in two switches, now off, and keeps the accessory and
    // the last two arguments. The colour adjustment and the accuracy level seen there therefore do
    // not follow from the accessory alone.
    RenderModelType type(RenderModelType::SPHERE_STITCHING);
    Helpers::setupDynamicStitching(type, false, 1, false, false, true, true);
    EXPECT_EQ(type.GetDynamicStitchType(), 0);
    EXPECT_FALSE(type.GetColorAdjust());
    EXPECT_EQ(type.GetAccuracyLevel(), 0);
  }
  // The tangent of the half angle scales with the picture's side, not the angle itself: tan(45
  // degrees) * 9 / 16 = 0.5625, whose arc tangent doubled is about 58.7 degrees. Scaling the angle
  // directly would give 50.6.
  const float vertical = Helpers::convertFov(static_cast<float>(M_PI / 2), {16, 9});
  EXPECT_NEAR(vertical * 180 / M_PI, 2 * std::atan(9.0 / 16) * 180 / M_PI, 1e-4);
  EXPECT_NEAR(vertical * 180 / M_PI, 58.7, 0.05);
  // Going back to the horizontal angle must return the 90 degrees started from, which ties the two
  // conversions together.
  EXPECT_NEAR(Helpers::convertFovToHorizontal(vertical, {16, 9}), M_PI / 2, 1e-6);
  // The same rule applied to rows: 1272 rows in place of 1080 widen an angle of 1.0 radian to
  // about 1.14. The fixed numbers hold for an input of 1920 x 1080.
  EXPECT_NEAR(Helpers::widenFovForExtraRows(1.0, 1920, 1080), 2 * std::atan(std::tan(0.5) * 1272 / 1080), 1e-12);
  EXPECT_EQ(Helpers::stereoLayoutNames(false).keys(), (QList<int>{1, 2}));
  EXPECT_EQ(Helpers::stereoLayoutNames(true).keys(), (QList<int>{1, 2, 4, 8, 16, 32}));
  EXPECT_EQ(Helpers::stereoLayoutNames(true).value(16), "VR360 3D(LR)");
  QComboBox combo;
  // The old entry shows that filling replaces the list: the count below is 3, not 4.
  combo.addItem("old");
  Helpers::fillEncoderComboBox(&combo);
  // A null box is accepted and must leave the program running; the box filled before it keeps its
  // entries.
  Helpers::fillEncoderComboBox(nullptr);
  ASSERT_EQ(combo.count(), 3);
  // The item data is what code reads back as the encoder's number, and it equals the row, so
  // reordering the entries would change both together.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(combo.itemData(i).toInt(), i);
  EXPECT_EQ(combo.itemText(0), "H.264");
  EXPECT_EQ(combo.itemText(1), "H.265");
  EXPECT_EQ(combo.itemText(2), "ProRes 422");
}

// The language and version settings as the shell reads them.
TEST(HelperTables, LanguageAndSettingsVersion) {
  // The settings are one object for the whole process, so what is set here stays visible to the
  // tests that run later.
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  // The spelling decides: "zh" and the forms with an underscore count as Chinese, the form with a
  // hyphen does not.
  for (const auto& [language, chinese] : {std::pair{"zh", true}, std::pair{"zh_CN", true}, std::pair{"zh_TW", true},
                                          std::pair{"zh-CN", false}, std::pair{"en", false}}) {
    settings.setLanguage(language);
    EXPECT_EQ(Helpers::isChineseLanguage(), chinese) << language;
  }
  // No translation files beside the test program: the application's
  // catalogue built into the resources stands in; Qt's is reported missing.
  settings.setLanguage("zh-CN");
  {
    // The braces end this capture before the second one further down starts, so the two never
    // overlap and the messages of one language are not looked for in the other's log.
    atelier::testing::LogCapture log;
    Helpers::loadLanguageFile();
    const std::string text = log.text();
    EXPECT_NE(text.find("UI language: zh-CN"), std::string::npos) << text;
    EXPECT_EQ(text.find("Application translation file can't be installed: "), std::string::npos) << text;
    EXPECT_NE(text.find("Qt translation file can't be installed: "), std::string::npos) << text;
  }
  // A language with no catalogue anywhere: both are reported.
  settings.setLanguage("xx");
  atelier::testing::LogCapture log;
  Helpers::loadLanguageFile();
  const std::string text = log.text();
  EXPECT_NE(text.find("Application translation file can't be installed: "), std::string::npos) << text;
  EXPECT_NE(text.find("atelier_xx.qm"), std::string::npos) << text;
  EXPECT_NE(text.find("Qt translation file can't be installed: "), std::string::npos) << text;
  // English again for the tests after this one (its catalogue covers the
  // texts the others translate).
  settings.setLanguage("en");
  Helpers::loadLanguageFile();
  // The bound is strict, 3.4.0 itself is not before 3.4.0, and a version without a patch number is
  // compared as if it ended in 0.
  for (const auto& [version, before] : {std::pair{"3.0.0", true}, std::pair{"3.3.9", true},
                                        std::pair{"3.4.0", false}, std::pair{"3.5", false}}) {
    settings.setVersion(version);
    EXPECT_EQ(Helpers::isSettingsVersionBefore340(), before) << version;
  }
  const QFont font;
  EXPECT_EQ(Helpers::elideText("", font, 10), "");
  EXPECT_EQ(Helpers::elideText("short", font, 10000), "short");
  const QString elided = Helpers::elideText("a rather long footage name that cannot fit.mp4", font, 60);
  EXPECT_NE(elided, "a rather long footage name that cannot fit.mp4");
  // U+2026 is the ellipsis character. Its presence is checked and not its place, because where the
  // text is cut depends on the fonts of the machine.
  EXPECT_TRUE(elided.contains(QChar(0x2026))) << elided.toStdString();
  EXPECT_TRUE(Helpers::eventCachePath().endsWith("/cache.db"));
  const QString now = QString::fromStdString(Helpers::currentDateTimeText());
  // Parsing the text back with the expected pattern checks the format without depending on the
  // moment the test runs.
  EXPECT_TRUE(QDateTime::fromString(now, "yyyy-MM-dd HH:mm:ss").isValid()) << now.toStdString();
}

// Duration, size and bit rate of a plain MP4 against ffprobe; a lens pair of
// unequal length reports the shorter duration and twice the first file's bit
// rate; the media data of a camera file ends where its trailer begins.
TEST_F(HelperFiles, FootageFactsAgreeWithFfprobe) {
  const std::string mp4 = Path("plain.mp4");
  bool ok = false;
  atelier::testing::runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30",
                             "-t", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p", mp4},
                            ok);
  ASSERT_TRUE(ok);
  // At 30 frames per second one frame lasts 33.3 ms, so 40 ms allows a difference of one frame but
  // not of two.
  EXPECT_NEAR(Helpers::getVideoDurationMs(QString::fromStdString(mp4)), std::stod(Probe("duration", mp4)) * 1000, 40);
  EXPECT_FLOAT_EQ(Helpers::fileSizeInMB(QString::fromStdString(mp4)),
                  static_cast<float>(std::stod(Probe("size", mp4)) / 1024 / 1024));
  EXPECT_EQ(Helpers::getFileBitrate(QString::fromStdString(mp4)), std::stoll(Probe("bit_rate", mp4)));
  // 0 is the answer for this video; further down 1001 is the answer for a photo name.
  EXPECT_EQ(Helpers::getSubMediaType(QString::fromStdString(mp4)), 0);

  // The two names differ in the _00_ and _10_ field alone. That is how the resolver finds the
  // second lens file when it is given the first, and the check of two resolved names below makes
  // sure the later ones really work on a pair.
  const std::string first = Path("VID_20240101_101010_00_001.corv");
  const std::string second = Path("VID_20240101_101010_10_001.corv");
  LensPair(first, second, 2, 1);
  const QString key = QString::fromStdString(first);
  ASSERT_EQ(PathResolver::resolveInputFileNames(key).size(), 2);
  EXPECT_NEAR(Helpers::getVideoDurationMs(key), std::stod(Probe("duration", second)) * 1000, 40);
  // The files last 2 s and 1 s, so the limit is about 1500 ms: a duration taken from the first
  // file would fail here.
  EXPECT_LT(Helpers::getVideoDurationMs(key), std::stod(Probe("duration", first)) * 1000 - 500);
  // The second file's own rate does not enter the result; the first file's is doubled.
  EXPECT_EQ(Helpers::getFileBitrate(key), 2 * std::stoll(Probe("bit_rate", first)));

  const auto metadata = MetadataCache::instance().getMetadata(key, false);
  const auto* extra = metadata->GetAsset()->GetExtraInfoAsset();
  ASSERT_NE(extra, nullptr);
  EXPECT_GT(extra->GetTrailerSize(), 0);
  // The extra information sits at the end of the camera file, so the file's length less the
  // trailer's size is the media data. The trailer was checked to be larger than 0 first, otherwise
  // the plain file size would pass as well.
  EXPECT_EQ(Helpers::getMediaDataSize(metadata),
            static_cast<int64_t>(fs::file_size(first)) - extra->GetTrailerSize());
  EXPECT_EQ(Helpers::getMediaDataSize(nullptr), 0);
  EXPECT_EQ(Helpers::getVideoDurationMs(""), 0);
  EXPECT_EQ(Helpers::getFileBitrate(QPath("missing.mp4")), 0);
  // Neither this file nor the one with the empty name exists, so the answer can't come from
  // content.
  EXPECT_EQ(Helpers::getSubMediaType(QPath("missing.jpg")), 1001);
  EXPECT_EQ(Helpers::getSubMediaType(""), 1001);

  // A folder counts only its JPEG and DNG files.
  const std::string folder = Path("photos");
  fs::create_directories(folder);
  cv::imwrite(folder + "/a.jpg", cv::Mat(40, 60, CV_8UC3, cv::Scalar(10, 200, 30)));
  fs::copy_file(mp4, folder + "/clip.mp4");
  // The DNG is a copy of the JPEG under another extension, so the extension decides what is
  // counted. The expected size is twice a.jpg; the clip copied beside them would push the sum over
  // it if it were counted.
  fs::copy_file(folder + "/a.jpg", folder + "/b.dng");
  EXPECT_FLOAT_EQ(Helpers::fileSizeInMB(QString::fromStdString(folder)),
                  static_cast<float>(2 * fs::file_size(folder + "/a.jpg")) / 1024 / 1024);
}

// A lens pair's snapshot is the first file's frame on the left and the
// second's on the right, each as ffmpeg decodes it; a stacked photo comes
// out side by side; what cannot be read leaves the image as it was.
TEST_F(HelperFiles, SnapshotsAreTheFramesFfmpegDecodes) {
  const std::string first = Path("VID_20240202_101010_00_002.corv");
  const std::string second = Path("VID_20240202_101010_10_002.corv");
  LensPair(first, second, 1, 1);
  const cv::Mat left = FfmpegFrame(first, 160, 160), right = FfmpegFrame(second, 160, 160);
  ASSERT_FALSE(left.empty());
  ASSERT_FALSE(right.empty());
  cv::Mat expected;
  cv::hconcat(left, right, expected);
  cv::Mat image;
  Helpers::getSnapshot(QString::fromStdString(first), image, 0);
  ASSERT_EQ(image.size(), cv::Size(320, 160));
  // NORM_INF is the largest difference in any channel of any pixel, so a single pixel more than 2
  // levels off fails, which an average would hide.
  EXPECT_LE(cv::norm(image, expected, cv::NORM_INF), 2.0);
  // One image comes back per time asked for, and the same time given twice gives two images.
  const std::vector<cv::Mat> list = Helpers::getSnapshotsForVideo(QString::fromStdString(first), {0, 0});
  ASSERT_EQ(list.size(), 2u);
  // These go through libyuv, which repeats chroma samples where swscale
  // interpolates them: one level more apart.
  for (const cv::Mat& m : list) EXPECT_LE(cv::norm(m, expected, cv::NORM_INF), 3.0);

  // A photo of two stacked lens images.
  cv::Mat stacked(80, 40, CV_8UC3);
  stacked.rowRange(0, 40).setTo(cv::Scalar(0, 0, 255));
  stacked.rowRange(40, 80).setTo(cv::Scalar(255, 0, 0));
  cv::imwrite(Path("stacked.jpg"), stacked, {cv::IMWRITE_JPEG_QUALITY, 100});
  cv::Mat photo;
  Helpers::getSnapshot(QPath("stacked.jpg"), photo, 0);
  ASSERT_EQ(photo.size(), cv::Size(80, 40));
  // The two points are the centres of the left and the right half, away from the seam where JPEG
  // blends the colours. Channel 2 is red, the former top; channel 0 is blue, the former bottom.
  EXPECT_GT(photo.at<cv::Vec3b>(20, 20)[2], 200);
  EXPECT_GT(photo.at<cv::Vec3b>(20, 60)[0], 200);

  // Filled with known values beforehand, so an image that was cleared or overwritten can be told
  // from one that was left alone.
  cv::Mat untouched(2, 2, CV_8UC3, cv::Scalar(1, 2, 3));
  Helpers::getSnapshot(QPath("missing.mp4"), untouched, 0);
  Helpers::getSnapshot(QPath("missing.jpg"), untouched, 0);
  EXPECT_EQ(untouched.at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));
  EXPECT_TRUE(Helpers::getSnapshotsForVideo(QPath("missing.mp4"), {0}).empty());
  // The photo is readable, as shown above, but the function for videos gives no image for it.
  EXPECT_TRUE(Helpers::getSnapshotsForVideo(QPath("stacked.jpg"), {0}).empty());
}

// A child run of this program: the snapshot of the photo COR_SNAPSHOT_PHOTO,
// "snapshot WxH" or "no snapshot" on standard output.
TEST(HelperSnapshotChild, DISABLED_SnapshotOfThePhoto) {
  const char* photo = std::getenv("COR_SNAPSHOT_PHOTO");
  ASSERT_NE(photo, nullptr);
  cv::Mat image;
  Helpers::getSnapshot(QString::fromLocal8Bit(photo), image, 0);
  // Having no image is not a failure here, so the child still exits with 0; the parent reads the
  // verdict from the text.
  if (image.empty()) std::printf("no snapshot\n");
  else std::printf("snapshot %dx%d\n", image.cols, image.rows);
}

// The hostile copies of a camera photo give no snapshot (the stitching
// optimiser's and the case detection's picture): each is refused and logged
// with the file and the cause within a few hundred MB, the child's peak
// measured; the whole progressive re-coding gives the photo's.
TEST(HelperSnapshots, HostilePhotosGiveNoSnapshotWithinAMemoryBound) {
  const std::string dir = llog_testing::ScratchTempDir();
  std::string error;
  const std::vector<jpeg_whole_testing::HostilePhoto> photos = hostile_photos::MakeCameraPhotoAndCopies(dir, error);
  ASSERT_FALSE(photos.empty()) << error;
  // The link is resolved in this process, since inside the command started below /proc/self/exe
  // would name the shell or env instead.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  constexpr long kPeakKib = 400 * 1024;
  for (const jpeg_whole_testing::HostilePhoto& hostile : photos) {
    SCOPED_TRACE(hostile.name);
    const std::string path = dir + "/" + hostile.name;
    // The shell joins standard error to standard output, so log lines and the printed result
    // arrive in one text. "$0" is "env" and "$@" the rest, and both exec and env replace the
    // running process, so the exit code and the peak belong to the test program and not to a
    // wrapper.
    const knife::ProcessResult r = knife::RunProcess(
        {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", "env", "COR_SNAPSHOT_PHOTO=" + path, self,
         "--gtest_also_run_disabled_tests", "--gtest_filter=HelperSnapshotChild.DISABLED_SnapshotOfThePhoto"},
        llog_testing::WaitLimitMs(60000));
    // A refused photo also ends in exit code 0; another code means that the child crashed, ran out
    // of time or failed its own check.
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_LT(r.peakKib, kPeakKib) << "peak " << r.peakKib / 1024 << " MiB";
    if (hostile.verdict == rir::JpegVerdict::kWhole) {
      EXPECT_NE(r.output.find("snapshot " + std::to_string(hostile_photos::kPhotoWidth) + "x" +
                              std::to_string(hostile_photos::kPhotoHeight)),
                std::string::npos)
          << r.output;
      continue;
    }
    // The line break matters: without it the log line checked next, which starts with the same
    // words, would satisfy this check too.
    EXPECT_NE(r.output.find("no snapshot\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("no snapshot of the photo: " + path + " "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(hostile.cause), std::string::npos) << r.output;
  }
}

// Lens files of other sizes make no composite (they would not fit it).
TEST_F(HelperFiles, UnequalLensFramesGiveNoComposite) {
  const std::string first = Path("VID_20240303_101010_00_003.corv");
  const std::string second = Path("VID_20240303_101010_10_003.corv");
  LensPair(first, second, 1, 1);
  corv_sample::SampleOptions o;
  o.single_lens = true;
  o.camera = "Corvana Heron2";
  o.lens_size = 96;
  std::string error;
  // Writes over the second file of the pair, so the frames are now 160 and 96 pixels high and
  // can't be joined row by row.
  ASSERT_EQ(corv_sample::MakeVideo(second, o, error), 0) << error;
  cv::Mat image(2, 2, CV_8UC3, cv::Scalar(1, 2, 3));
  Helpers::getSnapshot(QString::fromStdString(first), image, 0);
  // The 2 x 2 image put in beforehand is still there; a composite would have changed its size.
  EXPECT_EQ(image.size(), cv::Size(2, 2));
  EXPECT_TRUE(Helpers::getSnapshotsForVideo(QString::fromStdString(first), {0}).empty());
}

// The reset writes accessory 100 into every readable project with a
// "preference" element and leaves everything else as it was.
TEST_F(HelperFiles, CaseResetMarksEveryProjectUndetermined) {
  const QString root = QPath("projects");
  // The reset takes no argument and finds the projects through this setting, so it has to be set
  // before the call.
  WorkspaceSettings::instance().setProjectLocation(root);
  QDir().mkpath(root + "/a");
  QDir().mkpath(root + "/b");
  QDir().mkpath(root + "/c");
  const QByteArray withPreference =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<project version=\"1.0.1\">\n    <preference>\n"
      "        <rendering accessory=\"1\" projection=\"64\"/>\n        <audio denoise_type=\"2\"/>\n"
      "    </preference>\n    <timeline aspect_ratio=\"7\"/>\n</project>\n";
  const QByteArray withoutPreference =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<project version=\"1.0.1\">\n  <timeline aspect_ratio=\"3\"/>\n"
      "</project>\n";
  // It breaks off after the element the reset looks for, so being unreadable is the one reason to
  // leave it alone.
  const QByteArray unreadable = "<project><preference><rendering accessory=\"1\">";
  ASSERT_TRUE(atelier::testing::writeFile(root + "/a/one.corprj", withPreference));
  ASSERT_TRUE(atelier::testing::writeFile(root + "/b/two.corprj", withoutPreference));
  ASSERT_TRUE(atelier::testing::writeFile(root + "/c/three.corprj", unreadable));
  // The same bytes as one.corprj under another extension: a reset that went by content would
  // change this file.
  ASSERT_TRUE(atelier::testing::writeFile(root + "/a/notes.txt", withPreference));
  atelier::testing::LogCapture log;
  Helpers::resetCaseDetectionResults();
  // The message shows that the broken project was visited and reported, and the checks below that
  // the others were still handled.
  EXPECT_NE(log.text().find("reset detection results: failed to load"), std::string::npos) << log.text();
  // The rewritten project is compared by value, since saving may lay the XML out differently. The
  // files that must not change are compared byte for byte.
  atelier::testing::expectXml(root + "/a/one.corprj",
                              {{"string(/project/preference/rendering/@accessory)", "100"},
                               {"string(/project/preference/rendering/@projection)", "64"},
                               {"string(/project/preference/audio/@denoise_type)", "2"},
                               {"string(/project/timeline/@aspect_ratio)", "7"},
                               {"string(/project/@version)", "1.0.1"}});
  EXPECT_EQ(atelier::testing::readFile(root + "/b/two.corprj"), withoutPreference);
  EXPECT_EQ(atelier::testing::readFile(root + "/c/three.corprj"), unreadable);
  EXPECT_EQ(atelier::testing::readFile(root + "/a/notes.txt"), withPreference);
  // No temporary file may be left beside the project once it is saved.
  EXPECT_FALSE(QFileInfo::exists(root + "/a/one.corprj.tmp"));
}

// A Heron2 camera file whose frames synthcam renders through a given offset,
// with the bare offset in its trailer (1920 x 960, one frame).
constexpr char kBareOffset[] =
    "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_1920_960_528";

// Two offsets are at work: renderedThrough shapes the pixels, while the trailer carries
// kBareOffset whatever the frames show. The detection therefore has to find the case in the
// picture and can't read it from the file.
void CaseFootage(const std::string& path, const std::string& camera, const std::string& renderedThrough,
                 const std::string& dir) {
  synthcam::Options options;
  options.offset = renderedThrough;
  options.sceneWidth = 2048;
  std::string error;
  auto cam = synthcam::SynthCamera::Create(options, error);
  ASSERT_TRUE(cam) << error;
  fs::create_directories(dir);
  // The name has to match the pattern "frame_%04d.png" below, whose first number is 0000.
  ASSERT_TRUE(cv::imwrite(dir + "/frame_0000.png", cam->RenderFrame(0)));
  corv_sample::SampleOptions o;
  o.image_sequence = dir + "/frame_%04d.png";
  o.frames = 1;
  o.width = 1920;
  o.height = 960;
  o.camera = camera;
  o.offset = kBareOffset;
  ASSERT_EQ(corv_sample::MakeVideo(path, o, error), 0) << error;
}

// Frames made through the bare offset are bare (0), through the waterproof
// case's lens type in a case (1); another camera is never looked at (0).
TEST_F(HelperFiles, CaseDetectionPicksTheOffsetTheFramesWereMadeWith) {
  // The offset the renderer takes for the file, and its case variant.
  const std::string probe = Path("probe.corv");
  // The probe file is there to learn the offset in the form the renderer resolves it to from the
  // trailer, so that the frames below are made with the renderer's own values.
  CaseFootage(probe, "Corvana Heron2", kBareOffset, Path("probe_frames"));
  orxrender::VideoAsset asset(probe, orxrender::kNoNetworkId);
  ASSERT_TRUE(asset.Parse(orxrender::ExtraMetadata));
  const std::string resolved = orxrender::Source::ResolveRenderOffsetForAsset(&asset, ZedeVazurozaRer::ShellFlags());
  ASSERT_FALSE(resolved.empty());
  std::string waterproof;
  cor::ConvertOffsetToLensType(resolved, waterproof, 5);
  // If the conversion changed nothing, the bare and the cased footage would have the same frames
  // and the table below would prove nothing.
  ASSERT_NE(waterproof, resolved);
  struct Case {
    const char* name;
    const char* camera;
    std::string renderedThrough;
    int code;
  };
  // The last row has frames made through the case's offset as well, so only the camera's name can
  // make its answer 0.
  const Case cases[] = {{"bare.corv", "Corvana Heron2", resolved, 0},
                        {"cased.corv", "Corvana Heron2", waterproof, 1},
                        {"other.corv", "Corvana Heron", waterproof, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaseFootage(Path(c.name), c.camera, c.renderedThrough, Path(std::string(c.name) + "_frames"));
    EXPECT_EQ(Helpers::detectCaseType(QPath(c.name)), c.code);
  }
  // No name and a missing file give 0 too, so a caller can't tell "no case" from "nothing to look
  // at" by the code.
  EXPECT_EQ(Helpers::detectCaseType(""), 0);
  EXPECT_EQ(Helpers::detectCaseType(QPath("missing.corv")), 0);
}

}  // namespace
}  // namespace atelier::util
