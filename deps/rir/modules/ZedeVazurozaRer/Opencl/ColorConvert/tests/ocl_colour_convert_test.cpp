// The twelve BGR / YUV 4:2:0 members on PoCL against libyuv (8-bit; 10-bit
// inverse within libyuv's own precision) and the closed-form BT.601
// expressions, in host memory with padded strides and on OpenCL buffers, and
// their statuses.
#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <libyuv.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "OpenclColorConvert/OpenclColorConvert.h"
#include "ocl_test_util.h"

namespace cor {
namespace {

using ocltest::down;
using ocltest::up;

// 54 × 38: neither a multiple of the 16 × 16 work-group.
constexpr int kW = 54, kH = 38, kPad = 10;
// Written into every sample of a plane buffer before a conversion, padding included. As a sample
// value of 171 it fits both 8-bit and 16-bit elements, so one constant serves all depths.
constexpr int kSentinel = 0xAB;

using SpFromBgr = int (*)(const cv::UMat&, uint8_t*, uint8_t*, int, int, int, int);
using PFromBgr = int (*)(const cv::UMat&, uint8_t*, uint8_t*, uint8_t*, int, int, int, int, int,
                         int);
using SpToBgr = int (*)(const uint8_t*, const uint8_t*, cv::UMat&, int, int, int, int);
using PToBgr = int (*)(const uint8_t*, const uint8_t*, const uint8_t*, cv::UMat&, int, int, int,
                       int, int, int);

// Y (H × W), U and V (H/2 × W/2); CV_8UC1 or CV_16UC1.
struct Planes {
  // closedFormForward stores CV_64FC1 here instead. diff accepts that because it converts both
  // sides to double, but sample reads 8-bit and 16-bit elements only.
  cv::Mat y, u, v;
};

// One conversion under test. Each table entry sets just one of the four function pointers;
// semiPlanar tells runForward and runInverse which one to call, so the flag and the pointer must
// agree. The full flag does not reach the conversion: it selects the libyuv reference and the
// tolerance.
struct Member {
  const char* name;
  bool semiPlanar, full, tenBit;
  SpFromBgr spFrom = nullptr;
  PFromBgr pFrom = nullptr;
  SpToBgr spTo = nullptr;
  PToBgr pTo = nullptr;
  // 10-bit samples sit in 16-bit elements, so buffers need CV_16U while the value range still ends
  // at top().
  int depth() const { return tenBit ? CV_16U : CV_8U; }
  int top() const { return tenBit ? 1023 : 255; }
};

// Initialisers are positional, so nullptr skips the pointer slots before the one in use. Tests
// below pick entries by index, for example kForward[3] as the limited-range planar one; reordering
// the table changes what they check.
const Member kForward[] = {
    {"BGR2YUV420sp", true, false, false, convertBGR2YUV420sp},
    {"BGR2YUVJ420sp", true, true, false, convertBGR2YUVJ420sp},
    {"BGR2YUVJ420sp10", true, true, true, convertBGR2YUVJ420sp10},
    {"BGRToYUV420P", false, false, false, nullptr, convertBGRToYUV420P},
    {"BGRToYUVJ420P", false, true, false, nullptr, convertBGRToYUVJ420P},
    {"BGRToYUVJ420P10", false, true, true, nullptr, convertBGRToYUVJ420P10},
};
// Also indexed by the tests: KnownColours expects the two 10-bit members at 2 and 5.
const Member kInverse[] = {
    {"YUV420sp2BGR", true, false, false, nullptr, nullptr, convertYUV420sp2BGR},
    {"YUVJ420sp2BGR", true, true, false, nullptr, nullptr, convertYUVJ420sp2BGR},
    {"YUVJ420sp2BGR10", true, true, true, nullptr, nullptr, convertYUVJ420sp2BGR10},
    {"YUV420PToBGR", false, false, false, nullptr, nullptr, nullptr, convertYUV420PToBGR},
    {"YUVJ420PToBGR", false, true, false, nullptr, nullptr, nullptr, convertYUVJ420PToBGR},
    {"YUVJ420PToBGR10", false, true, true, nullptr, nullptr, nullptr, convertYUVJ420PToBGR10},
};

// Builds the semi-planar chroma plane with U first. Merging two 19 × 27 planes gives 19 × 27
// pairs, and the reshape views them as 19 rows of 54 single samples without copying.
cv::Mat interleave(const cv::Mat& u, const cv::Mat& v) {
  cv::Mat uv;
  cv::merge(std::vector<cv::Mat>{u, v}, uv);
  return uv.reshape(1, u.rows);
}

// The caller's planes in one memory mode: host buffers (mode 0, byte strides)
// or OpenCV OpenCL buffers (mode 3, strides in samples), rows padded by kPad
// samples of kSentinel.
class PlaneBuffers {
 public:
  PlaneBuffers(const Member& m, int mode, int width, int height) : mode_(mode) {
    // A semi-planar chroma row alternates U and V and so has as many samples as a luma row (54),
    // while a planar one has half (27). Width and height must be even for the halves to be exact.
    const int chromaWidth = m.semiPlanar ? width : width / 2;
    const int count = m.semiPlanar ? 2 : 3;
    for (int p = 0; p < count; ++p) {
      const cv::Size size = p == 0 ? cv::Size(width, height) : cv::Size(chromaWidth, height / 2);
      size_[p] = size;
      host_[p] = cv::Mat(size.height, size.width + kPad, m.depth(), cv::Scalar(kSentinel));
      // The padded sentinel image is uploaded too, so stray writes by a kernel show up in device
      // memory as well.
      if (mode == 3) host_[p].copyTo(device_[p]);
    }
  }
  // Pointer argument and stride of plane p.
  uint8_t* plane(int p) {
    // Plane 2 of a semi-planar member is not allocated; its size stays zero and there is no
    // pointer to hand out.
    if (size_[p].width == 0) return nullptr;
    // The OpenCL buffer handle travels through the uint8_t* parameter and must not be dereferenced
    // on the host. Requesting write access tells OpenCV that the device copy may change, so later
    // host reads fetch the kernel's output.
    if (mode_ == 3) return static_cast<uint8_t*>(device_[p].handle(cv::ACCESS_RW));
    return host_[p].data;
  }
  // A luma row has 54 + 10 = 64 samples. Mode 3 reports 64 for either depth; mode 0 reports the
  // step in bytes, 64 for 8-bit and 128 for 10-bit members.
  int stride(int p) const {
    return mode_ == 3 ? host_[p].cols : static_cast<int>(host_[p].step[0]);
  }
  // Plane p's content; the padding must be untouched.
  cv::Mat content(int p) {
    cv::Mat all = mode_ == 3 ? down(device_[p]) : host_[p];
    const cv::Mat pad = all.colRange(size_[p].width, all.cols);
    EXPECT_EQ(cv::countNonZero(pad != kSentinel), 0) << "padding of plane " << p;
    // The clone is a dense plane without padding, independent of the buffer.
    return all.colRange(0, size_[p].width).clone();
  }
  // Replaces the visible columns and keeps the sentinel padding. A device plane is downloaded,
  // patched and uploaded whole for that reason. The values must have the plane's visible size and
  // type.
  void fill(int p, const cv::Mat& values) {
    if (mode_ == 3) {
      cv::Mat all = down(device_[p]);
      values.copyTo(all.colRange(0, size_[p].width));
      all.copyTo(device_[p]);
    } else {
      values.copyTo(host_[p].colRange(0, size_[p].width));
    }
  }

 private:
  int mode_;
  // Visible size without the padding columns.
  cv::Size size_[3];
  // In mode 3 these keep the initial sentinel fill and serve stride(); the live samples are in
  // device_.
  cv::Mat host_[3];
  cv::UMat device_[3];
};

// Converts a frame with one member and returns Y, U and V as separate planes whatever the member's
// layout, so one set of references fits both layouts. Reading the planes back through content()
// also checks the padding.
Planes runForward(const Member& m, const cv::Mat& bgr, int mode) {
  PlaneBuffers b(m, mode, bgr.cols, bgr.rows);
  const cv::UMat image = up(bgr);
  const int status =
      m.semiPlanar ? m.spFrom(image, b.plane(0), b.plane(1), bgr.cols, b.stride(0), bgr.rows, mode)
                   : m.pFrom(image, b.plane(0), b.plane(1), b.plane(2), bgr.cols, b.stride(0),
                             b.stride(1), b.stride(2), bgr.rows, mode);
  // EXPECT rather than ASSERT, because ASSERT needs a function returning void. After a failed
  // status the comparisons still run, on planes that may hold only the sentinel.
  EXPECT_EQ(status, 0) << m.name << " mode " << mode;
  Planes out;
  out.y = b.content(0);
  if (m.semiPlanar) {
    std::vector<cv::Mat> uv;
    // Undoes the interleaving: 19 rows of 54 samples become 19 × 27 two-channel pixels, which
    // split into U and V.
    cv::split(b.content(1).reshape(2), uv);
    out.u = uv[0];
    out.v = uv[1];
  } else {
    out.u = b.content(1);
    out.v = b.content(2);
  }
  return out;
}

// Counterpart of runForward: takes separate planes, interleaves the chroma for semi-planar members
// and returns the BGR image in host memory. The frame size comes from the luma plane.
cv::Mat runInverse(const Member& m, const Planes& in, int mode) {
  const int W = in.y.cols, H = in.y.rows;
  PlaneBuffers b(m, mode, W, H);
  b.fill(0, in.y);
  if (m.semiPlanar) {
    b.fill(1, interleave(in.u, in.v));
  } else {
    b.fill(1, in.u);
    b.fill(2, in.v);
  }
  // Left empty on purpose: the member has to create the image itself, and its choice of type is
  // checked below.
  cv::UMat bgr;
  const int status =
      m.semiPlanar ? m.spTo(b.plane(0), b.plane(1), bgr, W, b.stride(0), H, mode)
                   : m.pTo(b.plane(0), b.plane(1), b.plane(2), bgr, W, b.stride(0), b.stride(1),
                           b.stride(2), H, mode);
  EXPECT_EQ(status, 0) << m.name << " mode " << mode;
  EXPECT_EQ(bgr.type(), m.tenBit ? CV_16UC3 : CV_8UC3);
  return down(bgr);
}

// A random frame whose 2 × 2 blocks are uniform.
cv::Mat blockFrame(int depth, int top, uint64 seed) {
  // Uniform blocks make the chroma rules comparable: the kernels take the top-left pixel of a
  // block and libyuv averages the block, which gives the same colour when all four pixels are
  // equal.
  cv::Mat half(kH / 2, kW / 2, CV_MAKETYPE(depth, 3)), frame;
  cv::RNG(seed).fill(half, cv::RNG::UNIFORM, 0, top + 1);
  cv::resize(half, frame, cv::Size(kW, kH), 0, 0, cv::INTER_NEAREST);
  return frame;
}

// Bounds are inclusive; the + 1 is there because RNG::UNIFORM excludes its upper end for integers.
// One generator fills the planes in turn, so U and V differ while a seed still reproduces the same
// set.
Planes randomPlanes(int depth, int yLow, int yHigh, int cLow, int cHigh, uint64 seed) {
  cv::RNG rng(seed);
  Planes p{cv::Mat(kH, kW, depth), cv::Mat(kH / 2, kW / 2, depth), cv::Mat(kH / 2, kW / 2, depth)};
  rng.fill(p.y, cv::RNG::UNIFORM, yLow, yHigh + 1);
  rng.fill(p.u, cv::RNG::UNIFORM, cLow, cHigh + 1);
  rng.fill(p.v, cv::RNG::UNIFORM, cLow, cHigh + 1);
  return p;
}

// ---- References ----

Planes libyuvForward(const Member& m, const cv::Mat& bgr) {
  cv::Mat argb;
  cv::cvtColor(bgr, argb, cv::COLOR_BGR2BGRA);  // libyuv's ARGB is B, G, R, A in memory
  const int W = bgr.cols, H = bgr.rows;
  Planes p{cv::Mat(H, W, CV_8UC1), cv::Mat(H / 2, W / 2, CV_8UC1), cv::Mat(H / 2, W / 2, CV_8UC1)};
  // The output is planar in any case, so the full-range planar function also serves as reference
  // for the semi-planar full-range member.
  if (m.full) {
    libyuv::ARGBToJ420(argb.data, argb.step, p.y.data, p.y.step, p.u.data, p.u.step, p.v.data,
                       p.v.step, W, H);
  } else if (m.semiPlanar) {
    cv::Mat uv(H / 2, W, CV_8UC1);
    libyuv::ARGBToNV12(argb.data, argb.step, p.y.data, p.y.step, uv.data, uv.step, W, H);
    std::vector<cv::Mat> split;
    cv::split(uv.reshape(2), split);
    p.u = split[0];
    p.v = split[1];
  } else {
    libyuv::ARGBToI420(argb.data, argb.step, p.y.data, p.y.step, p.u.data, p.u.step, p.v.data,
                       p.v.step, W, H);
  }
  return p;
}

// 8-bit reference only; 10-bit planes go through libyuvInverse10.
cv::Mat libyuvInverse(const Member& m, const Planes& p) {
  const int W = p.y.cols, H = p.y.rows;
  cv::Mat argb(H, W, CV_8UC4), bgr;
  if (m.semiPlanar) {
    const cv::Mat uv = interleave(p.u, p.v);
    if (m.full) {
      libyuv::NV12ToARGBMatrix(p.y.data, p.y.step, uv.data, uv.step, argb.data, argb.step,
                               &libyuv::kYuvJPEGConstants, W, H);
    } else {
      libyuv::NV12ToARGB(p.y.data, p.y.step, uv.data, uv.step, argb.data, argb.step, W, H);
    }
  } else if (m.full) {
    libyuv::J420ToARGB(p.y.data, p.y.step, p.u.data, p.u.step, p.v.data, p.v.step, argb.data,
                       argb.step, W, H);
  } else {
    libyuv::I420ToARGB(p.y.data, p.y.step, p.u.data, p.u.step, p.v.data, p.v.step, argb.data,
                       argb.step, W, H);
  }
  cv::cvtColor(argb, bgr, cv::COLOR_BGRA2BGR);
  return bgr;
}

// 10-bit full range through libyuv's AR30 (2 bits alpha, then R, G, B).
cv::Mat libyuvInverse10(const Planes& p) {
  const int W = p.y.cols, H = p.y.rows;
  cv::Mat ar30(H, W, CV_32SC1), bgr(H, W, CV_16UC3);
  // libyuv counts 16-bit strides in samples and cv::Mat::step is in bytes, hence the halving.
  libyuv::I010ToAR30Matrix(p.y.ptr<uint16_t>(), p.y.step / 2, p.u.ptr<uint16_t>(), p.u.step / 2,
                           p.v.ptr<uint16_t>(), p.v.step / 2, ar30.data, ar30.step,
                           &libyuv::kYuvJPEGConstants, W, H);
  for (int i = 0; i < H; ++i) {
    for (int j = 0; j < W; ++j) {
      const uint32_t px = ar30.at<uint32_t>(i, j);
      // Blue is in the lowest ten bits and lands in channel 0, matching the BGR order of the
      // members. For example 0xC00003FF unpacks to (1023, 0, 0).
      bgr.at<cv::Vec3w>(i, j) = cv::Vec3w(px & 0x3FF, (px >> 10) & 0x3FF, (px >> 20) & 0x3FF);
    }
  }
  return bgr;
}

// BT.601 full range in double precision, rounded and saturated to [0, top].
double sat(double v, int top) { return std::clamp(std::floor(v + 0.5), 0.0, double(top)); }

// Reference for 16-bit frames only, since pixels are read as Vec3w. With top = 1023 the chroma
// centre C is 512.
Planes closedFormForward(const cv::Mat& bgr, int top) {
  const double C = (top + 1) / 2.0;
  const int W = bgr.cols, H = bgr.rows;
  Planes p{cv::Mat(H, W, CV_64FC1), cv::Mat(H / 2, W / 2, CV_64FC1), cv::Mat(H / 2, W / 2, CV_64FC1)};
  for (int i = 0; i < H; ++i) {
    for (int j = 0; j < W; ++j) {
      const cv::Vec3w px = bgr.at<cv::Vec3w>(i, j);
      const double B = px[0], G = px[1], R = px[2];
      p.y.at<double>(i, j) = sat(0.299 * R + 0.587 * G + 0.114 * B, top);
      // Even rows and columns are the top-left pixels of the 2 × 2 blocks, the ones the kernels
      // take chroma from.
      if (i % 2 == 0 && j % 2 == 0) {
        p.u.at<double>(i / 2, j / 2) = sat(-0.168736 * R - 0.331264 * G + 0.5 * B + C, top);
        p.v.at<double>(i / 2, j / 2) = sat(0.5 * R - 0.418688 * G - 0.081312 * B + C, top);
      }
    }
  }
  return p;
}

// Reads 16-bit planes and repeats each chroma sample over its 2 × 2 block through i / 2 and j / 2.
cv::Mat closedFormInverse(const Planes& p, int top) {
  const double C = (top + 1) / 2.0;
  cv::Mat bgr(p.y.size(), CV_64FC3);
  for (int i = 0; i < p.y.rows; ++i) {
    for (int j = 0; j < p.y.cols; ++j) {
      const double Y = p.y.at<uint16_t>(i, j), U = p.u.at<uint16_t>(i / 2, j / 2) - C,
                   V = p.v.at<uint16_t>(i / 2, j / 2) - C;
      bgr.at<cv::Vec3d>(i, j) = cv::Vec3d(sat(Y + 1.772 * U, top),
                                          sat(Y - 0.344136 * U - 0.714136 * V, top),
                                          sat(Y + 1.402 * V, top));
    }
  }
  return bgr;
}

int sample(const cv::Mat& m, int i, int j) {
  return m.depth() == CV_16U ? m.at<uint16_t>(i, j) : m.at<uint8_t>(i, j);
}

// Largest absolute difference over all elements and channels. Going through double lets integer
// results meet floating-point references and keeps unsigned subtraction from saturating.
double diff(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat da, db;
  a.convertTo(da, CV_64F);
  b.convertTo(db, CV_64F);
  return cv::norm(da, db, cv::NORM_INF);
}

class OclColourConvert : public ocltest::OpenclTest {};

TEST_F(OclColourConvert, ForwardMatchesReferencesInBothMemoryModes) {
  for (const Member& m : kForward) {
    const cv::Mat bgr = blockFrame(m.depth(), m.top(), 11);
    for (const int mode : {0, 3}) {
      const Planes got = runForward(m, bgr, mode);
      // libyuvForward allocates 8-bit planes, so 10-bit members are held to the closed form
      // instead.
      const Planes ref = m.tenBit ? closedFormForward(bgr, m.top()) : libyuvForward(m, bgr);
      EXPECT_LE(diff(got.y, ref.y), 1.0) << m.name << " mode " << mode;
      EXPECT_LE(diff(got.u, ref.u), 1.0) << m.name << " mode " << mode;
      EXPECT_LE(diff(got.v, ref.v), 1.0) << m.name << " mode " << mode;
    }
  }
}

// Arbitrary 10-bit planes include colours outside the BGR range, so clamping is covered too: Y =
// 1023 with V = 1023 gives a red of about 1739, stored as 1023.
TEST_F(OclColourConvert, InverseMatchesReferencesInBothMemoryModes) {
  for (const Member& m : kInverse) {
    // 8-bit planes of real colours (libyuv's own forward conversion of a
    // random frame); 10-bit planes of any values.
    const Planes in = m.tenBit ? randomPlanes(CV_16U, 0, 1023, 0, 1023, 21)
                               : libyuvForward(m, blockFrame(CV_8U, 255, 22));
    for (const int mode : {0, 3}) {
      const cv::Mat got = runInverse(m, in, mode);
      if (m.tenBit) {
        EXPECT_LE(diff(got, closedFormInverse(in, m.top())), 1.0) << m.name << " mode " << mode;
        // 8 of 1023 levels correspond to about 2 levels of an 8-bit image.
        EXPECT_LE(diff(got, libyuvInverse10(in)), 8.0) << m.name << " mode " << mode;
      } else {
        // The planar limited-range inverse truncates the scaled luma before
        // adding chroma, up to one level below the semi-planar form.
        const double tolerance = m.full ? 1.0 : m.semiPlanar ? 2.0 : 3.0;
        EXPECT_LE(diff(got, libyuvInverse(m, in)), tolerance) << m.name << " mode " << mode;
      }
    }
  }
}

// Compares two frames that agree only in the top-left pixel of each block. Equal chroma shows that
// the other three pixels have no influence; luma is left out because it rightly differs.
TEST_F(OclColourConvert, ChromaComesFromTheTopLeftPixel) {
  cv::Mat frame(kH, kW, CV_8UC3), topLeft;
  cv::randu(frame, 0, 256);
  cv::Mat half;
  cv::resize(frame, half, cv::Size(kW / 2, kH / 2), 0, 0, cv::INTER_NEAREST);
  cv::resize(half, topLeft, frame.size(), 0, 0, cv::INTER_NEAREST);
  // Guards the premise that nearest-neighbour halving keeps even positions: (3, 5) comes from half
  // (1, 2), which is frame (2, 4).
  ASSERT_EQ(topLeft.at<cv::Vec3b>(3, 5), frame.at<cv::Vec3b>(2, 4));
  for (const Member& m : {kForward[1], kForward[3]}) {
    const Planes a = runForward(m, frame, 0), b = runForward(m, topLeft, 0);
    EXPECT_EQ(diff(a.u, b.u), 0.0) << m.name;
    EXPECT_EQ(diff(a.v, b.v), 0.0) << m.name;
  }
}

TEST_F(OclColourConvert, KnownColours) {
  const auto uniform = [](int depth, cv::Scalar bgr) {
    return cv::Mat(kH, kW, CV_MAKETYPE(depth, 3), bgr);
  };
  struct Case {
    const Member& m;
    cv::Scalar bgr;
    int y, u, v;
  };
  // Scalars are in B, G, R order. Full blue, traced: Y = 0.114 · 255 + 0.5 = 29.57, cut to 29; U =
  // 127.5 + 0.5 + 128 = 256, clamped to 255; V = −20.73 + 128.5 = 107.77, cut to 107.
  const Case cases[] = {
      {kForward[0], cv::Scalar::all(255), 235, 128, 128},  // limited white
      {kForward[3], cv::Scalar::all(0), 16, 128, 128},     // limited black
      {kForward[1], cv::Scalar::all(0), 0, 128, 128},      // full black
      {kForward[4], cv::Scalar(255, 0, 0), 29, 255, 107},  // full blue: U of 256 saturates
      {kForward[4], cv::Scalar(0, 0, 255), 76, 85, 255},   // full red: V of 256 saturates
      {kForward[2], cv::Scalar::all(0), 0, 512, 512},      // 10-bit black
      {kForward[5], cv::Scalar(1023, 0, 0), 117, 1023, 429},
  };
  for (const Case& c : cases) {
    const Planes p = runForward(c.m, uniform(c.m.depth(), c.bgr), 0);
    EXPECT_EQ(sample(p.y, 3, 3), c.y) << c.m.name;
    EXPECT_EQ(sample(p.u, 1, 1), c.u) << c.m.name;
    EXPECT_EQ(sample(p.v, 1, 1), c.v) << c.m.name;
  }

  // Inverse: full-range luma 255 with neutral chroma is white; limited luma
  // below 16 is black; the 10-bit inverse saturates at 1023.
  const auto planes = [](int depth, int y, int u, int v) {
    return Planes{cv::Mat(kH, kW, depth, cv::Scalar(y)), cv::Mat(kH / 2, kW / 2, depth, cv::Scalar(u)),
                  cv::Mat(kH / 2, kW / 2, depth, cv::Scalar(v))};
  };
  EXPECT_EQ(runInverse(kInverse[1], planes(CV_8U, 255, 128, 128), 0).at<cv::Vec3b>(5, 7),
            cv::Vec3b(255, 255, 255));
  EXPECT_EQ(runInverse(kInverse[3], planes(CV_8U, 5, 128, 128), 0).at<cv::Vec3b>(5, 7),
            cv::Vec3b(0, 0, 0));
  // Luma 10 minus 16 is negative and the kernel raises it to 0 before scaling, so neutral chroma
  // leaves black.
  EXPECT_EQ(runInverse(kInverse[0], planes(CV_8U, 10, 128, 128), 0).at<cv::Vec3b>(5, 7),
            cv::Vec3b(0, 0, 0));
  for (const Member& m : {kInverse[2], kInverse[5]}) {
    const cv::Vec3w px = runInverse(m, planes(CV_16U, 1023, 512, 1023), 3).at<cv::Vec3w>(5, 7);
    EXPECT_EQ(px[2], 1023) << m.name;
    EXPECT_EQ(px[0], 1023) << m.name;  // neutral U: blue is the luma
  }
}

TEST_F(OclColourConvert, StatusesAndWhatTheyLeaveAlone) {
  const cv::Mat bgr = blockFrame(CV_8U, 255, 4);
  const cv::UMat image = up(bgr);
  cv::Mat y(kH, kW, CV_8UC1, cv::Scalar(kSentinel)), u(kH / 2, kW / 2, CV_8UC1, cv::Scalar(kSentinel)),
      v = u.clone();
  const auto untouched = [&] {
    return cv::countNonZero(y != kSentinel) == 0 && cv::countNonZero(u != kSentinel) == 0 &&
           cv::countNonZero(v != kSentinel) == 0;
  };
  // Unknown memory mode, odd sizes: -5 and nothing written.
  EXPECT_EQ(convertBGRToYUV420P(image, y.data, u.data, v.data, kW, kW, kW / 2, kW / 2, kH, 1), -5);
  // Width 53 also disagrees with the 54-pixel image, yet −5 is expected: the parity check takes
  // precedence over the size check.
  EXPECT_EQ(convertBGRToYUV420P(image, y.data, u.data, v.data, kW - 1, kW, kW / 2, kW / 2, kH, 0),
            -5);
  EXPECT_EQ(convertBGRToYUV420P(image, y.data, u.data, v.data, kW, kW, kW / 2, kW / 2, kH + 1, 3),
            -5);
  // Argument errors: a BGR image of another size or type, a region, a null
  // plane, a stride shorter than a row.
  EXPECT_EQ(convertBGRToYUV420P(image, y.data, u.data, v.data, kW - 2, kW, kW / 2, kW / 2, kH, 0),
            -3);
  cv::UMat gray(kH, kW, CV_8UC1);
  EXPECT_EQ(convertBGRToYUV420P(gray, y.data, u.data, v.data, kW, kW, kW / 2, kW / 2, kH, 0), -3);
  cv::UMat wide(kH, kW + 8, CV_8UC3);
  // The region has the right size, but its rows start 62 pixels apart while the kernels step by
  // the width, 54.
  EXPECT_EQ(convertBGRToYUV420P(wide(cv::Rect(0, 0, kW, kH)), y.data, u.data, v.data, kW, kW,
                                kW / 2, kW / 2, kH, 0),
            -3);
  EXPECT_EQ(convertBGRToYUV420P(image, y.data, nullptr, v.data, kW, kW, kW / 2, kW / 2, kH, 0), -3);
  EXPECT_EQ(convertBGRToYUV420P(image, nullptr, u.data, v.data, kW, kW, kW / 2, kW / 2, kH, 3), -3);
  EXPECT_EQ(convertBGRToYUV420P(image, y.data, u.data, v.data, kW, kW - 1, kW / 2, kW / 2, kH, 0),
            -3);
  // 2 * kW bytes is one full row of 16-bit samples, which leaves the image type as the reason for
  // refusal.
  EXPECT_EQ(convertBGR2YUVJ420sp10(image, y.data, u.data, kW, 2 * kW, kH, 0), -3);  // 8-bit image
  // One check at the end covers all the refused calls above, since they share these planes.
  EXPECT_TRUE(untouched());

  // YUV to BGR: an empty image is created first, even for an unknown memory
  // mode; an image of another size is left as it is.
  cv::UMat created;
  EXPECT_EQ(convertYUVJ420sp2BGR10(y.data, u.data, created, kW, kW, kH, 7), -5);
  EXPECT_EQ(created.size(), cv::Size(kW, kH));
  EXPECT_EQ(created.type(), CV_16UC3);
  cv::UMat other(4, 4, CV_8UC3, cv::Scalar::all(9));
  EXPECT_EQ(convertYUV420PToBGR(y.data, u.data, v.data, other, kW, kW, kW / 2, kW / 2, kH, 0), -3);
  EXPECT_EQ(other.size(), cv::Size(4, 4));
  EXPECT_EQ(cv::norm(down(other), cv::NORM_INF), 9.0);

  // The kernel steps on their own report argument errors too.
  EXPECT_EQ(openclBGRToYUV420P(gray, nullptr, nullptr, nullptr, kW, kW / 2, kW / 2), -3);
}

}  // namespace
}  // namespace cor
