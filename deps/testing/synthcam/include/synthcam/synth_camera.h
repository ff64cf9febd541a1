// Synthetic dual-fisheye camera: renders a known equirectangular scene through
// the lens model of an offset text (versions 0 and 2) into frames of the
// offset's image size, with the truth of every frame. Its geometry is its own,
// in double precision; it shares no projection code with the stitcher.
//
// Conventions (all angles in degrees unless named otherwise):
// - Lens i of the offset: circle centre c, radius R, lens type T with nominal
//   field of view F and polynomial P_T (the lens-type tables), angles roll,
//   pitch, yaw. Pixel coordinates are the lens offset record's (its header
//   comment): pixel centres at whole numbers, the top-left pixel's at (0, 0).
// - Lens frame: a pixel p with r = |p − c| ≤ R looks along
//   s = (sinθ cosφ, sinθ sinφ, cosθ), θ from P_T(θ) = P_T(F/2)·r/R (by
//   bisection), φ = atan2(py − cy, px − cx). Pixels outside every circle are
//   black.
// - World: w = Q(f, y)ᵀ (L_i Z_i)ᵀ s with L_i = Ry(pitch + 90)·Rz(yaw)·Rx(roll),
//   Z_0 = Rz(180), Z_1 = I (the seam unwrapper's lens frames; the marker code's
//   world differs by Rz(180)). Q(f, y) turns world directions into the rig
//   frame; it is the rotation path at time f/fps, slerped over the image rows
//   towards the time f/fps + readout when a readout time is set.
// - Scene: direction w ↔ scene pixel ((1 − λ/2π)·W, β·H/π) with longitude
//   λ = atan2(wy, wx) in [0, 2π) and colatitude β = acos(wz), sampled
//   bilinearly with the longitude wrapped.
// - Rotation path: Q(t) = rotation by rate·t about the world axis a
//   (right-handed), so the rig turns by −rate·t about a; the rig-frame angular
//   rate (what a gyro reads, rad/s) is −rate·a, and the accelerometer reads
//   the world's downward z axis in the rig frame, Q(t)·(0, 0, −1).
// - Travelling rig (travelSpeed > 0): the scene is painted on the walls of a
//   box room centred on the world origin (half extents roomHalfExtents,
//   metres); a wall point shows the scene pixel of its direction from the
//   origin. The rig's centre moves in a straight line,
//   P(t) = travelStart + travelSpeed·t·travelHeading (unit heading), and a
//   lens pixel shows the wall point its world direction meets from P(t).
//   The rig does not accelerate, so the motion sensor reads as for a rig
//   standing at P(t). Without travel the scene lies at infinity.
//
// In a test (link the target `synthcam`):
//   synthcam::Options o;                      // default: kDefaultOffset, 1 frame
//   o.frames = 3; o.rotateDegPerSecond = 30;  // optional path, gains, noise, ...
//   std::string error;
//   auto cam = synthcam::SynthCamera::Create(o, error);   // nullopt + error on failure
//   cv::Mat frame = cam->RenderFrame(0);                   // BGR, offset's size
//   auto px = cam->Project(1, cam->Truth().features[0].direction, 0);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace synthcam {

// Two lenses of type 16 back to back in a 3840 × 1920 image, camera type 2.
extern const char kDefaultOffset[];
// The same camera at 5760 × 2880.
extern const char kDefaultOffset5760[];

struct Options {
  std::string offset = kDefaultOffset;
  int frames = 1;
  double fps = 30.0;
  // The frame rate as a fraction (30000 and 1001), when it was given as one;
  // 0: fps is the rate. A camera file takes a fraction or a whole fps.
  int fpsNum = 0;
  int fpsDen = 1;
  // Rotation path: world axis (need not be unit) and rate in degrees per second.
  cv::Vec3d rotateAxis{0.0, 0.0, 1.0};
  double rotateDegPerSecond = 0.0;
  // Travelling rig (see the conventions): speed in metres per second (0: the
  // rig stays put and the scene lies at infinity), world heading (need not be
  // unit), the position at the first frame and the room's half extents.
  double travelSpeed = 0.0;
  cv::Vec3d travelHeading{1.0, 0.0, 0.0};
  cv::Vec3d travelStart{0.0, 0.0, 0.0};
  cv::Vec3d roomHalfExtents{4.0, 4.0, 2.5};
  // Rolling shutter: time from the first to the last image row, ms (0: global).
  double readoutMs = 0.0;
  // Camera file: the motion sensor runs this long (ms, whole 5 ms steps)
  // before the first frame and after the end of the last one, as a camera's
  // does around a recording; 0: from the first frame to the end of the last.
  int gyroLeadMs = 0;
  // Scene: an image (BGR 8-bit, 2:1) or a file; both empty: the built-in scene.
  cv::Mat scene;
  std::string sceneFile;
  int sceneWidth = 4096;
  uint32_t seed = 1;
  // Per-lens, per-channel gains (R, G, B); one triple serves every lens.
  std::vector<cv::Vec3d> gains;
  // Standard deviation of seeded Gaussian noise in levels (0: none).
  double noise = 0.0;
  // Parallax disc: a flat disc of the given angular radius at `parallaxDirection`
  // for lens 0 and turned by `parallaxAngle` about the world z axis for lens 1.
  double parallaxRadius = 0.0;  // 0: no disc
  cv::Vec3d parallaxDirection{0.0, 1.0, 0.0};
  double parallaxAngle = 2.0;
  cv::Vec3b parallaxColour{40, 230, 230};  // B, G, R
  // The camera file's sound: the click tone below instead of silence.
  bool audio = false;
  // The camera file's camera type text (the trailer's field, as
  // corv_sample's --camera); empty: the sample's own model.
  std::string camera;
};

// The ffmpeg lavfi source of the camera file's sound with `audio`: a quiet
// 440 Hz tone with a 3 ms click at every whole second, 48 kHz stereo (written
// as AAC), so that an export's sync can be measured on the clicks.
inline constexpr const char* kClickToneSource =
    "aevalsrc=exprs=0.05*sin(2*PI*440*t)+0.8*lt(mod(t\\,1)\\,0.003):s=48000:c=stereo";

struct LensTruth {
  cv::Point2d centre;
  double radius = 0.0;
  double roll = 0.0, pitch = 0.0, yaw = 0.0;
  int lensType = 0;
  double fov = 0.0;
};

// A small disc of the scene: its centre direction, and per lens the pixel of
// frame 0 where that lens sees it (empty when it does not).
struct Feature {
  cv::Vec3d direction;  // scene direction (from the room's centre for a travelling rig)
  double radius = 0.0;  // angular radius, degrees
  // Per lens, the centre at the first frame (seen from the travelling rig's
  // first position), or nothing outside the lens.
  std::vector<std::optional<cv::Point2d>> pixels;
};

struct CameraTruth {
  std::string offset;
  int width = 0, height = 0;
  uint32_t seed = 0;
  double fps = 0.0, readoutMs = 0.0;
  std::vector<LensTruth> lenses;
  // Per frame, Q at the first row: quaternion (x, y, z, w) and matrix.
  std::vector<cv::Vec4d> quaternions;
  std::vector<cv::Matx33d> matrices;
  std::vector<Feature> features;
  std::vector<cv::Vec3d> parallaxDirections;  // per lens, when the disc is on
  // The truth as JSON (what truth.json holds).
  std::string ToJson() const;
};

class SynthCamera {
 public:
  // Parses the offset and builds (or loads) the scene. On failure returns
  // nullopt and a message in `error`.
  static std::optional<SynthCamera> Create(const Options& options, std::string& error);

  // Frame f (0 ≤ f < frames, or beyond: the path continues) as BGR 8-bit of
  // the offset's size.
  cv::Mat RenderFrame(int f) const;
  // Pixel of lens `lens` that sees world direction `direction` in frame f, or
  // nothing when the direction lies beyond half the field of view or outside
  // the image.
  std::optional<cv::Point2d> Project(int lens, const cv::Vec3d& direction, int f) const;
  const CameraTruth& Truth() const { return truth_; }
  const cv::Mat& Scene() const { return scene_; }
  const Options& GetOptions() const { return options_; }
  int LensCount() const { return static_cast<int>(lenses_.size()); }

  // Q(f, row) of the conventions above.
  cv::Matx33d RigRotation(int f, double row) const;
  // World direction of lens pixel p at frame f, or nothing outside the circle.
  std::optional<cv::Vec3d> Unproject(int lens, const cv::Point2d& p, int f) const;
  // P(t) of a travelling rig at `seconds` from the first frame (travelStart
  // when it does not travel).
  cv::Vec3d Position(double seconds) const;
  // Rig-frame angular rate in rad/s (constant along the path).
  cv::Vec3d GyroRate() const;
  // Accelerometer reading at `seconds` from the first frame, in g, as the gyro
  // library reads it: gravity, world (0, 0, -1), in the rig frame, Q(t)·(0, 0, -1),
  // less the rig's own acceleration (none: the paths turn about the rig's
  // centre). A still rig reads (0, 0, -1).
  cv::Vec3d Accel(double seconds) const;
  // A rig-frame vector in the axes of the camera's motion sensor, as the
  // trailer records it. The readers turn a record back by the camera's gyro
  // type 1 (new x = -z, y = x, z = -y, for the rate and the accelerometer
  // alike), so the sensor axes of rig vector v are (v.y, -v.z, -v.x): a still,
  // level rig records the accelerometer reading (0, 1, 0).
  static cv::Vec3d SensorAxes(const cv::Vec3d& rig);

  // DIR/frame_0000.png ..., DIR/scene.png and DIR/truth.json. 0 on success.
  int WriteAll(const std::string& dir, std::string& error) const;
  // A camera file: the frames as video with the offset and 200 Hz gyro rates
  // in its trailer (needs the frames already written to `dir`). The trailer
  // records the sensor's own axes, as a camera writes them: the rig frame's
  // rate and accelerometer vectors through SensorAxes. The offset's lens type
  // must be one whose camera carries that sensor mounting (type 16).
  int WriteCorv(const std::string& dir, const std::string& path, std::string& error) const;
  // A camera photo: the first frame as a JPEG with the camera metadata
  // trailer (the offset and the sample's GPS position) of our sample writer
  // (needs the frames already written to `dir`); written aside and renamed
  // into place.
  int WriteCorp(const std::string& dir, const std::string& path, std::string& error) const;

 private:
  struct Lens {
    LensTruth truth;
    cv::Matx33d lensFrame;  // L_i Z_i
    std::vector<double> poly;
    double pHalf = 0.0;     // P_T(F/2)
    std::vector<double> thetaOfRadius;  // θ (radians) at r = k·R/(size − 1)
    cv::Vec3d gain{1.0, 1.0, 1.0};      // B, G, R
  };
  SynthCamera() = default;
  double ThetaOfRadius(const Lens& lens, double r) const;
  void RenderLens(int lensIndex, int f, cv::Mat& frame) const;

  Options options_;
  std::vector<Lens> lenses_;
  cv::Mat scene_;
  cv::Mat paddedScene_;
  CameraTruth truth_;
};

// The built-in scene: a seeded checker of 10° cells over a colour gradient
// with small distinct discs, values in 40..230; `features` gets the discs.
cv::Mat MakeScene(int width, uint32_t seed, std::vector<Feature>& features);
// The wall point of a box room (half extents `halfExtents`, centred on the
// origin) that a ray from `from` (inside the room) along `direction` meets.
cv::Vec3d RoomPoint(const cv::Vec3d& from, const cv::Vec3d& direction, const cv::Vec3d& halfExtents);
// Scene pixel of a direction, and the direction of a scene pixel.
cv::Point2d SceneCoordinates(const cv::Vec3d& w, int width, int height);
cv::Vec3d SceneDirection(double x, double y, int width, int height);

// A camera file of the camera of these options in one step: the frames
// rendered into framesDir, written as the camera file corv, and removed
// again. truth, when given, gets the camera's truth. 0 on success.
int WriteCameraFile(const Options& options, const std::string& framesDir, const std::string& corv,
                    CameraTruth* truth, std::string& error);

// A camera file of these options in a scratch folder of its own under the
// system's temporary folder (named by prefix and the process id), written at
// construction and removed with the object; throws std::runtime_error with the
// reason when it cannot be written.
class ScratchCameraFile {
 public:
  ScratchCameraFile(const std::string& prefix, const Options& options);
  ~ScratchCameraFile();
  ScratchCameraFile(const ScratchCameraFile&) = delete;
  ScratchCameraFile& operator=(const ScratchCameraFile&) = delete;

  const std::string& Folder() const { return dir_; }
  const std::string& Path() const { return corv_; }
  const CameraTruth& Truth() const { return truth_; }

 private:
  std::string dir_;
  std::string corv_;
  CameraTruth truth_;
};

}  // namespace synthcam
