// The sphere rotate controller with a test owner: pans as a table of event
// sequences against rotations made with glm, the drag always measured from
// its start, the ignored events, the end callback and an area without size.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "Input/InputEvent.h"
#include "RenderModel/Interaction/SphereRotateController.h"

namespace orxrender_test {
namespace {

using orxrender::SphereRotateController;
using Oryol::InputEvent;

// Stands in for the model and holds the rotation the controller reads at a start and writes on
// each move.
class TestOwner : public orxrender::SphereRotationOwner {
 public:
  glm::mat4 GetRotationMatrix() const override { return rotation; }
  void SetRotationMatrix(const glm::mat4& r) override {
    rotation = r;
    sets++;
  }
  glm::mat4 rotation{1.0f};
  // Counts the writes, so a test can tell an ignored pan from one that wrote back an equal
  // rotation.
  int sets = 0;
};

// An event of that type at (x, y) in area coordinates.
struct Step {
  int type;
  float x, y;
};

// Only the first touch is filled in, as the controller reads no other; the start position is set
// to the same point.
InputEvent eventOf(const Step& s) {
  InputEvent e;
  e.Type = s.type;
  e.TouchPosition[0] = glm::vec2(s.x, s.y);
  e.TouchStartPosition[0] = glm::vec2(s.x, s.y);
  return e;
}

// Largest absolute difference over the sixteen elements, so that one tolerance covers a whole
// matrix.
float maxDifference(const glm::mat4& a, const glm::mat4& b) {
  float m = 0.0f;
  for (int c = 0; c < 4; c++) {
    for (int r = 0; r < 4; r++) m = std::max(m, std::abs(a[c][r] - b[c][r]));
  }
  return m;
}

constexpr float kPi = 3.14159265358979f;
// The area the table's positions refer to.
const glm::vec4 kArea(100.0f, 50.0f, 400.0f, 200.0f);

TEST(SphereRotateController, PansTurnTheSphereFromTheDragsStart) {
  // A tilted start, so that multiplying the drag on the wrong side gives a different matrix.
  // glm::rotate normalises the axis itself.
  const glm::mat4 start = glm::rotate(glm::mat4(1.0f), 0.3f, glm::vec3(0.2f, 1.0f, -0.4f));
  // Half the width times -2 pi is a yaw of -pi.
  const glm::mat4 yawHalf = glm::rotate(glm::mat4(1.0f), -kPi, glm::vec3(0, 1, 0));
  // Half the height times -pi is a pitch of -pi/2.
  const glm::mat4 pitchQuarter = glm::rotate(glm::mat4(1.0f), -kPi / 2, glm::vec3(1, 0, 0));
  struct Case {
    const char* name;
    std::vector<Step> steps;
    glm::mat4 expected;  // the owner's rotation afterwards
  };
  // The whole-turn case passes through the middle on purpose: its last move alone gives -2 pi,
  // while adding each move to the current rotation would give -pi - 2 pi and end half a turn off.
  // In the second-start case the first drag's result is the new start, so the later pitch stands
  // on the left of the product.
  const Case cases[] = {
      {"left edge to right edge: a whole turn about +Y",
       {{InputEvent::PanningStarted, 100, 150}, {InputEvent::Panning, 300, 150}, {InputEvent::Panning, 500, 150}},
       start},
      {"left edge to the middle: half a turn about +Y",
       {{InputEvent::PanningStarted, 100, 150}, {InputEvent::Panning, 300, 150}},
       yawHalf * start},
      {"top to the middle: a quarter turn about +X",
       {{InputEvent::PanningStarted, 200, 50}, {InputEvent::Panning, 200, 150}},
       pitchQuarter * start},
      {"a move without a start", {{InputEvent::Panning, 300, 150}}, start},
      {"a cancelled pan keeps the drag; the next move goes on from its start",
       {{InputEvent::PanningStarted, 100, 150},
        {InputEvent::PanningCancelled, 200, 150},
        {InputEvent::Panning, 300, 150}},
       yawHalf * start},
      {"ended: later moves change nothing",
       {{InputEvent::PanningStarted, 100, 150}, {InputEvent::PanningEnded, 100, 150}, {InputEvent::Panning, 300, 150}},
       start},
      {"a second start begins from the current rotation",
       {{InputEvent::PanningStarted, 100, 150},
        {InputEvent::Panning, 300, 150},
        {InputEvent::PanningStarted, 200, 50},
        {InputEvent::Panning, 200, 150}},
       pitchQuarter * yawHalf * start},
      {"other events are ignored",
       {{InputEvent::MouseMove, 300, 150}, {InputEvent::Pinching, 300, 150}, {InputEvent::Fling, 300, 150}},
       start},
  };
  // A fresh owner and controller for each row, so that no drag or rotation carries over.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestOwner owner;
    owner.rotation = start;
    SphereRotateController controller(&owner);
    controller.SetArea(kArea);
    for (const Step& s : c.steps) controller.OnInputEvent(eventOf(s));
    // Not compared exactly, because float sines and cosines of pi and 2 pi miss 0 by a little.
    EXPECT_LT(maxDifference(owner.rotation, c.expected), 1e-5f);
  }
}

// Checks the matrix written out by hand against glm's own product for nine pairs of zero, positive
// and negative angles; a transposed element or a wrong sign shows up where the angles are not
// zero.
TEST(SphereRotateController, TheDragRotationIsRyTimesRx) {
  for (float yaw : {0.0f, 0.7f, -2.1f}) {
    for (float pitch : {0.0f, 0.4f, -1.3f}) {
      const glm::mat4 expected = glm::rotate(glm::mat4(1.0f), yaw, glm::vec3(0, 1, 0)) *
                                 glm::rotate(glm::mat4(1.0f), pitch, glm::vec3(1, 0, 0));
      EXPECT_LT(maxDifference(SphereRotateController::DragRotation(yaw, pitch), expected), 1e-6f);
    }
  }
}

TEST(SphereRotateController, DeactivatedItIgnoresPansAndAfterActivateANewDragBegins) {
  TestOwner owner;
  SphereRotateController controller(&owner);
  controller.SetArea(kArea);
  EXPECT_TRUE(controller.IsActive());
  controller.DeActivate();
  EXPECT_FALSE(controller.IsActive());
  // Both events are dropped, so no drag state is left behind for the time after Activate.
  controller.OnInputEvent(eventOf({InputEvent::PanningStarted, 100, 150}));
  controller.OnInputEvent(eventOf({InputEvent::Panning, 300, 150}));
  EXPECT_EQ(owner.sets, 0);
  controller.Activate();
  controller.OnInputEvent(eventOf({InputEvent::Panning, 300, 150}));  // no drag was started
  EXPECT_EQ(owner.sets, 0);
  // Start and move at the same point: the yaw and pitch are 0, yet the rotation is still written
  // once, which the count shows and the unchanged matrix alone would not.
  controller.OnInputEvent(eventOf({InputEvent::PanningStarted, 300, 150}));
  controller.OnInputEvent(eventOf({InputEvent::Panning, 300, 150}));
  EXPECT_EQ(owner.sets, 1);
  EXPECT_LT(maxDifference(owner.rotation, glm::mat4(1.0f)), 1e-6f);
}

TEST(SphereRotateController, TheEndCallbackGetsTheTypeAndTheRotation) {
  TestOwner owner;
  SphereRotateController controller(&owner);
  controller.SetArea(kArea);
  // Without a callback an end only frees the drag.
  controller.OnInputEvent(eventOf({InputEvent::PanningStarted, 100, 150}));
  controller.OnInputEvent(eventOf({InputEvent::PanningEnded, 100, 150}));
  // Declared after the first end, so the list holds only what arrives once the callback is set.
  std::vector<SphereRotateController::RotateEnd> ends;
  controller.SetRotateEndCallback([&](const SphereRotateController::RotateEnd& e) { ends.push_back(e); });
  controller.OnInputEvent(eventOf({InputEvent::PanningStarted, 100, 150}));
  controller.OnInputEvent(eventOf({InputEvent::Panning, 300, 150}));
  controller.OnInputEvent(eventOf({InputEvent::PanningEnded, 300, 150}));
  // The earlier end was not kept for later delivery, and the move reported nothing.
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].eventType, InputEvent::PanningEnded);
  // Exact, because the callback receives the owner's matrix as it stands and nothing writes to it
  // afterwards.
  EXPECT_EQ(maxDifference(ends[0].rotation, owner.rotation), 0.0f);
  EXPECT_LT(maxDifference(owner.rotation, glm::rotate(glm::mat4(1.0f), -kPi, glm::vec3(0, 1, 0))), 1e-5f);
}

// Before the owner sets the rectangle, pans would divide by zero.
TEST(SphereRotateController, PansWithoutAnAreaLeaveTheRotationFinite) {
  // No area at all, no height, and no width: one missing side is enough to refuse the pan.
  for (const glm::vec4 area : {glm::vec4(0.0f), glm::vec4(0, 0, 400, 0), glm::vec4(0, 0, 0, 200)}) {
    TestOwner owner;
    SphereRotateController controller(&owner);
    controller.SetArea(area);
    controller.OnInputEvent(eventOf({InputEvent::PanningStarted, 10, 10}));
    controller.OnInputEvent(eventOf({InputEvent::Panning, 300, 150}));
    // No write happened at all, so the start was refused as well as the move.
    EXPECT_EQ(owner.sets, 0);
    EXPECT_EQ(maxDifference(owner.rotation, glm::mat4(1.0f)), 0.0f);
    // Once the area is set, the next drag works.
    controller.SetArea(kArea);
    // A new start is needed here, since the one without an area stored no drag to go on from.
    controller.OnInputEvent(eventOf({InputEvent::PanningStarted, 100, 150}));
    controller.OnInputEvent(eventOf({InputEvent::Panning, 300, 150}));
    EXPECT_EQ(owner.sets, 1);
    for (int c = 0; c < 4; c++) {
      // Tested element by element, because std::max in maxDifference keeps its first argument when
      // the second is NaN.
      for (int r = 0; r < 4; r++) EXPECT_TRUE(std::isfinite(owner.rotation[c][r]));
    }
  }
}

}  // namespace
}  // namespace orxrender_test
