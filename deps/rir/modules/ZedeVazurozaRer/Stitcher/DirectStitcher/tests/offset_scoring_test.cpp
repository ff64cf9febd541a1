/*
 * Checks how offset candidates are grouped, scored and chosen. The grouping, margin and vote rules
 * are fed small hand-made inputs, while the last test renders synthetic frames from a known camera
 * and expects its true offset to win. Two helpers write a lens type into an offset text and read
 * it back, so candidates built from one base offset can be told apart by type alone.
 */
#include <gtest/gtest.h>

#include "DirectStitcher/OffsetScoring.h"
#include "LensOffset/LensOffset.h"
#include "LensOffset/OffsetConversions.h"
#include "calib_fixture.h"

namespace {

using calib_test::makeCamera;
namespace os = cor::offset_scoring;

// Both lenses get the same type. A text that SetOffset rejects fails the running test but does not
// stop it.
std::string withLensType(const std::string& text, int type) {
  cor::LensOffset r;
  EXPECT_EQ(r.SetOffset(text), 0);
  r.SetLensTypes({type, type});
  std::string out;
  r.GetOffset(out);
  return out;
}

int lensTypeOf(const std::string& text) {
  cor::LensOffset r;
  r.SetOffset(text);
  // Starts at -1 so that a type that was never written cannot pass for one of the expected types.
  int t = -1;
  r.GetLensType(t, 0);
  return t;
}

TEST(OffsetScoring, Grouping) {
  const std::string base = synthcam::kDefaultOffset;
  struct Case {
    std::vector<int> types;
    std::vector<int> grouped;
  };
  // The result follows slot order, not input order: {24, 17} comes back as {17, 24}. Types 17 and
  // 27 share one slot, so that pair yields a single entry, 27.
  for (const Case& c : {Case{{5, 17, 24}, {5, 17, 24}}, Case{{24, 17}, {17, 24}},
                        Case{{17, 27}, {27}}, Case{{40, 3, 39}, {3, 39, 40}}}) {
    std::vector<std::string> list;
    for (int t : c.types) list.push_back(withLensType(base, t));
    std::vector<int> got;
    for (const std::string& s : cor::GroupOffsetCandidates(list)) got.push_back(lensTypeOf(s));
    EXPECT_EQ(got, c.grouped);
  }
  // Texts that are not two-lens offsets with centres take no slot.
  EXPECT_EQ(cor::GroupOffsetCandidates({"garbage", withLensType(base, 17)}).size(), 1u);
}

TEST(OffsetScoring, OneSlotPrintsAndReturnsTheFirstCandidate) {
  const std::string base = synthcam::kDefaultOffset;
  const std::string a = withLensType(base, 17), b = withLensType(base, 27);
  testing::internal::CaptureStderr();
  // Types 17 and 27 fall into one slot, which leaves nothing to compare. The answer is then the
  // first input, a, although grouping the same pair keeps type 27.
  const std::string got = cor::CheckInputOffsets({a, b}, {}, "", {});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "input offsets are wrong!\n");
  EXPECT_EQ(got, a);
  EXPECT_EQ(cor::CheckInputOffsets({}, {}, "", {}), "");
}

TEST(OffsetScoring, MarginRule) {
  struct Case {
    std::vector<float> scores;
    std::vector<float> thresholds;
    int winner;
  };
  // A later candidate must beat candidate 0 by its own margin. In the third case index 1 leads by
  // 0.05, short of 0.06, and index 2 is not tried although its 0.04 would pass 0.02.
  const std::vector<Case> cases = {
      {{0.80f, 0.85f}, {}, 0},               // 0.05 < 0.06
      {{0.80f, 0.70f, 0.83f}, {}, 2},        // 0.03 >= 0.02
      {{0.80f, 0.85f, 0.84f}, {}, 0},        // only the top scorer is tested
      {{0.80f, 0.80f, 0.80f}, {}, 0},        // ties keep the lower index
      {{0.50f, 0.80f}, {0.1f, 0.1f}, 1},     // two given thresholds are used
      {{0.80f, 0.85f}, {0.01f}, 0},          // one entry: defaults
      {{0.80f, 0.85f}, {0.01f, 0.01f, 0.01f}, 0},  // three entries: defaults
  };
  for (const Case& c : cases) {
    float score = 0.0f;
    EXPECT_EQ(os::pickByMargin(c.scores, {}, c.thresholds, score), c.winner);
    // The reported score belongs to the winner, not to the top scorer: the first case gives 0.80,
    // not 0.85.
    EXPECT_EQ(score, c.scores[c.winner]);
  }
  float score = 0.0f;
  // A candidate whose flag is false is out whatever its score, so 0.5 beats 0.9 here; with no
  // candidate left the index is -1.
  EXPECT_EQ(os::pickByMargin({0.9f, 0.5f}, {false, true}, {}, score), 1);
  EXPECT_EQ(os::pickByMargin({0.9f}, {false}, {}, score), -1);
}

TEST(OffsetScoring, VoteRule) {
  struct Case {
    std::vector<int> votes;
    std::vector<float> sums;
    int winner;
  };
  // Votes come before the mean: in the last case two votes with mean 0.5 beat one vote with mean
  // 0.9.
  for (const Case& c : {Case{{1, 2}, {0.8f, 1.7f}, 1},             // votes 1, 1, 0
                        Case{{1, 1, 1}, {0.70f, 0.80f, 0.75f}, 1},  // equal votes, higher mean
                        Case{{1, 1}, {0.7f, 0.7f}, 0},              // tie keeps the lower index
                        Case{{2, 0, 1}, {1.0f, 0.0f, 0.9f}, 0}}) {
    EXPECT_EQ(os::pickByVotes(c.votes, c.sums), c.winner);
  }
}

TEST(OffsetScoring, TruthBeatsItsLensGuardVariants) {
  const auto cam = makeCamera(3, {}, 4096);
  const std::string truth = cam.Truth().offset;
  std::vector<cv::Mat> frames;
  for (int f = 0; f < 3; ++f) frames.push_back(cam.RenderFrame(f));
  std::vector<std::string> variants;
  // Code c lands at variants[c - 4], so variants[0] and variants[2] below are codes 4 and 6.
  for (int code = 4; code <= 7; ++code) {
    std::string v;
    cor::ConvertOffsetToLensType(truth, v, code);
    ASSERT_NE(v, truth) << code;
    variants.push_back(v);
  }
  for (const cv::Mat& frame : frames) {
    int index = -1;
    float truthScore = 0.0f;
    cor::ScoreOffsetCandidates({truth}, frame, index, truthScore, {});
    ASSERT_EQ(index, 0);
    for (const std::string& v : variants) {
      float s = 0.0f;
      // Reset so that an index from the previous call cannot linger.
      index = -1;
      cor::ScoreOffsetCandidates({v}, frame, index, s, {});
      EXPECT_GT(truthScore, s) << v;
    }
  }
  // Codes 4 and 6 give slots 1 and 2; the truth holds slot 0.
  EXPECT_EQ(cor::CheckInputOffsets({truth, variants[0], variants[2]}, frames, "", {}), truth);
  // The same three candidates with the truth last: input order must not decide the winner.
  EXPECT_EQ(cor::CheckInputOffsets({variants[2], variants[0], truth}, frames, "", {}), truth);
  EXPECT_EQ(cor::SelectOffsetBySsim({variants[1], truth, variants[3]}, frames[0]), truth);
  EXPECT_EQ(cor::CompareOffsetsBySsim(variants[0], truth, frames[0]), truth);
  EXPECT_GT(cor::ComputeSeamSsim(truth, frames[0]), cor::ComputeSeamSsim(variants[0], frames[0]));
}

}  // namespace
