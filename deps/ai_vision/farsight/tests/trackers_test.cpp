// The multi-object tracker and the hero tracker on scripted objects moving
// over the sphere, the track post-processing, and the passing-track filter.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <opencv2/core/utils/logger.hpp>

#include "bva/farsight/hero_tracker.h"
#include "bva/farsight/passing_filter.h"
#include "bva/farsight/spherical_tracker.h"
#include "scripted_detectors.h"

namespace {

using bva::testing::DirectionOf;
using bva::testing::ScriptedSphereDetector;
using bva::testing::SphereObject;

constexpr int W = 1024, H = 512;
constexpr double kDeg = CV_PI / 180.0;

class QuietLog {
 public:
  QuietLog() : saved_(cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT)) {}
  ~QuietLog() { cv::utils::logging::setLogLevel(saved_); }

 private:
  cv::utils::logging::LogLevel saved_;
};

double AngleBetween(const cv::Vec3d& a, const cv::Vec3d& b) {
  return std::acos(std::min(1.0, std::max(-1.0, a.dot(b) / (cv::norm(a) * cv::norm(b)))));
}

SphereObject Moving(const char* label, int classId, double lon0, double lon1, double lat0, double lat1, double radius,
                    int frames) {
  SphereObject o;
  o.label = label;
  o.class_id = classId;
  o.direction = [=](int f) {
    const double t = double(f) / (frames - 1);
    return DirectionOf((lon0 + (lon1 - lon0) * t) * kDeg, (lat0 + (lat1 - lat0) * t) * kDeg);
  };
  o.radius = [=](int) { return radius * kDeg; };
  return o;
}

bva::SphericalTrackerConfig AnalysisConfig() {
  bva::SphericalTrackerConfig c;
  c.detector_config = {false, 0.2, 10.0};
  c.tracker_config = {10, 30, 15, true, false, 0.5};
  return c;
}

TEST(FarsightSpericalTracker, ThreeObjectsOverAClip) {
  const QuietLog quiet;
  const int frames = 300;
  // One crossing the seam, two whose paths cross (at different times: they
  // stay more than 17 degrees apart).
  const std::vector<SphereObject> objects = {
      Moving("person", 0, -40, 40, 0, 5, 6, frames),
      Moving("car", 1, 100, 170, 0, 0, 6, frames),
      Moving("dog", 2, 160, 160, -35, 35, 5, frames),
  };
  auto scripted = std::make_shared<ScriptedSphereDetector>(objects);
  bva::FarsightSpericalTracker tracker(scripted, W, H, AnalysisConfig());
  tracker.SetTargetClasses({"person", "car", "dog"});
  const cv::Mat frame(H, W, CV_8UC3, cv::Scalar::all(60));
  for (int f = 0; f < frames; f++) {
    scripted->SetFrame(f);
    ASSERT_EQ(tracker.Track(frame, f), 0) << f;
  }
  tracker.Finish();
  const auto finished = tracker.GetFinishedTracks();
  ASSERT_FALSE(finished.empty());
  std::vector<bva::TrackPtr> merged;
  bva::PostProcessTracks(finished, {0.05, 1.0 / 6, 0.4, 60, 30, false}, merged);
  ASSERT_EQ(merged.size(), 3u);
  for (const bva::TrackPtr& t : merged) {
    // Which object: the nearest at the track's first frame.
    const int64_t first = t->frame_indexes.front();
    bva::Direction d;
    ASSERT_TRUE(t->DirectionAt(first, d));
    size_t which = 0;
    for (size_t i = 1; i < objects.size(); i++) {
      if (AngleBetween(d, objects[i].direction(int(first))) < AngleBetween(d, objects[which].direction(int(first)))) {
        which = i;
      }
    }
    EXPECT_EQ(t->label, objects[which].label);
    EXPECT_GT(t->frame_indexes.back() - first, 250);
    double worst = 0;
    for (int64_t f = first; f <= t->frame_indexes.back(); f++) {
      ASSERT_TRUE(t->DirectionAt(f, d));
      worst = std::max(worst, AngleBetween(d, objects[which].direction(int(f))));
    }
    EXPECT_LT(worst, 3.0 * kDeg) << t->label;
  }
}

TEST(FarsightSpericalTracker, FrameRulesAndAFailingDetector) {
  const QuietLog quiet;
  auto scripted = std::make_shared<ScriptedSphereDetector>(
      std::vector<SphereObject>{Moving("person", 0, 40, 60, 0, 0, 6, 50)});
  bva::FarsightSpericalTracker tracker(scripted, W, H, AnalysisConfig());
  const cv::Mat frame(H, W, CV_8UC3, cv::Scalar::all(60));
  scripted->SetFrame(0);
  EXPECT_EQ(tracker.Track(frame, 0), 0);
  EXPECT_EQ(tracker.Track(frame, 0), 42);
  EXPECT_EQ(tracker.Track(cv::Mat(400, 1000, CV_8UC3), 1), 41);
  EXPECT_EQ(tracker.Track(frame, 1), 42);  // the rejected frame used up its index
  // A 4096 x 2048 frame is brought to the tracker's size.
  scripted->SetFrame(2);
  EXPECT_EQ(tracker.Track(cv::Mat(2048, 4096, CV_8UC3, cv::Scalar::all(60)), 2), 0);
  ASSERT_EQ(tracker.GetActiveTracks().size(), 1u);
  const bva::TrackPtr track = tracker.GetActiveTracks()[0];
  const size_t boxes = track->boxes.size();
  // The network fails: the code comes back and the track does not count a miss.
  scripted->SetFrame(3);
  scripted->FailAt(3, 25);
  EXPECT_EQ(tracker.Track(frame, 3), 25);
  EXPECT_EQ(track->boxes.size(), boxes);
  EXPECT_EQ(track->lost_count, 0);
  EXPECT_EQ(tracker.GetActiveTracks().size(), 1u);
}

std::shared_ptr<bva::TrackSequence> Listed(int64_t id, std::vector<int64_t> frames, double x) {
  std::vector<bva::Box> boxes(frames.size(), bva::Box(x, 200, 20, 20));
  auto t = std::make_shared<bva::TrackSequence>(id, 0, frames, boxes);
  t->ruler = std::make_shared<bva::BoxRuler>(cv::Size(W, H), true);
  return t;
}

TEST(TrackPostProcessing, MergePassesAndDiscards) {
  const QuietLog quiet;
  // Ties: (A, B) and (A, C) at 0.5, (B, C) never: the later equal entry wins.
  std::vector<bva::TrackPtr> tracks = {Listed(0, {0, 1}, 0), Listed(1, {0, 1}, 0), Listed(2, {0, 1}, 0)};
  std::vector<std::pair<int64_t, int64_t>> merges;
  bva::MergeTrackSequences(
      tracks, 0.95,
      [](const bva::TrackSequence& a, const bva::TrackSequence& b) {
        if ((a.id == 1 && b.id == 2) || (a.id == 2 && b.id == 1)) return std::numeric_limits<double>::infinity();
        return 0.5;
      },
      [&](const bva::TrackPtr& a, const bva::TrackPtr& b) {
        merges.emplace_back(a->id, b->id);
        return a;
      });
  ASSERT_FALSE(merges.empty());
  EXPECT_EQ(merges[0], std::make_pair(int64_t(0), int64_t(2)));
  // Length and size rules.
  std::vector<int64_t> f29, f30;
  for (int64_t i = 0; i < 29; i++) f29.push_back(i);
  for (int64_t i = 0; i < 30; i++) f30.push_back(i + 100);
  auto shortTrack = Listed(5, f29, 300);
  shortTrack->boxes.assign(29, bva::Box(300, 200, 100, 100));
  auto exact = std::make_shared<bva::TrackSequence>(6, 0, f30, std::vector<bva::Box>(30, bva::Box(10, 10, 6, 10)));
  exact->ruler = std::make_shared<bva::BoxRuler>(cv::Size(W, H), true);
  std::vector<bva::TrackPtr> out;
  bva::PostProcessTracks({shortTrack, exact}, {0.05, 1.0 / 6, 0.4, 60, 30, false}, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]->id, 6);
  // Never sharing a frame: never merged, however close.
  std::vector<int64_t> a, b;
  for (int64_t i = 0; i < 40; i++) a.push_back(i), b.push_back(i + 50);
  bva::PostProcessTracks({Listed(7, a, 300), Listed(8, b, 300)}, {0.05, 1.0 / 6, 0.4, 0, 30, false}, out);
  EXPECT_EQ(out.size(), 2u);
  // The same object seen twice at once: merged into one.
  auto twin1 = Listed(9, a, 300), twin2 = Listed(10, a, 302);
  bva::PostProcessTracks({twin1, twin2}, {0.05, 1.0 / 6, 0.4, 0, 30, false}, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]->sources.size(), 2u);
  // More than 72 degrees apart at one common frame: merged in neither pass.
  auto apart1 = Listed(11, a, 300), apart2 = Listed(12, a, 302);
  apart2->boxes[20].x = 300 + W / 4.0;
  bva::PostProcessTracks({apart1, apart2}, {0.05, 1.0 / 6, 0.4, 0, 30, false}, out);
  EXPECT_EQ(out.size(), 2u);
  // Verbose off writes nothing; an empty input leaves out as it was.
  testing::internal::CaptureStdout();
  bva::PostProcessTracks({}, {}, out);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(out.size(), 2u);
}

struct HeroScene {
  // Three people at fixed directions; radius per frame from a table.
  std::vector<std::vector<double>> radius;  // radius[frame][person], degrees
  std::vector<SphereObject> people() const {
    std::vector<SphereObject> out;
    const double lons[3] = {30, 120, 240};
    for (int p = 0; p < 3; p++) {
      SphereObject o;
      o.direction = [=](int) { return DirectionOf(lons[p] * kDeg, 0); };
      o.radius = [this, p](int f) { return radius[size_t(std::min<int>(f, int(radius.size()) - 1))][size_t(p)] * kDeg; };
      out.push_back(o);
    }
    return out;
  }
};

// Which person the hero track is, by its last box's direction.
int HeroOf(const bva::HeroTracker& tracker) {
  if (!tracker.hero) return -1;
  const bva::BoxRuler ruler({W, H}, true);
  const bva::Direction d = ruler.CenterDirection(tracker.hero->boxes.back());
  const double lons[3] = {30, 120, 240};
  for (int p = 0; p < 3; p++) {
    if (AngleBetween(d, DirectionOf(lons[p] * kDeg, 0)) < 10 * kDeg) return p;
  }
  return -2;
}

bva::HeroTrackerConfig HeroConfig() {
  bva::HeroTrackerConfig c;
  c.switch_frames = 5;
  c.tracker_config = {10, 30, 15, true, false, 0.5};
  return c;
}

TEST(HeroTracker, SwitchesAfterALeadOfMoreThanFiveFrames) {
  const QuietLog quiet;
  struct Case {
    const char* name;
    std::vector<int> largest;  // the largest person per frame after the first
    int takeover;              // frame index at which person 1 becomes the hero, -1 never
  };
  const Case cases[] = {
      {"seven frames", {1, 1, 1, 1, 1, 1, 1, 1}, 7},
      {"one hero frame between", {1, 1, 1, 1, 0, 1, 1, 1, 1, 1}, 9},
      {"a third person restarts", {1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1}, 11},
  };
  for (const Case& c : cases) {
    HeroScene scene;
    scene.radius.push_back({8, 5, 4});  // frame 0: person 0 largest
    for (int who : c.largest) {
      std::vector<double> r = {6, 6, 6};
      if (who < 0) who = 0;
      r[size_t(who)] = 9;
      scene.radius.push_back(r);
    }
    auto scripted = std::make_shared<ScriptedSphereDetector>(scene.people());
    bva::HeroTracker tracker(scripted, W, H, HeroConfig());
    // Tracks without a predictor keep the measured boxes, so that "largest"
    // is the scripted size of the frame rather than a smoothed one.
    tracker.iou_tracker->track_factory = [](int64_t id, int64_t f, const bva::ObjectDetection& d) {
      return std::make_shared<bva::TrackSequence>(id, f, d, cv::Size(W, H), true, -1);
    };
    const cv::Mat frame(H, W, CV_8UC3, cv::Scalar::all(60));
    int became = -1;
    for (int f = 0; f < int(scene.radius.size()); f++) {
      scripted->SetFrame(f);
      ASSERT_EQ(tracker.Track(frame, f), 0) << c.name << " " << f;
      if (f == 0) { EXPECT_EQ(HeroOf(tracker), 0) << c.name; }
      if (became < 0 && HeroOf(tracker) == 1) became = f;
    }
    EXPECT_EQ(became, c.takeover) << c.name;
  }
}

TEST(HeroTracker, LostHeroIndexesAndDirection) {
  const QuietLog quiet;
  HeroScene scene;
  scene.radius = {{8, 5, 0}, {8, 5, 0}, {8, 5, 0}, {0, 5, 0}, {0, 0, 0}};
  auto scripted = std::make_shared<ScriptedSphereDetector>(scene.people());
  bva::HeroTracker tracker(scripted, W, H, HeroConfig());
  const cv::Mat frame(H, W, CV_8UC3, cv::Scalar::all(60));
  for (int f = 0; f < 3; f++) {
    scripted->SetFrame(f);
    ASSERT_EQ(tracker.Track(frame, f), 0);
  }
  EXPECT_EQ(tracker.Track(frame, 2), 42);
  bva::Box box;
  EXPECT_EQ(tracker.GetHeroBox(box), 42);
  const auto [azimuth, polar] = tracker.GetDirection();
  EXPECT_NEAR(azimuth, 30 * kDeg, 1.5 * kDeg);
  EXPECT_NEAR(polar, 90 * kDeg, 1.5 * kDeg);
  // The hero vanishes: the other person takes over at once; then nobody.
  scripted->SetFrame(3);
  EXPECT_EQ(tracker.Track(frame, 3), 0);
  EXPECT_EQ(HeroOf(tracker), 1);
  scripted->SetFrame(4);
  EXPECT_EQ(tracker.Track(frame, 4), 40);
  EXPECT_EQ(tracker.GetHeroBox(box), 40);
  // A failing detector is reported; nothing else changes.
  bva::HeroTracker failing(scripted, W, H, HeroConfig());
  scripted->SetFrame(0);
  scripted->FailAt(0, 21);
  EXPECT_EQ(failing.Track(frame, 0), 21);
  EXPECT_TRUE(failing.iou_tracker->active_tracks.empty());
  bva::HeroTracker negative(scripted, W, H, HeroConfig());
  EXPECT_EQ(negative.Track(frame, -1), 42);
}

// A person box the network gives on a dog (under the dog's stronger box)
// is dropped by the suppression across kinds, as the multi-object analysis
// drops it: no hero on any frame; the same person box without the dog is
// the hero from the first frame.
TEST(HeroTracker, APersonBoxUnderADogsIsNoHero) {
  const QuietLog quiet;
  const int frames = 40;
  SphereObject dog = Moving("dog", 2, 60, 70, 0, 0, 8, frames);
  dog.score = 0.8f;
  SphereObject person = Moving("person", 0, 60, 70, 0, 0, 8, frames);
  person.score = 0.6f;
  const cv::Mat frame(H, W, CV_8UC3, cv::Scalar::all(60));
  for (const bool withDog : {true, false}) {
    std::vector<SphereObject> objects{person};
    if (withDog) objects.push_back(dog);
    auto scripted = std::make_shared<ScriptedSphereDetector>(objects);
    bva::HeroTracker tracker(scripted, W, H, HeroConfig());
    int heroFrames = 0;
    for (int f = 0; f < frames; f++) {
      scripted->SetFrame(f);
      const int rc = tracker.Track(frame, f);
      ASSERT_TRUE(rc == 0 || rc == 40) << rc;
      if (rc == 0) ++heroFrames;
    }
    EXPECT_EQ(heroFrames, withDog ? 0 : frames) << (withDog ? "with the dog" : "alone");
  }
}

// A track that starts ahead of heading 0, passes at position `pass` and
// ends `endLon` degrees round; its largest box (side `side`) at `nearest`.
std::shared_ptr<bva::TrackSequence> Passing(int64_t id, int frames, int pass, double endLon, int nearest,
                                            double bigArea, double y = H / 2.0) {
  std::vector<int64_t> indexes;
  std::vector<bva::Box> boxes;
  for (int t = 0; t < frames; t++) {
    double lon;
    if (t < pass) lon = 30 + 50.0 * t / std::max(pass, 1);
    else lon = 100 + (endLon - 100) * (t - pass) / std::max(frames - 1 - pass, 1);
    double w = 20, h = 20;
    if (t == nearest) w = bigArea / 100.0, h = 100;
    indexes.push_back(t);
    boxes.emplace_back(lon / 360.0 * W - w / 2, y - h / 2, w, h);
  }
  return std::make_shared<bva::TrackSequence>(id, 0, indexes, boxes);
}

TEST(FarSightFilter, CasesOfThePassingTracks) {
  const QuietLog quiet;
  const bva::FarSightFilterParams params{1000, 30, 30, 0.01};
  const std::vector<bva::MarginDirection> heading = {{0, 0.0, 0}};
  struct Case {
    const char* name;
    std::shared_ptr<bva::TrackSequence> track;
    bool kept;
  };
  const Case cases[] = {
      {"passes", Passing(1, 80, 35, 170, 38, 5243), true},
      {"always in front", Passing(2, 80, 80, 170, 38, 5243), false},
      {"ends at 110 degrees", Passing(3, 80, 35, 110, 38, 5243), false},
      {"ends at 125 degrees", Passing(4, 80, 35, 125, 38, 5243), true},
      {"29 before passing", Passing(5, 80, 29, 170, 38, 5243), false},
      {"30 before passing", Passing(6, 80, 30, 170, 38, 5243), true},
      {"too far away", Passing(7, 80, 35, 170, 38, 5242), false},
  };
  for (const Case& c : cases) {
    std::vector<bva::PassingCandidate> out;
    bva::FarSightFilter({c.track}, heading, {W, H}, params, out);
    EXPECT_EQ(out.size(), c.kept ? 1u : 0u) << c.name;
    if (!out.empty()) {
      EXPECT_EQ(out[0].pass_index, 38) << c.name;
      EXPECT_TRUE(out[0].on_right) << c.name;  // longitude grows to the user's right
      EXPECT_LE(out[0].begin_index, 38);
      EXPECT_GE(out[0].end_index, 38);
    }
  }
}

TEST(FarSightFilter, HeadingsAndOcclusions) {
  const QuietLog quiet;
  // Headings into [0, 2pi]; the nearest sample, the later one on a tie.
  auto t = std::make_shared<bva::TrackSequence>(1, 0, std::vector<int64_t>{4, 5, 12},
                                                std::vector<bva::Box>(3, bva::Box(0, 0, 1, 1)));
  bva::MarginDirectionMap map;
  bva::BuildMarginDirectionMap({{0, 7.0, 0}, {10, -0.5, 1}}, {t}, map);
  EXPECT_NEAR(map[4].first, 7.0 - 2 * CV_PI, 1e-12);
  EXPECT_NEAR(map[5].first, 2 * CV_PI - 0.5, 1e-12);
  EXPECT_DOUBLE_EQ(map[12].second, 1.0);
  bva::BuildMarginDirectionMap({{0, 2 * CV_PI, 0}}, {t}, map);
  EXPECT_DOUBLE_EQ(map[4].first, 2 * CV_PI);
  // Two candidates on one side: the smaller box is hidden by the larger one.
  auto near = Passing(1, 80, 35, 170, 38, 9000), far = Passing(2, 80, 35, 170, 38, 6000);
  std::vector<bva::PassingCandidate> out;
  bva::FarSightFilter({near, far}, {{0, 0.0, 0}}, {W, H}, {1000, 30, 30, 0.01}, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_TRUE(out[0].occluded_by.empty());
  ASSERT_EQ(out[1].occluded_by.size(), 1u);
  EXPECT_EQ(out[1].occluded_by[0], 1);
  // Windows that only touch do not hide each other.
  std::vector<bva::PassingCandidate> touching(2);
  touching[0].track = near;
  touching[1].track = far;
  touching[0].begin_index = 0, touching[0].end_index = 30;
  touching[1].begin_index = 30, touching[1].end_index = 60;
  bva::FindOcclusions(touching);
  EXPECT_TRUE(touching[0].occluded_by.empty());
  EXPECT_TRUE(touching[1].occluded_by.empty());
  // No heading sample: every track dropped.
  out.clear();
  bva::FarSightFilter({near}, {}, {W, H}, {1000, 30, 30, 0.01}, out);
  EXPECT_TRUE(out.empty());
}

}  // namespace
