/*
 * Keeps a table from footage path to analysis task and fills it either with tracks saved earlier
 * or by running a FrameParser on a new thread. When a run ends, its results are gathered on that
 * same thread, stored in the task under the mutex, written to the side files and turned into clips
 * in the project settings. The mutex guards both the table and the tasks' state flags and tracks.
 * It is not recursive, so signals are emitted and threads waited for only after it is released. A
 * running task is also held from its own thread, so taking it out of the table does not destroy it
 * in mid-run.
 */
#include "farsight/model/frame_analyzer_manager.h"

#include <QFileInfo>
#include <QCoreApplication>
#include <QThread>
#include <algorithm>

#include "Source/VideoAsset.h"
#include "Stabilization/SequenceStabilizer.h"
#include "farsight/tracker/frame_parser.h"
#include "farsight/tracker/hero_follow_analyzer.h"
#include "farsight/tracker/lead_direction_analyzer.h"
#include "farsight/tracker/multi_target_analyzer.h"
#include "farsight/tracker/saliency_target_analyzer.h"
#include "llog/llog.h"
#include "meta_data/metadata_cache.h"
#include "models/farsight_settings.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "project/stabilizer_cache.h"
#include "utilities/path_resolver.h"

namespace atelier {

namespace {

// Longest wait for an aborted run when its task is removed or all are aborted. A run that needs
// longer simply goes on to its next abort check, kept alive by KeepAlive.
constexpr unsigned long kStopWaitMs = 500;
// At program exit a run gets this long to reach its next abort check.
constexpr unsigned long kExitWaitMs = 60000;

// A running task's reference from its own thread. Dropped when the thread
// ends; the lock orders that thread's work before whoever destroys the task
// or this holder next.
struct KeepAlive {
  std::mutex mutex;
  std::shared_ptr<AnalysisTask> task;
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    task.reset();
  }
  // Waits for a release() still inside its lock. The guard ends with this body, before the members
  // are destroyed, so the mutex is never destroyed while locked.
  ~KeepAlive() { std::lock_guard<std::mutex> lock(mutex); }
};

// The construction record of a footage's frame parser from its metadata;
// false (nothing filled) without an asset.
bool parserParams(const QString& path, const std::shared_ptr<CorvaMetaData>& metadata, FrameParser::Params& params) {
  const std::shared_ptr<SourceGroup> group = metadata->GetSourceGroup();
  const std::shared_ptr<ProjectSettings> project = group ? group->projectSettings() : nullptr;
  const auto prefs = project ? project->stitchingPrefs() : nullptr;
  params.start_time = 0;
  params.paths.clear();
  // Without a source group the path itself is the only file.
  const QStringList paths = group ? group->paths() : QStringList{path};
  for (const QString& file : paths) params.paths.push_back(file.toLocal8Bit().toStdString());
  params.offset = metadata->GetOffset(prefs ? prefs->accessory : 100);
  const std::shared_ptr<orxrender::Asset> asset = metadata->GetAsset();
  if (!asset) return false;
  const auto* video = dynamic_cast<const orxrender::VideoAsset*>(asset.get());
  // Seconds to whole milliseconds, cut off and not rounded: 12.3456 s gives 12345. An asset that
  // is not a video gives an empty range.
  params.end_time = video ? static_cast<int64_t>(video->GetDuration() * 1000.0) : 0;
  // The same empty offset makes addAnalysisTask leave out the stabilizer and the lead and saliency
  // analyzers.
  params.skip_stitching = params.offset.empty();
  return true;
}

}  // namespace

AnalysisTaskManager& AnalysisTaskManager::instance() {
  static AnalysisTaskManager manager;
  return manager;
}

AnalysisTaskManager::AnalysisTaskManager() {
  // Before the application object takes its platform away: a run that
  // outlived its abort (a thread destroyed or left running then would end
  // the program) is stopped and waited for.
  qAddPostRoutine(&AnalysisTaskManager::waitForLiveRuns);
}

// Works from live_ and not from the table, because a task removed or aborted earlier has left the
// table while its thread may still run.
void AnalysisTaskManager::waitForLiveRuns() {
  AnalysisTaskManager& manager = instance();
  std::vector<std::shared_ptr<AnalysisTask>> live;
  {
    std::lock_guard<std::mutex> lock(manager.mutex_);
    for (const auto& weak : manager.live_)
      if (auto task = weak.lock()) live.push_back(task);
    manager.live_.clear();
  }
  // Done without the mutex: a run that is just ending needs it in onParserFinished and could not
  // finish while it was held here. The strong references in `live` keep each parser valid during
  // the wait.
  for (const auto& task : live) {
    if (task->frame_parser_) task->frame_parser_->abort();
    QThread* thread = task->thread_.data();
    if (thread && thread != QThread::currentThread() && !thread->wait(kExitWaitMs))
      LLOG(ERROR) << "an auto-framing analysis did not stop before the program ended";
  }
}

namespace {

// A model file of the data folder, or the ".onnx" file of its stem beside it.
bool modelInstalled(const std::string& path) {
  const QString model = QString::fromLocal8Bit(path.c_str());
  if (QFileInfo::exists(model)) return true;
  const QFileInfo info(model);
  // Only the last suffix is replaced: "/data/a.b.bin" is also looked for as "/data/a.b.onnx".
  return QFileInfo::exists(info.path() + "/" + info.completeBaseName() + ".onnx");
}

}  // namespace

bool AnalysisTaskManager::hasDetectorModel() { return modelInstalled(util::PathResolver::getDetectorModelPath()); }

bool AnalysisTaskManager::hasSaliencyModel() { return modelInstalled(util::PathResolver::getSaliencyModelPath()); }

void AnalysisTaskManager::addAnalysisTask(const QString& path) {
  if (path.isEmpty()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = tasks_.find(path);
    // A path that is pending or finished is left alone, without a signal. A failed one goes on and
    // gets a new task.
    if (it != tasks_.end() && !it->second->failed) return;
  }
  auto task = std::make_shared<AnalysisTask>();
  TrackList loaded = DetectedObjectsSerializer::loadTracksModel(path);
  // An empty list counts as no saved result, so the footage is analysed.
  if (!loaded.empty()) {
    task->finished = true;
    task->tracks = std::move(loaded);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_[path] = task;
    }
    emit analysisFinished(path, true);
    return;
  }

  const std::shared_ptr<CorvaMetaData> metadata = MetadataCache::instance().getMetadata(path, true);
  FrameParser::Params params;
  if (!metadata || !parserParams(path, metadata, params)) {
    LLOG(ERROR) << "Asset retrieved from metadata is empty!!!";
    // Without this the entry that asked would stay pending for ever.
    emit analysisFinished(path, false);
    return;
  }

  task->frame_parser_ = std::make_shared<FrameParser>(params);
  task->multi_target_analyzer_ = std::make_shared<MultiTargetAnalyzer>();
  task->hero_follow_analyzer_ = std::make_shared<HeroFollowTracker>();
  // Footage without an offset is analysed for persons, cars, dogs and the hero only. The other two
  // analyzers stay null, which onParserFinished allows for.
  if (!params.offset.empty()) {
    // The parser and both analyzers share this one stabilizer; the cast gives null if the cache
    // holds another kind.
    auto stabilizer = std::dynamic_pointer_cast<orxrender::SequenceStabilizer>(
        StabilizerCache::instance().getStabilizer(metadata->GetAsset().get(), true));
    task->frame_parser_->setStabilizer(stabilizer);
    task->lead_direction_analyzer_ = std::make_shared<LeadDirectionAnalyzer>();
    task->lead_direction_analyzer_->setStabilizer(stabilizer);
    if (hasSaliencyModel()) {
      task->saliency_target_analyzer_ = std::make_shared<SaliencyTargetAnalyzer>();
      task->saliency_target_analyzer_->setStabilizer(stabilizer);
    } else {
      LLOG(WARNING) << "the saliency model is not installed: the analysis runs without its saliency pass";
    }
  }
  auto* thread = new QThread();
  task->thread_ = thread;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_[path] = task;
    // Entries of tasks already destroyed are dropped here, so the list does not grow with every
    // run.
    live_.erase(std::remove_if(live_.begin(), live_.end(), [](const auto& weak) { return weak.expired(); }),
                live_.end());
    live_.push_back(task);
  }

  FrameParser* parser = task->frame_parser_.get();
  parser->setMultiTargetAnalyzer(task->multi_target_analyzer_);
  parser->setLeadDirectionAnalyzer(task->lead_direction_analyzer_);
  parser->setSaliencyTargetAnalyzer(task->saliency_target_analyzer_);
  // Fed like the others, so a run writes the hero's side file too.
  parser->setHeroFollowAnalyzer(task->hero_follow_analyzer_);
  // Must come before the start and from the thread that made the parser, since a QObject can only
  // be pushed away from its current thread. The analyzers are set by then, so the new thread finds
  // them in place.
  parser->moveToThread(thread);

  // The started signal is emitted on the new thread, so a direct connection runs the whole
  // analysis there, before the thread's event loop begins.
  connect(thread, &QThread::started, parser, &FrameParser::parseFrames, Qt::DirectConnection);
  connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  // The task stays referenced until its thread has ended, so a run that
  // outlives removal or abort still has its parser and analyzers; the
  // reference is dropped on the task's thread, after its last use there.
  auto keep = std::make_shared<KeepAlive>();
  keep->task = task;
  connect(thread, &QThread::finished, thread, [keep] { keep->release(); }, Qt::DirectConnection);
  // A plain pointer, because a shared one caught in the parser's connection would form a cycle:
  // the task owns the parser. KeepAlive holds the task for as long as this pointer is used.
  AnalysisTask* raw = task.get();
  connect(parser, &FrameParser::processingStarted, parser, [this, path] { emit analysisStarted(path); },
          Qt::DirectConnection);
  connect(parser, &FrameParser::processingFinished, parser,
          [this, path, raw, metadata, thread](bool succeed) {
            onParserFinished(path, raw, metadata, succeed);
            // Called before the event loop has begun; the loop then returns at once and the thread
            // ends.
            thread->quit();
          },
          Qt::DirectConnection);
  connect(parser, &FrameParser::processingProgress, parser,
          [this, path](float progress) { emit analysisProgress(path, progress); }, Qt::DirectConnection);
  thread->start(QThread::InheritPriority);
}

void AnalysisTaskManager::onParserFinished(const QString& path, AnalysisTask* task,
                                           const std::shared_ptr<CorvaMetaData>& metadata, bool succeed) {
  // The order is fixed: multi-target, hero, lead direction, saliency. The hero check below and the
  // save call both rely on it.
  std::shared_ptr<DetectedObjects> results[4];
  TrackList tracks;
  if (succeed) {
    const std::shared_ptr<AbstractAnalyzer> analyzers[4] = {task->multi_target_analyzer_, task->hero_follow_analyzer_,
                                                            task->lead_direction_analyzer_,
                                                            task->saliency_target_analyzer_};
    for (int i = 0; i < 4; ++i) {
      if (!analyzers[i]) continue;
      results[i] = analyzers[i]->getResult();
      // A hero is a person: kept where the multi-target analysis (asked
      // first) has a person under most of its track.
      if (i == 1) results[i] = HeroFollowTracker::heldByPeople(results[i], results[0]);
      if (results[i]) tracks.insert(tracks.end(), results[i]->sequences.begin(), results[i]->sequences.end());
    }
    DetectedObjectsSerializer::sortByDuration(tracks);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // An aborted run stores and saves nothing and emits nothing here; removeAnalysisTask sends its
    // own signal.
    if (task->aborted) return;
    task->finished = succeed;
    // A failed run is marked failed but not finished, which lets addAnalysisTask try the path
    // again.
    task->failed = !succeed;
    // Copied, not moved, as the clips below are made from the same list.
    if (succeed) task->tracks = tracks;
  }
  if (succeed) {
    DetectedObjectsSerializer::saveTracksModel(path, results[0], results[1], results[2], results[3]);
    const auto group = metadata ? metadata->GetSourceGroup() : nullptr;
    const auto project = group ? group->projectSettings() : nullptr;
    const auto farsight = project ? project->farsightSettings() : nullptr;
    if (farsight) {
      std::vector<FarsightSettings::GeneratedClip> clips;
      for (const auto& sequence : tracks) clips.push_back({sequence->ti, sequence->st, sequence->et});
      farsight->setClips(clips);
      group->saveProjectSettings();
    }
  }
  emit analysisFinished(path, succeed);
}

std::shared_ptr<AnalysisTask> AnalysisTaskManager::getAnalysisTask(const QString& path) {
  if (path.isEmpty()) return nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = tasks_.find(path);
    if (it != tasks_.end()) return it->second;
  }
  TrackList loaded = DetectedObjectsSerializer::loadTracksModel(path);
  if (loaded.empty()) return nullptr;
  auto task = std::make_shared<AnalysisTask>();
  task->finished = true;
  task->tracks = std::move(loaded);
  std::lock_guard<std::mutex> lock(mutex_);
  // Another thread may have registered the path meanwhile: its task holds.
  return tasks_.emplace(path, task).first->second;
}

std::shared_ptr<DetectedObject> AnalysisTaskManager::getSequence(const QString& path, int32_t id) {
  AnalysisTaskManager& manager = instance();
  const std::shared_ptr<AnalysisTask> task = manager.getAnalysisTask(path);
  if (!task) return nullptr;
  // Taken only now, because getAnalysisTask locks the same mutex itself.
  std::lock_guard<std::mutex> lock(manager.mutex_);
  for (const auto& sequence : task->tracks)
    if (sequence && sequence->ti == id) return sequence;
  return nullptr;
}

// Returns a copy of the list made under the lock, so the caller can walk it while a run stores new
// tracks. The sequences themselves are shared.
std::vector<std::shared_ptr<DetectedObject>> AnalysisTaskManager::tracksOf(
    const std::shared_ptr<AnalysisTask>& task) const {
  if (!task) return {};
  std::lock_guard<std::mutex> lock(mutex_);
  return task->tracks;
}

bool AnalysisTaskManager::hasAnalysisTask(const QString& path) const {
  if (path.isEmpty()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  return tasks_.count(path) != 0;
}

// Looks in the table only: saved tracks that nobody has loaded yet count as not finished, and so
// does a failed run.
bool AnalysisTaskManager::isAnalysisFinished(const QString& path) const {
  if (path.isEmpty()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = tasks_.find(path);
  return it != tasks_.end() && it->second->finished;
}

bool AnalysisTaskManager::hasUnfinishedTask() const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [path, task] : tasks_)
    if (!task->finished && !task->failed) return true;
  return false;
}

// Call without holding the mutex, or a run in onParserFinished could not end within the wait.
// Tasks made from saved tracks have neither parser nor thread. On the task's own thread the wait
// is left out, as a thread cannot wait for itself.
void AnalysisTaskManager::stopTask(AnalysisTask& task) {
  if (task.frame_parser_) task.frame_parser_->abort();
  QThread* thread = task.thread_.data();
  if (thread && thread != QThread::currentThread()) thread->wait(kStopWaitMs);
}

void AnalysisTaskManager::abortAllTasks() {
  std::map<QString, std::shared_ptr<AnalysisTask>> tasks;
  std::vector<std::shared_ptr<AnalysisTask>> running;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Empties the table in one step, so paths can be added again at once. The old tasks are let go
    // when this function returns, outside the lock.
    tasks.swap(tasks_);
    for (auto& [path, task] : tasks) {
      if (task->finished || task->failed) continue;
      task->finished = true;
      // Whoever takes the lock first decides: if onParserFinished was earlier, the task is already
      // finished or failed and was passed over above; if not, it sees this flag and drops its
      // results.
      task->aborted = true;
      running.push_back(task);
    }
  }
  // One after another, each up to 500 ms, so four slow runs can hold the caller for about two
  // seconds.
  for (const auto& task : running) stopTask(*task);
}

void AnalysisTaskManager::removeAnalysisTask(const QString& path) {
  if (path.isEmpty()) return;
  std::shared_ptr<AnalysisTask> task;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = tasks_.find(path);
    if (it == tasks_.end()) return;
    task = it->second;
    tasks_.erase(it);
    // Must be tested before finished is set on the next line, or a running task would never be
    // marked aborted.
    if (!task->finished && !task->failed) task->aborted = true;
    task->finished = true;
  }
  stopTask(*task);
  // Sent for every task removed, even one that had finished well, unlike abortAllTasks, which
  // emits nothing.
  emit analysisFinished(path, false);
}

void AnalysisTaskManager::registerTask(const QString& path, std::shared_ptr<AnalysisTask> task) {
  if (path.isEmpty() || !task) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // Replaces an entry already there without stopping its run.
  tasks_[path] = std::move(task);
}

}  // namespace atelier
