// The camera geometry interface over both models, and the factory.
#include <gtest/gtest.h>

#include <stdexcept>

#include "gyrostab/cameras/camera_geometry_factory.h"
#include "gyrostab/offset/lens_offset.h"
#include "numeric_jacobian.h"

namespace cor::cameras {
namespace {

using OmniGeometry = CameraGeometry<OmniProjection<RadialTangentialDistortion>, GlobalShutter, NoMask>;
using FisheyeGeometry = CameraGeometry<fisheye::PinholeProjection<PolynomialDistortion>, GlobalShutter, NoMask>;

// The projection list starts with xi, followed by fx, fy, cx, cy. Unequal focal lengths and an
// off-centre principal point let a mix-up of x and y show.
std::shared_ptr<CameraGeometryBase> Omni() {
  return CreateCameraGeometryByName("omni-radtan", {0.9, 810, 790, 640.3, 480.7},
                                    {-0.2, 0.13, 0.0005, 0.0005, 0.00001}, 1280, 960);
}
// The fisheye list has no xi, so it is one value shorter.
std::shared_ptr<CameraGeometryBase> Fisheye() {
  return CreateCameraGeometryByName("pinhole-poly", {600, 610, 960.5, 958.2}, {1.0, -0.001, 0.0005, 0.0005}, 1920,
                                    1920);
}

// Gives the message of a std::runtime_error, or an empty string when f returns normally. An
// exception of another type passes through and fails the test.
std::string Thrown(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST(CameraGeometry, FactoryKindsAndNames) {
  // The cast is null for a different geometry type, so this checks which class the factory chose.
  EXPECT_NE(std::dynamic_pointer_cast<OmniGeometry>(Omni()), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<FisheyeGeometry>(Fisheye()), nullptr);
  const std::vector<double> p = {600, 610, 960.5, 958.2}, d = {1.0, -0.001, 0.0005, 0.0005};
  Eigen::MatrixXd a, b;
  CreateCameraGeometryByName("pinhole-poly", p, d, 1920, 1920)->getParameters(a, true, true, true);
  CreateCameraGeometryByName("pinhole-polynomial", p, d, 1920, 1920)->getParameters(b, true, true, true);
  // Both spellings must lead to the same model; equal parameter blocks stand in for comparing the
  // objects.
  EXPECT_EQ(a, b);
  // Wrong case, a cut-off name and bare prefixes must not match. Both lists hold five values,
  // enough for either model, so the name alone can cause the throw, and the message tells it from
  // a count error.
  for (const char* name : {"Pinhole-poly", "pinhole-pol", "pinhole", "omni", "OMNI-RADTAN", ""}) {
    EXPECT_EQ(Thrown([&] { CreateCameraGeometryByName(name, {0.9, 1, 1, 1, 1}, {0, 0, 0, 0, 0}, 10, 10); }),
              "not implement type")
        << name;
  }
  // A default record must carry a kind that the factory does not know.
  cor::Stabilizer::LensCalibration unset;
  EXPECT_EQ(Thrown([&] { CreateCameraGeometry(unset); }), "not implement type");
  unset.modelKind = 1;
  EXPECT_EQ(Thrown([&] { CreateCameraGeometry(unset); }), "not implement type");
  // Kind 3 is known, so this time the throw comes from the coefficient count.
  unset.modelKind = 3;  // no coefficients
  EXPECT_FALSE(Thrown([&] { CreateCameraGeometry(unset); }).empty());
  // Four projection values would do for the fisheye model, but this one needs five because of xi.
  EXPECT_FALSE(Thrown([&] { CreateCameraGeometryByName("omni-radtan", {0.9, 1, 1, 1}, {0, 0, 0, 0, 0}, 9, 9); }).empty());
}

TEST(CameraGeometry, FromParsedLensRecords) {
  using cor::Stabilizer::LensCalibrationArray;
  LensCalibrationArray lenses;
  // ParseOffset returns 0 on success. ASSERT stops the test here, since lenses[0] below would
  // otherwise be read from an array that may be empty.
  ASSERT_EQ(cor::Stabilizer::ParseOffset(
                "1_0.950000_1200.500_1201.250_1450.000_1440.000_2.000_-1.000_0.500_0.01_0_0_-0.1_0.02_0.0001_-0.0002_"
                "0.0005_2880_2880_41_199424",
                lenses),
            0);
  auto omni = std::dynamic_pointer_cast<OmniGeometry>(CreateCameraGeometry(lenses[0]));
  ASSERT_NE(omni, nullptr);
  EXPECT_DOUBLE_EQ(omni->projection().xi(), 0.95);
  // 0.0005 is the last of the five coefficients in the text, so this also checks their order on
  // the way from text to model.
  EXPECT_DOUBLE_EQ(omni->projection().distortion().k3, 0.0005);
  // The array is used again, so its first entry must now come from the second text; otherwise the
  // cast below gives null.
  ASSERT_EQ(cor::Stabilizer::ParseOffset("1_1500_1520_1520_1_2_3_3040_3040_2819", lenses), 0);
  auto fish = std::dynamic_pointer_cast<FisheyeGeometry>(CreateCameraGeometry(lenses[0]));
  ASSERT_NE(fish, nullptr);
  EXPECT_EQ(fish->projection().distortion().k1, 1.0);
  EXPECT_DOUBLE_EQ(fish->projection().fx(), lenses[0].fx);
  EXPECT_EQ(fish->imageWidth(), 3040);
}

TEST(CameraGeometry, ParameterBlocks) {
  // p, d and s select the projection, distortion and shutter blocks. The other fields are the
  // block sizes expected for those flags.
  struct Case {
    bool p, d, s;
    int omniRows, fishRows, cols;
  };
  const auto omni = std::dynamic_pointer_cast<OmniGeometry>(Omni());
  const auto fish = std::dynamic_pointer_cast<FisheyeGeometry>(Fisheye());
  // The omni model has 5 + 5 values and the fisheye model 4 + 4. The shutter flag adds nothing for
  // a global shutter, and an empty selection has zero columns as well as zero rows.
  for (const Case& c : {Case{true, true, true, 10, 8, 1}, Case{true, false, false, 5, 4, 1},
                        Case{false, true, false, 5, 4, 1}, Case{false, false, true, 0, 0, 0},
                        Case{false, false, false, 0, 0, 0}}) {
    // Starting at 3 x 3 makes the call prove that it resizes its output.
    Eigen::MatrixXd m(3, 3);
    omni->getParameters(m, c.p, c.d, c.s);
    EXPECT_EQ(m.rows(), c.omniRows);
    EXPECT_EQ(m.cols(), c.cols);
    EXPECT_EQ(omni->selectedParameterCount(c.p, c.d, c.s), c.omniRows);
    fish->getParameters(m, c.p, c.d, c.s);
    EXPECT_EQ(m.rows(), c.fishRows);
    Eigen::MatrixXd t;
    fish->timeOffsetJacobian(Eigen::Vector2d(1, 1), t, c.p, c.d, c.s);
    // One column per selected parameter, all zero, since the image point's time offset does not
    // depend on the parameters here.
    EXPECT_EQ(t.cols(), c.fishRows);
    EXPECT_TRUE(t.isZero());
  }
  Eigen::MatrixXd all;
  omni->getParameters(all, true, true, true);
  Eigen::VectorXd expected(10);
  // Projection values come first, then distortion values, each in the model's own order.
  expected << 0.9, 810, 790, 640.3, 480.7, -0.2, 0.13, 0.0005, 0.0005, 0.00001;
  EXPECT_EQ(all, expected);
  // Set, get, add.
  Eigen::MatrixXd changed = all;
  // Row 1 is fx and row 6 is k2, so one value in each block changes.
  changed(1, 0) = 1000;
  changed(6, 0) = 0.2;
  omni->setParameters(changed, true, true, true);
  omni->getParameters(all, true, true, true);
  EXPECT_EQ(all, changed);
  // invFx is derived from fx, so setParameters must refresh it: 1 / 1000 = 1e-3.
  EXPECT_DOUBLE_EQ(omni->projection().invFx(), 1e-3);
  const double step[5] = {0.5, 0, 0, 0, 0};
  // With only distortion selected, step[0] belongs to k1 and not to xi: -0.2 + 0.5 = 0.3.
  omni->addToParameters(step, false, true, false);
  EXPECT_DOUBLE_EQ(omni->projection().distortion().k1, 0.3);
  EXPECT_EQ(omni->imagePointDimension(), 2);
  EXPECT_FALSE(omni->hasMask());
  EXPECT_FALSE(omni->reservedFlag());
  EXPECT_EQ(omni->imagePointTimeOffset(), 0.0);
  EXPECT_EQ(omni->maxImagePointTimeOffset(), 0.0);
  omni->setTag(7);
  EXPECT_EQ(omni->tag(), 7);
}

TEST(CameraGeometry, CameraParameterJacobianAgainstCentralDifferences) {
  const Eigen::Vector3d point(0.3, -0.2, 1.5);
  for (const auto& geometry : {Omni(), Fisheye()}) {
    // One of the two casts is null; the other gives the concrete type whose Jacobian methods are
    // called below.
    auto* typed = dynamic_cast<OmniGeometry*>(geometry.get());
    auto* fishTyped = dynamic_cast<FisheyeGeometry*>(geometry.get());
    Eigen::MatrixXd j, jd, jh;
    Eigen::MatrixXd params;
    geometry->getParameters(params, true, true, true);
    auto project = [&](const Eigen::VectorXd& q) {
      // The shared geometry itself is changed on each evaluation, so its parameters must be put
      // back before the analytic Jacobians are taken.
      geometry->setParameters(q, true, true, true);
      Eigen::VectorXd uv;
      geometry->projectPoint(point, uv);
      return uv;
    };
    const Eigen::MatrixXd numeric = testing::CentralDifferences(project, params.col(0), 1e-6);
    // The last difference step left a shifted parameter behind; this restores the point at which
    // the derivatives are compared.
    geometry->setParameters(params, true, true, true);
    if (typed) {
      typed->cameraParameterJacobian(point, j, true, true, true);
      typed->cameraParameterJacobian(point, jd, false, true, false);
      // The negated point with w = -1 stands for `point`, and the sign change is exact, so jh can
      // be compared with j for equality.
      typed->homogeneousCameraParameterJacobian(Eigen::Vector4d(-point[0], -point[1], -point[2], -1), jh, true, true, true);
    } else {
      fishTyped->cameraParameterJacobian(point, j, true, true, true);
      fishTyped->cameraParameterJacobian(point, jd, false, true, false);
      fishTyped->homogeneousCameraParameterJacobian(Eigen::Vector4d(-point[0], -point[1], -point[2], -1), jh, true, true,
                                                    true);
    }
    EXPECT_LT((j - numeric).norm(), 1e-4 * j.norm());
    const int np = typed ? 5 : 4;
    // The first np columns belong to the projection parameters; asking for distortion alone must
    // give exactly the remaining ones.
    EXPECT_EQ(jd, j.rightCols(j.cols() - np));
    EXPECT_EQ(jh, j);
  }
}

TEST(CameraGeometry, ScaleToImageSize) {
  const auto geometry = Omni();
  Eigen::MatrixXd before, after;
  geometry->getParameters(before, true, true, true);
  // One zero side is enough to reject the new size, whichever side it is.
  geometry->scaleToImageSize(0, 960);
  geometry->scaleToImageSize(1280, 0);
  geometry->getParameters(after, true, true, true);
  EXPECT_EQ(after, before);
  EXPECT_EQ(geometry->imageWidth(), 1280);
  geometry->scaleToImageSize(2560, 1920);
  geometry->getParameters(after, true, true, true);
  // xi has no pixel unit and must not scale.
  EXPECT_EQ(after(0, 0), before(0, 0));
  // Rows 1 to 4 are fx, fy, cx, cy. Both factors are exactly 2, and doubling is exact in binary,
  // so equality can be asked for.
  EXPECT_EQ(after.block(1, 0, 4, 1), 2 * before.block(1, 0, 4, 1));
  EXPECT_EQ(after.bottomRows(5), before.bottomRows(5));
  EXPECT_EQ(geometry->imageWidth(), 2560);
  EXPECT_EQ(geometry->imageHeight(), 1920);
  // A geometry of zero size stays as it is.
  const auto empty = CreateCameraGeometryByName("pinhole-poly", {600, 610, 0, 0}, {1, 0, 0, 0}, 0, 0);
  empty->scaleToImageSize(100, 100);
  empty->getParameters(after, true, false, false);
  EXPECT_EQ(after(0, 0), 600);
  EXPECT_EQ(empty->imageWidth(), 0);
}

TEST(CameraGeometry, BackProjectThroughTheBase) {
  const auto fish = Fisheye();
  Eigen::Vector3d ray;
  // This pixel is the principal point, whose ray is the optical axis.
  EXPECT_TRUE(fish->backProjectPoint(Eigen::Vector2d(960.5, 958.2), ray));
  EXPECT_LT((ray - Eigen::Vector3d(0, 0, 1)).norm(), 1e-15);
  // u = -1 lies outside the image, which the fisheye model reports as a failure.
  EXPECT_FALSE(fish->backProjectPoint(Eigen::Vector2d(-1, 5), ray));
  Eigen::VectorXd uv;
  EXPECT_TRUE(fish->projectPoint(Eigen::Vector3d(0, 0, 1), uv));
  // uv started empty, so the call through the base must have sized it.
  EXPECT_EQ(uv.size(), 2);
}

}  // namespace
}  // namespace cor::cameras
