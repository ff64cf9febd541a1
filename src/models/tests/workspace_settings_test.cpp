// The workspace settings store: defaults, the file as an independent INI
// reader sees it, the keys with rules of their own, and use from several
// threads at once.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "atelier_testing/test_support.h"
#include "models/workspace_settings.h"
#include "utilities/path_resolver.h"

namespace atelier {
namespace {

using atelier::testing::runPython;
using atelier::testing::writeFile;

// Every section, key and raw value text of an INI file, as Python's
// configparser reads it: one "section<TAB>key<TAB>value" line each.
// Where an unset or vanished folder setting points: the desktop folder where
// it exists, else home (a test home has no desktop folder).
QString startFolder() {
  // value(0) gives an empty string when the platform names no desktop folder; that is no
  // directory, so home is returned.
  const QString desktop = QStandardPaths::standardLocations(QStandardPaths::DesktopLocation).value(0);
  return QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
}

// Turns the script's lines into a map from "section/key" to the value text. Reading through
// another parser shows what is really in the file, where a second store could share a mistake with
// the first.
std::map<std::string, std::string> readIni(const QString& path) {
  // Three parser settings keep the text as written: no interpolation leaves percent signs alone,
  // optionxform = str keeps the case of keys, and strict=False accepts a repeated key instead of
  // raising an error.
  static const char* script =
      "import configparser, sys\n"
      "p = configparser.RawConfigParser(interpolation=None, strict=False)\n"
      "p.optionxform = str\n"
      "p.read(sys.argv[1], encoding='utf-8')\n"
      "for s in p.sections():\n"
      "    for k, v in p.items(s):\n"
      "        sys.stdout.write(s + '\\t' + k + '\\t' + v + '\\n')\n";
  bool ok = false;
  const std::string out = runPython(script, {path.toStdString()}, ok);
  // A failed script is reported with its output but does not end the test here; the caller goes on
  // with whatever could be parsed.
  EXPECT_TRUE(ok) << out;
  std::map<std::string, std::string> values;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    // A last line without a newline ends at the end of the text, and the step past it then ends
    // the loop.
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    const size_t a = line.find('\t');
    // Only the first two tabs separate, so a value may hold tabs itself. For
    // "report<TAB>port<TAB>465" a is 6 and b is 11, which gives the key "report/port" and the
    // value "465". Without any tab, a + 1 wraps to 0, the second search fails too and the line is
    // skipped.
    const size_t b = line.find('\t', a + 1);
    if (a != std::string::npos && b != std::string::npos)
      values[line.substr(0, a) + "/" + line.substr(a + 1, b - a - 1)] = line.substr(b + 1);
    start = end + 1;
  }
  return values;
}

// One key of the store, reached through its own accessors: the section and
// key spelt as the file must hold them, the default, a sample value and how
// the file writes that sample ("@Variant(" stands for Qt's serialised-variant
// form, matched as a prefix).
struct KeyRow {
  const char* section;
  const char* key;
  // QVariant at both ends lets bool, int, float, text, list and byte-array settings share one
  // table and one loop.
  std::function<QVariant(WorkspaceSettings&)> get;
  std::function<void(WorkspaceSettings&, const QVariant&)> set;
  QVariant defaultValue;
  QVariant sample;
  // Compared with what configparser returns, which strips no quotes and undoes no Qt escapes.
  // Quotes that Qt puts around a value therefore belong in this text.
  std::string fileText;
};

// Builds a row from accessor names, so a renamed accessor stops the compile. def and sample are
// wrapped with the type they are written in, hence QString("en") and 0.3f in the table: a bare
// literal would not become a QString, and 0.3 would be a double. Lists stand inside parentheses,
// since the preprocessor would otherwise split them at their commas.
#define ROW(section, key, getter, setter, type, def, sample, text)                                            \
  KeyRow {                                                                                                     \
    section, key, [](WorkspaceSettings& s) { return QVariant::fromValue(s.getter()); },                       \
        [](WorkspaceSettings& s, const QVariant& v) { s.setter(v.value<type>()); }, QVariant::fromValue(def), \
        QVariant::fromValue(sample), text                                                                      \
  }

// Gives each test an empty settings folder and, apart from it, a folder with two existing logo
// files. Tests can delete a logo or a visited folder without touching the settings file.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    ASSERT_TRUE(files_.isValid());
    logoA_ = files_.filePath("a.png");
    logoB_ = files_.filePath("b.png");
    // The logos must exist on disk: the list getter leaves out missing files and the batch logo
    // getters replace them, so a made-up path would not read back as it was set.
    ASSERT_TRUE(writeFile(logoA_, "a"));
    ASSERT_TRUE(writeFile(logoB_, "b"));
  }
  QString iniPath() const { return folder_.path() + "/startup.ini"; }

  // Built at run time because several defaults and samples hold temporary paths. Each sample
  // differs from its default, so a setter that did nothing cannot pass. A new row has to keep to
  // that.
  std::vector<KeyRow> rows() const {
    const QString start = startFolder();
    const QString builtIn = QCoreApplication::applicationDirPath() + "/resources/default_logo_0.png";
    // An existing folder, since a last-visited folder that is gone reads as the start folder
    // instead of the stored path.
    const QString dir = files_.path();
    const std::string logoA = logoA_.toStdString();
    const std::string logoB = logoB_.toStdString();
    // Order matters for the logos: setSelectLogoPath() also writes both batch logo paths, so their
    // rows must come after it. The two list settings differ in form: logo_paths is one text joined
    // with semicolons, which Qt puts in quotes, while export/unfinished is a Qt list written with
    // ", " between its items. Qt writes a key that has no group under [General], which is where
    // version appears.
    return {
        ROW("preference", "enable_absorb", enableAbsorb, setEnableAbsorb, bool, true, false, "false"),
        ROW("preference", "last_visit_dir", lastVisitDir, setLastVisitDir, QString, start, dir, dir.toStdString()),
        ROW("preference", "last_video_export_dir", lastVideoExportDir, setLastVideoExportDir, QString, start, dir,
            dir.toStdString()),
        ROW("preference", "last_photo_export_dir", lastPhotoExportDir, setLastPhotoExportDir, QString, start, dir,
            dir.toStdString()),
        ROW("preference", "lang", language, setLanguage, QString, QString("en"), QString("zh_CN"), "zh_CN"),
        ROW("preference", "noupgrade", noUpgrade, setNoUpgrade, bool, false, true, "true"),
        ROW("menu", "loop_playback", loopPlayback, setLoopPlayback, bool, true, false, "false"),
        ROW("preference", "show_plugin_marketing_dialog", showPluginMarketingDialog, setShowPluginMarketingDialog,
            bool, true, false, "false"),
        ROW("preference", "introduce_farsight", introduceFarsight, setIntroduceFarsight, bool, true, false, "false"),
        ROW("preference", "play_sound", playSound, setPlaySound, bool, true, false, "false"),
        ROW("preference", "thumbnail_service_enabled", thumbnailServiceEnabled, setThumbnailServiceEnabled, bool,
            false, true, "true"),
        ROW("preference", "collect_user_data", collectUserData, setCollectUserData, bool, true, false, "false"),
        ROW("preference", "platform_data_collected", platformDataCollected, setPlatformDataCollected, bool, false,
            true, "true"),
        ROW("preference", "project_location", projectLocation, setProjectLocation, QString, QString(),
            QString("/srv/projects"), "/srv/projects"),
        ROW("preference", "image_processing_accel_type", imageProcessingAccelType, setImageProcessingAccelType, int,
            0, 2, "2"),
        ROW("preference", "enable_msaa", enableMsaa, setEnableMsaa, bool, true, false, "false"),
        ROW("preference", "show_hardware_decoding_error_dialog", showHardwareDecodingErrorDialog,
            setShowHardwareDecodingErrorDialog, bool, true, false, "false"),
        ROW("preference", "last_preview_pano_mode", lastPreviewPanoMode, setLastPreviewPanoMode, int, 4, 2, "2"),
        ROW("codec", "hardware_decoding_preview", hardwareDecodingPreview, setHardwareDecodingPreview, bool, true,
            false, "false"),
        ROW("codec", "hardware_decoding_export", hardwareDecodingExport, setHardwareDecodingExport, bool, true, false,
            "false"),
        ROW("codec", "hardware_encoding_export", hardwareEncodingExport, setHardwareEncodingExport, bool, true, false,
            "false"),
        ROW("preference", "footage_view_mode", footageViewMode, setFootageViewMode, int, 1, 0, "0"),
        ROW("logo", "default_logo_path", defaultLogoPath, setDefaultLogoPath, QString, QString(), logoB_, logoB),
        ROW("logo", "select_logo_path", selectLogoPath, setSelectLogoPath, QString, QString(), logoA_, logoA),
        ROW("logo", "logo_paths", logoPaths, setLogoPaths, QStringList, QStringList(), QStringList({logoA_, logoB_}),
            "\"" + logoA + ";" + logoB + "\""),
        ROW("logo", "batch_video_logo_path", batchVideoLogoPath, setBatchVideoLogoPath, QString, builtIn, logoB_,
            logoB),
        ROW("logo", "batch_image_logo_path", batchImageLogoPath, setBatchImageLogoPath, QString, builtIn, logoB_,
            logoB),
        ROW("logo", "default_logo_enabled", defaultLogoEnabled, setDefaultLogoEnabled, bool, false, true, "true"),
        ROW("logo", "default_logo_size", defaultLogoSize, setDefaultLogoSize, float, 0.3f, 0.125f, "@Variant("),
        ROW("logo", "default_logo_location", defaultLogoLocation, setDefaultLogoLocation, int, 0, 3, "3"),
        ROW("logo", "batch_video_logo_size", batchVideoLogoSize, setBatchVideoLogoSize, float, 0.3f, 0.5f,
            "@Variant("),
        ROW("logo", "batch_image_logo_size", batchImageLogoSize, setBatchImageLogoSize, float, 0.3f, 0.75f,
            "@Variant("),
        ROW("logo", "batch_video_logo_enabled", batchVideoLogoEnabled, setBatchVideoLogoEnabled, bool, false, true,
            "true"),
        ROW("logo", "batch_image_logo_enabled", batchImageLogoEnabled, setBatchImageLogoEnabled, bool, false, true,
            "true"),
        ROW("preference", "max_exporter_thread", maxExporterThread, setMaxExporterThread, int, 1, 3, "3"),
        ROW("preference", "accessory_auto_detection", accessoryAutoDetection, setAccessoryAutoDetection, bool, true,
            false, "false"),
        ROW("stitching", "batch_video_stab_enabled", batchVideoStabEnabled, setBatchVideoStabEnabled, bool, true,
            false, "false"),
        ROW("stitching", "batch_image_stab_enabled", batchImageStabEnabled, setBatchImageStabEnabled, bool, true,
            false, "false"),
        ROW("stitching", "batch_video_lock_direction_enabled", batchVideoLockDirectionEnabled,
            setBatchVideoLockDirectionEnabled, bool, false, true, "true"),
        ROW("stitching", "batch_image_lock_direction_enabled", batchImageLockDirectionEnabled,
            setBatchImageLockDirectionEnabled, bool, false, true, "true"),
        ROW("preference", "check_updates_on_startup", checkUpdatesOnStartup, setCheckUpdatesOnStartup, bool, true,
            false, "false"),
        ROW("codec", "cuda_accel", cudaAccel, setCudaAccel, bool, true, false, "false"),
        ROW("General", "version", version, setVersion, QString, QString("3.0.0"), QString("3.5.1"), "3.5.1"),
        ROW("preference", "aspect_ratio_mode", aspectRatioMode, setAspectRatioMode, int, 1, 2, "2"),
        ROW("preference", "aspect_ratio_type", aspectRatioType, setAspectRatioType, int, 7, 0, "0"),
        ROW("ui", "geometry", geometry, setGeometry, QByteArray, QByteArray(), QByteArray("geo"), "@ByteArray(geo)"),
        ROW("ui", "default_geometry", defaultGeometry, setDefaultGeometry, QByteArray, QByteArray(),
            QByteArray("dgeo"), "@ByteArray(dgeo)"),
        ROW("ui", "window_state", windowState, setWindowState, QByteArray, QByteArray(), QByteArray("st"),
            "@ByteArray(st)"),
        ROW("ui", "default_window_state", defaultWindowState, setDefaultWindowState, QByteArray, QByteArray(),
            QByteArray("dst"), "@ByteArray(dst)"),
        ROW("crash", "submission_token", crashSubmissionToken, setCrashSubmissionToken, QString, QString(),
            QString("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"),
            "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"),
        ROW("report", "server", reportServer, setReportServer, QString, QString(), QString("mail.example.test"),
            "mail.example.test"),
        ROW("report", "port", reportPort, setReportPort, int, 25, 465, "465"),
        ROW("report", "tls", reportImplicitTls, setReportImplicitTls, bool, false, true, "true"),
        ROW("report", "account", reportAccount, setReportAccount, QString, QString(), QString("me.example.test"),
            "me.example.test"),
        ROW("report", "sender", reportSender, setReportSender, QString, QString(), QString("from.example.test"),
            "from.example.test"),
        ROW("report", "recipient_1", reportRecipient1, setReportRecipient1, QString, QString(),
            QString("one.example.test"), "one.example.test"),
        ROW("report", "recipient_2", reportRecipient2, setReportRecipient2, QString, QString(),
            QString("two.example.test"), "two.example.test"),
        ROW("export", "unfinished", unfinishedExports, setUnfinishedExports, QStringList, QStringList(),
            QStringList({"4242 /videos/a.mp4", "4243 /videos/b.mp4"}), "4242 /videos/a.mp4, 4243 /videos/b.mp4"),
    };
  }

  // Fixture members outlive the locals of a test body, so a store that writes while being
  // destroyed still finds its folder. Both folders are deleted with the fixture, also after a
  // failed assertion.
  QTemporaryDir folder_;
  QTemporaryDir files_;
  QString logoA_;
  QString logoB_;
};

// Runs the table through three stores: one without a file for the defaults, one that sets every
// sample, and one that reads the samples back. Between the last two, the file is checked by the
// Python reader.
TEST_F(SettingsTest, EveryKeyHasItsDefaultWithoutAFileAndIsWrittenUnderItsSectionAndKey) {
  const std::vector<KeyRow> table = rows();
  // A new setting needs a row and a higher count here. The size check on the file further down
  // finds a key that is written but has no row.
  ASSERT_EQ(table.size(), 58u);  // the mail password is in the secret store
  {
    // The scope ends before the file is removed, so nothing this store writes on closing can
    // survive into the next step.
    WorkspaceSettings settings(folder_.path());
    for (const KeyRow& row : table)
      EXPECT_EQ(row.get(settings), row.defaultValue) << row.section << "/" << row.key;
  }
  // The getters alone wrote nothing but the repaired batch logos.
  QFile::remove(iniPath());
  {
    WorkspaceSettings settings(folder_.path());
    // All samples are set before the first is read, so a setter that disturbs another key shows
    // up. The logo rows depend on this order: select_logo_path puts logo A into both batch keys,
    // then their own rows put logo B there.
    for (const KeyRow& row : table) row.set(settings, row.sample);
    for (const KeyRow& row : table) EXPECT_EQ(row.get(settings), row.sample) << row.section << "/" << row.key;
  }
  // No sync() was called: the store has to write its values when it is destroyed at the end of the
  // scope above.
  const auto file = readIni(iniPath());
  for (const KeyRow& row : table) {
    const std::string name = std::string(row.section) + "/" + row.key;
    const auto it = file.find(name);
    // Must be an assertion that stops the test, because the iterator is dereferenced next.
    ASSERT_NE(it, file.end()) << name << " is not in the file";
    if (row.fileText == "@Variant(")
      EXPECT_EQ(it->second.rfind("@Variant(", 0), 0u) << name << ": " << it->second;
    else
      EXPECT_EQ(it->second, row.fileText) << name;
  }
  // Every row was found above, so equal sizes mean that the file holds no further key.
  EXPECT_EQ(file.size(), table.size());
  // A new store over the same file reads every value back.
  WorkspaceSettings again(folder_.path());
  // The values can come only from the file, as this store has set nothing itself.
  for (const KeyRow& row : table) EXPECT_EQ(row.get(again), row.sample) << row.section << "/" << row.key;
}

// The file holds plain decimals here instead of the serialised form the store writes, as after an
// edit by hand. Text 0.1 read as a double differs from 0.1f, so the comparison holds only if the
// getter narrows to float. The size missing from the file gives the default 0.3f.
TEST_F(SettingsTest, LogoSizesReadAnyNumberAsSinglePrecision) {
  ASSERT_TRUE(writeFile(iniPath(), "[logo]\ndefault_logo_size=0.1\nbatch_video_logo_size=2\n"));
  WorkspaceSettings settings(folder_.path());
  EXPECT_EQ(settings.defaultLogoSize(), 0.1f);
  EXPECT_EQ(settings.batchVideoLogoSize(), 2.0f);
  EXPECT_EQ(settings.batchImageLogoSize(), 0.3f);
}

TEST_F(SettingsTest, DeletedLastVisitFolderGivesTheStartFolderAndStaysStored) {
  const QString gone = files_.filePath("gone");
  ASSERT_TRUE(QDir().mkpath(gone));
  WorkspaceSettings settings(folder_.path());
  settings.setLastVisitDir(gone);
  // Taken while the folder exists, so the different answer after the removal is due to the folder
  // alone.
  EXPECT_EQ(settings.lastVisitDir(), gone);
  ASSERT_TRUE(QDir(gone).removeRecursively());
  // The fallback is worked out on reading and not stored. A folder that comes back, such as one on
  // a removable drive, is then valid again.
  EXPECT_EQ(settings.lastVisitDir(), startFolder());
  // The store is still open, so its values must be written out before another process reads the
  // file.
  settings.sync();
  EXPECT_EQ(readIni(iniPath())["preference/last_visit_dir"], gone.toStdString());
}

TEST_F(SettingsTest, VanishedLogoIsDroppedFromTheListButStaysInTheFile) {
  WorkspaceSettings settings(folder_.path());
  // Logo A is listed twice on purpose: both entries vanish from the result once the file is gone,
  // while the stored text keeps all three in their order.
  settings.setLogoPaths({logoA_, logoB_, logoA_});
  ASSERT_TRUE(QFile::remove(logoA_));
  EXPECT_EQ(settings.logoPaths(), QStringList{logoB_});
  settings.sync();
  const std::string all = (logoA_ + ";" + logoB_ + ";" + logoA_).toStdString();
  // The quotes are part of the raw value: Qt adds them because a bare semicolon would start a
  // comment in an INI file.
  EXPECT_EQ(readIni(iniPath())["logo/logo_paths"], "\"" + all + "\"");
  // An empty list is stored as an empty text and reads as no logo at all.
  settings.setLogoPaths({});
  // Splitting an empty text could give one empty entry; the getter must return a list without
  // entries.
  EXPECT_TRUE(settings.logoPaths().isEmpty());
  settings.sync();
  EXPECT_EQ(readIni(iniPath())["logo/logo_paths"], "");
}

TEST_F(SettingsTest, MissingBatchLogoIsRepairedToTheFirstBuiltInLogoAndWrittenBack) {
  const QString builtIn = util::PathResolver::getDefaultLogoPaths().value(0);
  WorkspaceSettings settings(folder_.path());
  // The setter accepts a path that does not exist; the replacement shows when the path is read.
  settings.setBatchVideoLogoPath(files_.filePath("missing.png"));
  settings.setBatchImageLogoPath(logoB_);
  // Read before sync(), so that the repaired path is what reaches the file. The image logo exists
  // and has to come through unchanged, which shows that each key is repaired by itself.
  EXPECT_EQ(settings.batchVideoLogoPath(), builtIn);
  EXPECT_EQ(settings.batchImageLogoPath(), logoB_);
  settings.sync();
  auto file = readIni(iniPath());
  EXPECT_EQ(file["logo/batch_video_logo_path"], builtIn.toStdString());
  EXPECT_EQ(file["logo/batch_image_logo_path"], logoB_.toStdString());
}

TEST_F(SettingsTest, OneLogoChoiceWritesThreeKeys) {
  WorkspaceSettings settings(folder_.path());
  settings.setSelectLogoPath(logoA_);
  settings.sync();
  auto file = readIni(iniPath());
  // Only setSelectLogoPath() was called, yet the same path must stand under all three keys.
  // Whoever sets a separate batch logo has to do so after this call.
  for (const char* key : {"logo/select_logo_path", "logo/batch_video_logo_path", "logo/batch_image_logo_path"})
    EXPECT_EQ(file[key], logoA_.toStdString()) << key;
  EXPECT_EQ(settings.batchVideoLogoPath(), logoA_);
}

TEST_F(SettingsTest, AbsentVersionReadsAsTheOldestVersion) {
  // The file exists but has no version key, which is a different case from having no file at all.
  ASSERT_TRUE(writeFile(iniPath(), "[preference]\nlang=en\n"));
  WorkspaceSettings settings(folder_.path());
  EXPECT_EQ(settings.version(), "3.0.0");
  // QString compares character by character: "3.0.0" and "3.4.0" first differ at '0' against '4'.
  // The order matches that of the version numbers as long as each part has one digit.
  EXPECT_LT(settings.version(), QString("3.4.0"));
}

// Uses a suite name of its own because GoogleTest does not allow TEST and TEST_F in the same
// suite. It needs no temporary folder: the path is expected below the test home.
TEST(SettingsStore, TheProcessStoreLivesInTheApplicationConfigFolder) {
  const QString home = atelier::testing::testHome();
  EXPECT_EQ(WorkspaceSettings::instance().fileName(), home + "/.config/Corvana/Corvana Atelier/startup.ini");
  // Equal addresses show that each call returns the same object and not a second store over the
  // same file.
  EXPECT_EQ(&WorkspaceSettings::instance(), &WorkspaceSettings::instance());
}

// The GUI thread and three workers read and write for a second, the way the
// export, platform-information and event-sender threads do. Run under
// -DSANITIZE=thread as well.
TEST_F(SettingsTest, GuiThreadAndThreeWorkersShareTheStore) {
  // One object is shared by all four threads, so its own locking is under test and not the merging
  // of several stores through the file.
  WorkspaceSettings settings(folder_.path());
  // Fixed before any thread starts, so all four loops stop at the same moment and overlap for
  // nearly the whole second.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  std::atomic<int> rounds{0};
  // Captures the locals by reference, so the threads must be joined before any of them goes out of
  // scope. The id picks the calls, and each worker counts its rounds in its own n.
  auto worker = [&](int id) {
    int n = 0;
    while (std::chrono::steady_clock::now() < until) {
      switch (id) {
        case 0:  // an export thread
          (void)settings.hardwareDecodingExport();
          (void)settings.enableMsaa();
          (void)settings.cudaAccel();
          (void)settings.batchVideoLogoPath();
          // Cycles through 0, 1 and 2, so the stored value keeps changing while other threads read
          // and write.
          settings.setImageProcessingAccelType(n % 3);
          break;
        case 1:  // the platform-information thread
          settings.setPlatformDataCollected(n % 2 == 0);
          (void)settings.language();
          break;
        default:  // the usage-event sender
          (void)settings.collectUserData();
          (void)settings.logoPaths();
          break;
      }
      ++n;
    }
    // Added once after the loop. Touching the shared atomic in every round would order the threads
    // with one another and could hide a data race from the thread sanitizer.
    rounds += n;
  };
  std::thread t0(worker, 0), t1(worker, 1), t2(worker, 2);
  int n = 0;
  while (std::chrono::steady_clock::now() < until) {
    // Stays within 1 to 4, as n % 4 is 0 to 3.
    settings.setMaxExporterThread(n % 4 + 1);
    // Each call writes the batch logo paths too, the video one being what worker 0 reads in its
    // loop. Even rounds choose logo B, odd ones logo A.
    settings.setSelectLogoPath(n % 2 ? logoA_ : logoB_);
    settings.setLogoPaths({logoA_, logoB_});
    (void)settings.lastVisitDir();
    (void)settings.maxExporterThread();
    ++n;
  }
  // All joins come before the checks: the round counts are added as the workers end, and
  // destroying a thread that is still joinable would terminate the program.
  t0.join();
  t1.join();
  t2.join();
  EXPECT_GT(rounds.load(), 0);
  // Set again with the other threads gone, because the last value from the loop depends on how
  // many rounds fitted into the second.
  settings.setMaxExporterThread(2);
  EXPECT_EQ(settings.maxExporterThread(), 2);
  // Every round stored this same list and both files still exist, so the result does not depend on
  // timing.
  EXPECT_EQ(settings.logoPaths(), QStringList({logoA_, logoB_}));
}

}  // namespace
}  // namespace atelier
