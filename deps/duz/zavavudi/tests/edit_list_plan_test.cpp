// The edit-list plan on a closed-form clip: six frames at 30 a second in a
// media time scale of 15360 (512 ticks a frame), key frames 0 and 3, a
// movie time scale of 1000. Each row gives the edits and the frames shown,
// (sample, time) in order, with the runs read and which of them go back.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "av_toolbox/edit_list.h"

namespace {

std::vector<cor::StoredSample> SixFrames() {
  std::vector<cor::StoredSample> out;
  for (int i = 0; i < 6; ++i) out.push_back(cor::StoredSample{512 * i, 512 * i, 100 + i, i % 3 == 0});
  return out;
}

std::vector<cor::mp4::Edit> Edits(const std::vector<std::pair<int64_t, int64_t>>& list) {
  std::vector<cor::mp4::Edit> out;
  for (const auto& [duration, mediaTime] : list) out.push_back(cor::mp4::Edit{duration, mediaTime, 1 << 16});
  return out;
}

TEST(EditListPlan, RunsAndTimesOfTheFramesShown) {
  const struct Row {
    const char* name;
    std::vector<std::pair<int64_t, int64_t>> edits;  // (ms, media ticks)
    std::vector<int64_t> times;                      // each shown frame's time, in order
    size_t runs;
    bool jumps;
  } rows[] = {
      // An editor's cut of the clip in three: media times rounded down to
      // whole ticks (10 ms is 153.6 ticks), one run.
      {"three contiguous edits", {{10, 0}, {10, 153}, {180, 307}}, {0, 512, 1024, 1536, 2048, 2560}, 1, false},
      // 3000 empty edits of 1 ms: the clip 46080 ticks later, exactly.
      {"empty edits", std::vector<std::pair<int64_t, int64_t>>(3000, {1, -1}), {}, 0, false},
      // Edits of 1 ms showing the first picture, then the clip: the picture
      // held over the edits of 1 ms (15.36 ticks each), then shown again.
      {"repeated first picture", {{1, 0}, {1, 0}, {1, 0}, {200, 0}}, {0, 46, 558, 1070, 1582, 2094, 2606}, 2, true},
      // The second half first: each half from its own key frame.
      {"the halves swapped", {{100, 1536}, {100, 0}}, {0, 512, 1024, 1536, 2048, 2560}, 2, true},
      // Edits of no duration before the clip's edit show nothing (as
      // FFmpeg reads them): the clip once.
      {"edits of no duration first", {{0, 0}, {0, 0}, {0, 512}, {0, 0}, {0, 0}, {200, 0}},
       {0, 512, 1024, 1536, 2048, 2560}, 1, false},
      // Only a last edit of no duration shows the media to its end.
      {"a last edit of no duration", {{100, 0}, {0, 1536}}, {0, 512, 1024, 1536, 2048, 2560}, 1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::pair<int64_t, int64_t>> edits = row.edits;
    std::vector<int64_t> times = row.times;
    size_t runs = row.runs;
    if (times.empty()) {
      edits.emplace_back(200, 0);
      for (int i = 0; i < 6; ++i) times.push_back(46080 + 512 * i);
      runs = 1;
    }
    const auto plan = cor::EditListPlan::Make(Edits(edits), 1000, 15360, SixFrames());
    ASSERT_TRUE(plan);
    std::vector<int64_t> shown;
    for (const auto& [t, key] : plan->ShownTimes()) shown.push_back(t);
    EXPECT_EQ(shown, times);
    EXPECT_EQ(plan->segments().size(), runs);
    EXPECT_EQ(plan->Jumps(), row.jumps);
    EXPECT_EQ(plan->ShownFrames(), static_cast<int64_t>(times.size()));
    EXPECT_EQ(plan->FirstShown(), times.front());
  }
}

// Edits the media cannot fill are refused with their cause, before any
// frame is planned: an edit running far past the media's end (an edit of
// 0xFFFFFFFF ms; a movie time scale of 1, each millisecond read as a
// second) and a list showing more than a day; an edit a little past the end
// holds the last picture (the control).
TEST(EditListPlan, EditsFarPastTheMediaAreRefusedWithTheirCause) {
  const struct Row {
    const char* name;
    std::vector<std::pair<int64_t, int64_t>> edits;
    uint32_t movieScale;
    const char* refusal;  // a part of the cause; null: the list is planned
  } rows[] = {
      {"an edit of 0xFFFFFFFF ms", {{0xFFFFFFFFLL, 0}, {100, 1536}}, 1000, "edit 1 of 2 lasts 4294967.295 s"},
      {"a movie time scale of 1", {{100, 0}, {100, 1536}}, 1, "edit 1 of 2 lasts 100.000 s"},
      {"two days empty first", {{2 * 86400000LL, -1}, {1, -1}, {200, 0}}, 1000, "shows 172800.201 s"},
      {"half a second past the end", {{100, 0}, {600, 1536}}, 1000, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string refusal = "left";
    const auto plan = cor::EditListPlan::Make(Edits(row.edits), row.movieScale, 15360, SixFrames(), &refusal);
    if (!row.refusal) {
      ASSERT_TRUE(plan);
      EXPECT_EQ(refusal, "");
      EXPECT_EQ(plan->End(), 700 * 15360 / 1000);
      continue;
    }
    EXPECT_FALSE(plan);
    EXPECT_NE(refusal.find(row.refusal), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("edit list"), std::string::npos) << refusal;
  }
}

TEST(EditListPlan, AReadFromATimeStartsAtTheKeyFrameOfTheFrameShownThen) {
  // The halves swapped: at 2100 ticks the second run shows frame 1 (from
  // 2048), decoded from key frame 0; at 600, the first run's frame 4 from
  // key frame 3; past the end, nothing.
  const auto plan = cor::EditListPlan::Make(Edits({{100, 1536}, {100, 0}}), 1000, 15360, SixFrames());
  ASSERT_TRUE(plan);
  int index = -1;
  cor::EditListPlan::Segment from;
  ASSERT_TRUE(plan->SegmentFor(2100, &index, &from));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(from.first, 0);
  int64_t t = 0;
  EXPECT_FALSE(plan->ShownTime(from, 0, &t)) << "frame 0 is shown before the time";
  ASSERT_TRUE(plan->ShownTime(from, 1, &t));
  EXPECT_EQ(t, 2048);
  ASSERT_TRUE(plan->SegmentFor(600, &index, &from));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(from.first, 3);
  EXPECT_FALSE(plan->SegmentFor(3072, &index, &from));
  // A rate other than 1 is not followed.
  std::vector<cor::mp4::Edit> slow = Edits({{100, 0}, {100, 1536}});
  slow[1].rate = 1 << 15;
  EXPECT_FALSE(cor::EditListPlan::Wanted(slow));
  EXPECT_FALSE(cor::EditListPlan::Make(slow, 1000, 15360, SixFrames()));
  EXPECT_FALSE(cor::EditListPlan::Wanted(Edits({{1000, -1}, {2000, 0}}))) << "a late start is FFmpeg's";
}

}  // namespace
