#include "editor2/FPSLogger.h"

#include <gtest/gtest.h>

namespace {

int64_t g_now_ns = 0;
int64_t FakeNow() { return g_now_ns; }

TEST(FPSLogger, ReportsOncePerIntervalAndRestartsCounting) {
  g_now_ns = 5'000'000'000;
  cor::FPSLogger fps("encode", 1.0, &FakeNow);
  testing::internal::CaptureStdout();
  // 29 frames within the first second: nothing is written.
  for (int i = 1; i <= 29; ++i) {
    g_now_ns += 33'000'000;
    fps.Inc();
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  // The 30th frame lands at exactly 1000 ms: 30 * 1000 / 1000 = 30.
  testing::internal::CaptureStdout();
  g_now_ns = 6'000'000'000;
  fps.Inc();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(" I fps_logger_test.cpp:"), std::string::npos) << out;
  EXPECT_NE(out.find(":  FPSCounter:encode fps:30\n"), std::string::npos) << out;

  // Counting restarted: 10 frames over the next 2000 ms give 5.
  testing::internal::CaptureStdout();
  for (int i = 0; i < 9; ++i) {
    g_now_ns += 100'000'000;
    fps.Inc();
  }
  g_now_ns = 8'000'000'000;
  fps.Inc();
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("FPSCounter:encode fps:5\n"), std::string::npos) << out;
}

}  // namespace
