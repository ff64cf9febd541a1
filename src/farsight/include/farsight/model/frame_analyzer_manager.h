// atelier::AnalysisTaskManager: the process-wide registry of the auto-framing
// analysis tasks of footage files, by source path. This form keeps the
// registry, its queries and the close handler's operations; the analysis run
// itself (frame parser and analyzers on a task thread) is not there yet, so
// no task is ever started here and the side files of earlier analyses are not
// read: a path has a task only when one was registered with registerTask.
//
// The registry is used from the GUI thread and, through getAnalysisTask and
// getSequence, from the thumbnail and export threads; one mutex guards it.
#pragma once

#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "farsight/model/tracks_model_serializer.h"

namespace atelier {

struct AnalysisTask {
  // True for a task rebuilt from side files, after a successful run and
  // once aborted; false while a run goes on.
  bool finished = false;
  // The sequences, ordered by duration.
  std::vector<std::shared_ptr<DetectedObject>> tracks;
};

class AnalysisTaskManager : public QObject {
  Q_OBJECT

 public:
  static AnalysisTaskManager& instance();

  // The path's task; empty for an empty or unregistered path.
  std::shared_ptr<AnalysisTask> getAnalysisTask(const QString& path);
  // The first sequence of the path's task whose id is `id`; empty otherwise.
  static std::shared_ptr<DetectedObject> getSequence(const QString& path, int32_t id);
  bool hasAnalysisTask(const QString& path) const;
  bool isAnalysisFinished(const QString& path) const;
  // Any registered task not finished.
  bool hasUnfinishedTask() const;
  bool hasRunningTask() const { return hasUnfinishedTask(); }
  // Marks every unfinished task finished and empties the registry; no signal.
  void abortAllTasks();
  // Forgets the path's task and emits analysisFinished(path, false); nothing
  // when none is registered.
  void removeAnalysisTask(const QString& path);
  // Registers a task under the path (an empty path or task is ignored; an
  // existing task is replaced). The entry for analyses and saved results.
  void registerTask(const QString& path, std::shared_ptr<AnalysisTask> task);

 signals:
  void analysisStarted(QString file_path);
  void analysisFinished(QString file_path, bool succeed);
  void analysisProgress(QString file_path, float progress);

 private:
  AnalysisTaskManager() = default;

  mutable std::mutex mutex_;
  std::map<QString, std::shared_ptr<AnalysisTask>> tasks_;
};

}  // namespace atelier
