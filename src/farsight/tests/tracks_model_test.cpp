// The tracks model's side files (written by the serializer, checked against
// Python's json module), the orientation controller over sequences and the
// two direction functions.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <thread>
#include <vector>

#include "atelier_testing/test_support.h"
#include "farsight/model/quat_tracker_controller.h"
#include "farsight/model/tracks_model_serializer.h"
#include "farsight/tracker/abstract_analyzer.h"
#include "knifebase/AsideFile.h"
#include "smoothing/trajectory_smoothing.h"
#include "utilities/path_resolver.h"

namespace atelier {
namespace {

using testing::LogCapture;

// The count tsc follows from the states, but st and et are taken as given, so a test can make a
// sequence that covers more time than its states do, or one without states.
std::shared_ptr<DetectedObject> sequence(int32_t id, const std::string& name, int64_t st, int64_t et,
                                         std::vector<std::pair<int64_t, glm::quat>> states) {
  auto s = std::make_shared<DetectedObject>();
  s->ti = id;
  s->tn = name;
  s->st = st;
  s->et = et;
  s->tsc = static_cast<int32_t>(states.size());
  for (const auto& [t, q] : states) {
    auto state = std::make_shared<ObjectState>();
    state->t = t;
    // The model stores x, y, z, w, while glm::quat's constructor takes w first; each conversion
    // back in these tests has to reorder.
    state->o = {q.x, q.y, q.z, q.w};
    s->ss.push_back(state);
  }
  return s;
}

glm::quat axisAngle(float degrees, glm::vec3 axis) {
  // angleAxis expects a unit axis and radians, so callers may pass any axis but a zero one.
  return glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
}

QString footage(const QString& name) { return testing::testHome() + "/footage/" + name; }

// The positions follow saveTracksModel's arguments: 0 multi, 1 hero, 2 lead, 3 saliency. The tests
// index by them.
QStringList sidePaths(const QString& source) { return util::PathResolver::getAnalysisResultPaths(source); }

// The text Python's json module writes for the file's content.
std::string pythonCanonical(const QString& path, bool& ok) {
  // Sorted keys, an indent of four and one final newline are the form the serializer has to match,
  // so comparing the texts checks layout and number formatting as well as validity.
  return testing::runPython(
      "import json,sys\n"
      "f=open(sys.argv[1],encoding='utf-8')\n"
      "sys.stdout.write(json.dumps(json.load(f), indent=4, sort_keys=True) + '\\n')\n",
      {path.toStdString()}, ok);
}

TEST(FarsightSideFiles, OnlyTheGivenResultIsWrittenAsPythonWouldWriteIt) {
  const QString source = footage("only_multi.corv");
  auto result = std::make_shared<DetectedObjects>();
  result->video_duration = 60000;
  // The span is 133 ms and the turned states have components that are not short decimals, which
  // puts the number formatting to the test.
  result->sequences.push_back(sequence(1, "person", 12000, 12133,
                                       {{12000, axisAngle(30, {0, 1, 0})}, {12066, axisAngle(31.5f, {0.2f, 1, 0})},
                                        {12133, glm::quat(1, 0, 0, 0)}}));
  // No states and no duration: it must still be written, and it sorts behind the first sequence
  // when read back.
  result->sequences.push_back(sequence(2, "car", 0, 0, {}));
  ASSERT_TRUE(DetectedObjectsSerializer::saveTracksModel(source, result, nullptr, nullptr, nullptr));

  const QStringList paths = sidePaths(source);
  ASSERT_EQ(paths.size(), 4);
  EXPECT_TRUE(QFileInfo(paths[0]).isFile());
  // A null result creates no file at all, rather than one with an empty list.
  for (int i = 1; i < 4; ++i) EXPECT_FALSE(QFileInfo::exists(paths[i])) << paths[i].toStdString();
  EXPECT_TRUE(knife::AsidesOf(paths[0].toStdString()).empty());

  const QByteArray written = testing::readFile(paths[0]);
  bool ok = false;
  EXPECT_EQ(pythonCanonical(paths[0], ok), written.toStdString());
  EXPECT_TRUE(ok);
  // Only the duration was set above, so the frame size and the version come from the model's
  // defaults.
  EXPECT_TRUE(written.startsWith("{\n    \"frame_height\": 320,\n    \"frame_width\": 640,\n    \"sequences\": ["));
  EXPECT_TRUE(written.endsWith("\"version\": \"v0.0.1\",\n    \"video_duration\": 60000\n}\n"));

  // Read back: same fields, orientations to single precision; longer first.
  const TrackList back = DetectedObjectsSerializer::loadTracksModel(source);
  ASSERT_EQ(back.size(), 2u);
  const auto& first = back[0];
  EXPECT_EQ(first->ti, 1);
  EXPECT_EQ(first->tn, "person");
  EXPECT_EQ(first->tsc, 3);
  EXPECT_EQ(first->st, 12000);
  EXPECT_EQ(first->et, 12133);
  ASSERT_EQ(first->ss.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(first->ss[i]->t, result->sequences[0]->ss[i]->t);
    // Compared exactly: the decimal text has to carry enough digits to restore the same floats.
    EXPECT_EQ(first->ss[i]->o, result->sequences[0]->ss[i]->o);
  }
  EXPECT_EQ(back[1]->ti, 2);
  EXPECT_EQ(back[1]->tn, "car");
}

// One set of side files and what loading it must give. The position in files indexes sidePaths;
// ids and stateCounts run in parallel, in the order of the merged list; parseFailures counts
// logged lines, not lost sequences.
struct LoadCase {
  const char* name;
  std::vector<std::pair<int, std::string>> files;  // position, content
  std::vector<int32_t> ids;                         // expected, in order
  std::vector<size_t> stateCounts;
  int parseFailures;
};

// The tsc written is 2 whatever the states hold, so the expected counts are those of the ss array.
// The name goes in unescaped and must not contain quotes or backslashes.
std::string seqText(int id, const char* name, int st, int et, const std::string& states) {
  return "{\"ti\":" + std::to_string(id) + ",\"tn\":\"" + name + "\",\"tsc\":2,\"st\":" + std::to_string(st) +
         ",\"et\":" + std::to_string(et) + ",\"ss\":[" + states + "]}";
}
std::string fileText(const std::string& sequences) {
  return "{\"frame_height\":320,\"frame_width\":640,\"version\":\"v0.0.1\",\"video_duration\":1,\"sequences\":[" +
         sequences + "]}";
}
const std::string kTwoStates = "{\"t\":0,\"o\":[0,0,0,1]},{\"t\":5,\"o\":[0,1,0,0]}";

TEST(FarsightSideFiles, LoadCases) {
  // Without tn this sequence fails its file, but what was parsed before it stays in the list.
  const std::string noName = "{\"ti\":7,\"tsc\":2,\"st\":0,\"et\":9,\"ss\":[]}";
  // Order by example: sequences 1 (0 to 500) and 2 (100 to 600) both last 500 and come out as 2,
  // 1, behind 2001 with 800. Damage has two grades: an o array of the wrong length loses just that
  // state, while an o that is no array, a missing key or broken JSON counts as a failure of the
  // file. Files at other positions are still read.
  const LoadCase cases[] = {
      {"no files", {}, {}, {}, 0},
      {"only lead", {{2, fileText(seqText(10000, "", 0, 900, kTwoStates))}}, {10000}, {2}, 0},
      {"equal durations reversed, longer saliency first",
       {{0, fileText(seqText(1, "person", 0, 500, kTwoStates) + "," + seqText(2, "dog", 100, 600, kTwoStates))},
        {3, fileText(seqText(2001, "", 0, 800, kTwoStates))}},
       {2001, 2, 1},
       {2, 2, 2},
       0},
      {"three-number o dropped",
       {{1, fileText(seqText(9999, "", 0, 10, "{\"t\":0,\"o\":[0,0,1]}," + kTwoStates))}},
       {9999},
       {2},
       0},
      {"o as an object fails the file",
       {{1, fileText(seqText(9999, "", 0, 10, "{\"t\":0,\"o\":{\"a\":0,\"b\":0,\"c\":0,\"d\":1}}"))}},
       {},
       {},
       1},
      {"second sequence without tn keeps the first, later files still read",
       {{0, fileText(seqText(1, "person", 0, 300, kTwoStates) + "," + noName)},
        {2, fileText(seqText(10000, "", 0, 100, kTwoStates))}},
       {1, 10000},
       {2, 2},
       1},
      {"not JSON", {{0, "{\"sequences\": [ oops"}, {3, fileText(seqText(2001, "", 0, 1, kTwoStates))}}, {2001}, {2}, 1},
  };
  int n = 0;
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A source name for each case keeps the side files of one case out of the next.
    const QString source = footage("load_" + QString::number(n++) + ".corv");
    const QStringList paths = sidePaths(source);
    for (const auto& [position, text] : c.files) ASSERT_TRUE(testing::writeFile(paths[position], QByteArray::fromStdString(text)));
    // Capturing starts after the files are written, so the log counted below is that of the load.
    LogCapture log;
    const TrackList tracks = DetectedObjectsSerializer::loadTracksModel(source);
    std::vector<int32_t> ids;
    std::vector<size_t> counts;
    for (const auto& t : tracks) {
      ids.push_back(t->ti);
      counts.push_back(t->ss.size());
    }
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(counts, c.stateCounts);
    // A damaged file is reported once, and a missing one is no failure: the case without files
    // expects zero.
    EXPECT_EQ(testing::occurrences(log.text(), "parse object tracks model failed: "), static_cast<size_t>(c.parseFailures)) << log.text();
    // A damaged file is never rewritten.
    for (const auto& [position, text] : c.files) EXPECT_EQ(testing::readFile(paths[position]).toStdString(), text);
  }
}

TEST(FarsightSideFiles, EmptyPathIsRefused) {
  LogCapture log;
  EXPECT_TRUE(DetectedObjectsSerializer::loadTracksModel(QString()).empty());
  // The model is a valid pointer, so the empty path alone must cause the refusal.
  EXPECT_FALSE(DetectedObjectsSerializer::saveTracksModel(QString(), std::make_shared<DetectedObjects>(), nullptr,
                                                          nullptr, nullptr));
  EXPECT_EQ(testing::occurrences(log.text(), "Failed to load tracks model because of empty saving path."), 1u);
  EXPECT_EQ(
      testing::occurrences(log.text(), "Failed to save tracks model because of empty saving path or empty model."), 1u);
}

// A side file is written aside and renamed: a write that cannot finish keeps
// what was there, logs an E line and reports false; the other results are
// still written, and nothing is left beside them.
TEST(FarsightSideFiles, FailedWriteKeepsTheOldFileAndReportsIt) {
  const QString source = footage("write_fail.corv");
  const QStringList paths = sidePaths(source);
  // The first and last targets are blocked with the hero's between them, which shows that a
  // failure at the first does not stop the later writes.
  ASSERT_TRUE(QDir().mkpath(paths[0]));  // the renames cannot replace a folder
  ASSERT_TRUE(QDir().mkpath(paths[3]));
  auto result = std::make_shared<DetectedObjects>();
  result->sequences.push_back(sequence(5, "dog", 0, 66, {{0, glm::quat(1, 0, 0, 0)}}));
  // A model without sequences still gets its file; what decides is whether the pointer is null.
  auto hero = std::make_shared<DetectedObjects>();
  LogCapture log;
  // Lead is null and therefore neither written nor reported, which leaves two failures to log, one
  // for each blocked path.
  EXPECT_FALSE(DetectedObjectsSerializer::saveTracksModel(source, result, hero, nullptr, result));
  EXPECT_TRUE(QFileInfo(paths[0]).isDir());
  EXPECT_TRUE(QFileInfo(paths[1]).isFile());  // hero written
  EXPECT_TRUE(QFileInfo(paths[3]).isDir());
  for (const QString& path : paths) EXPECT_TRUE(knife::AsidesOf(path.toStdString()).empty()) << path.toStdString();
  EXPECT_EQ(testing::occurrences(log.text(), "failed to write tracks model to "), 2u) << log.text();
  EXPECT_NE(log.text().find(" E tracks_model_serializer.cpp:"), std::string::npos);
}

// Two analyses of one clip (the window's and `cor_footage farsight`'s) save
// its side file at the same time, again and again: the file is always one of
// the two whole files, every save succeeds and nothing is left beside it.
TEST(FarsightSideFiles, TwoWritersOfOneSideFileEachPutAWholeFileInPlace) {
  const QString source = footage("two_writers.corv");
  const QString path = sidePaths(source)[1];
  std::shared_ptr<DetectedObjects> models[2];
  std::string texts[2];
  for (int w = 0; w < 2; ++w) {
    std::vector<std::pair<int64_t, glm::quat>> states;
    // Thousands of states make the file long, so that a reader would have a real chance of meeting
    // a half-written one if it were written in place.
    for (int i = 0; i < 4000; ++i) states.push_back({i * 33, axisAngle(static_cast<float>(i % 360), {0, 1, 0})});
    models[w] = std::make_shared<DetectedObjects>();
    models[w]->sequences.push_back(sequence(w + 1, w ? "dog" : "person", 0, 4000 * 33, states));
    // Each model is saved alone first, and the text read back becomes the reference for whole
    // files in the race below.
    ASSERT_TRUE(DetectedObjectsSerializer::saveTracksModel(source, nullptr, models[w], nullptr, nullptr));
    texts[w] = testing::readFile(path).toStdString();
    ASSERT_FALSE(texts[w].empty());
  }
  // With equal texts, a mixture of the two writers' output could pass unnoticed.
  ASSERT_NE(texts[0], texts[1]);
  std::atomic<int> failedSaves{0}, running{2}, partial{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < 2; ++w)
    writers.emplace_back([&, w] {
      // The threads only count failures; the expectations are checked after the join.
      for (int i = 0; i < 60; ++i)
        if (!DetectedObjectsSerializer::saveTracksModel(source, nullptr, models[w], nullptr, nullptr)) ++failedSaves;
      // Lowered after the writer's last save, so the reading loop goes on for as long as either
      // writer is at work.
      --running;
    });
  while (running > 0) {
    // An empty text matches neither reference, so a moment in which the file is missing would
    // count as partial too.
    const std::string now = testing::readFile(path).toStdString();
    if (now != texts[0] && now != texts[1]) ++partial;
  }
  for (auto& t : writers) t.join();
  EXPECT_EQ(failedSaves, 0);
  EXPECT_EQ(partial, 0);
  const std::string last = testing::readFile(path).toStdString();
  EXPECT_TRUE(last == texts[0] || last == texts[1]);
  EXPECT_TRUE(knife::AsidesOf(path.toStdString()).empty());
  // Listing by name prefix, hidden files included, finds leftovers without relying on AsidesOf to
  // recognise them.
  const QStringList beside = QFileInfo(path).dir().entryList({QFileInfo(path).fileName() + "*"}, QDir::Files | QDir::Hidden);
  EXPECT_EQ(beside, QStringList{QFileInfo(path).fileName()});
}

// ---- the controller ----

void expectQuatNear(const glm::quat& a, const glm::quat& b, float tolerance) {
  // Component by component, so q and −q count as different here; expectSameRotation is the check
  // that ignores the sign.
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
  EXPECT_NEAR(a.w, b.w, tolerance);
}

// Identity smoothing: the controller's states against the states given
// (a window of equal quaternions smooths to itself).
TEST(FarsightController, InterpolatesBetweenNeighboursAlongTheShorterArc) {
  std::vector<std::pair<int64_t, glm::quat>> states;
  for (int i = 0; i < 30; ++i) states.push_back({i * 66, axisAngle(static_cast<float>(i) * 3.0f, {0.3f, 1, 0.1f})});
  const auto given = sequence(1, "person", 0, 29 * 66, states);
  QuatTrackerController controller({given});
  // Expected values are built from the controller's own smoothed states, so what smoothing changed
  // does not enter the comparison.
  const auto& smooth = controller.sequences()[0]->ss;
  ASSERT_EQ(smooth.size(), 30u);
  auto q = [&](size_t i) { return glm::quat(smooth[i]->o[3], smooth[i]->o[0], smooth[i]->o[1], smooth[i]->o[2]); };
  for (int64_t t : {1, 17, 33, 65, 500, 1000, 1900}) {
    // Rounds t / 66 up to the index of the later neighbour: t = 500 gives 565 / 66 = 8, so the
    // states at 462 and 528 are blended with f = 38 / 66. A time of 0 must not join the list, as
    // later - 1 would wrap around.
    const size_t later = static_cast<size_t>((t + 65) / 66);
    const float f = static_cast<float>(t - (later - 1) * 66) / 66.0f;
    glm::quat b = q(later);
    expectQuatNear(controller.rotationAt(t), glm::slerp(q(later - 1), b, f), 1e-6f);
    // The matrix form must agree with the quaternion form at the same time; glm indexes the column
    // first.
    const glm::mat4 m = controller.rotationMatrixAt(t);
    const glm::mat4 expected = glm::mat4_cast(controller.rotationAt(t));
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) EXPECT_FLOAT_EQ(m[c][r], expected[c][r]);
  }
  // Shorter arc: a negated later state gives the same rotation.
  const glm::quat a = axisAngle(10, {0, 1, 0});
  const glm::quat b = axisAngle(20, {0, 1, 0});
  // Halfway must be 15 degrees about y, with the signs of the path that starts at a; blending
  // towards −b as it stands would go the long way round.
  expectQuatNear(slerpShorter(a, -b, 0.5f), glm::slerp(a, b, 0.5f), 1e-6f);
  // Exact on state times; the end states outside them but inside [st, et].
  for (size_t i : {0u, 7u, 29u}) EXPECT_EQ(controller.rotationAt(smooth[i]->t), q(i));
  // The states run from 0 to 1914, so this sequence covers 100 ms before the first and over a
  // second after the last.
  auto padded = sequence(2, "", -100, 3000, states);
  QuatTrackerController ends({padded});
  const auto& e = ends.sequences()[0]->ss;
  EXPECT_EQ(ends.rotationAt(-100), glm::quat(e.front()->o[3], e.front()->o[0], e.front()->o[1], e.front()->o[2]));
  EXPECT_EQ(ends.rotationAt(3000), glm::quat(e.back()->o[3], e.back()->o[0], e.back()->o[1], e.back()->o[2]));
}

// q and −q are one rotation (the smoother's eigenvector may come either way).
void expectSameRotation(const glm::quat& a, const glm::quat& b) { EXPECT_NEAR(std::abs(glm::dot(a, b)), 1.0f, 1e-6f); }

TEST(FarsightController, CoverageAndPrecedence) {
  const glm::quat a = axisAngle(40, {0, 1, 0});
  const glm::quat b = axisAngle(-70, {1, 0, 0});
  // Time 120 lies in both of the first two sequences and the one listed first wins, though the
  // second is longer; 300 lies in the second alone. The gap at 450 and times before 0 give the
  // identity.
  QuatTrackerController controller({sequence(1, "", 100, 200, {{150, a}}), sequence(2, "", 0, 400, {{150, b}}),
                                    sequence(3, "", 500, 600, {})});
  EXPECT_EQ(controller.rotationAt(-1), glm::quat(1, 0, 0, 0));
  EXPECT_EQ(controller.rotationMatrixAt(450), glm::mat4(1.0f));
  EXPECT_EQ(controller.rotationAt(550), glm::quat(1, 0, 0, 0));  // covering sequence without states
  expectSameRotation(controller.rotationAt(120), a);  // the earlier of two
  expectSameRotation(controller.rotationAt(199), a);  // one state: for every time
  expectSameRotation(controller.rotationAt(300), b);
}

TEST(FarsightController, SmoothsAPrivateCopyAsTheSmootherDoes) {
  std::vector<std::pair<int64_t, glm::quat>> states;
  for (int i = 0; i < 25; ++i) {
    // The added term makes the angle jerk (0, 3.5, 7, 6, 9.5 degrees and so on), which gives the
    // smoother something to change.
    glm::quat q = axisAngle(static_cast<float>(i) * 2.0f + (i % 3) * 1.5f, {0, 1, 0.2f});
    states.push_back({i * 33, i % 2 ? -q : q});  // q, −q flips
  }
  const auto given = sequence(1, "", 0, 24 * 33, states);
  std::vector<std::array<float, 4>> before;
  // Copies of the values, since given shares its states with whoever else holds the sequence.
  for (const auto& s : given->ss) before.push_back(s->o);

  std::vector<Quaternion> expected;
  for (const auto& s : given->ss) expected.push_back({s->o[0], s->o[1], s->o[2], s->o[3]});
  // The reference is the smoother called directly on the same values in the same order; the match
  // below is exact, so the controller has to smooth in the same way.
  SmoothQuaternions(expected, 10);

  QuatTrackerController first({given});
  // Built from the same shared sequence: had the first controller smoothed it in place, this one
  // would smooth it twice and the rotations compared at the end would differ.
  QuatTrackerController second({given});
  for (size_t i = 0; i < given->ss.size(); ++i) EXPECT_EQ(given->ss[i]->o, before[i]) << i;  // shared states unchanged
  const auto& smooth = first.sequences()[0]->ss;
  for (size_t i = 0; i < smooth.size(); ++i) {
    EXPECT_EQ(smooth[i]->o, (std::array<float, 4>{expected[i].x, expected[i].y, expected[i].z, expected[i].w}));
    if (i > 0) {
      const glm::quat p(smooth[i - 1]->o[3], smooth[i - 1]->o[0], smooth[i - 1]->o[1], smooth[i - 1]->o[2]);
      const glm::quat c(smooth[i]->o[3], smooth[i]->o[0], smooth[i]->o[1], smooth[i]->o[2]);
      // Neighbours are only a few degrees apart, so their dot product is close to 1; a sign flip
      // carried over from the input would bring it close to −1.
      EXPECT_GT(glm::dot(p, c), 0.9f) << "flip at " << i;
    }
  }
  // Steps of 7 ms against states 33 ms apart test mostly interpolated times, and some that fall on
  // a state, such as 231.
  for (int64_t t = 0; t <= 24 * 33; t += 7) EXPECT_EQ(first.rotationAt(t), second.rotationAt(t));
}

// ---- direction functions ----

TEST(FarsightDirections, ClosedFormsAndLookAlong) {
  // Pairs of longitude and colatitude in radians. Colatitude is measured from +y, so 1.5707963 is
  // the horizon; no pair sits on a pole, where the longitude would no longer matter.
  const float cases[][2] = {{0.0f, 1.5707963f}, {1.0f, 0.5f}, {-2.5f, 2.0f}, {3.0f, 0.1f}, {0.7f, 3.0f}};
  for (const auto& c : cases) {
    const float lon = c[0], colat = c[1];
    const glm::vec3 d = directionFromAngles(lon, colat);
    EXPECT_NEAR(d.x, -std::sin(lon) * std::sin(colat), 1e-6);
    EXPECT_NEAR(d.y, std::cos(colat), 1e-6);
    EXPECT_NEAR(d.z, std::cos(lon) * std::sin(colat), 1e-6);
    // The direction is passed 2.5 times too long, so the function has to normalise it for the
    // checks below to hold.
    const glm::mat4 m = orientationFromDirection(d * 2.5f);
    // The view looks along −z, so the matrix must turn that axis onto d.
    const glm::vec3 forward = glm::vec3(m * glm::vec4(0, 0, -1, 0));
    EXPECT_NEAR(glm::length(forward - d), 0.0f, 1e-5f);
    // The same fact read from the matrix itself: its third column is where +z goes, the opposite
    // of the view direction.
    EXPECT_NEAR(glm::length(-glm::vec3(m[2]) - d), 0.0f, 1e-5f);
    // A rotation: its inverse is its transpose.
    const glm::mat4 inverse = glm::inverse(m);
    const glm::mat4 transpose = glm::transpose(m);
    // All 16 entries are compared, so a remaining scale or a translation would fail here as well
    // as a skew.
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) EXPECT_NEAR(inverse[i][j], transpose[i][j], 1e-5f);
  }
  // Zero longitude on the horizon is +z, while an unrotated view looks along −z; the orientation
  // for straight ahead is therefore not the identity.
  const glm::vec3 ahead = directionFromAngles(0.0f, 1.5707963f);
  EXPECT_NEAR(ahead.z, 1.0f, 1e-6f);
  EXPECT_NEAR(ahead.x, 0.0f, 1e-6f);
}

}  // namespace
}  // namespace atelier
