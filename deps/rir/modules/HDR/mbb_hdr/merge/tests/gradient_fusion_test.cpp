// The gradient-domain merger: its grey fusion (planes, shifts, weights, the
// solve), the region rules of its ghost step and its working size.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "mbb_hdr/GradientDomainFusion.h"
#include "mbb_hdr/GradientFusionHdr.h"
#include "rir/screened_poisson_solver.h"

namespace {

// Values lie in [0, 255) and depend only on the seed, so each test sees the same data on every
// run.
cv::Mat RandomFloat(int rows, int cols, uint32_t seed) {
  cv::Mat m(rows, cols, CV_32FC1);
  cv::RNG(seed).fill(m, cv::RNG::UNIFORM, 0.0, 255.0);
  return m;
}

// Both matrices must agree in size and type, or cv::norm raises an error; a result of 0 means that
// no element differs.
double MaxAbsDiff(const cv::Mat& a, const cv::Mat& b) { return cv::norm(a, b, cv::NORM_INF); }

TEST(GreyGradientFusion, ConstantDataWithoutGradientsSolvesToTheConstant) {
  // An even size, an odd one, and a single column of nine rows, which has no horizontal neighbours
  // at all.
  for (const cv::Size size : {cv::Size(64, 32), cv::Size(31, 17), cv::Size(1, 9)}) {
    const std::vector<cv::Mat> greys(3, cv::Mat(size, CV_8UC1, cv::Scalar(100)));
    std::vector<cv::Mat> weights;
    // The weights sum to 1, so the fused grey is 20 + 50 + 30 = 100, the level the solve has to
    // return.
    for (float w : {0.2f, 0.5f, 0.3f}) weights.push_back(cv::Mat(size, CV_32FC1, cv::Scalar(w)));
    cv::Mat out;
    rir::FuseGreyGradients(greys, weights, out);
    ASSERT_EQ(out.size(), size) << size;
    ASSERT_EQ(out.type(), CV_32FC1);
    EXPECT_LT(MaxAbsDiff(out, cv::Mat(size, CV_32FC1, cv::Scalar(100))), 0.05) << size;
  }
}

TEST(GreyGradientFusion, OneFullyWeightedImageComesBack) {
  cv::Mat image;
  RandomFloat(48, 64, 2).convertTo(image, CV_8UC1);
  cv::GaussianBlur(image, image, cv::Size(5, 5), 1.0);
  cv::Mat out;
  // With one image at weight 1 the fused planes are that image's own value and gradients, so the
  // solve has to rebuild it. The bound below is half a grey level.
  rir::FuseGreyGradients({image}, {cv::Mat(image.size(), CV_32FC1, cv::Scalar(1.0))}, out);
  cv::Mat expected;
  image.convertTo(expected, CV_32F);
  EXPECT_LT(MaxAbsDiff(out, expected), 0.5);
}

TEST(GreyGradientFusion, PlanesEdgeIdentities) {
  const cv::Mat image = RandomFloat(7, 9, 3);
  std::vector<cv::Mat> planes;
  // Plane 0 is the image, 1 and 2 are the forward differences in x and y, and 3 and 4 are those
  // differences moved one pixel right and down.
  rir::BuildGradientPlanes(image, planes);
  ASSERT_EQ(planes.size(), 5u);
  EXPECT_EQ(MaxAbsDiff(planes[0], image), 0.0);
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 9; ++x) {
      // The last column has no right neighbour, so its difference is 0 instead of wrapping to
      // column 0; the last row does the same for dy.
      const float dx = x + 1 < 9 ? image.at<float>(y, x + 1) - image.at<float>(y, x) : 0.f;
      const float dy = y + 1 < 7 ? image.at<float>(y + 1, x) - image.at<float>(y, x) : 0.f;
      EXPECT_EQ(planes[1].at<float>(y, x), dx);
      EXPECT_EQ(planes[2].at<float>(y, x), dy);
      // (x + 8) % 9 is x - 1 with wrap-around: x = 3 reads column 2, and x = 0 reads column 8,
      // which holds zeros. The circular shift therefore brings no false gradient to the first
      // column.
      EXPECT_EQ(planes[3].at<float>(y, x), planes[1].at<float>(y, (x + 8) % 9));
      EXPECT_EQ(planes[4].at<float>(y, x), planes[2].at<float>((y + 6) % 7, x));
    }
  }
  EXPECT_EQ(cv::countNonZero(planes[1].col(8)), 0);
  EXPECT_EQ(cv::countNonZero(planes[3].col(0)), 0);
  EXPECT_EQ(cv::countNonZero(planes[2].row(6)), 0);
  EXPECT_EQ(cv::countNonZero(planes[4].row(0)), 0);
  // In a single column both x planes must be zero everywhere. The vector still holds the five 7 ×
  // 9 planes, so the call also has to replace earlier results.
  rir::BuildGradientPlanes(RandomFloat(6, 1, 4), planes);
  EXPECT_EQ(cv::countNonZero(planes[1]), 0);
  EXPECT_EQ(cv::countNonZero(planes[3]), 0);
}

TEST(GreyGradientFusion, CircularShiftByTheWidthIsTheIdentityAndNegativeGoesLeft) {
  const cv::Mat image = RandomFloat(5, 8, 5);
  // Shifts count modulo the width of 8, so 8, -8 and 16 are whole turns.
  for (int dx : {0, 8, -8, 16}) {
    cv::Mat out;
    rir::CircularShift(image, 0, dx, out);
    EXPECT_EQ(MaxAbsDiff(out, image), 0.0) << dx;
  }
  cv::Mat left;
  // The row shift comes before the column shift in the arguments. With -3, column 6 of the result
  // reads column (6 + 3) % 8 = 1 of the source.
  rir::CircularShift(image, 0, -3, left);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(left.at<float>(2, x), image.at<float>(2, (x + 3) % 8)) << x;
  cv::Mat up;
  rir::CircularShift(image, -1, 0, up);
  EXPECT_EQ(MaxAbsDiff(up.row(0), image.row(1)), 0.0);
}

TEST(GreyGradientFusion, MultiplyAccumulate) {
  const cv::Mat a = RandomFloat(4, 6, 6), b = RandomFloat(4, 6, 7);
  cv::Mat acc = RandomFloat(4, 6, 8);
  // This has to be computed before the call, because acc is both the addend and the output.
  const cv::Mat expected = a.mul(b) + acc;
  rir::MultiplyAccumulate(a, acc, b);
  // Sums can reach about 65,000, where neighbouring floats lie about 0.004 apart, so there the
  // bound asks for the very same float.
  EXPECT_LT(MaxAbsDiff(acc, expected), 1e-3);
}

TEST(GreyGradientFusion, ZeroWeightsRemoveABracket) {
  cv::Mat a, b;
  RandomFloat(32, 40, 9).convertTo(a, CV_8UC1);
  RandomFloat(32, 40, 10).convertTo(b, CV_8UC1);
  // Dividing by 255 brings the weights into 0 to 1.
  cv::Mat w = RandomFloat(32, 40, 11) / 255.0;
  cv::Mat alone, both;
  rir::FuseGreyGradients({a}, {w}, alone);
  // Products with a zero weight add exactly nothing, and the weights sum to w in both calls, so
  // the results must agree exactly and not just within a tolerance.
  rir::FuseGreyGradients({a, b}, {w, cv::Mat::zeros(32, 40, CV_32FC1)}, both);
  EXPECT_EQ(MaxAbsDiff(alone, both), 0.0);
}

TEST(GradientMergerRegions, ChoiceOfBracket) {
  struct Case {
    std::vector<float> means;
    int reference, chosen;
    const char* what;
  };
  // The reference is kept when its mean lies strictly between 20 and 100; otherwise the mean
  // closest to 70 wins. For 60, 100, 80 the distances are 10, 30 and 10, and the earlier bracket
  // takes the tie.
  const std::vector<Case> cases = {
      {{10, 50, 200}, 1, 1, "reference inside 20 .. 100"},
      {{50, 20, 200}, 1, 0, "reference exactly 20: the closest to 70"},
      {{60, 100, 200}, 1, 0, "reference exactly 100: the closest to 70"},
      {{5, 100, 200}, 1, 1, "reference exactly 100 and still the closest"},
      {{5, 75, 200}, 1, 1, "reference mean 75 wins by the first rule"},
      {{5, 100, 60}, 1, 2, "the third is closest"},
      {{60, 100, 80}, 1, 0, "ties to the earlier"},
      {{200, 150, 80}, 1, 2, "bright region: the darkest is closest"}};
  for (const Case& c : cases) EXPECT_EQ(rir::GradientFusionHdr::ChooseRegionBracket(c.means, c.reference), c.chosen) << c.what;
}

TEST(GradientMergerRegions, RegionsOfTwentyFivePointsGoToOneBracket) {
  rir::GradientFusionHdr merger;
  const int w = 40, h = 20;
  // The fields are filled by hand so that the ghost step runs without the rest of the merge. The
  // region means are 10, 60 and 200.
  merger.smallImages = {cv::Mat(h, w, CV_8UC3, cv::Scalar::all(10)), cv::Mat(h, w, CV_8UC3, cv::Scalar::all(60)),
                        cv::Mat(h, w, CV_8UC3, cv::Scalar::all(200))};
  merger.order = {0, 1, 2};
  for (int k = 0; k < 3; ++k) merger.weights.push_back(cv::Mat(h, w, CV_32FC1, cv::Scalar(1.0 / 3)));
  // Region 1 stays empty, so the step also has to cope with a region without points.
  merger.motionRegions.resize(4);
  for (int i = 0; i < 30; ++i) merger.motionRegions[0].push_back({i, 0});  // background: skipped
  // One point short of the 25 a region needs, so its weights must stay at 1/3.
  for (int i = 0; i < 24; ++i) merger.motionRegions[2].push_back({i, 5});
  for (int i = 0; i < 25; ++i) merger.motionRegions[3].push_back({i, 10});
  merger.SuppressGhosts();
  for (int i = 0; i < 24; ++i) {
    for (int k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(merger.weights[k].at<float>(0, i), 1.f / 3);
      EXPECT_FLOAT_EQ(merger.weights[k].at<float>(5, i), 1.f / 3);
    }
  }
  // Points are (x, y) while at() takes row and column, so {i, 10} is read at (10, i). The weights
  // become 0 or 1, and one bracket alone supplies the region.
  for (int i = 0; i < 25; ++i) {
    EXPECT_EQ(merger.weights[0].at<float>(10, i), 0.f);
    EXPECT_EQ(merger.weights[1].at<float>(10, i), 1.f);  // the reference, mean 60
    EXPECT_EQ(merger.weights[2].at<float>(10, i), 0.f);
  }
}

TEST(GradientMergerRegions, WorkingSizeOfAnOddWidth) {
  std::vector<cv::Mat> brackets;
  for (int v : {40, 110, 220}) {
    cv::Mat b(500, 1001, CV_8UC3);
    // The upper bound is exclusive, giving levels 10 to 69, 80 to 139 and 190 to 249. The ranges
    // do not overlap, so the order by brightness must be 0, 1, 2.
    cv::RNG(v).fill(b, cv::RNG::UNIFORM, v - 30, v + 30);
    brackets.push_back(b);
  }
  for (bool ghosts : {true, false}) {
    rir::GradientFusionHdr merger;
    merger.removeGhosts = ghosts;
    cv::Mat result;
    ASSERT_EQ(merger.Run(brackets, result), 0);
    EXPECT_EQ(merger.smallImages[0].size(), cv::Size(250, 125));  // 250 * 500 / 1001 = 124.9
    EXPECT_EQ(merger.fusedGrey.size(), cv::Size(250, 125));
    EXPECT_EQ(result.size(), cv::Size(1001, 500));
    EXPECT_EQ(result.type(), CV_8UC3);
    EXPECT_EQ(merger.order, (std::vector<int>{0, 1, 2}));
    if (!ghosts) { EXPECT_TRUE(merger.motionRegions.empty()); }
  }
}

TEST(GradientMergerRegions, EqualBrightnessKeepsTheExchangeOrder) {
  const cv::Mat a(40, 40, CV_8UC3, cv::Scalar::all(50)), b(40, 40, CV_8UC3, cv::Scalar::all(90));
  // Brightness 90, 50, 50: both darker images move ahead of the first one, and index 1 stays
  // before index 2 although they are equal.
  const std::vector<cv::Mat> list = {b, a, a.clone()};
  rir::GradientFusionHdr merger;
  // The merger holds only a pointer here, so the list has to outlive the call.
  merger.images = &list;
  merger.OrderByBrightness();
  EXPECT_EQ(merger.order, (std::vector<int>{1, 2, 0}));
}

}  // namespace
