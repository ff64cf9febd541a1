// Files of the synthetic camera: frames, scene and truth, and the camera file.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include "knifebase/AsideFile.h"
#include "sample_writer.h"
#include "synth_geometry.h"
#include "synthcam/synth_camera.h"

namespace synthcam {
namespace {

// The lens type whose camera's motion sensor SensorAxes describes.
constexpr int kSensorMountLensType = 16;

// Numbers in braces become a JSON array; a list of pairs that each start with a string, as used
// below, becomes an object.
nlohmann::json Vec(const cv::Vec3d& v) { return {v[0], v[1], v[2]}; }

// WriteCorv passes the same name pattern on as an image sequence, so the two must change together.
// Frame 7 is frame_0007.png.
std::string FramePath(const std::string& dir, int f) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%04d.png", f);
  return dir + "/" + name;
}

}  // namespace

std::string CameraTruth::ToJson() const {
  nlohmann::json j;
  j["offset"] = offset;
  j["width"] = width;
  j["height"] = height;
  j["seed"] = seed;
  j["fps"] = fps;
  j["readoutMs"] = readoutMs;
  j["conventions"] = {
      {"lensFrame",
       "pixel p of lens i, r = |p - c| <= R: theta from P(theta) = P(F/2) r / R, phi = atan2(py - cy, px - cx), "
       "s = (sin theta cos phi, sin theta sin phi, cos theta)"},
      {"world",
       "w = Q(f, y)^T (L_i Z_i)^T s, L_i = Ry(pitch + 90) Rz(yaw) Rx(roll), Z_0 = Rz(180), Z_1 = I"},
      {"rotation",
       "Q turns world directions into the rig frame; quaternion (x, y, z, w) and row-major matrix of Q at the "
       "first image row of the frame"},
      {"scene", "w -> scene pixel ((1 - lambda / 2 pi) W, beta H / pi), lambda = atan2(wy, wx) in [0, 2 pi), "
                "beta = acos(wz)"},
      {"gyro", "rig-frame angular rate in rad/s: the rig orientation R = Q^T follows dR/dt = R [rate]x; a camera "
               "file records rig vector v in the sensor's axes (v.y, -v.z, -v.x)"},
  };
  nlohmann::json lensList = nlohmann::json::array();
  for (const auto& l : lenses) {
    lensList.push_back({{"centre", {l.centre.x, l.centre.y}},
                        {"radius", l.radius},
                        {"roll", l.roll},
                        {"pitch", l.pitch},
                        {"yaw", l.yaw},
                        {"lensType", l.lensType},
                        {"fov", l.fov}});
  }
  j["lenses"] = lensList;
  nlohmann::json frames = nlohmann::json::array();
  // The quaternions set the frame count and matrices is read at the same index, so it must hold at
  // least as many entries.
  for (size_t f = 0; f < quaternions.size(); ++f) {
    const cv::Matx33d& m = matrices[f];
    frames.push_back({{"index", f},
                      {"time", fps > 0 ? f / fps : 0.0},
                      {"quaternion", {quaternions[f][0], quaternions[f][1], quaternions[f][2], quaternions[f][3]}},
                      {"matrix", {{m(0, 0), m(0, 1), m(0, 2)}, {m(1, 0), m(1, 1), m(1, 2)}, {m(2, 0), m(2, 1), m(2, 2)}}}});
  }
  j["frames"] = frames;
  nlohmann::json featureList = nlohmann::json::array();
  for (const auto& feature : features) {
    nlohmann::json pixels = nlohmann::json::array();
    for (const auto& p : feature.pixels) {
      if (p) {
        pixels.push_back({p->x, p->y});
      } else {
        // A null holds the place of a missing pixel, so the entries after it keep their index.
        pixels.push_back(nullptr);
      }
    }
    featureList.push_back({{"direction", Vec(feature.direction)}, {"radius", feature.radius}, {"pixels", pixels}});
  }
  j["features"] = featureList;
  // The key is left out when there are no directions, so a reader has to test for it.
  if (!parallaxDirections.empty()) {
    nlohmann::json dirs = nlohmann::json::array();
    for (const auto& d : parallaxDirections) dirs.push_back(Vec(d));
    j["parallaxDirections"] = dirs;
  }
  return j.dump(1);
}

// Works in order through the folder, the frames, the scene and truth.json, and stops at the first
// failure with 1 and a message, leaving what was already written. WriteCorv and WriteCorp take
// their pictures from these frames, so this runs before them on the same folder.
int SynthCamera::WriteAll(const std::string& dir, std::string& error) const {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    error = "cannot create " + dir + ": " + ec.message();
    return 1;
  }
  for (int f = 0; f < options_.frames; ++f) {
    if (!cv::imwrite(FramePath(dir, f), RenderFrame(f))) {
      error = "cannot write " + FramePath(dir, f);
      return 1;
    }
  }
  if (!cv::imwrite(dir + "/scene.png", scene_)) {
    error = "cannot write " + dir + "/scene.png";
    return 1;
  }
  // The truth's text is parsed back into an object so that values known only from the options can
  // be added beside its own keys.
  nlohmann::json j = nlohmann::json::parse(truth_.ToJson());
  j["frameCount"] = options_.frames;
  j["rotation"] = {{"axis", Vec(options_.rotateAxis)}, {"degPerSecond", options_.rotateDegPerSecond}};
  j["gyroRate"] = Vec(GyroRate());
  if (options_.travelSpeed > 0.0) {
    j["travel"] = {{"heading", Vec(cv::normalize(options_.travelHeading))},
                   {"metresPerSecond", options_.travelSpeed},
                   {"start", Vec(options_.travelStart)},
                   {"roomHalfExtents", Vec(options_.roomHalfExtents)}};
    // Adds to the frame entries that ToJson made, matched by index, with the position at the
    // frame's start, f / fps seconds.
    for (int f = 0; f < options_.frames; ++f) j["frames"][f]["position"] = Vec(Position(f / options_.fps));
  }
  const std::string text = j.dump(1);
  if (!knife::WriteFileAside(dir + "/truth.json", text.data(), text.size())) {
    error = "cannot write " + dir + "/truth.json: " + std::strerror(errno);
    return 1;
  }
  return 0;
}

// Turns the down vector about the rotation axis by the angle reached at this time, so its length
// stays 1. About (1, 0, 0) at 90 degrees a second, (0, 0, −1) has become (0, 1, 0) after one
// second. Times before 0, which the gyro lead asks for, turn it backwards.
cv::Vec3d SynthCamera::Accel(double seconds) const {
  const cv::Vec3d down(0.0, 0.0, -1.0);
  if (options_.rotateDegPerSecond == 0.0 || cv::norm(options_.rotateAxis) == 0.0) return down;
  return AxisAngle(options_.rotateAxis, options_.rotateDegPerSecond * kDegree * seconds) * down;
}

// A proper rotation (determinant +1), so it suits angular rates as well as accelerations;
// WriteCorv passes both through it to keep them in one frame. Rig down (0, 0, −1) becomes (0, 1,
// 0).
cv::Vec3d SynthCamera::SensorAxes(const cv::Vec3d& rig) { return {rig[1], -rig[2], -rig[0]}; }

int SynthCamera::WriteCorv(const std::string& dir, const std::string& path, std::string& error) const {
  // Only the low byte is compared, so a value of 528 passes: 528 & 0xFF = 16.
  if (lenses_.empty() || (lenses_.front().truth.lensType & 0xFF) != kSensorMountLensType) {
    error = "a camera file is written for lens type " + std::to_string(kSensorMountLensType) +
            " only (its sensor mounting)";
    return 1;
  }
  // A fraction as given, or a whole number of frames a second.
  int num = options_.fpsNum, den = options_.fpsDen;
  // A positive fpsNum wins over fps. Otherwise fps must be whole to within 1e-9: 29.97 rounds to
  // 30 and is refused, while 30000/1001 goes through as a fraction.
  if (num <= 0) {
    num = static_cast<int>(std::lround(options_.fps));
    den = 1;
    if (std::abs(options_.fps - num) > 1e-9 || num < 1) {
      error = "a camera file needs a whole frame rate or a fraction N/D";
      return 1;
    }
  }
  // Testing den here also keeps a zero out of the division below.
  if (den < 1 || num < den) {
    error = "a camera file needs at least 1 frame a second";
    return 1;
  }
  const double fps = static_cast<double>(num) / den;
  corv_sample::SampleOptions o;
  o.fps = num;
  o.fps_den = den;
  o.image_sequence = dir + "/frame_%04d.png";
  o.frames = options_.frames;
  o.width = truth_.width;
  o.height = truth_.height;
  o.offset = truth_.offset;
  o.sweep_time_ms = options_.readoutMs;
  if (options_.audio) o.audio_source = kClickToneSource;
  o.camera = options_.camera;
  // 200 Hz from the first frame (less the lead) to the end of the last one
  // (and the lead).
  const int lead = options_.gyroLeadMs;
  // One sample each 5 ms, both ends included. 60 frames at 30 a second with a lead of 100 ms give
  // 400 + 1 + 40 = 441 samples, running from −100 ms to 2100 ms.
  const int samples = static_cast<int>(std::ceil(options_.frames * 200.0 / fps)) + 1 + 2 * lead / 5;
  // The rate is constant, so one value fills every sample; only the acceleration is worked out per
  // sample.
  const cv::Vec3d rate = SensorAxes(GyroRate());
  o.gyro_rates.assign(samples, {rate[0], rate[1], rate[2]});
  o.gyro_lead_ms = lead;
  for (int i = 0; i < samples; ++i) {
    // Sample i lies at 5i − lead milliseconds from the first frame, so the first ones have
    // negative times.
    const cv::Vec3d a = SensorAxes(Accel((i * 5 - lead) / 1000.0));
    o.gyro_accels.push_back({a[0], a[1], a[2]});
  }
  return corv_sample::MakeVideo(path, o, error);
}

// Creates the camera, writes its frames, then builds the camera file from them. The truth is
// handed over before the writing, so it is filled even if a later step fails; when Create fails it
// stays untouched.
int WriteCameraFile(const Options& options, const std::string& framesDir, const std::string& corv,
                    CameraTruth* truth, std::string& error) {
  auto camera = SynthCamera::Create(options, error);
  if (!camera) return 1;
  if (truth) *truth = camera->Truth();
  const int rc = camera->WriteAll(framesDir, error) != 0 ? 1 : camera->WriteCorv(framesDir, corv, error);
  std::error_code ec;
  // Removes the whole folder, after a failure too, so framesDir must hold nothing else worth
  // keeping and corv must lie outside it. Errors of the removal do not change the result.
  std::filesystem::remove_all(framesDir, ec);
  return rc;
}

// Makes the photo from frame 0 as WriteAll left it on disk, encoded again as JPEG, with the
// trailer carrying the offset.
int SynthCamera::WriteCorp(const std::string& dir, const std::string& path, std::string& error) const {
  const cv::Mat frame = cv::imread(FramePath(dir, 0));
  if (frame.empty()) {
    error = "cannot read " + FramePath(dir, 0);
    return 1;
  }
  // Written to a file of this writer's own beside the photo, its trailer
  // appended there, then renamed over it.
  knife::AsideFile aside;
  std::vector<unsigned char> jpeg;
  if (!cv::imencode(".jpg", frame, jpeg, {cv::IMWRITE_JPEG_QUALITY, 95}) || !aside.Create(path)) {
    // An empty jpeg means the encoding failed, where errno says nothing; otherwise Create failed
    // and its reason is added.
    error = "cannot write " + path + (jpeg.empty() ? std::string() : std::string(": ") + std::strerror(errno));
    return 1;
  }
  FILE* out = std::fopen(aside.path().c_str(), "wb");
  const bool written = out != nullptr && std::fwrite(jpeg.data(), 1, jpeg.size(), out) == jpeg.size();
  // fclose comes before the test of written so that the file is closed after a short write too.
  // Its own result counts because buffered bytes may fail only when flushed.
  if (out == nullptr || std::fclose(out) != 0 || !written) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return 1;
  }
  corv_sample::SampleOptions o;
  o.offset = truth_.offset;
  if (corv_sample::AppendTrailer(aside.path(), o, false, error) != 0 || !aside.Commit()) {
    // A message already present is AppendTrailer's and is kept; an empty one points to Commit.
    // This relies on the caller passing error in empty.
    if (error.empty()) error = "cannot move the photo to " + path + ": " + std::strerror(errno);
    return 1;
  }
  return 0;
}

// The process id keeps parallel runs apart. Within one process, objects alive together need
// different prefixes, because the constructor first deletes any folder of the same name.
ScratchCameraFile::ScratchCameraFile(const std::string& prefix, const Options& options) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / (prefix + "_" + std::to_string(::getpid()));
  dir_ = dir.string();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  corv_ = (dir / "in.corv").string();
  std::string error;
  if (WriteCameraFile(options, (dir / "frames").string(), corv_, &truth_, error) != 0) {
    std::error_code ec;
    // The destructor does not run for an object whose constructor throws, so the folder is removed
    // here.
    std::filesystem::remove_all(dir, ec);
    throw std::runtime_error(error);
  }
}

ScratchCameraFile::~ScratchCameraFile() {
  std::error_code ec;
  // The error-code form keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(dir_, ec);
}

}  // namespace synthcam
