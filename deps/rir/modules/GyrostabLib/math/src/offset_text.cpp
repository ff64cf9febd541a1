/*
 * Rewrites a text of separated numbers describing one, two or six lenses so that the chosen lens
 * takes a new rotation. RotateOffsetText reads a leading lens count and the values after it,
 * converts the angle triples to quaternions, applies the rotation and writes the values back with
 * underscores. In the multi-lens layouts the other lenses keep their rotation relative to the
 * chosen one. OffsetAnglesToQuaternion and QuaternionToOffsetAngles undo each other as long as
 * both get the same reference quaternion.
 */
#include "gyrostab/offset_text.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace cor {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDeg = kPi / 180.0;

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A small reader with the stream's rules: numbers skip leading white space.
class Reader {
 public:
  explicit Reader(const std::string& s) : p_(s.data()), end_(s.data() + s.size()) {}

  bool Unsigned(unsigned int& out) {
    SkipSpace();
    // std::from_chars accepts neither leading white space nor a plus sign, so both are skipped by
    // hand.
    if (p_ < end_ && *p_ == '+') ++p_;
    const auto r = std::from_chars(p_, end_, out);
    if (r.ec != std::errc()) return false;
    p_ = r.ptr;
    return true;
  }

  // Consumes one separator without checking which character it is; only the end of the text makes
  // it fail.
  bool Char() {
    SkipSpace();
    if (p_ >= end_) return false;
    ++p_;
    return true;
  }

  bool Double(double& out) {
    SkipSpace();
    const char* start = p_;
    if (start < end_ && *start == '+') ++start;
    // Plain decimal numbers only (no "inf", "nan" or hexadecimal).
    const char* q = start;
    if (q < end_ && *q == '-') ++q;
    if (q >= end_ || !((*q >= '0' && *q <= '9') || *q == '.')) return false;
    const auto r = std::from_chars(start, end_, out, std::chars_format::general);
    // A number too large for a double, such as 1e400, is reported as an error here and ends the
    // reading.
    if (r.ec != std::errc() || !std::isfinite(out)) return false;
    p_ = r.ptr;
    return true;
  }

 private:
  void SkipSpace() {
    while (p_ < end_ && IsSpace(*p_)) ++p_;
  }
  const char* p_;
  const char* end_;
};

void AppendGeneral(std::string& s, double v, int precision) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, precision);
  s.append(buf, r.ptr);
}

// An integral double written as an integer.
void AppendInteger(std::string& s, double v) {
  if (v == 0.0) v = 0.0;  // no "-0"
  // The limit lies below the largest long long, about 9.22e18, so the cast is well defined. Larger
  // values go through the fixed format, whose longest output of about 310 characters fits the
  // second buffer.
  if (std::fabs(v) < 9.0e18) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v));
    s.append(buf, r.ptr);
    return;
  }
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 0);
  s.append(buf, r.ptr);
}

void Field(std::string& s, double v, int precision) {
  s += '_';
  AppendGeneral(s, v, precision);
}

void IntegerField(std::string& s, double v) {
  s += '_';
  AppendInteger(s, v);
}

Eigen::Vector3d Angles(const std::vector<double>& v, std::size_t at) {
  return Eigen::Vector3d(v[at], v[at + 1], v[at + 2]);
}

void SetAngles(std::vector<double>& v, std::size_t at, const Eigen::Vector3d& a) {
  v[at] = a.x();
  v[at + 1] = a.y();
  v[at + 2] = a.z();
}

// x, y, z, w as the offset code writes quaternions.
Eigen::Quaterniond Xyzw(double x, double y, double z, double w) {
  // Eigen's constructor takes w first.
  return Eigen::Quaterniond(w, x, y, z);
}

Eigen::Vector3d ToAngles(const Eigen::Quaterniond& a, const Eigen::Quaterniond& b) {
  Eigen::Vector3d out;
  return QuaternionToOffsetAngles(out, a, b);
}

Eigen::Quaterniond ToQuaternion(const Eigen::Vector3d& angles, const Eigen::Quaterniond& b) {
  Eigen::Quaterniond out;
  return OffsetAnglesToQuaternion(out, angles, b);
}

}  // namespace

// Composes turns about y, z and x in that order, on the left of q. The triple holds the z, y and x
// angles in degrees, and y has an extra quarter turn that QuaternionToOffsetAngles takes off
// again.
Eigen::Quaterniond& OffsetAnglesToQuaternion(Eigen::Quaterniond& out,
                                             const Eigen::Vector3d& anglesDegrees,
                                             const Eigen::Quaterniond& q) {
  const Eigen::Vector3d a = anglesDegrees * kDeg;
  out = Eigen::Quaterniond(Eigen::AngleAxisd(a.y() + kPi / 2, Eigen::Vector3d::UnitY())) *
        Eigen::Quaterniond(Eigen::AngleAxisd(a.x(), Eigen::Vector3d::UnitZ())) *
        Eigen::Quaterniond(Eigen::AngleAxisd(a.z(), Eigen::Vector3d::UnitX())) * q;
  return out;
}

// Removes the reference b, then reads the three angles from the remaining matrix. With b as
// identity, a quarter turn about y gives r(2, 0) = -1 and r(0, 0) = 0, so angA is -90 degrees and
// the result is (0, 0, 0).
Eigen::Vector3d& QuaternionToOffsetAngles(Eigen::Vector3d& out, const Eigen::Quaterniond& a,
                                          const Eigen::Quaterniond& b) {
  const Eigen::Matrix3d r = (a * b.conjugate()).toRotationMatrix();
  double angA = std::atan2(r(2, 0), r(0, 0));
  const double s = std::sqrt(r(1, 2) * r(1, 2) + r(1, 1) * r(1, 1));
  // A rotation has two sets of such angles. Using -s here together with the half turn taken off
  // angA below picks the set whose middle output stays within -90 to 90 degrees.
  const double angB = std::atan2(-r(1, 0), angA > 0.0 ? -s : s);
  if (angA > 0.0) angA -= kPi;
  const double angC = std::atan2(r(0, 1) * std::sin(angA) - r(2, 1) * std::cos(angA),
                                 r(2, 2) * std::cos(angA) - r(0, 2) * std::sin(angA));
  out = Eigen::Vector3d(-angB / kDeg, -angA / kDeg - 90.0, -angC / kDeg);
  return out;
}

// Returns the text unchanged if the count is unreadable or unsupported, if there are too few
// values, or if lensIndex is out of range in the two- and six-lens layouts. The single-lens layout
// ignores lensIndex.
std::string RotateOffsetText(const std::string& text, int lensIndex, const Eigen::Quaterniond& p) {
  Reader in(text);
  unsigned int n = 0;
  if (!in.Unsigned(n)) return text;
  std::vector<double> v;
  // Stops at the first separator and number that do not parse; whatever follows is not carried
  // into the output.
  for (double d; in.Char() && in.Double(d);) v.push_back(d);

  std::string out;
  AppendInteger(out, n);
  const Eigen::Quaterniond identity = Eigen::Quaterniond::Identity();

  if (n == 1) {
    if (v.size() < 6) return text;
    // The old angles of a single lens play no part: they are replaced outright by the inverse of
    // p.
    SetAngles(v, 3, ToAngles(p.conjugate(), identity));
    for (std::size_t i = 0; i < 6; ++i) Field(out, v[i], i < 3 ? 6 : 12);
    for (std::size_t i = 6; i < v.size(); ++i) IntegerField(out, std::round(v[i]));
    return out;
  }

  if (n == 2) {
    if (v.size() < 12 || (lensIndex != 0 && lensIndex != 1)) return text;
    // A half turn about z, the reference for the lens that is not chosen when the result is
    // written.
    const Eigen::Quaterniond half = Xyzw(0, 0, 1, 0);
    // Both old rotations are taken before v is overwritten, as the relative turn below needs them.
    const Eigen::Quaterniond q0 = ToQuaternion(Angles(v, 3), identity);
    const Eigen::Quaterniond q1 = ToQuaternion(Angles(v, 9), half);
    if (lensIndex == 0) {
      const Eigen::Quaterniond d = p.conjugate() * Xyzw(0, 0, -1, 0);
      SetAngles(v, 3, ToAngles(d, identity));
      // q1 * q0.conjugate() is the turn from lens 0 to lens 1; applying it to the new rotation d
      // keeps the two lenses fixed to each other.
      SetAngles(v, 9, ToAngles(q1 * q0.conjugate() * d, half));
    } else {
      const Eigen::Quaterniond d = p.conjugate();
      SetAngles(v, 9, ToAngles(d, identity));
      SetAngles(v, 3, ToAngles(q0 * q1.conjugate() * d, half));
    }
    for (std::size_t i = 0; i < 12; ++i) Field(out, v[i], i % 6 < 3 ? 6 : 12);
    // Trailing values are truncated in this layout but rounded in the others: 2.7 is written as 2
    // here and as 3 there.
    for (std::size_t i = 12; i < v.size(); ++i) IntegerField(out, std::trunc(v[i]));
    return out;
  }

  if (n == 6) {
    // 73 values mean 12 per lens plus one trailing value; any other count is read as 9 per lens,
    // which needs at least 54.
    const std::size_t m = v.size() == 73 ? 12 : 9;
    if (v.size() < 6 * m || lensIndex < 0 || lensIndex > 5) return text;
    Eigen::Quaterniond q[6];
    for (std::size_t j = 0; j < 6; ++j) q[j] = ToQuaternion(Angles(v, m * j + 3), identity);
    const double alpha = lensIndex * kPi / 6;
    // alpha is half the turn angle, so successive lenses differ by 60 degrees about z. Lens 2 has
    // alpha = 60 degrees and a turn of -120.
    const Eigen::Quaterniond d = p.conjugate() * Xyzw(0, 0, -std::sin(alpha), std::cos(alpha));
    const Eigen::Quaterniond chosen = q[lensIndex];
    // For the chosen lens the first two factors cancel and leave d itself.
    for (std::size_t j = 0; j < 6; ++j)
      SetAngles(v, m * j + 3, ToAngles(q[j] * chosen.conjugate() * d, identity));
    for (std::size_t j = 0; j < 6; ++j) {
      const std::size_t at = m * j;
      for (std::size_t i = 0; i < 6; ++i) Field(out, v[at + i], i < 3 ? 6 : 12);
      for (std::size_t i = 6; i < 9; ++i) IntegerField(out, std::round(v[at + i]));
      // Only the 12-value layout gets here; these values are rounded but written with 12
      // significant digits, so large ones may appear in exponent form.
      for (std::size_t i = 9; i < m; ++i) Field(out, std::round(v[at + i]), 12);
    }
    for (std::size_t i = 6 * m; i < v.size(); ++i) IntegerField(out, std::round(v[i]));
    return out;
  }
  return text;
}

bool IsPlainTextChar(unsigned int c) { return c != '"' && c != '#'; }

}  // namespace cor
