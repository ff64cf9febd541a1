/*
 * Compares the project's inverse search flow with OpenCV's own DISOpticalFlow and with synthetic
 * pairs whose shift is known. Accuracy is measured only inside a margin, because the reflected
 * texture at the borders does not follow the shift. Further tests cover the extra mask argument,
 * reuse of an object and of its flow, use from two threads, and the requests that calc has to
 * refuse without touching the flow.
 */
#include "OpticalFlow/dis_flow.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include <opencv2/video/tracking.hpp>

#include "flow_pairs.h"

namespace {

using cv::corOptflow::DISOpticalFlow;
using cor::flow_test::endpointDistance;
using cor::flow_test::endpointError;
using cor::flow_test::interior;
using cor::flow_test::shiftedPair;

// Presets 0, 1 and 2 are OpenCV's ultrafast, fast and medium.
struct DisCase {
  int preset;
  cv::Size size;
};

class DisAgainstOpenCv : public ::testing::TestWithParam<DisCase> {};

TEST_P(DisAgainstOpenCv, MatchesOpenCvAndTheTruth) {
  const DisCase c = GetParam();
  // Fractional shifts in both axes, so a result rounded to whole pixels would miss the 0.15 limit.
  const cv::Vec2f truth(2.3f, -1.4f);
  const auto pair = shiftedPair(c.size, truth[0], truth[1], 11);
  cv::Mat ours, theirs;
  DISOpticalFlow::create(c.preset)->calc(pair.I0, pair.I1, ours);
  cv::DISOpticalFlow::create(c.preset)->calc(pair.I0, pair.I1, theirs);
  ASSERT_EQ(ours.type(), CV_32FC2);
  ASSERT_EQ(ours.size(), c.size);
  const cv::Rect inner = interior(c.size, 24);
  // The bound between the two implementations is tighter than the one against the truth: they
  // should agree even in their errors. It is a mean over the interior, not a limit per pixel.
  EXPECT_LE(endpointDistance(ours, theirs, inner), 0.05);
  EXPECT_LT(endpointError(ours, truth, inner), 0.15);
  EXPECT_LT(endpointError(theirs, truth, inner), 0.15);
}

INSTANTIATE_TEST_SUITE_P(PresetsAndSizes, DisAgainstOpenCv,
                         ::testing::Values(DisCase{0, {640, 480}}, DisCase{1, {640, 480}},
                                           DisCase{2, {640, 480}}, DisCase{0, {320, 240}},
                                           DisCase{1, {320, 240}}, DisCase{2, {320, 240}}));

TEST(DisOpticalFlow, PresetsAndDefaultsEqualOpenCvs) {
  // 7 is none of the presets, so that round compares what both factories fall back to.
  for (int preset : {0, 1, 2, 7}) {
    const auto ours = DISOpticalFlow::create(preset);
    const auto theirs = cv::DISOpticalFlow::create(preset);
    EXPECT_EQ(ours->getFinestScale(), theirs->getFinestScale()) << preset;
    EXPECT_EQ(ours->getPatchSize(), theirs->getPatchSize()) << preset;
    EXPECT_EQ(ours->getPatchStride(), theirs->getPatchStride()) << preset;
    EXPECT_EQ(ours->getGradientDescentIterations(), theirs->getGradientDescentIterations());
    EXPECT_EQ(ours->getVariationalRefinementIterations(),
              theirs->getVariationalRefinementIterations());
    EXPECT_EQ(ours->getVariationalRefinementAlpha(), theirs->getVariationalRefinementAlpha());
    EXPECT_EQ(ours->getVariationalRefinementDelta(), theirs->getVariationalRefinementDelta());
    EXPECT_EQ(ours->getVariationalRefinementGamma(), theirs->getVariationalRefinementGamma());
    EXPECT_EQ(ours->getUseMeanNormalization(), theirs->getUseMeanNormalization());
    EXPECT_EQ(ours->getUseSpatialPropagation(), theirs->getUseSpatialPropagation());
  }
}

TEST(DisOpticalFlow, MaskedCalcFollowsTheMask) {
  const cv::Vec2f truth(2.3f, -1.4f);
  const auto pair = shiftedPair(cv::Size(320, 240), truth[0], truth[1], 12);
  // Deliberately far from the true shift, so the result shows whether the solver kept the initial
  // flow or moved to the truth.
  const cv::Mat initial(pair.I0.size(), CV_32FC2, cv::Scalar(0.5f, 0.25f));
  const auto dis = DISOpticalFlow::create(DISOpticalFlow::PRESET_MEDIUM);
  const cv::Rect inner = interior(pair.I0.size(), 24);

  cv::Mat still = initial.clone();
  // An all-zero mask means no motion: the flow must stay near (0.5, 0.25) although the images are
  // shifted by (2.3, −1.4).
  dis->calc(pair.I0, pair.I1, still, cv::Mat::zeros(pair.I0.size(), CV_8UC1));
  EXPECT_LT(endpointError(still, {0.5f, 0.25f}, inner), 0.1);

  cv::Mat moving = initial.clone(), plain = initial.clone();
  // The mask holds 1 rather than 255, so this also checks that any nonzero value counts as moving.
  // Both runs start from the same initial flow, which makes the unmasked one a fair reference.
  dis->calc(pair.I0, pair.I1, moving, cv::Mat(pair.I0.size(), CV_8UC1, cv::Scalar(1)));
  dis->calc(pair.I0, pair.I1, plain);
  EXPECT_LT(endpointDistance(moving, plain, inner), 0.01);
  EXPECT_LT(endpointError(moving, truth, inner), 0.15);
}

TEST(DisOpticalFlow, EmptyFlowIsCreatedAndThenServesAsInitialFlow) {
  const auto pair = shiftedPair(cv::Size(160, 120), 1.2f, 0.6f, 13);
  const auto dis = DISOpticalFlow::create(DISOpticalFlow::PRESET_MEDIUM);
  cv::Mat flow;
  dis->calc(pair.I0, pair.I1, flow);
  ASSERT_EQ(flow.size(), pair.I0.size());
  // Has to be measured before the second call, which overwrites flow.
  const double first = endpointError(flow, {1.2f, 0.6f}, interior(flow.size(), 16));
  dis->calc(pair.I0, pair.I1, flow);
  // Starting from a good flow may not spoil it; 0.02 pixels are left for small movements around
  // the solution.
  EXPECT_LE(endpointError(flow, {1.2f, 0.6f}, interior(flow.size(), 16)), first + 0.02);
}

TEST(DisOpticalFlow, CalcAfterCollectGarbageGivesTheSameResult) {
  const auto pair = shiftedPair(cv::Size(160, 120), 1.2f, 0.6f, 14);
  const auto dis = DISOpticalFlow::create(DISOpticalFlow::PRESET_FAST);
  // Releasing buffers that were never allocated must be harmless.
  dis->collectGarbage();  // before any calc
  cv::Mat a, b;
  dis->calc(pair.I0, pair.I1, a);
  dis->collectGarbage();
  dis->calc(pair.I0, pair.I1, b);
  // Exact equality: the buffers have to be rebuilt in full, with nothing of the result depending
  // on what an earlier run left in them.
  EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0);
}

TEST(DisOpticalFlow, TwoObjectsOnTwoThreadsGiveTheSequentialResults) {
  const auto a = shiftedPair(cv::Size(320, 240), 1.7f, 0.4f, 15);
  const auto b = shiftedPair(cv::Size(320, 240), -0.8f, 1.1f, 16);
  cv::Mat seqA, seqB, parA, parB;
  DISOpticalFlow::create(2)->calc(a.I0, a.I1, seqA);
  DISOpticalFlow::create(2)->calc(b.I0, b.I1, seqB);
  // Separate objects on different pairs and shifts, so any buffer shared between instances would
  // mix the two results. Equality is exact because threading must not change a single vector.
  std::thread ta([&] { DISOpticalFlow::create(2)->calc(a.I0, a.I1, parA); });
  std::thread tb([&] { DISOpticalFlow::create(2)->calc(b.I0, b.I1, parB); });
  ta.join();
  tb.join();
  EXPECT_EQ(cv::norm(seqA, parA, cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(seqB, parB, cv::NORM_INF), 0.0);
}

// One request that calc must reject: how to configure the object, the image size as width ×
// height, and whether a mask and an initial flow are passed.
struct Refusal {
  const char* what;
  std::function<void(DISOpticalFlow&)> configure;
  cv::Size size;
  bool masked;
  bool withFlow;
};

TEST(DisOpticalFlow, RequestsOutsideTheSupportedRangeAreRefused) {
  // The medium preset's patch is 8 pixels wide, which is why a stride of 9 is too large. The last
  // two rows concern masked calls only: one has an initial flow but too small an image, the other
  // a good size but no initial flow.
  const Refusal cases[] = {
      {"patch above the border", [](DISOpticalFlow& d) { d.setPatchSize(17); }, {64, 64}, false,
       false},
      {"stride above the patch", [](DISOpticalFlow& d) { d.setPatchStride(9); }, {64, 64}, false,
       false},
      {"coarsest scale above 9", [](DISOpticalFlow&) {}, {23200, 8}, false, false},
      {"level lower than the patch", [](DISOpticalFlow&) {}, {100, 20}, false, false},
      {"masked level narrower than the patch", [](DISOpticalFlow&) {}, {30, 30}, true, true},
      {"masked without initial flow", [](DISOpticalFlow&) {}, {64, 64}, true, false},
  };
  for (const Refusal& c : cases) {
    const auto dis = DISOpticalFlow::create(DISOpticalFlow::PRESET_MEDIUM);
    c.configure(*dis);
    const cv::Mat I(c.size, CV_8UC1, cv::Scalar(100));
    cv::Mat flow;
    // A recognisable value, so a partial write before the refusal would show up in the comparison
    // below.
    if (c.withFlow) flow = cv::Mat(c.size, CV_32FC2, cv::Scalar(3.0f, 4.0f));
    const cv::Mat before = flow.clone();
    if (c.masked) {
      EXPECT_THROW(dis->calc(I, I, flow, cv::Mat::ones(c.size, CV_8UC1)), cv::Exception) << c.what;
    } else {
      EXPECT_THROW(dis->calc(I, I, flow), cv::Exception) << c.what;
    }
    // Where no flow was passed, the refused call must not have allocated one either.
    EXPECT_EQ(flow.data == nullptr, before.data == nullptr) << c.what;
    if (!before.empty()) { EXPECT_EQ(cv::norm(flow, before, cv::NORM_INF), 0.0) << c.what; }
  }
  // The smallest allowed cases still run: 40 × 40 masked uses levels 2 and 1.
  const cv::Mat I(40, 40, CV_8UC1, cv::Scalar(100));
  cv::Mat flow = cv::Mat::zeros(40, 40, CV_32FC2);
  EXPECT_NO_THROW(DISOpticalFlow::create(2)->calc(I, I, flow, cv::Mat::ones(40, 40, CV_8UC1)));
}

TEST(DisOpticalFlow, InputChecksNameTheFailedCondition) {
  const auto dis = DISOpticalFlow::create(1);
  // The colour image is left unfilled because only its type is looked at.
  const cv::Mat grey(64, 64, CV_8UC1, cv::Scalar(1)), colour(64, 64, CV_8UC3);
  const cv::Mat big(80, 80, CV_8UC1, cv::Scalar(1));
  // Runs calc and returns the text of the failed condition. The code and function name are checked
  // on the way, so a different kind of exception fails here too.
  auto message = [&](const cv::Mat& a, const cv::Mat& b) {
    cv::Mat flow;
    try {
      dis->calc(a, b, flow);
    } catch (const cv::Exception& e) {
      EXPECT_EQ(e.code, cv::Error::StsAssert);
      EXPECT_EQ(e.func, "cv::corOptflow::DISOpticalFlowImpl::calc");
      return e.err;
    }
    return std::string("no error");
  };
  // The strings are the conditions as spelled in the assertions, so rewording a condition in calc
  // means changing it here. Each call breaks only the condition it names.
  EXPECT_EQ(message(colour, grey), "!I0.empty() && I0.depth() == CV_8U && I0.channels() == 1");
  EXPECT_EQ(message(grey, colour), "!I1.empty() && I1.depth() == CV_8U && I1.channels() == 1");
  EXPECT_EQ(message(grey, big), "I0.sameSize(I1)");
  // A 64 × 64 window into the 80 × 80 image has the right size and type, but its rows lie 80 bytes
  // apart, so only the continuity check can fail.
  EXPECT_EQ(message(big(cv::Rect(0, 0, 64, 64)), grey), "I0.isContinuous()");
  EXPECT_EQ(message(grey, big(cv::Rect(0, 0, 64, 64))), "I1.isContinuous()");
}

}  // namespace
