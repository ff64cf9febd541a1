// The dehaze tuning window under a display: its trackbars exist with their
// ranges and start values, and the key "q" ends it. Without a display the
// test skips.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <opencv2/highgui.hpp>

#include "imageProc/dehaze.h"

namespace {

TEST(DehazeTuningWindow, ShowsItsTrackbarsAndEndsOnQ) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no display (DISPLAY is not set): the tuning window needs one";
  int argc = 1;
  char name[] = "tuning_window_test";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);

  cv::Mat src(96, 128, CV_8UC3);
  cv::randu(src, 0, 256);
  rir::imageProc::DarkChannelDehazer dehazer;
  struct Bar {
    const char* name;
    int max, start;
  };
  const Bar bars[] = {{"mode", 1, 0},       {"alpha", 100, 0}, {"hazerate", 200, 10},
                      {"hazesize", 200, 9}, {"ksize", 300, 50}, {"e", 255, 6}};
  int ticks = 0;
  bool checked = false;
  // Once the window has drawn a dehazed picture, the trackbars are read and
  // "q" is pressed, as the window system delivers it (key code 113).
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    ++ticks;
    if (dehazer.width() == 0) return;
    if (!checked) {
      for (const Bar& b : bars) {
        EXPECT_EQ(cv::getTrackbarPos(b.name, "tuning"), b.start) << b.name;
        // A position past the end stops at the maximum.
        cv::setTrackbarPos(b.name, "tuning", b.max + 50);
        EXPECT_EQ(cv::getTrackbarPos(b.name, "tuning"), b.max) << b.name;
        cv::setTrackbarPos(b.name, "tuning", b.start);
      }
      checked = true;
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, 24, 0x71, 0, "q");
      QApplication::sendEvent(w, &press);
    }
  });
  timer.start(20);
  rir::imageProc::dehazeTuningWindow(dehazer, src, "tuning");
  timer.stop();
  EXPECT_TRUE(checked);
  EXPECT_EQ(dehazer.width(), 128);  // mode 0 ran the dehaze on the picture
  EXPECT_EQ(dehazer.transmissionImage().size(), src.size());
}

}  // namespace
