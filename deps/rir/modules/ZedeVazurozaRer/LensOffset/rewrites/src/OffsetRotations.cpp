/*
 * Turns the lens angles and image centres of one-lens and two-lens offsets, and re-expresses the
 * angles of a two-lens rig relative to its camera type's defaults. The image turns read the offset
 * through ReadLenses and move centres, sizes and angles together, whereas the rig functions use
 * ReadRig and WriteRig and change angles alone. Angles are converted to 3×3 rotation matrices,
 * combined there and converted back. Input that cannot be read as required is copied through
 * unchanged.
 */
#include "LensOffset/OffsetRotations.h"

#include <cmath>
#include <utility>

#include <opencv2/calib3d.hpp>

#include "LensOffset/LensModel.h"
#include "LensOffset/LensOffset.h"
#include "OffsetRewrite.h"

namespace cor {
namespace {

using namespace offset_rewrite;

cv::Mat TurnZ(float angle) {
  cv::Mat m = cv::Mat::eye(3, 3, CV_32F);
  RotateAboutZ(angle, m);
  return m;
}

cv::Mat TurnY(float angle) {
  cv::Mat m = cv::Mat::eye(3, 3, CV_32F);
  RotateAboutY(angle, m);
  return m;
}

// Quarter turn the angle selects (truncated to an integer), or false when the
// rewrite does not apply to it.
bool QuarterOf(float angle, int& quarter) {
  // Fractions are dropped, so 90.6 counts as 90, while 270 and -180 are refused.
  const float q = std::trunc(angle);
  if (q != 0.0f && q != 90.0f && q != 180.0f && q != -90.0f) return false;
  quarter = static_cast<int>(q);
  return true;
}

// Moves a centre of a w × h image by the in-plane turn t (3×3 CV_32F); a
// quarter turn of ±90 also exchanges w and h.
void TurnCentre(const cv::Mat& t, int quarter, float& cx, float& cy, int& w, int& h) {
  // The turn is about the image middle, so the centre is taken relative to it and then placed
  // relative to the middle of the new image, whose half width after a quarter turn is h2. A centre
  // 100 right of the middle of 4000 × 3000 ends at x = 1500, 100 above or below the middle of 3000
  // × 4000.
  const int w2 = w / 2, h2 = h / 2;
  const float dx = cx - static_cast<float>(w2), dy = cy - static_cast<float>(h2);
  const float x = t.at<float>(0, 0) * dx + t.at<float>(0, 1) * dy;
  const float y = t.at<float>(1, 0) * dx + t.at<float>(1, 1) * dy;
  if (quarter == 90 || quarter == -90) {
    cx = x + static_cast<float>(h2);
    cy = y + static_cast<float>(w2);
    std::swap(w, h);
  } else {
    cx = x + static_cast<float>(w2);
    cy = y + static_cast<float>(h2);
  }
}

void SetAnglesOf(Lenses& l, int lens, const cv::Mat& rotation) {
  LensAnglesFromRotation(rotation, l.roll[lens], l.pitch[lens], l.yaw[lens]);
}

cv::Mat RotationOf(const Lenses& l, int lens) { return LensRotation(l.roll[lens], l.pitch[lens], l.yaw[lens]); }

// A two-lens rig's angles and its camera type's first two default angles.
struct Rig {
  std::vector<float> roll, pitch, yaw;
  std::vector<float> roll0, pitch0, yaw0;  // defaults
};

// Needs exactly two lenses and at least two default angles for the camera type; surplus defaults
// are cut so that both sets have two entries. Circles are not read, so their absence is no reason
// to refuse.
bool ReadRig(const std::string& text, LensOffset& record, Rig& rig) {
  if (record.SetOffset(text) != 0) return false;
  int n = 0, cameraType = 0;
  record.GetLensCount(n);
  record.GetCameraType(cameraType);
  record.GetEulerAngles(rig.roll, rig.pitch, rig.yaw);
  GetDefaultLensAngles(rig.roll0, rig.pitch0, rig.yaw0, cameraType);
  if (n != 2 || rig.roll.size() != 2 || rig.pitch.size() != 2 || rig.yaw.size() != 2 || rig.roll0.size() < 2 ||
      rig.pitch0.size() < 2 || rig.yaw0.size() < 2) {
    return false;
  }
  rig.roll0.resize(2);
  rig.pitch0.resize(2);
  rig.yaw0.resize(2);
  return true;
}

cv::Mat RigRotation(const Rig& rig, int lens) { return LensRotation(rig.roll[lens], rig.pitch[lens], rig.yaw[lens]); }
cv::Mat DefaultRotation(const Rig& rig, int lens) {
  return LensRotation(rig.roll0[lens], rig.pitch0[lens], rig.yaw0[lens]);
}

void WriteRig(LensOffset& record, const std::vector<cv::Mat>& rotations, std::string& out) {
  std::vector<float> roll(2), pitch(2), yaw(2);
  for (int i = 0; i < 2; ++i) LensAnglesFromRotation(rotations[i], roll[i], pitch[i], yaw[i]);
  record.SetEulerAngles(roll, pitch, yaw);
  record.GetOffset(out);
}

}  // namespace

void RotateOffset(const std::string& in, std::string& out, float angle, int setCameraType, int updateAngles) {
  int quarter = 0;
  LensOffset record;
  Lenses l;
  if (!QuarterOf(angle, quarter) || !ReadLenses(in, record, l, 1)) {
    CopyText(in, out);
    return;
  }
  // The transpose of a rotation is its inverse, so this turns by -angle.
  const cv::Mat t = TurnZ(angle).t();
  // When updateAngles is 0 the angles are written back as read, but centre and size still turn.
  if (updateAngles) SetAnglesOf(l, 0, t * RotationOf(l, 0));
  TurnCentre(t, quarter, l.cx[0], l.cy[0], l.w[0], l.h[0]);
  if (setCameraType) record.SetCameraType(5);
  WriteLenses(record, l, out);
}

void RotateDualLensOffset(const std::string& in, std::string& out, float angle, int exchangeLenses) {
  int quarter = 0;
  LensOffset record;
  Lenses l;
  if (!QuarterOf(angle, quarter) || !ReadLenses(in, record, l, 2)) {
    CopyText(in, out);
    return;
  }
  cv::Mat r0 = RotationOf(l, 0), r1 = RotationOf(l, 1);
  if (exchangeLenses) {
    // The product of the two half turns is a half turn about X. It is applied on the right, before
    // the in-plane turns multiply from the left.
    const cv::Mat swap = TurnZ(180.0f) * TurnY(180.0f);
    r0 = r0 * swap;
    r1 = r1 * swap;
  }
  // The two lenses are turned in opposite directions, in their angles as well as in their centres.
  const cv::Mat t0 = TurnZ(angle).t(), t1 = TurnZ(angle);
  SetAnglesOf(l, 0, t0 * r0);
  SetAnglesOf(l, 1, t1 * r1);
  // TurnCentre needs one lens's own image, so the dual image is split before the turns and joined
  // afterwards with the possibly exchanged sizes.
  ToPerLens(l.w, l.cx);
  TurnCentre(t0, quarter, l.cx[0], l.cy[0], l.w[0], l.h[0]);
  TurnCentre(t1, quarter, l.cx[1], l.cy[1], l.w[1], l.h[1]);
  ToDual(l.w, l.cx);
  if (exchangeLenses) {
    // Lens 1 moves to the left half and lens 0 to the right, then the entries swap so that index 0
    // is again on the left. In a 3840-wide image, centres 950 and 2890 become 2870 and 970, stored
    // as 970 and 2870.
    l.cx[1] -= static_cast<float>(l.w[0] / 2);
    l.cx[0] += static_cast<float>(l.w[1] / 2);
    for (auto* list : {&l.pitch, &l.yaw, &l.roll, &l.cx, &l.cy, &l.r}) std::swap((*list)[0], (*list)[1]);
  }
  WriteLenses(record, l, out);
}

void RebaseLensAngles(const std::string& in, std::string& out, int anchor) {
  LensOffset record;
  Rig rig;
  if (!ReadRig(in, record, rig)) {
    CopyText(in, out);
    return;
  }
  // A half turn about Z is its own inverse, which is why it can be moved across the equations
  // below.
  const cv::Mat half = TurnZ(180.0f);
  const cv::Mat a = RigRotation(rig, 0) * half;
  // The relation between the lenses, R1 = m * R0 * half, which the anchored cases keep.
  const cv::Mat m = RigRotation(rig, 1) * a.t();
  std::vector<cv::Mat> rotations = {DefaultRotation(rig, 0), DefaultRotation(rig, 1)};
  // The anchor lens gets its default rotation and the other is derived from it through m. Any
  // other anchor value leaves both lenses at their defaults and drops the measured relation.
  if (anchor == 1) {
    rotations[0] = m.t() * (rotations[1] * half);
  } else if (anchor == 0) {
    rotations[1] = m * (rotations[0] * half);
  }
  WriteRig(record, rotations, out);
}

void SplitLensDeviation(const std::string& in, std::string& out) {
  std::string rebased;
  // Puts lens 0 at its default, so lens 1 carries the whole deviation. Unreadable input comes back
  // unchanged and is then refused by ReadRig below.
  RebaseLensAngles(in, rebased, 0);
  LensOffset record;
  Rig rig;
  if (!ReadRig(rebased, record, rig)) {
    CopyText(in, out);
    return;
  }
  const cv::Mat half = TurnZ(180.0f);
  const cv::Mat e = RigRotation(rig, 0) * half;
  const cv::Mat b = RigRotation(rig, 1);
  const cv::Mat q = b * e.t();
  const cv::Mat n1 = DefaultRotation(rig, 1);
  cv::Mat axisAngle, h;
  // The vector from Rodrigues points along the axis and its length is the angle, so halving it
  // gives half the turn about the same axis. If lens 1 is 2 degrees off its default, it ends 1
  // degree off.
  cv::Rodrigues(b * n1.t(), axisAngle);
  cv::Rodrigues(axisAngle * 0.5, h);
  const cv::Mat b1 = h * n1;
  // Lens 0 is derived from the new lens 1 through q, so it takes the other half of the deviation
  // and the relation between the lenses is unchanged.
  WriteRig(record, {q.t() * b1 * half, b1}, out);
}

}  // namespace cor
