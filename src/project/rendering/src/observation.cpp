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
  const size_t count = observers_.size();
  for (size_t i = 0; i < count && i < observers_.size(); ++i) observers_[i]->update(notice, index);
}

}  // namespace atelier
