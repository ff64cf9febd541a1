/*
 * Checks what the platform set-up leaves behind in the process: the default surface format, stages
 * that stay quiet when called again, and a shared pool of offscreen surfaces. The tests count on
 * both stages having run, with an application object in place, before they start. The pool
 * outlives a test, so whatever is acquired must be given back.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <set>
#include <vector>

#include "Core/private/qt/qtPlatform.h"

using namespace Oryol;

TEST(QtPlatform, DefaultFormatIsCore33WithDepth) {
  const QSurfaceFormat f = QSurfaceFormat::defaultFormat();
  EXPECT_EQ(f.majorVersion(), 3);
  EXPECT_EQ(f.minorVersion(), 3);
  EXPECT_EQ(f.profile(), QSurfaceFormat::CoreProfile);
  EXPECT_EQ(f.depthBufferSize(), 24);

  // A context created without a format gets a real 3.3+ core context.
  QOffscreenSurface surface;
  surface.create();
  ASSERT_TRUE(surface.isValid());
  QOpenGLContext ctx;
  ASSERT_TRUE(ctx.create());
  ASSERT_TRUE(ctx.makeCurrent(&surface));
  const QSurfaceFormat got = ctx.format();
  // The driver may hand out a newer version than asked for: 4.5 counts as 45 and passes.
  EXPECT_GE(got.majorVersion() * 10 + got.minorVersion(), 33);
  EXPECT_EQ(got.profile(), QSurfaceFormat::CoreProfile);
  EXPECT_GE(got.depthBufferSize(), 24);
  ctx.doneCurrent();
}

TEST(QtPlatform, StagesRunOnce) {
  testing::internal::CaptureStdout();
  PlatformSetupStage0();
  PlatformSetupStage1(QCoreApplication::instance());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(QtPlatform, SurfacePoolLimitsAndOrder) {
  std::vector<QOffscreenSurface*> multi, single;
  // Takes as many surfaces as multisample requests may hold at once, so the next such request must
  // fail.
  for (int i = 0; i < OffscreenSurfacePoolMultisample; i++) {
    QOffscreenSurface* s = OffscreenSurfacePoolAcquire(true);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->isValid());
    multi.push_back(s);
  }
  // Exhausted for multisample requests even though untagged ones are free:
  // the caller gets null and a clear status, and goes on.
  testing::internal::CaptureStdout();
  rir::Status status;
  EXPECT_EQ(OffscreenSurfacePoolAcquire(true, &status), nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(status.code, rir::kEagain);
  EXPECT_EQ(status.message, "Offscreen surface resource insufficient!");

  for (int i = 0; i < OffscreenSurfacePoolSize - OffscreenSurfacePoolMultisample; i++) {
    QOffscreenSurface* s = OffscreenSurfacePoolAcquire(false, &status);
    ASSERT_NE(s, nullptr);
    // The same status object still held the failure from above, so a successful acquire has to
    // reset it.
    EXPECT_TRUE(status.ok());
    single.push_back(s);
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(OffscreenSurfacePoolAcquire(false), nullptr);
  testing::internal::GetCapturedStdout();
  // A set drops duplicates; equal sizes mean that no surface was handed out twice.
  const std::set<QOffscreenSurface*> distinct(multi.begin(), multi.end());
  EXPECT_EQ(distinct.size(), multi.size());

  // Given back surfaces come out again first-created first.
  OffscreenSurfacePoolRelease(multi[6]);
  // Surface 6 went back before surface 2, yet 2 comes out first: creation order decides, not the
  // order of release.
  OffscreenSurfacePoolRelease(multi[2]);
  EXPECT_EQ(OffscreenSurfacePoolAcquire(true), multi[2]);
  EXPECT_EQ(OffscreenSurfacePoolAcquire(true), multi[6]);
  OffscreenSurfacePoolRelease(nullptr);  // ignored

  // Both surfaces released above were acquired again, so each pointer in the two lists is given
  // back exactly once here.
  for (QOffscreenSurface* s : multi) OffscreenSurfacePoolRelease(s);
  for (QOffscreenSurface* s : single) OffscreenSurfacePoolRelease(s);
  EXPECT_EQ(OffscreenSurfacePoolAcquire(true), multi[0]);
  OffscreenSurfacePoolRelease(multi[0]);
}
