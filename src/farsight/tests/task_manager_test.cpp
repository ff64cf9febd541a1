// The analysis task manager over real runs: synthcam camera files with a
// white disc moving along the equator (their offset gives all four
// analyzers), an ffmpeg clip without offset, a cut clip whose reading fails
// and a text file; under X (Xvfb), from a program folder whose data folder
// holds the vision library's generated models. Side files are checked with
// Python's json.tool, the project file with xml.etree.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>
#include <QThread>
#include <atomic>
#include <set>
#include <thread>

#include "atelier_testing/test_support.h"
#include "farsight/model/frame_analyzer_manager.h"
#include "farsight/tracker/frame_parser.h"
#include "farsight/tracker/lead_direction_analyzer.h"
#include "farsight/tracker/saliency_target_analyzer.h"
#include "farsight_fixtures.h"
#include "models/farsight_settings.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "task_fixtures.h"
#include "utilities/path_resolver.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

using namespace farsight_testing;

constexpr int kDiscFrames = 45;

std::shared_ptr<DetectedObject> sequence(int32_t id, int64_t start, int64_t end) {
  auto s = std::make_shared<DetectedObject>();
  s->ti = id;
  s->tn = "person";
  s->st = start;
  s->et = end;
  for (int64_t t = start; t <= end; t += (end - start) / 2) {
    auto state = std::make_shared<ObjectState>();
    state->t = t;
    state->o = {0.f, 0.f, 0.f, 1.f};
    s->ss.push_back(state);
    if (end == start) break;
  }
  s->tsc = static_cast<int32_t>(s->ss.size());
  return s;
}

class TaskManager : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY) for OpenGL";
    ASSERT_TRUE(AnalysisTaskManager::hasDetectorModel()) << "the generated detector is not in the program's data folder";
  }
  void TearDown() override { manager().abortAllTasks(); }

  static AnalysisTaskManager& manager() { return AnalysisTaskManager::instance(); }

  // A disc clip of its own name, as a footage unit with its project.
  QString discFootage(const QString& name) {
    const QString path = footageCopy(discClip(kDiscFrames, kDiscFrames), name);
    if (!path.isEmpty()) groups_.push_back(videoGroup(path));
    return path;
  }

  // A disc run of its own name, once it has started; empty on failure.
  std::shared_ptr<AnalysisTask> startedRun(const QString& name, AnalysisSignals& seen, QString& path) {
    path = discFootage(name);
    if (path.isEmpty()) return nullptr;
    manager().addAnalysisTask(path);
    auto task = manager().getAnalysisTask(path);
    if (!task || !AnalysisSignals::waitFor([&] { return !seen.started.isEmpty(); }, 60000)) return nullptr;
    return task;
  }
  // How long a call blocks, in ms.
  static qint64 msTaken(const std::function<void()>& call) {
    QElapsedTimer timer;
    timer.start();
    call();
    return timer.elapsed();
  }

  std::vector<std::shared_ptr<SourceGroup>> groups_;
};

TEST_F(TaskManager, SideFilesWithSequencesComeBackFinishedWithoutAThread) {
  const QString path = discFootage("rebuilt.corv");
  ASSERT_FALSE(path.isEmpty());
  auto multi = std::make_shared<DetectedObjects>();
  multi->sequences = {sequence(1, 0, 1000), sequence(2, 500, 3500)};
  ASSERT_TRUE(DetectedObjectsSerializer::saveTracksModel(path, multi, nullptr, nullptr, nullptr));
  AnalysisSignals signals_;
  manager().addAnalysisTask(path);
  ASSERT_EQ(signals_.finished.size(), 1u);  // at once, on this thread
  EXPECT_EQ(signals_.finished[0], std::make_pair(path, true));
  const auto task = manager().getAnalysisTask(path);
  ASSERT_NE(task, nullptr);
  EXPECT_TRUE(task->finished);
  EXPECT_TRUE(task->thread_.isNull());
  EXPECT_EQ(task->frame_parser_, nullptr);
  // Twice: one task.
  manager().addAnalysisTask(path);
  EXPECT_EQ(manager().getAnalysisTask(path), task);
  EXPECT_EQ(signals_.finished.size(), 1u);
  EXPECT_TRUE(signals_.started.isEmpty());
  // By id, longest first.
  ASSERT_EQ(task->tracks.size(), 2u);
  EXPECT_EQ(task->tracks[0]->ti, 2);
  for (int32_t id : {1, 2}) {
    const auto found = AnalysisTaskManager::getSequence(path, id);
    ASSERT_NE(found, nullptr) << id;
    EXPECT_EQ(found->ti, id);
  }
  EXPECT_EQ(AnalysisTaskManager::getSequence(path, 3), nullptr);
  EXPECT_EQ(AnalysisTaskManager::getSequence(testing::testHome() + "/footage/never.corv", 1), nullptr);
  EXPECT_FALSE(manager().hasUnfinishedTask());
  // Removing what is not registered, or an empty path, reports nothing.
  manager().removeAnalysisTask(testing::testHome() + "/footage/never.corv");
  manager().removeAnalysisTask(QString());
  manager().addAnalysisTask(QString());
  EXPECT_EQ(signals_.finished.size(), 1u);
}

TEST_F(TaskManager, ARunWritesTheSideFilesAndAppendsOneClipPerSequence) {
  const QString path = discFootage("run.corv");
  ASSERT_FALSE(path.isEmpty());
  // A clip the project had before.
  const auto project = groups_.back()->projectSettings();
  ASSERT_NE(project, nullptr);
  project->farsightSettings()->setClips({{77, 100, 600}});
  ASSERT_TRUE(groups_.back()->saveProjectSettings());

  AnalysisSignals signals_;
  manager().addAnalysisTask(path);
  const auto task = manager().getAnalysisTask(path);
  ASSERT_NE(task, nullptr);
  EXPECT_TRUE(manager().hasUnfinishedTask());
  // All four analyzers, the hero attached too; one stabiliser for the
  // parser and the two that need it.
  ASSERT_NE(task->frame_parser_, nullptr);
  EXPECT_NE(task->multi_target_analyzer_, nullptr);
  EXPECT_NE(task->hero_follow_analyzer_, nullptr);
  ASSERT_NE(task->lead_direction_analyzer_, nullptr);
  ASSERT_NE(task->saliency_target_analyzer_, nullptr);
  EXPECT_NE(task->frame_parser_->stabilizer(), nullptr);
  EXPECT_EQ(task->lead_direction_analyzer_->stabilizer(), task->frame_parser_->stabilizer());
  EXPECT_EQ(task->saliency_target_analyzer_->stabilizer(), task->frame_parser_->stabilizer());

  ASSERT_TRUE(signals_.waitFinished(path));
  EXPECT_EQ(signals_.finished.size(), 1u);
  EXPECT_EQ(signals_.started, QStringList{path});
  ASSERT_FALSE(signals_.progress.empty());
  EXPECT_FLOAT_EQ(signals_.progress.back().second, 1.0f);
  EXPECT_TRUE(task->finished);
  EXPECT_FALSE(manager().hasUnfinishedTask());

  // The four side files (the disc is a subject the generated detector and
  // the saliency network see; the hero's too, as its tracker is fed), each
  // valid JSON.
  const std::vector<QString> sides = existingSideFiles(path);
  EXPECT_EQ(sides.size(), 4u);
  for (const QString& file : sides) EXPECT_TRUE(passesJsonTool(file)) << file.toStdString();

  // The track list: longest first; each found by id; the project holds the
  // old clip and then one per sequence in that order.
  const auto tracks = manager().tracksOf(task);
  std::set<int32_t> ids;
  for (const auto& track : tracks) ids.insert(track->ti);
  EXPECT_EQ(ids, (std::set<int32_t>{1, 2001, 9999, 10000}));
  for (size_t i = 1; i < tracks.size(); ++i)
    EXPECT_GE(tracks[i - 1]->et - tracks[i - 1]->st, tracks[i]->et - tracks[i]->st);
  const std::vector<std::string> clips = projectClips(path);
  ASSERT_EQ(clips.size(), tracks.size() + 1);
  EXPECT_EQ(clips[0], "77 0 500 500");
  for (size_t i = 0; i < tracks.size(); ++i) {
    const int64_t length = tracks[i]->et - tracks[i]->st;
    EXPECT_EQ(clips[i + 1], std::to_string(tracks[i]->ti) + " 0 " + std::to_string(length) + " " + std::to_string(length));
    EXPECT_EQ(AnalysisTaskManager::getSequence(path, tracks[i]->ti), tracks[i]);
  }
  // The thread went away by itself.
  QTRY_VERIFY_WITH_TIMEOUT(task->thread_.isNull(), llog_testing::WaitLimitMs(10000));
}

TEST_F(TaskManager, FootageWithoutAnOffsetGetsOnlyMultiTargetAndHero) {
  const QString path = footageCopy(plainClip("15", 15), "plain.mp4");
  ASSERT_FALSE(path.isEmpty());
  groups_.push_back(videoGroup(path));
  AnalysisSignals signals_;
  manager().addAnalysisTask(path);
  const auto task = manager().getAnalysisTask(path);
  ASSERT_NE(task, nullptr);
  ASSERT_NE(task->frame_parser_, nullptr);
  EXPECT_NE(task->multi_target_analyzer_, nullptr);
  EXPECT_NE(task->hero_follow_analyzer_, nullptr);
  EXPECT_EQ(task->lead_direction_analyzer_, nullptr);
  EXPECT_EQ(task->saliency_target_analyzer_, nullptr);
  EXPECT_EQ(task->frame_parser_->stabilizer(), nullptr);
  signals_.waitFinished(path);
  QTRY_VERIFY_WITH_TIMEOUT(task->thread_.isNull(), llog_testing::WaitLimitMs(10000));
}

TEST_F(TaskManager, RemovingARunningTaskEndsItWithinHalfASecondAndWritesNothing) {
  AnalysisSignals signals_;
  QString path;
  const auto task = startedRun("removed.corv", signals_, path);
  ASSERT_NE(task, nullptr);
  EXPECT_LT(msTaken([&] { manager().removeAnalysisTask(path); }), 700);
  ASSERT_EQ(signals_.finished.size(), 1u);
  EXPECT_EQ(signals_.finished[0], std::make_pair(path, false));
  EXPECT_FALSE(manager().hasAnalysisTask(path));
  EXPECT_FALSE(manager().hasUnfinishedTask());
  // The run ends on its own; its late end reports and writes nothing.
  QTRY_VERIFY_WITH_TIMEOUT(task->thread_.isNull(), llog_testing::WaitLimitMs(60000));
  QCoreApplication::processEvents();
  EXPECT_EQ(signals_.finished.size(), 1u);
  EXPECT_TRUE(existingSideFiles(path).empty());
  EXPECT_TRUE(projectClips(path).empty());
}

TEST_F(TaskManager, AFailedRunDoesNotBlockAndCanStartAgain) {
  const QString path = footageCopy(truncatedClip(), "cut.mp4");
  ASSERT_FALSE(path.isEmpty());
  groups_.push_back(videoGroup(path));
  AnalysisSignals signals_;
  manager().addAnalysisTask(path);
  const auto first = manager().getAnalysisTask(path);
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(signals_.waitFinished(path));
  EXPECT_TRUE(first->failed);
  EXPECT_FALSE(first->finished);
  EXPECT_FALSE(manager().hasUnfinishedTask());
  EXPECT_TRUE(existingSideFiles(path).empty());
  // A new run replaces it.
  signals_.clear();
  manager().addAnalysisTask(path);
  const auto second = manager().getAnalysisTask(path);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_NE(second->frame_parser_, nullptr);
  EXPECT_FALSE(signals_.waitFinished(path));
  QTRY_VERIFY_WITH_TIMEOUT(second->thread_.isNull() && first->thread_.isNull(), llog_testing::WaitLimitMs(10000));
}

TEST_F(TaskManager, AnEmptyAssetLogsAndReportsFailure) {
  const QString path = testing::testHome() + "/footage/notes.corv";
  ASSERT_TRUE(testing::writeFile(path, "not a video\n"));
  AnalysisSignals signals_;
  testing::LogCapture log;
  manager().addAnalysisTask(path);
  EXPECT_NE(log.text().find("Asset retrieved from metadata is empty!!!"), std::string::npos);
  ASSERT_EQ(signals_.finished.size(), 1u);
  EXPECT_EQ(signals_.finished[0], std::make_pair(path, false));
  EXPECT_FALSE(manager().hasAnalysisTask(path));
  EXPECT_FALSE(manager().hasUnfinishedTask());
}

TEST_F(TaskManager, SequencesCanBeReadOnAnotherThreadWhileTasksComeAndGo) {
  const QString base = testing::testHome() + "/footage/shared_";
  std::atomic<bool> stop{false};
  std::atomic<int> found{0};
  std::thread reader([&] {
    while (!stop.load()) {
      for (int i = 0; i < 4; ++i)
        if (AnalysisTaskManager::getSequence(base + QString::number(i), 5)) ++found;
    }
  });
  for (int round = 0; round < 200; ++round) {
    auto task = std::make_shared<AnalysisTask>();
    task->finished = true;
    task->tracks = {sequence(5, 0, 100)};
    const QString path = base + QString::number(round % 4);
    manager().registerTask(path, task);
    EXPECT_TRUE(manager().isAnalysisFinished(path));
    if (round % 2) manager().removeAnalysisTask(path);
    if (round % 7 == 0) manager().abortAllTasks();
  }
  stop = true;
  reader.join();
  manager().abortAllTasks();
  EXPECT_FALSE(manager().hasAnalysisTask(base + "0"));
}

TEST_F(TaskManager, AbortAllTasksDuringARunEmptiesTheRegistryWithoutSignals) {
  AnalysisSignals signals_;
  QString path;
  const auto task = startedRun("abort_all.corv", signals_, path);
  ASSERT_NE(task, nullptr);
  EXPECT_LT(msTaken([&] { manager().abortAllTasks(); }), 700);
  EXPECT_FALSE(manager().hasAnalysisTask(path));
  EXPECT_TRUE(task->finished);
  QTRY_VERIFY_WITH_TIMEOUT(task->thread_.isNull(), llog_testing::WaitLimitMs(60000));
  QCoreApplication::processEvents();
  EXPECT_TRUE(signals_.finished.empty());
  EXPECT_TRUE(existingSideFiles(path).empty());
}

// The window's close handler at program exit: the registry is emptied while
// a run goes on and the program ends right after (each test runs in its own
// process), without waiting for the thread.
TEST_F(TaskManager, AbortAllTasksAtExitDuringARun) {
  AnalysisSignals signals_;
  QString path;
  ASSERT_NE(startedRun("exit.corv", signals_, path), nullptr);
  manager().abortAllTasks();
  EXPECT_FALSE(manager().hasAnalysisTask(path));
  EXPECT_FALSE(manager().hasUnfinishedTask());
}

#ifdef COR_FOOTAGE
TEST_F(TaskManager, TheToolAnalysesAClipAndRefusesAText) {
  const std::string tool =
      toolWithModels(QCoreApplication::applicationDirPath() + "/data/farsight_model", COR_FOOTAGE).toStdString();
  ASSERT_FALSE(tool.empty());
  const QString clip = footageCopy(discClip(kDiscFrames, kDiscFrames), "tool.corv");
  ASSERT_FALSE(clip.isEmpty());
  bool ok = false;
  const std::string out = testing::runTool({tool, "farsight", clip.toStdString(), "--timeout", "300"}, ok);
  EXPECT_TRUE(ok) << out;
  EXPECT_NE(out.find("\"progress\":0.5"), std::string::npos) << out;
  for (const char* suffix : {".multi.json", ".hero.json", ".lead.json", ".saliency.json"})
    EXPECT_NE(out.find(std::string("tool.corv") + suffix), std::string::npos) << suffix << "\n" << out;
  EXPECT_NE(out.find("\"clips\":[{"), std::string::npos) << out;

  const QString text = testing::testHome() + "/footage/words.corv";
  ASSERT_TRUE(testing::writeFile(text, "no video here\n"));
  testing::runTool({tool, "farsight", text.toStdString()}, ok);
  EXPECT_FALSE(ok);
  testing::runTool({tool, "farsight", clip.toStdString(), "--timeout"}, ok);
  EXPECT_FALSE(ok);
}
#endif

}  // namespace
}  // namespace atelier
