// The synthetic dual-fisheye camera against its truth: disc centroids, OpenCV's
// fisheye model of the offset record, seam agreement, rotations, and the
// camera file (ffprobe, our trailer reader, decoded frames, integrated gyro).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "LensOffset/LensModel.h"
#include "LensOffset/LensOffset.h"
#include "Source/LensTables.h"
#include "extra_info/cpp_pb_serializer.h"
#include "extra_info/gyro_data_parser.h"
#include "extra_info/io_tool.h"
#include "extra_info/metadata_keys.h"
#include "knifebase/AsideFile.h"
#include "synthcam/synth_camera.h"
#include "llog_testing/scratch_folder.h"

namespace {

// The default camera at half size.
const char kSmall[] =
    "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_1920_960_528";
const char kTiny[] =
    "2_160.000_160.000_160.000_0.000_0.000_0.000_160.000_480.000_160.000_0.000_0.000_180.000_640_320_528";

synthcam::SynthCamera Make(synthcam::Options o) {
  std::string error;
  auto cam = synthcam::SynthCamera::Create(o, error);
  EXPECT_TRUE(cam) << error;
  return std::move(*cam);
}

cv::Vec3d Bilinear(const cv::Mat& img, cv::Point2d p) {
  cv::Mat patch;
  cv::getRectSubPix(img, {1, 1}, cv::Point2f(p), patch, CV_32F);
  const cv::Vec3f v = patch.at<cv::Vec3f>(0, 0);
  return {v[0], v[1], v[2]};
}

// Colour-distance-weighted centroid of the disc near `p`, against the median
// of a ring around it; `scale` is pixels per degree there.
cv::Point2d Centroid(const cv::Mat& img, cv::Point2d p, double scale) {
  const double inner = 1.6 * scale + 1.5, outer = inner + 2.0;
  std::vector<uint8_t> ring[3];
  for (int y = int(p.y - outer) - 1; y <= int(p.y + outer) + 1; ++y) {
    for (int x = int(p.x - outer) - 1; x <= int(p.x + outer) + 1; ++x) {
      const double d = std::hypot(x - p.x, y - p.y);
      if (d < inner || d > outer) continue;
      for (int c = 0; c < 3; ++c) ring[c].push_back(img.at<cv::Vec3b>(y, x)[c]);
    }
  }
  double bg[3];
  for (int c = 0; c < 3; ++c) {
    std::nth_element(ring[c].begin(), ring[c].begin() + ring[c].size() / 2, ring[c].end());
    bg[c] = ring[c][ring[c].size() / 2];
  }
  double sw = 0, sx = 0, sy = 0;
  for (int y = int(p.y - inner) - 1; y <= int(p.y + inner) + 1; ++y) {
    for (int x = int(p.x - inner) - 1; x <= int(p.x + inner) + 1; ++x) {
      if (std::hypot(x - p.x, y - p.y) > inner) continue;
      const cv::Vec3b v = img.at<cv::Vec3b>(y, x);
      const double w = std::max(0.0, std::abs(v[0] - bg[0]) + std::abs(v[1] - bg[1]) + std::abs(v[2] - bg[2]) - 6.0);
      sw += w;
      sx += w * x;
      sy += w * y;
    }
  }
  return {sx / sw, sy / sw};
}

// Largest distance of the record's even-power form from the lens law over
// half the field of view, in pixels.
double EvenFitError(const cor::LensOffset& record, int lens) {
  cv::Mat K;
  std::vector<float> q;
  record.GetCameraMatrixOfLens(K, lens);
  record.GetFisheyeDistortionOfLens(q, lens);
  int type = 0;
  record.GetLensType(type, lens);
  float cx, cy, R;
  record.GetCenterAndRadiusOfLens(cx, cy, R, lens);
  std::vector<double> c;
  orxrender::ResolveLensDistortionCoefficients(c, type);
  const double fov = orxrender::ResolveLensFovDegrees(type);
  auto P = [&](double a) { return c[0] + c[1] * a + c[2] * a * a + c[3] * a * a * a + c[4] * a * a * a * a; };
  double worst = 0;
  for (double deg = 0; deg <= fov / 2; deg += 0.25) {
    const double t = deg * M_PI / 180, t2 = t * t;
    const double even = K.at<float>(0, 0) * t * (1 + q[1] * t2 + q[2] * t2 * t2 + q[3] * t2 * t2 * t2 + q[4] * t2 * t2 * t2 * t2);
    worst = std::max(worst, std::abs(even - R * P(deg) / P(fov / 2)));
  }
  return worst;
}

TEST(SynthCamera, DiscCentroidsLieAtTheTruthAndOnOpenCVsFisheye) {
  synthcam::Options o;
  o.offset = kSmall;
  const auto cam = Make(o);
  const cv::Mat frame = cam.RenderFrame(0);
  ASSERT_EQ(frame.size(), cv::Size(1920, 960));
  ASSERT_EQ(frame.type(), CV_8UC3);
  cor::LensOffset record;
  ASSERT_EQ(record.SetOffset(kSmall), 0);
  int checked = 0, viaOpenCV = 0;
  double worstTruth = 0;
  for (const auto& f : cam.Truth().features) {
    for (int lens = 0; lens < 2; ++lens) {
      if (!f.pixels[lens]) continue;
      const cv::Point2d p = *f.pixels[lens];
      const auto& lt = cam.Truth().lenses[lens];
      if (std::hypot(p.x - lt.centre.x, p.y - lt.centre.y) > lt.radius - 12) continue;
      // Pixels per degree here, from the projection of a direction 1° away.
      const cv::Vec3d side = cv::normalize(f.direction.cross(cv::Vec3d(0, 0, 1)));
      const auto q = cam.Project(lens, cv::normalize(f.direction + side * std::tan(M_PI / 180)), 0);
      if (!q) continue;
      const double scale = cv::norm(*q - p);
      const cv::Point2d c = Centroid(frame, p, scale);
      worstTruth = std::max(worstTruth, cv::norm(c - p));
      EXPECT_LT(cv::norm(c - p), 0.3) << "lens " << lens << " at " << p;
      ++checked;

      // OpenCV's fisheye projection with the record's K and even-power D, of
      // the lens-frame direction L·Z·Q·w (the record's own float rotation).
      cv::Mat lz = cor::LensRotation(lt.roll, lt.pitch, lt.yaw);
      if (lens == 0) cor::RotateAboutZ(180.0f, lz);
      cv::Matx33d LZ;
      for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) LZ(r, k) = lz.at<float>(r, k);
      const cv::Vec3d s = LZ * (cam.Truth().matrices[0] * f.direction);
      if (s[2] <= std::cos(89.0 * M_PI / 180)) continue;
      cv::Mat K, Kd;
      std::vector<float> d;
      record.GetCameraMatrixOfLens(K, lens);
      record.GetFisheyeDistortionOfLens(d, lens);
      K.convertTo(Kd, CV_64F);
      std::vector<cv::Point3d> ray = {cv::Point3d(s[0], s[1], s[2])};
      std::vector<cv::Point2d> projected;
      cv::fisheye::projectPoints(ray, projected, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), Kd,
                                 cv::Vec4d(d[1], d[2], d[3], d[4]));
      EXPECT_LT(cv::norm(projected[0] - c), EvenFitError(record, lens) + 0.3) << "lens " << lens << " at " << p;
      ++viaOpenCV;
    }
  }
  EXPECT_GT(checked, 60);
  EXPECT_GT(viaOpenCV, 40);
  std::printf("%d disc centroids, worst %.3f px from the truth\n", checked, worstTruth);
}

// A travelling rig: from the room's centre it sees what the still rig sees;
// two metres on, every disc of the walls lies where its wall point projects
// from the new position (shifted by the parallax), and a rig that would
// leave its room is refused.
TEST(SynthCamera, ATravellingRigSeesTheWallsFromItsPosition) {
  synthcam::Options still;
  still.offset = kSmall;
  synthcam::Options o = still;
  o.frames = 3;
  o.fps = 1.0;
  o.travelHeading = {1.0, 2.0, 0.5};
  o.travelSpeed = 1.0;
  o.roomHalfExtents = {40.0, 40.0, 25.0};
  const auto rig = Make(o);
  cv::Mat diff;
  cv::absdiff(rig.RenderFrame(0), Make(still).RenderFrame(0), diff);
  EXPECT_EQ(cv::norm(diff, cv::NORM_INF), 0.0);

  const cv::Vec3d at = rig.Position(2.0);
  EXPECT_LT(cv::norm(at - cv::normalize(o.travelHeading) * 2.0), 1e-12);
  const cv::Mat frame = rig.RenderFrame(2);
  int checked = 0, shifted = 0;
  for (const auto& f : rig.Truth().features) {
    const cv::Vec3d wall = synthcam::RoomPoint({0, 0, 0}, f.direction, o.roomHalfExtents);
    EXPECT_LT(cv::norm(cv::normalize(wall) - cv::normalize(f.direction)), 1e-12);
    const cv::Vec3d seen = cv::normalize(wall - at);
    for (int lens = 0; lens < 2; ++lens) {
      const auto p = rig.Project(lens, seen, 2);
      if (!p) continue;
      const auto& lt = rig.Truth().lenses[lens];
      if (std::hypot(p->x - lt.centre.x, p->y - lt.centre.y) > lt.radius - 15) continue;
      const cv::Vec3d side = cv::normalize(seen.cross(cv::Vec3d(0, 0, 1)));
      const auto q = rig.Project(lens, cv::normalize(seen + side * std::tan(M_PI / 180)), 2);
      if (!q) continue;
      // The disc's angular radius from here, in pixels per degree of its
      // radius seen from the centre.
      const double scale = cv::norm(*q - *p) * cv::norm(wall) / cv::norm(wall - at);
      EXPECT_LT(cv::norm(Centroid(frame, *p, scale) - *p), 0.5) << "lens " << lens << " at " << *p;
      ++checked;
      const auto fromCentre = rig.Project(lens, f.direction, 2);
      if (fromCentre && cv::norm(*fromCentre - *p) > 3.0) ++shifted;
    }
  }
  EXPECT_GT(checked, 40);
  EXPECT_GT(shifted, 20);

  o.frames = 200;  // 199 m on: through the wall
  std::string error;
  EXPECT_FALSE(synthcam::SynthCamera::Create(o, error));
  EXPECT_NE(error.find("room"), std::string::npos) << error;
}

// Both lenses see the same colours where their fields of view overlap.
TEST(SynthCamera, LensesAgreeInTheSeamOverlap) {
  synthcam::Options o;
  o.offset = kSmall;
  const auto cam = Make(o);
  const cv::Mat frame = cam.RenderFrame(0);
  const auto& l0 = cam.Truth().lenses[0];
  std::vector<double> diffs;
  for (double a = 0; a < 360; a += 0.7) {
    for (double r = 0.905; r < 0.985; r += 0.01) {  // beyond 90° from the axis for type 16
      const cv::Point2d p0(l0.centre.x + r * l0.radius * std::cos(a * M_PI / 180),
                           l0.centre.y + r * l0.radius * std::sin(a * M_PI / 180));
      const auto w = cam.Unproject(0, p0, 0);
      ASSERT_TRUE(w);
      const auto p1 = cam.Project(1, *w, 0);
      if (!p1) continue;
      const auto back = cam.Unproject(1, *p1, 0);
      ASSERT_TRUE(back);
      EXPECT_LT(cv::norm(*back - *w), 1e-9);
      diffs.push_back(cv::norm(Bilinear(frame, p0) - Bilinear(frame, *p1), cv::NORM_L1) / 3);
    }
  }
  ASSERT_GT(diffs.size(), 2000u);
  std::sort(diffs.begin(), diffs.end());
  double mean = 0;
  for (double d : diffs) mean += d / diffs.size();
  EXPECT_LT(mean, 4.0);
  EXPECT_LT(diffs[diffs.size() / 2], 2.0);
}

// Turning the rig by Q renders what the scene turned by Qᵀ renders unturned.
TEST(SynthCamera, ARotationEqualsATurnedScene) {
  synthcam::Options o;
  o.offset = kSmall;
  o.frames = 2;
  o.fps = 1.0;
  o.rotateAxis = {1, 2, 3};
  o.rotateDegPerSecond = 40.0;
  const auto turned = Make(o);
  const cv::Matx33d Q = turned.Truth().matrices[1];
  EXPECT_NEAR(std::acos((cv::trace(Q) - 1) / 2) * 180 / M_PI, 40.0, 1e-9);
  const cv::Vec4d q = turned.Truth().quaternions[1];
  const cv::Vec3d axis = cv::normalize(cv::Vec3d(1, 2, 3));
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(q[k], axis[k] * std::sin(20 * M_PI / 180), 1e-12);

  // scene'(d) = scene(Qᵀ d), resampled by OpenCV.
  const cv::Mat& scene = turned.Scene();
  cv::Mat map(scene.size(), CV_32FC2);
  const int W = scene.cols, H = scene.rows;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const double lam = 2 * M_PI * (1 - double(x) / W), beta = M_PI * y / H;
      const cv::Vec3d d(std::sin(beta) * std::cos(lam), std::sin(beta) * std::sin(lam), std::cos(beta));
      const cv::Vec3d e = Q.t() * d;
      double l2 = std::atan2(e[1], e[0]);
      if (l2 < 0) l2 += 2 * M_PI;
      map.at<cv::Vec2f>(y, x) = cv::Vec2f((1 - l2 / (2 * M_PI)) * W, std::acos(std::clamp(e[2], -1.0, 1.0)) * H / M_PI);
    }
  }
  synthcam::Options still;
  still.offset = kSmall;
  cv::remap(scene, still.scene, map, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_WRAP);
  const auto unturned = Make(still);
  cv::Mat a, b;
  cv::GaussianBlur(turned.RenderFrame(1), a, {0, 0}, 1.5);
  cv::GaussianBlur(unturned.RenderFrame(0), b, {0, 0}, 1.5);
  EXPECT_GT(cv::PSNR(a, b), 35.0);
  // And the projections agree.
  const cv::Vec3d w = cv::normalize(cv::Vec3d(0.3, -0.8, 0.2));
  const auto p = turned.Project(0, w, 1), p2 = unturned.Project(0, Q * w, 0);
  ASSERT_TRUE(p && p2);
  EXPECT_LT(cv::norm(*p - *p2), 1e-9);
}

TEST(SynthCamera, GainsNoiseParallaxAndRollingShutter) {
  synthcam::Options o;
  o.offset = kTiny;
  o.sceneWidth = 1024;
  const auto plain = Make(o);
  o.gains = {{1, 1, 1}, {1.1, 1.0, 0.8}};  // R, G, B of lens 1
  o.parallaxRadius = 8.0;
  o.parallaxDirection = {0, 1, 0};
  o.parallaxAngle = 10.0;
  const auto varied = Make(o);
  const cv::Mat a = plain.RenderFrame(0), b = varied.RenderFrame(0);
  // Lens 1's right half: B scaled by 0.8, R by 1.1.
  const cv::Rect lens1(400, 100, 80, 120);
  const cv::Scalar ma = cv::mean(a(lens1)), mb = cv::mean(b(lens1));
  EXPECT_NEAR(mb[0] / ma[0], 0.8, 0.01);
  EXPECT_NEAR(mb[2] / ma[2], 1.1, 0.01);
  // The parallax disc: at its own direction in each lens.
  const auto& dirs = varied.Truth().parallaxDirections;
  ASSERT_EQ(dirs.size(), 2u);
  EXPECT_NEAR(std::acos(dirs[0].dot(dirs[1])) * 180 / M_PI, 10.0, 1e-9);
  // (Lens 1's gains apply to it as to everything lens 1 sees.)
  const cv::Vec3b discColour[2] = {{40, 230, 230}, {32, 230, 253}};
  for (int lens = 0; lens < 2; ++lens) {
    const auto p = varied.Project(lens, dirs[lens], 0);
    ASSERT_TRUE(p);
    EXPECT_EQ(b.at<cv::Vec3b>(cv::Point(std::lround(p->x), std::lround(p->y))), discColour[lens]);
    // Lens 0's direction of the disc shows the scene in lens 1.
    const auto other = varied.Project(1 - lens, dirs[lens], 0);
    if (other) {
      EXPECT_NE(b.at<cv::Vec3b>(cv::Point(std::lround(other->x), std::lround(other->y))), discColour[1 - lens]);
    }
  }
  // Seeded noise: the same seed gives the same frame.
  o = {};
  o.offset = kTiny;
  o.sceneWidth = 1024;
  o.noise = 3.0;
  const auto n1 = Make(o), n2 = Make(o);
  const cv::Mat f1 = n1.RenderFrame(0);
  EXPECT_EQ(cv::norm(f1, n2.RenderFrame(0), cv::NORM_INF), 0.0);
  const double sigma = cv::norm(cv::Mat_<cv::Vec3f>(f1) - cv::Mat_<cv::Vec3f>(a), cv::NORM_L2) /
                       std::sqrt(double(cv::countNonZero(cv::Mat(a.reshape(1) > 0))));
  EXPECT_NEAR(sigma, 3.0, 0.3);
  EXPECT_EQ(f1.at<cv::Vec3b>(2, 2), cv::Vec3b(0, 0, 0));  // outside the circles stays black

  // Rolling shutter: the rotation of the last row is the path's rotation at
  // the end of the readout.
  o = {};
  o.offset = kTiny;
  o.sceneWidth = 1024;
  o.rotateDegPerSecond = 90;
  o.readoutMs = 20;
  const auto rs = Make(o);
  const cv::Matx33d last = rs.RigRotation(3, 319);
  const double angle = std::acos((cv::trace(last) - 1) / 2) * 180 / M_PI;
  EXPECT_NEAR(angle, 90.0 * (3 / 30.0 + 0.020), 1e-9);
  const cv::Vec3d w = cv::normalize(cv::Vec3d(0.5, 0.1, -0.6));
  const auto p = rs.Project(0, w, 3);
  ASSERT_TRUE(p);
  const auto back = rs.Unproject(0, *p, 3);
  ASSERT_TRUE(back);
  EXPECT_LT(cv::norm(*back - w), 1e-6);
}

// A version 2 offset whose distortion is the lens type's own odd form sees
// every direction where the version 0 offset does.
TEST(SynthCamera, VersionTwoOffsets) {
  cor::LensOffset record;
  ASSERT_EQ(record.SetOffset(kTiny), 0);
  record.SetVersion(2);
  record.SetAuxVectors(std::vector<cv::Vec3f>(2, cv::Vec3f(0, 0, 0)));
  const std::vector<float> d = cor::OddDistortionOfLensType(16);
  record.SetDistortions({d, d});
  std::string v2;
  ASSERT_EQ(record.GetOffset(v2), 1);
  synthcam::Options o;
  o.sceneWidth = 256;
  o.offset = kTiny;
  const auto a = Make(o);
  o.offset = v2;
  const auto b = Make(o);
  for (double lon = 0; lon < 360; lon += 7.5) {
    for (double lat = -80; lat <= 80; lat += 10) {
      const double l = lon * M_PI / 180, t = lat * M_PI / 180;
      const cv::Vec3d w(std::cos(t) * std::cos(l), std::cos(t) * std::sin(l), std::sin(t));
      for (int lens = 0; lens < 2; ++lens) {
        const auto p = a.Project(lens, w, 0), q = b.Project(lens, w, 0);
        ASSERT_EQ(p.has_value(), q.has_value());
        if (p) {
          EXPECT_LT(cv::norm(*p - *q), 1e-3);
        }
      }
    }
  }
  std::string error;
  o.offset = "2_1_1_1_0_0_0_1_1_1_0_0_0_64_32_0";  // lens type 0 has no field of view
  EXPECT_FALSE(synthcam::SynthCamera::Create(o, error));
  EXPECT_FALSE(error.empty());
  o.offset = "not an offset";
  EXPECT_FALSE(synthcam::SynthCamera::Create(o, error));
}

// ---- the camera file ----

std::string Here() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  buf[n > 0 ? n : 0] = 0;
  return std::filesystem::path(buf).parent_path().string();
}

std::string Capture(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

// The metadata block of a camera file's trailer, read by our trailer reader.
bool ReadTrailerMetadata(const std::string& path, extra_info::MetadataContainer& meta) {
  extra_info::FileSource source(path);
  extra_info::IOTool tool(&source);
  std::vector<uint8_t> bytes;
  extra_info::FrameEntry entry;
  return tool.Open() == 0 && tool.FrameInfo(extra_info::FrameTypeMetadata, entry) == 0 &&
         tool.ReadFrame(entry, bytes) == 0 && meta.Deserialize(std::string(bytes.begin(), bytes.end()));
}

// The gyro records of a camera file in the rig frame: the records are in the
// sensor's axes, and the camera's gyro type 1 turns a record (x, y, z) into
// the rig frame as (-z, x, -y), rate and accelerometer alike. Empty when the
// file has no gyro block.
std::vector<extra_info::GyroSample> RigGyroRecords(const std::string& corv) {
  extra_info::FileSource source(corv);
  extra_info::IOTool tool(&source);
  std::vector<uint8_t> bytes;
  extra_info::FrameEntry entry;
  if (tool.Open() != 0 || tool.FrameInfo(extra_info::FrameTypeGyro, entry) != 0 || tool.ReadFrame(entry, bytes) != 0)
    return {};
  extra_info::GyroDataParser parser(int64_t(0));
  if (!parser.Parse(bytes)) return {};
  std::vector<extra_info::GyroSample> samples;
  extra_info::GyroSample s;
  const auto toRig = [](double* v) {
    const double x = v[0], y = v[1], z = v[2];
    v[0] = -z, v[1] = x, v[2] = -y;
  };
  while (parser.Next(s)) {
    toRig(s.gyro);
    toRig(s.accel);
    samples.push_back(s);
  }
  return samples;
}

TEST(SynthCamera, CameraFileFromTheProgram) {
  const std::string dir = llog_testing::ScratchTempDir() + "synthcam_corv_" + std::to_string(getpid());
  const std::string corv = dir + "/shot.corv";
  std::filesystem::remove_all(dir);
  const std::string cmd = Here() + "/synthcam --offset " + kSmall + " --out " + dir +
                          " --frames 10 --fps 30 --rotate 0.2,1,0.3,45 --seed 5 --corv " + corv + " > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

  // ffprobe: size and frame count.
  const std::string probe = Capture("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                    "stream=width,height,nb_read_frames -of csv=p=0 '" + corv + "'");
  EXPECT_EQ(probe, "1920,960,10\n");

  // Our trailer reader gives back the offset.
  extra_info::MetadataContainer meta(std::make_shared<extra_info::CppPbSerializer>());
  ASSERT_TRUE(ReadTrailerMetadata(corv, meta));
  EXPECT_EQ(meta.Get(extra_info::keys::kOffset).ToString(), kSmall);

  // Frame 1 decoded against its PNG.
  const std::string png = dir + "/decoded_1.png";
  ASSERT_EQ(std::system(("ffmpeg -v error -y -i '" + corv + "' -vf 'select=eq(n\\,1)' -vsync 0 -frames:v 1 '" +
                         png + "'").c_str()),
            0);
  const cv::Mat decoded = cv::imread(png), original = cv::imread(dir + "/frame_0001.png");
  ASSERT_FALSE(decoded.empty());
  ASSERT_FALSE(original.empty());
  EXPECT_GE(cv::PSNR(decoded, original), 35.0);

  // The gyro integrates to the truth: R = Qᵀ, dR/dt = R [ω]x, from the first frame on.
  std::ifstream truthFile(dir + "/truth.json");
  const nlohmann::json truth = nlohmann::json::parse(truthFile);
  ASSERT_EQ(truth["frames"].size(), 10u);
  std::vector<extra_info::GyroSample> samples = RigGyroRecords(corv);
  ASSERT_GE(samples.size(), 67u);
  // The rig starts level: gravity straight down in the rig frame.
  EXPECT_NEAR(samples[0].accel[0], 0.0, 1e-12);
  EXPECT_NEAR(samples[0].accel[1], 0.0, 1e-12);
  EXPECT_NEAR(samples[0].accel[2], -1.0, 1e-12);
  cv::Matx33d R = cv::Matx33d::eye();
  size_t next = 0;
  double worst = 0;
  for (int f = 0; f < 10; ++f) {
    const double frameMs = 1000.0 + f * 1000.0 / 30.0;
    while (next < samples.size() && samples[next].timestamp + 5 <= frameMs + 1e-9) {
      cv::Matx33d step;
      cv::Rodrigues(cv::Vec3d(samples[next].gyro[0], samples[next].gyro[1], samples[next].gyro[2]) * 0.005, step);
      R = R * step;
      ++next;
    }
    // The remainder of a sample interval up to the frame time.
    cv::Matx33d R2 = R;
    if (next < samples.size()) {
      const double part = (frameMs - samples[next].timestamp) / 1000.0;
      cv::Matx33d step;
      cv::Rodrigues(cv::Vec3d(samples[next].gyro[0], samples[next].gyro[1], samples[next].gyro[2]) * part, step);
      R2 = R * step;
    }
    cv::Matx33d Q;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) Q(r, c) = truth["frames"][f]["matrix"][r][c].get<double>();
    const cv::Matx33d diff = R2.t() * Q.t();
    worst = std::max(worst, std::acos(std::clamp((cv::trace(diff) - 1) / 2, -1.0, 1.0)) * 180 / M_PI);
  }
  EXPECT_LT(worst, 0.5);
  EXPECT_EQ(truth["offset"], kSmall);
  std::filesystem::remove_all(dir);
}

// A camera file whose motion sensor runs around the clip: the records start
// the lead before the first frame (1000 ms) and end as long after the last
// frame, at 200 Hz, every one the path's rate and the gravity of the rig's
// turn at its own time (before the first frame the rig is turned back). A
// lead off the 5 ms grid is refused.
// A camera photo: the first frame as a JPEG (ffprobe), the offset and a GPS
// position in its trailer (our trailer reader), the picture the frame's own.
// It is written through the tools' aside writer: what a killed run of the
// same photo left beside it goes, and nothing else stays.
TEST(SynthCamera, CameraPhotoFromTheProgram) {
  const std::string dir = llog_testing::ScratchTempDir() + "synthcam_corp_" + std::to_string(getpid());
  const std::string corp = dir + "/shot.corp";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string killed = dir + "/" + knife::AsideFile::AsideName("shot.corp", "0123456789ab");
  std::ofstream(killed) << "half a photo";
  const std::string cmd =
      Here() + "/synthcam --offset " + kSmall + " --out " + dir + " --frames 2 --seed 5 --corp " + corp + " > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  EXPECT_TRUE(knife::AsidesOf(corp).empty());
  EXPECT_EQ(Capture("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" + corp + "'"),
            "mjpeg,1920,960\n");

  extra_info::MetadataContainer meta(std::make_shared<extra_info::CppPbSerializer>());
  ASSERT_TRUE(ReadTrailerMetadata(corp, meta));
  EXPECT_EQ(meta.Get(extra_info::keys::kOffset).ToString(), kSmall);
  ASSERT_TRUE(meta.Contains(extra_info::keys::kGps));
  EXPECT_EQ(meta.Get(extra_info::keys::kGps).length(), 3 * sizeof(double));

  const cv::Mat photo = cv::imread(corp), frame = cv::imread(dir + "/frame_0000.png");
  ASSERT_FALSE(photo.empty());
  ASSERT_EQ(photo.size(), frame.size());
  EXPECT_GE(cv::PSNR(photo, frame), 35.0);
  std::filesystem::remove_all(dir);
}

// The travelling rig from the program: its last frame is the library's for
// the same heading, speed, start and room; malformed values end with status
// 2, a path through a wall with status 1 and its message.
TEST(SynthCamera, ATravellingRigFromTheProgram) {
  const std::string dir = llog_testing::ScratchTempDir() + "synthcam_travel_" + std::to_string(getpid());
  std::filesystem::remove_all(dir);
  const std::string base = Here() + "/synthcam --offset " + kSmall + " --out " + dir + " --frames 3 --fps 2";
  const std::string cmd = base + " --travel 1,2,0.5,1 --travel-from 0.5,-0.5,0.2 --room 6,5,3 > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  synthcam::Options o;
  o.offset = kSmall;
  o.frames = 3;
  o.fps = 2;
  o.travelHeading = {1, 2, 0.5};
  o.travelSpeed = 1;
  o.travelStart = {0.5, -0.5, 0.2};
  o.roomHalfExtents = {6, 5, 3};
  const auto rig = Make(o);
  const cv::Mat written = cv::imread(dir + "/frame_0002.png");
  ASSERT_FALSE(written.empty());
  cv::Mat diff;
  cv::absdiff(written, rig.RenderFrame(2), diff);
  EXPECT_EQ(cv::norm(diff, cv::NORM_INF), 0.0);
  // The truth file holds the path and each frame's position; the features'
  // pixels are their wall points seen from the first position.
  std::ifstream truthFile(dir + "/truth.json");
  const nlohmann::json truth = nlohmann::json::parse(truthFile);
  ASSERT_TRUE(truth.contains("travel"));
  EXPECT_EQ(truth["travel"]["start"], nlohmann::json({0.5, -0.5, 0.2}));
  EXPECT_EQ(truth["travel"]["roomHalfExtents"], nlohmann::json({6, 5, 3}));
  EXPECT_EQ(truth["travel"]["metresPerSecond"], 1.0);
  const cv::Vec3d at = rig.Position(1.0);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(truth["frames"][2]["position"][k].get<double>(), at[k], 1e-12);
  int seen = 0;
  for (const auto& f : rig.Truth().features) {
    const cv::Vec3d wall = synthcam::RoomPoint({0, 0, 0}, f.direction, o.roomHalfExtents);
    for (int lens = 0; lens < 2; ++lens) {
      const auto p = rig.Project(lens, cv::normalize(wall - o.travelStart), 0);
      ASSERT_EQ(p.has_value(), f.pixels[lens].has_value());
      if (!p) continue;
      EXPECT_LT(cv::norm(*p - *f.pixels[lens]), 1e-9);
      ++seen;
    }
  }
  EXPECT_GT(seen, 40);
  std::filesystem::remove_all(dir);

  const struct {
    const char* args;
    int status;
  } cases[] = {
      {" --travel 1,0,0", 2},            // no speed
      {" --travel 1,0,0,0", 2},          // a speed of zero
      {" --travel 1,0,0,1 --room 4,4", 2},
      {" --travel 1,0,0,1 --travel-from 1,x,0", 2},
      {" --travel 0,0,0,1", 1},           // no heading
      {" --travel 1,0,0,5 --room 2,2,2", 1},  // 5 m on: through the wall
  };
  for (const auto& c : cases) {
    const std::string bad = base + c.args + " > /dev/null 2>&1";
    const int rc = std::system(bad.c_str());
    ASSERT_TRUE(WIFEXITED(rc)) << c.args;
    EXPECT_EQ(WEXITSTATUS(rc), c.status) << c.args;
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "/frame_0000.png"));
  std::filesystem::remove_all(dir);
}

TEST(SynthCamera, ACameraFilesGyroRunsAroundTheClip) {
  const std::string dir = llog_testing::ScratchTempDir() + "synthcam_lead_" + std::to_string(getpid());
  for (int lead : {0, 100}) {
    SCOPED_TRACE(lead);
    synthcam::Options o;
    o.offset = kTiny;
    o.frames = 6;
    o.rotateAxis = {0.3, -0.5, 1.0};
    o.rotateDegPerSecond = 50.0;
    o.sceneWidth = 256;
    o.gyroLeadMs = lead;
    const synthcam::SynthCamera camera = Make(o);
    std::string error;
    ASSERT_EQ(camera.WriteAll(dir, error), 0) << error;
    ASSERT_EQ(camera.WriteCorv(dir, dir + "/shot.corv", error), 0) << error;
    const std::vector<extra_info::GyroSample> samples = RigGyroRecords(dir + "/shot.corv");
    ASSERT_EQ(samples.size(), size_t(6 * 200 / 30 + 1 + 2 * lead / 5));
    EXPECT_EQ(samples.front().timestamp, 1000 - lead);
    EXPECT_EQ(samples.back().timestamp, 1000 + 6 * 1000 / 30 + lead);
    const cv::Vec3d rate = camera.GyroRate();
    for (size_t i = 0; i < samples.size(); ++i) {
      ASSERT_EQ(samples[i].timestamp, samples.front().timestamp + int64_t(5 * i));
      const cv::Vec3d g = camera.Accel((samples[i].timestamp - 1000) / 1000.0);
      for (int a = 0; a < 3; ++a) {
        ASSERT_NEAR(samples[i].gyro[a], rate[a], 1e-12) << i;
        ASSERT_NEAR(samples[i].accel[a], g[a], 1e-12) << i;
      }
    }
    // The lead's first record sees gravity off the rig's level axis by the
    // turn over the lead.
    const double tilt = std::acos(std::clamp(-samples.front().accel[2], -1.0, 1.0)) * 180 / M_PI;
    EXPECT_EQ(tilt > 1.0, lead > 0) << tilt;
    std::filesystem::remove_all(dir);
  }
  synthcam::Options o;
  o.gyroLeadMs = 12;
  std::string error;
  EXPECT_FALSE(synthcam::SynthCamera::Create(o, error));
  EXPECT_NE(error.find("gyro lead"), std::string::npos) << error;
}

// With --audio the camera file's sound is the click tone: AAC at 48 kHz in
// stereo, a click at every whole second of the video.
TEST(SynthCamera, CameraFileWithTheClickTone) {
  const std::string dir = llog_testing::ScratchTempDir() + "synthcam_audio_" + std::to_string(getpid());
  const std::string corv = dir + "/shot.corv";
  std::filesystem::remove_all(dir);
  const std::string cmd = Here() + "/synthcam --offset " + kSmall + " --out " + dir +
                          " --frames 75 --fps 30 --corv " + corv + " --audio > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  EXPECT_EQ(Capture("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,sample_rate,channels "
                    "-of csv=p=0 '" + corv + "'"),
            "aac,48000,2\n");
  const std::string raw = dir + "/audio.f32";
  ASSERT_EQ(std::system(("ffmpeg -v error -y -i '" + corv + "' -map 0:a -ac 1 -f f32le '" + raw + "'").c_str()), 0);
  std::ifstream in(raw, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto* x = reinterpret_cast<const float*>(bytes.data());
  const size_t n = bytes.size() / sizeof(float);
  EXPECT_NEAR(n / 48000.0, 2.5, 0.05);
  // Onsets above 0.4 after 100 ms below; the tone alone stays near 0.05.
  std::vector<double> clicks;
  long long last = -100000;
  for (size_t i = 0; i < n; ++i) {
    if (std::abs(x[i]) < 0.4f) continue;
    if (static_cast<long long>(i) - last > 4800) clicks.push_back(i * 1000.0 / 48000.0);
    last = static_cast<long long>(i);
  }
  ASSERT_EQ(clicks.size(), 3u);
  for (size_t k = 0; k < clicks.size(); ++k) EXPECT_NEAR(clicks[k], 1000.0 * k, 2.0) << k;
  std::filesystem::remove_all(dir);
}

// The camera file records the sensor axes of lens type 16's camera; an offset
// of another lens type gets no file rather than one with wrong gyro axes.
TEST(SynthCamera, ACameraFileNeedsTheSensorMountingsLensType) {
  std::string offset = kSmall;
  offset.replace(offset.size() - 3, 3, "531");  // camera type 2, lens type 19
  synthcam::Options o;
  o.offset = offset;
  o.frames = 1;
  std::string error;
  auto camera = synthcam::SynthCamera::Create(o, error);
  ASSERT_TRUE(camera) << error;
  const std::string dir = llog_testing::ScratchTempDir() + "synthcam_mount_" + std::to_string(getpid());
  EXPECT_EQ(camera->WriteCorv(dir, dir + "/shot.corv", error), 1);
  EXPECT_NE(error.find("lens type 16"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(dir + "/shot.corv"));
}

}  // namespace
