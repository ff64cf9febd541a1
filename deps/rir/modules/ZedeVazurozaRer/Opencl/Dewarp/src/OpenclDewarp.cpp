/*
 * Runs lens remaps on the GPU with OpenCL: it builds maps from panorama pixels to lens image
 * positions, resamples images through such maps, and packs stacked alpha planes into one bit mask
 * per pixel. Each public function checks its arguments on the host, launches a kernel from the one
 * shared program, and turns the result into a log line and a return code, 0 meaning success. Maps
 * written by getMapNorm hold fractions of the lens image, the form that mapImageNorm and
 * mapMaskImageNorm read, while mapImage expects positions in source pixels. A refused argument
 * returns before the launch, so no kernel runs on it.
 */
#include "OpenclDewarp/OpenclDewarp.h"

#include <cmath>
#include <vector>

#include "OpenclDewarp/kernel_lens_table.h"
#include "rir/opencl_kernel_cache.h"
#include "Source/LensTables.h"
#include "llog/llog.h"

namespace cor::opencl_cor {
namespace {

using ocl_kernels::Fault;
using cv::ocl::KernelArg;

// The kernels get bare buffers without a row step, so they find a pixel at y * width + x and need
// images without gaps between rows. Work items past the output size return at once. A NaN position
// becomes 0, because fmax picks the operand that is a number. convert_uchar_sat drops the
// fraction, so 99.9 is stored as 99. In getMapNorm2 a pixel beyond half the field of view is not
// written, whereas one inside it that lands off the lens image gets (0, 0).
const char* const kProgram = R"CLC(
// Map sampler: x modulo the width (next column wraps to 0), y clamped.
inline float2 sampleMap(__global const float* map, int w, int h, float x, float y)
{
  const float fw = (float)w;
  if (x < 0.0f) x = fmod(x, fw) + fw;
  else if (x >= fw) x = fmod(x, fw);
  if (!(x >= 0.0f && x < fw)) x = 0.0f;
  y = fmin(fmax(y, 0.0f), (float)(h - 1));
  if (!(y == y)) y = 0.0f;
  const int ix = (int)x, iy = (int)y;
  const int nx = ix + 1 < w ? ix + 1 : 0;
  const int ny = min(iy + 1, h - 1);
  const float fx = x - (float)ix, fy = y - (float)iy;
  const float2 a = vload2(iy * w + ix, map), b = vload2(iy * w + nx, map);
  const float2 c = vload2(ny * w + ix, map), d = vload2(ny * w + nx, map);
  return (1.0f - fx) * (1.0f - fy) * a + fx * (1.0f - fy) * b + (1.0f - fx) * fy * c + fx * fy * d;
}

inline float clampTo(float v, int n)
{
  v = fmin(fmax(v, 0.0f), (float)(n - 1));
  return v == v ? v : 0.0f;
}

// 8-bit sampler of cn channels: x and y clamped, next column and row clamped.
inline void sampleU8(__global const uchar* img, int w, int h, int cn, float x, float y, float* out)
{
  x = clampTo(x, w);
  y = clampTo(y, h);
  const int ix = (int)x, iy = (int)y;
  const int nx = min(ix + 1, w - 1), ny = min(iy + 1, h - 1);
  const float fx = x - (float)ix, fy = y - (float)iy;
  const float w00 = (1.0f - fx) * (1.0f - fy), w10 = fx * (1.0f - fy);
  const float w01 = (1.0f - fx) * fy, w11 = fx * fy;
  for (int k = 0; k < cn; ++k) {
    out[k] = w00 * img[(iy * w + ix) * cn + k] + w10 * img[(iy * w + nx) * cn + k] +
             w01 * img[(ny * w + ix) * cn + k] + w11 * img[(ny * w + nx) * cn + k];
  }
}

// 16-bit sampler, one channel: x and y clamped, next column wraps to 0.
inline float sampleU16(__global const ushort* img, int w, int h, float x, float y)
{
  x = clampTo(x, w);
  y = clampTo(y, h);
  const int ix = (int)x, iy = (int)y;
  const int nx = ix + 1 < w ? ix + 1 : 0, ny = min(iy + 1, h - 1);
  const float fx = x - (float)ix, fy = y - (float)iy;
  return (1.0f - fx) * (1.0f - fy) * img[iy * w + ix] + fx * (1.0f - fy) * img[iy * w + nx] +
         (1.0f - fx) * fy * img[ny * w + ix] + fx * fy * img[ny * w + nx];
}

__kernel void kernel_mapImageNorm(__global const uchar* in, __global uchar* out,
                                  __global const float* map, int inWidth, int inHeight,
                                  int outWidth, int outHeight, int mapWidth, int mapHeight,
                                  int channels)
{
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= outWidth || y >= outHeight) return;
  float2 m;
  if (mapWidth == outWidth && mapHeight == outHeight)
    m = vload2(y * mapWidth + x, map);
  else
    m = sampleMap(map, mapWidth, mapHeight, (float)x * (float)mapWidth / (float)outWidth,
                  (float)y * (float)mapHeight / (float)outHeight);
  float c[4];
  sampleU8(in, inWidth, inHeight, channels, m.x * (float)inWidth, m.y * (float)inHeight, c);
  for (int k = 0; k < channels; ++k) out[(y * outWidth + x) * channels + k] = convert_uchar_sat(c[k]);
}

// Mask value and map value of an output pixel; false where the mask is 0.
inline bool maskedMapValue(__global const float* map, __global const uchar* mask, int outWidth,
                           int outHeight, int mapWidth, int mapHeight, int index, int x, int y,
                           float2* m)
{
  __global const float* plane = map + (size_t)index * mapWidth * mapHeight * 2;
  if (mapWidth == outWidth && mapHeight == outHeight) {
    if (mask[y * mapWidth + x] == 0) return false;
    *m = vload2(y * mapWidth + x, plane);
    return true;
  }
  const float mx = (float)x * (float)mapWidth / (float)outWidth;
  const float my = (float)y * (float)mapHeight / (float)outHeight;
  float v;
  sampleU8(mask, mapWidth, mapHeight, 1, mx, my, &v);
  if (convert_uchar_sat(v) == 0) return false;
  *m = sampleMap(plane, mapWidth, mapHeight, mx, my);
  return true;
}

__kernel void kernel_mapImageNorm_uchar3(__global const uchar* in, __global uchar* out,
                                         __global const float* map, __global const uchar* mask,
                                         int inWidth, int inHeight, int outWidth, int outHeight,
                                         int mapWidth, int mapHeight, int index)
{
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= outWidth || y >= outHeight) return;
  float2 m;
  if (!maskedMapValue(map, mask, outWidth, outHeight, mapWidth, mapHeight, index, x, y, &m)) return;
  float c[3];
  sampleU8(in, inWidth, inHeight, 3, m.x * (float)(inWidth - 1), m.y * (float)(inHeight - 1), c);
  for (int k = 0; k < 3; ++k) out[(y * outWidth + x) * 3 + k] = convert_uchar_sat(c[k]);
}

__kernel void kernel_mapImageNorm_ushort(__global const ushort* in, __global ushort* out,
                                         __global const float* map, __global const uchar* mask,
                                         int inWidth, int inHeight, int outWidth, int outHeight,
                                         int mapWidth, int mapHeight, int index)
{
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= outWidth || y >= outHeight) return;
  float2 m;
  if (!maskedMapValue(map, mask, outWidth, outHeight, mapWidth, mapHeight, index, x, y, &m)) return;
  out[y * outWidth + x] = convert_ushort_sat(
      sampleU16(in, inWidth, inHeight, m.x * (float)(inWidth - 1), m.y * (float)(inHeight - 1)));
}

__kernel void kernel_mapImage(__global const uchar* in, __global uchar* out,
                              __global const float* map, int inWidth, int inHeight, int outWidth,
                              int outHeight, int channels)
{
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= outWidth || y >= outHeight) return;
  if (channels != 1 && channels != 3) return;
  const float2 m = vload2(y * outWidth + x, map);
  const float mx = clampTo(m.x, inWidth), my = clampTo(m.y, inHeight);
  const int ix = (int)mx, iy = (int)my;
  const int nx = ix + 1 < inWidth ? ix + 1 : 0, ny = iy + 1 < inHeight ? iy + 1 : 0;
  const float fx = mx - (float)ix, fy = my - (float)iy;
  for (int k = 0; k < channels; ++k) {
    const float v = (1.0f - fx) * (1.0f - fy) * in[(iy * inWidth + ix) * channels + k] +
                    fx * (1.0f - fy) * in[(iy * inWidth + nx) * channels + k] +
                    (1.0f - fx) * fy * in[(ny * inWidth + ix) * channels + k] +
                    fx * fy * in[(ny * inWidth + nx) * channels + k];
    out[(y * outWidth + x) * channels + k] = convert_uchar_sat(v);
  }
}

__kernel void getAlphaIndex(__global const float* alphaVect, __global uchar* alphaIndex,
                            int outWidth, int outHeight, int vectSize)
{
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= outWidth || y >= outHeight) return;
  uint value = 0;
  const int planes = min(vectSize, 8);
  for (int i = 0; i < planes; ++i)
    if (alphaVect[(size_t)i * outWidth * outHeight + y * outWidth + x] > 0.0f) value |= 1u << i;
  alphaIndex[y * outWidth + x] = (uchar)value;
}

__kernel void getMapNorm2(__global float* mapImage, __global const float* rotation, float cx,
                          float cy, int width, int height, float ratioRDE, int roiX, int roiY,
                          int roiWidth, int roiHeight, int outWidth, int outHeight, float showFov,
                          int lensType)
{
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= roiWidth || y >= roiHeight) return;
  const int X = x + roiX, Y = y + roiY;
  const float theta1 = (float)Y * M_PI_F / (float)outHeight;
  const float phi1 = 2.0f * M_PI_F - (float)X * 2.0f * M_PI_F / (float)outWidth;
  const float3 p = (float3)(sin(theta1) * cos(phi1), sin(theta1) * sin(phi1), cos(theta1));
  float3 q = (float3)(rotation[0] * p.x + rotation[1] * p.y + rotation[2] * p.z,
                      rotation[3] * p.x + rotation[4] * p.y + rotation[5] * p.z,
                      rotation[6] * p.x + rotation[7] * p.y + rotation[8] * p.z);
  q = q / length(q);
  const float theta2 = acos(q.z) * 180.0f / M_PI_F;
  const float phi2 = atan2(q.y, q.x);
  if (!(theta2 >= 0.0f && theta2 <= showFov * 0.5f)) return;
  const float r = ratioRDE * cl_fov2Radius(theta2, lensType);
  const float u = (r * cos(phi2) + cx) / (float)width;
  const float v = (r * sin(phi2) + cy) / (float)height;
  const int o = 2 * (y * roiWidth + x);
  if (u >= 0.0f && u < 1.0f && v >= 0.0f && v < 1.0f) {
    mapImage[o] = u;
    mapImage[o + 1] = v;
  } else {
    mapImage[o] = 0.0f;
    mapImage[o + 1] = 0.0f;
  }
}
)CLC";

// The generated lens functions come first because getMapNorm2 calls cl_fov2Radius, and OpenCL C
// needs a function declared before its use.
std::string programText() { return kernel_lens::openclSource() + kProgram; }

// The public functions share this cache.
ocl_kernels::ProgramCache& program() {
  // A local static is initialised once, even with several threads, so forProcess runs on the first
  // call and later calls reuse the same reference. It gets the function that makes the text, not
  // the text itself.
  static ocl_kernels::ProgramCache& cache = ocl_kernels::ProgramCache::forProcess(&programText);
  return cache;
}

// Logs the failure of a launch with the function's texts.
int report(int code, const char* create, const char* setArg, const char* run) {
  // The texts go in the order of the launch stages: create, set arguments, run. The log site macro
  // is expanded here, so failed launches of different functions are logged under this one place,
  // and only the texts tell them apart.
  return ocl_kernels::report(code, {create, setArg, run}, COR_OCL_LOG_SITE);
}

// Handles a failed check made before a launch. It logs the public function's name with the reason
// and passes the check's own code on, so callers can tell a wrong type from a wrong size.
int refuse(const char* function, const Fault& f) {
  LLOG(ERROR) << function << ": " << f.text;
  return f.code;
}

// Turns an image side into a global work size. A negative side gives 0, since a plain cast of -1
// to size_t would ask for an enormous range.
size_t g(int n) { return n > 0 ? static_cast<size_t>(n) : 0; }

}  // namespace

// Resamples src through a map of fractions. The caller provides out, whose type decides what src
// must be and whose size decides how many pixels are made. The map may have another size than out:
// the kernel then interpolates it, wrapping its columns and clamping its rows, as suits a full
// turn. With 8 map columns and 32 output columns, column 31 reads map position 7.75, between
// columns 7 and 0.
int mapImageNorm(const cv::UMat& src, cv::UMat& out, const cv::UMat& map) {
  constexpr const char* kName = "cor::opencl_cor::mapImageNorm";
  // This comes before the other checks, so an unsupported type is reported as such even if the
  // sizes are wrong too, and out is left as it was.
  if (out.type() != CV_8UC1 && out.type() != CV_8UC2) {
    LLOG(ERROR) << "not supported mapImageNorm type";
    return ocl_kernels::kBadType;
  }
  // Comparing out with its own type always agrees, so this call is there for the other conditions,
  // such as refusing a region of a larger matrix.
  if (Fault f = ocl_kernels::checkImage(out, "output", out.type())) return refuse(kName, f);
  if (Fault f = ocl_kernels::checkImage(src, "source", out.type())) return refuse(kName, f);
  // No size is demanded here, because the kernel receives the map's own width and height and
  // scales to them.
  if (Fault f = ocl_kernels::checkImage(map, "map", CV_32FC2)) return refuse(kName, f);
  // The argument order has to follow the kernel's parameter list, as OpenCL binds arguments by
  // position. Write-only access fits because each output pixel is written. This kernel multiplies
  // fractions by the full source size, so 0.5 of a 96 pixel wide source is position 48.
  const int rc = ocl_kernels::launch(
      program(), "kernel_mapImageNorm", g(out.cols), g(out.rows), KernelArg::PtrReadOnly(src),
      KernelArg::PtrWriteOnly(out), KernelArg::PtrReadOnly(map), src.cols, src.rows, out.cols,
      out.rows, map.cols, map.rows, out.channels());
  return report(rc, "Opencl Kernel Error:kernel_mapImageNorm  Create Kernel  error!",
                "Opencl Kernel Error:kernel_mapImageNorm  SetArg  error!",
                "Opencl Kernel Error :kernel_mapImageNorm Run error\n");
}

// Like mapImageNorm, but pixels whose mask value is 0 keep what out held before, which lets
// several calls fill one output, each with its own mask. The map may hold several planes stacked
// below each other, and index picks one, counted from 0.
int mapMaskImageNorm(const cv::UMat& src, cv::UMat& out, const cv::UMat& map,
                     const cv::UMat& mask, int index) {
  constexpr const char* kName = "cor::opencl_cor::mapMaskImageNorm";
  // Three 8-bit channels or one 16-bit channel are the two supported layouts, and each has its own
  // kernel.
  const bool colour = out.type() == CV_8UC3;
  if (!colour && out.type() != CV_16UC1) {
    LLOG(ERROR) << "not supported mapImageNorm type :" << out.type();
    return ocl_kernels::kBadType;
  }
  if (Fault f = ocl_kernels::checkImage(out, "output", out.type())) return refuse(kName, f);
  if (Fault f = ocl_kernels::checkImage(src, "source", out.type())) return refuse(kName, f);
  if (Fault f = ocl_kernels::checkImage(mask, "mask", CV_8UC1)) return refuse(kName, f);
  // Tested before the size check, since the row count below is derived from index: -1 would ask
  // for 0 rows.
  if (index < 0) {
    LLOG(ERROR) << kName << ": map index " << index << " is negative";
    return ocl_kernels::kArgFailed;
  }
  // The mask sets the size of a plane, and the map has to reach to the end of the chosen one. With
  // a 16 row mask, index 1 needs 2 * 16 = 32 rows, so a map with a single plane is refused instead
  // of being read past its end.
  if (Fault f = ocl_kernels::checkImage(map, "map", CV_32FC2, (index + 1) * mask.rows, mask.cols,
                                        true))
    return refuse(kName, f);
  // The 16-bit sampler takes column 0 as the neighbour of the last column, but positions are
  // clamped to width - 1 first, so that neighbour has weight 0 and does not bleed in.
  const char* name = colour ? "kernel_mapImageNorm_uchar3" : "kernel_mapImageNorm_ushort";
  // Read-write access matters: pixels under a zero mask are not written, and their old values have
  // to survive the launch. Here fractions are multiplied by the source size minus one, unlike in
  // mapImageNorm, so 1.0 on a 90 pixel wide source is column 89.
  const int rc = ocl_kernels::launch(
      program(), name, g(out.cols), g(out.rows), KernelArg::PtrReadOnly(src),
      KernelArg::PtrReadWrite(out), KernelArg::PtrReadOnly(map), KernelArg::PtrReadOnly(mask),
      src.cols, src.rows, out.cols, out.rows, mask.cols, mask.rows, index);
  // The texts of the two kernels are not built from a pattern: one has a space before "(empty)"
  // and the other has none, and the tests search for both exactly.
  if (colour)
    return report(rc, "Opencl Kernel Error:kernel_mapImageNorm_uchar3  Create Kernel  error (empty)!",
                  "Opencl Kernel Error:kernel_mapImageNorm_uchar3  SetArg  error!",
                  "Opencl Kernel Error :kernel_mapImageNorm_uchar3 Run error\n");
  return report(rc, "Opencl Kernel Error:kernel_mapImageNorm_ushort  Create Kernel  error(empty)!",
                "Opencl Kernel Error:kernel_mapImageNorm_ushort  SetArg  error!",
                "Opencl Kernel Error :kernel_mapImageNorm_ushort Run error\n");
}

// Resamples src through a map of positions in source pixels, not fractions. The map has one entry
// per output pixel and is never interpolated itself.
int mapImage(const cv::UMat& src, cv::UMat& out, const cv::UMat& map) {
  constexpr const char* kName = "cor::opencl_cor::mapImage";
  // The kernel would return without writing for another channel count, so refusing here gives the
  // caller an error code in place of a silent no-op.
  if (out.type() != CV_8UC1 && out.type() != CV_8UC3) {
    LLOG(ERROR) << kName << ": not supported output type " << out.type();
    return ocl_kernels::kBadType;
  }
  if (Fault f = ocl_kernels::checkImage(out, "output", out.type())) return refuse(kName, f);
  if (Fault f = ocl_kernels::checkImage(src, "source", out.type())) return refuse(kName, f);
  // The exact size is required because the kernel indexes the map with the output's width and gets
  // no map size to compare with.
  if (Fault f = ocl_kernels::checkImage(map, "map", CV_32FC2, out.rows, out.cols))
    return refuse(kName, f);
  // Positions off the source are clamped to its border: on a 40 pixel wide source both 39 and 41
  // read column 39. The next column is then 0, but with weight 0.
  const int rc = ocl_kernels::launch(program(), "kernel_mapImage", g(out.cols), g(out.rows),
                                     KernelArg::PtrReadOnly(src), KernelArg::PtrWriteOnly(out),
                                     KernelArg::PtrReadOnly(map), src.cols, src.rows, out.cols,
                                     out.rows, out.channels());
  return report(rc, "Opencl Kernel Error:mapImage  Create Kernel  error!",
                "Opencl Kernel Error:mapImage  SetArg  error!",
                "Opencl Kernel Error :mapImage run error\n");
}

// Writes a byte per pixel in which bit i is set when alpha plane i is above zero there. The planes
// are stacked below each other, outHeight rows apiece. A byte has room for eight planes, so the
// kernel ignores planes from the ninth on.
int getAlphaIndex(const cv::UMat& alphaVect, cv::UMat& alphaIndex, int outWidth, int outHeight,
                  int vectSize) {
  constexpr const char* kName = "cor::opencl_cor::getAlphaIndex";
  if (outWidth < 1 || outHeight < 1 || vectSize < 0) {
    LLOG(ERROR) << kName << ": " << outWidth << " x " << outHeight << " with " << vectSize
                << " planes";
    return ocl_kernels::kArgFailed;
  }
  // Three planes of 10 rows need 30 rows here, since the kernel steps from plane to plane by
  // outWidth * outHeight values.
  if (Fault f = ocl_kernels::checkImage(alphaVect, "alphas", CV_32FC1, vectSize * outHeight,
                                        outWidth, true))
    return refuse(kName, f);
  // Only an empty index is allocated. One that already has memory must match the size and type
  // exactly, and is refused rather than replaced.
  if (alphaIndex.empty()) alphaIndex.create(outHeight, outWidth, CV_8UC1);
  if (Fault f = ocl_kernels::checkImage(alphaIndex, "index", CV_8UC1, outHeight, outWidth))
    return refuse(kName, f);
  // The kernel writes each pixel anyway, but clearing first means that a failed launch leaves
  // zeros and not the indexes of an earlier call.
  alphaIndex.setTo(cv::Scalar::all(0));
  // If planes 0 and 2 are positive at a pixel, its value is 1 + 4 = 5. A NaN alpha sets no bit,
  // because its comparison with zero is false.
  const int rc = ocl_kernels::launch(program(), "getAlphaIndex", g(outWidth), g(outHeight),
                                     KernelArg::PtrReadOnly(alphaVect),
                                     KernelArg::PtrWriteOnly(alphaIndex), outWidth, outHeight,
                                     vectSize);
  return report(rc, "Opencl Kernel Error:getAlphaIndex  Create Kernel  error!",
                "Opencl Kernel Error:getAlphaIndex  SetArg  error!",
                "Opencl Kernel Error :get AlphaIndex run error");
}

// Fills map with the lens image position, as fractions, of each panorama pixel in the rectangle.
// The kernel turns a pixel into a direction on the unit sphere, rotates it, takes its angle from
// the lens axis, and converts that angle to a radius with the lens polynomial. On a 128 x 64
// panorama, pixel (32, 32) has polar angle 90 and azimuth 360 - 90 = 270 degrees.
int getMapNorm(cv::UMat& map, float centerX, float centerY, float radius, int lensWidth,
               int lensHeight, int panoramaWidth, int panoramaHeight, int lensType,
               cv::InputArray rotation, int rectX, int rectY, int rectWidth, int rectHeight,
               int /*unused*/, float fovDegrees) {
  constexpr const char* kName = "cor::opencl_cor::getMapNorm";
  // A zero side selects the whole panorama, and the given origin is dropped with it. Negative
  // sides are not replaced and fail the check below.
  if (rectWidth == 0 || rectHeight == 0) {
    rectX = 0;
    rectY = 0;
    rectWidth = panoramaWidth;
    rectHeight = panoramaHeight;
  }
  const float nominal = static_cast<float>(orxrender::ResolveLensFovDegrees(lensType));
  // A field of view of 0 stands for the lens's nominal one. The value only limits which pixels are
  // written; the scale below keeps using the nominal angle, so a narrower view crops the image
  // without enlarging it.
  const float showFov = fovDegrees == 0.0f ? nominal : fovDegrees;
  std::vector<double> c;
  orxrender::ResolveLensDistortionCoefficients(c, lensType);
  // Zero-filled, so coefficients that the lens table does not supply count as 0, and extra ones
  // are ignored by the loop.
  kernel_lens::Row host{};
  for (size_t k = 0; k < host.size() && k < c.size(); ++k) host[k] = static_cast<float>(c[k]);
  // The circle's radius in pixels belongs to half the nominal angle, so this is the number of
  // pixels per unit of the polynomial. If the polynomial gave 95 there and the radius were 190,
  // the ratio would be 2.
  const float ratio = radius / kernel_lens::evaluate(host, nominal / 2.0f);
  // The kernel divides by the panorama and lens sizes, so these have to be positive. The finite
  // test catches a polynomial that is zero at the half angle, where the division above gives
  // infinity or NaN.
  if (rectWidth < 1 || rectHeight < 1 || panoramaWidth < 1 || panoramaHeight < 1 ||
      lensWidth < 1 || lensHeight < 1 || !std::isfinite(ratio)) {
    LLOG(ERROR) << kName << ": rectangle " << rectWidth << " x " << rectHeight << ", panorama "
                << panoramaWidth << " x " << panoramaHeight << ", lens image " << lensWidth
                << " x " << lensHeight << ", lens type " << lensType << " give no map";
    return ocl_kernels::kArgFailed;
  }
  cv::UMat rot;
  // The copy brings whatever array kind the caller passed into a UMat for the kernel. It does not
  // convert the element type, so a matrix of doubles fails the next check.
  rotation.copyTo(rot);
  if (Fault f = ocl_kernels::checkImage(rot, "rotation", CV_32FC1, 3, 3)) return refuse(kName, f);
  // An empty map is created with the rectangle's size. This comes after the argument checks, so a
  // refused call does not touch the caller's map.
  if (Fault f = ocl_kernels::prepareOutput(map, "map", CV_32FC2, rectHeight, rectWidth))
    return refuse(kName, f);
  // The map is read-write because pixels outside the field of view are skipped and keep their old
  // values. The rectangle's origin goes along so that its pixel (0, 0) stands for panorama pixel
  // (rectX, rectY). The rotation is read row by row.
  const int rc = ocl_kernels::launch(
      program(), "getMapNorm2", g(rectWidth), g(rectHeight), KernelArg::PtrReadWrite(map),
      KernelArg::PtrReadOnly(rot), centerX, centerY, lensWidth, lensHeight, ratio, rectX, rectY,
      rectWidth, rectHeight, panoramaWidth, panoramaHeight, showFov, lensType);
  return report(rc, "Opencl Kernel Error:getMapNorm2  Create Kernel  error!",
                "Opencl Kernel Error:getMapNorm2  SetArg  error!",
                "Opencl Kernel Error :getMapNorm run error");
}

}  // namespace cor::opencl_cor
