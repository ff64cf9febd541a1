// The observer list: no duplicates, no null entries, notices in the order of
// adding.
#include <gtest/gtest.h>
#include <memory>

#include "project/rendering/observation.h"

namespace atelier {
namespace {

// Shared by the observers and tests below. Observers append to it as they are notified, so its
// text shows both who was reached and in what order; a test clears it before the notices it
// checks.
std::string gLog;

class Named : public Observer {
 public:
  explicit Named(char name) : name_(name) {}
  void update(const std::string& notice, int64_t index) override {
    gLog += name_;
    gLog += ":" + notice + ":" + std::to_string(index) + " ";
  }

 private:
  char name_;
};

TEST(ObservationTest, ObserversInOrderWithoutDuplicates) {
  Named a('A'), b('B'), c('C'), never('N');
  // The steps build on each other: each log is what one notice yields from the whole list at that
  // point. B, removed and added again, comes back last (A, C, B), not in its old place.
  struct Step {
    const char* op;
    Observer* who;
    const char* log;
  } steps[] = {
      {"add", &a, "A:x:7 "},
      {"add", &a, "A:x:7 "},
      {"add", nullptr, "A:x:7 "},
      {"add", &b, "A:x:7 B:x:7 "},
      {"add", &c, "A:x:7 B:x:7 C:x:7 "},
      {"remove", &b, "A:x:7 C:x:7 "},
      {"remove", &never, "A:x:7 C:x:7 "},
      {"add", &b, "A:x:7 C:x:7 B:x:7 "},
      {"clear", nullptr, ""},
  };
  Observation subject;
  for (const Step& s : steps) {
    const std::string op = s.op;
    if (op == "add") subject.addObserver(s.who);
    if (op == "remove") subject.removeObserver(s.who);
    if (op == "clear") subject.clearObservers();
    gLog.clear();
    subject.notifyObservers("x", 7);
    EXPECT_EQ(gLog, s.log) << op;
  }
  // The table ended with a clear, so only A is in the list now; C was added earlier and must be
  // gone.
  subject.addObserver(&a);
  EXPECT_TRUE(subject.hasObserver(&a));
  EXPECT_FALSE(subject.hasObserver(&c));
  EXPECT_FALSE(subject.hasObserver(nullptr));
}

// Removes another observer (or itself) from inside its update.
class Remover : public Observer {
 public:
  Remover(Observation& subject, Observer* victim) : subject_(subject), victim_(victim) {}
  void update(const std::string& notice, int64_t) override {
    gLog += "R:" + notice + " ";
    // A null victim stands for the remover itself.
    subject_.removeObserver(victim_ ? victim_ : this);
  }

 private:
  Observation& subject_;
  Observer* victim_;
};

TEST(ObservationTest, RemovalDuringANotice) {
  Named b('B'), c('C');
  Observation subject;
  Remover a(subject, &b);
  subject.addObserver(&a);
  subject.addObserver(&b);
  subject.addObserver(&c);
  gLog.clear();
  subject.notifyObservers("x", 1);
  // A removes B before B's turn, so B misses this same notice, and C, next after the gap, is not
  // skipped.
  EXPECT_EQ(gLog, "R:x C:x:1 ");
  EXPECT_FALSE(subject.hasObserver(&b));

  // An observer that removes itself, the last one included.
  Observation other;
  Remover self(other, nullptr);
  Named d('D');
  other.addObserver(&d);
  other.addObserver(&self);
  gLog.clear();
  other.notifyObservers("y", 2);
  other.notifyObservers("z", 3);
  // There is no "R:z" because the remover left during "y".
  EXPECT_EQ(gLog, "D:y:2 R:y D:z:3 ");

  // An owner that deletes the removed observer: it is never touched again.
  Observation owned;
  auto victim = std::make_unique<Named>('V');
  struct Deleter : Observer {
    Observation* subject;
    std::unique_ptr<Named>* victim;
    void update(const std::string&, int64_t) override {
      // The removal comes first, while the pointer is still valid; the reset then destroys the
      // observer in mid-notice.
      subject->removeObserver(victim->get());
      victim->reset();
    }
  } deleter;
  deleter.subject = &owned;
  deleter.victim = &victim;
  // Added ahead of the victim so that it runs first. It logs nothing itself, so any text would
  // come from the deleted observer.
  owned.addObserver(&deleter);
  owned.addObserver(victim.get());
  gLog.clear();
  owned.notifyObservers("w", 4);
  EXPECT_EQ(gLog, "");
}

}  // namespace
}  // namespace atelier
