// The dehaze tuning window (highgui).
#include <opencv2/highgui.hpp>
#include <opencv2/imgproc.hpp>

#include "imageProc/dehaze.h"

namespace rir::imageProc {

// Both windows live as long as the loop; the trackbars belong to windowName, so the positions have
// to be read from that window.
void dehazeTuningWindow(DarkChannelDehazer& dehazer, const cv::Mat& src, const std::string& windowName) {
  cv::namedWindow(windowName, cv::WINDOW_NORMAL);
  struct Bar {
    const char* name;
    int max;
    int start;
  };
  const Bar bars[] = {{"mode", 1, 0},       {"alpha", 100, 0}, {"hazerate", 200, 10},
                      {"hazesize", 200, 9}, {"ksize", 300, 50}, {"e", 255, 6}};
  for (const Bar& b : bars) {
    cv::createTrackbar(b.name, windowName, nullptr, b.max);
    cv::setTrackbarPos(b.name, windowName, b.start);
  }
  cv::namedWindow("dehaze", cv::WINDOW_NORMAL);
  cv::Mat result, map, blend;
  // waitKey also lets highgui handle its events, so the sliders move only while this loop comes
  // round. No key gives -1, which the mask turns into 255, not 'q'.
  while ((cv::waitKey(33) & 0xFF) != 'q') {
    const auto pos = [&](const char* name) { return cv::getTrackbarPos(name, windowName); };
    if (pos("mode") == 1) {
      cv::Mat yuv;
      cv::cvtColor(src, yuv, cv::COLOR_RGB2YUV);
      double lo = 0, hi = 0;
      // One range is taken over all three channels together, so lo maps to 0 and hi to 255: with
      // 16 and 235 the gain is about 1.164.
      cv::minMaxLoc(yuv.reshape(1), &lo, &hi);
      const double gain = hi > lo ? 255.0 / (hi - lo) : 1.0;
      yuv.convertTo(result, CV_8U, gain, -lo * gain);
      cv::imshow("dehaze", result);
    } else {
      dehazer.run(src, result, pos("hazesize"), pos("hazerate") / 100.0, pos("ksize"), pos("e") / 10.0, 0.35f);
      dehazer.transmissionView(map, true);
      // Going on here still reaches waitKey, so 'q' keeps working.
      if (map.size() != src.size() || result.empty()) continue;
      const double alpha = pos("alpha") / 100.0;
      cv::addWeighted(src, alpha, map, 1.0 - alpha, 0.0, blend);
      cv::imshow(windowName, blend);
      cv::imshow("dehaze", result);
    }
  }
  cv::destroyWindow("dehaze");
  cv::destroyWindow(windowName);
}

}  // namespace rir::imageProc
