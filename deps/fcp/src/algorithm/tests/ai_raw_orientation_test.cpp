// The AI raw photo of a DNG in each TIFF orientation stands as LibRaw's
// development of the same file stands: upright and not mirrored; asked not
// to turn, it keeps the frame the file stores.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fcp/algo_ai_raw.h"
#include "upright_truth.h"
#include "llog_testing/scratch_folder.h"

namespace fcp {
namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

TEST(AiRawOrientation, EveryTiffOrientationStandsAsLibRawDevelopsIt) {
  for (int value = 1; value <= 8; ++value) {
    SCOPED_TRACE("TIFF orientation " + std::to_string(value));
    const std::string dng = Env("AIRAW_FIXTURES") + "/oriented_" + std::to_string(value) + ".dng";
    auto param = std::make_shared<AlgoAIRaw::AIRawParam>();
    param->mnnPath = Env("BVA_MODELS") + "/raw_identity.onnx";
    param->lutPath = Env("AIRAW_FIXTURES") + "/identity.ilut";
    cv::Mat ours;
    const auto error = AlgoAIRaw::StartAIRaw(dng, param, ours, "");
    ASSERT_EQ(error, nullptr) << error->code;
    const cv::Mat truth = rir::testing::DcrawEmuDevelopment(dng, llog_testing::ScratchTempDir() + "/oriented.dng");
    ASSERT_FALSE(truth.empty());
    EXPECT_EQ(ours.size(), truth.size());
    const rir::testing::UprightMatch m = rir::testing::MatchUpright(ours, truth);
    EXPECT_EQ(m.best, 0) << "correlations " << m.score[0] << " " << m.score[1] << " " << m.score[2] << " "
                         << m.score[3] << " " << m.score[4] << " " << m.score[5] << " " << m.score[6] << " "
                         << m.score[7];
    EXPECT_GT(m.score[0], 0.8);
  }
}

// The same raw in every orientation, developed without the turn: the
// orientation-1 file's picture.
TEST(AiRawOrientation, WithoutTheTurnEveryOrientationKeepsTheStoredFrame) {
  const auto develop = [](int value) {
    auto param = std::make_shared<AlgoAIRaw::AIRawParam>();
    param->mnnPath = Env("BVA_MODELS") + "/raw_identity.onnx";
    param->lutPath = Env("AIRAW_FIXTURES") + "/identity.ilut";
    param->upright = false;
    cv::Mat picture;
    const auto error =
        AlgoAIRaw::StartAIRaw(Env("AIRAW_FIXTURES") + "/oriented_" + std::to_string(value) + ".dng", param, picture, "");
    EXPECT_EQ(error, nullptr) << value;
    return picture;
  };
  const cv::Mat stored = develop(1);
  ASSERT_FALSE(stored.empty());
  for (int value = 2; value <= 8; ++value) {
    SCOPED_TRACE("TIFF orientation " + std::to_string(value));
    const cv::Mat picture = develop(value);
    ASSERT_EQ(picture.size(), stored.size());
    EXPECT_EQ(cv::norm(picture, stored, cv::NORM_INF), 0.0);
  }
}

}  // namespace
}  // namespace fcp
