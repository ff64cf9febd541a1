/*
 * Turns frames and attitudes into a time-indexed history of directions that can be queried, saved
 * and restored. Lens calibration text is turned into a detector by init, and processFrames then
 * runs that detector and appends one timestamp, one direction and one axis direction per accepted
 * call. The three vectors therefore stay equally long, and an index found in the timestamps is
 * valid in the other two. The getters locate the surrounding steps with findStep and interpolate
 * between them, so frames have to arrive in ascending time order. Without a detector,
 * processFrames returns zero and records nothing.
 */
#include "gyrostab/vo/AutoDirectionSystem.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "gyrostab/cameras/camera_geometry_factory.h"
#include "gyrostab/offset/lens_offset.h"
#include "gyrostab/orientation.h"

namespace cor::autodirection {
namespace {

constexpr int64_t kMagic = 10001;
constexpr int64_t kHeaderBytes = 16;
constexpr int64_t kStepBytes = 56;

// One step is a timestamp of 8 bytes plus two vectors of 24 bytes, so two steps take 2 * 56 + 16 =
// 128 bytes. The 64-bit result lets serialize see a size that would not fit in 32 bits.
int64_t BufferSize(int64_t n) { return kStepBytes * n + kHeaderBytes; }

Eigen::Vector3d Interpolate(const Eigen::Vector3d& a, const Eigen::Vector3d& b, double w) {
  Eigen::Vector3d out;
  return SlerpUnitVector(a, b, out, w);
}

// The vector is not rescaled after z is dropped, so a steep unit direction comes back clearly
// shorter than 1. LookRotation depends on that length.
Eigen::Vector3d Horizontal(Eigen::Vector3d d, bool horizontalOnly) {
  if (horizontalOnly) d.z() = 0.0;
  return d;
}

Eigen::Quaterniond LookRotation(const Eigen::Vector3d& d) {
  // The negated test also sends NaN to the identity. For a unit direction flattened by Horizontal,
  // a length of 0.5 or less means it pointed 60 degrees or more away from the horizon, too steep
  // to give a heading.
  if (!(d.norm() > 0.5)) return Eigen::Quaterniond::Identity();
  Eigen::Matrix3d m;
  LookAtMatrix(m, d, Eigen::Vector3d::UnitZ());
  return Eigen::Quaterniond(m).normalized();
}

}  // namespace

System::System(const std::string& offset, int32_t width, int32_t height) { init(offset, width, height); }

System::~System() = default;

// The history is cleared and flow tracking selected before the offset is parsed, so an offset
// without lenses still empties the history but leaves an earlier detector in place. The new
// detector is assigned last, once it is fully set up.
void System::init(const std::string& offset, int32_t width, int32_t height) {
  trackType = 1;
  clearHistory();
  Stabilizer::LensCalibrationArray lenses;
  Stabilizer::ParseOffset(offset, lenses);
  if (lenses.count <= 0) return;

  auto fresh = std::make_shared<AutoDirectionDetect>();
  const Eigen::Quaterniond m0 = Eigen::Quaterniond(lenses[0].rotation).normalized();
  Eigen::Quaterniond firstMount = m0, secondMount = m0;
  fresh->firstCamera = cameras::CreateCameraGeometry(lenses[0]);
  if (lenses.count >= 2) {
    secondMount = Eigen::Quaterniond(lenses[1].rotation).normalized();
    firstMount = m0 * Eigen::Quaterniond(0.0, 0.0, 0.0, 1.0);  // half turn about z
    fresh->secondCamera = cameras::CreateCameraGeometry(lenses[1]);
  }
  // The cameras must exist by now, because the detector skips a camera that is null when it scales
  // to the image size.
  fresh->setImageSize(width, height);
  fresh->mountRotation = firstMount;
  // This is the rotation from the second lens to the first, and the identity with a single lens.
  // stampAttitudes inverts it to recover secondMount * attitude for the second frame.
  fresh->relativeRotation = firstMount * secondMount.conjugate();
  detector = fresh;
}

Eigen::Vector3d System::processFrames(const std::vector<FramePtr>& frames, const Eigen::Quaterniond& attitude) {
  if (!detector || frames.empty() || !frames[0]) return Eigen::Vector3d::Zero();
  const FramePtr& first = frames[0];
  const FramePtr second = frames.size() >= 2 ? frames[1] : nullptr;
  Eigen::Vector3d result;
  switch (trackType) {
    case 1:
      result = detector->processByFlow(first, attitude, second);
      break;
    case 0:
      result = detector->processByMatching(first, attitude, second);
      break;
    default:
      // cv::error throws, so an unsupported track type records nothing and the unset result is not
      // read.
      cv::error(cv::Error::StsBadArg, "Not supported track type", "cor::autodirection::System::processFrames",
                "deps/rir/modules/GyrostabLib/modules/vo/directionaldetec/AutoDirectionSystem", __LINE__);
  }
  const Eigen::Vector3d axis = detector->updateAxisDirection(attitude);
  timestamps.push_back(first->timestamp);
  axisDirections.push_back(axis);
  directions.push_back(result);
  return result;
}

// Binary search for the last step whose timestamp is not after t; a t before the first stamp gives
// 0. It reads timestamps[lo + 1], so callers must first make sure there are at least two steps.
// With stamps 0, 10, 20, 30 and t = 25, lo goes 0, 1, 2 and the result is 2.
size_t System::findStep(double t) const {
  const size_t n = timestamps.size();
  size_t lo = 0, hi = n - 1;
  size_t mid = static_cast<size_t>((n - 1) * 0.5);
  while (lo + 1 < hi) {
    if (timestamps[mid] <= t)
      lo = mid;
    else
      hi = mid;
    mid = static_cast<size_t>((lo + hi) * 0.5);
  }
  return timestamps[lo + 1] <= t ? lo + 1 : lo;
}

Eigen::Vector3d System::getDirectionAt(double time, bool horizontalOnly) const {
  const size_t n = directions.size();
  if (n == 0) return Eigen::Vector3d::Zero();
  if (n == 1) return Horizontal(directions[0], horizontalOnly);
  const size_t i = findStep(time);
  // At or after the last stamp there is no following step to blend with, so the last direction is
  // held.
  if (i + 1 >= n) return Horizontal(directions[n - 1], horizontalOnly);
  const double w = (time - timestamps[i]) / (timestamps[i + 1] - timestamps[i]);
  return Horizontal(Interpolate(directions[i], directions[i + 1], w), horizontalOnly);
}

Eigen::Vector2d System::GetDirectionAngles(double time, bool horizontalOnly) const {
  const Eigen::Vector3d d = getDirectionAt(time, horizontalOnly);
  // The first angle runs against atan2 and lies between pi and 3 pi without being wrapped; the
  // second is measured from the z axis. The direction (0, 1, 0) gives 3 pi / 2 and pi / 2.
  return {6.283185307179586 - std::atan2(d.y(), d.x()), 1.5707963267948966 - std::asin(d.z())};
}

Eigen::Quaterniond System::getDirectionRotationAt(double time, bool horizontalOnly) const {
  return LookRotation(getDirectionAt(time, horizontalOnly));
}

Eigen::Vector3d System::getAxisDirectionAt(double time, bool horizontalOnly) const {
  const size_t n = axisDirections.size();
  if (n < 2) return Eigen::Vector3d::Zero();
  const size_t i = findStep(time);
  // The whole first interval, and times before it, return the axis of step 1, so the axis recorded
  // with the first frame is not used in a lookup.
  if (i == 0) return Horizontal(axisDirections[1], horizontalOnly);
  if (i + 1 >= n) return Horizontal(axisDirections[n - 1], horizontalOnly);
  const double w = (time - timestamps[i]) / (timestamps[i + 1] - timestamps[i]);
  return Horizontal(Interpolate(axisDirections[i], axisDirections[i + 1], w), horizontalOnly);
}

Eigen::Quaterniond System::getAxisRotationAt(double time, bool horizontalOnly) const {
  return LookRotation(getAxisDirectionAt(time, horizontalOnly));
}

// Writes magic, total size and step count, then the timestamps, directions and axis directions as
// three consecutive blocks in host byte order. The caller must pass a pointer to a null pointer
// and then owns the block, which comes from malloc and has to be released with free. A return of 0
// means nothing was allocated for the caller.
int32_t System::serialize(uint8_t** buffer) const {
  if (buffer == nullptr || *buffer != nullptr) return 0;
  const int64_t n = static_cast<int64_t>(timestamps.size());
  const int64_t size = BufferSize(n);
  if (size > std::numeric_limits<int32_t>::max()) return 0;
  auto* out = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
  if (out == nullptr) return 0;
  const int32_t size32 = static_cast<int32_t>(size);
  const int32_t n32 = static_cast<int32_t>(n);
  std::memcpy(out, &kMagic, 8);
  std::memcpy(out + 8, &size32, 4);
  std::memcpy(out + 12, &n32, 4);
  uint8_t* p = out + kHeaderBytes;
  for (const double t : timestamps) {
    std::memcpy(p, &t, 8);
    p += 8;
  }
  for (const auto* history : {&directions, &axisDirections}) {
    for (const Eigen::Vector3d& d : *history) {
      std::memcpy(p, d.data(), 24);
      p += 24;
    }
  }
  *buffer = out;
  return size32;
}

int32_t System::serializedSize(uint8_t** buffer) {
  if (buffer == nullptr || *buffer == nullptr) return 0;
  int64_t magic = 0;
  std::memcpy(&magic, *buffer, 8);
  if (magic != kMagic) return 0;
  int32_t size = 0;
  std::memcpy(&size, *buffer + 8, 4);
  return size;
}

int32_t System::deserialize(uint8_t** buffer) {
  const int32_t size = serializedSize(buffer);
  if (size == 0) return 0;
  int32_t n = 0;
  std::memcpy(&n, *buffer + 12, 4);
  // The step count and the stored size must agree before a vector is resized, so a rejected buffer
  // leaves the current history as it was. A count of 2 needs a stored size of exactly 128.
  if (n < 0 || BufferSize(n) != size) return 0;

  const uint8_t* p = *buffer + kHeaderBytes;
  timestamps.resize(n);
  directions.resize(n);
  axisDirections.resize(n);
  for (double& t : timestamps) {
    std::memcpy(&t, p, 8);
    p += 8;
  }
  // The block order has to match serialize: directions first, then axis directions.
  for (auto* history : {&directions, &axisDirections}) {
    for (Eigen::Vector3d& d : *history) {
      std::memcpy(d.data(), p, 24);
      p += 24;
    }
  }
  // A fresh detector (empty windows and filters) on the same lenses, so that
  // frames can still be processed after the restore.
  if (detector) {
    // Just the cameras and the two rotations carry over. Masks made earlier stay behind with the
    // old detector and have to be created again.
    auto fresh = std::make_shared<AutoDirectionDetect>();
    fresh->firstCamera = detector->firstCamera;
    fresh->secondCamera = detector->secondCamera;
    fresh->mountRotation = detector->mountRotation;
    fresh->relativeRotation = detector->relativeRotation;
    detector = fresh;
  }
  return size;
}

// Empties the recorded steps but not the frame windows or filters inside the detector, so the next
// frame is still compared with the previous one.
void System::clearHistory() {
  timestamps.clear();
  directions.clear();
  axisDirections.clear();
}

void System::setImageSize(int32_t width, int32_t height) {
  if (detector) detector->setImageSize(width, height);
}

void System::createCircleMask(int32_t width, int32_t height) {
  if (detector) detector->createCircleMask(width, height);
}

void System::selectLensMask(bool secondLens) {
  if (detector) detector->selectLensMask(secondLens);
}

void System::excludeMaskRegions(const cv::Mat& firstMask, const cv::Mat& secondMask) {
  if (detector) detector->excludeMaskRegions(firstMask, secondMask);
}

}  // namespace cor::autodirection
