// The subject tracker on the trained detector network the set-up installs:
// a 400 x 400 view onto darknet's data/person.jpg (Debian package darknet)
// shows the man standing in the field; then the view turns away (flat grey)
// and the box is lost; then the view comes back shifted, the man 100 pixels
// further right. The tracker's recovery re-detects him through the network
// and the box is on him again. And on street footage (opencv-doc's
// vtest.avi, its frames read by the test): a walker who passes behind a
// pole and the men standing there is never reported tracked on anyone
// else; he is found again after he comes out, and the tracker never gives
// up while people are in view.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "bva/geometry/box_geometry.h"
#include "bva_test_models.h"
#include "fcp/base_tracker.h"
#include "real_detector.h"

namespace {

constexpr float kDeg = float(CV_PI / 180);
constexpr int kFrames = 160;
constexpr int kGoneFrom = 40, kBackFrom = 80;
constexpr double kFloor = 0.6;

class SubjectTracker : public fcp::BaseTracker {
 public:
  int OnInit() override { return 0; }
  void OnTraced(double) override {}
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
    t.Trace(f / 30.0, View(photo, f));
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

TEST(SubjectTrackerOnStreetFootage, TheWalkerIsNeverReportedOnAnotherPersonAfterThePole) {
  ASSERT_TRUE(std::filesystem::exists(bva::testing::RealDetectorModel())) << bva::testing::RealDetectorMissing();
  cv::VideoCapture clip(bva::testing::kStreetClip, cv::CAP_FFMPEG);
  ASSERT_TRUE(clip.isOpened()) << "the package " << bva::testing::kStreetPackage << " is not installed";
  std::vector<cv::Mat> frames;
  cv::Mat frame;
  while (int(frames.size()) < 80 && clip.read(frame)) frames.push_back(frame.clone());
  ASSERT_EQ(frames.size(), 80u);
  fcp::BaseTracker::TrackerParam p;
  p.detectModelPath = bva::testing::RealDetectorModel();
  p.reidModelPath = bva::testing::ModelPath("missing_reid.mnn");  // none ships
  p.minFov = 35 * kDeg;
  p.maxFov = 150 * kDeg;
  p.initFov = 60 * kDeg;
  p.viewWidth = frames[0].cols;
  p.viewHeight = frames[0].rows;
  const cv::Rect2d start = bva::testing::StreetWalkerAt(0);
  p.centerX = (start.x + start.width / 2) / p.viewWidth;
  p.centerY = (start.y + start.height / 2) / p.viewHeight;
  p.widthRatio = start.width / p.viewWidth;
  p.heightRatio = start.height / p.viewHeight;
  SubjectTracker t;
  ASSERT_EQ(t.Init(p), 0);
  int trackedAfter = 0, heldBefore = 0;
  for (int f = 0; f < int(frames.size()); ++f) {
    ASSERT_TRUE(t.Trace(f / 10.0, frames[size_t(f)])) << "gave up at frame " << f << ": " << t.GetFailure();
    if (f == 0) {
      ASSERT_EQ(t.GetLabel(), "person");
    }
    if (t.GetLastResult() != 0) continue;
    const cv::Rect2d& b = t.GetRect();
    const cv::Point2d centre(b.x + b.width / 2, b.y + b.height / 2);
    const cv::Rect2d walker = bva::testing::StreetWalkerAt(f);
    // Tracked means on the walker: the box's centre within half his width
    // of his box.
    const cv::Rect2d around(walker.x - walker.width / 2, walker.y, 2 * walker.width, walker.height);
    if (f < 20) heldBefore += around.contains(centre);
    if (f < bva::testing::kStreetWalkerHiddenFrom) continue;
    EXPECT_TRUE(around.contains(centre)) << "frame " << f << ": tracked at (" << centre.x << ", " << centre.y
                                         << "), the walker is at " << walker;
    trackedAfter += 1;
  }
  EXPECT_EQ(heldBefore, 20);
  // Found again after he came out from behind them.
  EXPECT_GE(trackedAfter, 5);
  std::printf("the walker: tracked on %d of the %d frames after the pole\n", trackedAfter,
              int(frames.size()) - bva::testing::kStreetWalkerHiddenFrom);
}

}  // namespace
