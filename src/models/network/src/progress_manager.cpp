// The export progress average.
#include "models/progress_manager.h"

namespace atelier {

void ProgressManager::setProgress(const QString& path, double progress) {
  if (path.isEmpty()) return;
  entries_[path].progress = progress;  // a new entry starts active
}

void ProgressManager::setInactive(const QString& path) {
  // find adds no entry for an unlisted path, as operator[] would.
  const auto it = entries_.find(path);
  if (it != entries_.end()) it->active = false;
}

double ProgressManager::averageProgress() const {
  double sum = 0.0;
  int active = 0;
  for (const Entry& entry : entries_) {
    if (!entry.active) continue;
    sum += entry.progress;
    ++active;
  }
  // The sum is a double, so 0.5 and 1.0 give 1.5 / 2 = 0.75. With no active entry the test avoids
  // dividing by zero.
  return active == 0 ? 0.0 : sum / active;
}

}  // namespace atelier
