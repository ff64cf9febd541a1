// The end of a QThread as race detectors see it. QThread::wait() orders all
// that the thread did before what its owner does after the wait, but inside
// Qt, where those detectors see nothing: a deletion after wait() (of the
// QThread with its connections, of an object the thread used) looks
// unordered with the thread's last accesses, Qt's calls of the slots of
// started and finished among them. The gate is armed on the thread; the
// thread's end opens it once it has emitted finished, and the owner passes
// it after wait() and before deleting. When the thread's finished never
// reached the gate (all of the thread's signals cut before it ended), the
// owner's pass opens it and frees what the thread armed.
#pragma once

#include <memory>
#include <mutex>

namespace atelier::util {

class ThreadEndGate {
 public:
  ThreadEndGate();
  // On the thread whose end it marks (its run, or a slot of its started).
  void arm() const;
  // After QThread::wait() has returned (at once for a thread that never
  // armed the gate): all the thread did comes before what follows.
  void pass() const;
  // The gates armed and not opened yet, over the process (for checks).
  static int armedGates();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace atelier::util
