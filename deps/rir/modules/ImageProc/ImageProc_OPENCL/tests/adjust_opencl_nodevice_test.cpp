// The photo adjustments on cv::UMat images with OpenCV's OpenCL layer
// switched off: no kernel can be created, every call answers -2 and logs.
#include <gtest/gtest.h>

#include <opencv2/core/ocl.hpp>

#include "imageProc/imageProc.h"
#include "llog_testing/log_capture.h"

namespace {

using namespace rir::imageProc;

// Goes through the facade, so it covers both the launcher's code and the facade's own log line.
TEST(OpenclAdjustWithoutDevice, CallsAnswerNoKernelAndLogTheirLine) {
  ASSERT_FALSE(cv::ocl::useOpenCL()) << "OpenCL is in use (OPENCV_OPENCL_DEVICE=disabled?)";
  cv::Mat host(17, 33, CV_8UC3);
  cv::randu(host, 0, 256);
  cv::UMat src;
  host.copyTo(src);
  // The lambdas capture nothing and so convert to plain function pointers. Their amounts are not
  // zero, since the facade would otherwise return before reaching a launcher.
  struct Case {
    const char* text;
    int (*call)(const cv::UMat&, cv::UMat&);
  };
  const Case cases[] = {
      {"BrightnessConstrast Error code : -2", [](const cv::UMat& s, cv::UMat& d) { return brightnessConstrast(s, d, 20, 20); }},
      {"Clarity Error code : -2", [](const cv::UMat& s, cv::UMat& d) { return clarity(s, d, 50); }},
      {"ColortTintAndTemperature Error code : -2", [](const cv::UMat& s, cv::UMat& d) { return colortTintAndTemperature(s, d, 20, 20); }},
      {"HighlightAndShadow Error code : -2", [](const cv::UMat& s, cv::UMat& d) { return highlightAndShadow(s, d, 20, 20); }},
      {"Saturation Error code : -2", [](const cv::UMat& s, cv::UMat& d) { return saturation(s, d, 20); }},
      {"unsharpMask Error code : -2", [](const cv::UMat& s, cv::UMat& d) { return unsharpMask(s, d, 20); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    cv::UMat out;
    // A new capture for each case keeps the count below to the lines of this one call.
    llog_testing::LogCapture log;
    EXPECT_EQ(c.call(src, out), -2);
    // Two messages are expected: the facade's line with the code, exactly once, and the launcher's
    // line about creating the kernel.
    EXPECT_EQ(llog_testing::occurrences(log.text(), c.text), 1u);
    EXPECT_NE(log.text().find("Create Kernel"), std::string::npos);
    // The facade's copy stays.
    cv::Mat got;
    // out started empty, so equal bytes show that the facade filled it before the launch failed.
    out.copyTo(got);
    EXPECT_EQ(cv::norm(got, host, cv::NORM_INF), 0.0);
  }
}

}  // namespace
