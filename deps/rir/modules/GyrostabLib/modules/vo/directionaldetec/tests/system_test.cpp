// The direction detection system: construction from offset texts, the
// lookups and angles over recorded histories, and the history buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "gyrostab/vo/AutoDirectionSystem.h"

namespace cor::autodirection {
namespace {

// Version-2 lens tokens: radius, centre, angles, translation, c0..c3, width,
// height, lens type.
std::string Lens(double cx, int width, double a1, double a2, double a3) {
  char buf[200];
  std::snprintf(buf, sizeof buf, "_30_%.1f_32_%.1f_%.1f_%.1f_0_0_0_1_0_0_0_%d_64_0", cx, a1, a2, a3, width);
  return buf;
}
// The last token carries the version in its upper 16 bits: 2 << 16 gives "_131072".
const std::string kVersion = "_" + std::to_string(2 << 16);
const std::string kOneLens = "1" + Lens(32, 64, 1, 2, 3) + kVersion;
// Both lenses share one 128-pixel-wide picture, so each names the full width while the centres 32
// and 96 lie in the middle of the two 64-pixel halves.
const std::string kTwoLenses = "2" + Lens(32, 128, 1, 2, 3) + Lens(96, 128, -1, 4, 2) + kVersion;

Eigen::Quaterniond LensRotation(double a1, double a2, double a3) {
  const double k = M_PI / 180.0;
  // These rotations do not commute, so the order Y, Z, X must match the one the system uses. The
  // offset's second angle gets 90 degrees added before it turns about y.
  return Eigen::AngleAxisd((a2 + 90) * k, Eigen::Vector3d::UnitY()) * Eigen::AngleAxisd(a1 * k, Eigen::Vector3d::UnitZ()) *
         Eigen::AngleAxisd(a3 * k, Eigen::Vector3d::UnitX());
}

bool SameRotation(const Eigen::Quaterniond& a, const Eigen::Quaterniond& b) {
  // A quaternion and its negative describe the same rotation, hence the inner absolute value. For
  // unit quaternions the dot product is the cosine of half the angle between them, so 1e-12 admits
  // a difference of about 2.8e-6 radians.
  return std::abs(std::abs(a.dot(b)) - 1.0) < 1e-12;
}

TEST(DirectionSystem, MountRotationsFromTheOffset) {
  System one(kOneLens, 64, 64);
  ASSERT_TRUE(one.detector);
  EXPECT_TRUE(SameRotation(one.detector->mountRotation, LensRotation(1, 2, 3)));
  EXPECT_TRUE(SameRotation(one.detector->relativeRotation, Eigen::Quaterniond::Identity()));
  EXPECT_FALSE(one.detector->secondCamera);

  System two(kTwoLenses, 64, 64);
  ASSERT_TRUE(two.detector && two.detector->secondCamera);
  // Eigen's constructor takes w first, so this is a half turn about z. It stands on the right and
  // therefore acts before the lens rotation; the one-lens system above gets no such turn.
  const Eigen::Quaterniond first = LensRotation(1, 2, 3) * Eigen::Quaterniond(0, 0, 0, 1);
  EXPECT_TRUE(SameRotation(two.detector->mountRotation, first));
  // The inverse of the second mount followed by the first carries a vector from the second lens's
  // frame to the first's.
  EXPECT_TRUE(SameRotation(two.detector->relativeRotation, first * LensRotation(-1, 4, 2).conjugate()));
  // The camera has the 64-pixel size given to the constructor, not the 128 written in the offset.
  EXPECT_EQ(two.detector->firstCamera->imageWidth(), 64);
}

TEST(DirectionSystem, OffsetsWithoutUsableLenses) {
  // Two lenses named but a token missing: default records, no lens model.
  const std::string shortText = "2" + Lens(32, 128, 1, 2, 3) + "_1_2" + kVersion;
  try {
    System s(shortText, 64, 64);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "not implement type");
  }
  // Zero lenses, or a version token of 4 << 16, leave the system without a detector instead of
  // throwing. Processing then returns a zero direction and records nothing.
  for (const std::string& text : {std::string("0_") + std::to_string(2 << 16), "1" + Lens(32, 64, 0, 0, 0) + "_" +
                                                                                   std::to_string(4 << 16)}) {
    System s(text, 64, 64);
    EXPECT_FALSE(s.detector);
    EXPECT_EQ(s.processFrames({std::make_shared<Frame>(cv::Mat(), 1.0)}, Eigen::Quaterniond::Identity()),
              Eigen::Vector3d::Zero());
    EXPECT_TRUE(s.timestamps.empty());
  }
}

TEST(DirectionSystem, UnsupportedTrackType) {
  System s(kOneLens, 64, 64);
  s.trackType = 2;
  try {
    s.processFrames({std::make_shared<Frame>(cv::Mat(), 1.0)}, Eigen::Quaterniond::Identity());
    ADD_FAILURE() << "no exception";
  } catch (const cv::Exception& e) {
    EXPECT_EQ(e.code, cv::Error::StsBadArg);
    EXPECT_EQ(e.err, "Not supported track type");
    // The name is expected with its namespaces and class, which plain __func__ would not supply.
    EXPECT_EQ(e.func, "cor::autodirection::System::processFrames");
  }
  // The exception must leave before anything is recorded, so that the histories stay equal in
  // length.
  EXPECT_TRUE(s.timestamps.empty());
  EXPECT_TRUE(s.directions.empty());
}

TEST(DirectionSystem, StepsOnOneLensAndAfterClearing) {
  System s(kOneLens, 64, 64);
  cv::Mat img(64, 64, CV_8U);
  cv::randu(img, 0, 255);
  cv::GaussianBlur(img, img, cv::Size(0, 0), 1.5);
  // A third frame is ignored; a one-lens system works on the first.
  s.processFrames({std::make_shared<Frame>(img, 0.0), std::make_shared<Frame>(img, 0.0),
                   std::make_shared<Frame>(img, 0.0)},
                  Eigen::Quaterniond::Identity());
  EXPECT_EQ(s.detector->firstWindow.size(), 1u);
  EXPECT_FALSE(s.detector->firstWindow.back()->landmarkIds.empty());
  s.clearHistory();
  s.processFrames({std::make_shared<Frame>(img, 0.5)}, Eigen::Quaterniond::Identity());
  EXPECT_EQ(s.timestamps, std::vector<double>({0.5}));
  // Clearing empties the recorded histories but does not restart the detector's counter: one step
  // before it and one after make 2, while timestamps holds only 0.5.
  EXPECT_EQ(s.detector->frameCounter, 2);
}

TEST(DirectionSystem, DiagnosticImages) {
  System s(kOneLens, 64, 64);
  cv::Mat img(64, 64, CV_8U);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) img.at<uchar>(y, x) = static_cast<uchar>(2 * x + y);
  const auto frame = std::make_shared<Frame>(img, 0.0);
  cv::Mat equi;
  s.detector->renderEquirectangular(frame, equi);
  ASSERT_EQ(equi.size(), cv::Size(960, 480));
  // The top row looks along the optical axis; from the equator down nothing is set.
  for (int j = 0; j < 960; j += 37) EXPECT_NEAR(equi.at<uchar>(0, j), img.at<uchar>(32, 32), 1) << j;
  EXPECT_EQ(cv::countNonZero(equi.rowRange(240, 480)), 0);
  EXPECT_GT(cv::countNonZero(equi.rowRange(0, 240)), 0);

  frame->landmarkIds = {1};
  frame->keypoints = {{10, 10, 0}};
  // The bearing is stored under the landmark's id 1, not under its position 0 in the two lists.
  frame->worldBearings[1] = Eigen::Vector3d(0, 0, 1);
  cv::Mat pair;
  s.detector->drawTrackedMatches(frame, frame, s.detector->firstCamera, pair);
  EXPECT_EQ(pair.size(), cv::Size(128, 64));
  EXPECT_EQ(pair.type(), CV_8UC3);
}

System WithHistory(std::vector<double> t, std::vector<Eigen::Vector3d> d) {
  System s("0_0", 0, 0);
  s.timestamps = std::move(t);
  // This copy must come before the move on the next line, which empties d. Both histories start
  // out equal; a test that has to tell them apart overwrites one.
  s.axisDirections = d;
  s.directions = std::move(d);
  return s;
}

void ExpectNear(const Eigen::Vector3d& a, const Eigen::Vector3d& b) {
  EXPECT_LT((a - b).norm(), 1e-12) << a.transpose() << " vs " << b.transpose();
}

TEST(DirectionSystem, Lookups) {
  const double h = std::sqrt(0.5);
  const System s = WithHistory({0, 10}, {{1, 0, 0}, {0, 1, 0}});
  struct Case {
    double t;
    Eigen::Vector3d direction;
  };
  // Times before the first entry are extrapolated along the arc, times after the last are held.
  // The entries are 90 degrees and 10 seconds apart, so t = -5 turns 45 degrees backwards to (h,
  // -h, 0), whereas extending the straight line would give (1.5, -0.5, 0) before scaling. At t =
  // 25 the last entry comes back unchanged.
  const Case cases[] = {{5, {h, h, 0}}, {-5, {h, -h, 0}}, {0, {1, 0, 0}}, {10, {0, 1, 0}}, {25, {0, 1, 0}}};
  for (const Case& c : cases) ExpectNear(s.getDirectionAt(c.t, false), c.direction);
  // The axis lookup answers the second entry up to its time.
  ExpectNear(s.getAxisDirectionAt(-5, false), {0, 1, 0});
  ExpectNear(s.getAxisDirectionAt(5, false), {0, 1, 0});

  const System three = WithHistory({0, 1, 2}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  ExpectNear(three.getAxisDirectionAt(1.5, false), {0, h, h});
  // The flag zeroes z after the interpolation and does not rescale, so the result has length h
  // rather than 1.
  ExpectNear(three.getAxisDirectionAt(1.5, true), {0, h, 0});
  ExpectNear(three.getDirectionAt(0.5, false), {h, h, 0});

  // Nothing recorded, or too little for the axis: zero directions, identity rotations.
  const System none = WithHistory({}, {});
  EXPECT_EQ(none.getDirectionAt(1, false), Eigen::Vector3d::Zero());
  EXPECT_EQ(none.getDirectionRotationAt(1, false).coeffs(), Eigen::Quaterniond::Identity().coeffs());
  const System single = WithHistory({3}, {{0, 0, 1}});
  EXPECT_EQ(single.getDirectionAt(-10, false), Eigen::Vector3d(0, 0, 1));
  EXPECT_EQ(single.getAxisDirectionAt(3, false), Eigen::Vector3d::Zero());
  EXPECT_EQ(single.getAxisRotationAt(3, false).coeffs(), Eigen::Quaterniond::Identity().coeffs());
}

TEST(DirectionSystem, Angles) {
  const double pi = M_PI;
  struct Case {
    Eigen::Vector3d d;
    double turn, polar;
  };
  // The turn is 2 pi minus atan2(y, x) and is not wrapped: +y gives 1.5 pi, -y gives 2.5 pi. The
  // polar angle is measured from +z, and a zero vector counts as horizontal.
  const Case cases[] = {
      {{0, 0, 0}, 2 * pi, pi / 2},  {{1, 0, 0}, 2 * pi, pi / 2},   {{0, 1, 0}, 1.5 * pi, pi / 2},
      {{0, -1, 0}, 2.5 * pi, pi / 2}, {{0, 0, 1}, 2 * pi, 0},        {{0, 0, -1}, 2 * pi, pi},
  };
  for (const Case& c : cases) {
    const System s = WithHistory({0}, {c.d});
    const Eigen::Vector2d a = s.GetDirectionAngles(0, false);
    EXPECT_NEAR(a[0], c.turn, 1e-12) << c.d.transpose();
    EXPECT_NEAR(a[1], c.polar, 1e-12) << c.d.transpose();
    // With z dropped every case becomes horizontal, even straight up, which turns into the zero
    // vector and so gives pi / 2.
    EXPECT_NEAR(s.GetDirectionAngles(0, true)[1], pi / 2, 1e-12);
  }
  EXPECT_NEAR(WithHistory({}, {}).GetDirectionAngles(0, false)[0], 2 * pi, 0);
}

TEST(DirectionSystem, Rotations) {
  const System s = WithHistory({0, 1}, {{0.3, 0, 0.3}, {0.6, 0.8, 0}});
  EXPECT_EQ(s.getDirectionRotationAt(0, false).coeffs(), Eigen::Quaterniond::Identity().coeffs());
  const Eigen::Matrix3d m = s.getDirectionRotationAt(1, false).toRotationMatrix();
  // The rotation takes +x to the opposite of the recorded direction. The determinant of 1 below
  // rules out a mirrored basis.
  ExpectNear(m.col(0), {-0.6, -0.8, 0});
  EXPECT_NEAR(m.determinant(), 1.0, 1e-12);
}

TEST(DirectionSystem, HistoryBuffer) {
  System s = WithHistory({0.5, 1.5}, {{1, 0, 0}, {0, 1, 0}});
  s.axisDirections = {{0, 0, 1}, {0, 0, -1}};

  uint8_t dummy = 0;
  uint8_t* taken = &dummy;
  // A pointer that is not null is refused and left as it was, so callers must set it to null
  // first.
  EXPECT_EQ(s.serialize(&taken), 0);
  EXPECT_EQ(taken, &dummy);

  uint8_t* buffer = nullptr;
  // Each entry takes 56 bytes, a time and two vectors of three doubles, after a 16-byte header of
  // magic, total size and count: 56 * 2 + 16 = 128.
  ASSERT_EQ(s.serialize(&buffer), 56 * 2 + 16);
  int64_t magic;
  int32_t size, count;
  std::memcpy(&magic, buffer, 8);
  std::memcpy(&size, buffer + 8, 4);
  std::memcpy(&count, buffer + 12, 4);
  EXPECT_EQ(magic, 10001);
  EXPECT_EQ(size, 128);
  EXPECT_EQ(count, 2);
  double axis[3];
  // The axis directions form the last block, behind 32 bytes per entry of times and directions.
  // Offset 16 + 64 + 24 = 104 skips the first axis and reads the second, ending exactly at 128.
  std::memcpy(axis, buffer + 16 + 32 * 2 + 24, 24);
  EXPECT_EQ(Eigen::Vector3d(axis[0], axis[1], axis[2]), Eigen::Vector3d(0, 0, -1));
  EXPECT_EQ(System::serializedSize(&buffer), 128);

  System back = WithHistory({}, {});
  EXPECT_EQ(back.deserialize(&buffer), 128);
  EXPECT_EQ(back.timestamps, s.timestamps);
  EXPECT_EQ(back.directions, s.directions);
  EXPECT_EQ(back.axisDirections, s.axisDirections);
  EXPECT_FALSE(back.detector);  // a system without lenses stays without a detector

  // Refused: another magic, a negative count, a count that disagrees with the size.
  struct Bad {
    size_t offset;
    int64_t value;
    int bytes;
  };
  // With count 3 the size would have to be 184, and with size 16 the count would have to be 0. The
  // 4-byte cases copy the low half of value, which relies on little-endian order.
  for (const Bad& bad : {Bad{0, 10002, 8}, Bad{12, -1, 4}, Bad{12, 3, 4}, Bad{8, 16, 4}}) {
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(128));
    std::memcpy(copy, buffer, 128);
    std::memcpy(copy + bad.offset, &bad.value, bad.bytes);
    System target = WithHistory({9}, {{1, 0, 0}});
    EXPECT_EQ(target.deserialize(&copy), 0) << bad.offset << " " << bad.value;
    // A refused buffer leaves the existing history in place, which is why the target starts with
    // an entry.
    EXPECT_EQ(target.timestamps, std::vector<double>({9}));
    std::free(copy);
  }
  // The caller owns what serialize returns and releases it with std::free; deserialize only reads
  // it, so the same buffer served several calls above.
  std::free(buffer);

  uint8_t* empty = nullptr;
  // An empty history still yields a valid buffer, just the header with count 0.
  EXPECT_EQ(WithHistory({}, {}).serialize(&empty), 16);
  std::memcpy(&count, empty + 12, 4);
  EXPECT_EQ(count, 0);
  std::free(empty);
  uint8_t* null = nullptr;
  EXPECT_EQ(System::serializedSize(&null), 0);
  EXPECT_EQ(back.deserialize(&null), 0);
}

}  // namespace
}  // namespace cor::autodirection
