// The program's observer pattern: a subject derives from Observation and
// announces each change as a short notice text with an integer (the index of
// the item concerned, or 0); observers derive from Observer and receive every
// notice in the order they were added. The subject does not own its
// observers; an observer removes itself before it goes away. All of it runs
// on the GUI thread, without locks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace atelier {

class Observer {
 public:
  virtual ~Observer() = default;
  virtual void update(const std::string& notice, int64_t index) = 0;
};

class Observation {
 public:
  // A null observer and one already present are ignored.
  void addObserver(Observer* observer);
  // Removes the first occurrence; an observer never added is ignored.
  void removeObserver(Observer* observer);
  void clearObservers() { observers_.clear(); }
  bool hasObserver(Observer* observer) const;
  // Calls update on every observer in the order of adding, over the list as
  // it stood when the notice began; an observer removed meanwhile (also by
  // another observer's update) is skipped.
  void notifyObservers(const std::string& notice, int64_t index);

 private:
  std::vector<Observer*> observers_;
};

}  // namespace atelier
