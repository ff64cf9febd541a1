// Footage units and their registry: footage-type tests, the complete flag,
// the path list, and what the registry keeps, replaces and saves.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "atelier_testing/test_support.h"
#include "models/footage_type.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "utilities/path_resolver.h"

namespace atelier {
namespace {

// Crosses each code with both static tests, then repeats the video answer through a group holding
// that code. Among the codes from 0 to 10 only 3 belongs to neither kind, and no code belongs to
// both. Codes outside that range, negative ones included, must answer false twice. The last row is
// the smallest int, written as a subtraction because 2147483648 does not fit an int.
TEST(SourceGroupTest, FootageTypeTests) {
  struct Case {
    int code;
    bool video;
    bool photoSequence;
  } cases[] = {
      {-1, false, false}, {0, true, false},  {1, true, false},  {2, true, false},   {3, false, false},
      {4, false, true},   {5, false, true},  {6, true, false},  {7, false, true},   {8, true, false},
      {9, true, false},   {10, false, true}, {11, false, false}, {1000, false, false}, {1001, false, false},
      {32, false, false}, {-2147483647 - 1, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SourceGroup::isVideoType(c.code), c.video) << c.code;
    EXPECT_EQ(SourceGroup::isPhotoSequenceType(c.code), c.photoSequence) << c.code;
    auto group = std::make_shared<SourceGroup>();
    group->setFootageType(c.code);
    EXPECT_EQ(group->isVideo(), c.video) << c.code;
  }
}

// Completeness depends on the footage type and the number of paths. The rows sit on both sides of
// each threshold: an HDR photo turns complete at 3 paths, a super-night photo at 9 and a normal
// video at 1.
TEST(SourceGroupTest, CompleteFlagAndPaths) {
  struct Case {
    int type;
    int paths;
    bool complete;
  } cases[] = {
      {FootageType::kPhotoHdr, 2, false},        {FootageType::kPhotoHdr, 3, true},
      {FootageType::kPhotoSuperNight, 8, false}, {FootageType::kPhotoSuperNight, 9, true},
      {FootageType::kVideoNormal, 0, false},     {FootageType::kVideoNormal, 1, true},
      {FootageType::kUnknown, 1, true},
  };
  for (const Case& c : cases) {
    auto group = std::make_shared<SourceGroup>();
    group->setFootageType(c.type);
    // The number makes each path distinct. Repeated paths are dropped, so one fixed name would
    // leave the count at 1 and the 3 and 9 path rows incomplete.
    for (int i = 0; i < c.paths; ++i) group->addPath(QString("/footage/IMG_%1.corp").arg(i));
    EXPECT_EQ(group->updateComplete(), c.complete) << c.type << " " << c.paths;
    EXPECT_EQ(group->isComplete(), c.complete);
  }
  auto group = std::make_shared<SourceGroup>();
  EXPECT_EQ(group->footageType(), FootageType::kUnknown);
  // The second /a/B.corv is dropped, while /a/b.corv stays because paths compare case-sensitively.
  // The order is that of first appearance.
  group->addPaths({"/a/B.corv", "/a/b.corv", "/a/B.corv", "/a/c.corv"});
  // An empty path is ignored and /a/c.corv is already listed, so of these three calls only the
  // last adds: 3 + 1 = 4 paths.
  group->addPath("");
  group->addPath("/a/c.corv");
  group->addPath("/a/d.corv");
  EXPECT_EQ(group->paths(), QStringList({"/a/B.corv", "/a/b.corv", "/a/c.corv", "/a/d.corv"}));
  EXPECT_EQ(group->pathCount(), 4);
}

TEST(SourceGroupManagerTest, KeepsReplacesAndSaves) {
  SourceGroupManager registry;
  auto first = std::make_shared<SourceGroup>();
  auto second = std::make_shared<SourceGroup>();
  const QString footage = QDir(testing::testHome()).filePath("VID_registry.corv");
  first->setGroupPath(footage);
  registry.addSourceGroup(footage, first);
  // The first registration of a path wins; a second group under the same path does not replace it.
  registry.addSourceGroup(footage, second);
  registry.addSourceGroup("", second);
  registry.addSourceGroup("/other.corv", nullptr);
  EXPECT_EQ(registry.getSourceGroup(footage), first);
  EXPECT_EQ(registry.getSourceGroup(""), nullptr);
  EXPECT_EQ(registry.getSourceGroup("/other.corv"), nullptr);

  // Saving: an empty path fails, an unknown one succeeds, a group without a
  // project fails with an E line, a group with one writes its project file.
  EXPECT_FALSE(registry.saveProjectSettings(""));
  EXPECT_TRUE(registry.saveProjectSettings("/never/registered.corv"));
  {
    // Opened just before the failing call, so the captured text belongs to this save.
    testing::LogCapture log;
    EXPECT_FALSE(registry.saveProjectSettings(footage));
    EXPECT_NE(log.text().find("Failed to save project settings: "), std::string::npos) << log.text();
  }
  auto project = std::make_shared<ProjectSettings>();
  // 0.25 has an exact binary form, so the value read back can be compared without a tolerance.
  project->setBulletTimeDistance(0.25);
  registry.setProjectSettings(footage, project);
  // A null project leaves the one already set in place, and setting a project for an unregistered
  // path creates no group.
  registry.setProjectSettings(footage, nullptr);
  registry.setProjectSettings("/never/registered.corv", std::make_shared<ProjectSettings>());
  EXPECT_EQ(first->projectSettings(), project);
  EXPECT_EQ(registry.getSourceGroup("/never/registered.corv"), nullptr);
  ASSERT_TRUE(registry.saveProjectSettings(footage));
  ProjectSettings back;
  ASSERT_EQ(back.loadFromFile(util::PathResolver::getProjectFileFor(footage)), ProjectSettings::kReadOk);
  EXPECT_EQ(back.bulletTimeDistance(), 0.25);

  registry.removeSourceGroup(footage);
  EXPECT_EQ(registry.getSourceGroup(footage), nullptr);
  registry.addSourceGroup(footage, second);
  // Filled again under two paths, so that clear() has entries to drop.
  registry.addSourceGroup("/other.corv", first);
  registry.clear();
  EXPECT_EQ(registry.getSourceGroup(footage), nullptr);
  EXPECT_EQ(registry.getSourceGroup("/other.corv"), nullptr);
  // The registry only dropped its references.
  EXPECT_EQ(first->projectSettings(), project);
}

}  // namespace
}  // namespace atelier
