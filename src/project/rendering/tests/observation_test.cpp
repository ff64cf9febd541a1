// The observer list: no duplicates, no null entries, notices in the order of
// adding.
#include <gtest/gtest.h>

#include "project/rendering/observation.h"

namespace atelier {
namespace {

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
  subject.addObserver(&a);
  EXPECT_TRUE(subject.hasObserver(&a));
  EXPECT_FALSE(subject.hasObserver(&c));
  EXPECT_FALSE(subject.hasObserver(nullptr));
}

}  // namespace
}  // namespace atelier
