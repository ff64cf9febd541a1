/*
 * Runs each adjustment by building an OpenCL program out of one shared kernel text and launching
 * it over the whole image. A launcher checks the element type, packs the source, wraps dst in an
 * Output, launches, and lets the Output copy a working image back only on success; report then
 * logs a failure and passes a code on. The clarity and unsharp mask launchers chain several such
 * steps, with gaussianBlur as their common part, and stop before dst is written if an earlier step
 * fails. Programs are held in process-wide caches chosen by the address of the function that makes
 * their text.
 */
#include "imageProc/imageProc_opencl.h"

#include <string>
#include <vector>

#include <opencv2/core/ocl.hpp>
#include <opencv2/imgproc.hpp>

#include "imageProc/gpu_gaussian.h"
#include "imageProc_opencl_text.h"
#include "llog/llog.h"
#include "rir/opencl_kernel_cache.h"

namespace rir::openclImageProc {

namespace {

namespace ok = cor::ocl_kernels;
using cv::ocl::KernelArg;

// One program's text: the rules, then the kernel file's section `name`
// (from its "//@ name" line to the next one), after the given defines.
std::string programText(const char* name, const char* defines) {
  // The mark ends in a newline, so a section name that is only the beginning of another one does
  // not match it. An unknown name gives an empty text rather than an error here.
  const std::string all = text::kKernels;
  const std::string mark = std::string("//@ ") + name + "\n";
  const size_t at = all.find(mark);
  if (at == std::string::npos) return {};
  const size_t begin = at + mark.size();
  // The search starts behind the section's own mark. For the last section it finds nothing, and
  // the text then runs to the end.
  const size_t end = all.find("//@ ", begin);
  // The defines come first because the rules and the section below them are compiled with those
  // macros already set.
  return std::string(defines) + "#define COR_IP_HD\n#define COR_IP_GLOBAL __global\n" + text::kRules + "\n" +
         all.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// The 8-bit and 16-bit programs share one section and differ only in these three macros. 127.5 is
// the middle of 0 to 255.
std::string brightness8Text() {
  return programText("brightness", "#define PIX uchar\n#define CONV convert_uchar_sat\n#define MID 127.5f\n");
}
// The middle is that of 10-bit levels, 1023 / 2 = 511.5, while the conversion saturates at the
// full ushort range, so results above 1023 are kept.
std::string brightness16Text() {
  return programText("brightness", "#define PIX ushort\n#define CONV convert_ushort_sat\n#define MID 511.5f\n");
}
std::string filtersText() { return programText("filters", ""); }
std::string tintText() { return programText("tint", ""); }
std::string toneText() { return programText("tone", ""); }
std::string saturationText() { return programText("saturation", ""); }
std::string unsharpText() { return programText("unsharp", ""); }

// The process-wide caches (never destroyed), one per program.
ok::ProgramCache& program(std::string (*makeSource)()) {
  // Function-local statics are initialised once, even with several threads calling. The first call
  // for one program obtains the caches of all seven.
  static ok::ProgramCache& bc8 = ok::ProgramCache::forProcess(&brightness8Text);
  static ok::ProgramCache& bc16 = ok::ProgramCache::forProcess(&brightness16Text);
  static ok::ProgramCache& filters = ok::ProgramCache::forProcess(&filtersText);
  static ok::ProgramCache& tint = ok::ProgramCache::forProcess(&tintText);
  static ok::ProgramCache& tone = ok::ProgramCache::forProcess(&toneText);
  static ok::ProgramCache& sat = ok::ProgramCache::forProcess(&saturationText);
  static ok::ProgramCache& unsharp = ok::ProgramCache::forProcess(&unsharpText);
  // The text function's address is the key. Whatever matches no branch ends at the unsharp
  // program, so a new text function needs its own static and its own branch.
  if (makeSource == &brightness8Text) return bc8;
  if (makeSource == &brightness16Text) return bc16;
  if (makeSource == &filtersText) return filters;
  if (makeSource == &tintText) return tint;
  if (makeSource == &toneText) return tone;
  if (makeSource == &saturationText) return sat;
  return unsharp;
}

// The three messages go in the order create, set argument, run, the order of the codes -2, -3 and
// -4. Success returns before the strings are built.
int report(int code, const char* kernelName) {
  if (code == ok::kOk) return code;
  const std::string create = std::string("Opencl Kernel Error:") + kernelName + "  Create Kernel  error!";
  const std::string setArg = std::string("Opencl Kernel Error:") + kernelName + "  Set Arg  error!";
  const std::string run = std::string("Opencl Kernel Error:") + kernelName + "  Run  error!";
  return ok::report(code, {create.c_str(), setArg.c_str(), run.c_str()}, COR_OCL_LOG_SITE);
}

// Kernels receive a bare buffer pointer with width and height, but no step or offset, so pixel (0,
// 0) must sit at byte 0 and rows must follow without gaps. A region at (7, 5) of a continuous
// 80-wide CV_8UC3 image starts at byte 5 × 240 + 7 × 3 = 1221 and fails this.
bool whole(const cv::UMat& m) { return m.isContinuous() && m.offset == 0; }

// The image itself when it is continuous from its buffer's start, else a
// continuous copy.
cv::UMat packed(const cv::UMat& m) {
  // This returns another header on the same buffer, so nothing is copied, and the source shares
  // memory with dst when a call works in place.
  if (whole(m)) return m;
  cv::UMat c;
  m.copyTo(c);
  return c;
}

// An output of the source's size and type that kernels can write: dst
// itself, or a packed working image (its content taken from dst when dst
// already holds the size and type) that `finish` copies back.
struct Output {
  // The reference to dst is kept, so dst must outlive the Output. A dst that already matches is
  // not reallocated, which is what keeps a region attached to its parent image.
  Output(cv::UMat& dst, const cv::UMat& like) : dst(dst) {
    if (dst.size() != like.size() || dst.type() != like.type()) dst.create(like.size(), like.type());
    if (whole(dst)) {
      work = dst;
    } else {
      // A kernel may leave pixels unwritten, as the unsharp mask does. Starting from dst's pixels
      // keeps finish from copying undefined bytes over them.
      dst.copyTo(work);
      copyBack = true;
    }
  }
  // Returns the code it was given, so calls can be nested. After a failed launch nothing is copied
  // back, and the sizes already match, so copyTo writes into dst's own memory.
  int finish(int code) {
    if (code == ok::kOk && copyBack) work.copyTo(dst);
    return code;
  }
  cv::UMat& dst;
  cv::UMat work;
  bool copyBack = false;
};

size_t cols(const cv::UMat& m) { return static_cast<size_t>(m.cols); }
size_t rows(const cv::UMat& m) { return static_cast<size_t>(m.rows); }

// A float vector as a device buffer.
cv::UMat deviceFloats(const float* v, int n) {
  cv::UMat u;
  // The cv::Mat only wraps the caller's array and is only read, which is why the const_cast is
  // acceptable. copyTo takes the values, so the array stays the caller's.
  cv::Mat(1, n, CV_32F, const_cast<float*>(v)).copyTo(u);
  return u;
}

// A per-pixel kernel of one source and one destination (src, dst, width,
// height, extra...).
template <class... A>
int pixelKernel(std::string (*makeSource)(), const char* name, const cv::UMat& srcIn, cv::UMat& dst,
                const A&... extra) {
  // An empty source counts as done and leaves dst as it is.
  if (srcIn.empty()) return ok::kOk;
  const cv::UMat src = packed(srcIn);
  Output out(dst, src);
  const int rc = ok::launch(program(makeSource), name, cols(src), rows(src), KernelArg::PtrReadOnly(src),
                            KernelArg::PtrWriteOnly(out.work), src.cols, src.rows, extra...);
  return report(out.finish(rc), name);
}

}  // namespace

// ksize is passed by reference because a size of 0 is replaced by one derived from sigma.
void createGaussianKernels(cv::Mat& kx, cv::Mat& ky, int type, cv::Size& ksize, double sigma1, double sigma2) {
  imageProc::gpu::createGaussianKernels(kx, ky, type, ksize, sigma1, sigma2,
                                        "rir::openclImageProc::createGaussianKernels");
}

int brightnessConstrast(const cv::UMat& src, cv::UMat& dst, float brightness, float percent) {
  if (src.type() == CV_8UC3) {
    // The kernel takes percent before brightness, the reverse of this function's order. Both are
    // floats, so swapping them would still compile.
    return pixelKernel(&brightness8Text, "kernel_brightnessConstrast", src, dst, percent, brightness);
  }
  if (src.type() == CV_16UC3) {
    return pixelKernel(&brightness16Text, "kernel_brightnessConstrast", src, dst, percent, brightness);
  }
  return ok::kOk;  // other types keep the copy, as on the CPU
}

int colortTintAndTemperature(const cv::UMat& src, cv::UMat& dst, float tint, float temperature) {
  if (src.type() != CV_8UC3) return ok::kBadType;
  return pixelKernel(&tintText, "kernel_colortTintAndTemperature", src, dst, tint, temperature);
}

// table256 must hold 256 floats, which are uploaded on each call. The kernel expects the table
// before width and height, whereas pixelKernel appends its extra arguments after them, hence the
// separate launch.
int highlightAndShadow(const cv::UMat& src, cv::UMat& dst, const float* table256) {
  if (src.type() != CV_8UC3) return ok::kBadType;
  if (src.empty()) return ok::kOk;
  const cv::UMat s = packed(src);
  const cv::UMat table = deviceFloats(table256, 256);
  Output out(dst, s);
  const int rc = ok::launch(program(&toneText), "kernel_highlightAndShadow", cols(s), rows(s),
                            KernelArg::PtrReadOnly(s), KernelArg::PtrWriteOnly(out.work),
                            KernelArg::PtrReadOnly(table), s.cols, s.rows);
  return report(out.finish(rc), "kernel_highlightAndShadow");
}

int saturation(const cv::UMat& src, cv::UMat& dst, float percent) {
  if (src.type() != CV_8UC3) return ok::kBadType;
  return pixelKernel(&saturationText, "kernel_saturation", src, dst, percent);
}

int gaussianBlur(const cv::UMat& srcIn, cv::UMat& dst, cv::Size ksize, double sigmaX, double sigmaY) {
  if (srcIn.type() != CV_8UC3) return ok::kBadType;
  cv::Mat kx, ky;
  // This runs before the empty check, so an invalid size raises an error even for an empty source.
  // It may also change ksize, and the code below relies on the updated value.
  createGaussianKernels(kx, ky, srcIn.type(), ksize, sigmaX, sigmaY);
  if (srcIn.empty()) return ok::kOk;
  const std::vector<float> tx = imageProc::gpu::fixedPointTaps(kx), ty = imageProc::gpu::fixedPointTaps(ky);
  const cv::UMat src = packed(srcIn);
  const cv::UMat dkx = deviceFloats(tx.data(), ksize.width), dky = deviceFloats(ty.data(), ksize.height);
  // The horizontal pass is stored as floats, so its sums need not be rounded to bytes before the
  // vertical pass.
  cv::UMat across(src.size(), CV_32FC3);
  int rc = ok::launch(program(&filtersText), "kernel_gausssianBlurX_uchar3", cols(src), rows(src),
                      KernelArg::PtrReadOnly(src), KernelArg::PtrWriteOnly(across), KernelArg::PtrReadOnly(dkx),
                      src.cols, src.rows, ksize.width);
  if (rc != ok::kOk) return report(rc, "kernel_gausssianBlurX_uchar3");
  // dst is first touched here, after the horizontal pass has succeeded. The vertical pass reads
  // only the intermediate image, so dst may be the source itself.
  Output out(dst, src);
  rc = ok::launch(program(&filtersText), "kernel_gausssianBlurY_uchar3", cols(src), rows(src),
                  KernelArg::PtrReadOnly(across), KernelArg::PtrWriteOnly(out.work), KernelArg::PtrReadOnly(dky),
                  src.cols, src.rows, ksize.height);
  return report(out.finish(rc), "kernel_gausssianBlurY_uchar3");
}

int dilateErode(const cv::UMat& srcIn, cv::UMat& maximum, cv::UMat& minimum, int kx, int ky) {
  if (srcIn.type() != CV_8UC3 || srcIn.empty()) return ok::kOk;
  const cv::UMat src = packed(srcIn);
  // The two outputs must be different images, as one launch writes both.
  Output hi(maximum, src), lo(minimum, src);
  const int rc = ok::launch(program(&filtersText), "kernel_dilateErode", cols(src), rows(src),
                            KernelArg::PtrReadOnly(src), KernelArg::PtrWriteOnly(hi.work),
                            KernelArg::PtrWriteOnly(lo.work), src.cols, src.rows, kx, ky);
  // The inner call hands the code to the outer one, so both images are written back on success and
  // neither on failure.
  return report(lo.finish(hi.finish(rc)), "kernel_dilateErode");
}

int clarityCombine(const cv::UMat& srcIn, const cv::UMat& blurredIn, const cv::UMat& maximumIn,
                   const cv::UMat& minimumIn, cv::UMat& dst, float amount, int threshold) {
  if (srcIn.type() != CV_8UC3 || srcIn.empty()) return ok::kOk;
  for (const cv::UMat* m : {&blurredIn, &maximumIn, &minimumIn}) {
    // The kernel gets a single width and height for all its images, so a differing size would make
    // it read outside a buffer. The mismatch is reported as an argument failure, -3.
    if (m->size() != srcIn.size() || m->type() != srcIn.type()) return report(ok::kArgFailed, "kernel_clarity");
  }
  const cv::UMat src = packed(srcIn), blurred = packed(blurredIn), maximum = packed(maximumIn),
                 minimum = packed(minimumIn);
  Output out(dst, src);
  const int rc = ok::launch(program(&filtersText), "kernel_clarity", cols(src), rows(src),
                            KernelArg::PtrReadOnly(src), KernelArg::PtrReadOnly(blurred),
                            KernelArg::PtrReadOnly(maximum), KernelArg::PtrReadOnly(minimum),
                            KernelArg::PtrWriteOnly(out.work), src.cols, src.rows, amount, threshold);
  return report(out.finish(rc), "kernel_clarity");
}

int clarity(const cv::UMat& src, cv::UMat& dst, int ksize, float amount, float sigma, int threshold) {
  // The 16-bit combination has no blur or local range to work on: refused
  // (by the blur, as every other type but CV_8UC3).
  if (src.type() != CV_8UC3) return ok::kBadType;
  cv::UMat maximum, minimum, blurred;
  // The local range and the blur both go to temporaries, and dst is first written by
  // clarityCombine. With dst the same image as src, they are therefore still taken from the
  // original pixels.
  int rc = dilateErode(src, maximum, minimum, 5, 5);
  rc |= gaussianBlur(src, blurred, cv::Size(ksize, ksize), sigma, sigma);
  if (rc != ok::kOk) return rc;
  return clarityCombine(src, blurred, maximum, minimum, dst, amount, threshold);
}

int unsharpMask(const cv::UMat& srcIn, cv::UMat& dst, int ksize, float amount, float sigma, int threshold) {
  if (srcIn.type() != CV_8UC3) return ok::kBadType;
  if (srcIn.empty()) return ok::kOk;
  // Packed once here, so gaussianBlur and the final launch share one continuous image instead of
  // each copying a region again.
  const cv::UMat src = packed(srcIn);
  cv::UMat blurred, grey, greyBlurred;
  const int rc = gaussianBlur(src, blurred, cv::Size(ksize, ksize), sigma, sigma);
  if (rc != ok::kOk) return rc;
  cv::cvtColor(src, grey, cv::COLOR_BGR2GRAY);
  cv::cvtColor(blurred, greyBlurred, cv::COLOR_BGR2GRAY);
  grey = packed(grey);
  greyBlurred = packed(greyBlurred);
  // Pixels outside the mask keep the source's values.
  if (dst.size() != src.size() || dst.type() != src.type()) src.copyTo(dst);
  Output out(dst, src);
  const int k = ok::launch(program(&unsharpText), "kernel_unsharpMask", cols(src), rows(src),
                           KernelArg::PtrReadOnly(src), KernelArg::PtrReadOnly(blurred),
                           KernelArg::PtrReadOnly(grey), KernelArg::PtrReadOnly(greyBlurred),
                           KernelArg::PtrReadWrite(out.work), src.cols, src.rows, amount, threshold);
  return report(out.finish(k), "kernel_unsharpMask");
}

}  // namespace rir::openclImageProc
