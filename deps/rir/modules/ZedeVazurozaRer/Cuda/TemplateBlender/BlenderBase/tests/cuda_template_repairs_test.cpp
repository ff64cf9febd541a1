// The CUDA template blender's one-array blend given host images: nothing is
// blended, so it says "wrong input!" and answers −1, like the two-array form.
// Runs on the host: the refusal comes before any device call.
#include <gtest/gtest.h>

#include <vector>

#include <opencv2/core.hpp>

#include "CudaTemplateBlender/CudaTemplateBlenderImpl.h"
#include "template_log_capture.h"
#include "template_test_util.h"

namespace {

using cor::testutil::LogCapture;
const auto count = cor::testutil::occurrences;

TEST(CudaTemplateBlender, OneArrayBlendRefusesHostImages) {
  cor::CudaTemplateBlenderImpl b;
  b.setTemplateSize(64, 32);
  {
    LogCapture quiet;
    b.init(cor::testutil::smallOffset(16));
  }
  cv::Mat frame(480, 960, CV_8UC3, cv::Scalar(1, 2, 3));
  cv::Mat out(32, 64, CV_8UC3, cv::Scalar(9, 9, 9));
  const cv::Mat before = out.clone();
  std::vector<cv::Mat> planes{cv::Mat(480, 960, CV_8UC1, cv::Scalar(4))};
  std::vector<cv::Mat> outs{cv::Mat(32, 64, CV_8UC1, cv::Scalar(9))};
  for (int stop : {0, 1}) {
    b.stopFlag = stop;
    {
      LogCapture log;
      EXPECT_EQ(b.blendImage(frame, out), -1) << stop;
      EXPECT_EQ(count(log.text(), "cor::CudaTemplateBlenderImpl::blendImagewrong input!"), 1u);
    }
    {
      LogCapture log;
      EXPECT_EQ(b.blendImage(planes, outs), -1) << stop;
      EXPECT_EQ(count(log.text(), "cor::CudaTemplateBlenderImpl::blendImagewrong input!"), 1u);
    }
  }
  EXPECT_EQ(cv::norm(out, before, cv::NORM_INF), 0);
  EXPECT_EQ(cv::countNonZero(outs[0] != 9), 0);
}

}  // namespace
