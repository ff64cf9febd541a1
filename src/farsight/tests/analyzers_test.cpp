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
#include "farsight/tracker/saliency_target_analyzer.h"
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

// The result saved by the serializer at its side-file position passes
// Python's json.tool.
void expectSideFilePassesJsonTool(const std::shared_ptr<DetectedObjects>& result, int position, const QString& name) {
  const QString source = testing::testHome() + "/footage/" + name;
  std::shared_ptr<DetectedObjects> given[4];
  given[position] = result;
  ASSERT_TRUE(DetectedObjectsSerializer::saveTracksModel(source, given[0], given[1], given[2], given[3]));
  bool ok = false;
  testing::runPython("import json.tool,sys\nsys.argv=['json.tool',sys.argv[1]]\njson.tool.main()\n",
                     {util::PathResolver::getAnalysisResultPaths(source)[position].toStdString()}, ok);
  EXPECT_TRUE(ok);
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
  expectSideFilePassesJsonTool(result, 1, "hero.corv");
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
  expectSideFilePassesJsonTool(result, 0, "multi.corv");
}

TEST_F(DiscAnalyzers, MultiTargetDropsADiscShownForOneAndAHalfSeconds) {
  constexpr int kFrames = 45;
  const auto multi = run<MultiTargetAnalyzer>(discClip(kFrames, 22), kFrames, false);
  const auto result = multi->getResult();
  EXPECT_TRUE(!result || result->sequences.empty());
}

// Stands in for the lead-direction analyzer of the main pass: its result
// is a lead sequence looking along a given longitude on the equator.
class FixedLead : public AbstractAnalyzer {
 public:
  FixedLead(double longitude, int64_t end) {
    result_ = std::make_shared<DetectedObjects>();
    auto s = std::make_shared<DetectedObject>();
    s->ti = 10000;
    s->st = 0;
    s->et = end;
    for (int64_t t = 0; t <= end; t += 66) {
      auto state = std::make_shared<ObjectState>();
      state->t = t;
      state->o = orientationFromAngles(static_cast<float>(longitude), static_cast<float>(M_PI / 2));
      s->ss.push_back(state);
    }
    s->tsc = static_cast<int32_t>(s->ss.size());
    result_->sequences.push_back(s);
  }
  bool init(const AnalyzerOptions&) override { return true; }
  void analyzeFrame(const std::shared_ptr<cor::VideoSampleGroup>&, int64_t) override {}
  std::shared_ptr<DetectedObjects> getResult() override { return result_; }

 private:
  std::shared_ptr<DetectedObjects> result_;
};

struct SaliencyRun {
  std::shared_ptr<SaliencyTargetAnalyzer> analyzer;
  bool succeed = false;
};

SaliencyRun runSaliency(const std::string& clip, int frames, double leadLongitude, int fps = 15) {
  SaliencyRun run;
  run.analyzer = std::make_shared<SaliencyTargetAnalyzer>();
  const int64_t end = static_cast<int64_t>(frames) * 1000 / fps;
  FrameParser parser(params({clip}, smallOffset(), end));
  parser.setLeadDirectionAnalyzer(std::make_shared<FixedLead>(leadLongitude, end));
  parser.setSaliencyTargetAnalyzer(run.analyzer);
  run.succeed = runParser(parser).succeed;
  return run;
}

TEST_F(DiscAnalyzers, SaliencyFollowsABrightTargetNearTheLead) {
  constexpr int kFrames = 45;
  const SaliencyRun run = runSaliency(discClip(kFrames, kFrames), kFrames, discLongitude(0, kFrames));
  EXPECT_TRUE(run.succeed);
  const auto result = run.analyzer->getResult();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->frame_width, 832);
  EXPECT_EQ(result->frame_height, 416);
  ASSERT_EQ(result->sequences.size(), 1u);
  const auto& sequence = *result->sequences[0];
  EXPECT_EQ(sequence.ti, 2001);
  EXPECT_GE(sequence.et - sequence.st, 2000);
  EXPECT_EQ(sequence.tsc, static_cast<int32_t>(sequence.ss.size()));
  expectFollowsTheDisc(sequence, kFrames);
  expectSideFilePassesJsonTool(result, 3, "saliency.corv");
}

TEST_F(DiscAnalyzers, SaliencyIgnoresATargetFarFromTheLead) {
  constexpr int kFrames = 45;
  // The lead looks the other way (180 degrees from the disc).
  const SaliencyRun run = runSaliency(discClip(kFrames, kFrames), kFrames, discLongitude(0, kFrames) + M_PI);
  const auto result = run.analyzer->getResult();
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(result->sequences.empty());
}

TEST_F(DiscAnalyzers, SaliencyDropsATargetLostAfterOneAndAHalfSeconds) {
  constexpr int kFrames = 45;
  const SaliencyRun run = runSaliency(discClip(kFrames, 22), kFrames, discLongitude(0, kFrames));
  const auto result = run.analyzer->getResult();
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(result->sequences.empty());
}

// The first track (1.5 s) is dropped; the next one keeps the first id.
TEST_F(DiscAnalyzers, SaliencyIdsCountKeptSequencesOnly) {
  constexpr int kFrames = 75;
  const SaliencyRun run = runSaliency(discClip(kFrames, kFrames, 22, 30), kFrames, discLongitude(0, kFrames));
  const auto result = run.analyzer->getResult();
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->sequences.size(), 1u);
  EXPECT_EQ(result->sequences[0]->ti, 2001);
  EXPECT_GE(result->sequences[0]->st, 30 * 1000 / 15);
}

// A clip of over five minutes at one frame a second: the track ends at the
// first frame past 300 s, and the next detection starts a new sequence right
// away (302 s to the clip's end at 304 s: exactly 2 s, kept as 2002).
TEST_F(DiscAnalyzers, SaliencyTrackEndsAfterFiveMinutes) {
  constexpr int kFrames = 305;
  const SaliencyRun run = runSaliency(discClip(kFrames, kFrames, 0, 0, 1), kFrames, discLongitude(0, kFrames), 1);
  const auto result = run.analyzer->getResult();
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->sequences.size(), 2u);
  const auto& sequence = *result->sequences[0];
  EXPECT_EQ(sequence.ti, 2001);
  EXPECT_EQ(sequence.st, 0);
  EXPECT_EQ(sequence.et, 301000);
  EXPECT_EQ(sequence.tsc, 302);
  EXPECT_EQ(result->sequences[1]->ti, 2002);
  EXPECT_EQ(result->sequences[1]->st, 302000);
}

TEST_F(DiscAnalyzers, SaliencyDetectsOnEveryFifthFrameWhileSearching) {
  constexpr int kFrames = 21;
  const SaliencyRun run = runSaliency(discClip(kFrames, 0), kFrames, 0.0);
  EXPECT_EQ(run.analyzer->detectionCount(), 5);  // frames 0, 5, 10, 15, 20
  EXPECT_FALSE(run.analyzer->isTracking());
}

TEST_F(DiscAnalyzers, SaliencyNeedsALeadResult) {
  SaliencyTargetAnalyzer saliency;
  AnalyzerOptions options;
  options.offset = smallOffset();
  EXPECT_FALSE(saliency.init(options));
  EXPECT_EQ(saliency.getResult(), nullptr);
}

}  // namespace
}  // namespace atelier
