// The hero-follow and multi-target analyzers with the generated detector
// (its objectness rises where the input is bright), driven by the frame
// parser over synthcam camera files with a white disc moving along the
// equator, under X (Xvfb). The program runs from a folder of its own whose
// data folder holds the generated models.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "atelier_testing/test_support.h"
#include "farsight/model/tracks_model_serializer.h"
#include "farsight/tracker/hero_follow_analyzer.h"
#include "farsight/tracker/multi_target_analyzer.h"
#include "farsight_fixtures.h"
#include "parser_runner.h"
#include "utilities/path_resolver.h"

namespace atelier {
namespace {

using namespace farsight_testing;

// The generated detector answers with a fixed box on a cell of its grid
// once the disc covers three quarters of that cell, so the reported
// direction steps from cell to cell behind the disc's centre (up to about
// 26 degrees on these clips, the hero's smoothing filter adding its start):
// 30 degrees, about one and a half cells.
constexpr double kToleranceDegrees = 30.0;

// Longitude of a state's orientation: the look direction of the inverse
// of its quaternion (the state holds the inverse of the look-at rotation).
double stateLongitude(const ObjectState& state, double* colatitude) {
  const glm::quat q(state.o[3], state.o[0], state.o[1], state.o[2]);
  const glm::vec3 d = glm::inverse(glm::mat4_cast(q)) * glm::vec4(0, 0, -1, 0);
  if (colatitude) *colatitude = std::acos(std::clamp(static_cast<double>(d.y), -1.0, 1.0));
  double lon = std::atan2(-d.x, d.z);
  if (lon < 0) lon += 2 * M_PI;
  return lon;
}

double degreesApart(double a, double b) {
  double d = std::fmod(std::abs(a - b), 2 * M_PI);
  if (d > M_PI) d = 2 * M_PI - d;
  return d * 180.0 / M_PI;
}

class DiscAnalyzers : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY) for OpenGL";
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(util::PathResolver::getDetectorModelPath()).replace(".mnn", ".onnx")))
        << "the generated detector is not in the program's data folder";
  }

  template <class Analyzer>
  std::shared_ptr<Analyzer> run(const std::string& clip, int frames, bool hero) {
    auto analyzer = std::make_shared<Analyzer>();
    FrameParser parser(params({clip}, smallOffset(), frames * 1000 / 15));
    if (hero)
      parser.setHeroFollowAnalyzer(analyzer);
    else
      parser.setMultiTargetAnalyzer(analyzer);
    const ParserRun result = runParser(parser);
    EXPECT_TRUE(result.succeed);
    return analyzer;
  }

  static void expectFollowsTheDisc(const DetectedObject& sequence, int frames) {
    ASSERT_FALSE(sequence.ss.empty());
    // It moves with the disc (36 degrees over the clip).
    EXPECT_GT((stateLongitude(*sequence.ss.back(), nullptr) - stateLongitude(*sequence.ss.front(), nullptr)) * 180.0 / M_PI,
              10.0);
    for (const auto& state : sequence.ss) {
      const int f = static_cast<int>(std::lround(state->t * 15.0 / 1000.0));
      double colatitude = 0.0;
      const double lon = stateLongitude(*state, &colatitude);
      EXPECT_LT(degreesApart(lon, discLongitude(f, frames)), kToleranceDegrees) << "at " << state->t << " ms";
      EXPECT_LT(std::abs(colatitude - M_PI / 2) * 180.0 / M_PI, kToleranceDegrees) << "at " << state->t << " ms";
    }
  }
};

TEST_F(DiscAnalyzers, HeroFollowsTheDisc) {
  constexpr int kFrames = 45;
  const std::string clip = discClip(kFrames, kFrames);
  ASSERT_FALSE(clip.empty());
  const auto hero = run<HeroFollowTracker>(clip, kFrames, true);
  const auto result = hero->getResult();
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->sequences.size(), 1u);
  const auto& sequence = *result->sequences[0];
  EXPECT_EQ(sequence.ti, 9999);
  EXPECT_TRUE(sequence.tn.empty());
  EXPECT_EQ(sequence.tsc, static_cast<int32_t>(sequence.ss.size()));
  expectFollowsTheDisc(sequence, kFrames);
}

TEST_F(DiscAnalyzers, HeroWithoutTheDiscFindsNothing) {
  constexpr int kFrames = 20;
  const auto hero = run<HeroFollowTracker>(discClip(kFrames, 0), kFrames, true);
  EXPECT_EQ(hero->getResult(), nullptr);
  const QString source = testing::testHome() + "/footage/no_hero.corv";
  EXPECT_TRUE(DetectedObjectsSerializer::saveTracksModel(source, nullptr, hero->getResult(), nullptr, nullptr));
  EXPECT_FALSE(QFileInfo::exists(util::PathResolver::getAnalysisResultPaths(source)[1]));
}

TEST_F(DiscAnalyzers, MultiTargetKeepsTheDiscTrackedForThreeSeconds) {
  constexpr int kFrames = 45;
  const auto multi = run<MultiTargetAnalyzer>(discClip(kFrames, kFrames), kFrames, false);
  const auto result = multi->getResult();
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->sequences.size(), 1u);
  const auto& sequence = *result->sequences[0];
  EXPECT_EQ(sequence.ti, 1);
  EXPECT_EQ(sequence.tn, "person");
  EXPECT_GE(sequence.et - sequence.st, 2000);
  expectFollowsTheDisc(sequence, kFrames);
  // The side file passes Python's json.tool.
  const QString source = testing::testHome() + "/footage/multi.corv";
  ASSERT_TRUE(DetectedObjectsSerializer::saveTracksModel(source, result, nullptr, nullptr, nullptr));
  bool ok = false;
  testing::runPython("import json.tool,sys\nsys.argv=['json.tool',sys.argv[1]]\njson.tool.main()\n",
                     {util::PathResolver::getAnalysisResultPaths(source)[0].toStdString()}, ok);
  EXPECT_TRUE(ok);
}

TEST_F(DiscAnalyzers, MultiTargetDropsADiscShownForOneAndAHalfSeconds) {
  constexpr int kFrames = 45;
  const auto multi = run<MultiTargetAnalyzer>(discClip(kFrames, 22), kFrames, false);
  const auto result = multi->getResult();
  EXPECT_TRUE(!result || result->sequences.empty());
}

}  // namespace
}  // namespace atelier
