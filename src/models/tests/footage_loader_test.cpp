// The import road on a fixture folder made at test time by our sample writer
// and ffmpeg: lens pairs, single videos of several sizes, photo brackets,
// night stacks and a burst sharing group identities, a plain JPEG and a file
// that does not parse. Units, badges and names as one table; the progress
// signals as the import dialog receives them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QThread>
#include <chrono>
#include <filesystem>

#include "atelier_testing/test_support.h"
#include "models/footage_loader.h"
#include "models/footage_type.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/workspace_settings.h"
#include "sample_writer.h"

#include <nlohmann/json.hpp>
#include <sstream>

namespace atelier {
namespace {

namespace fs = std::filesystem;

std::string Word(uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

class ImportFolder : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = (fs::temp_directory_path() / ("atelier_import_" + std::to_string(getpid()))).string();
    fs::create_directories(dir_);
    WorkspaceSettings::instance().setProjectLocation(QString::fromStdString(dir_ + "/projects"));
    WorkspaceSettings::instance().setAccessoryAutoDetection(false);
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  static QString Path(const std::string& name) { return QString::fromStdString(dir_ + "/" + name); }

  static void Make(const std::string& name, corv_sample::SampleOptions o, bool photo = false) {
    std::string error;
    const std::string path = dir_ + "/" + name;
    ASSERT_EQ(photo ? corv_sample::MakePhoto(path, o, error) : corv_sample::MakeVideo(path, o, error), 0) << error;
  }
  static void Photo(const std::string& name, uint32_t kind, const std::string& identity) {
    corv_sample::SampleOptions o;
    o.camera = "Corvana Heron2";
    o.lens_size = 32;
    o.extra_metadata["sub_media_type"] = Word(kind);
    o.extra_metadata["file_group_info_identify"] = identity;
    Make(name, o, true);
  }
  // A one-frame clip of that size (and rate) from ffmpeg's pattern.
  static void Clip(const std::string& name, int width, int height, int fps) {
    const std::string frames = dir_ + "/" + name + "_frames";
    fs::create_directories(frames);
    bool ok = false;
    atelier::testing::runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                               "testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height), "-frames:v",
                               "1", frames + "/frame_0000.png"},
                              ok);
    ASSERT_TRUE(ok);
    corv_sample::SampleOptions o;
    o.camera = "Corvana Heron2";
    o.image_sequence = frames + "/frame_%04d.png";
    o.frames = 1;
    o.width = width;
    o.height = height;
    o.fps = fps;
    Make(name, o);
  }

  static std::string dir_;
};
std::string ImportFolder::dir_;

TEST_F(ImportFolder, FilesBecomeUnitsWithTypesBadgesAndNames) {
  corv_sample::SampleOptions lens;
  lens.single_lens = true;
  lens.camera = "Corvana Heron2";
  lens.lens_size = 64;
  Make("VID_20240606_101010_00_010.corv", lens);
  // The second lens file of a recording carries no offset of its own.
  lens.write_offset = false;
  Make("VID_20240606_101010_10_010.corv", lens);
  corv_sample::SampleOptions single;
  single.camera = "Corvana Heron2";
  single.lens_size = 32;
  Make("VID_20240606_111111_00_011.corv", single);
  Clip("VID_53K.corv", 5312, 2988, 30);
  Clip("VID_4K.corv", 3840, 1920, 30);
  Clip("VID_SLOW.corv", 1920, 1080, 120);
  const std::string hdr = "/DCIM/IMG_20240606_121212_00_100.jpg";
  for (int i = 0; i < 3; ++i) Photo("IMG_HDR3_" + std::to_string(i) + ".jpg", 4, hdr);
  for (int i = 0; i < 2; ++i) Photo("IMG_HDR2_" + std::to_string(i) + ".jpg", 4, "/DCIM/IMG_20240606_131313_00_200.jpg");
  for (int i = 0; i < 9; ++i) Photo("IMG_NIGHT9_" + std::to_string(i) + ".jpg", 10, "/DCIM/IMG_20240606_141414_00_300.jpg");
  for (int i = 0; i < 8; ++i) Photo("IMG_NIGHT8_" + std::to_string(i) + ".jpg", 10, "/DCIM/IMG_20240606_151515_00_400.jpg");
  for (int i = 0; i < 3; ++i) Photo("IMG_BURST_" + std::to_string(i) + ".jpg", 7, "/DCIM/IMG_20240606_161616_00_500.jpg");
  // DNG brackets beside their HDR JPEG companions (the JPEGs form a unit of
  // their own), and a DNG without companion.
  for (int i = 0; i < 3; ++i) {
    Photo("IMG_D_" + std::to_string(i) + ".jpg", 4, "/DCIM/IMG_20240606_171717_00_600.jpg");
    ASSERT_TRUE(atelier::testing::writeFile(Path("IMG_D_" + std::to_string(i) + ".dng"), "raw bytes"));
  }
  ASSERT_TRUE(atelier::testing::writeFile(Path("raw_alone.dng"), "raw bytes"));
  bool ok = false;
  atelier::testing::runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=128x64", "-frames:v",
                             "1", dir_ + "/plain.jpg"},
                            ok);
  ASSERT_TRUE(ok);
  ASSERT_TRUE(atelier::testing::writeFile(Path("broken.mp4"), "not a video at all"));

  // Chosen in no order, the lens pair twice.
  QStringList chosen = {Path("plain.jpg"), Path("VID_20240606_101010_10_010.corv"), Path("broken.mp4"),
                        Path("VID_20240606_101010_00_010.corv"), Path("VID_20240606_111111_00_011.corv"),
                        Path("VID_53K.corv"), Path("VID_4K.corv"), Path("VID_SLOW.corv")};
  for (const char* prefix : {"IMG_HDR3_", "IMG_HDR2_", "IMG_NIGHT9_", "IMG_NIGHT8_", "IMG_BURST_", "IMG_D_"})
    for (int i = 0; i < 9; ++i)
      if (fs::exists(dir_ + "/" + prefix + std::to_string(i) + ".jpg"))
        chosen.push_back(Path(prefix + std::to_string(i) + ".jpg"));
  for (const char* name : {"IMG_D_2.dng", "IMG_D_0.dng", "raw_alone.dng", "IMG_D_1.dng"}) chosen.push_back(Path(name));
  chosen.push_back(Path("VID_20240606_101010_10_010.corv"));

  auto registry = std::make_shared<SourceGroupManager>();
  FootageLoader loader(chosen, registry);
  loader.LoadFootagesAsync();
  const auto& units = loader.loadedGroups();

  struct Expected {
    QString sourcePath;
    int type, badge;
    int paths;
  };
  std::vector<Expected> expected = {
      {Path("IMG_20240606_121212_00_HDR"), FootageType::kPhotoHdr, BadgeCode::kPhotoHdr, 3},
      {Path("IMG_20240606_171717_00_HDR"), FootageType::kPhotoHdr, BadgeCode::kPhotoHdr, 3},
      {Path("IMG_20240606_171717_00_DNG_HDR"), FootageType::kPhotoHdr, BadgeCode::kPhotoHdr, 3},
      {Path("raw_alone.dng"), FootageType::kPhotoRaw, BadgeCode::kNoAsset, 1},
      {Path("IMG_20240606_141414_00_DUSKMODE"), FootageType::kPhotoSuperNight, BadgeCode::kNightShot, 9},
      {Path("IMG_20240606_161616_00_500_BURST"), FootageType::kPhotoBurst, BadgeCode::kBurst, 3},
      {Path("IMG_HDR2_0.jpg"), FootageType::kPhotoNormal, BadgeCode::kNone, 1},
      {Path("IMG_HDR2_1.jpg"), FootageType::kPhotoNormal, BadgeCode::kNone, 1},
      // Square lens frames of a known camera: the 5.7K badge.
      {Path("VID_20240606_101010_00_010.corv"), FootageType::kVideoNormal, BadgeCode::k5_7K, 2},
      {Path("VID_20240606_111111_00_011.corv"), FootageType::kVideoNormal, BadgeCode::kVideoNone, 1},
      {Path("VID_4K.corv"), FootageType::kVideoNormal, BadgeCode::k4K, 1},
      {Path("VID_53K.corv"), FootageType::kVideoNormal, BadgeCode::k5_3K, 1},
      {Path("VID_SLOW.corv"), FootageType::kVideoNormal, BadgeCode::kSlowMotion, 1},
      {Path("broken.mp4"), FootageType::kUnknown, BadgeCode::kVideoNone, 1},
      {Path("plain.jpg"), FootageType::kPhotoNormal, BadgeCode::kNone, 1},
  };
  for (int i = 0; i < 8; ++i)
    expected.push_back({Path("IMG_NIGHT8_" + std::to_string(i) + ".jpg"), FootageType::kPhotoNormal, BadgeCode::kNone, 1});
  // Units come in the ascending order of the paths that name them in the
  // pass; compare as a set keyed by source path, then the order of videos.
  ASSERT_EQ(units.size(), expected.size());
  std::map<QString, std::shared_ptr<SourceGroup>> bySource;
  for (const auto& unit : units) bySource[unit->groupPath()] = unit;
  ASSERT_EQ(bySource.size(), expected.size());
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.sourcePath.toStdString());
    ASSERT_EQ(bySource.count(e.sourcePath), 1u);
    const auto& unit = bySource[e.sourcePath];
    EXPECT_EQ(unit->footageType(), e.type);
    EXPECT_EQ(unit->badgeCode(), e.badge);
    EXPECT_EQ(unit->pathCount(), e.paths);
    QStringList sorted = unit->paths();
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
      return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    EXPECT_EQ(unit->paths(), sorted);  // sorted by the unit's preparation
    EXPECT_EQ(registry->getSourceGroup(e.sourcePath), unit);
    EXPECT_NE(unit->projectSettings(), nullptr);
  }
  const auto& pair = bySource[Path("VID_20240606_101010_00_010.corv")];
  EXPECT_EQ(pair->paths(),
            (QStringList{Path("VID_20240606_101010_00_010.corv"), Path("VID_20240606_101010_10_010.corv")}));
}

TEST_F(ImportFolder, ProgressAsTheDialogReceivesIt) {
  corv_sample::SampleOptions lens;
  lens.single_lens = true;
  lens.camera = "Corvana Heron2";
  lens.lens_size = 32;
  for (const char* name : {"VID_20240707_101010_00_020.corv", "VID_20240707_101010_10_020.corv",
                           "VID_20240707_111111_00_021.corv", "VID_20240707_111111_10_021.corv"}) {
    lens.write_offset = std::string(name).find("_10_") == std::string::npos;
    Make(name, lens);
  }
  FootageLoader loader({Path("VID_20240707_101010_00_020.corv"), Path("VID_20240707_101010_10_020.corv"),
                        Path("VID_20240707_111111_00_021.corv"), Path("VID_20240707_111111_10_021.corv")},
                       std::make_shared<SourceGroupManager>());
  QSignalSpy range(&loader, &FootageLoader::progressRangeChanged);
  QSignalSpy progress(&loader, &FootageLoader::progressChanged);
  loader.LoadFootagesAsync();
  ASSERT_EQ(range.count(), 1);
  EXPECT_EQ(range[0][0].toInt(), 2);
  // The first unit is told at once, a later one only 50 ms or more after
  // the last told (so the second may or may not be), and the end always.
  ASSERT_GE(progress.count(), 2);
  ASSERT_LE(progress.count(), 3);
  EXPECT_EQ(progress.first()[0].toInt(), 0);
  EXPECT_EQ(progress.first()[1].toString(), "Loading file...(1/2)");
  if (progress.count() == 3) {
    EXPECT_EQ(progress[1][0].toInt(), 1);
    EXPECT_EQ(progress[1][1].toString(), "Loading file...(2/2)");
  }
  EXPECT_EQ(progress.last()[0].toInt(), 2);
  EXPECT_EQ(progress.last()[1].toString(), "Loading file...(2/2)");

  // Nothing chosen: no range, the final text with 0.
  FootageLoader empty({}, std::make_shared<SourceGroupManager>());
  QSignalSpy emptyRange(&empty, &FootageLoader::progressRangeChanged);
  QSignalSpy emptyProgress(&empty, &FootageLoader::progressChanged);
  empty.LoadFootagesAsync();
  EXPECT_EQ(emptyRange.count(), 0);
  ASSERT_EQ(emptyProgress.count(), 1);
  EXPECT_EQ(emptyProgress[0][0].toInt(), 0);
  EXPECT_EQ(emptyProgress[0][1].toString(), "Loading file...(0/0)");
  EXPECT_TRUE(empty.loadedGroups().empty());

  // Every file dropped (group photos without an identity).
  corv_sample::SampleOptions photo;
  photo.camera = "Corvana Heron2";
  photo.lens_size = 32;
  photo.extra_metadata["sub_media_type"] = Word(4);
  Make("IMG_NOID_0.jpg", photo, true);
  Make("IMG_NOID_1.jpg", photo, true);
  FootageLoader dropped({Path("IMG_NOID_0.jpg"), Path("IMG_NOID_1.jpg")}, std::make_shared<SourceGroupManager>());
  QSignalSpy droppedRange(&dropped, &FootageLoader::progressRangeChanged);
  QSignalSpy droppedProgress(&dropped, &FootageLoader::progressChanged);
  atelier::testing::LogCapture log;
  dropped.LoadFootagesAsync();
  EXPECT_EQ(atelier::testing::occurrences(log.text(), "Failed to identify photo: "), 2u);
  ASSERT_EQ(droppedRange.count(), 1);
  EXPECT_EQ(droppedRange[0][0].toInt(), 0);
  ASSERT_EQ(droppedProgress.count(), 1);
  EXPECT_EQ(droppedProgress[0][1].toString(), "Loading file...(0/0)");
}

// A stop set from another thread after the first unit: the units made so
// far, no per-unit text after the stop, the final text.
// The loader's run is its units' own work, grouping and preparing (which it
// spreads over the pool), with nothing added per unit: the same files grouped
// and prepared one after another on this thread, just before, bound it. A
// pause of one progress interval (50 ms) a unit would add three seconds to
// sixty units; the bound leaves the loader half of that as slack, so a slow
// or loaded machine, which slows both runs alike, does not fail it.
TEST_F(ImportFolder, ALoadTakesItsUnitsOwnWorkAndNoPauseAUnit) {
  Clip("pace_source.corv", 64, 32, 30);
  constexpr int kUnits = 60;
  QStringList files;
  for (int i = 0; i < kUnits; ++i) {
    const QString path = Path("pace_" + std::to_string(i) + ".corv");
    fs::create_hard_link(Path("pace_source.corv").toStdString(), path.toStdString());
    files << path;
  }
  using Clock = std::chrono::steady_clock;
  const auto aloneStart = Clock::now();
  FootageLoader grouping(files, nullptr);
  const auto units = grouping.groupFootages(files);
  ASSERT_EQ(static_cast<int>(units.size()), kUnits);
  for (const auto& unit : units) unit->init();
  const auto alone = Clock::now() - aloneStart;

  FootageLoader loader(files, std::make_shared<SourceGroupManager>());
  const auto loadStart = Clock::now();
  loader.LoadFootagesAsync();
  const auto load = Clock::now() - loadStart;
  ASSERT_EQ(static_cast<int>(loader.loadedGroups().size()), kUnits);
  const auto ms = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
  EXPECT_LT(ms(load), ms(alone) + kUnits * 25)
      << "the load took " << ms(load) << " ms; its " << kUnits << " units alone " << ms(alone) << " ms";
}

TEST_F(ImportFolder, StopAfterTheFirstUnit) {
  corv_sample::SampleOptions o;
  o.camera = "Corvana Heron2";
  o.lens_size = 32;
  QStringList files;
  for (int i = 0; i < 4; ++i) {
    const std::string name = "VID_STOP_" + std::to_string(i) + ".corv";
    Make(name, o);
    files.push_back(Path(name));
  }
  FootageLoader loader(files, std::make_shared<SourceGroupManager>());
  QSignalSpy progress(&loader, &FootageLoader::progressChanged);
  std::thread stopper;
  QObject::connect(
      &loader, &FootageLoader::progressChanged, &loader,
      [&](int value, const QString&) {
        if (value == 0) stopper = std::thread([&] { loader.stopRequested().store(true); });
        if (stopper.joinable() && value == 0) stopper.join();
      },
      Qt::DirectConnection);
  loader.LoadFootagesAsync();
  ASSERT_EQ(loader.loadedGroups().size(), 1u);
  ASSERT_EQ(progress.count(), 2);
  EXPECT_EQ(progress[0][1].toString(), "Loading file...(1/4)");
  EXPECT_EQ(progress[1][0].toInt(), 4);
  EXPECT_EQ(progress[1][1].toString(), "Loading file...(4/4)");
}

// The tool's import prints one JSON line per unit, and its recalibrate the
// optimiser's offset; a bad time is refused.
TEST_F(ImportFolder, ToolImportsAndRecalibrates) {
  corv_sample::SampleOptions o;
  o.camera = "Corvana Heron2";
  o.lens_size = 32;
  Make("VID_TOOL.corv", o);
  bool ok = false;
  const std::string out = atelier::testing::runTool(
      {COR_FOOTAGE, "import", Path("VID_TOOL.corv").toStdString()}, ok);
  ASSERT_TRUE(ok) << out;
  std::istringstream lines(out);
  std::vector<nlohmann::json> units;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line[0] == '{') units.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(units.size(), 1u) << out;
  EXPECT_EQ(units[0]["source_path"], Path("VID_TOOL.corv").toStdString());
  EXPECT_EQ(units[0]["type"], FootageType::kVideoNormal);
  EXPECT_EQ(units[0]["badge"], BadgeCode::kVideoNone);
  // A file that is not there makes no footage: the tool says so.
  const std::string absent = atelier::testing::runTool(
      {COR_FOOTAGE, "import", Path("VID_TOOL.corv").toStdString(), Path("absent.jpg").toStdString()}, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(absent.find('{'), std::string::npos) << absent;
  const std::string recalibrated =
      atelier::testing::runTool({COR_FOOTAGE, "recalibrate", Path("VID_TOOL.corv").toStdString(), "--time", "0"}, ok);
  ASSERT_TRUE(ok);
  const std::string last = recalibrated.substr(recalibrated.rfind('{'));
  EXPECT_FALSE(nlohmann::json::parse(last)["offset"].get<std::string>().empty()) << recalibrated;
  atelier::testing::runTool({COR_FOOTAGE, "recalibrate", Path("VID_TOOL.corv").toStdString(), "--time", "x"}, ok);
  EXPECT_FALSE(ok);
}

TEST(FootageBadges, WithoutAnAssetAndDngIdentities) {
  EXPECT_EQ(FootageLoader::badgeCodeOf(3, nullptr), BadgeCode::kNoAsset);
  EXPECT_EQ(FootageLoader::footageTypeOf(nullptr), FootageType::kUnknown);
  EXPECT_EQ(FootageLoader::dngGroupIdentity("/DCIM/IMG_1_00_100.jpg"), "/DCIM/IMG_1_00_100.dng");
  EXPECT_EQ(FootageLoader::dngGroupIdentity("/DCIM/IMG.a.corp"), "/DCIM/IMG.a.dng");
}

}  // namespace
}  // namespace atelier
