// Steadix maps against a direct per-element evaluation, the quaternion
// routines against Eigen, and the service's platform table and refusals.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "steadix/steadix.h"
#include "steadix/steadixPro.h"
#include "steadix/steadix_cuda.h"
#include "steadix/steadix_opencl.h"
#include "steadix/steadix_vulkan.h"
#include "steadix_test_util.h"

namespace steadix {
namespace {

using Eigen::AngleAxisd;
using Eigen::Quaterniond;
using Eigen::Vector3d;

const float kStitcherRotation[9] = {-1, 0, 0, 0, -1, 0, 0, 0, 1};
const float kIdentityQ[4] = {0, 0, 0, 1};
const char kOffset[] =
    "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_1920_960_528";

Quatd Q(const Quaterniond& q) { return Quatd{q.x(), q.y(), q.z(), q.w()}; }
Quaterniond E(const Quatd& q) { return Quaterniond(q.w, q.x, q.y, q.z); }

TEST(SteadixQuaternionTest, ProductRotationAndSweepAgreeWithEigen) {
  const Quaterniond a(AngleAxisd(0.7, Vector3d(1, 2, 3).normalized()));
  const Quaterniond b(AngleAxisd(-1.9, Vector3d(-2, 0.5, 1).normalized()));
  EXPECT_TRUE(E(QuatMul(Q(a), Q(b))).isApprox(a * b, 1e-14));
  const double p[3] = {0.3, -1.2, 2.0};
  double r[3];
  QuatRotate(Q(a), p, r);
  EXPECT_TRUE(Vector3d(r[0], r[1], r[2]).isApprox(a * Vector3d(p[0], p[1], p[2]), 1e-14));
  // q and −q turn alike; (x, y, z, −w) undoes (x, y, z, w).
  double r2[3], back[3];
  QuatRotate(Quatd{-a.x(), -a.y(), -a.z(), -a.w()}, p, r2);
  QuatRotate(Quatd{a.x(), a.y(), a.z(), -a.w()}, r, back);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(r2[k], r[k], 1e-14);
    EXPECT_NEAR(back[k], p[k], 1e-14);
  }

  std::vector<Quatd> samples;
  for (int k = 0; k < kSweepSamples; ++k) samples.push_back(Q(Quaterniond(AngleAxisd(0.01 * k, Vector3d::UnitY()))));
  struct Case {
    double f, angle;
  };
  const Case cases[] = {{1.0, 0.5}, {1.01, 0.5}, {-0.1, 0.0}, {0.25, 0.125}, {0.0, 0.0}, {0.5, 0.25}};
  for (const Case& c : cases) {
    const Quaterniond q = E(SweepOrientation(samples.data(), c.f, 2.220446049250313e-16));
    EXPECT_NEAR(q.angularDistance(Quaterniond(AngleAxisd(c.angle, Vector3d::UnitY()))), 0, 1e-12) << c.f;
  }
  // The shorter arc: a negated neighbour changes nothing.
  samples[13] = Quatd{-samples[13].x, -samples[13].y, -samples[13].z, -samples[13].w};
  EXPECT_NEAR(E(SweepOrientation(samples.data(), 0.25, 2.220446049250313e-16))
                  .angularDistance(Quaterniond(AngleAxisd(0.125, Vector3d::UnitY()))), 0, 1e-12);
}

struct Rig {
  std::shared_ptr<SteadixRenderProImpl> service;
  std::vector<std::shared_ptr<FisheyeModel>> models;
};

Rig MakeRig(int cubeSize = 256) {
  Rig rig;
  ParseFisheyeModels(kOffset, rig.models);
  rig.models[1]->halfTurn = 1;
  rig.service = CreateRenderPro(2, kPlatformCpu);
  rig.service->InitLenses(rig.models, kStitcherRotation, cubeSize, 0.95f);
  return rig;
}

// Every element of lens `lens`'s map against the closed form: the direction
// turned by r_m_f0 gives the first lens position and, from its v (or u), the
// sensor time t' = t − s/2 + f·s; the element is the direction turned by
// (r_m_i·q(t'))·r_w_f0, projected through the polynomial. Only where the lens
// weight is 1 (θ well inside 180° − fov/2).
void ExpectMapMatchesClosedForm(const cv::Mat& map, const FisheyeImageModel& lens,
                                const std::function<Quaterniond(double)>& path, const Quaterniond& rmi,
                                const Quaterniond& rwf0, double t, double s, bool horizontal) {
  const Eigen::Matrix3d M = test::LensMatrix(lens, kStitcherRotation);
  const Quaterniond rmf0 = rmi * path(t) * rwf0;
  int checked = 0;
  double worst = 0;
  for (int i = 0; i < map.rows; ++i) {
    for (int j = 0; j < map.cols; ++j) {
      const Vector3d d = test::MapDirection(i, j, map.rows, map.cols);
      const test::LensPixel first = test::ProjectClosedForm(lens, M * (rmf0 * d));
      if (first.thetaDegrees > 72) continue;
      const double f = horizontal ? first.y / lens.height : first.x / lens.width;
      const Quaterniond row = rmi * path(t - s / 2 + f * s) * rwf0;
      const test::LensPixel p = test::ProjectClosedForm(lens, M * (row * d));
      if (p.thetaDegrees > 72) continue;
      const cv::Vec2f got = map.at<cv::Vec2f>(i, j);
      worst = std::max(worst, std::hypot(got[0] * lens.width - p.x, got[1] * lens.height - p.y));
      ++checked;
    }
  }
  EXPECT_GT(checked, map.total() / 4);
  EXPECT_LT(worst, 0.5);
}

TEST(SteadixMapTest, IdentityOrientationsWithoutSweep) {
  Rig rig = MakeRig();
  auto gyro = test::Planted({Quaterniond::Identity(), Quaterniond::Identity()}, {0.0, 10.0});
  rig.service->SetSharedResource(gyro);
  for (int lens = 0; lens < 2; ++lens) {
    cv::Mat map;
    rig.service->ComputeMaps(map, kIdentityQ, kIdentityQ, lens, 1.0, 0.0, true);
    ASSERT_EQ(map.type(), CV_32FC2);
    ASSERT_EQ(map.size(), cv::Size(256, 128));
    auto identity = [](double) { return Quaterniond::Identity(); };
    ExpectMapMatchesClosedForm(map, dynamic_cast<FisheyeImageModel&>(*rig.models[lens]), identity,
                               Quaterniond::Identity(), Quaterniond::Identity(), 1.0, 0.0, true);
    // Row 0 looks along +z for every column, the last row along −z.
    for (int j = 1; j < map.cols; ++j) {
      EXPECT_EQ(map.at<cv::Vec2f>(0, j), map.at<cv::Vec2f>(0, 0));
      EXPECT_EQ(map.at<cv::Vec2f>(127, j), map.at<cv::Vec2f>(127, 0));
    }
    // Without sweep both readout axes give the same map.
    cv::Mat vertical;
    rig.service->ComputeMaps(vertical, kIdentityQ, kIdentityQ, lens, 1.0, 0.0, false);
    EXPECT_EQ(cv::norm(map, vertical, cv::NORM_INF), 0.0);
  }
}

TEST(SteadixMapTest, ConstantRateWithSweep) {
  Rig rig = MakeRig();
  const Vector3d axis = Vector3d(0.3, -0.5, 0.8).normalized();
  const double rate = 2.0;  // rad/s
  auto path = [&](double t) { return Quaterniond(AngleAxisd(rate * t, axis)); };
  rig.service->SetSharedResource(test::PlantedPath(path, 0.0, 2.0, 0.001));
  const double t = 1.0, s = 0.05;
  // The stitcher's form: r_w_f0 = conj(r_m_i·q(t)), so rows turn by the motion
  // since mid-frame.
  const Quaterniond rmi(AngleAxisd(0.4, Vector3d(1, 1, 0).normalized()));
  const Quaterniond rwf0 = (rmi * path(t)).conjugate();
  const Quatf rmiF = test::ToQuatf(rmi), rwf0F = test::ToQuatf(rwf0);
  for (bool horizontal : {true, false}) {
    for (int lens = 0; lens < 2; ++lens) {
      SCOPED_TRACE(testing::Message() << "horizontal " << horizontal << " lens " << lens);
      cv::Mat map;
      rig.service->ComputeMaps(map, &rwf0F.x, &rmiF.x, lens, t, s, horizontal);
      ExpectMapMatchesClosedForm(map, dynamic_cast<FisheyeImageModel&>(*rig.models[lens]), path, rmi,
                                 rwf0, t, s, horizontal);
    }
  }
  // A map that is a region of a larger image is filled in place.
  cv::Mat big(100, 300, CV_32FC2, cv::Scalar(-7, -7));
  cv::Mat region = big(cv::Rect(20, 10, 256, 64));
  rig.service->ComputeMaps(region, &rwf0F.x, &rmiF.x, 1, t, s, true);
  cv::Mat alone(64, 256, CV_32FC2);
  rig.service->ComputeMaps(alone, &rwf0F.x, &rmiF.x, 1, t, s, true);
  EXPECT_EQ(cv::norm(region, alone, cv::NORM_INF), 0.0);
  cv::Mat rest = big.clone();
  rest(cv::Rect(20, 10, 256, 64)).setTo(cv::Scalar(-7, -7));
  EXPECT_EQ(cv::norm(rest, cv::Mat(100, 300, CV_32FC2, cv::Scalar(-7, -7)), cv::NORM_INF), 0.0);
  ExpectMapMatchesClosedForm(alone, dynamic_cast<FisheyeImageModel&>(*rig.models[1]), path, rmi, rwf0, t,
                             s, true);
}

// A renderer of one lens on a rig turning 3 radians a second about x, its
// orientations planted from t0 to t1 every dt: the stabiliser it reads.
std::shared_ptr<GyroStabilizer> TurningLens(SteadixRender& renderer, double t0, double t1, double dt) {
  const FisheyeImageModel lens(16, 480, 480, 480, 0, 0, 0, 960, 960);
  renderer.InitLens(lens, kStitcherRotation, 64, 0.95f);
  auto gyro = test::PlantedPath([](double t) { return Quaterniond(AngleAxisd(3.0 * t, Vector3d::UnitX())); }, t0,
                                t1, dt);
  renderer.SetSharedResource(gyro);
  return gyro;
}

TEST(SteadixMapTest, BandsAndThePoolAgreeWithOneSerialRun) {
  const std::vector<cor::RowBand> b128 = MapBands(128), b130 = MapBands(130), b3 = MapBands(3);
  EXPECT_EQ(b128, (std::vector<cor::RowBand>{{0, 32}, {32, 64}, {64, 96}, {96, 128}}));
  EXPECT_EQ(b130, (std::vector<cor::RowBand>{{0, 33}, {33, 66}, {66, 99}, {99, 130}}));
  EXPECT_EQ(b3, (std::vector<cor::RowBand>{{0, 1}, {1, 2}, {2, 3}, {3, 3}}));

  // The same map from the pool, many times, equals one run on this thread.
  SteadixRender renderer;
  const auto gyro = TurningLens(renderer, 0.0, 1.0, 0.01);
  const FramePreparation frame = PrepareFrame(*gyro, 130, 200, kIdentityQ, kIdentityQ, 0.5, 0.04);
  cv::Mat serial(130, 200, CV_32FC2);
  ComputeMapRows(frame, renderer.CubeMap(), serial, true, 0, 130);
  for (int run = 0; run < 20; ++run) {
    cv::Mat map(130, 200, CV_32FC2, cv::Scalar::all(5));
    renderer.ComputeMap(map, kIdentityQ, kIdentityQ, 0.5, 0.04, true);
    ASSERT_EQ(cv::norm(map, serial, cv::NORM_INF), 0.0) << run;
  }
}

// A frame without a sweep (a global shutter) is turned by its own
// orientation alone, which the stitcher hands back inverted: its map is the
// lens's plain map at any time, inside the gyro record or near its ends,
// where the record's motion is carried on, or beyond them, where it is held
// (the frame's orientation and its samples' looked up alike: a single lookup
// holds the end where a batch carries the motion on, and turned the map by
// the difference: up to a twenty-fourth of a second of the rig's turn).
TEST(SteadixMapTest, AFrameWithoutASweepIsThePlainMapAtAnyTimeAboutTheRecord) {
  SteadixRender renderer;
  const auto gyro = TurningLens(renderer, 0.5, 1.0, 0.005);
  const auto mapAt = [&](double t) {
    Quatf o = GetQuaternionAt(*gyro, t);
    o.w = -o.w;
    cv::Mat map(64, 128, CV_32FC2);
    renderer.ComputeMap(map, &o.x, kIdentityQ, t, 0.0, true);
    return map;
  };
  const cv::Mat inside = mapAt(0.75);
  for (double t : {0.4999, 0.49, 0.47, 1.0001, 1.02, 1.04, 0.0, 2.0}) {
    EXPECT_LT(cv::norm(mapAt(t), inside, cv::NORM_INF), 1e-5) << t;
  }
}

TEST(SteadixServiceTest, PlatformTable) {
  struct Case {
    int code;
    bool built;
  };
  // The GPU variants join with their back ends; the others are refused.
  const Case cases[] = {{1, true}, {0, cuda::DeviceAvailable()}, {2, false}, {3, true},
                        {4, true}, {5, false}, {-1, false}};
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    auto service = CreateRenderPro(2, c.code);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(service != nullptr, c.built) << c.code;
    if (c.built && c.code == kPlatformOpenCL2) {
      EXPECT_NE(dynamic_cast<SteadixRenderPro_OPENCL2*>(service.get()), nullptr);
      ASSERT_EQ(service->LensCount(), 2);
      EXPECT_NE(std::dynamic_pointer_cast<opencl2::SteadixRender>(service->Renderer(1)), nullptr);
    } else if (c.built && c.code == kPlatformCuda) {
      EXPECT_EQ(service->Platform(), kPlatformCuda);
    } else if (c.built && c.code == kPlatformVulkan) {
      EXPECT_NE(dynamic_cast<SteadixRenderPro_VULKAN*>(service.get()), nullptr);
      EXPECT_NE(std::dynamic_pointer_cast<vulkan::SteadixRender>(service->Renderer(1)), nullptr);
    } else if (c.built) {
      EXPECT_NE(dynamic_cast<SteadixRenderPro_CPU*>(service.get()), nullptr);
      ASSERT_EQ(service->LensCount(), 2);
      EXPECT_NE(std::dynamic_pointer_cast<SteadixRender>(service->Renderer(1)), nullptr);
    } else {
      EXPECT_NE(err.find("unsupport platform:" + std::to_string(c.code)), std::string::npos) << err;
      EXPECT_NE(err.find(" E "), std::string::npos) << err;
    }
  }
}

TEST(SteadixServiceTest, MapSizesAndStabiliserSharing) {
  Rig rig = MakeRig(32);
  cv::Mat untouched(8, 16, CV_32FC2, cv::Scalar(3, 4)), empty;
  // Without a stabiliser nothing is written.
  rig.service->ComputeMaps(untouched, kIdentityQ, kIdentityQ, 0, 0.0, 0.0, true);
  rig.service->ComputeMaps(empty, kIdentityQ, kIdentityQ, 0, 0.0, 0.0, true);
  EXPECT_EQ(cv::norm(untouched, cv::Mat(8, 16, CV_32FC2, cv::Scalar(3, 4)), cv::NORM_INF), 0.0);
  EXPECT_TRUE(empty.empty());
  cv::Mat lensImage(64, 64, CV_8UC3, cv::Scalar::all(50)), picture(32, 64, CV_8UC3, cv::Scalar::all(1));
  rig.service->Renderer(0)->ComputeMapAndRemap(lensImage, kIdentityQ, kIdentityQ, picture, 0.0, 0.0, true);
  EXPECT_EQ(cv::norm(picture, cv::Mat(32, 64, CV_8UC3, cv::Scalar::all(1)), cv::NORM_INF), 0.0);

  auto first = test::Planted({Quaterniond::Identity()}, {0.0});
  auto second = test::Planted({Quaterniond::Identity()}, {0.0});
  rig.service->SetSharedResource(first);
  rig.service->SetSharedResource(second);
  EXPECT_EQ(first.use_count(), 1);
  EXPECT_EQ(second.use_count(), 3);
  EXPECT_EQ(rig.service->Renderer(0)->SharedResource(), second);

  rig.service->ComputeMaps(empty, kIdentityQ, kIdentityQ, 0, 0.0, 0.0, true);
  EXPECT_EQ(empty.size(), cv::Size(256, 128));
  cv::Mat wide(64, 512, CV_32FC2, cv::Scalar::all(-1));
  rig.service->ComputeMaps(wide, kIdentityQ, kIdentityQ, 0, 0.0, 0.0, true);
  EXPECT_EQ(wide.size(), cv::Size(512, 64));
  double lo, hi;
  cv::minMaxLoc(wide.reshape(1), &lo, &hi);
  EXPECT_GE(lo, 0.0);
  EXPECT_LE(hi, 1.0);

  // Map and remap: always through a 128 × 256 map.
  cv::Mat src(960, 960, CV_8UC3, cv::Scalar(10, 20, 30)), dst(300, 500, CV_8UC3, cv::Scalar::all(1));
  rig.service->Renderer(0)->ComputeMapAndRemap(src, kIdentityQ, kIdentityQ, dst, 0.0, 0.0, true);
  EXPECT_EQ(dst.size(), cv::Size(500, 300));
  EXPECT_EQ(dst.at<cv::Vec3b>(150, 250), cv::Vec3b(10, 20, 30));
  cv::Mat made;
  rig.service->Renderer(0)->ComputeMapAndRemap(src, kIdentityQ, kIdentityQ, made, 0.0, 0.0, true);
  EXPECT_EQ(made.size(), cv::Size(256, 128));
}

TEST(SteadixServiceTest, RefusalsWriteAVerboseLineAndNothingElse) {
  Rig rig = MakeRig(32);
  rig.service->SetSharedResource(test::Planted({Quaterniond::Identity()}, {0.0}));
  const cv::Mat sentinel(8, 16, CV_32FC2, cv::Scalar(3, 4));
  struct Case {
    const char* what;
    std::function<void(cv::Mat&)> call;
  };
  std::vector<cv::Mat> one{sentinel.clone()};
  const Case cases[] = {
      {"lens index 2", [&](cv::Mat& m) { rig.service->ComputeMaps(m, kIdentityQ, kIdentityQ, 2, 0, 0, true); }},
      {"lens index -1", [&](cv::Mat& m) { rig.service->ComputeMaps(m, kIdentityQ, kIdentityQ, -1, 0, 0, true); }},
      {"one map for two lenses", [&](cv::Mat& m) {
         rig.service->ComputeAllMaps(one, kIdentityQ, kIdentityQ, 0, 0, true);
         m = one[0];
       }},
      {"map of one row", [&](cv::Mat& m) {
         cv::Mat row(1, 16, CV_32FC2, cv::Scalar(3, 4));
         rig.service->ComputeMaps(row, kIdentityQ, kIdentityQ, 0, 0, 0, true);
         m = cv::repeat(row, 8, 1);
       }},
      {"map of another type", [&](cv::Mat& m) {
         cv::Mat bytes(8, 16, CV_8UC2, cv::Scalar(3, 4));
         rig.service->ComputeMaps(bytes, kIdentityQ, kIdentityQ, 0, 0, 0, true);
         bytes.convertTo(m, CV_32FC2);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cv::Mat m = sentinel.clone();
    testing::internal::CaptureStdout();
    c.call(m);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" V "), std::string::npos) << out;
    EXPECT_EQ(cv::norm(m, sentinel, cv::NORM_INF), 0.0);
  }

  // Too few models, a text that parses into none included: no lens changes.
  for (const std::string& offset : {std::string("garbage"), std::string("1_480_480_480_0_0_0_960_960_528")}) {
    Rig fresh;
    fresh.service = CreateRenderPro(2, kPlatformCpu);
    testing::internal::CaptureStdout();
    fresh.service->InitLenses(offset, kStitcherRotation, 16, 0.95f);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(" V "), std::string::npos);
    auto cpu = std::dynamic_pointer_cast<SteadixRender>(fresh.service->Renderer(0));
    EXPECT_EQ(cpu->CubeMap().Size(), 256);  // never initialised
    EXPECT_EQ(cv::norm(cpu->CubeMap().Stacked(), cv::NORM_INF), 0.0);
  }
  // Three models for two lenses: the first two.
  std::vector<std::shared_ptr<FisheyeModel>> three = rig.models;
  three.push_back(rig.models[0]);
  rig.service->InitLenses(three, kStitcherRotation, 16, 0.95f);
  EXPECT_EQ(std::dynamic_pointer_cast<SteadixRender>(rig.service->Renderer(1))->CubeMap().Size(), 16);
}

TEST(SteadixServiceTest, StabiliserWithoutOrientationsUsesTheMidOrientation) {
  Rig rig = MakeRig(64);
  rig.service->SetSharedResource(std::make_shared<GyroStabilizer>(-1, 6, 1));
  cv::Mat none;
  rig.service->ComputeMaps(none, kIdentityQ, kIdentityQ, 0, 0.3, 0.05, true);
  rig.service->SetSharedResource(test::Planted({Quaterniond::Identity(), Quaterniond::Identity()}, {0.0, 1.0}));
  cv::Mat identity;
  rig.service->ComputeMaps(identity, kIdentityQ, kIdentityQ, 0, 0.3, 0.05, true);
  ASSERT_FALSE(none.empty());
  EXPECT_EQ(cv::norm(none, identity, cv::NORM_INF), 0.0);
  EXPECT_GT(cv::norm(identity, cv::NORM_INF), 0.0);
}

}  // namespace
}  // namespace steadix
