// Kernel functions of the OpenCL template blender: host sides of the set-up
// and blend kernels, and the one launch path they share.
#include "OpenclTemplateBlender/OpenclTemplateBlenderUtils.h"

#include <cmath>

#include "Source/LensTables.h"
#include "llog/llog.h"
#include "OpenclDewarp/kernel_lens_table.h"
#include "rir/opencl_kernel_cache.h"
#include "maps/rotation.h"
#include "template_programs.h"

namespace cor::opencl_template {

namespace detail {

namespace {

// Wording of the failure lines: A, B, and the two set-up kernels whose lines
// differ from both.
enum class Lines { A, B, MapB, IndexA };

// The three line builders differ only in spacing and letter case. MapB shares the texts of B
// except here, where it has one space less before Create; IndexA shares those of A except for the
// run line.
std::string createLine(Lines w, const std::string& name) {
  if (w == Lines::MapB) return "Opencl Kernel Error:" + name + " Create Kernel  error!";
  return "Opencl Kernel Error:" + name + "  Create Kernel  error!";
}
std::string argLine(Lines w, const std::string& name) {
  const bool b = w == Lines::B || w == Lines::MapB;
  return "Opencl Kernel Error:" + name + (b ? "  SetArg  error!" : "  set arg  error!");
}
std::string runLine(Lines w, const std::string& name) {
  if (w == Lines::IndexA) return "Opencl Kernel Error : " + name + " run error\n";
  const bool b = w == Lines::B || w == Lines::MapB;
  return "Opencl Kernel Error :" + name + (b ? " Run error\n" : " run error\n");
}

int launchLines(ocl_kernels::ProgramCache& program, const char* name, const std::string& logName,
                Lines lines, const std::vector<Arg>& args, size_t gx, size_t gy) {
  // The lock is handed to kernel() and lives until this function returns. An OpenCL kernel object
  // keeps its arguments as state, so setting them and starting the run must not interleave with
  // another thread using the same kernel.
  std::unique_lock<std::mutex> lock;
  cv::ocl::Kernel& k = program.kernel(name, lock);
  if (k.empty()) {
    LLOG(ERROR) << createLine(lines, logName);
    return kNoKernel;
  }
  int index = 0;
  for (const Arg& a : args) {
    // Stays −1 when an image is refused below, so that case takes the same failure path as a set
    // call that fails.
    int next = -1;
    switch (a.kind) {
      case Arg::Image: {
        const cv::UMat& m = *a.image.image;
        // PtrReadOnly and its siblings pass the bare buffer without offset or row step. A region
        // that starts at row 512 would be read from row 0, and padded rows would shift each
        // following row, so such matrices are refused.
        if (m.empty() || !m.isContinuous() || m.offset != 0) break;
        if (a.image.access == 0) {
          next = k.set(index, cv::ocl::KernelArg::PtrReadOnly(m));
        } else if (a.image.access == 1) {
          next = k.set(index, cv::ocl::KernelArg::PtrWriteOnly(m));
        } else {
          next = k.set(index, cv::ocl::KernelArg::PtrReadWrite(m));
        }
        break;
      }
      case Arg::Int:
        next = k.set(index, a.i);
        break;
      case Arg::Float:
        next = k.set(index, a.f);
        break;
    }
    if (next < 0) {
      LLOG(ERROR) << argLine(lines, logName);
      return kArgsNotSet;
    }
    // set returns the index of the next free argument, which keeps args in the order of the
    // kernel's parameters.
    index = next;
  }
  // An empty range counts as done, but only after the arguments were accepted, so a bad argument
  // is still reported.
  if (gx == 0 || gy == 0) return kDone;
  if (!ocl_kernels::run2d(k, gx, gy)) {
    LLOG(ERROR) << runLine(lines, logName);
    return kRunFailed;
  }
  return kDone;
}

std::string mapSource() { return mapProgramText(); }
std::string blendSource() { return blendProgramText(); }

ocl_kernels::ProgramCache& mapProgram() {
  // The static reference looks the cache up once per process, and C++ makes its initialisation
  // thread-safe. The cache gets the address of a function that returns the text, not the text
  // itself.
  static ocl_kernels::ProgramCache& p = ocl_kernels::ProgramCache::forProcess(&mapSource);
  return p;
}
ocl_kernels::ProgramCache& blendProgram() {
  static ocl_kernels::ProgramCache& p = ocl_kernels::ProgramCache::forProcess(&blendSource);
  return p;
}

}  // namespace

int launch(ocl_kernels::ProgramCache& program, const char* name, const std::string& logName,
           Wording wording, const std::vector<Arg>& args, size_t gx, size_t gy) {
  // Callers outside this file can choose only wordings A and B; the two special ones stay
  // internal.
  return launchLines(program, name, logName, wording == Wording::A ? Lines::A : Lines::B, args, gx,
                     gy);
}

const std::string& mapProgramText() {
  // The order of the parts matters, because OpenCL C needs a name declared before its use: shared
  // helpers, then the lens table, then the kernels that use them. The static keeps the returned
  // reference valid for the rest of the process.
  static const std::string text =
      std::string(programs::kShared) + kernel_lens::openclSource() + programs::kMaps;
  return text;
}

const std::string& blendProgramText() {
  // The blend kernels sample ready-made lens maps, so this text goes without the lens coefficient
  // table.
  static const std::string text = std::string(programs::kShared) + programs::kBlends;
  return text;
}

int runMap(const char* name, Lines lines, const std::vector<Arg>& args, size_t gx, size_t gy,
           const char* logName = nullptr) {
  // logName lets the log show another name than the kernel's: getMapNorm is reported as getMap.
  return launchLines(mapProgram(), name, logName ? logName : name, lines, args, gx, gy);
}

int runBlend(const char* name, Wording wording, const std::vector<Arg>& args, size_t gx,
             size_t gy) {
  return launchLines(blendProgram(), name, name, wording == Wording::A ? Lines::A : Lines::B,
                     args, gx, gy);
}

}  // namespace detail

using detail::Arg;
using detail::Lines;
using detail::in;
using detail::inout;
using detail::out;

namespace {

// An image that the kernels cannot address is logged as an argument failure.
bool checkImage(const cv::UMat& m, int type, int rows, int cols, bool atLeastRows,
                const char* kernel, Lines lines, const char* what) {
  // Callers pass −1 for a dimension they leave open, and atLeastRows for stacks that may hold more
  // lenses than needed.
  const ocl_kernels::Fault f = ocl_kernels::checkImage(m, what, type, rows, cols, atLeastRows);
  // The reason is appended to the usual argument line, so a matrix refused here reads in the log
  // like one refused during the launch.
  if (f) LLOG(ERROR) << detail::argLine(lines, kernel) << " (" << f.text << ")";
  return !f;
}

using ocl_kernels::rotationImage;

}  // namespace

void getSphereMap(cv::UMat& sphereMap) {
  const char* name = "getSphereMap";
  if (!checkImage(sphereMap, CV_32FC3, -1, -1, false, name, Lines::A, "sphereMap")) return;
  detail::runMap(name, Lines::A, {out(sphereMap), sphereMap.cols, sphereMap.rows}, sphereMap.cols,
                 sphereMap.rows);
}

int ocl_getMap(cv::UMat& mapImage, const cv::UMat& sphereMap, float cx, float cy, float radius,
               int lensType, int width, int height, int outWidth, int outHeight,
               cv::UMat& rotation) {
  const char* name = "getMapNorm";
  const char* logName = "getMap";
  if (!checkImage(mapImage, CV_32FC2, outHeight, outWidth, false, logName, Lines::MapB,
                  "mapImage") ||
      !checkImage(sphereMap, CV_32FC3, outHeight, outWidth, false, logName, Lines::MapB,
                  "sphereMap") ||
      !checkImage(rotation, CV_32F, 3, 3, false, logName, Lines::MapB, "rotation"))
    return 0;
  // The engine's field of view and coefficients serve only for the scale. The kernel gets lensType
  // and takes the polynomial from its own table, so both tables have to describe the same lens for
  // the circle's edge to land on the radius.
  const float showFov = static_cast<float>(orxrender::ResolveLensFovDegrees(lensType));
  std::vector<double> c;
  orxrender::ResolveLensDistortionCoefficients(c, lensType);
  // Pads a shorter list with zeros, so the reads of c[0] to c[4] below stay in range.
  c.resize(5, 0.0);
  const float t = showFov / 2.0f;
  const float c0 = static_cast<float>(c[0]), c1 = static_cast<float>(c[1]),
              c2 = static_cast<float>(c[2]), c3 = static_cast<float>(c[3]),
              c4 = static_cast<float>(c[4]);
  // Pixels per unit of the polynomial, chosen so that a ray at half the field of view falls on the
  // circle's edge. With a purely linear polynomial of slope 1, a field of view of 200 degrees and
  // a radius of 1000, the polynomial gives 100 at the edge and the ratio is 10; a ray at 50
  // degrees then lies 500 pixels from the centre.
  const float ratioRDE = radius / (c0 + c1 * t + c2 * t * t + c3 * t * t * t + c4 * t * t * t * t);
  detail::runMap(name, Lines::MapB,
                 {out(mapImage), in(sphereMap), in(rotation), outWidth, outHeight, cx, cy, width,
                  height, ratioRDE, showFov, lensType},
                 outWidth, outHeight, logName);
  // A failure shows only in the log, and the map keeps what it held. Callers therefore pass it
  // zero-filled, which reads as not seen.
  return 0;
}

void flipLeftMap(cv::UMat& map) {
  const char* name = "kernel_flipLeftMap";
  if (!checkImage(map, CV_32FC2, -1, -1, false, name, Lines::A, "map")) return;
  // The map is read and written in place. Running it twice restores the first value: 0.1 becomes
  // 0.4 and then 0.1 again.
  detail::runMap(name, Lines::A, {inout(map), map.cols, map.rows}, map.cols, map.rows);
}

void flipMapTopBottom(cv::UMat& map) {
  // The checks are repeated here because this function bypasses the logging launch path; an
  // unusable map is left unchanged without a log line.
  if (map.empty() || !map.isContinuous() || map.offset != 0 || map.type() != CV_32FC2) return;
  ocl_kernels::launch(detail::mapProgram(), "kernel_flipMapTopBottom", map.cols, map.rows,
                      cv::ocl::KernelArg::PtrReadWrite(map), map.cols, map.rows);
}

void convertFisheye2SphereMap_4KTo57K(cv::UMat& map) {
  const char* name = "convertFisheye2SphereMap_4KTo57K";
  if (!checkImage(map, CV_32FC2, -1, -1, false, name, Lines::A, "map")) return;
  // rows / 2 is the border between the two lenses. With 1024 rows, u = 0.3 in row 511 becomes 0.6,
  // and u = 0.8 in row 512 also becomes 0.6.
  detail::runMap(name, Lines::A, {inout(map), map.cols, map.rows, map.rows / 2}, map.cols,
                 map.rows);
}

namespace {

bool narrowsAtNadir(int type) {
  // Lens types whose blend zone tapers to the smaller angle at the lower pole.
  for (int t : {13, 17, 19, 24, 27, 29, 33, 38, 39, 40})
    if (t == type) return true;
  return false;
}

struct WeightHost {
  float blendAngle, minBlendAngle, indexAngle;
  // Kernel arguments keep only a pointer to their UMat, so these two must live until the run is
  // over; weightKernel holds the struct in a local for that.
  cv::UMat rot0, rot1;
};

WeightHost weightHost(float blendAngle, float minBlendAngle, int lensType, int lensCount,
                      int lensIndex) {
  WeightHost h;
  // The kernels work with half-widths: a blend angle of 10 gives 5, so the weight is 1 up to 85
  // degrees from the axis and 0 from 95.
  h.blendAngle = blendAngle / 2.0f;
  // For other lens types both half-widths are equal, which makes the narrowing towards the pole
  // have no effect.
  h.minBlendAngle = narrowsAtNadir(lensType) ? minBlendAngle / 2.0f : h.blendAngle;
  // Angle between neighbouring lenses; a count of zero or less is taken as one lens to avoid
  // dividing by zero.
  const float step = 360.0f / static_cast<float>(lensCount > 0 ? lensCount : 1);
  h.indexAngle = static_cast<float>(lensIndex) * step;
  // Spreads the two rotations around the lens's angle. Two lenses give step 180 and g = 0, so for
  // index 1 both turn by 180 degrees. Four lenses give step 90 and g = 45, so for index 1 they
  // turn by 135 and 45 degrees.
  const float g = (180.0f - step) / 2.0f;
  float r0[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, r1[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  rotateZ(h.indexAngle + g, r0);
  rotateZ(h.indexAngle - g, r1);
  h.rot0 = rotationImage(r0);
  h.rot1 = rotationImage(r1);
  return h;
}

// Both weight kernels: the host part, then the kernel with `extra` after the
// common arguments.
void weightKernel(const char* name, cv::UMat& alpha, const cv::UMat& sphereMap, float blendAngle,
                  float minBlendAngle, int lensType, int lensCount, int lensIndex,
                  std::initializer_list<Arg> extra) {
  // The direction map must have exactly alpha's size, since the range is taken from alpha. On
  // refusal alpha keeps the caller's content.
  if (!checkImage(alpha, CV_32F, -1, -1, false, name, Lines::A, "alpha") ||
      !checkImage(sphereMap, CV_32FC3, alpha.rows, alpha.cols, false, name, Lines::A,
                  "sphereMap"))
    return;
  const WeightHost h = weightHost(blendAngle, minBlendAngle, lensType, lensCount, lensIndex);
  std::vector<Arg> args = {out(alpha),   in(sphereMap),   in(h.rot0),   in(h.rot1),
                           alpha.cols,   alpha.rows,      h.blendAngle, h.minBlendAngle,
                           h.indexAngle};
  // The nine common arguments take positions 0 to 8, so extra values start at position 9 and must
  // follow the kernel's parameter order.
  args.insert(args.end(), extra);
  detail::runMap(name, Lines::A, args, alpha.cols, alpha.rows);
}

}  // namespace

void getLeftSphereAlpha(cv::UMat& alpha, const cv::UMat& sphereMap, float blendAngle,
                        float minBlendAngle, int lensType, int lensCount, int lensIndex) {
  weightKernel("kernel_getLeftSphereAlpha", alpha, sphereMap, blendAngle, minBlendAngle, lensType,
               lensCount, lensIndex, {});
}

void getLeftSphereAlpha(cv::UMat& alpha, const cv::UMat& sphereMap, float blendAngle,
                        float minBlendAngle, float specificAngle, float sZ, float eZ,
                        int lensType, int lensCount, int lensIndex) {
  // specificAngle goes through as it is, already a half-width, while blendAngle and minBlendAngle
  // are halved on the way.
  weightKernel("kernel_getLeftSphereAlpha2", alpha, sphereMap, blendAngle, minBlendAngle,
               lensType, lensCount, lensIndex, {specificAngle, sZ, eZ});
}

void getAlphaIndex(const cv::UMat& alphaVect, cv::UMat& alphaIndex, int outWidth, int outHeight,
                   int vectSize) {
  const char* name = "kernel_getAlphaIndex";
  if (alphaIndex.empty()) alphaIndex.create(outHeight, outWidth, CV_8UC1);
  // Cleared before the checks, so after a refusal the index says that no lens covers any pixel. In
  // a result, 3 means lenses 0 and 1 both contribute and 2 means lens 1 alone.
  alphaIndex.setTo(cv::Scalar(0));
  // Only the first eight lenses need rows in the weight stack, as the index has eight bits. Two
  // lenses of 512 rows need at least 1024 rows; more are accepted.
  if (!checkImage(alphaIndex, CV_8UC1, outHeight, outWidth, false, name, Lines::IndexA,
                  "alphaIndex") ||
      !checkImage(alphaVect, CV_32F, std::min(vectSize, 8) * outHeight, outWidth, true, name,
                  Lines::IndexA, "alphaVect"))
    return;
  detail::runMap(name, Lines::IndexA, {in(alphaVect), out(alphaIndex), outWidth, outHeight, vectSize},
                 outWidth, outHeight);
}

int getVR180MaskAlpha(cv::UMat& VR180MaskAlpha, const cv::UMat& sphereMap) {
  const char* name = "kernel_getVR180MaskAlpha";
  // A new matrix is made on each call, so the caller's earlier buffer is not written to, and after
  // a failure the mask holds zeros.
  VR180MaskAlpha = cv::UMat(sphereMap.rows, sphereMap.cols, CV_32F, cv::Scalar(0));
  if (!checkImage(sphereMap, CV_32FC3, -1, -1, false, name, Lines::B, "sphereMap"))
    return kArgsNotSet;
  return detail::runMap(name, Lines::B,
                        {out(VR180MaskAlpha), in(sphereMap), sphereMap.cols, sphereMap.rows},
                        sphereMap.cols, sphereMap.rows);
}

// --- blends -------------------------------------------------------------------

namespace {

bool present(const cv::UMat& m) { return !m.empty(); }

// The inputs every blend takes, checked before a launch. Returns 0 or −3
// (logged under the kernel's name).
struct BlendInputs {
  // Borrowed, not copied: the name must outlive this struct and stay unmodified meanwhile.
  const char* kernel;
  Lines lines;
  int check(const std::vector<cv::UMat>& images, const cv::UMat& outImage, int outRows) const {
    // The blend kernels have two image parameters, so one frame for both lenses has to be passed
    // twice.
    if (images.size() < 2) {
      LLOG(ERROR) << detail::argLine(lines, kernel) << " (" << images.size() << " lens images)";
      return kArgsNotSet;
    }
    // The output's type is compared with itself, so this tests only that the matrix is whole, and
    // its rows when outRows is given.
    if (!checkImage(outImage, outImage.type(), outRows, -1, false, kernel, lines, "output"))
      return kArgsNotSet;
    for (int k = 0; k < 2; ++k) {
      // Both lens images must share the output's type and the first image's size, because the
      // kernel gets a single input width and height.
      if (!checkImage(images[k], outImage.type(), images[0].rows, images[0].cols, false, kernel,
                      lines, "lens image"))
        return kArgsNotSet;
    }
    return kDone;
  }
  bool stacked(const cv::UMat& m, int type, int lenses, int W, int H, const char* what) const {
    // Asks for at least one lens block, so a lens count of zero or less does not let an empty
    // requirement pass.
    return checkImage(m, type, std::max(lenses, 1) * H, W, true, kernel, lines, what);
  }
};

// 8-bit 1 to 4 channels, 16-bit 1 (or, where allowed, 3) channels.
bool blendType(int type, bool wide3) {
  return type == CV_8UC1 || type == CV_8UC2 || type == CV_8UC3 || type == CV_8UC4 ||
         type == CV_16UC1 || (wide3 && type == CV_16UC3);
}

// The rotation and direction map the kernels read: when no rotation is used,
// any whole buffer serves (the kernels do not read it).
struct RotationArgs {
  cv::UMat directions, rotation;
  // 0 tells the kernel to skip the rotation, 3 to apply it; the blends pass it twice, as rows and
  // columns.
  int size = 0;
};

bool rotationArgs(bool useRotation, const cv::UMat& sphereMap, const cv::UMat& rotation,
                  const cv::UMat& fallback, int W, int H, const char* kernel, Lines lines,
                  RotationArgs& r, bool needDirections = true) {
  if (useRotation) {
    // With a rotation in use both buffers are read, so an unusable one is an error here rather
    // than being replaced.
    if ((needDirections &&
         !checkImage(sphereMap, CV_32FC3, H, W, false, kernel, lines, "direction map")) ||
        !checkImage(rotation, CV_32F, 3, 3, false, kernel, lines, "rotation"))
      return false;
    r.directions = needDirections ? sphereMap : fallback;
    r.rotation = rotation;
    r.size = 3;
    return true;
  }
  // Without a rotation an unusable matrix must not fail the blend, yet each image argument still
  // has to be bound. The fallback is the lens-map stack, which the callers have already checked to
  // be whole.
  const bool dirs = needDirections && !sphereMap.empty() && sphereMap.isContinuous() &&
                    sphereMap.offset == 0;
  const bool rot = !rotation.empty() && rotation.isContinuous() && rotation.offset == 0;
  r.directions = dirs ? sphereMap : fallback;
  r.rotation = rot ? rotation : fallback;
  r.size = 0;
  return true;
}

int panorama(const std::vector<cv::UMat>& images, cv::UMat& outImage, const cv::UMat& maps,
             const cv::UMat& weights, const cv::UMat* gains, const cv::UMat& index,
             const cv::UMat& sphereMap, const cv::UMat& rotation, const cv::UMat& logoImage,
             const cv::UMat& logoAlpha, bool useRotation, int W, int H, int circleNum,
             int index_offset, bool cube) {
  const int type = outImage.type();
  const int depth = CV_MAT_DEPTH(type), channels = outImage.channels();
  // The three-channel 16-bit type is allowed only for the panorama, not for the cube.
  if (!blendType(type, !cube) || outImage.empty()) {
    if (cube) {
      LLOG(ERROR) << "Not Support kernel_template_alphaBlend_cube_ushort_logo type :" << type;
    } else {
      LLOG(ERROR) << "Not Support kernel_alphaBlendLogoTexture type :" << type;
    }
    return kBadType;
  }
  const bool wide = depth == CV_16U;
  // 16-bit outputs are blended without a logo (the logo planes are 8-bit)
  // and without gains.
  bool logo = present(logoImage) && !wide;
  const bool useGains = gains != nullptr && !wide;
  // The name is put together from layout, depth, gains and logo: an 8-bit panorama with gains and
  // logo runs kernel_template_alphaBlend_ucharN_BGRAlpha_logo, a 16-bit cube
  // kernel_template_alphaBlend_cube_ushort. The cube entry passes no gains, so no cube name with
  // _BGRAlpha arises.
  std::string name = cube ? "kernel_template_alphaBlend_cube_" : "kernel_template_alphaBlend_";
  name += wide ? "ushort" : "ucharN";
  if (useGains) name += "_BGRAlpha";
  const Lines lines = cube ? Lines::B : Lines::A;
  // A logo that does not match the output's channels or its own alpha is dropped with a log line;
  // the blend itself goes on. This has to be settled before the kernel name is completed.
  if (logo && (logoImage.type() != CV_8UC(channels) || logoAlpha.type() != CV_8UC1 ||
               logoAlpha.size() != logoImage.size())) {
    LLOG(INFO) << "logo of type " << logoImage.type() << " does not fit the output of type "
               << type << ": blending without it";
    logo = false;
  }
  if (logo) name += "_logo";
  // Made only once the name is complete, since it keeps the pointer from c_str(), which a later
  // append could invalidate.
  const BlendInputs inputs{name.c_str(), lines};
  if (int r = inputs.check(images, outImage, -1)) return r;
  // Only the blocks of lenses 0 and 1 are required, even when circleNum is larger; the kernel
  // still receives circleNum unchanged.
  const int lenses = std::min(circleNum, 2);
  if (!inputs.stacked(maps, CV_32FC2, lenses, W, H, "lens maps") ||
      !inputs.stacked(weights, CV_32F, lenses, W, H, "weights") ||
      !checkImage(index, CV_8UC1, H, W, false, name.c_str(), lines, "alpha index") ||
      (useGains && !inputs.stacked(*gains, CV_32FC3, lenses, W, H, "gains")) ||
      (logo && (!checkImage(logoImage, logoImage.type(), -1, -1, false, name.c_str(), lines,
                            "logo") ||
                !checkImage(logoAlpha, CV_8UC1, -1, -1, false, name.c_str(), lines,
                            "logo alpha"))))
    return kArgsNotSet;
  RotationArgs rot;
  // The cube kernels have no direction-map parameter, so for them neither the check nor the
  // argument is made.
  if (!rotationArgs(useRotation, sphereMap, rotation, maps, W, H, name.c_str(), lines, rot, !cube))
    return kArgsNotSet;
  const int inW = images[0].cols, inH = images[0].rows;
  const int outW = outImage.cols, outH = outImage.rows;
  // The arguments are bound by position, so this order must mirror the kernel's parameter list,
  // including the optional ones. A plain panorama has 19 arguments, and a logo adds four: image
  // and alpha here, its width and height after the sizes.
  std::vector<Arg> args = {in(images[0]), in(images[1]), out(outImage)};
  if (logo) {
    args.push_back(in(logoImage));
    args.push_back(in(logoAlpha));
  }
  args.push_back(in(maps));
  args.push_back(in(weights));
  if (useGains) args.push_back(in(*gains));
  args.push_back(in(index));
  if (!cube) args.push_back(in(rot.directions));
  args.push_back(in(rot.rotation));
  for (int v : {W, H, inW, inH, outW, outH}) args.emplace_back(v);
  if (logo) {
    args.emplace_back(logoImage.cols);
    args.emplace_back(logoImage.rows);
  }
  for (int v : {rot.size, rot.size, channels, circleNum, index_offset}) args.emplace_back(v);
  // The range is the output's size, not the template's, so the two may differ; W and H let the
  // kernel find the matching template position.
  return detail::runBlend(name.c_str(), cube ? detail::Wording::B : detail::Wording::A, args,
                          outW, outH);
}

}  // namespace

int alphaBlendLogo(const std::vector<cv::UMat>& images, cv::UMat& out,
                   const cv::UMat& SphereMapVect, const cv::UMat& SphereAlpha,
                   const cv::UMat& sphereAlphaIndex, const cv::UMat& sphereMap,
                   const cv::UMat& rotation, const cv::UMat& logoImage, const cv::UMat& logoAlpha,
                   bool useRotation, int mapWidth, int mapHeight, int circleNum,
                   int index_offset) {
  // The null gains pointer selects the kernels without gains.
  return panorama(images, out, SphereMapVect, SphereAlpha, nullptr, sphereAlphaIndex, sphereMap,
                  rotation, logoImage, logoAlpha, useRotation, mapWidth, mapHeight, circleNum,
                  index_offset, false);
}

int alphaBlendLogo(const std::vector<cv::UMat>& images, cv::UMat& out,
                   const cv::UMat& SphereMapVect, const cv::UMat& SphereAlpha,
                   const cv::UMat& BGRAlphaVect, const cv::UMat& sphereAlphaIndex,
                   const cv::UMat& sphereMap, const cv::UMat& rotation, const cv::UMat& logoImage,
                   const cv::UMat& logoAlpha, bool useRotation, int mapWidth, int mapHeight,
                   int circleNum, int index_offset) {
  // For 16-bit outputs the gains are neither checked nor applied.
  return panorama(images, out, SphereMapVect, SphereAlpha, &BGRAlphaVect, sphereAlphaIndex,
                  sphereMap, rotation, logoImage, logoAlpha, useRotation, mapWidth, mapHeight,
                  circleNum, index_offset, false);
}

int alphaCubeBlendLogo(const std::vector<cv::UMat>& images, cv::UMat& out,
                       const cv::UMat& SphereMapVect, const cv::UMat& SphereAlpha,
                       const cv::UMat& sphereAlphaIndex, const cv::UMat& sphereMap,
                       const cv::UMat& rotation, const cv::UMat& logoImage,
                       const cv::UMat& logoAlpha, bool useRotation, int mapWidth, int mapHeight,
                       int circleNum, int index_offset) {
  return panorama(images, out, SphereMapVect, SphereAlpha, nullptr, sphereAlphaIndex, sphereMap,
                  rotation, logoImage, logoAlpha, useRotation, mapWidth, mapHeight, circleNum,
                  index_offset, true);
}

int alphaBlend3d(const std::vector<cv::UMat>& images, cv::UMat& outImage,
                 const cv::UMat& SphereMapVect, const cv::UMat& SphereAlpha,
                 const cv::UMat& sphereAlphaIndex, const cv::UMat& sphereMap,
                 const cv::UMat& rotation, bool useRotation, int mapWidth, int mapHeight,
                 int circleNum, int index_offset) {
  const int type = outImage.type();
  if (!blendType(type, false) || outImage.empty()) {
    LLOG(ERROR) << "Not Support kernel_alphaBlendLogoTexture type :" << type;
    return kBadType;
  }
  const char* name = CV_MAT_DEPTH(type) == CV_16U ? "kernel_template_alphaBlend3d_ushort"
                                                  : "kernel_template_alphaBlend3d_ucharN";
  const BlendInputs inputs{name, Lines::A};
  if (int r = inputs.check(images, outImage, -1)) return r;
  const int lenses = std::min(circleNum, 2);
  if (!inputs.stacked(SphereMapVect, CV_32FC2, lenses, mapWidth, mapHeight, "lens maps") ||
      !inputs.stacked(SphereAlpha, CV_32F, lenses, mapWidth, mapHeight, "weights") ||
      !checkImage(sphereAlphaIndex, CV_8UC1, mapHeight, mapWidth, false, name, Lines::A,
                  "alpha index"))
    return kArgsNotSet;
  RotationArgs rot;
  if (!rotationArgs(useRotation, sphereMap, rotation, SphereMapVect, mapWidth, mapHeight, name,
                    Lines::A, rot))
    return kArgsNotSet;
  // Height of one panorama, passed as the output height while the range covers all rows: an output
  // of 2048 rows holds lens 0 in rows 0 to 1023 and lens 1 from row 1024.
  const int half = outImage.rows / 2;
  return detail::runBlend(name, detail::Wording::A,
                          {in(images[0]), in(images[1]), out(outImage), in(SphereMapVect),
                           in(SphereAlpha), in(sphereAlphaIndex), in(rot.directions),
                           in(rot.rotation), mapWidth, mapHeight, images[0].cols, images[0].rows,
                           outImage.cols, half, rot.size, rot.size, outImage.channels(),
                           circleNum, index_offset},
                          outImage.cols, outImage.rows);
}

int alphaBlend3d_PanoLeftRight(const std::vector<cv::UMat>& images, cv::UMat& outImage,
                               const cv::UMat& vr180Mask, const cv::UMat& SphereMapVect,
                               const cv::UMat& sphereMap, const cv::UMat& rotation,
                               bool useRotation, int mapWidth, int mapHeight, int circleNum,
                               int blackVal, int panoType) {
  const int type = outImage.type();
  const char* name = nullptr;
  // Each pixel type has its own kernel here. Types without one, four-channel 8-bit among them,
  // leave name null and are refused below.
  switch (type) {
    case CV_8UC1: name = "kernel_template_alphaBlend3d_PanoLeftRight_uchar1"; break;
    case CV_8UC2: name = "kernel_template_alphaBlend3d_PanoLeftRight_uchar2"; break;
    case CV_8UC3: name = "kernel_template_alphaBlend3d_PanoLeftRight_uchar3"; break;
    case CV_16UC1: name = "kernel_template_alphaBlend3d_PanoLeftRight_ushort1"; break;
    default: break;
  }
  if (!name || outImage.empty()) {
    LLOG(ERROR) << "Not Support kernel_alphaBlendLogoTexture type :" << type;
    return kBadType;
  }
  const BlendInputs inputs{name, Lines::A};
  if (int r = inputs.check(images, outImage, -1)) return r;
  const int lenses = std::min(circleNum, 2);
  // This blend takes neither weights nor alpha index: each half shows a single lens, and the mask
  // alone sets the fade.
  if (!inputs.stacked(SphereMapVect, CV_32FC2, lenses, mapWidth, mapHeight, "lens maps") ||
      !checkImage(vr180Mask, CV_32F, mapHeight, mapWidth, false, name, Lines::A, "mask"))
    return kArgsNotSet;
  RotationArgs rot;
  if (!rotationArgs(useRotation, sphereMap, rotation, SphereMapVect, mapWidth, mapHeight, name,
                    Lines::A, rot))
    return kArgsNotSet;
  // blackVal stands where the other blends pass the channel count, which the kernel name already
  // fixes here, and panoType comes last.
  return detail::runBlend(name, detail::Wording::A,
                          {in(images[0]), in(images[1]), out(outImage), in(SphereMapVect),
                           in(vr180Mask), in(rot.directions), in(rot.rotation), mapWidth,
                           mapHeight, images[0].cols, images[0].rows, outImage.cols,
                           outImage.rows, rot.size, rot.size, blackVal, circleNum, panoType},
                          outImage.cols, outImage.rows);
}

}  // namespace cor::opencl_template
