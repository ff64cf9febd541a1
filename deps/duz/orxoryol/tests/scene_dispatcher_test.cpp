// Interaction dispatcher: routing by point and z order, broadcasts, the
// per-frame update, activation through the Input module and moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/AppContext.h"
#include "Core/Core.h"
#include "Core/private/qt/qtBridge.h"
#include "Engine/Control/InteractionDispatcher.h"
#include "Input/Input.h"
#include "Input/private/inputMgr.h"
#include "scene_log_capture.h"

using namespace Oryol;
using orxoryol_test::LineRecorder;

namespace {

// Recording area: each delivered event or update adds a line such as "a:11" (name, then numeric
// event type). Areas given the same journal pointer log into one list, so a test can check the
// order across areas as well as who was reached.
struct Area : InteractionArea {
  explicit Area(std::vector<std::string>* log, const char* n) : journal(log), name(n) {}
  void OnInputEvent(const InputEvent& e) override { journal->push_back(name + ":" + std::to_string(e.Type)); }
  void Activate() override { active = true; }
  void DeActivate() override { active = false; }
  bool IsActive() override { return active; }
  void OnUpdate() override { journal->push_back(name + ":update"); }
  std::vector<std::string>* journal;
  std::string name;
  bool active = false;
};

// An instance with a set-up Core and Input, driven on the test's thread.
class Instance {
 public:
  // The context keeps a pointer to the bridge member, which is declared before ctx and so is
  // destroyed after it. Core is set up before Input.
  Instance() {
    auto data = MakeRef<PlatformData>();
    data->bridge = &bridge;
    ctx.SetPlatformData(data);
    ctx.core()->Setup();
    ctx.input()->Setup(&ctx, InputSetup());
  }
  ~Instance() {
    // Teardown runs in the reverse order, Input before Core. The IsValid checks let a test discard
    // a module itself before the instance goes away.
    if (ctx.input()->IsValid()) ctx.input()->Discard();
    if (ctx.core()->IsValid()) ctx.core()->Discard();
  }
  _priv::inputMgr* mgr() { return ctx.input()->Manager(); }
  _priv::qtBridge bridge;
  AppContext ctx;
};

// Puts the same point in every position field set here, so a test need not know which one a given
// event type is routed by.
InputEvent event(int32 type, glm::vec2 point) {
  InputEvent e;
  e.Type = type;
  e.TouchPosition[0] = e.TouchStartPosition[0] = e.FlingStartPosition[0] = e.Position = point;
  return e;
}

// The areas are fixture members, so they outlive the dispatchers that the test bodies create as
// locals and that hold pointers to them.
class DispatcherTest : public testing::Test {
 protected:
  void SetUp() override { LineRecorder::Get(); }
  std::vector<std::string> journal;
  Area a{&journal, "a"}, b{&journal, "b"}, c{&journal, "c"}, d{&journal, "d"};
};

}  // namespace

TEST_F(DispatcherTest, ZOrderThenMostRecent) {
  AppContext ctx;  // no Input: stays inactive until activated
  // The recorder is shared by the whole process, so lines from earlier tests must be dropped
  // before checking what this constructor logs.
  LineRecorder::Get().Clear();
  InteractionDispatcher disp(false, &ctx);
  EXPECT_TRUE(LineRecorder::Get().Has(
      "3:InteractionDispatcher: input not setup yet, needs activate it after input setup\n"));
  EXPECT_FALSE(disp.IsActive());
  // All three rectangles cover the test point (10, 10), so only z order and insertion order can
  // decide who gets the event.
  disp.AddInteractionArea(&a, glm::vec4(0, 0, 100, 100), 5);
  disp.AddInteractionArea(&b, glm::vec4(0, 0, 100, 100), 1);
  disp.AddInteractionArea(&c, glm::vec4(0, 0, 100, 100), 1);
  disp.AddDefaultInteractionArea(&d);
  disp.OnInputEvent(event(InputEvent::PanningStarted, {10, 10}));
  EXPECT_TRUE(journal.empty());  // not active
  disp.Activate();
  disp.OnInputEvent(event(InputEvent::PanningStarted, {10, 10}));
  // One entry only: the event sent before Activate was dropped, not kept for later. Area a wins
  // with z order 5 over 1, and the default area d gets nothing because a positioned area was hit.
  EXPECT_EQ(journal, (std::vector<std::string>{"a:12"}));
  disp.RemoveInteractionArea(&a);
  journal.clear();
  disp.OnInputEvent(event(InputEvent::Tapped, {10, 10}));
  // b and c tie at z order 1, and the one added later wins.
  EXPECT_EQ(journal, (std::vector<std::string>{"c:9"}));
  // Raising b's z order in place keeps its list position: c (later, same slot order) is still behind it.
  disp.AdjustInteractionArea(&b, glm::vec4(0, 0, 100, 100), 9);
  journal.clear();
  disp.OnInputEvent(event(InputEvent::Tapped, {10, 10}));
  EXPECT_EQ(journal, (std::vector<std::string>{"c:9"}));
  disp.RemoveInteractionArea(&b);
  // Removing and adding again moves b to the end of the list with z order 9, so now it is found
  // ahead of c.
  disp.AddInteractionArea(&b, glm::vec4(0, 0, 100, 100), 9);
  journal.clear();
  disp.OnInputEvent(event(InputEvent::Tapped, {10, 10}));
  EXPECT_EQ(journal, (std::vector<std::string>{"b:9"}));
}

TEST_F(DispatcherTest, EdgesAndRoutingPoints) {
  AppContext ctx;
  InteractionDispatcher disp(false, &ctx);
  disp.Activate();
  // The rectangle is x, y, width, height: it spans x from 10 up to but not including 40, and y
  // from 20 up to but not including 60.
  disp.AddInteractionArea(&a, glm::vec4(10, 20, 30, 40), 0);
  disp.AddDefaultInteractionArea(&b);
  disp.AddDefaultInteractionArea(&c);
  disp.OnInputEvent(event(InputEvent::TouchBegan, {10, 20}));  // left/top edge: inside
  disp.OnInputEvent(event(InputEvent::TouchBegan, {40, 30}));  // right edge: outside
  disp.OnInputEvent(event(InputEvent::TouchBegan, {20, 60}));  // bottom edge: outside
  // The first event hits a and stops there. The two misses each go to every default area, the last
  // added first, hence the two c, b pairs.
  EXPECT_EQ(journal, (std::vector<std::string>{"a:11", "c:11", "b:11", "c:11", "b:11"}));
  journal.clear();
  // A move is routed by where the pointer came from.
  InputEvent move;
  move.Type = InputEvent::MouseMove;
  move.Position = glm::vec2(100, 100);
  // The origin is Position minus Movement: (100 - 80, 100 - 70) = (20, 30). The current position
  // (100, 100) lies outside a, so routing by it would reach c and b instead.
  move.Movement = glm::vec2(80, 70);  // from (20, 30), inside a
  disp.OnInputEvent(move);
  // A fling goes where its drag began.
  InputEvent fling;
  fling.Type = InputEvent::Fling;
  fling.FlingStartPosition[0] = glm::vec2(15, 25);
  // The end point is far outside a, so an entry for a can only come from the start point.
  fling.FlingEndPosition[0] = glm::vec2(500, 500);
  disp.OnInputEvent(fling);
  EXPECT_EQ(journal, (std::vector<std::string>{"a:4", "a:20"}));
  journal.clear();
  // Keys and cancellations reach every area, positioned ones first, last added first.
  disp.AddInteractionArea(&d, glm::vec4(-1e6f, -1e6f, 2e6f, 2e6f), 3);
  for (int32 t : {InputEvent::KeyDown, InputEvent::PanningCancelled, InputEvent::PinchingCancelled}) {
    InputEvent e;
    e.Type = t;
    disp.OnInputEvent(e);
  }
  EXPECT_EQ(journal, (std::vector<std::string>{"d:0", "a:0", "c:0", "b:0", "d:15", "a:15", "c:15", "b:15", "d:19",
                                               "a:19", "c:19", "b:19"}));
  journal.clear();
  LineRecorder::Get().Clear();
  InputEvent bad;
  bad.Type = 21;
  disp.OnInputEvent(bad);
  // Type 22 reaches no area either, but unlike 21 and -3 it is ignored without a log line, so just
  // two lines are expected below.
  bad.Type = 22;
  disp.OnInputEvent(bad);
  bad.Type = -3;
  disp.OnInputEvent(bad);
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(LineRecorder::Get().Lines(),
            (std::vector<std::string>{"3:InteractionDispatcher: unknown event type: 21\n",
                                      "3:InteractionDispatcher: unknown event type: -3\n"}));
  // Updates: positioned areas last to first, then default areas last to first.
  disp.OnUpdate();
  EXPECT_EQ(journal, (std::vector<std::string>{"d:update", "a:update", "c:update", "b:update"}));
}

// Adjusting an area from the default list gives it a rectangle and moves it to the positioned
// list, so it stops receiving events as a fallback.
TEST_F(DispatcherTest, DefaultAreaAdjustedBecomesPositioned) {
  AppContext ctx;
  InteractionDispatcher disp(false, &ctx);
  disp.Activate();
  disp.AddDefaultInteractionArea(&a);
  disp.AddDefaultInteractionArea(&b);
  disp.AdjustInteractionArea(&a, glm::vec4(0, 0, 10, 10), 2);
  EXPECT_EQ(disp.DefaultAreas().Size(), 1);
  EXPECT_EQ(disp.Areas().Size(), 1);
  // (50, 50) is outside a's new 10 by 10 rectangle, so the event falls through to b, the one
  // remaining default area.
  disp.OnInputEvent(event(InputEvent::TouchBegan, {50, 50}));
  EXPECT_EQ(journal, (std::vector<std::string>{"b:11"}));
  LineRecorder::Get().Clear();
  // c was never added. Adjusting it only logs its rectangle and z order and does not register it.
  disp.AdjustInteractionArea(&c, glm::vec4(1, 2, 3, 4), 7);
  const auto lines = LineRecorder::Get().Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("adjust does nothing(vec4(1.000000, 2.000000, 3.000000, 4.000000), 7)"), std::string::npos);
  disp.RemoveInteractionArea(&c);  // not registered: ignored
  EXPECT_TRUE(disp.IsRepeatedArea(&a));
  // a now sits in the positioned list, yet adding it as a default area is refused too: an area may
  // be registered once across both lists. The death statement runs in a child process, so disp
  // here is unchanged.
  EXPECT_ENGINE_DEATH(disp.AddDefaultInteractionArea(&a), "!IsRepeatedArea\\(area\\)");
}

TEST_F(DispatcherTest, SubscribedDispatcherGetsInputAndUpdates) {
  Instance inst;
  // inst is declared first so that it is destroyed last, after the dispatchers that are subscribed
  // to its modules.
  InteractionDispatcher disp(true, &inst.ctx);
  EXPECT_TRUE(disp.IsActive());
  disp.AddDefaultInteractionArea(&a);
  inst.mgr()->onMouseButtonDown(InputEvent::LeftButton, glm::vec2(3, 4));
  inst.ctx.core()->PreRunLoop()->Run();
  EXPECT_EQ(journal, (std::vector<std::string>{"a:5", "a:update"}));
  journal.clear();
  // Moving into a fresh dispatcher: later events reach the new object only.
  InteractionDispatcher moved(std::move(disp));
  EXPECT_FALSE(disp.IsValid());
  EXPECT_TRUE(moved.IsActive());
  inst.mgr()->onKeyDown(Key::A);
  inst.ctx.core()->PreRunLoop()->Run();
  // A single a:0 and a single update show that the subscriptions moved along with the areas. Had
  // the old object stayed subscribed as well, entries could appear twice.
  EXPECT_EQ(journal, (std::vector<std::string>{"a:0", "a:update"}));
  EXPECT_ENGINE_DEATH(disp.Activate(), "valid_");
  journal.clear();
  moved.DeActivate();
  moved.DeActivate();  // idempotent
  inst.mgr()->onKeyDown(Key::B);
  inst.ctx.core()->PreRunLoop()->Run();
  EXPECT_TRUE(journal.empty());
  // Deactivating after the Input module went away warns and forgets the ids.
  moved.Activate();
  // Input goes away while moved is still active, so there is no module left to unsubscribe from.
  // The Instance destructor later skips Input because it is no longer valid.
  inst.ctx.input()->Discard();
  LineRecorder::Get().Clear();
  moved.DeActivate();
  EXPECT_TRUE(LineRecorder::Get().Has("2:InteractionDispatcher: DeActivate after input discarded\n"));
}

TEST_F(DispatcherTest, DestroyingAnActiveDispatcherUnsubscribes) {
  Instance inst;
  {
    auto disp = std::make_unique<InteractionDispatcher>(true, &inst.ctx);
    disp->AddDefaultInteractionArea(&a);
    // The dispatcher is itself an InteractionArea, so its state can be queried through the base
    // pointer. That pointer dangles after the reset below.
    InteractionArea* asArea = disp.get();
    EXPECT_TRUE(asArea->IsActive());
    disp.reset();  // through the deleting destructor
  }
  inst.mgr()->onKeyDown(Key::A);
  // A subscription left behind would call into the destroyed dispatcher here. The empty journal
  // shows that neither the key nor the update was passed on.
  inst.ctx.core()->PreRunLoop()->Run();
  EXPECT_TRUE(journal.empty());
}
