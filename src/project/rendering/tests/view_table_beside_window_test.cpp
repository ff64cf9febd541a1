// The wide-angle view table beside the built window: the file lies in the
// window's folder as the source tree holds it, and the footage library's own
// lookup, run from that folder (this program is built there), finds the
// table's angles for wide-angle footage rather than its 55-degree fallback.
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "project/rendering/view_param.h"

namespace atelier {
namespace {

QByteArray contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(ViewTableBesideWindow, TheWindowsFolderHoldsTheTable) {
  const QByteArray source = contents(QStringLiteral(VIEW_TABLE_SOURCE));
  ASSERT_FALSE(source.isEmpty());
  EXPECT_EQ(contents(QStringLiteral(COR_WINDOW_DIR "/data/view_param.json")), source);
  // This program runs from the window's folder, as the window does.
  EXPECT_EQ(QDir(QCoreApplication::applicationDirPath()).canonicalPath(),
            QDir(QStringLiteral(COR_WINDOW_DIR)).canonicalPath());
}

TEST(ViewTableBesideWindow, WideAngleFootageTakesTheTablesAngles) {
  struct Case {
    const char* what;
    std::shared_ptr<WideAngleViewParam> view;
    int type;
    bool stabilization;
    double horizontal;
  };
  const Case cases[] = {
      {"577 video 1920 x 1080 at 30, wide", loadWideAngleViewParam577Video(1920, 1080, 30.0), 0, false, 122},
      {"577 video 1920 x 1080 at 30, stabilised", loadWideAngleViewParam577Video(1920, 1080, 30.0), 0, true, 116},
      {"577 video 3840 x 2160 at 30, narrow", loadWideAngleViewParam577Video(3840, 2160, 30.0), 3, false, 66},
      {"283 video 3840 x 2160 at 30", loadWideAngleViewParam283Video(3840, 2160, 30.0), 1, false, 104},
      {"577 image 3840 x 2160", loadWideAngleViewParam577Image(3840, 2160), 0, false, 124},
      {"283 image 3840 x 2160", loadWideAngleViewParam283Image(3840, 2160), 2, false, 84},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.view, nullptr);
    EXPECT_DOUBLE_EQ(c.view->GetHorizontalFov(c.type, c.stabilization).value, c.horizontal);
    EXPECT_NE(c.view->GetHorizontalFov(c.type, c.stabilization).value, kFallbackHorizontalFov);
  }
}

}  // namespace
}  // namespace atelier
