// The band-solver (MGP) back end on the CPU: a pair with a known colour gain
// evened out across the seam, identical panoramas, maps of 1 outside the
// solver's band, a second Init at another size, the pixels it reads, and
// the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "fusion_fixtures.h"
#include "rir/image_fusion2.h"
#include "rir/image_fusion_cpu.h"
#include "rir/mgp2.h"

namespace {

using fusion_test::applyMap;
using fusion_test::panorama;
using fusion_test::seamStep;
using fusion_test::withGain;

constexpr int kWidth = 1536;

struct Pair {
  cv::Mat left, right;
};

const Pair& GainPair() {
  static const Pair pair = [] {
    Pair p;
    p.left = panorama(kWidth);
    p.right = withGain(p.left);
    return p;
  }();
  return pair;
}

TEST(FusionMgp, AKnownGainIsEvenedOutAcrossTheSeam) {
  const Pair& p = GainPair();
  rir::ImageFusion2 fusion(rir::kComputeAuto, rir::MGP);
  ASSERT_EQ(fusion.computeType(), rir::kComputeCpu);  // auto never picks a device for MGP
  ASSERT_NE(dynamic_cast<rir::ImageFusionMGPCpu*>(fusion.backend()), nullptr);
  ASSERT_TRUE(fusion.Init(p.left.cols, p.left.rows).ok());
  cv::Mat lm, rm;
  const rir::Status st = fusion.GetRatioMap(p.left, p.right, lm, rm);
  ASSERT_TRUE(st.ok()) << st.ToString();
  ASSERT_EQ(lm.type(), CV_32FC3);
  ASSERT_EQ(lm.size(), p.left.size());
  ASSERT_EQ(rm.size(), p.left.size());
  const double before = seamStep(p.left, p.right);
  const double after = seamStep(applyMap(p.left, lm), applyMap(p.right, rm));
  EXPECT_GT(before, 5.0);
  // The band solve leaves less than a tenth of the step (about 10 levels
  // before).
  EXPECT_LT(after, 0.1 * before) << before << " -> " << after;
}

// All on the calling thread, set before Init (the solver it makes takes
// it) or after, the maps' bytes are those of the shared-out steps, at the
// blend plan's map size (the two maps side by side on OpenCV's workers) and
// at a large one (the steps on the pool).
TEST(FusionMgp, OneThreadGivesTheBytesOfTheSharedOutSteps) {
  for (const int width : {200, kWidth}) {
    SCOPED_TRACE(width);
    const cv::Mat left = panorama(width), right = withGain(left);
    cv::Mat shared[2];
    {
      rir::ImageFusion2 fusion(rir::kComputeCpu, rir::MGP);
      ASSERT_TRUE(fusion.Init(left.cols, left.rows).ok());
      ASSERT_TRUE(fusion.GetRatioMap(left, right, shared[0], shared[1]).ok());
    }
    for (const bool beforeInit : {true, false}) {
      SCOPED_TRACE(beforeInit ? "set before Init" : "set after Init");
      rir::ImageFusion2 fusion(rir::kComputeCpu, rir::MGP);
      if (beforeInit) fusion.SetOneThread(true);
      ASSERT_TRUE(fusion.Init(left.cols, left.rows).ok());
      if (!beforeInit) fusion.SetOneThread(true);
      cv::Mat alone[2];
      // Twice: the second frame reuses the first's buffers.
      for (int frame = 0; frame < 2; ++frame) {
        ASSERT_TRUE(fusion.GetRatioMap(left, right, alone[0], alone[1]).ok());
        for (int k = 0; k < 2; ++k) {
          ASSERT_EQ(alone[k].size(), shared[k].size());
          EXPECT_EQ(cv::norm(alone[k], shared[k], cv::NORM_INF), 0.0) << "map " << k << ", frame " << frame;
        }
      }
    }
  }
}

// With the warm start, a module's first frame has the bytes of a cold
// solve; a frame again takes fewer steps to the tolerance, and a frame
// whose scene moved comes out within a small fraction of a level of a cold
// solve's maps; turned off, the bytes are the cold solve's again.
TEST(FusionMgp, AWarmStartBeginsEachSolveFromTheLastFrames) {
  const cv::Mat still = panorama(200), moved = panorama(200, 0.3);
  const std::vector<const cv::Mat*> frames{&still, &still, &moved};
  auto coldMgp = std::make_shared<rir::ImageFusionMGPCpu>();
  auto warmMgp = std::make_shared<rir::ImageFusionMGPCpu>();
  rir::ImageFusion2 cold(coldMgp), warm(warmMgp);
  warm.SetWarmStart(true);
  ASSERT_TRUE(cold.Init(still.cols, still.rows).ok());
  ASSERT_TRUE(warm.Init(still.cols, still.rows).ok());
  const auto ratios = [](rir::ImageFusion2& fusion, const cv::Mat& left, cv::Mat (&maps)[2]) {
    ASSERT_TRUE(fusion.GetRatioMap(left, withGain(left), maps[0], maps[1]).ok());
  };
  for (size_t f = 0; f <= frames.size(); ++f) {
    SCOPED_TRACE(f);
    // The last round: the moved frame again, the warm start turned off.
    const bool off = f == frames.size();
    if (off) warm.SetWarmStart(false);
    const cv::Mat& left = off ? moved : *frames[f];
    cv::Mat coldMaps[2], warmMaps[2];
    ASSERT_NO_FATAL_FAILURE(ratios(cold, left, coldMaps));
    ASSERT_NO_FATAL_FAILURE(ratios(warm, left, warmMaps));
    const std::vector<int> coldSteps = coldMgp->solver()->solveIterations();
    const std::vector<int> warmSteps = warmMgp->solver()->solveIterations();
    ASSERT_EQ(coldSteps.size(), 3u);
    ASSERT_EQ(warmSteps.size(), 3u);
    for (int k = 0; k < 2; ++k) {
      const double apart = cv::norm(warmMaps[k], coldMaps[k], cv::NORM_INF);
      // In levels of a full-scale colour: each solve stops within the
      // solver's tolerance, so the two differ where that lets them.
      const double mean = 255.0 * cv::norm(warmMaps[k], coldMaps[k], cv::NORM_L1) / double(3 * still.total());
      std::printf("frame %zu map %d: warm against cold %.3f levels at most, %.4f on average\n", f, k,
                  255.0 * apart, mean);
      if (f == 0 || off) {
        EXPECT_EQ(apart, 0.0) << "map " << k;
      } else {
        EXPECT_LT(255.0 * apart, 2.0) << "map " << k;
        EXPECT_LT(mean, 0.2) << "map " << k;
      }
    }
    for (int ch = 0; ch < 3; ++ch) {
      std::printf("frame %zu channel %d: %d steps warm, %d cold\n", f, ch, warmSteps[size_t(ch)],
                  coldSteps[size_t(ch)]);
      if (f == 1) {
        EXPECT_LT(warmSteps[size_t(ch)], coldSteps[size_t(ch)]) << "channel " << ch;
      }
    }
  }
}

TEST(FusionMgp, MapsAreOneOutsideTheBandAndForIdenticalPanoramas) {
  const Pair& p = GainPair();
  auto mgp = std::make_shared<rir::ImageFusionMGPCpu>();
  rir::ImageFusion2 fusion(mgp);
  ASSERT_TRUE(fusion.Init(p.left.cols, p.left.rows).ok());
  cv::Mat lm, rm;
  ASSERT_TRUE(fusion.GetRatioMap(p.left, p.right, lm, rm).ok());
  // Each pixel's row in the turned frame is its inverse-map row. The band is
  // the solver's strip; the blur reaches 5 rows past it and the turn back
  // reads one more; the border balance touches a tenth of the width at
  // each edge.
  const int H = p.left.rows, W = p.left.cols;
  const int bandTop = H / 3, bandBottom = H / 3 + mgp->solver()->cropRows() - 1;
  const int edge = static_cast<int>(0.1f * W);
  int checked = 0;
  double worst = 0;
  for (int y = 0; y < H; ++y) {
    for (int x = edge; x < W - edge; ++x) {
      const float turned = mgp->inverseMapY().at<float>(y, x);
      const cv::Mat* map = turned < bandTop - 7 ? &lm : (turned > bandBottom + 7 ? &rm : nullptr);
      if (!map) continue;
      const cv::Vec3f v = map->at<cv::Vec3f>(y, x);
      for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(double(v[k]) - 1.0));
      ++checked;
    }
  }
  EXPECT_GT(checked, W * H / 5);
  EXPECT_LT(worst, 1.0 / 255);

  // Identical panoramas: nothing to correct anywhere.
  ASSERT_TRUE(fusion.GetRatioMap(p.left, p.left, lm, rm).ok());
  EXPECT_LT(cv::norm(lm - cv::Scalar::all(1), cv::NORM_INF), 1.0 / 255);
  EXPECT_LT(cv::norm(rm - cv::Scalar::all(1), cv::NORM_INF), 1.0 / 255);
}

TEST(FusionMgp, EachInitPreparesASolverForItsWidenedSize) {
  // 3 % of the width on each side.
  EXPECT_EQ(3840 + 2 * rir::ImageFusionMGPCpu::Margin(3840), 4070);
  EXPECT_EQ(1920 + 2 * rir::ImageFusionMGPCpu::Margin(1920), 2034);
  auto mgp = std::make_shared<rir::ImageFusionMGPCpu>();
  rir::ImageFusion2 fusion(mgp);
  ASSERT_TRUE(fusion.Init(1920, 960).ok());
  const std::shared_ptr<rir::MGP2> first = mgp->solver();
  ASSERT_TRUE(first && first->isSetUp());
  EXPECT_EQ(first->width(), 2034);
  for (const auto* v : {&mgp->extended(), &mgp->solved(), &mgp->folded()}) {
    ASSERT_EQ(v->size(), 2u);
    EXPECT_TRUE((*v)[0].empty() && (*v)[1].empty());
  }

  // Another size: a new solver, and correct maps at that size.
  const cv::Mat left = panorama(1024), right = withGain(left);
  ASSERT_TRUE(fusion.Init(1024, 512).ok());
  ASSERT_NE(mgp->solver(), first);
  EXPECT_EQ(mgp->solver()->width(), 1024 + 2 * 30);
  cv::Mat lm, rm;
  ASSERT_TRUE(fusion.GetRatioMap(left, right, lm, rm).ok());
  EXPECT_EQ(lm.size(), left.size());
  EXPECT_EQ(mgp->extended()[0].cols, 1084);
  const double before = seamStep(left, right), after = seamStep(applyMap(left, lm), applyMap(right, rm));
  EXPECT_LT(after, 0.1 * before) << before << " -> " << after;
}

// The masks InputsRead gives: before Init there are none; after it, each
// lens's pixels beyond them, made noise, leave both maps' bytes as they are
// over frames of a moving scene (the warm start's too), and they leave out
// a good part of each lens; the facade forwards them.
TEST(FusionMgp, PixelsBeyondTheInputsReadDoNotChangeTheMaps) {
  for (const int width : {200, 400}) {
    SCOPED_TRACE(width);
    rir::ImageFusion2 plain(rir::kComputeCpu, rir::MGP), scrambled(rir::kComputeCpu, rir::MGP);
    cv::Mat read[2];
    EXPECT_FALSE(scrambled.InputsRead(read[0], read[1]));
    for (rir::ImageFusion2* f : {&plain, &scrambled}) {
      f->SetWarmStart(true);
      ASSERT_TRUE(f->Init(width, width / 2).ok());
    }
    ASSERT_TRUE(scrambled.InputsRead(read[0], read[1]));
    for (int k = 0; k < 2; ++k) {
      ASSERT_EQ(read[k].size(), cv::Size(width, width / 2));
      ASSERT_EQ(read[k].type(), CV_8UC1);
      const double share = double(cv::countNonZero(read[k])) / double(read[k].total());
      EXPECT_GT(share, 0.3) << "lens " << k;
      EXPECT_LT(share, 0.8) << "lens " << k;
    }
    cv::RNG rng(7);
    for (int frame = 0; frame < 3; ++frame) {
      SCOPED_TRACE("frame " + std::to_string(frame));
      const cv::Mat left = panorama(width, 0.2 * frame), right = withGain(left);
      cv::Mat noisy[2] = {left.clone(), right.clone()};
      for (int k = 0; k < 2; ++k) {
        cv::Mat noise(noisy[k].size(), noisy[k].type());
        rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
        noise.copyTo(noisy[k], read[k] == 0);
      }
      cv::Mat a[2], b[2];
      ASSERT_TRUE(plain.GetRatioMap(left, right, a[0], a[1]).ok());
      ASSERT_TRUE(scrambled.GetRatioMap(noisy[0], noisy[1], b[0], b[1]).ok());
      for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(cv::norm(a[k], b[k], cv::NORM_INF), 0.0) << "map " << k;
        // (A map that ignored the lens altogether would hold this too.)
        EXPECT_GT(cv::norm(a[k], cv::Mat(a[k].size(), a[k].type(), cv::Scalar::all(1.0)), cv::NORM_INF), 1e-3);
      }
    }
  }
}

TEST(FusionMgp, PairsTheSolverCannotTakeAreRefused) {
  rir::ImageFusion2 fusion(rir::kComputeCpu, rir::MGP);
  const cv::Mat p = panorama(512);
  cv::Mat lm(1, 1, CV_32FC3, cv::Scalar::all(5)), rm = lm.clone();
  EXPECT_EQ(fusion.GetRatioMap(p, p, lm, rm).code, rir::kUninited);
  ASSERT_TRUE(fusion.Init(512, 256).ok());
  struct Bad {
    cv::Mat image;
    const char* message;
  };
  // Narrower than Init's size: the solver's band copy would throw on it.
  const Bad bad[] = {{cv::Mat(), "input image empty"},
                     {p.colRange(0, 480).clone(), "input image size invalid"},
                     {panorama(256), "input image size invalid"},
                     {cv::Mat(256, 512, CV_8UC4, cv::Scalar::all(1)), "input image channel invalid"}};
  for (const Bad& b : bad) {
    const rir::Status st = fusion.GetRatioMap(p, b.image, lm, rm);
    EXPECT_EQ(st.code, rir::kInvalidParam) << b.message;
    EXPECT_EQ(st.message, b.message);
    EXPECT_EQ(lm.at<cv::Vec3f>(0, 0)[0], 5.0f);
    EXPECT_EQ(rm.at<cv::Vec3f>(0, 0)[0], 5.0f);
  }
}

}  // namespace
