// SURF detector and descriptor: geometry of known blobs, invariance to an
// exact 90-degree turn, recovery of a known homography by matching, and the
// contract of cv::Feature2D (detect / compute / detectAndCompute, checks).
#include "features2d/surf.hpp"
#include "textured_image.hpp"

#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace {

using cv::cor::features2d::SURF;
using surf_fixture::texturedImage;

// Shared settings: threshold 100, four octaves, three layers, 64-column descriptors and estimated
// orientation. Several tests depend on these numbers, for instance on 64 columns or on responses
// above 100, so a change here reaches them too.
cv::Ptr<SURF> calibrationSurf() { return SURF::create(100.0, 4, 3, false, false); }

// Sums in double so that rounding over up to 128 float entries stays well under the 1e-5 tolerance
// of the unit length check.
double norm2(const float* v, int n) {
  double q = 0;
  for (int i = 0; i < n; ++i) q += double(v[i]) * v[i];
  return std::sqrt(q);
}

// Smallest angle between two directions in degrees, from 0 to 180. fmod keeps the sign of its
// first argument, so the difference lies between -360 and 360 and one fold either way is enough.
// Inputs may exceed 360: for 5 and 364 the difference is -359, which folds to 1.
double angleDiff(double a, double b) {
  double d = std::fmod(a - b, 360.0);
  if (d < -180) d += 360;
  if (d > 180) d -= 360;
  return std::abs(d);
}

TEST(SurfTest, GaussianBlobsAreFoundAtTheirCentresWithSizeProportionalToSigma) {
  const double sigmas[] = {2.5, 3.5, 5.0, 7.0, 10.0, 14.0};
  std::vector<float> sizes;
  for (double sigma : sigmas) {
    // A centre off the pixel grid, so the position has to be found for a blob that peaks on no
    // pixel.
    const cv::Point2d c(160.3, 150.7);
    cv::Mat img(320, 300, CV_8U);
    for (int y = 0; y < img.rows; ++y)
      for (int x = 0; x < img.cols; ++x) {
        // Brightness runs from a background of 30 to a peak of 230, so saturate_cast only rounds
        // and never clips the Gaussian.
        const double r2 = (x - c.x) * (x - c.x) + (y - c.y) * (y - c.y);
        img.at<uchar>(y, x) =
            cv::saturate_cast<uchar>(30 + 200 * std::exp(-r2 / (2 * sigma * sigma)));
      }
    std::vector<cv::KeyPoint> kps;
    calibrationSurf()->detect(img, kps);
    // This has to stop the test, because front() on an empty vector is undefined.
    ASSERT_FALSE(kps.empty()) << "sigma " << sigma;
    // The strongest keypoint is the blob itself, a bright blob (negative trace).
    const cv::KeyPoint& kp = kps.front();
    EXPECT_LT(cv::norm(cv::Point2d(kp.pt) - c), 1.0) << "sigma " << sigma << " at " << kp.pt;
    EXPECT_EQ(kp.class_id, -1);
    EXPECT_GT(kp.response, 100.f);
    sizes.push_back(kp.size);
  }
  for (size_t i = 0; i < sizes.size(); ++i) {
    // The ratio of size to sigma may differ by at most 20 percent from that of the first blob,
    // which fixes proportionality without fixing the factor itself.
    EXPECT_NEAR(sizes[i] / sigmas[i], sizes[0] / sigmas[0], 0.2 * sizes[0] / sigmas[0])
        << "sigma " << sigmas[i] << " size " << sizes[i];
    // The ratio check alone would let neighbours tie: sigmas 5 and 7 differ by a factor of 1.4,
    // while ratios of 1.2 and 0.8 times the reference differ by 1.5. Strict growth rules that out.
    if (i) {
      EXPECT_GT(sizes[i], sizes[i - 1]);
    }
  }
}

TEST(SurfTest, FlatImagesSmallImagesAndEmptyMasksGiveNoKeypoints) {
  const cv::Mat textured = texturedImage({200, 160}, 1);
  const struct {
    const char* name;
    cv::Mat img, mask;
  } cases[] = {
      {"flat", cv::Mat(200, 200, CV_8U, cv::Scalar(128)), cv::Mat()},
      {"22 rows", textured.rowRange(0, 22), cv::Mat()},
      {"zero mask", textured, cv::Mat::zeros(textured.size(), CV_8U)},
  };
  for (const auto& c : cases) {
    // Keypoints and descriptors of an earlier call are replaced.
    std::vector<cv::KeyPoint> kps(3, cv::KeyPoint(5, 5, 20));
    // Starts with three rows of ones, so a call that returned early without touching the output
    // would be noticed. The result must have no rows yet still carry 64 columns and the float
    // type, which lets callers append or match without a special case.
    cv::Mat desc(3, 64, CV_32F, cv::Scalar(1));
    calibrationSurf()->detectAndCompute(c.img, c.mask, kps, desc);
    EXPECT_TRUE(kps.empty()) << c.name;
    EXPECT_EQ(desc.rows, 0) << c.name;
    EXPECT_EQ(desc.cols, 64) << c.name;
    EXPECT_EQ(desc.type(), CV_32F) << c.name;
  }
}

TEST(SurfTest, FullMaskGivesTheKeypointsOfNoMask) {
  const cv::Mat img = texturedImage({320, 240}, 2);
  auto surf = calibrationSurf();
  std::vector<cv::KeyPoint> none;
  surf->detect(img, none);
  ASSERT_GT(none.size(), 50u);
  // Any non-zero mask value means "inside". Using 1 as well as 255 shows that the result does not
  // scale with the value.
  for (int level : {1, 255}) {
    std::vector<cv::KeyPoint> masked;
    surf->detect(img, masked, cv::Mat(img.size(), CV_8U, cv::Scalar(level)));
    ASSERT_EQ(masked.size(), none.size()) << level;
    for (size_t i = 0; i < none.size(); ++i) {
      EXPECT_EQ(masked[i].pt, none[i].pt);
      EXPECT_EQ(masked[i].size, none[i].size);
      EXPECT_EQ(masked[i].response, none[i].response);
    }
  }
  // A half mask keeps only keypoints whose filter window lies mostly inside.
  cv::Mat half = cv::Mat::zeros(img.size(), CV_8U);
  half.colRange(0, img.cols / 2).setTo(7);
  std::vector<cv::KeyPoint> left;
  surf->detect(img, left, half);
  EXPECT_GT(left.size(), 10u);
  EXPECT_LT(left.size(), none.size());
  // The centre may cross the border by less than half the keypoint size: with the border at column
  // 160 and a size of 20, x must stay below 170.
  for (const auto& kp : left) EXPECT_LT(kp.pt.x, img.cols / 2 + kp.size / 2);
}

TEST(SurfTest, QuarterTurnMapsKeypointsAndTurnsAngles) {
  const cv::Mat img = texturedImage({256, 256}, 3);
  cv::Mat turned;
  cv::rotate(img, turned, cv::ROTATE_90_CLOCKWISE);  // (x, y) -> (H - 1 - y, x)
  auto surf = calibrationSurf();
  std::vector<cv::KeyPoint> a, b;
  surf->detect(img, a);
  surf->detect(turned, b);
  ASSERT_GT(a.size(), 100u);
  a.resize(150);

  int matched = 0, turnedBy90 = 0;
  for (const auto& kp : a) {
    // With 256 rows, a keypoint at (10, 20) must turn up at (235, 10). The -1 is there because
    // pixel centres run from 0 to 255.
    const cv::Point2f mapped(img.rows - 1 - kp.pt.y, kp.pt.x);
    const cv::KeyPoint* best = nullptr;
    // Sizes are compared exactly because a quarter turn does not resample. The position gets a
    // tolerance of 0.05 pixel for rounding in the sub-pixel refinement.
    for (const auto& q : b)
      if (cv::norm(q.pt - mapped) < 0.05 && q.size == kp.size) best = &q;
    if (!best) continue;
    ++matched;
    // Image angles run clockwise as displayed, so a clockwise turn adds 90.
    if (angleDiff(best->angle, kp.angle + 90) < 3) ++turnedBy90;
  }
  EXPECT_EQ(matched, 150);
  EXPECT_EQ(turnedBy90, matched);
}

TEST(SurfTest, DescriptorShapeNormAndUprightAngles) {
  const cv::Mat img = texturedImage({320, 240}, 4);
  for (bool extended : {false, true})
    for (bool upright : {false, true}) {
      auto surf = SURF::create(100.0, 4, 3, extended, upright);
      EXPECT_EQ(surf->descriptorSize(), extended ? 128 : 64);
      EXPECT_EQ(surf->descriptorType(), CV_32F);
      EXPECT_EQ(surf->defaultNorm(), cv::NORM_L2);
      std::vector<cv::KeyPoint> kps;
      cv::Mat desc;
      surf->detectAndCompute(img, cv::noArray(), kps, desc);
      ASSERT_GT(kps.size(), 50u);
      ASSERT_EQ(desc.rows, int(kps.size()));
      ASSERT_EQ(desc.cols, surf->descriptorSize());
      ASSERT_EQ(desc.type(), CV_32F);
      for (int i = 0; i < desc.rows; ++i) {
        ASSERT_NEAR(norm2(desc.ptr<float>(i), desc.cols), 1.0, 1e-5);
        // Upright mode reports a constant direction instead of estimating one. Angles run
        // clockwise from the x axis, so 270 points to the top of the image.
        if (upright)
          ASSERT_EQ(kps[i].angle, 270.f);
        else
          ASSERT_TRUE(kps[i].angle >= 0 && kps[i].angle < 360);
      }
    }
  EXPECT_EQ(SURF::create()->getDefaultName(), cv::Feature2D().getDefaultName());

  // A uniform patch gives a zero descriptor.
  cv::Mat flatLeft = img.clone();
  // The keypoint at (80, 120) with size 20 sits in the middle of the flat left part, far from the
  // textured edge at column 160.
  flatLeft.colRange(0, 160).setTo(90);
  std::vector<cv::KeyPoint> kps = {cv::KeyPoint(80, 120, 20)};
  cv::Mat desc;
  for (bool upright : {false, true}) {
    SURF::create(100.0, 4, 3, false, upright)->compute(flatLeft, kps, desc);
    // A patch without gradients still keeps its keypoint. Its descriptor has length zero and
    // cannot be scaled to unit length, so the row has to remain all zeros.
    ASSERT_EQ(kps.size(), 1u);
    EXPECT_EQ(cv::countNonZero(desc), 0);
  }
}

TEST(SurfTest, MatchingRecoversAKnownHomography) {
  const cv::Mat img = texturedImage({640, 480}, 5);
  const cv::Point2f centre(320, 240);
  // The 2x3 rotation and scaling fills the top two rows and the identity supplies the last row 0 0
  // 1. The type must be CV_64F like the source, otherwise copyTo would allocate a new matrix and
  // leave H unchanged.
  cv::Mat H = cv::Mat::eye(3, 3, CV_64F);
  cv::getRotationMatrix2D(centre, 30, 1.3).copyTo(H.rowRange(0, 2));
  // The canvas holds the whole warped image, so its corners lie among matches.
  const std::vector<cv::Point2f> corners = {{0, 0}, {639, 0}, {639, 479}, {0, 479}};
  std::vector<cv::Point2f> truth;
  cv::perspectiveTransform(corners, truth, H);
  const cv::Rect2f box = cv::boundingRect(truth);
  // Moves the top left of the bounding box to the origin. Because the last row is 0 0 1, a shift
  // only changes the third column.
  H.at<double>(0, 2) -= box.x;
  H.at<double>(1, 2) -= box.y;
  // The corners are mapped again because the first result predates the shift, while matches are
  // measured on the shifted canvas.
  cv::perspectiveTransform(corners, truth, H);
  cv::Mat warped;
  cv::warpPerspective(img, warped, H, cv::Size(cvCeil(box.width), cvCeil(box.height)));

  for (bool extended : {false, true}) {
    auto surf = SURF::create(100.0, 4, 3, extended, false);
    std::vector<cv::KeyPoint> ka, kb;
    cv::Mat da, db;
    surf->detectAndCompute(img, cv::noArray(), ka, da);
    surf->detectAndCompute(warped, cv::noArray(), kb, db);
    std::vector<std::vector<cv::DMatch>> knn;
    cv::BFMatcher(cv::NORM_L2).knnMatch(da, db, knn, 2);
    std::vector<cv::Point2f> pa, pb;
    // Keeps a match only if it is clearly better than the runner-up: distances 0.30 and 0.50 pass
    // since 0.30 is below 0.35, whereas 0.30 and 0.40 fail against 0.28.
    for (const auto& m : knn)
      if (m.size() == 2 && m[0].distance < 0.7f * m[1].distance) {
        // Descriptor row i belongs to keypoint i, so match indices lead straight to positions. The
        // query side is the original image and the train side the warped one.
        pa.push_back(ka[m[0].queryIdx].pt);
        pb.push_back(kb[m[0].trainIdx].pt);
      }
    ASSERT_GT(pa.size(), 40u) << "extended " << extended;
    const cv::Mat found = cv::findHomography(pa, pb, cv::RANSAC, 3.0);
    ASSERT_FALSE(found.empty());
    std::vector<cv::Point2f> estimate;
    // Mapped corners are compared rather than matrix entries, whose units differ. Corners are also
    // where a small error in the estimate shows most.
    cv::perspectiveTransform(corners, estimate, found);
    for (size_t i = 0; i < corners.size(); ++i)
      EXPECT_LT(cv::norm(truth[i] - estimate[i]), 2.0)
          << "extended " << extended << " corner " << i;
  }
}

TEST(SurfTest, ComputeOnDetectedKeypointsMatchesDetectAndCompute) {
  const cv::Mat img = texturedImage({320, 240}, 6);
  auto surf = calibrationSurf();
  std::vector<cv::KeyPoint> all;
  cv::Mat allDesc;
  surf->detectAndCompute(img, cv::noArray(), all, allDesc);
  std::vector<cv::KeyPoint> detected;
  surf->detect(img, detected);
  ASSERT_EQ(detected.size(), all.size());
  cv::Mat computed;
  surf->compute(img, detected, computed);
  ASSERT_EQ(detected.size(), all.size());
  // The infinity norm of the difference is its largest absolute entry, so zero demands equal
  // values everywhere, not merely close ones.
  EXPECT_EQ(cv::norm(computed, allDesc, cv::NORM_INF), 0.0);
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(detected[i].angle, all[i].angle);

  // The same rows through a std::vector<float> output.
  std::vector<float> flat;
  surf->detectAndCompute(img, cv::noArray(), all, flat);
  ASSERT_EQ(flat.size(), all.size() * 64);
  // The vector holds the rows end to end, and reshape views it as one row of 64 values per
  // keypoint without copying.
  EXPECT_EQ(cv::norm(cv::Mat(flat).reshape(1, int(all.size())), allDesc, cv::NORM_INF), 0.0);

  // Keypoints that cannot be sampled (too large for the image, too small for
  // the wavelets, or with every orientation sample off the image) leave with
  // their rows; the others keep position and size and get their own rows.
  std::vector<cv::KeyPoint> provided = {all[0],
                                        cv::KeyPoint(160, 120, 500),
                                        all[1],
                                        cv::KeyPoint(100, 100, 0.5f),
                                        cv::KeyPoint(-300, -300, 20),
                                        all[2]};
  // Clearing the angles shows that compute estimates them itself: they must come back equal to the
  // detected ones.
  for (auto& kp : provided) kp.angle = -1;
  // Nine stale rows, more than the six keypoints passed in, so the output has to shrink to the
  // three that survive.
  cv::Mat rows(9, 64, CV_32F, cv::Scalar(3));
  surf->compute(img, provided, rows);
  ASSERT_EQ(provided.size(), 3u);
  ASSERT_EQ(rows.rows, 3);
  // Survivors keep their order: the entry passed in at index 2 ends at index 1 and must carry the
  // descriptor of all[1].
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(provided[i].pt, all[i].pt);
    EXPECT_EQ(provided[i].size, all[i].size);
    EXPECT_EQ(provided[i].angle, all[i].angle);
    EXPECT_EQ(cv::norm(rows.row(i), allDesc.row(i), cv::NORM_INF), 0.0) << i;
  }
}

TEST(SurfTest, InputChecksRaiseAssertions) {
  const cv::Mat grey = texturedImage({64, 64}, 7);
  cv::Mat grey16, twoChannel, bgra;
  grey.convertTo(grey16, CV_16U);
  cv::merge(std::vector<cv::Mat>{grey, grey}, twoChannel);
  cv::cvtColor(grey, bgra, cv::COLOR_GRAY2BGRA);
  // The expected texts are the literal expressions inside the assertions, so renaming a variable
  // or reformatting a condition in the detector requires the same edit here.
  const std::string imageCheck =
      "!_img.empty() && CV_MAT_DEPTH(imgtype) == CV_8U && (imgcn == 1 || imgcn == 3 || imgcn == 4)";
  const std::string maskCheck =
      "mask.empty() || (mask.type() == CV_8U && mask.size() == img.size())";
  const std::string detectName = "cv::cor::features2d::SURF_Impl::detectAndCompute";
  struct Case {
    const char* name;
    cv::Mat img, mask;
    bool provided, withDescriptors;
    double threshold;
    int octaves, layers;
    std::string text;
  };
  // Each case breaks a single condition and keeps the others valid, so the expected text does not
  // depend on the order of the checks.
  const Case cases[] = {
      {"empty image", cv::Mat(), cv::Mat(), false, true, 100, 4, 3, imageCheck},
      {"16-bit image", grey16, cv::Mat(), false, true, 100, 4, 3, imageCheck},
      {"2 channels", twoChannel, cv::Mat(), false, true, 100, 4, 3, imageCheck},
      {"provided without descriptors", grey, cv::Mat(), true, false, 100, 4, 3,
       "_descriptors.needed() || !useProvidedKeypoints"},
      {"mask size", grey, cv::Mat::ones(63, 64, CV_8U), false, true, 100, 4, 3, maskCheck},
      {"mask type", grey, cv::Mat::ones(64, 64, CV_16U), false, true, 100, 4, 3, maskCheck},
      {"negative threshold", grey, cv::Mat(), false, true, -1, 4, 3, "hessianThreshold >= 0"},
      {"zero octaves", grey, cv::Mat(), false, true, 100, 0, 3, "nOctaves > 0"},
      {"zero layers", grey, cv::Mat(), false, true, 100, 4, 0, "nOctaveLayers > 0"},
  };
  for (const Case& c : cases) {
    auto surf = SURF::create(c.threshold, c.octaves, c.layers, false, false);
    // Outputs start filled so that the size checks after the call can tell whether a rejected call
    // altered them.
    std::vector<cv::KeyPoint> kps(2, cv::KeyPoint(30, 30, 20));
    cv::Mat desc(2, 64, CV_32F, cv::Scalar(5));
    try {
      if (c.withDescriptors)
        surf->detectAndCompute(c.img, c.mask, kps, desc, c.provided);
      else
        surf->detectAndCompute(c.img, c.mask, kps, cv::noArray(), c.provided);
      // Reached only when nothing was thrown. It records the failure without leaving the loop, so
      // the remaining cases still run.
      ADD_FAILURE() << c.name << ": no exception";
    } catch (const cv::Exception& e) {
      EXPECT_EQ(e.code, cv::Error::StsAssert) << c.name;
      EXPECT_EQ(e.err, c.text) << c.name;
      EXPECT_EQ(e.func, detectName) << c.name;
      EXPECT_NE(e.file.find("features/surf/src/surf"), std::string::npos) << e.file;
    }
    // Nothing was written.
    EXPECT_EQ(kps.size(), 2u) << c.name;
    EXPECT_EQ(desc.rows, 2) << c.name;
  }
  // Colour images are turned grey.
  auto surf = calibrationSurf();
  // The colour image repeats the grey value in its three colour channels, so converting it back
  // yields the same grey and therefore the same positions.
  std::vector<cv::KeyPoint> kg, kc;
  surf->detect(grey, kg);
  surf->detect(bgra, kc);
  ASSERT_EQ(kc.size(), kg.size());
  for (size_t i = 0; i < kg.size(); ++i) EXPECT_EQ(kc[i].pt, kg[i].pt);
}

// The vector kernels (taken where the processor has them) and the plain loops
// (cv::setUseOptimized(false)) give the same keypoints and descriptors, bit
// for bit, on a view whose rows are not contiguous and which ends where its
// buffer ends.
TEST(SurfTest, VectorAndPlainPathsAgree) {
  const cv::Mat big = texturedImage({700, 520}, 8);
  // 39 + 661 = 700 and 11 + 509 = 520, so the view touches the right and bottom edges of its
  // buffer. Its odd width also leaves a remainder after loops that take pixels in groups: 661 is
  // 82 groups of 8 plus 5.
  const cv::Mat roi = big(cv::Rect(39, 11, 661, 509));
  cv::Mat mask = cv::Mat::zeros(roi.size(), CV_8U);
  cv::circle(mask, {330, 250}, 220, cv::Scalar(9), cv::FILLED);
  // The switch is global to OpenCV, so its earlier state is remembered for the tests that run
  // afterwards.
  const bool saved = cv::useOptimized();
  for (bool upright : {false, true})
    for (const cv::Mat& m : {cv::Mat(), mask}) {
      auto surf = SURF::create(100.0, 4, 3, true, upright);
      std::vector<cv::KeyPoint> k[2];
      cv::Mat d[2];
      for (int plain = 0; plain < 2; ++plain) {
        // Index 0 holds the optimised run and index 1 the plain one.
        cv::setUseOptimized(!plain);
        surf->detectAndCompute(roi, m, k[plain], d[plain]);
      }
      // Restored before the assertions, because a failing ASSERT returns from the test at once and
      // would otherwise leave the plain setting in force.
      cv::setUseOptimized(saved);
      // Guards against an empty comparison, which would pass without testing anything.
      ASSERT_GT(k[0].size(), 100u);
      ASSERT_EQ(k[0].size(), k[1].size());
      for (size_t i = 0; i < k[0].size(); ++i) {
        EXPECT_EQ(k[0][i].pt, k[1][i].pt);
        EXPECT_EQ(k[0][i].size, k[1][i].size);
        EXPECT_EQ(k[0][i].angle, k[1][i].angle);
        EXPECT_EQ(k[0][i].response, k[1][i].response);
      }
      EXPECT_EQ(cv::norm(d[0], d[1], cv::NORM_INF), 0.0);
    }
}

TEST(SurfTest, AccessorsStoreTheirValues) {
  auto surf = calibrationSurf();
  EXPECT_EQ(surf->getHessianThreshold(), 100.0);
  EXPECT_EQ(surf->getNOctaves(), 4);
  EXPECT_EQ(surf->getNOctaveLayers(), 3);
  EXPECT_FALSE(surf->getExtended());
  EXPECT_FALSE(surf->getUpright());
  // Setters store values without checking them. A threshold of -5 or zero octaves is only rejected
  // once detectAndCompute runs.
  surf->setHessianThreshold(-5);
  surf->setNOctaves(0);
  surf->setNOctaveLayers(7);
  surf->setExtended(true);
  surf->setUpright(true);
  EXPECT_EQ(surf->getHessianThreshold(), -5.0);
  EXPECT_EQ(surf->getNOctaves(), 0);
  EXPECT_EQ(surf->getNOctaveLayers(), 7);
  EXPECT_TRUE(surf->getExtended());
  EXPECT_TRUE(surf->getUpright());
  // The descriptor size follows the current extended flag, so it changes from 64 to 128 on the
  // existing object.
  EXPECT_EQ(surf->descriptorSize(), 128);
}

}  // namespace
