// The subject tracker on the trained detector network the set-up installs:
// a 400 x 400 view onto darknet's data/person.jpg (Debian package darknet)
// shows the man standing in the field; then the view turns away (flat grey)
// and the box is lost; then the view comes back shifted, the man 100 pixels
// further right. The tracker's recovery re-detects him through the network
// and the box is on him again. And on street footage (opencv-doc's
// vtest.avi, its frames read by the test): a walker who passes behind a
// pole and the men standing there is never reported tracked on anyone
// else and is found again after he comes out; a man standing by the sign
// is held for the clip; the tracker never gives up while they are in view.
// And in a 400 x 400 view of the street clip placed in a panorama by
// ffmpeg's v360 (as the window's tracker sees it): a box the detector does
// not confirm is let go within a few frames once the man it was drawn on
// has gone from under it, a box on the lamp pole (still, nobody under it)
// after three frames; a man who walks out of the view within two seconds of
// leaving the box; a man standing between two others is held.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "bva/geometry/box_geometry.h"
#include "bva_test_models.h"
#include "llog_testing/log_capture.h"
#include "llog_testing/scratch_folder.h"
#include "fcp/base_tracker.h"
#include "real_detector.h"

namespace {

constexpr float kDeg = float(CV_PI / 180);
constexpr int kFrames = 160;
constexpr int kGoneFrom = 40, kBackFrom = 80;
constexpr double kFloor = 0.6;

class SubjectTracker : public fcp::BaseTracker {
 public:
  std::vector<double> traced;  // the times of the frames the box was reported on
  int OnInit() override { return 0; }
  void OnTraced(double time) override { traced.push_back(time); }
};

// The view's left edge on the photograph (negative: grey on the left).
int ViewLeft(int frame) { return frame < kBackFrom ? 33 : -67; }

cv::Mat View(const cv::Mat& photo, int frame) {
  cv::Mat view(400, 400, CV_8UC3, cv::Scalar::all(128));
  if (frame >= kGoneFrom && frame < kBackFrom) return view;
  const int left = ViewLeft(frame);
  const cv::Rect fromPhoto = cv::Rect(left, 0, 400, 400) & cv::Rect(0, 0, photo.cols, photo.rows);
  photo(fromPhoto).copyTo(view(cv::Rect(fromPhoto.x - left, fromPhoto.y, fromPhoto.width, fromPhoto.height)));
  return view;
}

cv::Rect2d PersonInView(int frame) {
  cv::Rect2d box = bva::testing::kPersonPhotoPerson.box;
  box.x -= ViewLeft(frame);
  return box;
}

TEST(SubjectTrackerOnTheNetwork, TheLostPersonIsFoundAgainByTheDetector) {
  ASSERT_TRUE(std::filesystem::exists(bva::testing::RealDetectorModel())) << bva::testing::RealDetectorMissing();
  const cv::Mat photo = cv::imread(bva::testing::kPersonPhotoPerson.path, cv::IMREAD_COLOR);
  ASSERT_FALSE(photo.empty()) << "the package darknet is not installed";
  fcp::BaseTracker::TrackerParam p;
  p.detectModelPath = bva::testing::RealDetectorModel();
  p.reidModelPath = bva::testing::ModelPath("reid.mnn");
  p.minFov = 35 * kDeg;
  p.maxFov = 150 * kDeg;
  p.initFov = 60 * kDeg;
  const cv::Rect2d start = PersonInView(0);
  p.centerX = (start.x + start.width / 2) / 400;
  p.centerY = (start.y + start.height / 2) / 400;
  p.widthRatio = start.width / 400;
  p.heightRatio = start.height / 400;
  SubjectTracker t;
  ASSERT_EQ(t.Init(p), 0);
  ASSERT_EQ(t.GetDetector()->GetStatus(), 0);
  std::vector<double> overlaps;
  int missedWhileGone = 0;
  for (int f = 0; f < kFrames; ++f) {
    t.Trace(f * 1000.0 / 30, View(photo, f));
    overlaps.push_back(bva::BoxIoU(t.GetRect(), PersonInView(f)));
    if (f >= kGoneFrom && f < kBackFrom && t.GetLastResult() != 0) ++missedWhileGone;
  }
  EXPECT_EQ(t.GetLabel(), "person");
  // The tracker knew the man was gone.
  EXPECT_GT(missedWhileGone, (kBackFrom - kGoneFrom) / 2);
  EXPECT_EQ(t.GetLastResult(), 0);
  for (int f = 0; f < kGoneFrom; ++f) EXPECT_GT(overlaps[static_cast<std::size_t>(f)], kFloor) << "frame " << f;
  // Found again within a second of coming back, and held.
  for (int f = kBackFrom + 30; f < kFrames; ++f)
    EXPECT_GT(overlaps[static_cast<std::size_t>(f)], kFloor) << "frame " << f;
}

// The first frames of the street clip.
std::vector<cv::Mat> StreetFrames(int count) {
  std::vector<cv::Mat> frames;
  cv::VideoCapture clip(bva::testing::kStreetClip, cv::CAP_FFMPEG);
  cv::Mat frame;
  while (int(frames.size()) < count && clip.read(frame)) frames.push_back(frame.clone());
  return frames;
}

// The subject tracker as Seekline sets it up, on the box drawn around a
// person in a frame of the street clip.
fcp::BaseTracker::TrackerParam StreetParam(const cv::Mat& frame, const cv::Rect2d& start) {
  fcp::BaseTracker::TrackerParam p;
  p.detectModelPath = bva::testing::RealDetectorModel();
  p.reidModelPath = bva::testing::ModelPath("missing_reid.mnn");  // none ships
  p.minFov = 35 * kDeg;
  p.maxFov = 150 * kDeg;
  p.initFov = 60 * kDeg;
  p.viewWidth = frame.cols;
  p.viewHeight = frame.rows;
  p.centerX = (start.x + start.width / 2) / p.viewWidth;
  p.centerY = (start.y + start.height / 2) / p.viewHeight;
  p.widthRatio = start.width / p.viewWidth;
  p.heightRatio = start.height / p.viewHeight;
  return p;
}

// A box grown by half its width on each side.
cv::Rect2d Around(const cv::Rect2d& b) { return {b.x - b.width / 2, b.y, 2 * b.width, b.height}; }

cv::Point2d Centre(const cv::Rect2d& b) { return {b.x + b.width / 2, b.y + b.height / 2}; }

TEST(SubjectTrackerOnStreetFootage, TheWalkerIsNeverReportedOnAnotherPersonAfterThePole) {
  ASSERT_TRUE(std::filesystem::exists(bva::testing::RealDetectorModel())) << bva::testing::RealDetectorMissing();
  const std::vector<cv::Mat> frames = StreetFrames(80);
  ASSERT_EQ(frames.size(), 80u) << "the package " << bva::testing::kStreetPackage << " is not installed";
  SubjectTracker t;
  ASSERT_EQ(t.Init(StreetParam(frames[0], bva::testing::StreetWalkerAt(0))), 0);
  int trackedAfter = 0, heldBefore = 0;
  for (int f = 0; f < int(frames.size()); ++f) {
    ASSERT_TRUE(t.Trace(f * 100.0, frames[size_t(f)])) << "gave up at frame " << f << ": " << t.GetFailure();
    if (f == 0) {
      ASSERT_EQ(t.GetLabel(), "person");
    }
    if (t.GetLastResult() != 0) continue;
    const cv::Point2d centre = Centre(t.GetRect());
    // Tracked means on the walker: the box's centre within half his width
    // of his box; while he is hidden, anywhere between where he went behind
    // and where he came out.
    cv::Rect2d walker = Around(bva::testing::StreetWalkerAt(f));
    if (f >= bva::testing::kStreetWalkerHiddenFrom && f <= bva::testing::kStreetWalkerHiddenTo)
      walker = Around(bva::testing::StreetWalkerAt(bva::testing::kStreetWalkerHiddenFrom - 2)) |
               Around(bva::testing::StreetWalkerAt(bva::testing::kStreetWalkerHiddenTo + 2));
    if (f < 20) heldBefore += walker.contains(centre);
    if (f < bva::testing::kStreetWalkerHiddenFrom) continue;
    EXPECT_TRUE(walker.contains(centre)) << "frame " << f << ": tracked at (" << centre.x << ", " << centre.y
                                         << "), the walker is at " << walker;
    trackedAfter += 1;
  }
  EXPECT_EQ(heldBefore, 20);
  // Found again after he came out from behind them.
  EXPECT_GE(trackedAfter, 10);
  std::printf("the walker: tracked on %d of the %d frames after the pole\n", trackedAfter,
              int(frames.size()) - bva::testing::kStreetWalkerHiddenFrom);
}

// The man standing by the sign is held for the whole five seconds while
// others pass in front of and beside him.
TEST(SubjectTrackerOnStreetFootage, AStandingPersonIsHeldForTheClip) {
  ASSERT_TRUE(std::filesystem::exists(bva::testing::RealDetectorModel())) << bva::testing::RealDetectorMissing();
  const std::vector<cv::Mat> all = StreetFrames(bva::testing::kStreetStanderTo);
  ASSERT_EQ(int(all.size()), bva::testing::kStreetStanderTo)
      << "the package " << bva::testing::kStreetPackage << " is not installed";
  const int from = bva::testing::kStreetStanderFrom;
  SubjectTracker t;
  ASSERT_EQ(t.Init(StreetParam(all[size_t(from)], {375, 179, 37, 81})), 0);
  int held = 0;
  for (int f = from; f < int(all.size()); ++f) {
    ASSERT_TRUE(t.Trace(f * 100.0, all[size_t(f)])) << "gave up at frame " << f << ": " << t.GetFailure();
    const bool on = t.GetLastResult() == 0 && Around(bva::testing::kStreetStander).contains(Centre(t.GetRect()));
    EXPECT_TRUE(on) << "frame " << f << ": result " << t.GetLastResult() << ", box " << t.GetRect();
    held += on;
  }
  std::printf("the standing man: held on %d of %d frames\n", held, int(all.size()) - from);
}

// Frames from `from` seconds of the street clip for `seconds`, placed in a
// 1920 x 960 panorama by ffmpeg's v360 (the clip as a 90 degree picture) and
// seen from the panorama's centre through a 400 x 400 view of 60 degrees:
// the picture the window's tracker renders there.
std::vector<cv::Mat> StreetView(double from, double seconds) {
  const std::filesystem::path work =
      llog_testing::ScratchFolder() / ("street_view_" + std::to_string(int(from * 10)));
  std::filesystem::create_directories(work);
  const std::string cut = "ffmpeg -v error -y -ss " + std::to_string(from) + " -i " + bva::testing::kStreetClip +
                          " -t " + std::to_string(seconds) +
                          " -vf \"v360=input=flat:output=e:ih_fov=90:iv_fov=73.74:w=1920:h=960,"
                          "v360=input=e:output=flat:h_fov=60:v_fov=60:w=400:h=400\" " +
                          (work / "f%03d.png").string();
  std::vector<cv::Mat> frames;
  if (std::system(cut.c_str()) != 0) return frames;
  for (int k = 1;; k++) {
    const cv::Mat f = cv::imread((work / cv::format("f%03d.png", k)).string(), cv::IMREAD_COLOR);
    if (f.empty()) break;
    frames.push_back(f);
  }
  return frames;
}

fcp::BaseTracker::TrackerParam ViewParam(const cv::Rect2d& drawn) {
  fcp::BaseTracker::TrackerParam p;
  p.detectModelPath = bva::testing::RealDetectorModel();
  p.reidModelPath = bva::testing::ModelPath("missing_reid.mnn");  // none ships
  p.centerX = (drawn.x + drawn.width / 2) / 400;
  p.centerY = (drawn.y + drawn.height / 2) / 400;
  p.widthRatio = drawn.width / 400;
  p.heightRatio = drawn.height / 400;
  return p;
}

// At 11 s a man in black stands right of the lamp pole, half behind the
// sign: the detector finds nobody under the box drawn on him, so the drawn
// area is followed by the short-term tracker alone. Within a second he has
// stepped behind the sign and walks off, the pole stays under the box: the
// tracker lets the box go (Trace false, with why) within a few frames, and
// the last frame the box was reported on comes before that, not at the
// clip's end.
TEST(SubjectTrackerInAPanoramaView, ABoxTheDetectorDoesNotConfirmIsLetGoOnceItsPictureIsGone) {
  ASSERT_TRUE(std::filesystem::exists(bva::testing::RealDetectorModel())) << bva::testing::RealDetectorMissing();
  ASSERT_TRUE(std::filesystem::exists(bva::testing::kStreetClip))
      << "the package " << bva::testing::kStreetPackage << " is not installed";
  const std::vector<cv::Mat> frames = StreetView(11.0, 9.0);
  ASSERT_GE(frames.size(), 80u);
  ASSERT_EQ(frames[0].size(), cv::Size(400, 400));
  SubjectTracker t;
  ASSERT_EQ(t.Init(ViewParam({243, 124, 22, 72})), 0);
  llog_testing::LogCapture log;
  int gaveUp = -1;
  for (int f = 0; f < int(frames.size()) && gaveUp < 0; ++f) {
    if (!t.Trace(f * 100.0, frames[size_t(f)])) gaveUp = f;
    if (f == 0) {
      ASSERT_EQ(t.GetLabel(), "unknown") << "the detector confirmed the box";
      EXPECT_NE(log.text().find("can't find object!"), std::string::npos) << log.text();
    }
  }
  std::printf("the box on the man by the pole: let go at frame %d, last reported at %.1f s\n", gaveUp,
              t.traced.empty() ? -1.0 : t.traced.back() / 1000);
  ASSERT_GE(gaveUp, 0) << "the box was followed to the clip's end";
  // He is behind the sign by frame 10 and gone by frame 20.
  EXPECT_LE(gaveUp, 15);
  // Let go because nobody is detected under it, or because its picture is
  // gone, whichever comes first.
  EXPECT_TRUE(t.GetFailure().find("no longer looks like what was drawn") != std::string::npos ||
              t.GetFailure().find("nobody was detected under the drawn area") != std::string::npos)
      << t.GetFailure();
  EXPECT_EQ(t.GetLastResult(), bva::kTrackFailed);
  ASSERT_FALSE(t.traced.empty());
  EXPECT_LT(t.traced.back(), gaveUp * 100.0);
  EXPECT_LE(t.traced.back(), 500.0);
}

// A box on the lamp pole below the sign at 15 s, drawn tightly and loosely:
// nobody stands under it and nothing moves there, so its picture keeps
// matching what was drawn; the detector finds no one under it, and the box
// is let go at frame 4, after three frames with nobody under it (Trace
// false, with why), and no frame after the pick is reported.
TEST(SubjectTrackerInAPanoramaView, ABoxOnAStillThingUnderWhichNobodyIsDetectedIsLetGoAfterThreeFrames) {
  ASSERT_TRUE(std::filesystem::exists(bva::testing::RealDetectorModel())) << bva::testing::RealDetectorMissing();
  ASSERT_TRUE(std::filesystem::exists(bva::testing::kStreetClip))
      << "the package " << bva::testing::kStreetPackage << " is not installed";
  const std::vector<cv::Mat> frames = StreetView(15.0, 5.0);
  ASSERT_GE(frames.size(), 40u);
  for (const cv::Rect2d& drawn : {cv::Rect2d(235, 200, 12, 80), cv::Rect2d(226, 185, 30, 110)}) {
    SCOPED_TRACE("the box " + std::to_string(int(drawn.width)) + " x " + std::to_string(int(drawn.height)));
    SubjectTracker t;
    ASSERT_EQ(t.Init(ViewParam(drawn)), 0);
    int gaveUp = -1;
    for (int f = 0; f < int(frames.size()) && gaveUp < 0; ++f) {
      if (!t.Trace(f * 100.0, frames[size_t(f)])) gaveUp = f;
      if (f == 0) {
        ASSERT_EQ(t.GetLabel(), "unknown") << "the detector confirmed the box";
      }
    }
    std::printf("the box on the pole, %.0f x %.0f: let go at frame %d, last reported at %.1f s\n", drawn.width,
                drawn.height, gaveUp, t.traced.empty() ? -1.0 : t.traced.back() / 1000);
    ASSERT_GE(gaveUp, 0) << "the box was followed to the clip's end";
    // Nobody is under it from the first frame after the pick: the rule lets
    // it go on the frame after its third such frame in a row.
    EXPECT_EQ(gaveUp, 4);
    EXPECT_NE(t.GetFailure().find("nobody was detected under the drawn area for 4 frames in a row"), std::string::npos)
        << t.GetFailure();
    EXPECT_EQ(t.GetLastResult(), bva::kTrackFailed);
    EXPECT_EQ(t.traced, std::vector<double>{0.0});
  }
}

// At 12 s a man stands left of the sign; the box drawn on him is confirmed
// (a person). He walks right past the sign and on to the view's right edge,
// lost by the tracker now and then among the others and found again, and
// leaves the view: at 19.4 s (frame 74) he is still in the box at the edge,
// from 19.9 s (frame 79) the box holds nobody. The tracker lets him go
// (Trace false, with why) within two seconds of that, never before he
// leaves, and reports no frame after he left, where waiting on it took the
// next man who came near for him.
TEST(SubjectTrackerInAPanoramaView, AManWhoWalksOutOfTheViewIsLetGoWithinTwoSecondsOfLeavingTheBox) {
  ASSERT_TRUE(std::filesystem::exists(bva::testing::RealDetectorModel())) << bva::testing::RealDetectorMissing();
  ASSERT_TRUE(std::filesystem::exists(bva::testing::kStreetClip))
      << "the package " << bva::testing::kStreetPackage << " is not installed";
  const std::vector<cv::Mat> frames = StreetView(12.0, 14.0);
  ASSERT_GE(frames.size(), 130u);
  constexpr int kLastInTheBox = 74, kBoxEmptyFrom = 79;
  SubjectTracker t;
  ASSERT_EQ(t.Init(ViewParam({191, 103, 27, 74})), 0);
  int gaveUp = -1;
  for (int f = 0; f < int(frames.size()) && gaveUp < 0; ++f) {
    if (!t.Trace(f * 100.0, frames[size_t(f)])) gaveUp = f;
    if (f == 0) {
      ASSERT_EQ(t.GetLabel(), "person");
    }
  }
  std::printf("the man who walks out: let go at frame %d (%.1f s after the box emptied), last reported at %.1f s\n",
              gaveUp, (gaveUp - kBoxEmptyFrom) / 10.0, t.traced.empty() ? -1.0 : 12 + t.traced.back() / 1000);
  ASSERT_GE(gaveUp, 0) << "the box waited on to the clip's end";
  EXPECT_GT(gaveUp, kBoxEmptyFrom);
  EXPECT_LE(gaveUp, kBoxEmptyFrom + 20);
  EXPECT_NE(t.GetFailure().find("the subject was not seen near the box for"), std::string::npos) << t.GetFailure();
  EXPECT_EQ(t.GetLastResult(), bva::kTrackFailed);
  // Held until he reached the edge, and on no frame after he left.
  ASSERT_FALSE(t.traced.empty());
  EXPECT_LE(t.traced.back(), kLastInTheBox * 100.0);
  EXPECT_GE(t.traced.back(), (kLastInTheBox - 5) * 100.0);
}

// At 12 s a man in black walks right through the view; the box drawn on
// him is confirmed (a person). He walks out at the view's right edge by
// 12.9 s (frame 9), and the box waits on an empty spot by the edge while
// others pass near it. The tracker lets him go (Trace false, with why)
// within two seconds of the last frame he was held on: others passing near
// the box are not he.
TEST(SubjectTrackerInAPanoramaView, AManWhoWalksOutWhileOthersPassNearTheBoxIsLetGoWithinTwoSeconds) {
  ASSERT_TRUE(std::filesystem::exists(bva::testing::RealDetectorModel())) << bva::testing::RealDetectorMissing();
  ASSERT_TRUE(std::filesystem::exists(bva::testing::kStreetClip))
      << "the package " << bva::testing::kStreetPackage << " is not installed";
  const std::vector<cv::Mat> frames = StreetView(12.0, 8.0);
  ASSERT_GE(frames.size(), 70u);
  SubjectTracker t;
  ASSERT_EQ(t.Init(ViewParam({314, 133, 27, 74})), 0);
  int gaveUp = -1, othersNear = 0;
  for (int f = 0; f < int(frames.size()) && gaveUp < 0; ++f) {
    if (!t.Trace(f * 100.0, frames[size_t(f)])) gaveUp = f;
    if (f == 0) {
      ASSERT_EQ(t.GetLabel(), "person");
    }
    if (t.Held() || gaveUp >= 0) continue;
    // Someone is detected near the waiting box (grown by half its size on
    // every side).
    const cv::Rect2d box = t.GetRect();
    const cv::Rect2d near(box.x - box.width / 2, box.y - box.height / 2, 2 * box.width, 2 * box.height);
    std::vector<bva::ObjectDetection> found;
    t.GetDetector()->Detect(frames[size_t(f)], found, true);
    for (const bva::ObjectDetection& d : found)
      if (d.label == "person" && (d.box & near).area() > 0) {
        ++othersNear;
        break;
      }
  }
  ASSERT_FALSE(t.traced.empty());
  std::printf("the man in black: last held at %.1f s, let go at frame %d, someone near the box on %d frames\n",
              12 + t.traced.back() / 1000, gaveUp, othersNear);
  ASSERT_GE(gaveUp, 0) << "the box waited on to the clip's end";
  EXPECT_GT(othersNear, 0) << "nobody came near the box: the case is not shown";
  EXPECT_GE(t.traced.back(), 600.0);
  EXPECT_LE(t.traced.back(), 900.0);
  EXPECT_LE(gaveUp * 100.0 - t.traced.back(), 2000.0);
  EXPECT_NE(t.GetFailure().find("the subject was not seen near the box for"), std::string::npos) << t.GetFailure();
}

// Three men stand at the sign; a box drawn on the middle one (a neighbour
// on each side, as tall as he is) is held for five seconds: the tracker
// never gives up, never takes him for lost (one frame's look of someone
// passing is no proof), reports the box on nobody else and on him on nearly
// every frame.
TEST(SubjectTrackerInAPanoramaView, AStandingManBetweenTwoOthersIsHeldForFiveSeconds) {
  ASSERT_TRUE(std::filesystem::exists(bva::testing::RealDetectorModel())) << bva::testing::RealDetectorMissing();
  ASSERT_TRUE(std::filesystem::exists(bva::testing::kStreetClip))
      << "the package " << bva::testing::kStreetPackage << " is not installed";
  // The drawn box, and where his centre stays (his neighbours' centres lie
  // at x 191 and 221).
  const cv::Rect2d drawn{190, 103, 25, 70};
  const cv::Rect2d him{196, 120, 17, 35};
  for (const double from : {3.5, 6.0}) {
    SCOPED_TRACE("from " + std::to_string(from) + " s");
    const std::vector<cv::Mat> frames = StreetView(from, 5.1);
    ASSERT_GE(frames.size(), 51u);
    SubjectTracker t;
    ASSERT_EQ(t.Init(ViewParam(drawn)), 0);
    int on = 0;
    for (int f = 0; f <= 50; ++f) {
      ASSERT_TRUE(t.Trace(f * 100.0, frames[size_t(f)])) << "gave up at frame " << f << ": " << t.GetFailure();
      if (f == 0) {
        ASSERT_EQ(t.GetLabel(), "person");
      }
      // A doubt waits a frame or two (37: someone close); he is never taken
      // for lost and searched for.
      EXPECT_TRUE(t.GetLastResult() == 0 || t.GetLastResult() == bva::kTrackPersonClose)
          << "frame " << f << ": result " << t.GetLastResult();
      if (t.GetLastResult() != 0) continue;
      const cv::Point2d c = Centre(t.GetRect());
      EXPECT_TRUE(him.contains(c)) << "frame " << f << ": reported at (" << c.x << ", " << c.y << ")";
      on += him.contains(c);
    }
    std::printf("the man between two others from %.1f s: held on %d of 51 frames\n", from, on);
    EXPECT_GE(on, 46);
  }
}

}  // namespace

