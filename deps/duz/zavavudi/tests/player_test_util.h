// Helpers of the player timeline tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "player/ClipConfig.h"

namespace playertest {

// Everything the program logged while f ran.
inline std::string CaptureLog(const std::function<void()>& f) {
  // Each stream goes to its own buffer and stderr is appended after all of stdout, so the result
  // does not show how lines of the two streams interleaved. gtest allows one capture per stream at
  // a time, so f must not call CaptureLog itself.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  f();
  std::string out = testing::internal::GetCapturedStdout();
  out += testing::internal::GetCapturedStderr();
  return out;
}

inline bool Has(const std::string& text, const std::string& needle) {
  return text.find(needle) != std::string::npos;
}

// Times are in milliseconds. E is the length of the transition at the clip's end, which the next
// clip shares.
inline std::shared_ptr<cor::FileClipConfig> FileConfig(cor::AVType type, double start, double end,
                                                       double total,
                                                       std::vector<cor::TimeScale> scales = {},
                                                       double E = 0) {
  auto c = std::make_shared<cor::FileClipConfig>(type);
  c->urls = {"/media/clip.mp4"};
  c->startTimeMsInSrc = start;
  c->endTimeMsInSrc = end;
  c->totalSrcDuration = total;
  c->timescales = std::move(scales);
  c->endCutscenesDuration = E;
  return c;
}

// Start and end are source times and factor stretches media time: Scale(2000, 6000, 0.5) plays
// 4000 ms of source in 2000 ms.
inline cor::TimeScale Scale(double start, double end, double factor, double repeatFps = 30.0) {
  cor::TimeScale s;
  s.scaleStartTimeMs = start;
  s.scaleEndTimeMs = end;
  s.factor = factor;
  s.repeatFps = repeatFps;
  return s;
}

}  // namespace playertest
