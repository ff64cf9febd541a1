/*
 * Simulates a one- or two-lens fisheye camera: Create turns an offset text into lens models and a
 * padded scene, and the other methods only read that state. Rendering runs backwards, from output
 * pixel to lens ray, to world direction, to scene sample, while Project runs forwards from a world
 * direction to a pixel. Both take the rig's pose from RigRotation, so the projected truth agrees
 * with the rendered images, rolling shutter included. RigRotation relies on the resolved fps and
 * on the image height in truth_, which Create sets before it computes poses and feature pixels.
 */
#include "synthcam/synth_camera.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "LensOffset/LensOffset.h"
#include "Source/LensTables.h"
#include "synth_geometry.h"

namespace synthcam {

// The last number packs camera type and lens type: 2 * 256 + 16 = 528. The circles have radius 960
// and centres at x = 960 and x = 2880, so they touch at the middle of the 3840-wide image.
const char kDefaultOffset[] =
    "2_960.000_960.000_960.000_0.000_0.000_0.000_960.000_2880.000_960.000_0.000_0.000_180.000_3840_1920_528";
const char kDefaultOffset5760[] =
    "2_1440.000_1440.000_1440.000_0.000_0.000_0.000_1440.000_4320.000_1440.000_0.000_0.000_180.000_5760_2880_528";

namespace {

// Bilinear sampling also reads the next column and row. A longitude of 0 maps to x = W, so without
// the border that read would fall outside the scene and blend in black at the wrap.
constexpr int kPad = 2;              // wrapped / replicated border of the padded scene
// 16384 equal steps plus the end point, so the last entry lies exactly on the circle's rim.
constexpr int kThetaTableSize = 16385;
constexpr double kOutside = -1000.0;  // map value that samples the black border
// Offsets of four sub-samples around a pixel centre, in pixels; their average smooths edges.
const double kSub[4][2] = {{-0.25, -0.25}, {0.25, -0.25}, {-0.25, 0.25}, {0.25, 0.25}};

}  // namespace

// Rejects unusable options before anything is built, then fills lenses, scene and truth in that
// order, as each later part reads the earlier ones.
std::optional<SynthCamera> SynthCamera::Create(const Options& options, std::string& error) {
  SynthCamera cam;
  cam.options_ = options;
  // A fraction is the rate.
  if (options.fpsNum > 0) {
    if (options.fpsDen < 1) {
      error = "a frame rate fraction needs a denominator of at least 1";
      return std::nullopt;
    }
    // 30000 over 1001 gives about 29.97. Later code must read cam.options_.fps, since options.fps
    // still holds the value the fraction replaces.
    cam.options_.fps = static_cast<double>(options.fpsNum) / options.fpsDen;
  }
  // The negated comparisons also reject NaN, which would pass a plain "less than" test. Zero is
  // accepted for readout and noise and switches them off.
  if (options.frames < 1 || !(cam.options_.fps > 0.0) || !(options.readoutMs >= 0.0) || !(options.noise >= 0.0)) {
    error = "frames, fps, readout and noise must be positive";
    return std::nullopt;
  }
  if (options.gyroLeadMs < 0 || options.gyroLeadMs % 5 != 0 || options.gyroLeadMs > 1000) {
    error = "the gyro lead is a multiple of 5 ms from 0 to 1000";
    return std::nullopt;
  }
  if (options.travelSpeed > 0.0) {
    const cv::Vec3d& h = options.roomHalfExtents;
    // The position at the last frame: 31 frames at 30 fps and 2 m/s end 2 m from the start. The
    // path is straight and the room is a box, so checking both ends covers the frames between
    // them.
    const cv::Vec3d end = options.travelStart + cv::normalize(options.travelHeading) * (options.travelSpeed *
                                                                                         (options.frames - 1) / cam.options_.fps);
    bool inside = cv::norm(options.travelHeading) > 0.0 && std::isfinite(options.travelSpeed);
    for (int k = 0; k < 3; ++k)
      inside = inside && h[k] > 0.0 && std::abs(options.travelStart[k]) < h[k] && std::abs(end[k]) < h[k];
    if (!inside) {
      error = "a travelling rig needs a heading and stays inside its room";
      return std::nullopt;
    }
  }
  cor::LensOffset record;
  if (record.SetOffset(options.offset) != 0) {
    error = "the offset text is not a valid offset: " + options.offset;
    return std::nullopt;
  }
  const int version = record.GetVersion();
  int count = 0;
  record.GetLensCount(count);
  if (version != 0 && version != 2) {
    error = "only offsets of versions 0 and 2 carry circles";
    return std::nullopt;
  }
  if (count != 1 && count != 2) {
    error = "the synthetic camera has one or two lenses";
    return std::nullopt;
  }
  int width = 0, height = 0;
  record.GetImageSizeOfLens(width, height, 0);
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
    error = "the offset's image size is not usable";
    return std::nullopt;
  }
  if (!options.gains.empty() && options.gains.size() != 1 && options.gains.size() != static_cast<size_t>(count)) {
    error = "gains take one triple or one per lens";
    return std::nullopt;
  }
  for (int i = 0; i < count; ++i) {
    Lens lens;
    LensTruth& t = lens.truth;
    float cx, cy, r, roll, pitch, yaw;
    int type = 0;
    record.GetCenterAndRadiusOfLens(cx, cy, r, i);
    record.GetEulerAnglesOfLens(roll, pitch, yaw, i);
    record.GetLensType(type, i);
    t.centre = {cx, cy};
    t.radius = r;
    t.roll = roll;
    t.pitch = pitch;
    t.yaw = yaw;
    t.lensType = type;
    t.fov = orxrender::ResolveLensFovDegrees(type);
    if (!(t.radius > 0.0) || !(t.fov > 0.0)) {
      error = "lens " + std::to_string(i) + " has no radius or a lens type without a field of view";
      return std::nullopt;
    }
    record.GetPolynomialOfLens(lens.poly, i);
    // The polynomial's value at the rim. Radii are scaled by it, so it must be positive: Project
    // divides by it.
    lens.pHalf = Polynomial(lens.poly, t.fov / 2.0);
    if (!(lens.pHalf > 0.0)) {
      error = "lens " + std::to_string(i) + " has a polynomial that does not grow";
      return std::nullopt;
    }
    lens.lensFrame = LensFrame(t.roll, t.pitch, t.yaw, i == 0);
    lens.thetaOfRadius.resize(kThetaTableSize);
    for (int k = 0; k < kThetaTableSize; ++k) {
      const double value = lens.pHalf * static_cast<double>(k) / (kThetaTableSize - 1);
      // Entry k holds the angle, in radians, seen at radius k / 16384 of the circle's; entry 8192
      // is the angle at half the radius. Inverting the polynomial here once spares the renderer a
      // search per sub-sample.
      lens.thetaOfRadius[k] = InvertPolynomial(lens.poly, value, t.fov / 2.0) * kDegree;
    }
    if (!options.gains.empty()) {
      const cv::Vec3d& rgb = options.gains[options.gains.size() == 1 ? 0 : i];
      // Gains arrive as R, G, B, while the frames are stored as B, G, R.
      lens.gain = {rgb[2], rgb[1], rgb[0]};
    }
    cam.lenses_.push_back(std::move(lens));
  }

  std::vector<Feature> features;
  if (!options.scene.empty()) {
    if (options.scene.type() != CV_8UC3) {
      error = "the scene must be a BGR 8-bit image";
      return std::nullopt;
    }
    // A deep copy, so that later changes to the caller's image do not reach this camera.
    cam.scene_ = options.scene.clone();
  } else if (!options.sceneFile.empty()) {
    cam.scene_ = cv::imread(options.sceneFile, cv::IMREAD_COLOR);
    if (cam.scene_.empty()) {
      error = "cannot read the scene " + options.sceneFile;
      return std::nullopt;
    }
  } else {
    if (options.sceneWidth < 64 || options.sceneWidth > 32768 || options.sceneWidth % 2) {
      error = "the scene width must be even, 64..32768";
      return std::nullopt;
    }
    cam.scene_ = MakeScene(options.sceneWidth, options.seed, features);
  }
  cv::Mat wrapped;
  cv::copyMakeBorder(cam.scene_, wrapped, 0, 0, kPad, kPad, cv::BORDER_WRAP);
  cv::copyMakeBorder(wrapped, cam.paddedScene_, kPad, kPad, 0, 0, cv::BORDER_REPLICATE);

  CameraTruth& truth = cam.truth_;
  truth.offset = options.offset;
  // The size has to be set before the Project calls below, which drop points outside it; with a
  // size of zero they would return nothing for every feature.
  truth.width = width;
  truth.height = height;
  truth.seed = options.seed;
  truth.fps = cam.options_.fps;
  truth.readoutMs = options.readoutMs;
  for (const auto& lens : cam.lenses_) truth.lenses.push_back(lens.truth);
  for (int f = 0; f < options.frames; ++f) {
    const cv::Matx33d q = cam.RigRotation(f, 0.0);
    truth.matrices.push_back(q);
    truth.quaternions.push_back(QuaternionOf(q));
  }
  for (auto& feature : features) {
    feature.pixels.clear();
    // A travelling rig sees the feature's wall point from where it stands.
    const cv::Vec3d seen = options.travelSpeed > 0.0
                               ? cv::normalize(RoomPoint({0, 0, 0}, feature.direction, options.roomHalfExtents) -
                                               options.travelStart)
                               : feature.direction;
    // Project treats its argument as a pure direction, so the shift of a travelling rig must
    // already be contained in it.
    for (int i = 0; i < count; ++i) feature.pixels.push_back(cam.Project(i, seen, 0));
  }
  truth.features = std::move(features);
  if (options.parallaxRadius > 0.0) {
    const cv::Vec3d d0 = cv::normalize(options.parallaxDirection);
    for (int i = 0; i < count; ++i) {
      // Giving the lenses different directions for one disc imitates a near object seen from two
      // positions.
      truth.parallaxDirections.push_back(i == 0 ? d0 : AxisAngle({0, 0, 1}, options.parallaxAngle * kDegree) * d0);
    }
  }
  return cam;
}

// At 30 degrees per second and 30 fps, frame 3 starts at 3 degrees; a 20 ms readout brings the
// last row to 3.6 and the middle row to 3.3. Rows beyond the image, such as sub-samples above row
// 0, are clamped to the edge row's rotation.
cv::Matx33d SynthCamera::RigRotation(int f, double row) const {
  const double rate = options_.rotateDegPerSecond * kDegree;
  const double t0 = f / options_.fps;
  const cv::Matx33d q0 = AxisAngle(options_.rotateAxis, rate * t0);
  if (options_.readoutMs <= 0.0 || truth_.height <= 1) return q0;
  const cv::Matx33d q1 = AxisAngle(options_.rotateAxis, rate * (t0 + options_.readoutMs / 1000.0));
  return Slerp(q0, q1, std::clamp(row / (truth_.height - 1), 0.0, 1.0));
}

cv::Vec3d SynthCamera::GyroRate() const {
  const double n = cv::norm(options_.rotateAxis);
  if (n == 0.0) return {0, 0, 0};
  // The sign is negative because Q takes world directions into the rig, so the rig itself turns
  // the other way. Dividing by the norm lets the axis have any non-zero length.
  return -options_.rotateDegPerSecond * kDegree * options_.rotateAxis / n;
}

double SynthCamera::ThetaOfRadius(const Lens& lens, double r) const {
  const double u = std::clamp(r / lens.truth.radius, 0.0, 1.0) * (kThetaTableSize - 1);
  // Capped so that k + 1 stays in the table: at the rim k is 16383 and a is 1, which yields the
  // last entry.
  const int k = std::min(static_cast<int>(u), kThetaTableSize - 2);
  const double a = u - k;
  return lens.thetaOfRadius[k] * (1.0 - a) + lens.thetaOfRadius[k + 1] * a;
}

// Starts from the lens centre's row and repeats with the row just found, six passes in all, when a
// readout time is set. Without one the rotation ignores the row and a single pass is exact.
std::optional<cv::Point2d> SynthCamera::Project(int lensIndex, const cv::Vec3d& direction, int f) const {
  if (lensIndex < 0 || lensIndex >= LensCount() || cv::norm(direction) == 0.0) return std::nullopt;
  const Lens& lens = lenses_[lensIndex];
  const LensTruth& t = lens.truth;
  double row = t.centre.y;
  cv::Point2d p;
  // With a rolling shutter the rotation depends on the row the point lands on.
  for (int iteration = 0; iteration < (options_.readoutMs > 0.0 ? 6 : 1); ++iteration) {
    const cv::Vec3d s = cv::normalize(lens.lensFrame * (RigRotation(f, row) * direction));
    const double theta = std::acos(std::clamp(s[2], -1.0, 1.0)) / kDegree;
    if (theta > t.fov / 2.0) return std::nullopt;
    const double r = t.radius * Polynomial(lens.poly, theta) / lens.pHalf;
    const double phi = std::atan2(s[1], s[0]);
    p = {t.centre.x + r * std::cos(phi), t.centre.y + r * std::sin(phi)};
    row = p.y;
  }
  // Pixel centres are whole numbers, so a 3840-wide image spans -0.5 up to, but not including,
  // 3839.5.
  if (p.x < -0.5 || p.y < -0.5 || p.x >= truth_.width - 0.5 || p.y >= truth_.height - 0.5) return std::nullopt;
  return p;
}

// Needs no iteration, unlike Project, because the pixel's row is given. It inverts the polynomial
// directly instead of using the table, and undoes the rotations by transposing their product.
std::optional<cv::Vec3d> SynthCamera::Unproject(int lensIndex, const cv::Point2d& p, int f) const {
  if (lensIndex < 0 || lensIndex >= LensCount()) return std::nullopt;
  const Lens& lens = lenses_[lensIndex];
  const double dx = p.x - lens.truth.centre.x, dy = p.y - lens.truth.centre.y;
  const double r = std::hypot(dx, dy);
  if (r > lens.truth.radius) return std::nullopt;
  const double theta =
      InvertPolynomial(lens.poly, lens.pHalf * r / lens.truth.radius, lens.truth.fov / 2.0) * kDegree;
  const double phi = std::atan2(dy, dx);
  const cv::Vec3d s(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
  return (lens.lensFrame * RigRotation(f, p.y)).t() * s;
}

cv::Vec3d SynthCamera::Position(double seconds) const {
  if (!(options_.travelSpeed > 0.0)) return options_.travelStart;
  return options_.travelStart + cv::normalize(options_.travelHeading) * (options_.travelSpeed * seconds);
}

// For each axis, finds the distance to the wall the ray heads for and keeps the nearest. From the
// origin along (1, 0, 1) with half extents (4, 4, 2.5), x gives 4 and z gives 2.5, so the ray
// meets (2.5, 0, 2.5). The direction need not be a unit vector; a zero one is returned as it is.
cv::Vec3d RoomPoint(const cv::Vec3d& from, const cv::Vec3d& direction, const cv::Vec3d& halfExtents) {
  double best = std::numeric_limits<double>::infinity();
  for (int k = 0; k < 3; ++k) {
    if (direction[k] == 0.0) continue;
    const double t = ((direction[k] > 0 ? halfExtents[k] : -halfExtents[k]) - from[k]) / direction[k];
    if (t >= 0.0 && t < best) best = t;
  }
  return std::isfinite(best) ? from + best * direction : direction;
}

void SynthCamera::RenderLens(int lensIndex, int f, cv::Mat& frame) const {
  const Lens& lens = lenses_[lensIndex];
  const LensTruth& t = lens.truth;
  const int x0 = std::max(0, static_cast<int>(std::floor(t.centre.x - t.radius - 1)));
  const int y0 = std::max(0, static_cast<int>(std::floor(t.centre.y - t.radius - 1)));
  const int x1 = std::min(truth_.width, static_cast<int>(std::ceil(t.centre.x + t.radius + 2)));
  const int y1 = std::min(truth_.height, static_cast<int>(std::ceil(t.centre.y + t.radius + 2)));
  if (x1 <= x0 || y1 <= y0) return;
  const cv::Rect box(x0, y0, x1 - x0, y1 - y0);
  const int sw = scene_.cols, sh = scene_.rows;
  const bool parallax = !truth_.parallaxDirections.empty();
  const cv::Vec3d disc = parallax ? truth_.parallaxDirections[lensIndex] : cv::Vec3d();
  const double discCos = std::cos(options_.parallaxRadius * kDegree);
  const bool travelling = options_.travelSpeed > 0.0;
  const cv::Vec3d position = Position(f / options_.fps);
  const cv::Vec3d room = options_.roomHalfExtents;

  cv::Mat sum = cv::Mat::zeros(box.size(), CV_32FC3);
  cv::Mat discCount = cv::Mat::zeros(box.size(), CV_32F);
  cv::Mat map(box.size(), CV_32FC2), sample;
  for (const auto& sub : kSub) {
    // Rows can run in parallel because each writes only its own row of map and discCount.
    cv::parallel_for_(cv::Range(0, box.height), [&](const cv::Range& rows) {
      for (int j = rows.start; j < rows.end; ++j) {
        const double y = y0 + j + sub[1];
        // Lens frame to world: Q(f, y)ᵀ (L Z)ᵀ.
        const cv::Matx33d toWorld = (lens.lensFrame * RigRotation(f, y)).t();
        cv::Vec2f* out = map.ptr<cv::Vec2f>(j);
        float* covered = discCount.ptr<float>(j);
        for (int i = 0; i < box.width; ++i) {
          const double dx = x0 + i + sub[0] - t.centre.x, dy = y - t.centre.y;
          const double r = std::sqrt(dx * dx + dy * dy);
          if (r > t.radius) {
            // Samples outside the circle count as black in the average, so a rim pixel with two of
            // four samples inside gets about half its brightness.
            out[i] = cv::Vec2f(kOutside, kOutside);
            continue;
          }
          const double theta = ThetaOfRadius(lens, r);
          const double st = std::sin(theta);
          const cv::Vec3d s = r > 0.0 ? cv::Vec3d(st * dx / r, st * dy / r, std::cos(theta)) : cv::Vec3d(0, 0, 1);
          cv::Vec3d w = toWorld * s;
          // The walls are painted by direction from the room's centre, so the wall point is looked
          // up as seen from there, not from the rig.
          if (travelling) w = cv::normalize(RoomPoint(position, w, room));
          if (parallax && w.dot(disc) > discCos) {
            // The scene contributes black here, and the disc's colour is added after the loop by
            // this count. With three of four samples covered, the pixel becomes three parts disc
            // and one part scene.
            covered[i] += 1.0f;
            out[i] = cv::Vec2f(kOutside, kOutside);
            continue;
          }
          const cv::Point2d sp = SceneCoordinates(w, sw, sh);
          out[i] = cv::Vec2f(static_cast<float>(sp.x + kPad), static_cast<float>(sp.y + kPad));
        }
      }
    });
    cv::remap(paddedScene_, sample, map, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
    cv::accumulate(sample, sum);
  }
  if (parallax) {
    const cv::Vec3b c = options_.parallaxColour;
    for (int j = 0; j < box.height; ++j) {
      cv::Vec3f* s = sum.ptr<cv::Vec3f>(j);
      const float* n = discCount.ptr<float>(j);
      for (int i = 0; i < box.width; ++i) s[i] += cv::Vec3f(c[0], c[1], c[2]) * n[i];
    }
  }
  const cv::Scalar scale(lens.gain[0] / 4.0, lens.gain[1] / 4.0, lens.gain[2] / 4.0);
  cv::multiply(sum, scale, sum);
  cv::Mat target = frame(box);
  // target is a view into frame, so this writes the caller's image. Adding rather than assigning
  // keeps the other lens's pixels where the two boxes overlap.
  target += sum;
}

cv::Mat SynthCamera::RenderFrame(int f) const {
  cv::Mat frame = cv::Mat::zeros(truth_.height, truth_.width, CV_32FC3);
  for (int i = 0; i < LensCount(); ++i) RenderLens(i, f, frame);
  if (options_.noise > 0.0) {
    cv::Mat noise(frame.size(), CV_32FC3);
    // The generator is seeded from seed and frame number, so a frame gets the same noise whichever
    // frames were rendered before it.
    cv::RNG rng(static_cast<uint64_t>(options_.seed) * 1000003u + static_cast<uint64_t>(f) + 1u);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, options_.noise);
    cv::Mat inside;
    cv::compare(frame, cv::Scalar::all(0.0), inside, cv::CMP_GT);
    cv::Mat anyChannel;
    cv::cvtColor(inside, anyChannel, cv::COLOR_BGR2GRAY);
    // Noise goes only to pixels with some light in a channel, which keeps the area outside the
    // circles black.
    cv::add(frame, noise, frame, anyChannel > 0);
  }
  cv::Mat out;
  // Rounds and clips to 0..255 only now, after gains, lens sums and noise have been applied in
  // floating point.
  frame.convertTo(out, CV_8UC3);
  return out;
}

}  // namespace synthcam
