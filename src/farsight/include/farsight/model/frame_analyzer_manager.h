// atelier::AnalysisTaskManager: the process-wide registry of the auto-framing
// analysis tasks of footage files, by source path. A task is either rebuilt
// from the side files of an earlier analysis (finished, no thread) or a run:
// a frame parser on a QThread of the task's own, feeding the multi-target
// analyzer and the hero-follow tracker, and for footage with a stitching
// offset also the lead-direction and saliency analyzers (all three sharing
// the footage's stabiliser with the parser). When a run ends its finish
// handler, on the task's thread, merges the sequences into the track list,
// writes the side files, appends one auto-framed clip per sequence to the
// footage's project and saves it, then emits analysisFinished.
//
// The registry and the state of its tasks (finished, failed, aborted, track
// list) are used from the GUI thread, the task threads and, through
// getAnalysisTask and getSequence, the thumbnail and export threads; one
// mutex guards them, and signals are emitted with it released.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "farsight/model/tracks_model_serializer.h"

class QThread;

namespace orxrender {
class SequenceStabilizer;
}

namespace atelier {

class CorvaMetaData;
class FrameParser;
class HeroFollowTracker;
class LeadDirectionAnalyzer;
class MultiTargetAnalyzer;
class SaliencyTargetAnalyzer;

struct AnalysisTask {
  // True for a task rebuilt from side files, after a successful run and
  // once aborted; false while a run goes on and after a failed one.
  bool finished = false;
  // The run ended without success; such a task neither counts as unfinished
  // nor keeps a new analysis of its path from starting.
  bool failed = false;
  // Removed or aborted while running: its late end writes nothing and emits
  // nothing.
  bool aborted = false;
  std::shared_ptr<MultiTargetAnalyzer> multi_target_analyzer_;
  std::shared_ptr<HeroFollowTracker> hero_follow_analyzer_;
  std::shared_ptr<LeadDirectionAnalyzer> lead_direction_analyzer_;
  std::shared_ptr<SaliencyTargetAnalyzer> saliency_target_analyzer_;
  std::shared_ptr<FrameParser> frame_parser_;
  // The sequences, ordered by duration.
  std::vector<std::shared_ptr<DetectedObject>> tracks;
  // Deletes itself once it has finished.
  QPointer<QThread> thread_;
};

class AnalysisTaskManager : public QObject {
  Q_OBJECT

 public:
  static AnalysisTaskManager& instance();

  // Registers and starts the analysis of the file; a file whose side files
  // hold a sequence comes back finished at once (analysisFinished(path,
  // true), no thread). Nothing for an empty path or one already registered
  // (a failed task is replaced).
  void addAnalysisTask(const QString& path);
  // The path's task, rebuilt from its side files when none is registered;
  // empty for an empty path or when no side file holds a sequence.
  std::shared_ptr<AnalysisTask> getAnalysisTask(const QString& path);
  // The first sequence of the path's task whose id is `id`; empty otherwise.
  static std::shared_ptr<DetectedObject> getSequence(const QString& path, int32_t id);
  bool hasAnalysisTask(const QString& path) const;
  bool isAnalysisFinished(const QString& path) const;
  // Any registered task still running (failed ones do not count).
  bool hasUnfinishedTask() const;
  bool hasRunningTask() const { return hasUnfinishedTask(); }
  // Aborts every running task (waiting at most 500 ms for each thread) and
  // empties the registry; no signal.
  void abortAllTasks();
  // Aborts the path's task (waiting at most 500 ms for its thread), forgets
  // it and emits analysisFinished(path, false); nothing when none is
  // registered.
  void removeAnalysisTask(const QString& path);
  // Registers a task under the path (an empty path or task is ignored; an
  // existing task is replaced). For results made elsewhere.
  void registerTask(const QString& path, std::shared_ptr<AnalysisTask> task);
  // The sequences of a task (a copy taken under the registry's lock).
  std::vector<std::shared_ptr<DetectedObject>> tracksOf(const std::shared_ptr<AnalysisTask>& task) const;

  // Whether the detector model is in the program's data folder (the ".mnn"
  // file or the ".onnx" file of its stem): without it nothing can be
  // analysed.
  static bool hasDetectorModel();
  // Whether the saliency network is installed (its ".mnn" name or the
  // ".onnx" file beside it). Without it a run leaves the saliency pass out
  // (its analyzer could only fail the whole run) and the other analyses
  // stand.
  static bool hasSaliencyModel();

 signals:
  void analysisStarted(QString file_path);
  void analysisFinished(QString file_path, bool succeed);
  void analysisProgress(QString file_path, float progress);

 private:
  AnalysisTaskManager();
  // At application teardown: stops the runs whose threads still go and
  // waits for them.
  static void waitForLiveRuns();
  // On the task's thread, when its parser reports the end.
  void onParserFinished(const QString& path, AnalysisTask* task, const std::shared_ptr<CorvaMetaData>& metadata,
                        bool succeed);
  // Aborts a running task's parser and waits for its thread (500 ms at most).
  static void stopTask(AnalysisTask& task);

  mutable std::mutex mutex_;
  std::map<QString, std::shared_ptr<AnalysisTask>> tasks_;
  // Runs whose threads may still go (held by their threads until they end).
  std::vector<std::weak_ptr<AnalysisTask>> live_;
};

}  // namespace atelier
