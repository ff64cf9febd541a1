// RCD on OpenCV's OpenCL device: the steps of the host tiles as whole-image
// passes over the mosaic padded by 8 mirrored pixels (the host tiles' margin
// rule), then the host's layout of the result: RCD values where the host
// tiles write, 3 × 3 same-colour means in the border frame. Every value an
// output pixel depends on is the same single-precision expression of the same
// samples as on the host (no contraction into fused multiply-adds, correctly
// rounded division), so both paths give the same image.
#include <algorithm>

#include <opencv2/core/ocl.hpp>

#include "isp/demosaic.h"
#include "llog/llog.h"
#include "isp/rcd_expressions.h"

namespace rir::isp {

namespace {

// Demosaics a 16-bit Bayer mosaic through eight OpenCL kernels that pass results along in shared
// padded buffers. runOpenCL allocates those buffers and runs the kernels one after another, and
// the first failure stops the chain. The samples go into cfa, own and bgr first; direction weights
// and a low-pass then steer green, green steers red and blue at each other's sites, and those two
// steer the green sites. A pass may therefore move only as far as its inputs allow. The last
// kernel alone touches the output, and tiledEnd tells it where the interpolated area stops and the
// border means begin.
const char* const kRcdSource = R"CLC(
#pragma OPENCL FP_CONTRACT OFF
#define EPS 1e-5f
#define EPS_SQ 1e-10f

inline int reflect101(int p, int n) { return p < 0 ? -p : (p >= n ? 2 * n - 2 - p : p); }
inline int ownChannel(int row, int col, uint filter)
{
  const int c = (int)((filter >> ((((row << 1) & 14) + (col & 1)) << 1)) & 3u);
  return c == 3 ? 1 : 2 - c;
}

inline float lineStatistic(__global const float* p, int stride)
{
  const float a = p[0];
  const float m1 = p[-stride], m2 = p[-2 * stride], m3 = p[-3 * stride], m4 = p[-4 * stride];
  const float p1 = p[stride], p2 = p[2 * stride], p3 = p[3 * stride], p4 = p[4 * stride];
  const float s = )CLC" COR_RCD_STRINGIFY(COR_RCD_LINE_STATISTIC) R"CLC(;
  return max(EPS_SQ, s);
}

inline float refined(__global const float* m, int stride)
{
  const float central = m[0];
  const float around = 0.25f * (m[-stride - 1] + m[-stride + 1] + m[stride - 1] + m[stride + 1]);
  return fabs(0.5f - central) < fabs(0.5f - around) ? around : central;
}

inline float clamp01(float v) { return max(0.0f, min(1.0f, v)); }

#define RCD_PIXEL(B)                                              \
  const int x = get_global_id(0), y = get_global_id(1);           \
  if (x >= Wp || y >= Hp) return;                                 \
  const int i = y * Wp + x;                                       \
  const int inside = x >= B && x < Wp - B && y >= B && y < Hp - B;

__kernel void rcd_load(__global const uchar* raw, int rawStep, int rawOffset, int W, int H,
                       float scale, uint filter, __global float* cfa, __global uchar* own,
                       __global float* bgr, int Wp, int Hp)
{
  RCD_PIXEL(0)
  const int gy = reflect101(y - 8, H), gx = reflect101(x - 8, W);
  const float v = (float)((__global const ushort*)(raw + rawOffset + gy * rawStep))[gx] * scale;
  const int o = ownChannel(gy, gx, filter);
  cfa[i] = v;
  own[i] = (uchar)o;
  for (int c = 0; c < 3; ++c) bgr[3 * i + c] = c == o ? v : 0.0f;
}

__kernel void rcd_vh(__global const float* cfa, __global float* vh, int Wp, int Hp)
{
  RCD_PIXEL(4)
  if (!inside) { vh[i] = 0.5f; return; }
  const float v = lineStatistic(cfa + i, Wp), h = lineStatistic(cfa + i, 1);
  vh[i] = v / (v + h);
}

__kernel void rcd_lpf(__global const float* cfa, __global const uchar* own, __global float* lpf,
                      int Wp, int Hp)
{
  RCD_PIXEL(1)
  if (!inside || own[i] == 1) { lpf[i] = 0.0f; return; }
  __global const float* q = cfa + i;
  const int S = Wp;
  lpf[i] = 0.25f * q[0] + 0.125f * (q[-S] + q[S] + q[-1] + q[1]) +
           0.0625f * (q[-S - 1] + q[-S + 1] + q[S - 1] + q[S + 1]);
}

__kernel void rcd_green(__global const float* cfa, __global const uchar* own,
                        __global const float* lpf, __global const float* vh, __global float* bgr,
                        int Wp, int Hp)
{
  RCD_PIXEL(4)
  if (!inside || own[i] == 1) return;
  const int S = Wp;
  __global const float* q = cfa + i;
  __global const float* l = lpf + i;
  const float vhDisc = refined(vh + i, S);
  const float nGrad = EPS + fabs(q[-S] - q[S]) + fabs(q[0] - q[-2 * S]) +
                      fabs(q[-S] - q[-3 * S]) + fabs(q[-2 * S] - q[-4 * S]);
  const float sGrad = EPS + fabs(q[S] - q[-S]) + fabs(q[0] - q[2 * S]) +
                      fabs(q[S] - q[3 * S]) + fabs(q[2 * S] - q[4 * S]);
  const float wGrad = EPS + fabs(q[-1] - q[1]) + fabs(q[0] - q[-2]) +
                      fabs(q[-1] - q[-3]) + fabs(q[-2] - q[-4]);
  const float eGrad = EPS + fabs(q[1] - q[-1]) + fabs(q[0] - q[2]) +
                      fabs(q[1] - q[3]) + fabs(q[2] - q[4]);
  const float nEst = q[-S] * (1.0f + (l[0] - l[-2 * S]) / (EPS + l[0] + l[-2 * S]));
  const float sEst = q[S] * (1.0f + (l[0] - l[2 * S]) / (EPS + l[0] + l[2 * S]));
  const float wEst = q[-1] * (1.0f + (l[0] - l[-2]) / (EPS + l[0] + l[-2]));
  const float eEst = q[1] * (1.0f + (l[0] - l[2]) / (EPS + l[0] + l[2]));
  const float vEst = (sGrad * nEst + nGrad * sEst) / (nGrad + sGrad);
  const float hEst = (wGrad * eEst + eGrad * wEst) / (eGrad + wGrad);
  bgr[3 * i + 1] = clamp01(vhDisc * hEst + (1.0f - vhDisc) * vEst);
}

__kernel void rcd_pq(__global const float* cfa, __global const uchar* own, __global float* pq,
                     int Wp, int Hp)
{
  RCD_PIXEL(4)
  if (!inside || own[i] == 1) { pq[i] = 0.5f; return; }
  const float p = lineStatistic(cfa + i, Wp + 1), q = lineStatistic(cfa + i, -Wp + 1);
  pq[i] = p / (p + q);
}

#define C(dy, dx) bgr[3 * (i + (dy) * S + (dx)) + ch]
#define GD(dy, dx) bgr[3 * (i + (dy) * S + (dx)) + 1]

__kernel void rcd_rb_at_rb(__global const uchar* own, __global const float* pq,
                           __global float* bgr, int Wp, int Hp)
{
  RCD_PIXEL(3)
  if (!inside || own[i] == 1) return;
  const int S = Wp;
  const int ch = 2 - own[i];
  const float pqDisc = refined(pq + i, S);
  const float g0 = GD(0, 0);
  const float nwGrad = EPS + fabs(C(-1, -1) - C(1, 1)) + fabs(C(-1, -1) - C(-3, -3)) +
                       fabs(g0 - GD(-2, -2));
  const float neGrad = EPS + fabs(C(-1, 1) - C(1, -1)) + fabs(C(-1, 1) - C(-3, 3)) +
                       fabs(g0 - GD(-2, 2));
  const float swGrad = EPS + fabs(C(1, -1) - C(-1, 1)) + fabs(C(1, -1) - C(3, -3)) +
                       fabs(g0 - GD(2, -2));
  const float seGrad = EPS + fabs(C(1, 1) - C(-1, -1)) + fabs(C(1, 1) - C(3, 3)) +
                       fabs(g0 - GD(2, 2));
  const float nwEst = C(-1, -1) - GD(-1, -1), neEst = C(-1, 1) - GD(-1, 1);
  const float swEst = C(1, -1) - GD(1, -1), seEst = C(1, 1) - GD(1, 1);
  const float pEst = (nwGrad * seEst + seGrad * nwEst) / (nwGrad + seGrad);
  const float qEst = (neGrad * swEst + swGrad * neEst) / (neGrad + swGrad);
  bgr[3 * i + ch] = clamp01(g0 + (1.0f - pqDisc) * pEst + pqDisc * qEst);
}

__kernel void rcd_rb_at_g(__global const uchar* own, __global const float* vh,
                          __global float* bgr, int Wp, int Hp)
{
  RCD_PIXEL(3)
  if (!inside || own[i] != 1) return;
  const int S = Wp;
  const float vhDisc = refined(vh + i, S);
  const float g0 = GD(0, 0);
  for (int k = 0; k < 2; ++k) {
    const int ch = 2 * k;
    const float nGrad = EPS + fabs(g0 - GD(-2, 0)) + fabs(C(-1, 0) - C(1, 0)) +
                        fabs(C(-1, 0) - C(-3, 0));
    const float sGrad = EPS + fabs(g0 - GD(2, 0)) + fabs(C(1, 0) - C(-1, 0)) +
                        fabs(C(1, 0) - C(3, 0));
    const float wGrad = EPS + fabs(g0 - GD(0, -2)) + fabs(C(0, -1) - C(0, 1)) +
                        fabs(C(0, -1) - C(0, -3));
    const float eGrad = EPS + fabs(g0 - GD(0, 2)) + fabs(C(0, 1) - C(0, -1)) +
                        fabs(C(0, 1) - C(0, 3));
    const float nEst = C(-1, 0) - GD(-1, 0), sEst = C(1, 0) - GD(1, 0);
    const float wEst = C(0, -1) - GD(0, -1), eEst = C(0, 1) - GD(0, 1);
    const float vEst = (nGrad * sEst + sGrad * nEst) / (nGrad + sGrad);
    const float hEst = (eGrad * wEst + wGrad * eEst) / (eGrad + wGrad);
    bgr[3 * i + ch] = clamp01(g0 + (1.0f - vhDisc) * vEst + vhDisc * hEst);
  }
}

__kernel void rcd_store(__global const float* bgr, __global const uchar* raw, int rawStep,
                        int rawOffset, __global uchar* out, int outStep, int outOffset, int W,
                        int H, int xEnd, int yEnd, float maxValue, uint filter, int swapRB)
{
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= W || y >= H) return;
  __global ushort* o = (__global ushort*)(out + outOffset + y * outStep) + 3 * x;
  ushort v[3];
  if (x >= 6 && x < xEnd && y >= 6 && y < yEnd) {
    __global const float* p = bgr + 3 * ((y + 8) * (W + 16) + x + 8);
    for (int c = 0; c < 3; ++c)
      v[c] = (ushort)(min(max(maxValue * p[c] + 0.5f, 0.0f), maxValue));
  } else {
    int sum[3] = {0, 0, 0}, count[3] = {0, 0, 0};
    for (int r = max(y - 1, 0); r <= min(y + 1, H - 1); ++r) {
      __global const ushort* row = (__global const ushort*)(raw + rawOffset + r * rawStep);
      for (int c = max(x - 1, 0); c <= min(x + 1, W - 1); ++c) {
        const int ch = ownChannel(r, c, filter);
        sum[ch] += row[c];
        ++count[ch];
      }
    }
    const int own = ownChannel(y, x, filter);
    for (int c = 0; c < 3; ++c) {
      if (c == own)
        v[c] = ((__global const ushort*)(raw + rawOffset + y * rawStep))[x];
      else
        v[c] = count[c] > 0 ? (ushort)(sum[c] / count[c]) : o[c];
    }
  }
  if (swapRB) { const ushort t = v[0]; v[0] = v[2]; v[2] = t; }
  for (int c = 0; c < 3; ++c) o[c] = v[c];
}
)CLC";

// The exclusive end of the rows (or columns) the host tiles write: tiles of
// 64 overlapping by 4 from 4 on, each writing its 3rd to 3rd-last.
int tiledEnd(int n, int other) {
  // Neighbouring tiles share 4 pixels, so starts advance by 60 with tiles of 64: 4, 64, 124 and so
  // on.
  const int step = RCDDemosaic::kTileSize - 4;
  // The integer division amounts to (n − 10) / 60 rounded up: n = 70 gives 119 / 60 = 1 tile, n =
  // 71 gives 120 / 60 = 2.
  const int count = (n + RCDDemosaic::kTileSize - 15) / step;
  const int countOther = (other + RCDDemosaic::kTileSize - 15) / step;
  // Without a tile in one direction no tile exists at all, so the other size matters too. An end
  // of 6 makes the store kernel's range 6 ≤ x < 6 empty, and the whole picture gets the border
  // means.
  if (count <= 0 || countOther <= 0) return 6;
  int end = 6;
  for (int j = 0; j < count; ++j) {
    const int start = 4 + j * step;
    // The last tile takes what remains up to 4 pixels before the edge. For n = 100 there are 2
    // tiles, and the second starts at 64 with 100 − 8 − 60 = 32 pixels, so the end is 64 + 32 − 2
    // = 94.
    const int size = j == count - 1 ? n - 8 - (count - 1) * step : RCDDemosaic::kTileSize;
    // The maximum matters when the last tile is too small to write anything. For n = 71 it has 3
    // pixels and would give 64 + 3 − 2 = 65, but the first tile already wrote up to 4 + 64 − 2 =
    // 66.
    if (size > 0) end = std::max(end, start + size - 2);
  }
  return end;
}

}  // namespace

// Runs the whole demosaic on the device and blocks until the result is in oclOutput. Small
// pictures, or a thread with OpenCL off, go to the base class version instead; a failure on the
// device does not fall back but returns −1.
Status RCDDemosaic::runOpenCL() {
  const int W = width, H = height;
  // The kernels mirror a coordinate only once, which needs at least 9 pixels per direction for a
  // margin of 8: column −8 reads column 8. At the minimum of 16, tiledEnd gives 10, so pixels 6 to
  // 9 are interpolated.
  if (W < 16 || H < 16 || !cv::ocl::useOpenCL()) return DemosaicImpl::runOpenCL();
  try {
  static const cv::ocl::ProgramSource program(kRcdSource);
  // OpenCL otherwise allows single-precision division an error of 2.5 ulp, which could change a
  // rounded output value from device to device.
  const char* opts = "-cl-fp32-correctly-rounded-divide-sqrt";
  // The kernels repeat this margin as literal numbers: rcd_load subtracts 8 and rcd_store indexes
  // with W + 16. A change here must be made there too.
  const int Wp = W + 16, Hp = H + 16;
  // The kernels address these planes as y · Wp + x and receive no step, so the rows must lie
  // without gaps. A view into a larger matrix would not do here.
  cv::UMat cfa(Hp, Wp, CV_32F), own(Hp, Wp, CV_8U), vh(Hp, Wp, CV_32F), lpf(Hp, Wp, CV_32F),
      pq(Hp, Wp, CV_32F), bgr(Hp, Wp, CV_32FC3);
  // Sizes are in x, y order, the reverse of the UMat constructors' rows, columns. Each kernel
  // returns at once for ids beyond the picture, so a global size rounded up does no harm.
  const size_t padded[2] = {static_cast<size_t>(Wp), static_cast<size_t>(Hp)};
  const size_t image[2] = {static_cast<size_t>(W), static_cast<size_t>(H)};
  using A = cv::ocl::KernelArg;
  // Runs one named kernel over a two-dimensional range and reports success as a bool, so that the
  // calls below can be chained with &&.
  auto run = [&](const char* name, auto&& setArgs, const size_t* global) {
    // The kernel is empty when the program does not build with these options or has no kernel of
    // that name.
    cv::ocl::Kernel k(name, program, opts);
    if (k.empty()) {
      LLOG(ERROR) << "RCD kernel " << name << " not created";
      return false;
    }
    setArgs(k);
    // The final true makes the call wait for completion, so a pass sees finished inputs and the
    // local buffers outlive their use.
    if (!k.run(2, const_cast<size_t*>(global), nullptr, true)) {
      LLOG(ERROR) << "RCD kernel " << name << " run failed";
      return false;
    }
    return true;
  };
  const cv::UMat& raw = oclInput;
  cv::UMat& out = oclOutput;
  // The Ptr arguments hand over only the buffer, so step and offset travel separately; this lets
  // the input be a region of a larger matrix. They are narrowed to int because the kernels declare
  // int parameters and arguments are set by their size in bytes.
  const int rawStep = static_cast<int>(raw.step), rawOffset = static_cast<int>(raw.offset);
  // The && chain fixes the order and skips all later passes once one returns false.
  const bool ok =
      run("rcd_load",
          [&](cv::ocl::Kernel& k) {
            // Arguments match the kernel's parameters by position. Write-only access suits the
            // three planes because this pass sets every element, including zeros for the two
            // channels a pixel did not sample.
            k.args(A::PtrReadOnly(raw), rawStep, rawOffset, W, H, 1.0f / maxValue, filter,
                   A::PtrWriteOnly(cfa), A::PtrWriteOnly(own), A::PtrWriteOnly(bgr), Wp, Hp);
          },
          padded) &&
      run("rcd_vh", [&](cv::ocl::Kernel& k) { k.args(A::PtrReadOnly(cfa), A::PtrWriteOnly(vh), Wp, Hp); },
          padded) &&
      run("rcd_lpf",
          [&](cv::ocl::Kernel& k) {
            // Green sites get 0 here. The green pass reads this plane only at the site itself and
            // 2 pixels away along its row or column, which are again red or blue sites.
            k.args(A::PtrReadOnly(cfa), A::PtrReadOnly(own), A::PtrWriteOnly(lpf), Wp, Hp);
          },
          padded) &&
      run("rcd_green",
          [&](cv::ocl::Kernel& k) {
            // bgr must be read-write, since only channel 1 of red and blue sites is set and the
            // loaded samples have to survive. The vh weight favours the direction with less
            // variation: statistics of 0.03 vertical and 0.01 horizontal give 0.75, hence three
            // quarters of the horizontal estimate, unless the diagonal neighbours' mean is more
            // decisive.
            k.args(A::PtrReadOnly(cfa), A::PtrReadOnly(own), A::PtrReadOnly(lpf),
                   A::PtrReadOnly(vh), A::PtrReadWrite(bgr), Wp, Hp);
          },
          padded) &&
      run("rcd_pq",
          [&](cv::ocl::Kernel& k) {
            // Needs nothing from the green pass, but must come before the next one, which blends
            // its two diagonal estimates by this weight.
            k.args(A::PtrReadOnly(cfa), A::PtrReadOnly(own), A::PtrWriteOnly(pq), Wp, Hp);
          },
          padded) &&
      run("rcd_rb_at_rb",
          [&](cv::ocl::Kernel& k) {
            // Works in place: a red site gets blue and a blue site red, while the values read are
            // green and the samples at odd diagonal steps, none of which this pass writes.
            k.args(A::PtrReadOnly(own), A::PtrReadOnly(pq), A::PtrReadWrite(bgr), Wp, Hp);
          },
          padded) &&
      run("rcd_rb_at_g",
          [&](cv::ocl::Kernel& k) {
            // Must follow the previous pass: the neighbours 1 and 3 pixels away along rows and
            // columns are red or blue sites, and both colours have to be present there. It reuses
            // vh, as the estimates run along rows and columns again.
            k.args(A::PtrReadOnly(own), A::PtrReadOnly(vh), A::PtrReadWrite(bgr), Wp, Hp);
          },
          padded) &&
      run("rcd_store",
          [&](cv::ocl::Kernel& k) {
            // The output is read-write because a border pixel keeps its old value in a channel
            // that its 3 × 3 neighbourhood lacks. Each tiledEnd call puts its own direction first:
            // a 100 × 80 picture gives xEnd 94 and yEnd 74. The red and blue swap happens inside
            // this kernel, so no separate swap follows as on the host.
            k.args(A::PtrReadOnly(bgr), A::PtrReadOnly(raw), rawStep, rawOffset,
                   A::PtrReadWrite(out), static_cast<int>(out.step),
                   static_cast<int>(out.offset), W, H, tiledEnd(W, H), tiledEnd(H, W), maxValue,
                   filter, rgbOutput == 1 ? 1 : 0);
          },
          image);
  // Only rcd_store receives the output, so a failure in an earlier pass leaves oclOutput as it
  // was.
  if (!ok) {
    LLOG(ERROR) << "RCD on the OpenCL device failed";
    return Status(-1);
  }
  } catch (const cv::Exception& e) {
    // A device allocation that fails throws before any kernel wrote the output.
    LLOG(ERROR) << "RCD on the OpenCL device failed: " << e.what();
    // The same code as for a failed kernel, so a caller can tell the two cases apart only by the
    // log.
    return Status(-1);
  }
  return Status(kOk);
}

}  // namespace rir::isp
