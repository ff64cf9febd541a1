#pragma once
// The GL fixture of the render model tests with one small pass target that
// a model draws into, cleared to a colour of the test's choice.
#include "RenderModel/RenderModel.h"
#include "gl_program_fixture.h"

namespace orxrender_test {

class ModelPassTest : public GLProgramTest {
 protected:
  void SetUp() override {
    GLProgramTest::SetUp();
    target = MakeTarget(32, 16);
    pass.pass = target.pass;
    pass.action = Oryol::PassAction::Clear(Oryol::PassColor(0.0f, 1.0f, 0.0f, 1.0f));
  }
  Target target;
  orxrender::RenderPass pass;
};

}  // namespace orxrender_test
