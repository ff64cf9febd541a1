/*
 * Makes the clips the analysis tests run on, and the reference values their results are compared
 * with. A clip function puts its parameters into a file name and hands fixture() a lambda that
 * writes the file, so the clips share one folder on disk and are reused by name. Camera files come
 * from synthcam, in discClip through writeCameraFile one frame at a time, and the rest from
 * ffmpeg. The reference values come from the same helpers that draw the clips, so a picture and
 * its expected position change together.
 */
#include "farsight_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <optional>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <cstdio>
#include <sstream>
#include <unistd.h>

#include <algorithm>
#include <glm/gtc/quaternion.hpp>

#include "atelier_testing/test_support.h"
#include "synthcam/synth_camera.h"

namespace farsight_testing {

double stateLongitude(const atelier::ObjectState& state, double* colatitude) {
  // glm's constructor takes w first while the state keeps it last, in o[3].
  const glm::quat q(state.o[3], state.o[0], state.o[1], state.o[2]);
  const glm::vec3 d = glm::inverse(glm::mat4_cast(q)) * glm::vec4(0, 0, -1, 0);
  // Rounding can push d.y slightly past 1, where acos would give NaN, hence the clamp. Straight up
  // gives 0, the horizon π/2.
  if (colatitude) *colatitude = std::acos(std::clamp(static_cast<double>(d.y), -1.0, 1.0));
  // Looking along -z, as with the identity rotation, atan2 gives π or -π by the sign of the zero,
  // and the wrap below makes both π.
  double lon = std::atan2(-d.x, d.z);
  if (lon < 0) lon += 2 * M_PI;
  return lon;
}

double degreesApart(double a, double b) {
  // The difference is folded onto the shorter way round: 350 and 10 degrees are 340 apart, which
  // becomes 20.
  double d = std::fmod(std::abs(a - b), 2 * M_PI);
  if (d > M_PI) d = 2 * M_PI - d;
  return d * 180.0 / M_PI;
}
namespace {

QString folder() {
  const QString dir = QStringLiteral(FARSIGHT_FIXTURES);
  QDir().mkpath(dir);
  return dir;
}

// Shared by cameraClip and cameraScene, so the scene a test compares with is the one the clip was
// rendered from.
synthcam::Options cameraOptions(int frames) {
  synthcam::Options o;
  o.frames = frames;
  o.fps = 30.0;
  return o;
}

}  // namespace

// An existing file is found by name alone, so the name has to carry every parameter that changes
// the content. After an edit to a recipe, a build folder that already holds the clip keeps serving
// the old one.
std::string fixture(const std::string& name, const std::function<bool(const std::string&)>& make) {
  return atelier::testing::makeFixtureOnce(folder(), name, make);
}

bool ffmpeg(const std::vector<std::string>& args) { return atelier::testing::runFfmpeg(args); }

std::string cameraClip(int frames) {
  return fixture("camera_" + std::to_string(frames) + ".corv", [&](const std::string& out) {
    std::string error;
    return synthcam::WriteCameraFile(cameraOptions(frames), out + ".frames", out, nullptr, error) == 0;
  });
}

std::vector<std::string> twoFileClip(int frames) {
  const std::string camera = cameraClip(frames);
  std::vector<std::string> paths;
  for (int lens = 0; lens < 2; ++lens) {
    paths.push_back(fixture("lens" + std::to_string(lens) + "_" + std::to_string(frames) + ".mp4",
                            [&](const std::string& out) {
                              // The crop keeps half the width at full height, starting at x = 0
                              // for lens 0 and at the middle for lens 1: 3840 x 1920 gives two
                              // 1920 x 1920 files.
                              return ffmpeg({"-i", camera, "-map", "0:v:0", "-vf",
                                             "crop=iw/2:ih:" + std::string(lens ? "iw/2" : "0") + ":0", "-c:v",
                                             "libx264", "-crf", "12", "-pix_fmt", "yuv420p", "-f", "mp4", out});
                            }));
  }
  return paths;
}

cv::Mat cameraScene() {
  std::string error;
  const auto camera = synthcam::SynthCamera::Create(cameraOptions(1), error);
  return camera ? camera->Scene().clone() : cv::Mat();
}

std::string cameraOffset() { return synthcam::kDefaultOffset; }

std::string plainClip(const std::string& rate, int frames) {
  std::string name = rate;
  // A slash in the rate would read as a folder in the path; "30000/1001" with 20 frames becomes
  // plain_30000_1001_20.mp4.
  for (char& c : name)
    if (c == '/') c = '_';
  return fixture("plain_" + name + "_" + std::to_string(frames) + ".mp4", [&](const std::string& out) {
    return ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x32:rate=" + rate, "-frames:v", std::to_string(frames),
                   "-c:v", "libx264", "-pix_fmt", "yuv420p", "-f", "mp4", out});
  });
}

std::string smallOffset() {
  return "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_1920_960_528";
}

// Dividing by frames - 1 puts the last frame exactly at 0.45 of the turn; with 11 frames, frame 5
// is at 0.40. The max avoids a division by zero for a clip of one frame.
double discLongitude(int frame, int frames) { return 2.0 * M_PI * (0.35 + 0.1 * frame / std::max(1, frames - 1)); }

std::string discClip(int frames, int visibleFrames, int gapFrom, int gapTo, int fps) {
  // The gap and a rate other than 15 enter the name only when given, for example
  // disc_30_20_gap5_8_30fps.corv.
  const std::string gap = gapTo > gapFrom ? "_gap" + std::to_string(gapFrom) + "_" + std::to_string(gapTo) : "";
  const std::string rate = fps != 15 ? "_" + std::to_string(fps) + "fps" : "";
  return fixture("disc_" + std::to_string(frames) + "_" + std::to_string(visibleFrames) + gap + rate + ".corv",
                 [&](const std::string& out) {
                   std::vector<synthcam::Feature> features;
                   const cv::Mat base = synthcam::MakeScene(2048, 7, features) * 0.35;
                   synthcam::Options o;
                   o.offset = smallOffset();
                   o.frames = frames;
                   o.fps = fps;
                   return writeCameraFile(out, frames, [&](int f) {
                     // Each frame starts from a fresh copy of the dark scene; drawing into base
                     // itself would leave the discs of earlier frames behind.
                     o.scene = base.clone();
                     // With gapTo <= gapFrom the second condition holds for every f, so the
                     // default 0, 0 hides nothing.
                     if (f < visibleFrames && (f < gapFrom || f >= gapTo)) {
                       // Turns the expected longitude back into a fraction of the width, so the
                       // drawn disc and the value tests compare with cannot drift apart.
                       const double u = discLongitude(f, frames) / (2.0 * M_PI);
                       cv::circle(o.scene, cv::Point(static_cast<int>(u * o.scene.cols), o.scene.rows / 2),
                                  o.scene.cols * 30 / 360, cv::Scalar(255, 255, 255), cv::FILLED, cv::LINE_AA);
                     }
                     std::string error;
                     return synthcam::SynthCamera::Create(o, error);
                   });
                 });
}

bool writeCameraFile(const std::string& out, int frames,
                     const std::function<std::optional<synthcam::SynthCamera>(int frame)>& cameraAt) {
  const std::string dir = out + ".frames";
  QDir().mkpath(QString::fromStdString(dir));
  // Kept outside the loop because the last frame's camera also writes the container. With frames
  // at 0 it stays empty and the result is false.
  std::optional<synthcam::SynthCamera> camera;
  bool ok = true;
  for (int f = 0; f < frames && ok; ++f) {
    camera = cameraAt(f);
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%04d.png", f);
    ok = camera && cv::imwrite(dir + name, camera->RenderFrame(f));
  }
  std::string error;
  ok = ok && camera && camera->WriteCorv(dir, out, error) == 0;
  // Runs after a failure too, so no scratch frames are left beside the clip.
  QDir(QString::fromStdString(dir)).removeRecursively();
  return ok;
}

synthcam::Options travelOptions(int frames) {
  synthcam::Options o;
  o.offset = smallOffset();
  o.frames = frames;
  o.fps = 15;
  // 0.1 m a frame along a heading 114.6 degrees round from the x axis (the
  // detector's first guess) and a little up, from 1.6 m behind the room's
  // centre. Near the axis of a lens the detector holds the heading within
  // about 8 degrees on this scene; near the seam between the lenses its
  // estimate strays up to twice as far.
  o.travelHeading = cv::normalize(cv::Vec3d(std::cos(2.0), std::sin(2.0), 0.08));
  o.travelSpeed = 1.5;
  // At 0.1 m a frame the rig reaches the centre after 16 frames. It would meet the wall at y = 4
  // about 6 m from the start, so clips need to stay below some 60 frames.
  o.travelStart = -1.6 * o.travelHeading;
  o.roomHalfExtents = {4.0, 4.0, 2.5};
  return o;
}

// Level, and 0.5 radians (28.6 degrees) round from the heading in travelOptions, so the disc is
// not straight ahead.
cv::Vec3d travelDiscDirection() { return {std::cos(1.5), std::sin(1.5), 0.0}; }

std::string travelClip(int frames) {
  return fixture("travel_" + std::to_string(frames) + ".corv", [&](const std::string& out) {
    std::vector<synthcam::Feature> features;
    synthcam::Options o = travelOptions(frames);
    o.scene = synthcam::MakeScene(2048, 7, features) * 0.35;
    const cv::Point2d c = synthcam::SceneCoordinates(travelDiscDirection(), o.scene.cols, o.scene.rows);
    // The disc is drawn once, into the scene on the walls; its apparent motion comes from the
    // rig's travel alone. The radius multiplies before dividing, since 12 / 360 is 0 in integers.
    cv::circle(o.scene, cv::Point(static_cast<int>(std::lround(c.x)), static_cast<int>(std::lround(c.y))),
               o.scene.cols * 12 / 360, cv::Scalar(255, 255, 255), cv::FILLED, cv::LINE_AA);
    std::string error;
    return synthcam::WriteCameraFile(o, out + ".frames", out, nullptr, error) == 0;
  });
}

std::string sideBySideOffset() {
  return "2_720.000_720.000_720.000_0.000_0.000_0.000_720.000_2160.000_720.000_0.000_0.000_180.000_2880_1440_528";
}

std::string sideBySideClip(int frames) {
  return fixture("side_by_side_" + std::to_string(frames) + ".corv", [&](const std::string& out) {
    synthcam::Options o;
    o.offset = sideBySideOffset();
    o.frames = frames;
    o.fps = 15;
    std::string error;
    return synthcam::WriteCameraFile(o, out + ".frames", out, nullptr, error) == 0;
  });
}

std::string truncatedClip() {
  return fixture("truncated.mp4", [](const std::string& out) {
    const std::string whole = out + ".whole.mp4";
    // faststart moves the index to the front, so the cut removes only picture data and the file
    // still opens. With the index at the end, the cut would take it away.
    const bool made = ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x32:rate=25", "-frames:v", "40", "-c:v", "libx264",
                              "-g", "5", "-pix_fmt", "yuv420p", "-movflags", "+faststart", "-f", "mp4", whole});
    QFile file(QString::fromStdString(whole));
    const QByteArray bytes = made && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.close();
    QFile::remove(QString::fromStdString(whole));
    if (bytes.isEmpty()) return false;
    QFile cut(QString::fromStdString(out));
    // A short or failed write counts as a failure. The same integer expression gives both sizes:
    // 1001 bytes are cut to 600.
    return cut.open(QIODevice::WriteOnly) && cut.write(bytes.left(bytes.size() * 6 / 10)) == bytes.size() * 6 / 10;
  });
}

std::vector<int64_t> probeFrameTimes(const std::string& path) {
  bool ok = false;
  const std::string out = atelier::testing::runTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_frames",
                                                     "-show_entries", "frame=pts_time", "-of", "csv=p=0", path},
                                                    ok);
  std::vector<int64_t> times;
  // A failed ffprobe gives an empty list, so callers should check the count before using the
  // times.
  if (!ok) return times;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line))
    if (!line.empty()) times.push_back(static_cast<int64_t>(std::llround(std::stod(line) * 1000.0)));
  return times;
}

}  // namespace farsight_testing
