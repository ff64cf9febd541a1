// Test helper: runs a function on an engine instance's render thread and
// waits for it while the GUI thread keeps handling events.
#pragma once

#include <QtTest/QTest>
#include <atomic>
#include <functional>
#include <memory>

#include "Core/Core.h"
#include "llog_testing/wait_limit.h"

namespace orxtest {

inline bool RunOnRenderThread(Oryol::Core* core, std::function<void()> f, int wait_ms) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  if (!core->PostClosure([f, done] {
        f();
        done->store(true);
      })) {
    return false;
  }
  return QTest::qWaitFor([&] { return done->load(); }, llog_testing::WaitLimitMs(wait_ms));
}

}  // namespace orxtest
