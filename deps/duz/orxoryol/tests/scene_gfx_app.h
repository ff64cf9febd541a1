#pragma once
// Test instance whose init step sets up the graphics module (display from
// the widget's bridge); tests run closures on its render thread.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <atomic>
#include <functional>
#include <memory>

#include "Core/App.h"
#include "Core/AppContext.h"
#include "Core/Core.h"
#include "render_thread_call.h"
#include "Gfx/Gfx.h"

namespace orxoryol_test {

constexpr int kGfxWaitMs = 20000;  // hang guard only

class GfxApp : public Oryol::App {
 public:
  ~GfxApp() override {
    if (IsMainLoopRunning()) StopMainLoop();
  }
  Oryol::AppState::Code OnInit() override {
    gfx()->Setup(Oryol::GfxSetup::WindowSetup(64, 48, "test"));
    onSetup();
    ready = true;
    return Oryol::AppState::Running;
  }
  Oryol::AppState::Code OnRunning() override { return Oryol::AppState::Running; }
  Oryol::AppState::Code OnCleanup() override {
    onDiscard();
    if (gfx()->IsValid()) gfx()->Discard();
    return App::OnCleanup();
  }
  // Further set-up and teardown of a test instance (render thread).
  virtual void onSetup() {}
  virtual void onDiscard() {}

  // Runs f on the render thread and waits, keeping the GUI thread's events flowing.
  bool run(std::function<void()> f) { return orxtest::RunOnRenderThread(core(), std::move(f), kGfxWaitMs); }

  std::atomic<bool> ready{false};
};

}  // namespace orxoryol_test
