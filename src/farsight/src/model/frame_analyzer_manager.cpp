#include "farsight/model/frame_analyzer_manager.h"

namespace atelier {

AnalysisTaskManager& AnalysisTaskManager::instance() {
  static AnalysisTaskManager manager;
  return manager;
}

std::shared_ptr<AnalysisTask> AnalysisTaskManager::getAnalysisTask(const QString& path) {
  if (path.isEmpty()) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = tasks_.find(path);
  return it == tasks_.end() ? nullptr : it->second;
}

std::shared_ptr<DetectedObject> AnalysisTaskManager::getSequence(const QString& path, int32_t id) {
  const std::shared_ptr<AnalysisTask> task = instance().getAnalysisTask(path);
  if (!task) return nullptr;
  std::lock_guard<std::mutex> lock(instance().mutex_);
  for (const auto& sequence : task->tracks)
    if (sequence && sequence->ti == id) return sequence;
  return nullptr;
}

bool AnalysisTaskManager::hasAnalysisTask(const QString& path) const {
  if (path.isEmpty()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  return tasks_.count(path) != 0;
}

bool AnalysisTaskManager::isAnalysisFinished(const QString& path) const {
  if (path.isEmpty()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = tasks_.find(path);
  return it != tasks_.end() && it->second->finished;
}

bool AnalysisTaskManager::hasUnfinishedTask() const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [path, task] : tasks_)
    if (!task->finished) return true;
  return false;
}

void AnalysisTaskManager::abortAllTasks() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& [path, task] : tasks_) task->finished = true;
  tasks_.clear();
}

void AnalysisTaskManager::removeAnalysisTask(const QString& path) {
  if (path.isEmpty()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = tasks_.find(path);
    if (it == tasks_.end()) return;
    it->second->finished = true;
    tasks_.erase(it);
  }
  emit analysisFinished(path, false);
}

void AnalysisTaskManager::registerTask(const QString& path, std::shared_ptr<AnalysisTask> task) {
  if (path.isEmpty() || !task) return;
  std::lock_guard<std::mutex> lock(mutex_);
  tasks_[path] = std::move(task);
}

}  // namespace atelier
