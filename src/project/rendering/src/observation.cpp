#include "project/rendering/observation.h"

#include <algorithm>

namespace atelier {

void Observation::addObserver(Observer* observer) {
  if (observer == nullptr || hasObserver(observer)) return;
  observers_.push_back(observer);
}

void Observation::removeObserver(Observer* observer) {
  auto it = std::find(observers_.begin(), observers_.end(), observer);
  if (it != observers_.end()) observers_.erase(it);
}

bool Observation::hasObserver(Observer* observer) const {
  return std::find(observers_.begin(), observers_.end(), observer) != observers_.end();
}

void Observation::notifyObservers(const std::string& notice, int64_t index) {
  // A snapshot: an observer removed by an earlier one's update is not called
  // any more, one added during the notice waits for the next.
  const std::vector<Observer*> snapshot = observers_;
  for (Observer* observer : snapshot)
    if (hasObserver(observer)) observer->update(notice, index);
}

}  // namespace atelier
