/*
 * Builds the lookup maps for blending neighbouring lenses into a spherical panorama, by checking
 * arguments on the host and running OpenCL kernels compiled from one embedded source string. An
 * alpha map marks the blend zone, one pair of maps takes belt pixels to panorama positions, and
 * another pair takes blend-zone panorama pixels back to belt positions. The line-to-sphere step
 * reads the alpha, and the final per-lens step reads that alpha, the line-to-sphere map and a flow
 * field, so they must be filled in that order. Several kernels write just part of their output, so
 * what the caller left in those buffers survives. Each public function returns an integer code,
 * and refused arguments are logged before any kernel is launched.
 */
#include "OpenclSeamlessBlender/OpenclSeamlessBlenderUtils.h"

#include "rir/opencl_kernel_cache.h"
#include "llog/llog.h"
#include "maps/rotation.h"

namespace cor::opencl_seamless {
namespace {

using cv::ocl::KernelArg;
using ocl_kernels::Fault;

// The kernels index pixels as y * width + x with no row step, so every image bound to them must be
// continuous. Each one returns at once for work items beyond the given width or height, which
// keeps a larger global size from writing outside the image. Directions are three packed floats
// per pixel and maps are two packed floats, x first. The kernel names and parameter orders here
// must stay in step with the launch calls below, which refer to them by string and by position.
const char* const kProgram = R"CLC(
inline float clampTo(float v, int n)
{
  v = fmin(fmax(v, 0.0f), (float)(n - 1));
  return v == v ? v : 0.0f;
}

inline float3 rotate3(__global const float* R, float3 p)
{
  return (float3)(R[0] * p.x + R[1] * p.y + R[2] * p.z, R[3] * p.x + R[4] * p.y + R[5] * p.z,
                  R[6] * p.x + R[7] * p.y + R[8] * p.z);
}

__kernel void kernel_getLeftSphereAlpha(__global float* alpha, __global const float* sphereMap,
                                        __global const float* rot0, __global const float* rot1,
                                        int width, int height, float blendAngle,
                                        float minBlendAngle, float indexAngle)
{
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= width || y >= height) return;
  const int i = y * width + x;
  const float3 p = vload3(i, sphereMap);
  const float fi1 = fmod(atan2(p.y, p.x) * 180.0f / M_PI_F + 360.0f + indexAngle, 360.0f);
  float cur = blendAngle;
  if (p.z < 0.0f) cur = blendAngle + (blendAngle - minBlendAngle) * p.z;
  __global const float* n;
  if (fi1 >= 180.0f && fi1 <= 360.0f) n = rot0;
  else if (fi1 >= 0.0f && fi1 < 180.0f) n = rot1;
  else return;
  const float theta = acos(-(n[0] * p.x + n[1] * p.y + n[2] * p.z)) * 180.0f / M_PI_F;
  const float m = 90.0f - cur;
  if (theta >= 0.0f && theta <= 90.0f + cur)
    alpha[i] = theta <= m ? 1.0f : 1.0f - (theta - m) / (2.0f * cur);
}

inline void sphere2Line(__global float* map, __global const float* rotation, int outWidth,
                        int outHeight, float sTheta, float addAngle, float cylinderRadius,
                        int inWidth, int inHeight, float side)
{
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= outWidth || y >= outHeight) return;
  const float twoPi = 6.2831855f;
  const float fi1 = ((float)y * addAngle + sTheta) * M_PI_F / 180.0f;
  const float mid = (float)(outWidth - 1) * 0.5f;
  const float3 u = (float3)(side * (mid - (float)x) / cylinderRadius, -side * sin(fi1), cos(fi1));
  const float3 w = rotate3(rotation, u);
  const float l = sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
  const float fi2 = atan2(w.y / l, w.x / l);
  const float theta2 = acos(w.z / l);
  const float lambda = fmod((twoPi - fi2) + (twoPi + twoPi), twoPi);
  vstore2((float2)(lambda * (float)inWidth / twoPi, theta2 * (float)(inHeight - 1) / M_PI_F),
          y * outWidth + x, map);
}

__kernel void getLeftSphere2LineMap(__global float* map, __global const float* rotation,
                                    int outWidth, int outHeight, float sTheta, float eTheta,
                                    float addAngle, float cylinderRadius, float indexAngle,
                                    float offsetAngle, int inWidth, int inHeight)
{
  sphere2Line(map, rotation, outWidth, outHeight, sTheta, addAngle, cylinderRadius, inWidth,
              inHeight, 1.0f);
}

__kernel void getRightSphere2LineMap(__global float* map, __global const float* rotation,
                                     int outWidth, int outHeight, float sTheta, float eTheta,
                                     float addAngle, float cylinderRadius, float indexAngle,
                                     float offsetAngle, int inWidth, int inHeight)
{
  sphere2Line(map, rotation, outWidth, outHeight, sTheta, addAngle, cylinderRadius, inWidth,
              inHeight, -1.0f);
}

// Belt position of a blend-zone pixel; side 1 for the left map (angles at or
// above wrapAngle go one turn lower), −1 for the right map.
inline void line2Sphere(__global float* map, __global const float* alpha,
                        __global const float* sphereMap, __global const float* rotation,
                        int outWidth, int outHeight, int lineWidth, float sTheta, float addAngle,
                        float cylinderRadius, float wrapAngle, float side)
{
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= outWidth || y >= outHeight) return;
  const int i = y * outWidth + x;
  const float a = alpha[i];
  if (!(a > 0.0f && a < 1.0f)) return;
  const float3 w = rotate3(rotation, vload3(i, sphereMap));
  const float l = sqrt(w.y * w.y + w.x * w.x + w.z * w.z);
  const float e1 = w.y / l, e2 = w.z / l;
  const float x3 = (1.0f / sqrt(e2 * e2 + e1 * e1)) * (w.x / l);
  float fi2 = fmod(atan2(-side * e1, e2) / 0.017453292f + 360.0f, 360.0f);
  if (fi2 >= wrapAngle) fi2 -= 360.0f;
  const float mid = (float)(lineWidth - 1) * 0.5f;
  vstore2((float2)(mid - side * x3 * cylinderRadius, (fi2 - sTheta) / addAngle), i, map);
}

__kernel void getLeftLine2SphereMap(__global float* map, __global const float* alpha,
                                    __global const float* sphereMap,
                                    __global const float* rotation, int outWidth, int outHeight,
                                    int lineWidth, float sTheta, float addAngle,
                                    float cylinderRadius, float wrapAngle)
{
  line2Sphere(map, alpha, sphereMap, rotation, outWidth, outHeight, lineWidth, sTheta, addAngle,
              cylinderRadius, wrapAngle, 1.0f);
}

__kernel void getRightLine2SphereMap(__global float* map, __global const float* alpha,
                                     __global const float* sphereMap,
                                     __global const float* rotation, int outWidth, int outHeight,
                                     int lineWidth, float sTheta, float addAngle,
                                     float cylinderRadius)
{
  line2Sphere(map, alpha, sphereMap, rotation, outWidth, outHeight, lineWidth, sTheta, addAngle,
              cylinderRadius, 1000.0f, -1.0f);
}

// Bilinear sample of a two-float map with both axes clamped.
inline float2 sampleClamped(__global const float* m, int w, int h, float x, float y)
{
  x = clampTo(x, w);
  y = clampTo(y, h);
  const int ix = (int)x, iy = (int)y;
  const int nx = min(ix + 1, w - 1), ny = min(iy + 1, h - 1);
  const float fx = x - (float)ix, fy = y - (float)iy;
  return (1.0f - fx) * (1.0f - fy) * vload2(iy * w + ix, m) + fx * (1.0f - fy) * vload2(iy * w + nx, m) +
         (1.0f - fx) * fy * vload2(ny * w + ix, m) + fx * fy * vload2(ny * w + nx, m);
}

__kernel void mapMerge(__global const float* map0, __global const float* map1,
                       __global float* mapOut, int width0, int height0, int width1, int height1)
{
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= width0 || y >= height0) return;
  const float2 p = vload2(y * width0 + x, map0);
  vstore2(sampleClamped(map1, width1, height1, p.x, p.y), y * width0 + x, mapOut);
}

__kernel void getLineSphereMap(__global const float* fisheye2LineMap, __global const float* flow,
                               __global const float* sphereAlpha,
                               __global const float* line2SphereMap,
                               __global float* lineSphereMap, int lineWidth, int lineHeight,
                               int outWidth, int outHeight, int index)
{
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= outWidth || y >= outHeight) return;
  const int i = y * outWidth + x;
  const float a = sphereAlpha[i];
  if (!(a > 0.0f && a < 1.0f)) return;
  const float2 l = vload2(i, line2SphereMap);
  const float2 d = sampleClamped(flow, lineWidth, lineHeight, l.x, l.y);
  const float nx = clampTo(l.x + d.x * (1.0f - a), lineWidth);
  const float ny = clampTo(l.y + d.y * (1.0f - a), lineHeight);
  const int ix = (int)nx, iy = (int)ny;
  const int jx = min(ix + 1, lineWidth - 1), jy = min(iy + 1, lineHeight - 1);
  const float2 p00 = vload2(iy * lineWidth + ix, fisheye2LineMap);
  const float2 p10 = vload2(iy * lineWidth + jx, fisheye2LineMap);
  const float2 p01 = vload2(jy * lineWidth + ix, fisheye2LineMap);
  const float2 p11 = vload2(jy * lineWidth + jx, fisheye2LineMap);
  const float eps = 1e-8f;
  if (p00.x < eps || p10.x < eps || p01.x < eps || p11.x < eps) return;
  const float fx = nx - (float)ix, fy = ny - (float)iy;
  const float2 m = (1.0f - fx) * (1.0f - fy) * p00 + fx * (1.0f - fy) * p10 +
                   (1.0f - fx) * fy * p01 + fx * fy * p11;
  if (m.x > eps && m.y > eps) vstore2(m, (size_t)index * outWidth * outHeight + i, lineSphereMap);
}

// Texture coordinates of the entries with x > 0: x ← (x − shift)·scale + offx,
// y ← y + offy.
inline void changeEntry(__global float* map, int width, int height, float shift, float scale,
                        float offx, float offy)
{
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= width || y >= height) return;
  const int i = 2 * (y * width + x);
  if (map[i] > 0.0f) {
    map[i] = (map[i] - shift) * scale + offx;
    map[i + 1] = map[i + 1] + offy;
  }
}

__kernel void changeMap(__global float* map, int width, int height, float offx, float offy)
{
  changeEntry(map, width, height, 0.0f, 1.0f, offx, offy);
}

__kernel void changeMap_57K_left(__global float* map, int width, int height, float offx, float offy)
{
  changeEntry(map, width, height, 0.0f, 2.0f, offx, offy);
}

__kernel void changeMap_57K_right(__global float* map, int width, int height, float offx, float offy)
{
  changeEntry(map, width, height, 0.5f, 2.0f, offx, offy);
}

__kernel void changef2sMap(__global float* map, int width, int height, int halfrows)
{
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= width || y >= height) return;
  const int i = 2 * (y * width + x);
  if (map[i] > 0.0f || map[i + 1] > 0.0f)
    map[i] = y < halfrows ? map[i] * 0.5f : map[i] * 0.5f + 0.5f;
}
)CLC";

// Has the signature that forProcess() takes, since the program cache is given this function and
// not the text itself.
std::string programText() { return kProgram; }

// The function-local static makes forProcess() run once, on first use, even when several threads
// arrive together. Every launch in this namespace goes through this one cache.
ocl_kernels::ProgramCache& program() {
  static ocl_kernels::ProgramCache& cache = ocl_kernels::ProgramCache::forProcess(&programText);
  return cache;
}

using Texts = ocl_kernels::KernelTexts;

// The log-site macro expands here, so all kernel results reported from these functions share a
// single site. The three texts, in order, cover kernel creation, argument setting and the run.
int report(int code, const Texts& t) { return ocl_kernels::report(code, t, COR_OCL_LOG_SITE); }

// Serves the pattern "if (Fault f = check) return refuse(fn, f)": a Fault that tests true is
// logged under the public function's name and its code becomes the return value.
int refuse(const char* function, const Fault& f) {
  LLOG(ERROR) << function << ": " << f.text;
  return f.code;
}

// A negative int cast straight to size_t would become an enormous global size, so anything below 1
// turns into 0.
size_t g(int n) { return n > 0 ? static_cast<size_t>(n) : 0; }

// Belt geometry shared by both mapping directions. Both must derive it from the same belt height,
// angle range and lens arguments, or a position mapped one way will not come back to the same
// pixel the other way.
struct Belt {
  // Degrees between two neighbouring belt rows.
  float addAngle;
  // In pixels. The kernels divide a column's distance from the belt centre by this to get the
  // tangent of the angle away from the centre line.
  float cylinderRadius;
  // Degrees around the vertical axis for this lens, including the half-step shift of layouts 1 and
  // 2.
  float indexAngle;
  // Degrees from the lens angle to its two belts; the left belt adds it and the right belt
  // subtracts it.
  float offsetAngle;
};

// Needs beltHeight of at least 2, a non-empty angle range and at least one lens, because each of
// them ends up in a divisor. beltArgsOk() has to pass first.
Belt beltOf(int beltHeight, float sTheta, float eTheta, int lensIndex, int lensCount,
            int layoutCode) {
  Belt b;
  // Dividing by the height less one puts the first row exactly at sTheta and the last at eTheta. A
  // range of 0 to 180 over 181 rows gives 1 degree per row.
  b.addAngle = (eTheta - sTheta) / static_cast<float>(beltHeight - 1);
  // A full turn measured in rows, divided by two pi. At 1 degree per row that is 360 rows and a
  // radius of about 57.3 pixels, so one column at the belt centre spans the same angle as one row.
  b.cylinderRadius = 360.0f / b.addAngle / 6.2831855f;
  const float step = 360.0f / static_cast<float>(lensCount);
  b.indexAngle = static_cast<float>(lensIndex) * step;
  // Both layouts move the lens by half a lens step, in opposite directions. With 6 lenses the step
  // is 60, so lens 2 sits at 120 by default, at 150 for layout 1 and at 90 for layout 2.
  if (layoutCode == 1) b.indexAngle += 180.0f / static_cast<float>(lensCount);
  if (layoutCode == 2) b.indexAngle -= 180.0f / static_cast<float>(lensCount);
  // With 6 lenses this is (180 - 60) / 2 = 60 degrees, and with 3 lenses it is 30.
  b.offsetAngle = (180.0f - step) * 0.5f;
  return b;
}

// Gives the kernels a rotation as an image of nine floats, which they read row by row. The array
// starts as the identity before rotateZ() is applied.
cv::UMat rotationZ(float degrees) {
  float r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  rotateZ(degrees, r);
  return ocl_kernels::rotationImage(r);
}

// Guards the divisions in beltOf(): a belt of one row, equal start and end angles or zero lenses
// would each divide by zero. The panorama needs two rows because polar angle is scaled by its
// height less one.
bool beltArgsOk(const char* function, int panoramaWidth, int panoramaHeight, int beltWidth,
                int beltHeight, float sTheta, float eTheta, int lensCount) {
  if (panoramaWidth < 1 || panoramaHeight < 2 || beltWidth < 1 || beltHeight < 2 ||
      lensCount < 1 || !(eTheta != sTheta)) {
    LLOG(ERROR) << function << ": panorama " << panoramaWidth << " x " << panoramaHeight
                << ", belt " << beltWidth << " x " << beltHeight << ", range " << sTheta
                << " .. " << eTheta << ", " << lensCount << " lenses";
    return false;
  }
  return true;
}

// For each belt pixel, the kernel builds a direction from the row angle and the column offset,
// rotates it to the lens, and converts it to a panorama position. Longitude becomes x in the range
// 0 to W, growing against the atan2 angle, and polar angle becomes y from 0 to H - 1. For H = 181,
// a direction on the horizon lands on row 90. Left and right differ in the sign of two direction
// components and in the rotation.
int sphere2Line(bool left, cv::UMat& map, int W, int H, int beltWidth, int beltHeight,
                float sTheta, float eTheta, int lensIndex, int lensCount, int layoutCode) {
  const char* fn = left ? "cor::opencl_seamless::getLeftSphere2LineMap"
                        : "cor::opencl_seamless::getRightSphere2LineMap";
  int cols = beltWidth, rows = beltHeight;
  // An empty right map falls back to the belt size, as the left map does.
  if (!left && !map.empty()) {
    // The right map's own size decides its grid.
    cols = map.cols;
    rows = map.rows;
  }
  // The height checked is beltHeight, not rows, since the angular step comes from it. If an
  // existing right map has a different row count, its rows still advance by that step from sTheta.
  if (!beltArgsOk(fn, W, H, cols, beltHeight, sTheta, eTheta, lensCount))
    return ocl_kernels::kArgFailed;
  if (Fault f = ocl_kernels::prepareOutput(map, "map", CV_32FC2, rows, cols)) return refuse(fn, f);
  const Belt b = beltOf(beltHeight, sTheta, eTheta, lensIndex, lensCount, layoutCode);
  // The angles are the negatives of those in line2Sphere(), which is what makes the two mappings
  // inverses of each other. Change the sign or the offset in both places together.
  const cv::UMat rot = rotationZ(left ? -(b.indexAngle + b.offsetAngle)
                                      : -(b.indexAngle - b.offsetAngle));
  const char* name = left ? "getLeftSphere2LineMap" : "getRightSphere2LineMap";
  // Arguments are bound by position. An int and a float are both four bytes, so swapping two of
  // them would pass OpenCL's size check and just produce a wrong map.
  const int rc = ocl_kernels::launch(program(), name, g(cols), g(rows), KernelArg::PtrWriteOnly(map),
                                     KernelArg::PtrReadOnly(rot), cols, rows, sTheta, eTheta,
                                     b.addAngle, b.cylinderRadius, b.indexAngle, b.offsetAngle, W,
                                     H);
  return report(rc, left ? Texts{"Opencl Kernel Error:getLeftSphere2LineMap  Create Kernel  error!",
                                 "Opencl Kernel Error:getLeftSphere2LineMap  SetArg  error!",
                                 "Opencl Kernel Error :getLeftSphere2LineMap Run error\n"}
                         : Texts{"Opencl Kernel Error:getRightSphere2LineMap  Create Kernel  error!",
                                 "Opencl Kernel Error:getRightSphere2LineMap  SetArg  error!",
                                 "Opencl Kernel Error :getRightSphere2LineMap Run error\n"});
}

// The inverse of sphere2Line(): a panorama pixel's direction is rotated into the belt's frame,
// then turned into a belt column and a fractional row. Pixels whose alpha is not strictly between
// 0 and 1 are skipped, so their map entries are left as they were and hold no usable position.
int line2Sphere(bool left, cv::UMat& map, const cv::UMat& alpha, const cv::UMat& sphereMap,
                int beltWidth, int beltHeight, int W, int H, float sTheta, float eTheta,
                int lensIndex, int lensCount, int layoutCode) {
  const char* fn = left ? "cor::opencl_seamless::getLeftLine2SphereMap"
                        : "cor::opencl_seamless::getRightLine2SphereMap";
  if (!beltArgsOk(fn, W, H, beltWidth, beltHeight, sTheta, eTheta, lensCount))
    return ocl_kernels::kArgFailed;
  // Alpha, directions and output are all read with the panorama's width as row length, so their
  // sizes must match it exactly.
  if (Fault f = ocl_kernels::checkImage(alpha, "alpha", CV_32FC1, H, W)) return refuse(fn, f);
  if (Fault f = ocl_kernels::checkImage(sphereMap, "direction map", CV_32FC3, H, W))
    return refuse(fn, f);
  if (Fault f = ocl_kernels::prepareOutput(map, "map", CV_32FC2, H, W)) return refuse(fn, f);
  const Belt b = beltOf(beltHeight, sTheta, eTheta, lensIndex, lensCount, layoutCode);
  const cv::UMat rot = rotationZ(left ? b.indexAngle + b.offsetAngle : b.indexAngle - b.offsetAngle);
  int rc;
  if (left) {
    // Belt angles come out of the kernel in 0 to 360, yet sTheta may be negative. Angles from this
    // limit upwards are lowered by a full turn. The limit lies halfway across the gap the belt
    // leaves: for -10 to 190 it is 190 + 80 = 270, so 355 becomes -5 and falls on the belt's first
    // rows.
    const float wrapAngle = eTheta - (eTheta - sTheta - 360.0f) / 2.0f;
    // The map is bound read-write because the kernel fills just the blend zone; a write-only
    // binding would not promise to keep the other entries.
    rc = ocl_kernels::launch(program(), "getLeftLine2SphereMap", g(W), g(H),
                             KernelArg::PtrReadWrite(map), KernelArg::PtrReadOnly(alpha),
                             KernelArg::PtrReadOnly(sphereMap), KernelArg::PtrReadOnly(rot), W, H,
                             beltWidth, sTheta, b.addAngle, b.cylinderRadius, wrapAngle);
    return report(rc, {"Opencl Kernel Error:getLeftLine2SphereMap  Create Kernel  error!",
                       "Opencl Kernel Error:getLeftLine2SphereMap  SetArg  error!",
                       "Opencl Kernel Error :getLeftLine2SphereMap Run error\n"});
  }
  // The right kernel takes no wrap angle. It uses a fixed limit of 1000, which an angle below 360
  // cannot reach, so nothing is lowered by a turn.
  rc = ocl_kernels::launch(program(), "getRightLine2SphereMap", g(W), g(H),
                           KernelArg::PtrReadWrite(map), KernelArg::PtrReadOnly(alpha),
                           KernelArg::PtrReadOnly(sphereMap), KernelArg::PtrReadOnly(rot), W, H,
                           beltWidth, sTheta, b.addAngle, b.cylinderRadius);
  return report(rc, {"Opencl Kernel Error:getRightLine2SphereMap  Create Kernel  error!",
                     "Opencl Kernel Error:getRightLine2SphereMap  SetArg  error!",
                     "Opencl Kernel Error :getRightLine2SphereMap Run error\n"});
}

// For each blend-zone pixel, the kernel looks up its belt position, samples the flow there, moves
// by flow * (1 - alpha) and reads the fisheye map at the new place. At alpha 0.25 the shift is
// three quarters of the flow, and near alpha 1 it fades to nothing. Left and right run identical
// code, so the side is decided purely by the maps, flow and alpha passed in.
int lineSphere(const char* fn, const cv::UMat& f2l, const cv::UMat& flow, const cv::UMat& alpha,
               const cv::UMat& l2s, cv::UMat& f2s, int beltWidth, int beltHeight, int W, int H,
               int lensIndex) {
  // A negative lens index would put the kernel's output offset before the start of the buffer.
  if (beltWidth < 1 || beltHeight < 1 || W < 1 || H < 1 || lensIndex < 0) {
    LLOG(ERROR) << fn << ": belt " << beltWidth << " x " << beltHeight << ", panorama " << W
                << " x " << H << ", lens " << lensIndex;
    return ocl_kernels::kArgFailed;
  }
  if (Fault f = ocl_kernels::checkImage(f2l, "fisheye-to-line map", CV_32FC2, beltHeight, beltWidth))
    return refuse(fn, f);
  if (Fault f = ocl_kernels::checkImage(flow, "flow", CV_32FC2, beltHeight, beltWidth))
    return refuse(fn, f);
  if (Fault f = ocl_kernels::checkImage(alpha, "alpha", CV_32FC1, H, W)) return refuse(fn, f);
  if (Fault f = ocl_kernels::checkImage(l2s, "line-to-sphere map", CV_32FC2, H, W))
    return refuse(fn, f);
  // The output stacks one panorama-sized tile per lens, top to bottom. Lens 2 with H = 1000 writes
  // rows 2000 to 2999, so the check asks for 3000 rows.
  if (Fault f = ocl_kernels::checkImage(f2s, "fisheye-to-sphere map", CV_32FC2,
                                        (lensIndex + 1) * H, W, true))
    return refuse(fn, f);
  // An entry is left unchanged when any of the four fisheye samples around the shifted position
  // has x below 1e-8, which avoids interpolating between mapped and empty entries. That is why the
  // output is bound read-write.
  const int rc = ocl_kernels::launch(
      program(), "getLineSphereMap", g(W), g(H), KernelArg::PtrReadOnly(f2l),
      KernelArg::PtrReadOnly(flow), KernelArg::PtrReadOnly(alpha), KernelArg::PtrReadOnly(l2s),
      KernelArg::PtrReadWrite(f2s), beltWidth, beltHeight, W, H, lensIndex);
  return report(rc, {"Opencl Kernel Error:getLineSphereMap  Create Kernel  error!",
                     "Opencl Kernel Error:getLineSphereMap  SetArg  error!",
                     "Opencl Kernel Error :getLineSphereMap Run error\n"});
}

}  // namespace

// Weights fall linearly across each lens border: 1 up to 90 - b degrees from the border's axis,
// 0.5 at 90 and 0 at 90 + b, where b is half the blend width. Pixels beyond 90 + b are not
// written, so the caller must have set them beforehand.
int getLeftSphereAlpha(cv::UMat& alpha, cv::UMat sphereMap, float blendWidth,
                       float bottomBlendWidth, int lensType, int lensCount, int lensIndex) {
  constexpr const char* fn = "cor::opencl_seamless::getLeftSphereAlpha";
  if (lensCount < 1) {
    LLOG(ERROR) << fn << ": " << lensCount << " lenses";
    return ocl_kernels::kArgFailed;
  }
  // No size is given here because alpha itself defines it; it must arrive allocated, and the
  // direction map has to match it.
  if (Fault f = ocl_kernels::checkImage(alpha, "alpha", CV_32FC1)) return refuse(fn, f);
  if (Fault f = ocl_kernels::checkImage(sphereMap, "direction map", CV_32FC3, alpha.rows, alpha.cols))
    return refuse(fn, f);
  const float blendAngle = blendWidth * 0.5f;
  // Below the horizon the half width moves linearly from blendAngle towards this value, reaching
  // it straight down. With widths 20 and 8 the halves are 10 and 4, so at z = -0.5 the kernel uses
  // 7. For other lens types the two are equal and the width stays constant.
  const float minBlendAngle = (lensType == 13 || lensType == 17) ? bottomBlendWidth * 0.5f : blendAngle;
  const float step = 360.0f / static_cast<float>(lensCount);
  const float indexAngle = static_cast<float>(lensIndex) * step;
  const float h = (180.0f - step) * 0.5f;
  // One rotation for each border of the lens. The kernel picks rot0 for longitudes of 180 and
  // above, counted after adding indexAngle, and rot1 below that, then uses the first matrix row as
  // the border's axis.
  const cv::UMat rot0 = rotationZ(indexAngle + h), rot1 = rotationZ(indexAngle - h);
  const int rc = ocl_kernels::launch(
      program(), "kernel_getLeftSphereAlpha", g(alpha.cols), g(alpha.rows),
      KernelArg::PtrReadWrite(alpha), KernelArg::PtrReadOnly(sphereMap),
      KernelArg::PtrReadOnly(rot0), KernelArg::PtrReadOnly(rot1), alpha.cols, alpha.rows,
      blendAngle, minBlendAngle, indexAngle);
  return report(rc, {"Opencl Kernel Error:kernel_getLeftSphereAlpha  Create Kernel  error!",
                     "Opencl Kernel Error:kernel_getLeftSphereAlpha  set arg  error!",
                     "Opencl Kernel Error :kernel_getLeftSphereAlpha run error\n"});
}

// The belt size sets the map's dimensions, while the panorama size just scales the coordinates
// stored in it.
int getLeftSphere2LineMap(cv::UMat& map, int panoramaWidth, int panoramaHeight, int beltWidth,
                          int beltHeight, float sTheta, float eTheta, int lensIndex, int lensCount,
                          int layoutCode) {
  return sphere2Line(true, map, panoramaWidth, panoramaHeight, beltWidth, beltHeight, sTheta,
                     eTheta, lensIndex, lensCount, layoutCode);
}

// Unlike the left variant, a map that already has a size keeps it, so pass an empty one to get
// beltWidth x beltHeight.
int getRightSphere2LineMap(cv::UMat& map, int panoramaWidth, int panoramaHeight, int beltWidth,
                           int beltHeight, float sTheta, float eTheta, int lensIndex,
                           int lensCount, int layoutCode) {
  return sphere2Line(false, map, panoramaWidth, panoramaHeight, beltWidth, beltHeight, sTheta,
                     eTheta, lensIndex, lensCount, layoutCode);
}

int getLeftLine2SphereMap(cv::UMat& map, const cv::UMat& leftAlpha, const cv::UMat& sphereMap,
                          int beltWidth, int beltHeight, int panoramaWidth, int panoramaHeight,
                          float sTheta, float eTheta, int lensIndex, int lensCount,
                          int layoutCode) {
  return line2Sphere(true, map, leftAlpha, sphereMap, beltWidth, beltHeight, panoramaWidth,
                     panoramaHeight, sTheta, eTheta, lensIndex, lensCount, layoutCode);
}

// Takes the left alpha as well. It serves purely to select the blend zone, and a weight strictly
// between 0 and 1 picks the same pixels as its complement would.
int getRightLine2SphereMap(cv::UMat& map, const cv::UMat& leftAlpha, const cv::UMat& sphereMap,
                           int beltWidth, int beltHeight, int panoramaWidth, int panoramaHeight,
                           float sTheta, float eTheta, int lensIndex, int lensCount,
                           int layoutCode) {
  return line2Sphere(false, map, leftAlpha, sphereMap, beltWidth, beltHeight, panoramaWidth,
                     panoramaHeight, sTheta, eTheta, lensIndex, lensCount, layoutCode);
}

// Chains two maps: each entry of positions is a pixel coordinate into source, and out receives the
// bilinear sample found there. Coordinates outside source are clamped to its edge, so x = -3 reads
// column 0. The result has the size of positions, not of source.
int mapMerge(const cv::UMat& positions, const cv::UMat& source, cv::UMat& out, int width0,
             int height0, int width1, int height1) {
  constexpr const char* fn = "cor::opencl_seamless::mapMerge";
  if (width0 < 1 || height0 < 1 || width1 < 1 || height1 < 1) {
    LLOG(ERROR) << fn << ": " << width0 << " x " << height0 << " positions in " << width1 << " x "
                << height1;
    return ocl_kernels::kArgFailed;
  }
  if (Fault f = ocl_kernels::checkImage(positions, "position map", CV_32FC2, height0, width0))
    return refuse(fn, f);
  if (Fault f = ocl_kernels::checkImage(source, "source map", CV_32FC2, height1, width1))
    return refuse(fn, f);
  if (Fault f = ocl_kernels::prepareOutput(out, "output map", CV_32FC2, height0, width0))
    return refuse(fn, f);
  const int rc = ocl_kernels::launch(program(), "mapMerge", g(width0), g(height0),
                                     KernelArg::PtrReadOnly(positions),
                                     KernelArg::PtrReadOnly(source), KernelArg::PtrWriteOnly(out),
                                     width0, height0, width1, height1);
  return report(rc, {"Opencl Kernel Error:mapMerge  Create Kernel  error!",
                     "Opencl Kernel Error:mapMerge  SetArg  error!",
                     "Opencl Kernel Error :mapMerge Run error\n"});
}

// Writes into the tile of lensIndex in fisheye2SphereMap and leaves the other tiles alone, so one
// buffer can be filled lens by lens.
int getLeftLineSphereMap(const cv::UMat& fisheye2LineMap, const cv::UMat& flow,
                         const cv::UMat& alpha, const cv::UMat& line2SphereMap,
                         cv::UMat& fisheye2SphereMap, int beltWidth, int beltHeight,
                         int panoramaWidth, int panoramaHeight, int lensIndex) {
  return lineSphere("cor::opencl_seamless::getLeftLineSphereMap", fisheye2LineMap, flow, alpha,
                    line2SphereMap, fisheye2SphereMap, beltWidth, beltHeight, panoramaWidth,
                    panoramaHeight, lensIndex);
}

int getRightLineSphereMap(const cv::UMat& fisheye2LineMap, const cv::UMat& flow,
                          const cv::UMat& alpha, const cv::UMat& line2SphereMap,
                          cv::UMat& fisheye2SphereMap, int beltWidth, int beltHeight,
                          int panoramaWidth, int panoramaHeight, int lensIndex) {
  return lineSphere("cor::opencl_seamless::getRightLineSphereMap", fisheye2LineMap, flow, alpha,
                    line2SphereMap, fisheye2SphereMap, beltWidth, beltHeight, panoramaWidth,
                    panoramaHeight, lensIndex);
}

// Edits the map in place, so a second call shifts and scales it again. Entries with x of 0 or less
// count as empty and keep both coordinates.
int changeMapForOpenGL(cv::UMat& map, bool perLens, bool left, float offx, float offy) {
  constexpr const char* fn = "cor::opencl_seamless::changeMapForOpenGL";
  if (Fault f = ocl_kernels::checkImage(map, "map", CV_32FC2)) return refuse(fn, f);
  // The left flag matters just when perLens is set. The left kernel doubles x, and the right one
  // first subtracts 0.5, so 0.25 on the left and 0.75 on the right both become 0.5 before offx is
  // added.
  const char* name = !perLens ? "changeMap" : left ? "changeMap_57K_left" : "changeMap_57K_right";
  const int rc = ocl_kernels::launch(program(), name, g(map.cols), g(map.rows),
                                     KernelArg::PtrReadWrite(map), map.cols, map.rows, offx, offy);
  // Built as named strings because the kernel name varies; they must stay alive until report() has
  // used the pointers taken from them.
  const std::string create = std::string("Opencl Kernel Error:") + name + "  Create Kernel  error!";
  const std::string setArg = std::string("Opencl Kernel Error:") + name + "  SetArg  error!";
  const std::string run = std::string("Opencl Kernel Error :") + name + " Run error\n";
  return report(rc, {create.c_str(), setArg.c_str(), run.c_str()});
}

// Squeezes x into half the texture width in place: rows in the upper half of the map go to the
// left half and the rest to the right. An x of 0.6 becomes 0.3 in the upper rows and 0.8 in the
// lower ones. Entries where neither coordinate is positive stay as they are, and a repeated call
// would halve x again.
int changeFisheye2SphereMapForSteadix(cv::UMat& map) {
  constexpr const char* fn = "cor::opencl_seamless::changeFisheye2SphereMapForSteadix";
  if (Fault f = ocl_kernels::checkImage(map, "map", CV_32FC2)) return refuse(fn, f);
  // The split row is rounded down, so with an odd height the middle row belongs to the lower part:
  // 5 rows split as 2 and 3.
  const int rc = ocl_kernels::launch(program(), "changef2sMap", g(map.cols), g(map.rows),
                                     KernelArg::PtrReadWrite(map), map.cols, map.rows,
                                     map.rows / 2);
  return report(rc, {"Opencl Kernel Error:changef2sMap  Create Kernel  error!",
                     "Opencl Kernel Error:changef2sMap  SetArg  error!",
                     "Opencl Kernel Error :changef2sMap Run error\n"});
}

}  // namespace cor::opencl_seamless
