// Hostile project files, made here: deep nesting, many key frames, a file
// group of many members, documents beyond the size bound, entities. The
// program runs under a 60 s limit (each case far less): a reader that
// recurses per level, or loads in quadratic time, does not pass.
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "models/project_settings.h"
#include "models/source_file_group.h"
#include "models/timeline/key_frame_track.h"
#include "models/timeline_settings.h"

namespace atelier {
namespace {

int load(ProjectSettings& project, const QByteArray& xml) {
  QByteArray bytes = xml;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  return project.deserialize(&buffer);
}

QByteArray nested(const char* tag, int depth) {
  QByteArray open, close;
  open.reserve(depth * (int(qstrlen(tag)) + 2));
  for (int i = 0; i < depth; ++i) open += QByteArray("<") + tag + ">";
  for (int i = 0; i < depth; ++i) close += QByteArray("</") + tag + ">";
  return open + close;
}

QByteArray keyFrames(int count) {
  QByteArray keys, links;
  keys.reserve(count * 96);
  for (int i = 0; i < count; ++i) {
    const QByteArray id = "k" + QByteArray::number(i);
    keys += "<keyframe id='" + id + "' time='" + QByteArray::number(1000 + 10 * qint64(i)) +
            "' tilt='0' pan='0' roll='0' fov='1.2' distance='0.5'/>";
    if (i > 0) links += "<transition easing_func='4' connection='k" + QByteArray::number(i - 1) + "-" + id + "'/>";
  }
  return "<timeline duration_ms='5'><trim/><recording><keyframes>" + keys + "</keyframes><transitions>" + links +
         "</transitions></recording></timeline>";
}

QByteArray project(const QByteArray& body) {
  return "<?xml version='1.0' encoding='UTF-8'?><project version='1.0.1'>" + body + "</project>";
}

// Nested 100 000 deep, at the top and inside the key frames: refused
// without a stack overflow; a project just within the bound still loads.
TEST(HostileProjectFiles, DeepNestingIsRefused) {
  const struct {
    const char* what;
    QByteArray xml;
    int result;
  } cases[] = {
      {"100 000 deep under the project", project(nested("gadget", 100000)), ProjectSettings::kUnreadable},
      {"100 000 deep in a key frame",
       project("<timeline duration_ms='5'><trim/><recording><keyframes><keyframe id='a' time='5'>" +
               nested("x", 100000) + "</keyframe></keyframes></recording></timeline>"),
       ProjectSettings::kUnreadable},
      {"within the bound", project(nested("gadget", ProjectSettings::kMaxProjectDepth - 1)), ProjectSettings::kReadOk},
  };
  for (const auto& c : cases) {
    ProjectSettings settings;
    EXPECT_EQ(load(settings, c.xml), c.result) << c.what;
  }
}

// 100 000 key frames and their transitions load in linear time, all of them.
TEST(HostileProjectFiles, ManyKeyFramesLoadInLinearTime) {
  constexpr int kCount = 100000;
  ProjectSettings settings;
  ASSERT_EQ(load(settings, project(keyFrames(kCount))), ProjectSettings::kReadOk);
  const KeyFrameTrack& track = settings.timelineSettings()->recording.keyFrameTrack;
  // The reserved key frame at 0 joins them (they start at 1 s).
  ASSERT_EQ(track.keyFrames().size(), size_t(kCount) + 1);
  EXPECT_EQ(track.keyFrames().front()->id, KeyFrameTrack::kReservedId);
  EXPECT_EQ(track.keyFrames().back()->id, "k" + std::to_string(kCount - 1));
  const auto links = track.transitions();
  ASSERT_EQ(links.size(), size_t(kCount));
  EXPECT_EQ(links[1]->func->type(), 4);
  EXPECT_EQ(links.back()->func->type(), 4);
}

// Loading in one pass gives what adding the key frames one by one gives:
// order, the reserved key frame and the transitions, for orders with key
// frames at 0, before 0, a reserved one of the file and repeated times.
TEST(HostileProjectFiles, BulkLoadingMatchesAddingOneByOne) {
  std::vector<std::vector<KeyFrame>> orders = {
      {KeyFrame("a", 500, {}), KeyFrame("b", 0, {}), KeyFrame("c", 200, {})},
      {KeyFrame("a", 0, {}), KeyFrame("b", 300, {}), KeyFrame("c", -40, {})},
      {KeyFrame(KeyFrameTrack::kReservedId, 0, {}), KeyFrame("b", 300, {})},
      {KeyFrame("a", -10, {}), KeyFrame("b", 0, {}), KeyFrame("c", 0, {})},
      {KeyFrame("a", 100, {}), KeyFrame("b", 100, {}), KeyFrame("c", 0, {})},
      {},
  };
  std::mt19937 random(7);
  std::vector<KeyFrame> shuffled;
  for (int i = 0; i < 200; ++i) shuffled.emplace_back("r" + std::to_string(i), int64_t(random() % 50) - 5, CameraTransform{});
  orders.push_back(shuffled);
  for (size_t n = 0; n < orders.size(); ++n) {
    KeyFrameTrack one, bulk;
    for (const KeyFrame& key : orders[n]) one.addKeyFrame(key);
    bulk.addKeyFrames(orders[n]);
    ASSERT_EQ(one.keyFrames().size(), bulk.keyFrames().size()) << "order " << n;
    for (size_t i = 0; i < one.keyFrames().size(); ++i) {
      EXPECT_EQ(one.keyFrames()[i]->id, bulk.keyFrames()[i]->id) << "order " << n << ", key " << i;
      EXPECT_EQ(one.keyFrames()[i]->time, bulk.keyFrames()[i]->time) << "order " << n << ", key " << i;
    }
    const auto a = one.transitions(), b = bulk.transitions();
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i]->id, b[i]->id) << "order " << n;
  }
}

// A file group of 300 000 members (none of them on disk) reads in linear time.
TEST(HostileProjectFiles, AFileGroupOfManyMembersLoads) {
  constexpr int kCount = 300000;
  QByteArray files;
  for (int i = 0; i < kCount; ++i) files += "<file name='VID_" + QByteArray::number(i) + ".corv'/>";
  const QByteArray folder = QDir::tempPath().toUtf8() + "/no-such-folder-of-a-project";
  ProjectSettings settings;
  ASSERT_EQ(load(settings, project("<file_group count='1' type='video' folder='" + folder + "'>" + files +
                                   "<file name='VID_7.corv'/></file_group>")),
            ProjectSettings::kReadOk);
  ASSERT_TRUE(settings.sourceFileGroup());
  EXPECT_EQ(settings.sourceFileGroup()->missingFileNames().size(), kCount);
}

// Beyond the size bound: refused with an E line, before any tree is built.
TEST(HostileProjectFiles, AFileBeyondTheSizeBoundIsRefused) {
  QByteArray padding(int(ProjectSettings::kMaxProjectBytes), ' ');
  ProjectSettings settings;
  EXPECT_EQ(load(settings, project("<bullet_time fov='0.5'/>" + padding)), ProjectSettings::kUnreadable);
  EXPECT_NE(settings.bulletTimeFov(), 0.5);
}

// External entities and entity expansion are refused: the document type is
// never read, nothing outside the file is opened.
TEST(HostileProjectFiles, EntitiesAreRefused) {
  const QString secret = QDir::tempPath() + "/project_entity_secret.txt";
  {
    QFile file(secret);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("0.25");
  }
  QByteArray laughs = "<!ENTITY l0 'lol'>";
  for (int i = 1; i <= 9; ++i)
    laughs += "<!ENTITY l" + QByteArray::number(i) + " '" +
              QByteArray("&l" + QByteArray::number(i - 1) + ";").repeated(10) + "'>";
  const struct {
    const char* what;
    QByteArray xml;
  } cases[] = {
      {"external entity", "<?xml version='1.0'?><!DOCTYPE project [<!ENTITY x SYSTEM 'file://" + secret.toUtf8() +
                              "'>]><project version='1'><bullet_time fov='&x;'/></project>"},
      {"entity expansion", "<?xml version='1.0'?><!DOCTYPE project [" + laughs +
                               "]><project version='1'><bullet_time fov='0.5'/><gadget>&l9;</gadget></project>"},
  };
  for (const auto& c : cases) {
    ProjectSettings settings;
    EXPECT_EQ(load(settings, c.xml), ProjectSettings::kUnreadable) << c.what;
    EXPECT_NE(settings.bulletTimeFov(), 0.25) << c.what;
    EXPECT_NE(settings.bulletTimeFov(), 0.5) << c.what;
  }
  QFile::remove(secret);
}

}  // namespace
}  // namespace atelier
