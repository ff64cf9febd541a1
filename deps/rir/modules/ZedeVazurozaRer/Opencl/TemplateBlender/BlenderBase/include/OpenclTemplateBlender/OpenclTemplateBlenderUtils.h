// Kernel functions of the OpenCL template blender, on OpenCV's own OpenCL
// layer (cv::ocl): the set-up kernels that build the direction map, the lens
// maps and their corrections, the blend weights, the alpha index and the VR180
// mask, and the blend kernels that turn lens images into a panorama, a stereo
// pair or a cube-face picture.
//
// Every function takes its kernel from a program built once per OpenCL
// context from a constant OpenCL C text (the lens-map kernel's coefficient
// table is the GPU kernels' shared one), sets the arguments
// as bare buffer pointers and 32-bit scalars, runs over a 2-D range in 16 × 16
// work groups and waits. Because the kernels address element y·width + x from
// the start of each buffer, every image handed to them must be a whole,
// continuous matrix; an image that is not (a region, a padded matrix, the
// wrong size or type) is refused as an argument that cannot be set.
//
// Failures are logged at severity E as "Opencl Kernel Error:" lines naming the
// kernel; the blend functions return 0 done, −2 kernel not created, −3
// arguments not set, −4 run failed, −5 output type not supported, and leave
// the output as it was on any failure.
//
// Panorama grid: W × H points, column x at longitude 2π − x·2π/W, row y at
// polar angle y·π/(H − 1). Stacked per-lens data hold lens i in rows i·H to
// (i + 1)·H − 1. Lens maps hold normalised lens-image positions, (0, 0) where
// the lens does not see the point; the blend kernels sample lens images at
// (u·(width − 1), v·(height − 1)).
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/core/ocl.hpp>

namespace cor::ocl_kernels {
class ProgramCache;
}

namespace cor::opencl_template {

enum Status : int { kDone = 0, kNoKernel = -2, kArgsNotSet = -3, kRunFailed = -4, kBadType = -5 };

// --- set-up kernels ---------------------------------------------------------

// sphereMap (H × W CV_32FC3, allocated by the caller) ← the unit direction of
// every template point.
void getSphereMap(cv::UMat& sphereMap);

// mapImage (outHeight × outWidth CV_32FC2) ← the normalised position in the
// lens image (circle centre cx, cy and radius in pixels, image width × height)
// of every direction of sphereMap turned by rotation (3 × 3 CV_32F), (0, 0)
// beyond half the lens type's field of view. The polynomial comes from the
// kernels' own lens table; its scale from the render engine's. Always 0.
int ocl_getMap(cv::UMat& mapImage, const cv::UMat& sphereMap, float cx, float cy, float radius,
               int lensType, int width, int height, int outWidth, int outHeight,
               cv::UMat& rotation);

// u := 0.5 − u of every element (CV_32FC2).
void flipLeftMap(cv::UMat& map);
// v := 1 − v of every element (CV_32FC2); logs nothing.
void flipMapTopBottom(cv::UMat& map);
// Side-by-side frame positions of a stacked two-lens map into each lens's own
// image: u > 0 becomes 2u in the upper half of the rows, 2(u − 0.5) below.
void convertFisheye2SphereMap_4KTo57K(cv::UMat& map);

// alpha (H × W CV_32F, zero-filled by the caller) ← the weight of the lens
// facing +x: 1 up to 90 − b degrees from the axis, falling to 0 at 90 + b, the
// half-width b = blendAngle / 2 narrowing towards the lower pole (to
// minBlendAngle / 2 for the lens types that narrow there).
void getLeftSphereAlpha(cv::UMat& alpha, const cv::UMat& sphereMap, float blendAngle,
                        float minBlendAngle, int lensType, int lensCount, int lensIndex);
// The same, the half-width held at specificAngle inside the z band (sZ, eZ),
// with 10 % of the band each side to blend back into the plain width.
void getLeftSphereAlpha(cv::UMat& alpha, const cv::UMat& sphereMap, float blendAngle,
                        float minBlendAngle, float specificAngle, float sZ, float eZ,
                        int lensType, int lensCount, int lensIndex);

// alphaIndex (outHeight × outWidth CV_8U; created when empty, zero-filled) ←
// bit i set where lens i's weight in alphaVect (stacked CV_32F) is above 0,
// for the first eight lenses.
void getAlphaIndex(const cv::UMat& alphaVect, cv::UMat& alphaIndex, int outWidth, int outHeight,
                   int vectSize);

// VR180MaskAlpha ← a zero-filled H × W CV_32F with the fade of the front half:
// 1 within 72 degrees of the −x direction, an S-curve down to 0 at 90.
// 0, −2, −3 or −4.
int getVR180MaskAlpha(cv::UMat& VR180MaskAlpha, const cv::UMat& sphereMap);

// --- blend kernels ------------------------------------------------------------

// The panorama (output rows over the template's rows, columns over its
// columns), optionally turned by rotation, each pixel the weighted mean of the
// lenses whose alpha-index bit is set and weight is above 0, written rounded
// half up and clamped. Only lenses 0 and 1 have images in the kernels: the
// weights of further lenses do not take part. A logo image that is not empty
// (8-bit output only) is laid over the bottom band. Outputs: 8-bit with 1 to 4
// channels, 16-bit with 1 or 3 channels (16-bit outputs are blended without a
// logo: the logo planes are 8-bit).
int alphaBlendLogo(const std::vector<cv::UMat>& images, cv::UMat& out,
                   const cv::UMat& SphereMapVect, const cv::UMat& SphereAlpha,
                   const cv::UMat& sphereAlphaIndex, const cv::UMat& sphereMap,
                   const cv::UMat& rotation, const cv::UMat& logoImage, const cv::UMat& logoAlpha,
                   bool useRotation, int mapWidth, int mapHeight, int circleNum, int index_offset);
// The same with per-lens gains (stacked CV_32FC3) on channels 0 to 2.
int alphaBlendLogo(const std::vector<cv::UMat>& images, cv::UMat& out,
                   const cv::UMat& SphereMapVect, const cv::UMat& SphereAlpha,
                   const cv::UMat& BGRAlphaVect, const cv::UMat& sphereAlphaIndex,
                   const cv::UMat& sphereMap, const cv::UMat& rotation, const cv::UMat& logoImage,
                   const cv::UMat& logoAlpha, bool useRotation, int mapWidth, int mapHeight,
                   int circleNum, int index_offset);

// Two panoramas stacked (lens 0 on top), each pixel lens i's own sample where
// its weight is above 0; other pixels keep their content. 8-bit 1 to 4
// channels or 16-bit one channel.
int alphaBlend3d(const std::vector<cv::UMat>& images, cv::UMat& out,
                 const cv::UMat& SphereMapVect, const cv::UMat& SphereAlpha,
                 const cv::UMat& sphereAlphaIndex, const cv::UMat& sphereMap,
                 const cv::UMat& rotation, bool useRotation, int mapWidth, int mapHeight,
                 int circleNum, int index_offset);

// Two half-width pictures side by side, each the front half of one lens's
// panorama faded by vr180Mask towards blackVal; panoType 1 puts lens 1 on the
// left, 0 lens 0. 8-bit 1 to 3 channels or 16-bit one channel.
int alphaBlend3d_PanoLeftRight(const std::vector<cv::UMat>& images, cv::UMat& out,
                               const cv::UMat& vr180Mask, const cv::UMat& SphereMapVect,
                               const cv::UMat& sphereMap, const cv::UMat& rotation,
                               bool useRotation, int mapWidth, int mapHeight, int circleNum,
                               int blackVal, int panoType);

// A 3 × 2 grid of cube faces of side out.cols / 3, blended as the panorama.
// 8-bit 1 to 4 channels or 16-bit one channel (without logo).
int alphaCubeBlendLogo(const std::vector<cv::UMat>& images, cv::UMat& out,
                       const cv::UMat& SphereMapVect, const cv::UMat& SphereAlpha,
                       const cv::UMat& sphereAlphaIndex, const cv::UMat& sphereMap,
                       const cv::UMat& rotation, const cv::UMat& logoImage,
                       const cv::UMat& logoAlpha, bool useRotation, int mapWidth, int mapHeight,
                       int circleNum, int index_offset);

// --- the launch path every function shares --------------------------------

namespace detail {

// How a function words its failure lines.
enum class Wording { A, B };

// An image argument: the buffer pointer of a whole continuous matrix.
struct ImageArg {
  const cv::UMat* image;
  int access;  // 0 read, 1 write, 2 read and write
};
inline ImageArg in(const cv::UMat& m) { return {&m, 0}; }
inline ImageArg out(const cv::UMat& m) { return {&m, 1}; }
inline ImageArg inout(const cv::UMat& m) { return {&m, 2}; }

// One argument: an image pointer, an int or a float.
struct Arg {
  enum Kind { Image, Int, Float } kind;
  ImageArg image{};
  int i = 0;
  float f = 0.0f;
  Arg(ImageArg a) : kind(Image), image(a) {}  // NOLINT(runtime/explicit)
  Arg(int v) : kind(Int), i(v) {}             // NOLINT(runtime/explicit)
  Arg(float v) : kind(Float), f(v) {}         // NOLINT(runtime/explicit)
};

// Takes kernel `name` of `program` (built once per context), sets `args` in
// order and runs it over gx × gy in 16 × 16 groups, waiting for it. Logs in
// the given wording under `logName`; returns 0, −2, −3 or −4. A kernel whose
// arguments could not all be set is never run.
int launch(ocl_kernels::ProgramCache& program, const char* name, const std::string& logName,
           Wording wording, const std::vector<Arg>& args, size_t gx, size_t gy);

// The program texts, for tests that look at what the kernels are built from.
const std::string& mapProgramText();
const std::string& blendProgramText();

}  // namespace detail

}  // namespace cor::opencl_template
