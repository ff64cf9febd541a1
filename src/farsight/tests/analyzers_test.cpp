// The hero-follow and multi-target analyzers with the generated detector
// (its objectness rises where the input is bright), driven by the frame
// parser over synthcam camera files with a white disc moving along the
// equator, under X (Xvfb). The program runs from a folder of its own whose
// data folder holds the generated models.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <cmath>
#include <glm/gtc/quaternion.hpp>
#include <gyrostab/vo/AutoDirectionSystem.h>
#include <opencv2/imgproc.hpp>

#include "Source/VideoAsset.h"
#include "Stabilization/SequenceStabilizer.h"

#include "atelier_testing/test_support.h"
#include "farsight/model/tracks_model_serializer.h"
#include "farsight/tracker/hero_follow_analyzer.h"
#include "farsight/tracker/lead_direction_analyzer.h"
#include "farsight/tracker/multi_target_analyzer.h"
#include "farsight/tracker/saliency_target_analyzer.h"
#include "farsight_fixtures.h"
#include "parser_runner.h"
#include "project/stabilizer_cache.h"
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

// 3.4 s: frame 21 (1400 ms) is the last one 2 s or more before the end.
TEST_F(DiscAnalyzers, SaliencyDetectsOnEveryFifthFrameWhileSearching) {
  constexpr int kFrames = 51;
  const SaliencyRun run = runSaliency(discClip(kFrames, 0), kFrames, 0.0);
  EXPECT_EQ(run.analyzer->detectionCount(), 5);  // frames 0, 5, 10, 15, 20; none in the last 2 s
  // Nothing stands out: each detection runs the network once, on the lead's
  // view or, in turn, on one of the views beside it.
  EXPECT_EQ(run.analyzer->networkRuns(), 5);
  EXPECT_FALSE(run.analyzer->isTracking());
  // Read on, it would look at frame 25 first (the next detection), not at
  // frames 22 to 24 after the last one it counted: those may be left out.
  EXPECT_FALSE(run.analyzer->usesFrameAhead(3));
  EXPECT_TRUE(run.analyzer->usesFrameAhead(4));
}

// While searching, frames less than 2 s before the range's end are of no
// use: a track started there could not be kept.
TEST(SaliencyAnalyzer, SearchingUsesNoFrameLessThanASequenceBeforeTheEnd) {
  const SaliencyTargetAnalyzer saliency;
  ASSERT_FALSE(saliency.isTracking());
  const std::pair<int64_t, bool> cases[] = {{0, false}, {1999, false}, {2000, true}, {600000, true}};
  for (const auto& [left, uses] : cases) EXPECT_EQ(saliency.usesFramesWithin(left), uses) << left;
}

TEST_F(DiscAnalyzers, SaliencyNeedsALeadResult) {
  SaliencyTargetAnalyzer saliency;
  AnalyzerOptions options;
  options.offset = smallOffset();
  EXPECT_FALSE(saliency.init(options));
  EXPECT_EQ(saliency.getResult(), nullptr);
}

// The gyro stabiliser of a camera file, as the task manager gets it.
std::shared_ptr<orxrender::SequenceStabilizer> stabilizerOf(const std::string& path) {
  auto asset = std::make_shared<orxrender::VideoAsset>(path, orxrender::kNoNetworkId);
  if (!asset->Parse(0x1021D)) return nullptr;
  return std::dynamic_pointer_cast<orxrender::SequenceStabilizer>(StabilizerCache::createStabilizer(asset.get()));
}

// The look direction of a state (the inverse of its rotation turns the
// forward axis into it), in the analyzers' frame: y up, longitude 0 along +z.
glm::dvec3 stateDirection(const ObjectState& state) {
  const glm::quat q(state.o[3], state.o[0], state.o[1], state.o[2]);
  return glm::normalize(glm::dvec3(glm::inverse(glm::mat4_cast(q)) * glm::vec4(0, 0, -1, 0)));
}

// A world direction of the synthetic camera (z up; the scene's column grows
// as its longitude falls) in the analyzers' frame: the panorama's longitude
// 2π − atan2(y, x) and colatitude acos(z), through directionFromAngles.
glm::dvec3 analyzerDirection(const cv::Vec3d& world) {
  const cv::Vec3d w = cv::normalize(world);
  const double lon = 2.0 * M_PI - std::atan2(w[1], w[0]);
  const double colat = std::acos(std::clamp(w[2], -1.0, 1.0));
  return glm::dvec3(directionFromAngles(static_cast<float>(lon), static_cast<float>(colat)));
}

double degreesBetween(const glm::dvec3& a, const glm::dvec3& b) {
  return std::atan2(glm::length(glm::cross(a, b)), glm::dot(a, b)) * 180.0 / M_PI;
}

// One analysis run of the travelling rig's clip with the real lead and
// saliency analyzers, as the task manager sets them up: one stabiliser for
// the parser and both analyzers, the saliency pass given the lead result.
class TravellingRig : public ::testing::Test {
 protected:
  static constexpr int kFrames = 45;

  static void SetUpTestSuite() {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return;
    const std::string clip = travelClip(kFrames);
    if (clip.empty()) return;
    const auto stabilizer = stabilizerOf(clip);
    if (!stabilizer) return;
    lead_ = std::make_shared<LeadDirectionAnalyzer>();
    lead_->setStabilizer(stabilizer);
    saliency_ = std::make_shared<SaliencyTargetAnalyzer>();
    saliency_->setStabilizer(stabilizer);
    FrameParser parser(params({clip}, smallOffset(), kFrames * 1000 / 15));
    parser.setStabilizer(stabilizer);
    parser.setLeadDirectionAnalyzer(lead_);
    parser.setSaliencyTargetAnalyzer(saliency_);
    succeed_ = runParser(parser).succeed;
  }
  static void TearDownTestSuite() {
    lead_.reset();
    saliency_.reset();
  }
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY) for OpenGL";
    ASSERT_NE(lead_, nullptr) << "the travelling clip or its stabiliser could not be made";
    EXPECT_TRUE(succeed_);
  }

  static std::shared_ptr<LeadDirectionAnalyzer> lead_;
  static std::shared_ptr<SaliencyTargetAnalyzer> saliency_;
  static bool succeed_;
};
std::shared_ptr<LeadDirectionAnalyzer> TravellingRig::lead_;
std::shared_ptr<SaliencyTargetAnalyzer> TravellingRig::saliency_;
bool TravellingRig::succeed_ = false;

// The direction detector starts out looking along the x axis, 115 degrees
// from the heading, and settles within its first second (15 analysed
// frames); from then on the lead looks along the known heading within
// 15 degrees (the detector's estimate on the encoded clip strays up to
// about 11.5 degrees, frame by frame, as the walls' pattern passes).
TEST_F(TravellingRig, LeadLooksAlongTheHeading) {
  constexpr double kLeadToleranceDegrees = 15.0;
  constexpr int64_t kSettledMs = 1000;
  const auto result = lead_->getResult();
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->sequences.size(), 1u);
  const auto& sequence = *result->sequences[0];
  EXPECT_EQ(sequence.ti, 10000);
  EXPECT_TRUE(sequence.tn.empty());
  EXPECT_EQ(sequence.tsc, kFrames);
  EXPECT_EQ(sequence.st, 0);
  ASSERT_EQ(sequence.ss.size(), static_cast<size_t>(kFrames));
  const glm::dvec3 heading = analyzerDirection(travelOptions(kFrames).travelHeading);
  int settled = 0;
  for (const auto& state : sequence.ss) {
    if (state->t < kSettledMs) continue;
    ++settled;
    EXPECT_LT(degreesBetween(stateDirection(*state), heading), kLeadToleranceDegrees) << "at " << state->t << " ms";
  }
  EXPECT_GE(settled, kFrames - 16);
  expectSideFilePassesJsonTool(result, 2, "lead.corv");
}

// The white disc on the wall, 28.6 degrees beside the heading seen from the room's centre:
// the second pass over the lead result follows it as the rig passes by.
TEST_F(TravellingRig, SaliencyFollowsTheDiscBesideTheLead) {
  const auto result = saliency_->getResult();
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->sequences.size(), 1u);
  const auto& sequence = *result->sequences[0];
  EXPECT_EQ(sequence.ti, 2001);
  EXPECT_GE(sequence.et - sequence.st, 2000);
  EXPECT_EQ(sequence.tsc, static_cast<int32_t>(sequence.ss.size()));
  std::string error;
  const auto camera = synthcam::SynthCamera::Create(travelOptions(kFrames), error);
  ASSERT_TRUE(camera) << error;
  const synthcam::Options o = travelOptions(kFrames);
  const cv::Vec3d wall = synthcam::RoomPoint({0, 0, 0}, travelDiscDirection(), o.roomHalfExtents);
  for (const auto& state : sequence.ss) {
    const cv::Vec3d from = camera->Position(static_cast<double>(state->t) / 1000.0);
    EXPECT_LT(degreesBetween(stateDirection(*state), analyzerDirection(wall - from)), kToleranceDegrees)
        << "at " << state->t << " ms";
  }
  expectSideFilePassesJsonTool(result, 3, "travel_saliency.corv");
}

// Through the frame parser, a side-by-side file of 2880 x 1440 and a
// two-file recording both hand the detector two grey 540 x 540 frames per
// analysed instant: the left and right halves of the picture resized to
// 1080 x 540, or each file's picture resized.
TEST(LeadThroughTheParser, TwoGreyLensFramesPerInstant) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY) for OpenGL";
  constexpr int kFrames = 6;
  struct Case {
    const char* name;
    std::vector<std::string> paths;
    std::string offset;
    std::string gyroFile;  // the camera file of the gyro
    int fps;
  };
  const std::string sideBySide = sideBySideClip(kFrames);
  const std::vector<std::string> twoFiles = twoFileClip(2 * kFrames);
  ASSERT_FALSE(sideBySide.empty());
  ASSERT_EQ(twoFiles.size(), 2u);
  ASSERT_FALSE(twoFiles[0].empty());
  ASSERT_FALSE(twoFiles[1].empty());
  const Case cases[] = {
      {"side by side 2880 x 1440", {sideBySide}, sideBySideOffset(), sideBySide, 15},
      {"two files", twoFiles, cameraOffset(), cameraClip(2 * kFrames), 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto stabilizer = stabilizerOf(c.gyroFile);
    ASSERT_NE(stabilizer, nullptr);
    auto lead = std::make_shared<LeadDirectionAnalyzer>();
    lead->setStabilizer(stabilizer);
    FrameParser parser(params(c.paths, c.offset, kFrames * 1000 / 15));
    parser.setStabilizer(stabilizer);
    parser.setLeadDirectionAnalyzer(lead);
    EXPECT_TRUE(runParser(parser).succeed);
    const auto& system = lead->directionDetector();
    ASSERT_NE(system, nullptr);
    ASSERT_NE(system->detector, nullptr);
    // One detector step per analysed instant (every frame at 15 fps, every
    // second one at 30), each with both lenses.
    const auto result = lead->getResult();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->sequences[0]->tsc, kFrames);
    EXPECT_EQ(system->timestamps.size(), static_cast<size_t>(kFrames));
    ASSERT_FALSE(system->detector->firstWindow.empty());
    ASSERT_EQ(system->detector->firstWindow.size(), system->detector->secondWindow.size());
    // The still rig's picture, through OpenCV alone: grey, then the halves
    // of its 1080 x 540 resize.
    std::string error;
    synthcam::Options o;
    o.offset = c.offset;
    const auto camera = synthcam::SynthCamera::Create(o, error);
    ASSERT_TRUE(camera) << error;
    cv::Mat grey;
    cv::cvtColor(camera->RenderFrame(0), grey, cv::COLOR_BGR2GRAY);
    cv::resize(grey, grey, cv::Size(1080, 540), 0, 0, cv::INTER_LINEAR);
    for (size_t i = 0; i < system->detector->firstWindow.size(); ++i) {
      const cor::FramePtr lenses[2] = {system->detector->firstWindow[i], system->detector->secondWindow[i]};
      for (int lens = 0; lens < 2; ++lens) {
        ASSERT_NE(lenses[lens], nullptr) << "lens " << lens;
        EXPECT_EQ(lenses[lens]->image.size(), cv::Size(540, 540));
        EXPECT_EQ(lenses[lens]->image.type(), CV_8UC1);
        EXPECT_LT(cv::norm(lenses[lens]->image, grey(cv::Rect(lens * 540, 0, 540, 540)), cv::NORM_L1) / (540.0 * 540.0),
                  4.0)
            << "lens " << lens;
      }
    }
  }
}

// A run whose lead analyzer has no stabiliser: every analysed frame logs
// the detector's line and adds nothing, so there is no lead result and no
// ".lead.json"; the second pass, given no lead result, fails its init and
// with it the run.
TEST(LeadThroughTheParser, WithoutAStabiliserEveryFrameLogsItsLine) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY) for OpenGL";
  ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(util::PathResolver::getSaliencyModelPath()).replace(".mnn", ".onnx")))
      << "the generated saliency network is not in the program's data folder";
  constexpr int kFrames = 20;
  const std::string clip = discClip(kFrames, 0);
  ASSERT_FALSE(clip.empty());
  auto lead = std::make_shared<LeadDirectionAnalyzer>();
  auto saliency = std::make_shared<SaliencyTargetAnalyzer>();
  FrameParser parser(params({clip}, smallOffset(), kFrames * 1000 / 15));
  parser.setLeadDirectionAnalyzer(lead);
  parser.setSaliencyTargetAnalyzer(saliency);
  ParserRun run;
  std::string text;
  {
    testing::LogCapture log;
    run = runParser(parser);
    text = log.text();
  }
  EXPECT_EQ(testing::occurrences(
                text, "sequence stabilizer or sample group is empty!!! Direction tracker return immediately!!!"),
            static_cast<size_t>(kFrames));
  EXPECT_EQ(lead->getResult(), nullptr);
  EXPECT_TRUE(run.finished);
  EXPECT_FALSE(run.succeed);
  EXPECT_EQ(testing::occurrences(text, "Failed to initialize saliency_target_analyzer_."), 1u);
  EXPECT_EQ(saliency->getResult(), nullptr);
  const QString source = testing::testHome() + "/footage/no_stabiliser.corv";
  EXPECT_TRUE(DetectedObjectsSerializer::saveTracksModel(source, nullptr, nullptr, lead->getResult(), nullptr));
  EXPECT_FALSE(QFileInfo::exists(util::PathResolver::getAnalysisResultPaths(source)[2]));
}

}  // namespace
}  // namespace atelier
