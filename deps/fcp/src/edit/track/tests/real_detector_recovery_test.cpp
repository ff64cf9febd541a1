// The subject tracker on the trained detector network the set-up installs:
// a 400 x 400 view onto darknet's data/person.jpg (Debian package darknet)
// shows the man standing in the field; then the view turns away (flat grey)
// and the box is lost; then the view comes back shifted, the man 100 pixels
// further right. The tracker's recovery re-detects him through the network
// and the box is on him again.
#include <gtest/gtest.h>

#include <filesystem>

#include <opencv2/imgcodecs.hpp>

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

}  // namespace
