/*
 * Checks the projection of fisheye lens images onto an equirectangular panorama, from single
 * samples up to whole seam bands. Synthetic frames with a known truth record supply the input; the
 * projector's output is compared with the rendered scene, with a plain per-pixel reference, and
 * with the narrow bands cut by `SeamUnwrapper`. The projector needs its record, ranges and
 * rotation set before `remapToEquirect`, and the radius table must be read with the step it was
 * built for. Later tests use the similarity of the two lenses' bands as a measure of calibration,
 * and check that measure against OpenCV's own.
 */
#include <cmath>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/quality.hpp>

#include "DirectStitcher/FisheyeProjector.h"
#include "DirectStitcher/OffsetScoring.h"
#include "LensOffset/LensPolynomial.h"
#include "SeamlessBlender/seamless_samplers.h"
#include "Source/LensTables.h"
#include "calib_fixture.h"
#include "maps/row_bands.h"

namespace {

using calib_test::lensImages;
using calib_test::lensLocalRecord;
using calib_test::makeCamera;

// Lens frame of the truth: Ry(pitch + 90)·Rz(yaw)·Rx(roll), ·Rz(180) for lens 0,
// in double precision.
cv::Matx33d lensFrame(const synthcam::LensTruth& t, int lens) {
  auto rad = [](double d) { return d * CV_PI / 180.0; };
  auto Rx = [&](double a) {
    return cv::Matx33d(1, 0, 0, 0, std::cos(rad(a)), -std::sin(rad(a)), 0, std::sin(rad(a)),
                       std::cos(rad(a)));
  };
  auto Ry = [&](double a) {
    return cv::Matx33d(std::cos(rad(a)), 0, std::sin(rad(a)), 0, 1, 0, -std::sin(rad(a)), 0,
                       std::cos(rad(a)));
  };
  auto Rz = [&](double a) {
    return cv::Matx33d(std::cos(rad(a)), -std::sin(rad(a)), 0, std::sin(rad(a)),
                       std::cos(rad(a)), 0, 0, 0, 1);
  };
  // Maps a panorama direction into the lens frame, where z is the optical axis. With all angles
  // zero, lens 1 looks along −x, the panorama's middle column; the extra half turn, applied to the
  // vector first, makes lens 0 look along +x, at column 0.
  cv::Matx33d m = Ry(t.pitch + 90.0) * Rz(t.yaw) * Rx(t.roll);
  if (lens == 0) m = m * Rz(180.0);
  return m;
}

double maskedPsnr(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask) {
  double sum = 0.0, n = 0.0;
  for (int i = 0; i < a.rows; ++i) {
    for (int j = 0; j < a.cols * a.channels(); ++j) {
      // `j` counts interleaved bytes while the mask has one entry per pixel: with three channels,
      // byte 7 belongs to column 2.
      if (!mask.at<uint8_t>(i, j / a.channels())) continue;
      const double d = double(a.ptr<uint8_t>(i)[j]) - double(b.ptr<uint8_t>(i)[j]);
      sum += d * d;
      n += 1.0;
    }
  }
  // A mean squared error of 65.025 gives 10·log10(1000) = 30 dB. The mask must select something,
  // or this divides zero by zero; the caller asserts that first.
  return 10.0 * std::log10(255.0 * 255.0 / (sum / n));
}

TEST(FisheyeProjector, BothLensesReproduceTheScene) {
  const auto cam = makeCamera();
  const cv::Mat frame = cam.RenderFrame(0);
  const std::vector<cv::Mat> lenses = lensImages(frame);
  const cor::LensOffset record = lensLocalRecord(cam.Truth().offset);
  const cv::Mat& scene = cam.Scene();
  const int W = scene.cols, H = scene.rows;
  // The scene at the panorama's own row spacing (rows over H − 1 intervals).
  cv::Mat mapX(H, W, CV_32F), mapY(H, W, CV_32F);
  for (int i = 0; i < H; ++i) {
    for (int j = 0; j < W; ++j) {
      mapX.at<float>(i, j) = static_cast<float>(j);
      // The last row, i = H − 1, lands on y = H, one past the scene, which is why the remap below
      // needs a border mode; wrapping supplies row 0 there.
      mapY.at<float>(i, j) = static_cast<float>(i * static_cast<double>(H) / (H - 1));
    }
  }
  cv::Mat expected;
  cv::remap(scene, expected, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_WRAP);
  const std::vector<float> table = cor::buildLensRadiusTable(16, 0.0036f);
  for (int lens = 0; lens < 2; ++lens) {
    SCOPED_TRACE(lens);
    const synthcam::LensTruth& t = cam.Truth().lenses[lens];
    const cv::Matx33d M = lensFrame(t, lens);
    cv::Mat Mf;
    cv::Mat(M).convertTo(Mf, CV_32F);
    cor::FisheyeProjector p;
    p.setOffset(record);
    p.setLatitudeRange(0.0f, 180.0f);
    p.setLongitudeRange(0.0f, 0.0f);  // taken as a full turn
    p.setRotation(Mf);
    // The fill of 7 is not scene content, so pixels left unwritten inside the mask would pull the
    // PSNR down.
    cv::Mat pano(H, W, CV_8UC3, cv::Scalar::all(7));
    const float step = 0.0036f;
    p.remapToEquirect(lenses[lens], pano, lens, table, step);
    // Inside what the lens sees: 3 degrees within its half field of view.
    cv::Mat mask(H, W, CV_8U, cv::Scalar(0));
    // Compared as a cosine to avoid an arccosine per pixel. For a field of view of 200 degrees the
    // limit is cos(97°), about −0.12, so directions slightly behind the lens plane still count.
    const double limit = std::cos((t.fov / 2 - 3.0) * CV_PI / 180.0);
    for (int i = 0; i < H; ++i) {
      const double th = i * CV_PI / (H - 1);
      for (int j = 0; j < W; ++j) {
        // Longitude falls as the column grows: column 0 is 2π and column W/4 is 3π/2. The
        // reference `plainRemap` uses the same direction.
        const double ph = 2 * CV_PI - j * 2 * CV_PI / W;
        const cv::Vec3d s = M * cv::Vec3d(std::cos(ph) * std::sin(th), std::sin(ph) * std::sin(th),
                                          std::cos(th));
        // `s` is a unit vector, so its z is the cosine of the angle from the optical axis, and a
        // larger value means closer to the axis.
        if (s[2] > limit) mask.at<uint8_t>(i, j) = 255;
      }
    }
    // Guards the PSNR below against resting on a small patch: over a third of the panorama must be
    // compared.
    ASSERT_GT(cv::countNonZero(mask), W * H / 3);
    EXPECT_GE(maskedPsnr(pano, expected, mask), 30.0);
  }
}

// The first frame of the test camera cut into lens images, its truth record,
// the same record with camera type 5 (lens 0 mirrored) and lens 16's radius
// table at a step of 0.0036 degrees.
struct LensFrame {
  // Declaration order matters twice. Members are initialized from top to bottom, so `cam` must
  // precede `lenses` and `record`, and `record` must precede `typeFive`. The tests also unpack the
  // struct by position with structured bindings, so reordering members would change what their
  // names refer to.
  synthcam::SynthCamera cam = makeCamera();
  std::vector<cv::Mat> lenses = lensImages(cam.RenderFrame(0));
  cor::LensOffset record = lensLocalRecord(cam.Truth().offset);
  cor::LensOffset typeFive = [this] {
    cor::LensOffset r = record;
    r.SetCameraType(5);
    return r;
  }();
  std::vector<float> table = cor::buildLensRadiusTable(16, 0.0036f);
};

// The per-pixel rule of remapToEquirect written out plainly, one pixel after
// the other over the whole output, with the projector's own single-precision
// forms (X and Y as products with 1/W and 1/H, the axis test on |(x, y)|).
cv::Mat plainRemap(const cv::Mat& src, cv::Size size, const cor::LensOffset& record, int lens,
                   const cv::Matx33f& M, float latLow, float lonLow, float lonHigh,
                   const std::vector<float>& table, float step) {
  float cx, cy, R;
  int W, H, type, cameraType = 0;
  record.GetCenterAndRadiusOfLens(cx, cy, R, lens);
  record.GetImageSizeOfLens(W, H, lens);
  record.GetLensType(type, lens);
  record.GetCameraType(cameraType);
  const float F = static_cast<float>(orxrender::ResolveLensFovDegrees(type) * 0.5);
  // Scales the polynomial so that a ray at the half field of view `F` lands exactly at radius `R`
  // in the image.
  const float k = R / cor::evalLensPolynomial(F, type);
  const float invW = 1.0f / W, invH = 1.0f / H, invStep = 1.0f / step;
  // Width of the full turn of which the output is a window. For 740 columns over 40..300 degrees,
  // 740 / (260/360) = 1024.6, cut to 1024, so `hf` is 512. The window then starts at row
  // 512·30/180 = 85 and column 1024·40/360 = 113, both cut down as well.
  const int wf = static_cast<int>(static_cast<float>(size.width) / ((lonHigh - lonLow) / 360.0f));
  const int hf = wf / 2;
  const int r0 = static_cast<int>(static_cast<float>(hf) * latLow / 180.0f);
  const int c0 = static_cast<int>(static_cast<float>(wf) * lonLow / 360.0f);
  // Skipped pixels keep this zero, so each `continue` below stands for a black pixel.
  cv::Mat out(size, src.type(), cv::Scalar::all(0));
  const int cn = src.channels();
  for (int i = 0; i < size.height; ++i) {
    // Rows span hf − 1 intervals, so row 0 is one pole and row hf − 1 the other. The casts are
    // part of the rule: other rounding could change bytes in the exact comparison.
    const float theta =
        static_cast<float>(static_cast<float>(r0 + i) * CV_PI / static_cast<double>(hf - 1));
    const float st = std::sin(theta), ct = std::cos(theta);
    for (int j = 0; j < size.width; ++j) {
      const float phi = 6.2831855f - static_cast<float>(c0 + j) * 6.2831855f / static_cast<float>(wf);
      const float vx = std::cos(phi) * st, vy = std::sin(phi) * st, vz = ct;
      const float x = M(0, 0) * vx + M(0, 1) * vy + M(0, 2) * vz;
      const float y = M(1, 0) * vx + M(1, 1) * vy + M(1, 2) * vz;
      const float z = M(2, 0) * vx + M(2, 1) * vy + M(2, 2) * vz;
      const float n = std::sqrt(x * x + y * y + z * z);
      // Dividing by the length makes the angle independent of the matrix's scale, which the
      // `Scaled` case relies on.
      const float psi = std::acos(z / n) / 0.017453292f;
      // Written as a negated range so that a NaN, which `acos` returns if rounding pushes z / n
      // past 1, is skipped too. Rays up to 10 degrees beyond the half field of view pass here and
      // are left to the image bounds test.
      if (!(psi >= 0.0f && psi < F + 10.0f)) continue;
      // Nearest table entry: 90 degrees at a step of 0.0036 is entry 25000. `step` must therefore
      // match the one the table was built with.
      const size_t idx = static_cast<size_t>(psi * invStep + 0.5f);
      if (idx >= table.size()) continue;
      const float rho = table[idx] * k;
      const float t = std::sqrt(x * x + y * y);
      float px, py;
      // Near the optical axis `t` approaches zero and rho / t breaks down, so the direction comes
      // from `atan2`, which is defined even for (0, 0). The threshold is relative to `n` and so
      // does not depend on the matrix's scale.
      if (t < 1e-6f * n) {
        const float a = std::atan2(y, x);
        px = cx + rho * std::cos(a);
        py = cy + rho * std::sin(a);
      } else {
        px = cx + x * (rho / t);
        py = cy + y * (rho / t);
      }
      float X = px * invW;
      // Mirrors in normalized coordinates, before the bounds test: X = 0.25 is read at 0.75.
      if (lens == 0 && cameraType == 5) X = 1.0f - X;
      const float Y = py * invH;
      if (!(X > 0.0f && X < 1.0f) || !(Y > 0.0f && Y < 1.0f)) continue;
      uint8_t* o = out.ptr<uint8_t>(i) + cn * j;
      if (cn == 3) {
        cor::bilinearSampleNormalizedBgr(src, cv::Point2f(X, Y), o, 3);
      } else {
        cor::bilinearSampleNormalized(src, cv::Point2f(X, Y), o, 1);
      }
    }
  }
  return out;
}

// remapToEquirect skips rows and column runs that cannot reach the lens and
// works eight columns at a time; none of it may change a byte.
TEST(FisheyeProjector, RemapMatchesThePlainPerPixelRule) {
  const LensFrame f;
  const auto& [cam, lenses, record, five, table] = f;
  std::vector<float> roll, pitch, yaw;
  record.GetEulerAngles(roll, pitch, yaw);
  enum Rotation { Band, Equator, Scaled, None };
  struct Case {
    int lens;
    Rotation rotation;
    bool window;  // latitude 30..150, longitude 40..300
    bool mirrored;
    bool gray;
  };
  // Between them the cases cover both lenses, each rotation, a partial window whose sizes do not
  // divide evenly, the mirrored lens 0 and single-channel input.
  for (const Case& c : {Case{0, Band, false, false, false}, Case{1, Band, false, false, false},
                        Case{0, Equator, false, false, false}, Case{1, Equator, true, false, false},
                        Case{0, Band, false, true, false}, Case{1, Equator, false, false, true},
                        Case{0, Scaled, true, false, false}, Case{1, None, false, false, false}}) {
    SCOPED_TRACE(testing::Message() << "lens " << c.lens << " rotation " << c.rotation
                                    << " window " << c.window << " mirrored " << c.mirrored
                                    << " gray " << c.gray);
    cv::Matx33f M = cv::Matx33f::eye();
    if (c.rotation == Band || c.rotation == Scaled) {
      M = cv::Matx33f(cor::seamBandRotation(roll[c.lens], pitch[c.lens], yaw[c.lens], c.lens));
      // A matrix that is no longer a pure rotation must still give the same picture as the plain
      // rule.
      if (c.rotation == Scaled) M *= 1.5f;
    } else if (c.rotation == Equator) {
      cv::Mat(lensFrame(cam.Truth().lenses[c.lens], c.lens)).convertTo(M, CV_32F);
    }
    cv::Mat src = lenses[c.lens];
    if (c.gray) cv::cvtColor(src, src, cv::COLOR_BGR2GRAY);
    const float latLow = c.window ? 30.0f : 0.0f, lonLow = c.window ? 40.0f : 0.0f;
    const float lonHigh = c.window ? 300.0f : 360.0f;
    const cv::Size size(c.window ? 740 : 1024, c.window ? 300 : 512);
    cor::FisheyeProjector p;
    p.setOffset(c.mirrored ? five : record);
    // The output must not depend on how the work is divided among threads.
    p.setThreadCount(3);
    // The upper latitude has no counterpart in `plainRemap`: there the rows run on from `latLow`
    // for as many as the output has.
    p.setLatitudeRange(latLow, 180.0f);
    p.setLongitudeRange(lonLow, lonHigh);
    // For `None` the setter is not called while the reference gets the identity matrix, so this
    // case also pins the projector's default rotation.
    if (c.rotation != None) p.setRotation(cv::Mat(M));
    // Left uninitialized: the projector has to write the black pixels too, or the exact comparison
    // fails.
    cv::Mat got(size, src.type());
    const float step = 0.0036f;
    p.remapToEquirect(src, got, c.lens, table, step);
    const cv::Mat want = plainRemap(src, size, c.mirrored ? five : record, c.lens, M, latLow, lonLow,
                                    lonHigh, table, step);
    // Keeps two nearly black images from passing as a match.
    EXPECT_GT(cv::countNonZero(want.reshape(1)), static_cast<int>(want.total()) / 4);
    EXPECT_EQ(cv::norm(got, want, cv::NORM_INF), 0.0);
  }
}

// Expected geometry of a band reaching from `latitude` to its mirror image across the equator. For
// width 1200 the panorama has 600 rows: 600·84.5/180 = 281.67 gives first row 281, and the
// remaining 11 degrees give 600·11/180 = 36.67, so 36 rows. The block sizes are those rows split
// in two with the larger half first, as in 77 = 39 + 38.
struct BandCase {
  int width;
  float latitude;
  int rows;
  int firstRow;
  int block0, block1;
};

TEST(SeamUnwrapper, BandGeometry) {
  const auto cam = makeCamera();
  const std::vector<cv::Mat> lenses = lensImages(cam.RenderFrame(0));
  const cor::LensOffset record = lensLocalRecord(cam.Truth().offset);
  const std::vector<float> table = cor::buildLensRadiusTable(16, 0.0036f);
  std::vector<float> roll, pitch, yaw;
  record.GetEulerAngles(roll, pitch, yaw);
  for (const BandCase& c : {BandCase{1200, 84.5f, 36, 281, 18, 18},
                            BandCase{2000, 83.0f, 77, 461, 39, 38}}) {
    SCOPED_TRACE(c.width);
    const auto blocks = cor::rowBands(cor::RowSplit::Ceiling, 2, c.rows);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].end - blocks[0].first, c.block0);
    EXPECT_EQ(blocks[1].end - blocks[1].first, c.block1);
    for (int lens = 0; lens < 2; ++lens) {
      cor::SeamUnwrapper u;
      u.setOffset(record);
      cv::Mat band;
      u.unwrapLens(lenses[lens], band, lens, table, 0.0036f, c.width, c.latitude);
      ASSERT_EQ(band.rows, c.rows);
      ASSERT_EQ(band.cols, c.width);
      // The same rows of the whole panorama under the same rotation.
      cor::FisheyeProjector p;
      p.setOffset(record);
      p.setLatitudeRange(0.0f, 180.0f);
      p.setLongitudeRange(0.0f, 360.0f);
      p.setRotation(cor::seamBandRotation(roll[lens], pitch[lens], yaw[lens], lens));
      // Height is half the width, so the row spacing is the one from which `firstRow` is derived.
      cv::Mat pano(c.width / 2, c.width, CV_8UC3);
      const float step = 0.0036f;
      p.remapToEquirect(lenses[lens], pano, lens, table, step);
      cv::Mat diff;
      cv::absdiff(band, pano.rowRange(c.firstRow, c.firstRow + c.rows), diff);
      // One grey level of difference is allowed here, unlike the exact match demanded of the plain
      // rule.
      EXPECT_LE(cv::norm(diff, cv::NORM_INF), 1.0);
      // The band holds three bytes per pixel, so over 2·total nonzero bytes means more than two
      // thirds are filled.
      EXPECT_GT(cv::countNonZero(band.reshape(1)), band.total() * 2);
    }
  }
}

TEST(SeamUnwrapper, OnlyLensZeroIsMirroredForCameraTypeFive) {
  const LensFrame f;
  const auto& [cam, lenses, record, mirrored, table] = f;
  for (int lens = 0; lens < 2; ++lens) {
    cv::Mat flipped;
    cv::flip(lenses[lens], flipped, 1);
    cor::SeamUnwrapper plain, five;
    plain.setOffset(record);
    five.setOffset(mirrored);
    cv::Mat a, b, c;
    plain.unwrapLens(lenses[lens], a, lens, table, 0.0036f, 1200, 84.5f);
    // For lens 0 the flipped image and the mirrored record cancel out, so `b` should resemble `a`.
    // Lens 1 gets its image unflipped because camera type 5 must not affect it.
    five.unwrapLens(lens == 0 ? flipped : lenses[lens], b, lens, table, 0.0036f, 1200, 84.5f);
    five.unwrapLens(lenses[lens], c, lens, table, 0.0036f, 1200, 84.5f);
    // Mirroring X = 1 − X reads the flipped image at x' = W − x, one pixel
    // shifted from cv::flip's W − 1 − x: compare loosely on smooth content.
    cv::Mat d;
    cv::absdiff(a, b, d);
    EXPECT_LT(cv::mean(d)[0], 6.0) << lens;
    if (lens == 1) {
      EXPECT_EQ(cv::norm(a, c, cv::NORM_INF), 0.0);
    } else {
      // Without the flip, the mirrored record reads the wrong side of lens 0's image, so `c` must
      // lie further from `a` than `b` does. This shows that the mirroring really takes place.
      EXPECT_GT(cv::norm(a, c, cv::NORM_L1), cv::norm(a, b, cv::NORM_L1));
    }
  }
}

TEST(FisheyeProjector, RefusesOtherChannelCountsAndDestinations) {
  const auto cam = makeCamera();
  const cor::LensOffset record = lensLocalRecord(cam.Truth().offset);
  const std::vector<float> table = cor::buildLensRadiusTable(16, 0.0036f);
  cor::FisheyeProjector p;
  p.setOffset(record);
  p.setLatitudeRange(80.0f, 180.0f);
  const float step = 0.0036f;
  cv::Mat four(1920, 1920, CV_8UC4, cv::Scalar::all(200));
  cv::Mat dst(20, 400, CV_8UC4, cv::Scalar::all(9));
  p.remapToEquirect(four, dst, 0, table, step);
  // The fill was 9, so zeros show that a refused call still clears the destination and leaves no
  // stale content behind.
  EXPECT_EQ(cv::countNonZero(dst.reshape(1)), 0);
  cv::Mat three(1920, 1920, CV_8UC3, cv::Scalar::all(200));
  cv::Mat one(20, 400, CV_8UC1, cv::Scalar::all(9));
  p.remapToEquirect(three, one, 0, table, step);
  EXPECT_EQ(cv::countNonZero(one), 0);
  // A table that stops short of the lens edge skips the pixels past it.
  std::vector<float> shortTable(table.begin(), table.begin() + 100);
  cv::Mat band(20, 400, CV_8UC3, cv::Scalar::all(9));
  // The 100 entries reach 99·0.0036, about 0.36 degrees off the axis. Pixels further out must come
  // back black, neither keeping the fill of 9 nor reading past the table's end.
  p.remapToEquirect(three, band, 0, shortTable, step);
  EXPECT_EQ(cv::countNonZero(band.reshape(1)), 0);
}

TEST(Samplers, BgrMatchesTheSingleChannelSamplerPerPlane) {
  cv::Mat img(37, 53, CV_8UC3);
  cv::randu(img, 0, 256);
  std::vector<cv::Mat> planes;
  cv::split(img, planes);
  cv::RNG rng(3);
  for (int k = 0; k < 500; ++k) {
    // The range extends beyond 0..1 on purpose, so both samplers must also agree on points outside
    // the image. The generator's fixed seed repeats the same points on each run.
    const cv::Point2f pt(rng.uniform(-0.1f, 1.1f), rng.uniform(-0.1f, 1.1f));
    uint8_t bgr[3];
    cor::bilinearSampleNormalizedBgr(img, pt, bgr, 3);
    for (int c = 0; c < 3; ++c) {
      uint8_t v;
      cor::bilinearSampleNormalized(planes[c], pt, &v, 1);
      ASSERT_EQ(bgr[c], v) << pt << " " << c;
    }
  }
}

TEST(SeamBands, AgreeForTheTruthAndLessWhenPerturbed) {
  const auto cam = makeCamera();
  const std::vector<cv::Mat> lenses = lensImages(cam.RenderFrame(0));
  const cor::LensOffset truth = lensLocalRecord(cam.Truth().offset);
  const std::vector<float> table = cor::buildLensRadiusTable(16, 0.0036f);
  // Scores a record by how alike the two lenses' seam bands look. Both unwraps use the same width
  // and latitude, so the bands have equal size and their pixels correspond.
  auto ssimOf = [&](const cor::LensOffset& r) {
    cv::Mat b0, b1;
    cor::SeamUnwrapper u;
    u.setOffset(r);
    u.unwrapLens(lenses[0], b0, 0, table, 0.0036f, 1200, 84.5f);
    u.unwrapLens(lenses[1], b1, 1, table, 0.0036f, 1200, 84.5f);
    return cor::ComputeMeanSsim(b0, b1)[0];
  };
  const double base = ssimOf(truth);
  // The absolute bound comes first because the later checks are relative to it: with a base of
  // 0.95, a disturbed record must fall below 0.90.
  EXPECT_GE(base, 0.9);
  std::vector<float> cx, cy, r, roll, pitch, yaw;
  truth.GetCenterAndRadius(cx, cy, r);
  truth.GetEulerAngles(roll, pitch, yaw);
  cor::LensOffset moved = truth;
  cx[1] += 6.0f;
  moved.SetCenterAndRadius(cx, cy, r);
  EXPECT_LT(ssimOf(moved), base - 0.05);
  // Starts again from the truth, so the yaw is tested alone, without the centre shift made above.
  cor::LensOffset turned = truth;
  yaw[1] += 2.0f;
  turned.SetEulerAngles(roll, pitch, yaw);
  EXPECT_LT(ssimOf(turned), base - 0.05);
}

TEST(Ssim, MatchesOpenCvQualityOnTheInterior) {
  cv::Mat a(64, 96, CV_8U), b;
  cv::randu(a, 0, 256);
  cv::GaussianBlur(a, a, cv::Size(5, 5), 1.2);
  cv::Mat noise(a.size(), CV_8U);
  cv::randu(noise, 0, 40);
  // `cv::add` saturates at 255, so bright pixels do not wrap round to dark ones.
  cv::add(a, noise, b);
  const cv::Mat ours = cor::ComputeSsimMap(a, b);
  auto q = cv::quality::QualitySSIM::create(a);
  const cv::Scalar theirsMean = q->compute(b);
  cv::Mat theirs;
  // The map exists only after `compute` has run, so the order of these calls matters.
  q->getQualityMap(theirs);
  ASSERT_EQ(theirs.size(), ours.size());
  // Leaves out a 6-pixel rim, where the filter window reaches past the image and the result
  // depends on border handling. The 96 by 64 image leaves 84 by 52 pixels to compare.
  const cv::Rect inner(6, 6, a.cols - 12, a.rows - 12);
  EXPECT_LT(cv::norm(ours(inner), theirs(inner), cv::NORM_INF), 1e-4);
  // The mean is held to the looser 0.02 rather than 1e-4, since OpenCV's value includes the rim.
  EXPECT_NEAR(cor::ComputeMeanSsim(a, b)[0], theirsMean[0], 0.02);
  // An image compared with itself must score 1, the top of the scale.
  EXPECT_NEAR(cor::ComputeMeanSsim(a, a)[0], 1.0, 1e-6);
}

}  // namespace
