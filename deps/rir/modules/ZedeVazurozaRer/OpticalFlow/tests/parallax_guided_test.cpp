/*
 * Checks a parallax flow and a grey-guided filter against results put together here from plain
 * OpenCV calls. The parallax is compared with semi-global matching averaged along each row; the
 * filter with its formula in box means, with the ximgproc version, and with limits where the
 * answer is known beforehand. Unsuitable shapes must end in a cv::Exception. box is the reference
 * mean that two of the filter tests build on.
 */
#include "OpticalFlow/OpticalFlow.h"

#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc/edge_filter.hpp>

#include "flow_pairs.h"

namespace cor {
namespace {

TEST(ComputeParallax, RowsAreTheRowMeansOfSemiGlobalMatching) {
  const auto pair = flow_test::shiftedPair(cv::Size(96, 40), -4.0f, 0.0f, 31, 1.5);
  // The flow is allocated beforehand because its size and type must already match; the 9s make a
  // pixel left unwritten show up in either channel.
  cv::Mat flow(pair.I0.size(), CV_32FC2, cv::Scalar(9.0f, 9.0f));
  computeParallax(pair.I0, pair.I1, flow);

  auto sgbm = cv::StereoSGBM::create(-16, 32, 5, 200, 800, 1, 63, 0, 100, 16, cv::StereoSGBM::MODE_SGBM);
  cv::Mat disparity;
  sgbm->compute(pair.I0, pair.I1, disparity);
  cv::Mat rowMeans;
  // StereoSGBM returns fixed point with four fractional bits, so 64 means 4.0; a pixel without a
  // match holds one less than the smallest disparity, −17 here.
  disparity.convertTo(rowMeans, CV_32F, 1.0 / 16);
  cv::reduce(rowMeans, rowMeans, 1, cv::REDUCE_AVG, CV_32F);
  for (int r = 0; r < flow.rows; ++r) {
    for (int c = 0; c < flow.cols; ++c) {
      ASSERT_NEAR(flow.at<cv::Vec2f>(r, c)[0], rowMeans.at<float>(r), 1e-4) << r << "," << c;
      ASSERT_EQ(flow.at<cv::Vec2f>(r, c)[1], 0.0f);
    }
  }
  // Interior matches find the shift; invalid edge pixels pull the mean down.
  EXPECT_GT(rowMeans.at<float>(20), -10.0f);
  // With 32 of the 96 columns at −17 and 64 at 4, a row averages (256 − 544) / 96 = −3, inside
  // both bounds.
  EXPECT_LT(rowMeans.at<float>(20), 4.5f);
}

TEST(ComputeParallax, RefusesAFlowOfTheWrongSizeOrType) {
  const cv::Mat a(30, 64, CV_8UC1, cv::Scalar(5));
  // Each allocated entry differs from the required 30 × 64 CV_32FC2 in one respect: rows, columns,
  // channels or depth.
  const cv::Mat flows[] = {cv::Mat(), cv::Mat(29, 64, CV_32FC2), cv::Mat(30, 65, CV_32FC2),
                           cv::Mat(30, 64, CV_32FC1), cv::Mat(30, 64, CV_64FC2)};
  for (const cv::Mat& f : flows) {
    cv::Mat flow = f;
    EXPECT_THROW(computeParallax(a, a, flow), cv::Exception);
  }
}

cv::Mat box(const cv::Mat& X, int r) {
  cv::Mat m;
  cv::boxFilter(X, m, CV_64F, cv::Size(2 * r + 1, 2 * r + 1), cv::Point(-1, -1), true,
                cv::BORDER_DEFAULT);
  return m;
}

TEST(GuidedFilter, EqualsItsSixBoxMeans) {
  cv::Mat I, p;
  flow_test::textureF(cv::Size(50, 40), 41, 1.5).convertTo(I, CV_64F);
  flow_test::textureF(cv::Size(50, 40), 42, 3.0).convertTo(p, CV_64F);
  const int r = 3;
  const double eps = 50.0;
  const cv::Mat mI = box(I, r), mP = box(p, r);
  const cv::Mat varI = box(I.mul(I), r) - mI.mul(mI);
  const cv::Mat covIp = box(I.mul(p), r) - mI.mul(mP);
  // In flat windows the variance is near 0, so eps keeps the divisor away from zero and a small.
  const cv::Mat a = covIp / (varI + eps);
  const cv::Mat b = mP - a.mul(mI);
  const cv::Mat expected = box(a, r).mul(I) + box(b, r);
  const cv::Mat got = myGuidedFilter_GrayGuided(I, p, r, eps);
  ASSERT_EQ(got.type(), CV_64FC1);
  EXPECT_LT(cv::norm(got, expected, cv::NORM_INF), 1e-9);
}

TEST(GuidedFilter, CloseToOpenCvsGuidedFilter) {
  cv::Mat I8, p8;
  flow_test::textureF(cv::Size(64, 48), 43, 1.5).convertTo(I8, CV_8U);
  flow_test::textureF(cv::Size(64, 48), 44, 2.0).convertTo(p8, CV_8U);
  const int r = 4;
  const double eps = 100.0;
  const cv::Mat ours = myGuidedFilter_GrayGuided(I8, p8, r, eps);
  cv::Mat theirs;
  cv::ximgproc::guidedFilter(I8, p8, theirs, r, eps, CV_64F);
  // Its box means reflect the border another way: compare where no box of
  // either pass reaches past the edge.
  const cv::Rect inner = flow_test::interior(I8.size(), 2 * r + 1);
  EXPECT_LT(cv::norm(ours(inner), theirs(inner), cv::NORM_INF), 0.01);
}

TEST(GuidedFilter, KeepsItsIdentities) {
  cv::Mat I, p3;
  flow_test::textureF(cv::Size(40, 30), 45).convertTo(I, CV_8U);
  cv::Mat planes[3];
  for (int k = 0; k < 3; ++k) flow_test::textureF(cv::Size(40, 30), 46 + k).convertTo(planes[k], CV_8U);
  cv::merge(planes, 3, p3);

  // Radius 0: every mean is the value itself, a = 0, b = p.
  cv::Mat p64;
  planes[0].convertTo(p64, CV_64F);
  // eps must not be 0 here: a single pixel has no variance, so eps is the whole divisor.
  EXPECT_LT(cv::norm(myGuidedFilter_GrayGuided(I, planes[0], 0, 1.0), p64, cv::NORM_INF), 1e-9);

  // A huge eps: a → 0, the result is the input box-smoothed twice.
  const int r = 2;
  EXPECT_LT(cv::norm(myGuidedFilter_GrayGuided(I, planes[0], r, 1e12), box(box(p64, r), r),
                     cv::NORM_INF),
            1e-3);

  // Three channels filter as three single channels.
  const cv::Mat all = myGuidedFilter_GrayGuided(I, p3, r, 20.0);
  ASSERT_EQ(all.type(), CV_64FC3);
  cv::Mat split[3];
  cv::split(all, split);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(cv::norm(split[k], myGuidedFilter_GrayGuided(I, planes[k], r, 20.0), cv::NORM_INF),
              0.0);
  }
}

TEST(GuidedFilter, ChecksNameTheFailedCondition) {
  const cv::Mat g1(10, 10, CV_8UC1), g2(10, 10, CV_8UC2), in4(10, 10, CV_8UC4),
      short1(9, 10, CV_8UC1);
  auto message = [](const cv::Mat& g, const cv::Mat& in) {
    try {
      myGuidedFilter_GrayGuided(g, in, 1, 1.0);
    } catch (const cv::Exception& e) {
      // EXPECT and not ASSERT: a failing ASSERT returns void, which does not compile in a lambda
      // that returns a string.
      EXPECT_EQ(e.code, cv::Error::StsAssert);
      EXPECT_EQ(e.func, "cor::myGuidedFilter_GrayGuided");
      return e.err;
    }
    return std::string("no error");
  };
  EXPECT_EQ(message(g2, g1), "guidedImg.channels() == 1");
  EXPECT_EQ(message(g1, in4),
            "inputImg.channels() == 1 || inputImg.channels() == 2 || inputImg.channels() == 3");
  EXPECT_EQ(message(short1, g1),
            "guidedImg.rows == inputImg.rows && guidedImg.cols == inputImg.cols");
}

}  // namespace
}  // namespace cor
