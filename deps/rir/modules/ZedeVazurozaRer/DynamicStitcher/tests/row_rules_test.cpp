// The row rules of the dynamic stitcher on small hand-made row states:
// segments, stability, giving up rows, run planning, chain steps and
// disputed stretches.
#include "dynamic_sticher_inspector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

using cor::DynamicSticher;
using Inspector = cor::DynamicSticherInspector;
using Candidate = DynamicSticher::Candidate;
using CellMatch = DynamicSticher::CellMatch;
using HistoryEntry = DynamicSticher::HistoryEntry;

// Rows run from 0 to 59. Several cases below use row 59 as the last row on purpose, so changing
// this number breaks them.
constexpr int kRows = 60;

// Each test gets a freshly initialised stitcher, writes its per-row state through the inspector,
// calls one rule and reads the state back. GoogleTest builds a new fixture per test, but cases
// inside one test share it, which is why the loops reset the state they depend on.
class RowRules : public testing::Test {
 protected:
  void SetUp() override {
    const cv::Mat map(1080, 60, CV_32FC2, cv::Scalar(0.5f, 0.5f));
    s.init(map, map, 0, 20, false, true, true, true, 60, 1080, kRows, 7);
  }
  // Values are filled in by position, and the order differs from Candidate: here the score comes
  // first, there it stands just before the weight.
  static CellMatch cell(float dx, float dy = 0.f, float score = 0.9f) {
    return CellMatch{score, dx, dy, 8, 0, 8, 35};
  }
  static Candidate cand(float dx, float dy, float weight, float score = 0.9f, int w = 8) {
    return Candidate{0, 0, w, 35, dx, dy, score, weight};
  }
  // States are listed oldest first, so the last one is the newest entry. All entries share one
  // score, so such a history has no score changes.
  static std::deque<HistoryEntry> history(std::initializer_list<int> states, float score = 0.9f) {
    std::deque<HistoryEntry> h;
    for (int st : states) h.push_back(HistoryEntry{st, score});
    return h;
  }
  DynamicSticher s;
  // Declared after s because members are initialised in declaration order and the inspector is
  // built from the stitcher.
  Inspector in{s};
};

TEST_F(RowRules, RowShiftsAndSegments) {
  // The row's shift is the mean of its cells, (1 + 2 + 6) / 3 = 3, not the median 2. A row without
  // cells gets a zero shift.
  in.rowMatches()[7] = {cell(1), cell(2), cell(6)};
  in.computeRowShifts(0);
  EXPECT_EQ(in.rowShift()[7], cv::Point2f(3, 0));
  EXPECT_EQ(in.rowShift()[6], cv::Point2f(0, 0));

  struct Case {
    const char* name;
    std::vector<std::optional<float>> dx;  // rows 0, 1, ...; nullopt: empty row
    std::vector<int> invalid;
    bool tracked;
    std::vector<DynamicSticher::ShiftSegment> want;
  };
  // With a threshold of 1, rows 0 to 2 join: 1.5 is 0.5 from 1.0, then 1.9 is 0.65 from the mean
  // 1.25. The new mean is about 1.47, so 3.0 lies 1.53 away and opens a segment of its own. The
  // invalid flag splits tracked rows but not chosen ones, while an empty row closes a segment.
  const Case cases[] = {
      {"running mean", {1.0f, 1.5f, 1.9f, 3.0f}, {}, true,
       {{0, 2, (1.25f * 2 + 1.9f) / 3, 0}, {3, 3, 3.0f, 0}}},
      {"invalid row splits tracked rows", {2.f, 2.f, 2.f}, {1}, true, {{0, 0, 2.f, 0}, {2, 2, 2.f, 0}}},
      {"flags do not split chosen rows", {2.f, 2.f, 2.f}, {1}, false, {{0, 2, 2.f, 0}}},
      {"empty row closes", {1.f, 1.f, std::nullopt, 1.f}, {}, false, {{0, 1, 1.f, 0}, {3, 3, 1.f, 0}}},
  };
  for (const Case& c : cases) {
    in.rowMatches().assign(kRows, {});
    in.rowChoices().assign(kRows, {});
    in.rowInvalid().assign(kRows, false);
    for (size_t r = 0; r < c.dx.size(); ++r) {
      if (!c.dx[r]) continue;
      if (c.tracked)
        in.rowMatches()[r] = {cell(*c.dx[r])};
      else
        in.rowChoices()[r] = {cand(*c.dx[r], 0, 1)};
    }
    for (int r : c.invalid) in.rowInvalid()[r] = true;
    // The argument picks the source of the shifts: 0 reads the tracked matches, 1 the chosen
    // candidates. It has to agree with the segment call that follows.
    in.computeRowShifts(c.tracked ? 0 : 1);
    if (c.tracked)
      in.segmentTrackedRows(1.0f);
    else
      in.segmentChosenRows(1.0f);
    ASSERT_EQ(in.segments().size(), c.want.size()) << c.name;
    for (size_t k = 0; k < c.want.size(); ++k) {
      EXPECT_EQ(in.segments()[k].firstRow, c.want[k].firstRow) << c.name;
      EXPECT_EQ(in.segments()[k].lastRow, c.want[k].lastRow) << c.name;
      EXPECT_FLOAT_EQ(in.segments()[k].dx, c.want[k].dx) << c.name;
    }
  }
}

TEST_F(RowRules, StabilityOfHistories) {
  // Builds a history from scores: the first entry gets firstState, the next failures entries state
  // 0 and the rest state 1. So scores(flat, 2, 1) gives 2, 0 and then eight times 1.
  auto scores = [](std::vector<float> v, int firstState = 1, int failures = 0) {
    std::deque<HistoryEntry> h;
    for (size_t i = 0; i < v.size(); ++i)
      h.push_back(HistoryEntry{i == 0 ? firstState : (static_cast<int>(i) <= failures ? 0 : 1), v[i]});
    return h;
  };
  const std::vector<float> flat(10, 0.9f);
  struct Case {
    const char* name;
    std::deque<HistoryEntry> h;
    bool stable;
  };
  // These cases fix the limits from both sides: ten entries are needed, one failure among them is
  // too many, and score steps of 0.03 pass while 0.05 does not. In the last case the jump from 0.3
  // to 0.9, spread over nine steps, would alone average about 0.067, so it passes only if that
  // first step is left out.
  const Case cases[] = {
      {"ten accepted", scores(flat), true},
      {"new choice and nine accepted", scores(flat, 2), true},
      {"eight accepted", scores(flat, 2, 1), false},
      {"not full", scores(std::vector<float>(9, 0.9f)), false},
      {"alternating by 0.05", scores({.9f, .95f, .9f, .95f, .9f, .95f, .9f, .95f, .9f, .95f}), false},
      {"alternating by 0.03", scores({.9f, .93f, .9f, .93f, .9f, .93f, .9f, .93f, .9f, .93f}), true},
      {"first step not counted", scores({.3f, .9f, .9f, .9f, .9f, .9f, .9f, .9f, .9f, .9f}), true},
  };
  for (const Case& c : cases) {
    for (int r = 0; r < kRows; ++r) in.cellHistory()[r] = {history({1})};
    // Four rows are needed: a stable run of three between unstable rows would lose its bits again,
    // as ShortStableRunsDoNotCount shows. The one-entry histories elsewhere keep the neighbours
    // unstable.
    for (int r = 10; r <= 13; ++r) in.cellHistory()[r] = {c.h};
    in.updateRowStability();
    for (int r = 10; r <= 13; ++r) EXPECT_EQ(in.rowStable()[r], c.stable) << c.name;
    EXPECT_FALSE(in.rowStable()[9]) << c.name;
  }
}

TEST_F(RowRules, ShortStableRunsDoNotCount) {
  struct Case {
    std::vector<int> unstable;
    std::vector<int> cleared;  // stable rows that lose their bits
  };
  // Unstable rows 9 and 13 enclose three stable rows, which are cleared; 9 and 14 enclose four,
  // which stay. A short run is kept when it reaches the last row, but rows 0 and 1 are cleared
  // although they touch the first.
  const Case cases[] = {
      {{9, 13}, {10, 11, 12}},
      {{9, 14}, {}},
      {{56}, {}},  // rows 57 to 59 reach the last row
      {{2}, {0, 1}},
  };
  for (const Case& c : cases) {
    // Rows without tracked cells count as stable.
    in.cellHistory().assign(kRows, {});
    for (int r : c.unstable) in.cellHistory()[r] = {history({1})};
    in.updateRowStability();
    for (int r = 0; r < kRows; ++r) {
      const bool unstable = std::count(c.unstable.begin(), c.unstable.end(), r) > 0;
      const bool cleared = std::count(c.cleared.begin(), c.cleared.end(), r) > 0;
      EXPECT_EQ(in.rowStable()[r], !unstable && !cleared) << "row " << r << " first unstable " << c.unstable[0];
    }
  }
}

TEST_F(RowRules, GivingUpRows) {
  struct Case {
    const char* name;
    std::deque<HistoryEntry> h;  // of the marked rows, newest last
    std::vector<int> rows;
    bool givenUp;
  };
  // A row needs three entries of state 3. Zeros in between do not interrupt the count, so 3 0 3 0
  // 3 qualifies, but a 1 does: 3 3 1 3 3 holds four and still stays. At least three neighbouring
  // rows must fail together, and a run that ends at the last row is not given up.
  const Case cases[] = {
      {"3 0 3 0 3", history({3, 0, 3, 0, 3}), {20, 21, 22}, true},
      {"3 3 1 3 3", history({3, 3, 1, 3, 3}), {20, 21, 22}, false},
      {"2 3 3 3", history({2, 3, 3, 3}), {20, 21, 22}, true},
      {"3 3 0 0", history({3, 3, 0, 0}), {20, 21, 22}, false},
      {"two rows", history({3, 3, 3}), {20, 21}, false},
      {"first rows", history({3, 3, 3}), {0, 1, 2}, true},
      {"run to the last row", history({3, 3, 3}), {57, 58, 59}, false},
  };
  for (const Case& c : cases) {
    in.rowInvalid().assign(kRows, false);
    for (int r = 0; r < kRows; ++r) {
      in.rowMatches()[r] = {cell(2)};
      in.cellHistory()[r] = {history({1})};
    }
    // The marked rows also hold a cell with a good history, so a single failing cell is enough to
    // condemn its row.
    for (int r : c.rows) in.cellHistory()[r] = {history({1}), c.h};
    in.dropFailingRows();
    for (int r = 0; r < kRows; ++r) {
      const bool dropped = c.givenUp && std::count(c.rows.begin(), c.rows.end(), r) > 0;
      // Giving up a row changes three things together: its matches and histories are emptied and
      // its invalid flag is set. Other rows must keep all three as they were.
      EXPECT_EQ(in.rowMatches()[r].empty(), dropped) << c.name << " row " << r;
      EXPECT_EQ(in.cellHistory()[r].empty(), dropped) << c.name << " row " << r;
      EXPECT_EQ(in.rowInvalid()[r], dropped) << c.name << " row " << r;
    }
  }
}

TEST_F(RowRules, RowsToSearchAgain) {
  struct Case {
    const char* name;
    bool stable;
    std::deque<HistoryEntry> h;
    int trackedFrames;
    bool excluded;
    bool selected;
  };
  // An unstable row is searched again as soon as its newest entry is a failure; a stable one needs
  // three failures in a row. At 40 tracked frames an unstable row is taken even if its last entry
  // was accepted, while a stable one is still left alone. Exclusion overrides a failure.
  const Case cases[] = {
      {"unstable, failed once", false, history({1, 1, 0}), 1, false, true},
      {"unstable, accepted", false, history({0, 0, 1}), 1, false, false},
      {"stable, failed twice", true, history({1, 0, 0}), 1, false, false},
      {"stable, failed three times", true, history({1, 0, 0, 0}), 1, false, true},
      {"stable, short history", true, history({0, 0}), 1, false, false},
      {"unstable at a refresh", false, history({1}), 40, false, true},
      {"stable at a refresh", true, history({1}), 40, false, false},
      {"excluded", false, history({0}), 20, true, false},
  };
  for (const Case& c : cases) {
    for (int r = 0; r < kRows; ++r) {
      // The other rows are stable with an accepted entry, so row 30 is the only one that can be
      // selected.
      in.cellHistory()[r] = {history({1})};
      in.rowStable()[r] = true;
    }
    in.cellHistory()[30] = {history({1}), c.h};
    in.rowStable()[30] = c.stable;
    in.trackedFrames() = c.trackedFrames;
    // Set for every case, also to an empty list, because the excluded rows would otherwise carry
    // over from the case before.
    s.setExcludedRows(c.excluded ? std::vector<int>{30} : std::vector<int>{});
    in.selectRowsToRematch();
    const std::vector<std::pair<int, int>> want =
        c.selected ? std::vector<std::pair<int, int>>{{30, 30}} : std::vector<std::pair<int, int>>{};
    EXPECT_EQ(in.rowRuns(), want) << c.name;
  }
}

TEST_F(RowRules, RunPlanning) {
  std::vector<bool> sel(kRows, false);
  // Runs are stored as inclusive pairs, so a single row gives {30, 30}. Rows 58 and 59 check that
  // a run still open at the last row is closed.
  for (int r : {4, 5, 6, 30, 58, 59}) sel[r] = true;
  in.planRowRuns(sel);
  EXPECT_EQ(in.rowRuns(), (std::vector<std::pair<int, int>>{{4, 6}, {30, 30}, {58, 59}}));

  struct Case {
    int g, h;  // the one segment of tracked rows
    int row;   // predicted at, -1: none
  };
  // The run is rows 10 to 20. A segment strictly inside predicts at its own middle, (12 + 14) / 2
  // = 13; one that covers the run, or shares its first row, at the run's middle, 15. One that
  // reaches over a single end predicts at that end. Direct neighbours 2..9 and 21..30 still count,
  // but a gap of one row, as with 0..8 or 22..30, gives no prediction.
  const Case cases[] = {{5, 12, 10}, {15, 25, 20}, {12, 14, 13}, {5, 30, 15}, {21, 30, 20},
                        {2, 9, 10},  {10, 20, 15}, {10, 14, 15}, {22, 30, -1}, {0, 8, -1}};
  for (const Case& c : cases) {
    in.rowMatches().assign(kRows, {});
    in.rowInvalid().assign(kRows, false);
    for (int r = c.g; r <= c.h; ++r) in.rowMatches()[r] = {cell(1.5f, 0.25f)};
    std::vector<bool> run(kRows, false);
    for (int r = 10; r <= 20; ++r) run[r] = true;
    in.planRowRuns(run);
    // There is one list of predictions per run, and it exists even when it is empty.
    ASSERT_EQ(in.runShifts().size(), 1u);
    const auto& p = in.runShifts()[0];
    if (c.row < 0) {
      EXPECT_TRUE(p.empty()) << c.g << ".." << c.h;
      continue;
    }
    ASSERT_EQ(p.size(), 1u) << c.g << ".." << c.h;
    EXPECT_EQ(p[0].row, c.row) << c.g << ".." << c.h;
    EXPECT_FLOAT_EQ(p[0].dx, 1.5f);
    EXPECT_FLOAT_EQ(p[0].dy, 0.25f);
  }
}

TEST_F(RowRules, ChoicesAndTrackedCells) {
  // Tracked cells become choices of weight 2, in order.
  in.rowMatches()[3] = {cell(1, 0, 0.81f), cell(2, 1, 0.82f)};
  in.rowMatches()[4] = {cell(5)};
  // Only row 3 is selected, so row 4 must get no choices although it has a tracked cell.
  std::vector<bool> rows(kRows, false);
  rows[3] = true;
  in.carryMatchesToChoices(rows);
  ASSERT_EQ(in.rowChoices()[3].size(), 2u);
  EXPECT_EQ(in.rowChoices()[3][1].dx, 2.f);
  EXPECT_EQ(in.rowChoices()[3][1].score, 0.82f);
  EXPECT_EQ(in.rowChoices()[3][0].weight, 2.f);
  EXPECT_TRUE(in.rowChoices()[4].empty());

  // Choices of a first search become tracked cells; stable and excluded rows keep theirs.
  s.setExcludedRows({8});
  in.rowChoices().assign(kRows, {});
  in.rowChoices()[5] = {cand(4, 1, 1, 0.93f)};
  in.rowChoices()[7] = {cand(4, 1, 1)};
  in.rowChoices()[8] = {cand(4, 1, 1)};
  in.rowStable()[7] = true;
  in.rowMatches()[7] = {cell(-1)};
  in.rowMatches()[8] = {cell(-1)};
  // Row 5 takes its choice as a tracked cell with a new history: one entry of state 2 carrying the
  // choice's score. Row 6 has no choice and becomes invalid. Row 8 keeps its old cell because it
  // is excluded, yet is flagged invalid as well.
  in.commitFirstChoices();
  ASSERT_EQ(in.rowMatches()[5].size(), 1u);
  EXPECT_EQ(in.rowMatches()[5][0].dx, 4.f);
  ASSERT_EQ(in.cellHistory()[5].size(), 1u);
  EXPECT_EQ(in.cellHistory()[5][0].back().state, 2);
  EXPECT_EQ(in.cellHistory()[5][0].back().score, 0.93f);
  EXPECT_TRUE(in.rowInvalid()[6]);
  EXPECT_EQ(in.rowMatches()[7][0].dx, -1.f);
  EXPECT_EQ(in.rowMatches()[8][0].dx, -1.f);
  EXPECT_TRUE(in.rowInvalid()[8]);
  EXPECT_FALSE(in.rowInvalid()[5]);
}

TEST_F(RowRules, ChainSteps) {
  struct Cand {
    float dx, dy, weight;
  };
  struct Case {
    const char* name;
    float threshold;
    Cand ref;
    std::vector<Cand> cands;
    int taken;  // index into cands, -1: none
    float weight;
  };
  // The expected weight of a chain step: 30 percent is the mean of shift similarity and direction
  // cosine, 70 percent the candidate's own weight. For the "agreeing" case that is (0.9375 +
  // 0.995) / 2 * 0.3 + 0.5 * 0.7, about 0.640.
  auto w = [](float sim, float cos, float own) { return (sim * 0.5f + cos * 0.5f) * 0.3f + own * 0.7f; };
  // The cosine between (10, 0) and (10, 1), about 0.995.
  const float cosTurned = 100.f / (10.f * std::sqrt(101.f));
  // A shift difference of 1 costs 1/16 of similarity. From a reference of 1, a candidate at 5 has
  // 1 - 4/16 = 0.75 and is refused at 0.87, while 1.5 has 0.969 and is taken. The "agreeing" pair
  // averages about 0.966, which passes 0.87 but not 0.997. With equal shifts the own weight
  // decides: 0.93 against 0.44.
  const Case cases[] = {
      {"short reference, far candidate", 0.87f, {1, 0, 1}, {{5, 0, .5f}}, -1, 0},
      {"short reference, near candidate", 0.87f, {1, 0, 1}, {{5, 0, .5f}, {1.5f, 0, .5f}}, 1,
       w(1 - 0.5f / 16, 0.87f, .5f)},
      {"agreeing", 0.87f, {10, 0, 1}, {{10, 1, .5f}}, 0, w(1 - 1.f / 16, cosTurned, .5f)},
      {"below the score threshold", 0.997f, {10, 0, 1}, {{10, 1, .5f}}, -1, 0},
      {"turned", 0.87f, {10, 0, 1}, {{0, 10, .5f}}, -1, 0},
      {"short candidate seen first", 0.87f, {10, 0, 1}, {{2, 0, .5f}, {9, 0, .5f}}, 1, w(1 - 1.f / 16, 0, .5f)},
      {"heaviest wins", 0.87f, {10, 0, 1}, {{10, 0, .2f}, {10, 0, .9f}}, 1, w(1, 1, .9f)},
  };
  for (const Case& c : cases) {
    s.setScoreThreshold(c.threshold);
    in.rowCandidates()[11].clear();
    for (const Cand& x : c.cands) in.rowCandidates()[11].push_back(cand(x.dx, x.dy, x.weight));
    std::vector<DynamicSticher::RowMark> marks(kRows, DynamicSticher::RowMark{Candidate{}, false});
    // The reference row must be marked and also be the chain's last link before the chain can grow
    // from it to row 11.
    marks[10] = {cand(c.ref.dx, c.ref.dy, c.ref.weight), true};
    DynamicSticher::Chain chain{{10, marks[10].cand}};
    in.extendChain(10, 11, marks, chain);
    if (c.taken < 0) {
      EXPECT_EQ(chain.size(), 1u) << c.name;
      EXPECT_FALSE(marks[11].set) << c.name;
      continue;
    }
    ASSERT_EQ(chain.size(), 2u) << c.name;
    EXPECT_EQ(chain[1].row, 11);
    EXPECT_TRUE(marks[11].set);
    EXPECT_EQ(chain[1].cand.dx, c.cands[c.taken].dx) << c.name;
    EXPECT_NEAR(chain[1].cand.weight, c.weight, 1e-6) << c.name;
    // Row 11 is now both marked and the end of the chain, so asking for it again must not add it
    // twice.
    in.extendChain(11, 11, marks, chain);
    EXPECT_EQ(chain.size(), 2u);
  }
}

TEST_F(RowRules, PredictedShifts) {
  struct Case {
    const char* name;
    float px, py;
    std::vector<Candidate> cands;
    float wantDx;  // NAN: none
    float weight;
  };
  // For a short prediction the difference alone decides: 3.5 against 1 gives 1 - 2.5/16 = 0.844
  // and is refused, 3 gives 0.875 and passes. For the longer one, the candidate pointing the
  // opposite way loses in spite of its own weight of 0.9.
  const Case cases[] = {
      {"short prediction, too different", 1, 0, {cand(3.5f, 0, .5f)}, NAN, 0},
      {"short prediction, similar", 1, 0, {cand(3, 0, .5f)}, 3, 0.875f * 0.3f + 0.35f},
      {"direction decides", 6, 0, {cand(-6, 0, .9f), cand(6, 0, .5f)}, 6, 0.3f + 0.35f},
      {"no candidates", 6, 0, {}, NAN, 0},
  };
  for (const Case& c : cases) {
    in.rowCandidates()[20] = c.cands;
    Candidate out{};
    in.bestCandidateForShift(20, c.px, c.py, out);
    // NAN never equals itself, so the table's "none" has to be tested with isnan. A result that
    // stays zeroed, seen by its width of 0, means that no candidate was taken.
    if (std::isnan(c.wantDx)) {
      EXPECT_EQ(out.w, 0) << c.name;
      continue;
    }
    EXPECT_EQ(out.dx, c.wantDx) << c.name;
    EXPECT_NEAR(out.weight, c.weight, 1e-6) << c.name;
  }
}

TEST_F(RowRules, DisputedStretches) {
  // Segment A's chain runs over rows a0..a1 with dx 6 (cells 8 wide), B's over
  // b0..b1 with dx -3 (60 wide, so B scores higher) except its agreeing rows.
  struct Case {
    const char* name;
    int a0, a1, b0, b1;
    std::vector<int> agreeing;  // rows where B has A's dx
    int bWidth;
    std::vector<int> takeB, takeA;  // rows whose choice changes
  };
  auto range = [](int f, int l) {
    std::vector<int> v;
    for (int r = f; r <= l; ++r) v.push_back(r);
    return v;
  };
  // Single shared rows, as in "touching spans", are no dispute. One agreeing row inside a stretch
  // is bridged and rewritten with it; two split it into rows 5 to 9 and 12 to 15. When rows 7 to
  // 15 agree, only rows 5 and 6 remain disputed, too short a stretch to change anything.
  const Case cases[] = {
      {"touching spans", 0, 10, 10, 20, {}, 60, {}, {}},
      {"B wins", 0, 15, 5, 25, {}, 60, range(5, 15), {}},
      {"A wins", 0, 15, 5, 25, {}, 4, {}, range(5, 15)},
      {"one agreeing row joins", 0, 15, 5, 25, {10}, 60, range(5, 15), {}},
      {"two agreeing rows part", 0, 15, 5, 25, {10, 11}, 60, {5, 6, 7, 8, 9, 12, 13, 14, 15}, {}},
      {"short stretch dropped", 0, 15, 5, 25, range(7, 15), 60, {}, {}},
  };
  // A negative weight that no score here can reach, so an untouched row is told apart from a
  // rewritten one.
  const float sentinel = -7.f;
  for (const Case& c : cases) {
    DynamicSticher::Chain a, b;
    for (int r = c.a0; r <= c.a1; ++r) a.push_back({r, cand(6, 0, 1, 0.9f, 8)});
    for (int r = c.b0; r <= c.b1; ++r) {
      const bool agree = std::count(c.agreeing.begin(), c.agreeing.end(), r) > 0;
      b.push_back({r, cand(agree ? 6.f : -3.f, 0, 1, 0.9f, c.bWidth)});
    }
    std::vector<std::vector<Candidate>> choices(kRows, {cand(0, 0, sentinel)});
    in.resolveChainOverlaps({{a}, {b}}, {0, 0}, choices);
    // The score is mostly cell width over 60, plus about a fifth of the match score. Width 8 gives
    // 0.107 + 0.18 = 0.287; B has 0.98 at width 60 but only 0.233 at width 4, which is why A wins
    // that case.
    const float scoreA = 8.f / 60 * 0.8f + 0.9f * 0.19999999f;
    const float scoreB = static_cast<float>(c.bWidth) / 60 * 0.8f + 0.9f * 0.19999999f;
    for (int r = 0; r < kRows; ++r) {
      const bool toB = std::count(c.takeB.begin(), c.takeB.end(), r) > 0;
      const bool toA = std::count(c.takeA.begin(), c.takeA.end(), r) > 0;
      ASSERT_EQ(choices[r].size(), 1u);
      const float want = toB ? scoreB : toA ? scoreA : sentinel;
      EXPECT_NEAR(choices[r][0].weight, want, 1e-6) << c.name << " row " << r;
      if (toA) {
        EXPECT_EQ(choices[r][0].dx, 6.f) << c.name << " row " << r;
      }
    }
  }
}

// Ten rows of equal shift survive, while the two-row segment loses its choices. Its rows must also
// be flagged invalid, not merely left empty.
TEST_F(RowRules, ShortSegmentsArePruned) {
  for (int r = 0; r <= 9; ++r) in.rowChoices()[r] = {cand(1, 0, 1)};
  for (int r = 20; r <= 21; ++r) in.rowChoices()[r] = {cand(1, 0, 1)};
  in.rowInvalid().assign(kRows, false);
  in.pruneShortSegments();
  for (int r = 0; r <= 9; ++r) EXPECT_FALSE(in.rowChoices()[r].empty()) << r;
  for (int r = 20; r <= 21; ++r) {
    EXPECT_TRUE(in.rowChoices()[r].empty()) << r;
    EXPECT_TRUE(in.rowInvalid()[r]) << r;
  }
}

TEST_F(RowRules, ShortRunTakesThePredictedShift) {
  // Rows 25 to 35 track dx 6; rows 30 and 31 were searched again, and their
  // best candidate on its own (dx -3) disagrees with the neighbours.
  for (int r = 25; r <= 35; ++r) {
    in.rowMatches()[r] = {cell(6)};
    in.cellHistory()[r] = {history({1, 1})};
  }
  in.rowRuns() = {{30, 31}};
  // The prediction is given as dx, dy and row, here what the neighbouring rows suggest for the
  // run's first row.
  in.runShifts() = {{{6, 0, 30}}};
  // This has to come before the loop below, which replaces the carried choices of rows 30 and 31
  // with the result of their new search.
  in.carryMatchesToChoices(std::vector<bool>(kRows, true));
  for (int r : {30, 31}) {
    // The disagreeing candidate has the higher weight, 0.9 against 0.5, and is the current choice.
    // The rows can end at dx 6 only if the predicted shift overrules it.
    in.rowCandidates()[r] = {cand(-3, 0, .9f), cand(6, 0, .5f)};
    in.rowChoices()[r] = {in.rowCandidates()[r][0]};
  }
  in.rebuildRowChoices();
  for (int r : {30, 31}) {
    ASSERT_EQ(in.rowMatches()[r].size(), 1u);
    EXPECT_EQ(in.rowMatches()[r][0].dx, 6.f) << r;
    EXPECT_EQ(in.cellHistory()[r][0].back().state, 2) << r;
  }
  // Row 29 lies outside the searched run, so its cell keeps the two-entry history, while rows 30
  // and 31 end in an entry of state 2.
  EXPECT_EQ(in.cellHistory()[29][0].size(), 2u);
}

}  // namespace
