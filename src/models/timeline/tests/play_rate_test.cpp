// Speed ramps: the rate table and policies, the editing rules and notices,
// gap filling, the conversions between source and played time, the segments
// handed to a time-scale creator, the main-window hooks, the usage events
// and the file form.
#include <QDomDocument>
#include <gtest/gtest.h>
#include <random>
#include <stdexcept>

#include "atelier_testing/test_support.h"
#include "models/analytics/event_storage.h"
#include "models/analytics/event_tracker.h"
#include "models/timeline/play_rate_track.h"
#include "models/timeline/video_play_rate.h"
#include "models/workspace_settings.h"

namespace play_rate {
namespace {

using Track = SrcTimePlayRateTrack;

// Prints the ends as they are stored, without sorting them, so an item added as {3000, 1000} shows
// as 2x[3000,1000]. An empty track gives an empty string.
std::string itemsOf(const Track& track) {
  std::string out;
  for (const auto& item : track.items())
    out += (out.empty() ? "" : " ") + item->rate.text + "[" + std::to_string(item->range.first) + "," +
           std::to_string(item->range.second) + "]";
  return out;
}

// Joins every notice into one string, so a single comparison checks the kind, index, order and
// number of notices together. Each entry ends in a space, which is why the expected log ends in
// one too.
class RecordingObserver : public atelier::Observer {
 public:
  void update(const std::string& notice, int64_t index) override { log += notice + ":" + std::to_string(index) + " "; }
  std::string log;
};

// Keeps the segments in the order they are handed over, so that the tiling can be checked from one
// segment to the next.
class RecordingCreator : public atelier::TimeScaleCreator {
 public:
  void addSegment(const std::pair<int64_t, int64_t>& range, double rate) override {
    segments.push_back({range, rate});
  }
  std::vector<std::pair<Range, double>> segments;
};

TEST(PlayRateTest, RateTableAndLookUp) {
  const char* texts[] = {"1/8", "1/4", "1/2", "None", "2x", "4x", "6x", "8x", "16x", "32x", "64x"};
  const double rates[] = {0.125, 0.25, 0.5, 1.0, 2.0, 4.0, 6.0, 8.0, 16.0, 32.0, 64.0};
  // An assertion that stops the test, because the loop below indexes the table up to 10.
  ASSERT_EQ(rateTable().size(), 11u);
  for (size_t i = 0; i < 11; ++i) {
    EXPECT_EQ(rateTable()[i].text, texts[i]);
    EXPECT_EQ(rateTable()[i].rate, rates[i]);
    EXPECT_EQ(RateEntry::fromRate(rates[i]), rateTable()[i]);
  }
  EXPECT_EQ(quarterRate().text, "1/4");
  // The look-up allows a small error: 2.0000001 is off by 1e-7 and still finds 2x, while 64.00001
  // is off by 1e-5 and falls back to None. A rate that is not in the table, such as 3.0 or 0.0,
  // also gives None.
  struct Case {
    double x;
    const char* text;
  } cases[] = {{2.0000001, "2x"}, {0.1250000001, "1/8"}, {3.0, "None"}, {0.0, "None"}, {64.00001, "None"}};
  for (const Case& c : cases) EXPECT_EQ(RateEntry::fromRate(c.x).text, c.text) << c.x;
  // Equal by text and rate.
  EXPECT_NE((RateEntry{"none", 1.0}), noneRate());
  EXPECT_NE((RateEntry{"None", 1.5}), noneRate());
}

TEST(PlayRateTest, PoliciesListTheirRates) {
  // A null first marks a policy whose list of allowed rates is empty.
  struct Case {
    std::shared_ptr<VideoPlayRate> policy;
    const char* first;
    size_t count;
    const char* current;
  } cases[] = {
      {std::make_shared<HighFpsVideoPlayRate>(), "1/8", 11, "1/8"},
      {std::make_shared<MiddleFpsVideoPlayRate>(), "1/4", 10, "1/4"},
      {std::make_shared<LowFpsVideoPlayRate>(), "1/4", 10, "None"},
      {std::make_shared<NoLowRateVideoPlayRate>(), "None", 8, "None"},
      {std::make_shared<UnsupportedVideoPlayRate>(), nullptr, 0, "None"},
      {std::make_shared<BulletVideoPlayRate>(), nullptr, 0, "1/4"},
      {std::make_shared<VideoPlayRate>(), nullptr, 0, "None"},
  };
  for (const Case& c : cases) {
    const auto rates = c.policy->allowedRates();
    EXPECT_EQ(rates.size(), c.count) << c.current;
    // front() and back() are undefined on an empty vector, so they are reached only for policies
    // that list rates.
    if (c.first) {
      EXPECT_EQ(rates.front().text, c.first);
      EXPECT_EQ(rates.back().text, "64x");
    }
    EXPECT_EQ(c.policy->current().text, c.current);
    // The current rate is not checked against the allowed list: policies with an empty list take
    // 6x as well. Setting a value that is no policy's initial rate shows that the clone copies the
    // state and does not start afresh.
    c.policy->setCurrent(rate6x());
    const auto copy = c.policy->clone();
    // typeid on the dereferenced pointers compares the dynamic types, so a subclass that inherited
    // its parent's clone() would be caught here.
    EXPECT_EQ(typeid(*copy), typeid(*c.policy));
    EXPECT_EQ(copy->current(), rate6x());
  }
  EXPECT_TRUE(std::dynamic_pointer_cast<UnsupportedVideoPlayRate>(cases[5].policy));
}

TEST(PlayRateTest, EditingKeepsItemsApartAndNotifies) {
  Track track;
  RecordingObserver observer;
  track.addObserver(&observer);
  // The reversed range is kept as given, yet it takes part in the overlap checks as 1000 to 3000.
  EXPECT_EQ(track.addItem({3000, 1000}, doubleRate()), 0u);
  EXPECT_THROW(track.addItem({2000, 5000}, halfRate()), std::invalid_argument);
  try {
    track.addItem({1500, 1600}, halfRate());
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Range is overlapped with exist item.");
  }
  // Sharing the end at 3000 is not an overlap. The returned index is the new item's place in time
  // order.
  EXPECT_EQ(track.addItem({3000, 5000}, halfRate()), 1u);
  // Goes in front of the others, so their indices move up by one: the 2x item is now 1 and the 1/2
  // item is 2.
  EXPECT_EQ(track.addItem({0, 500}, rate4x()), 0u);
  EXPECT_EQ(itemsOf(track), "4x[0,500] 2x[3000,1000] 1/2[3000,5000]");
  // A point range overlaps only strictly inside an item.
  EXPECT_TRUE(track.overlaps({2000, 2000}, track.itemCount()));
  EXPECT_FALSE(track.overlaps({3000, 3000}, track.itemCount()));
  // The second argument is the index of an item to leave out of the check, and itemCount() leaves
  // out none. Without item 1, the range 2500 to 4000 still runs into item 2 at 3000, while 1000 to
  // 3000 only touches its neighbours.
  EXPECT_TRUE(track.overlaps({2500, 4000}, 1));
  EXPECT_FALSE(track.overlaps({1000, 3000}, 1));
  // Finds the item stored as {3000, 1000}, so the order of the ends does not matter here. With no
  // exact match the result is the item count, 3.
  EXPECT_EQ(track.indexOfRange({1000, 3000}), 1u);
  EXPECT_EQ(track.indexOfRange({1000, 2999}), 3u);

  // Ending at 1500 would cut into the item that begins at 1000, whereas ending at 1000 only
  // touches it. The refused change leaves no notice in the log.
  EXPECT_THROW(track.changeItemRange(0, {0, 1500}), std::invalid_argument);
  track.changeItemRange(0, {0, 1000});
  EXPECT_EQ(track.selectItemAt(4000), 2u);
  EXPECT_TRUE(track.isItemSelected(2));
  // No item holds 9000, so the result is the item count and no select_item notice is sent.
  EXPECT_EQ(track.selectItemAt(9000), 3u);
  track.deselectItem(2);
  track.selectItemAt(0);
  track.deselectEveryItem();
  EXPECT_FALSE(track.isItemSelected(0));
  track.removeItem(1, false);
  track.clearItems();
  // The refused edits, the missed selection and deselectEveryItem() leave no entry. Each index is
  // the item's position when the notice was sent, which is why the first two additions after each
  // other read 0 and 1 and the third reads 0 again.
  EXPECT_EQ(observer.log,
            "add_item:0 add_item:1 add_item:0 change_range:0 select_item:2 deselect_item:2 select_item:0 "
            "remove_item:1 clear_items:0 ");
}

// rangeFrom() starts at the first time and runs towards the second until an item is in the way.
TEST(PlayRateTest, RangeFromStopsAtItems) {
  Track track;
  track.addItem({1000, 3000}, doubleRate());
  track.addItem({4000, 6000}, halfRate());
  // The first time is fixed and the second is where the range would like to end, so a leftward
  // request comes back with its larger end first: 3500 to 0 stops at {3500, 3000}. A start inside
  // an item gives {0, 0}, unless that item is skipped: with skip 0, 1500 runs on to 4000. A start
  // on an item's edge is allowed, but moving into that item gives zero length, as in {6000, 6000}.
  // A skip of 2 equals the item count and skips nothing.
  struct Case {
    int64_t a, b;
    size_t skip;
    Range expected;
  } cases[] = {
      {1500, 8000, 2, {0, 0}},        {3500, 8000, 2, {3500, 4000}}, {3500, 0, 2, {3500, 3000}},
      {3500, 3800, 2, {3500, 3800}},  {7000, 9000, 2, {7000, 9000}}, {7000, 0, 2, {7000, 6000}},
      {1500, 8000, 0, {1500, 4000}},  {5000, 0, 1, {5000, 3000}},    {3000, 3500, 2, {3000, 3500}},
      {6000, 500, 2, {6000, 6000}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(track.rangeFrom(c.a, c.b, c.skip), c.expected) << c.a << " to " << c.b << " skip " << c.skip;
  // Leaving out the last argument skips no item.
  EXPECT_EQ(track.rangeFrom(3500, 8000), (Range{3500, 4000}));
}

TEST(PlayRateTest, GapFillingAndTheWorkedExample) {
  // With no items, the filled track is a single stretch at rate 1, so both conversions must return
  // their input, even at the open end.
  const auto empty = std::make_shared<Track>();
  const MediaTimePlayRateTrack identity(empty);
  EXPECT_EQ(itemsOf(identity.track()), "None[0,4611686018427387903]");
  for (int64_t t : {int64_t{0}, int64_t{1}, int64_t{123456789}, kOpenEnd}) {
    EXPECT_EQ(identity.toMediaTime(t), t);
    EXPECT_EQ(identity.toSourceTime(t), t);
  }

  auto track = std::make_shared<Track>();
  track->addItem({1000, 3000}, doubleRate());
  track->addItem({3000, 4000}, halfRate());
  const MediaTimePlayRateTrack media(track);
  EXPECT_EQ(itemsOf(media.track()), "None[0,1000] 2x[1000,3000] 1/2[3000,4000] None[4000,4611686018427387903]");
  // The gaps are filled in a copy, and the caller's track keeps its two items.
  EXPECT_EQ(itemsOf(*track), "2x[1000,3000] 1/2[3000,4000]");
  // The first 1000 ms play at rate 1 and the next 1000 ms at 2x take 500 ms, giving 1500. For 3500
  // the pieces are 1000 + 1000 + 500 / 0.5 = 3000. At 5000 the time lost in the slow item equals
  // the time gained in the fast one, so both times agree again.
  EXPECT_EQ(media.toMediaTime(2000), 1500);
  EXPECT_EQ(media.toMediaTime(3500), 3000);
  EXPECT_EQ(media.toMediaTime(5000), 5000);
  // Played time 3000 is 1000 ms into the 1/2 item, which begins at played 2000. That covers 1000 *
  // 0.5 = 500 ms of source, hence 3000 + 500.
  EXPECT_EQ(media.toSourceTime(3000), 3500);
  EXPECT_EQ(media.toSourceTime(1500), 2000);
  EXPECT_EQ(media.itemCount(), 4u);
  // Index 1 is the 2x item, since the filler before it takes index 0. Its 2000 ms of source play
  // in 1000 ms.
  EXPECT_EQ(media.itemMediaRange(1), (Range{1000, 2000}));
  EXPECT_EQ(media.itemMediaRange(2), (Range{2000, 4000}));

  // Gaps between items, and before the first.
  auto gappy = std::make_shared<Track>();
  gappy->addItem({500, 700}, rate4x());
  gappy->addItem({900, 1200}, quarterRate());
  EXPECT_EQ(itemsOf(MediaTimePlayRateTrack(gappy).track()),
            "None[0,500] 4x[500,700] None[700,900] 1/4[900,1200] None[1200,4611686018427387903]");
  // The adopting form neither copies nor fills.
  auto adopted = std::make_shared<Track>();
  adopted->addItem({500, 700}, rate4x());
  // Taken before the move, which leaves adopted null.
  Track* raw = adopted.get();
  const MediaTimePlayRateTrack adopting(std::move(adopted));
  EXPECT_EQ(&adopting.track(), raw);
  EXPECT_EQ(adopting.itemCount(), 1u);
}

// Random item sets: the round trip, the played duration and the segments.
TEST(PlayRateTest, ConversionsOnRandomItemSets) {
  // The fixed seed makes a failing round come back on the next run with the same standard library.
  std::mt19937_64 random(2024);
  for (int round = 0; round < 60; ++round) {
    auto track = std::make_shared<Track>();
    struct Planted {
      int64_t lo, hi;
      double rate;
    };
    std::vector<Planted> planted;
    // Starts at 0, 700, 1400 or 2100, so some rounds have a gap before the first item and some
    // have none.
    int64_t at = std::uniform_int_distribution<int64_t>(0, 3)(random) * 700;
    // A count of 0 is included, which leaves cursor at 0 and runs the checks on the filler alone.
    const int count = std::uniform_int_distribution<int>(0, 7)(random);
    for (int i = 0; i < count; ++i) {
      const int64_t length = std::uniform_int_distribution<int64_t>(1, 20000)(random);
      const RateEntry& entry = rateTable()[std::uniform_int_distribution<size_t>(0, 10)(random)];
      // Stored in either order.
      if (random() % 2) track->addItem({at, at + length}, entry);
      else track->addItem({at + length, at}, entry);
      // Kept with the lower end first and apart from the track, so the expected values do not
      // depend on the code under test.
      planted.push_back({at, at + length, entry.rate});
      // About half of the items touch the one before, so shared edges are tested as well as gaps.
      at += length + (random() % 2 ? 0 : std::uniform_int_distribution<int64_t>(1, 5000)(random));
    }
    const MediaTimePlayRateTrack media(track);
    // What a round trip may lose: the truncation in the item holding s and,
    // when s is that item's first played millisecond, in the item before.
    const auto loss = [&](int64_t s) {
      double r = 1.0, before = 0.0;
      for (const Planted& p : planted) {
        if (p.lo <= s && s <= p.hi) r = std::max(r, p.rate);
        if (p.hi <= s && p.hi >= s - 64 && p.rate > 1.0) before = std::max(before, p.rate);
      }
      return r + before;
    };
    // Played duration up to the end of the last item: the sum of the
    // truncated pieces, gaps at rate 1.
    int64_t expected = 0, cursor = 0;
    // Each item is truncated by itself before adding. An item of 100 ms at 64x adds 1, not 1.5625,
    // so truncating only the final sum could give a larger total.
    for (const Planted& p : planted) {
      expected += p.lo - cursor;
      expected += static_cast<int64_t>((p.hi - p.lo) / p.rate);
      cursor = p.hi;
    }
    EXPECT_EQ(media.toMediaTime(cursor), expected) << "round " << round;
    // Lower than any played time, so the first comparison in the monotonic loop holds.
    int64_t lastMedia = -1;
    for (int k = 0; k < 200; ++k) {
      // Reaches up to 3000 ms past the last item, into the open filler.
      const int64_t s = std::uniform_int_distribution<int64_t>(0, cursor + 3000)(random);
      const int64_t m = media.toMediaTime(s);
      const int64_t back = media.toSourceTime(m);
      // Truncation only rounds down, so a round trip may come back early but never late.
      EXPECT_LE(back, s) << "round " << round << " s " << s;
      EXPECT_LT(static_cast<double>(s - back), loss(s)) << "round " << round << " s " << s;
    }
    // Monotonic in source time.
    for (int64_t s = 0; s < cursor + 100; s += 97) {
      const int64_t m = media.toMediaTime(s);
      EXPECT_GE(m, lastMedia);
      lastMedia = m;
    }
    // The segments tile the clip range in order, with the items' rates.
    const int64_t a = std::uniform_int_distribution<int64_t>(0, cursor + 10)(random);
    // The clip is at least 1 ms long. It may begin in the filler after the last item or end far
    // beyond it.
    const int64_t b = a + std::uniform_int_distribution<int64_t>(1, cursor + 5000)(random);
    MediaTimePlayRateTrack clip(track);
    RecordingCreator creator;
    clip.accept({a, b}, creator);
    ASSERT_FALSE(creator.segments.empty());
    // rangeMin and rangeMax are used because a segment may carry its ends in either order, as the
    // items do.
    EXPECT_EQ(rangeMin(creator.segments.front().first), a);
    EXPECT_EQ(rangeMax(creator.segments.back().first), b);
    for (size_t i = 0; i < creator.segments.size(); ++i) {
      const Range& r = creator.segments[i].first;
      EXPECT_LE(rangeMin(r), rangeMax(r));
      if (i + 1 < creator.segments.size()) {
        EXPECT_EQ(rangeMax(r), rangeMin(creator.segments[i + 1].first));
      }
      // The middle of the segment is looked up in the planted items, and outside all of them the
      // rate must be 1.
      const int64_t mid = (rangeMin(r) + rangeMax(r)) / 2;
      double want = 1.0;
      for (const Planted& p : planted)
        if (p.lo < mid && mid < p.hi) want = p.rate;
      // In a segment shorter than 2 ms the middle rounds onto an end: 10 to 11 gives 10. The
      // strict comparison above would then miss the item, so such segments are not checked for
      // their rate.
      if (rangeMax(r) - rangeMin(r) >= 2) {
        EXPECT_EQ(creator.segments[i].second, want) << "round " << round;
      }
    }
  }
}

// A rate below 1 makes played time longer than source time, so a long item can exceed the 64-bit
// range.
TEST(PlayRateTest, LongSlowItemsSaturateInsteadOfOverflowing) {
  QDomDocument doc;
  ASSERT_TRUE(doc.setContent(QStringLiteral("<play_rate><item start='0' end='4611686018427387903' rate='0.125'/>"
                                            "</play_rate>")));
  auto track = std::make_shared<Track>();
  ASSERT_TRUE(track->deserialize(doc.documentElement()));
  const MediaTimePlayRateTrack media(track);
  EXPECT_EQ(media.toMediaTime(1000), 8000);
  // Dividing by 0.125 would give 3.2e19, more than an int64_t can hold, and the result is held at
  // kOpenEnd.
  EXPECT_EQ(media.toMediaTime(4000000000000000000LL), kOpenEnd);
  EXPECT_EQ(media.toMediaTime(kOpenEnd), kOpenEnd);
  EXPECT_EQ(media.toSourceTime(8000), 1000);

  auto fast = std::make_shared<Track>();
  fast->addItem({0, kOpenEnd}, rate64x());
  const MediaTimePlayRateTrack quick(fast);
  EXPECT_EQ(quick.toMediaTime(kOpenEnd), kOpenEnd / 64);
  // Integer division drops the remainder of kOpenEnd / 64, so converting back gives a multiple of
  // 64 and not kOpenEnd itself.
  EXPECT_EQ(quick.toSourceTime(kOpenEnd / 64), (kOpenEnd / 64) * 64);
  EXPECT_EQ(quick.toSourceTime(kOpenEnd), kOpenEnd / 64);
}

// deserialize() accepts items that addItem() would refuse, so the conversions have to cope with
// overlapping ranges.
TEST(PlayRateTest, OverlappingItemsFromAFileLoadAndConvert) {
  QDomDocument doc;
  ASSERT_TRUE(doc.setContent(QStringLiteral(
      "<play_rate><item start='1000' end='3000' rate='2'/><item start='2000' end='5000' rate='0.5'/>"
      "<!-- kept by hand --><item start='4000' end='4500' rate='3'/></play_rate>")));
  auto track = std::make_shared<Track>();
  ASSERT_TRUE(track->deserialize(doc.documentElement()));
  // The items keep their overlapping ranges, the XML comment between them adds no item, and the
  // rate 3, not being in the table, reads as None.
  EXPECT_EQ(itemsOf(*track), "2x[1000,3000] 1/2[2000,5000] None[4000,4500]");
  const MediaTimePlayRateTrack media(track);
  int64_t last = -1;
  // Only bounds are checked here, not exact times: the result must stay between 0 and 20000, and
  // the way back must simply return.
  for (int64_t s = 0; s <= 6000; s += 50) {
    const int64_t m = media.toMediaTime(s);
    EXPECT_GE(m, 0);
    EXPECT_LE(m, 20000);
    media.toSourceTime(m);
    last = m;
  }
  EXPECT_GT(last, 0);
  MediaTimePlayRateTrack clip(track);
  RecordingCreator creator;
  EXPECT_NO_THROW(clip.accept({0, 6000}, creator));
  EXPECT_FALSE(creator.segments.empty());
  EXPECT_NO_THROW(MediaTimePlayRateTrack(track).itemMediaRange(1));
  // Editing still refuses overlaps.
  EXPECT_THROW(track->addItem({2500, 2600}, doubleRate()), std::invalid_argument);
  // The item being changed is left out of the check, but its new range still lies within item 1,
  // 2000 to 5000.
  EXPECT_THROW(track->changeItemRange(2, {2500, 4500}), std::invalid_argument);
}

TEST(PlayRateTest, FileFormAndMalformedNumbers) {
  Track track;
  track.addItem({3000, 1000}, doubleRate());
  track.addItem({3000, 4000}, eighthRate());
  QDomDocument doc;
  QDomNode root = doc.appendChild(doc.createElement("preference"));
  track.serialize(doc, root);
  const QDomElement written = root.firstChildElement("play_rate");
  ASSERT_EQ(written.childNodes().count(), 2);
  // The lower end is written as start even for the item added as {3000, 1000}, and the rate is
  // written as a number, not as the table's text.
  struct Written {
    const char *start, *end, *rate;
  } expected[] = {{"1000", "3000", "2"}, {"3000", "4000", "0.125"}};
  QDomElement item = written.firstChildElement("item");
  for (const Written& w : expected) {
    EXPECT_EQ(item.attribute("start"), w.start);
    EXPECT_EQ(item.attribute("end"), w.end);
    EXPECT_EQ(item.attribute("rate"), w.rate);
    // Exactly start, end and rate are written, so a new attribute has to be added here too.
    EXPECT_EQ(item.attributes().count(), 3);
    item = item.nextSiblingElement("item");
  }

  // A malformed number logs one warning and falls back for that attribute alone: a bad rate
  // becomes None and a bad start becomes 0, while the rest of the item is kept. A missing
  // attribute takes the same fallback without a warning. The element's tag name is not looked at.
  struct Case {
    const char* item;
    const char* items;
    int warnings;
  } cases[] = {
      {"<item start='10' end='20' rate='4'/>", "4x[10,20]", 0},
      {"<item start='10' end='20' rate='4.0.1'/>", "None[10,20]", 1},
      {"<item start='1o' end='20' rate='4'/>", "4x[0,20]", 1},
      {"<item end='20'/>", "None[0,20]", 0},
      {"<other start='5' end='6' rate='0.5'/>", "1/2[5,6]", 0},
  };
  for (const Case& c : cases) {
    QDomDocument in;
    ASSERT_TRUE(in.setContent(QStringLiteral("<play_rate>%1</play_rate>").arg(QString::fromUtf8(c.item))));
    Track back;
    // An item already in the track must be gone after loading, because none of the expected lists
    // contains 4x[0,1].
    back.addItem({0, 1}, rate4x());
    atelier::testing::LogCapture log;
    EXPECT_TRUE(back.deserialize(in.documentElement()));
    EXPECT_EQ(itemsOf(back), c.items) << c.item;
    EXPECT_EQ(atelier::testing::occurrences(log.text(), "malformed number"), static_cast<size_t>(c.warnings)) << c.item;
  }
}

TEST(PlayRateTest, HooksCommitEachChangeAndToastHighRates) {
  int commits = 0, toasts = 0;
  // The track receives a pointer to this object, so it is declared first and outlives the track.
  atelier::MainWindowHooks hooks;
  hooks.commitProjectChange = [&](bool updateTitle) {
    EXPECT_TRUE(updateTitle);
    ++commits;
  };
  hooks.showPlayRateToast = [&] { ++toasts; };
  auto track = std::make_shared<Track>(&hooks);
  track->addItem({0, 1000}, doubleRate());
  EXPECT_EQ(commits, 1);
  track->changeItemRate(0, rate6x());
  EXPECT_EQ(commits, 2);
  EXPECT_EQ(toasts, 0);
  // 6x showed no toast and 8x does. The toast comes in addition to the commit.
  track->changeItemRate(0, rate8x());
  EXPECT_EQ(toasts, 1);
  track->changeItemRate(0, rate16x());
  EXPECT_EQ(commits, 4);
  EXPECT_EQ(toasts, 2);
  // These five calls raise the commits from 4 to 7, so not every call on the track counts as a
  // project change.
  track->changeItemRange(0, {0, 500});
  track->selectItemAt(100);
  track->deselectItem(0);
  track->removeItem(0, false);
  track->clearItems();
  EXPECT_EQ(commits, 7);
  // Copies and the filled and restricted tracks never commit.
  track->addItem({0, 1000}, rate16x());
  // Read after the addition above, which commits through the hooks itself.
  const int before = commits;
  auto copy = track->clone();
  // 32x would show a toast on the original track, so the unchanged toast count shows that the
  // clone does not carry the hooks.
  copy->changeItemRate(0, rate32x());
  MediaTimePlayRateTrack media(track);
  RecordingCreator creator;
  media.accept({100, 5000}, creator);
  EXPECT_EQ(commits, before);
  EXPECT_EQ(toasts, 2);
  // Without a holder nothing is called, and the process-wide holder starts
  // empty.
  Track loose;
  loose.addItem({0, 10}, rate64x());
  loose.changeItemRate(0, rate64x());
  // An empty std::function throws when it is called, so the track has to test a hook before using
  // it.
  Track registered(&atelier::mainWindowHooks());
  registered.addItem({0, 10}, rate64x());
  registered.changeItemRate(0, rate64x());
  EXPECT_EQ(commits, before);
}

// Reads the row with the highest id through the sqlite3 tool. As a separate process, it sees only
// what has been committed to the database file.
std::string lastRecord(const std::string& path, bool& ok) {
  return atelier::testing::runTool({"sqlite3", path, "SELECT data FROM events ORDER BY id DESC LIMIT 1;"}, ok);
}

TEST(PlayRateTest, RateChangesAndDeletionsAreRecordedWhileCollectionIsOn) {
  // The tracker is shared by the whole process and its storage may already hold rows, so the test
  // compares counts with a starting value.
  auto& tracker = atelier::EventTracker::instance();
  ASSERT_TRUE(tracker.storage().isOpen());
  Track track;
  track.addItem({1000, 3500}, doubleRate());
  const int rows = tracker.storage().count();
  track.changeItemRate(0, rate16x());
  // Stops the test if no row was added, since the last record would then belong to some earlier
  // event.
  ASSERT_EQ(tracker.storage().count(), rows + 1);
  bool ok = false;
  const std::string record = lastRecord(tracker.storage().path(), ok);
  ASSERT_TRUE(ok);
  EXPECT_NE(record.find("\"#event_name\":\"speed_adjustment_finished\""), std::string::npos) << record;
  // The duration is in seconds of source time: (3500 - 1000) / 1000 = 2.5, whatever the rate.
  EXPECT_NE(record.find("\"clip_duration\":2.5"), std::string::npos) << record;
  EXPECT_NE(record.find("\"speed\":\"16x\""), std::string::npos) << record;
  // Position 0 means that the record begins with the appid key.
  EXPECT_EQ(record.find("{\"appid\":"), 0u) << record;

  // The second argument asks for the deletion to be recorded. This event holds the speed as the
  // number 16.0, where the rate change holds the text 16x.
  track.removeItem(0, true);
  ASSERT_EQ(tracker.storage().count(), rows + 2);
  const std::string deleted = lastRecord(tracker.storage().path(), ok);
  EXPECT_NE(deleted.find("\"#event_name\":\"speed_adjustment_deleted\""), std::string::npos) << deleted;
  EXPECT_NE(deleted.find("\"speed\":16.0"), std::string::npos) << deleted;

  // Removing without recording, and everything while collection is off,
  // stores nothing.
  track.addItem({0, 10}, rate4x());
  track.removeItem(0, false);
  // The setting belongs to the whole process, so it is switched back on before the test ends. Left
  // off, it would stop the recording that other tests may count on.
  atelier::WorkspaceSettings::instance().setCollectUserData(false);
  track.addItem({0, 10}, rate4x());
  track.changeItemRate(0, halfRate());
  track.removeItem(0, true);
  atelier::WorkspaceSettings::instance().setCollectUserData(true);
  EXPECT_EQ(tracker.storage().count(), rows + 2);
}

}  // namespace
}  // namespace play_rate
