// The raw denoiser's context: the engine kind picks the factory, the status
// tells whether a denoiser exists, and Denoise forwards to it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <opencv2/core.hpp>

#include "bva/denoiser/raw_denoiser.h"
#include "raw_denoiser_test_util.h"

namespace bva::denoiser {
namespace {

// If BVA_MODELS is not set, the path begins at the root directory.
std::string Model(const std::string& name) {
  const char* dir = std::getenv("BVA_MODELS");
  return std::string(dir ? dir : "") + "/" + name;
}

TEST(RawDenoiserConfig, Defaults) {
  RawDenoiserConfig c;
  EXPECT_EQ(c.bayerPattern, 2);
  EXPECT_EQ(c.processType, 2);
  EXPECT_EQ(c.option, 2);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(c.blackLevel[i], 1026.f);
    EXPECT_EQ(c.whiteLevel[i], 16383.f);
  }
  ASSERT_NE(c.GetDescription(), nullptr);
  EXPECT_EQ(c.GetDescription()->GetSpec().inputNames[0], "Placeholder");
  EXPECT_EQ(c.GetDescription()->GetSpec().outputNames[0], "sub");
  // The process takes its tile height from entry 2 and its width from entry 3 of this shape.
  EXPECT_EQ(c.GetDescription()->GetSpec().inputShapes[0], (std::vector<int>{1, 4, 1024, 1520}));
}

TEST(RawDenoiserFactory, CoremlGivesNone) {
  CoremlRawDenoiserFactory f;
  EXPECT_EQ(f.Create(Model("raw_identity_small.onnx"), RawDenoiserConfig()), nullptr);
}

class ContextWithoutDenoiser : public ::testing::TestWithParam<int> {};

TEST_P(ContextWithoutDenoiser, Gives140AndTouchesNothing) {
  // The same expectations hold for every kind in the list below: the context can be built, but it
  // has no denoiser to forward to.
  RawDenoiserContext context(Model("raw_identity_small.onnx"), testing::Config(0, 0), GetParam());
  EXPECT_EQ(context.GetStatus(), 140);
  const cv::Mat in = testing::RandomRaw(128, 192, 1);
  // The output starts with a size and value unlike the input's, so a resize or a write by Denoise
  // would show.
  cv::Mat out(2, 2, CV_16U, cv::Scalar(7));
  EXPECT_EQ(context.Denoise(in, out), 140);
  EXPECT_EQ(out.rows, 2);
  EXPECT_EQ(out.at<unsigned short>(0, 0), 7);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ContextWithoutDenoiser, ::testing::Values(0, 5, -1));

TEST(RawDenoiserContext, MnnWithoutItsModelGives20) {
  RawDenoiserContext context(Model("no_such_model.mnn"), testing::Config(0, 0), RawDenoiserContext::kMnn);
  // The denoiser object exists although its session failed, so the session's own code comes
  // through instead of 140.
  EXPECT_EQ(context.GetStatus(), 20);
}

TEST(RawDenoiserContext, MnnForwardsToTheDenoiser) {
  const RawDenoiserConfig c = testing::Config(0, 0);
  RawDenoiserContext context(Model("raw_scale_small.onnx"), c, RawDenoiserContext::kMnn);
  ASSERT_EQ(context.GetStatus(), 0);
  MNNRawDenoiser direct(Model("raw_scale_small.onnx"), c);
  const cv::Mat in = testing::RandomRaw(128, 192, 3);
  cv::Mat viaContext = in.clone(), viaDenoiser;
  // Input and output are the same matrix here, while the direct call uses two; equal results also
  // show that working in place changes nothing.
  ASSERT_EQ(context.Denoise(viaContext, viaContext), 0);
  ASSERT_EQ(direct.Denoise(in, viaDenoiser), 0);
  EXPECT_EQ(cv::norm(viaContext, viaDenoiser, cv::NORM_INF), 0);
  // Without this check, two denoisers that both returned their input unchanged would pass.
  EXPECT_GT(cv::norm(viaContext, in, cv::NORM_INF), 0);
}

}  // namespace
}  // namespace bva::denoiser
