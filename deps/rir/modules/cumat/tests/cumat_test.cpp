// GPU matrix argument checks. Matrices are wrapped around host memory through
// OpenCV GPU matrix headers, so every check runs without a CUDA device; calls
// that pass their checks fail at the CUDA runtime here and only log.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cumat/cumat.h"
#include "cumat/util_cuda.h"
#include "rir/gpu_availability.h"

namespace {

using rir::CUMat;

// A host block that stands in for device memory, and a handle over it.
struct Fake {
  // Each row is 16 bytes longer than its pixels, so the matrix is not continuous: 5 columns of
  // CV_8UC3 give 15 + 16 = 31 bytes. Fields are initialised in declaration order and the later
  // ones use the earlier ones, so that order must stay.
  Fake(int rows, int cols, int type, uint8_t fill = 7)
      : step(static_cast<size_t>(cols) * CV_ELEM_SIZE(type) + 16),
        bytes(step * rows, fill),
        header(rows, cols, type, bytes.data(), step),
        mat(header) {}
  // Scans the row padding as well as the pixels, so a write past the end of a row but inside the
  // block is caught too.
  bool untouched(uint8_t fill = 7) const {
    for (uint8_t b : bytes)
      if (b != fill) return false;
    return true;
  }
  size_t step;
  std::vector<uint8_t> bytes;
  cv::cuda::GpuMat header;
  CUMat mat;
};

// Stderr of running f.
template <typename F>
std::string ErrorsOf(F f) {
  // GoogleTest allows one stderr capture at a time, so f must not call ErrorsOf itself.
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

bool Has(const std::string& log, const std::string& text) {
  return log.find(text) != std::string::npos;
}

// Log lines of one call that produced nothing but the named check failure.
int Lines(const std::string& log) { return static_cast<int>(std::count(log.begin(), log.end(), '\n')); }

TEST(CUMat, NoDeviceHere) {
  if (rir::IsCudaAvailable()) GTEST_SKIP() << "a CUDA device answers here";
  EXPECT_FALSE(rir::IsCudaAvailable());
}

// The handle uses the block in place and is marked external. The header handed back carries no
// reference counter, so dropping it cannot free memory that the vector owns.
TEST(CUMat, WrapsGpuMatWithoutCopy) {
  Fake f(4, 5, CV_8UC3);
  EXPECT_FALSE(f.mat.empty());
  EXPECT_EQ(f.mat.rows(), 4);
  EXPECT_EQ(f.mat.cols(), 5);
  EXPECT_EQ(f.mat.type(), CV_8UC3);
  EXPECT_EQ(f.mat.step(), static_cast<int64_t>(f.step));
  EXPECT_EQ(f.mat.data(), f.bytes.data());
  EXPECT_TRUE(f.mat.isExternal());
  EXPECT_FALSE(f.mat.isContinuous());
  const cv::cuda::GpuMat back = f.mat.toGpuMat();
  EXPECT_EQ(back.data, f.bytes.data());
  EXPECT_EQ(back.step, f.step);
  EXPECT_EQ(back.refcount, nullptr);
}

// Ownership follows the counter. At 1 the GpuMat is the sole holder, so CUMat takes the block and
// raises the counter to 2; a GpuMat release that drops one reference then no longer reaches zero.
// At 2 the block is shared, so CUMat only wraps it and leaves the counter alone.
TEST(CUMat, ModifiableGpuMatWithCounterOneIsTakenOver) {
  std::vector<uint8_t> block(64);
  int counter = 1;
  cv::cuda::GpuMat m(4, 4, CV_8UC1, block.data(), 16);
  m.refcount = &counter;
  {
    CUMat owner(std::move(m));
    EXPECT_FALSE(owner.isExternal());
    EXPECT_EQ(counter, 2);
    ErrorsOf([&] { owner.release(); });  // frees through cudaFree (fails here, logged)
  }
  int shared = 2;
  cv::cuda::GpuMat m2(4, 4, CV_8UC1, block.data(), 16);
  m2.refcount = &shared;
  CUMat wrapper(std::move(m2));
  EXPECT_TRUE(wrapper.isExternal());
  EXPECT_EQ(shared, 2);
  // Detaches both headers from the counters on the stack, so their destructors neither count down
  // nor try to free memory that the vector owns.
  m.refcount = nullptr;
  m2.refcount = nullptr;
}

// Views, clones and downloads of an empty handle come back empty. copyTo logs and must leave the
// target image as it was, neither released nor resized nor written.
TEST(CUMat, EmptyHandles) {
  CUMat empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_TRUE(empty.roi(cv::Rect(0, 0, 1, 1)).empty());
  EXPECT_TRUE(empty.view().empty());
  EXPECT_TRUE(empty.clone().empty());
  EXPECT_TRUE(empty.download().empty());
  cv::Mat image(2, 2, CV_8UC1, cv::Scalar(9));
  const std::string log = ErrorsOf([&] { empty.copyTo(image); });
  EXPECT_TRUE(Has(log, "empty")) << log;
  EXPECT_EQ(image.at<uint8_t>(1, 1), 9);
  EXPECT_EQ(image.rows, 2);
}

TEST(CUMat, ViewsShareMemoryAndNeverOwn) {
  Fake f(10, 8, CV_16UC3);
  // Rect is x, y, width, height, so the view starts at row 3, column 2. A row of f takes 8 * 6 +
  // 16 = 64 bytes and a pixel 6, which puts the first byte at 3 * 64 + 2 * 6 = 204. The view keeps
  // its parent's step, not its own width of 24 bytes.
  CUMat v = f.mat.roi(cv::Rect(2, 3, 4, 5));
  EXPECT_TRUE(v.isExternal());
  EXPECT_EQ(v.cols(), 4);
  EXPECT_EQ(v.rows(), 5);
  EXPECT_EQ(v.step(), f.mat.step());
  EXPECT_EQ(v.data(), f.bytes.data() + 3 * f.step + 2 * 6);
  auto* roi = dynamic_cast<rir::CUMatImpl_roi*>(v.impl());
  ASSERT_NE(roi, nullptr);
  EXPECT_EQ(roi->offset, static_cast<int64_t>(3 * f.step + 2 * 6));
  EXPECT_EQ(roi->widthBytes, 24);
  EXPECT_EQ(roi->ptr(1), v.data() + f.step);
  // Moving the view into a plain matrix keeps it non-owning.
  rir::CUMatImpl moved(std::move(*roi));
  EXPECT_TRUE(moved.external);
  EXPECT_EQ(roi->data, nullptr);
  EXPECT_EQ(moved.cols, 4);
  CUMat whole = f.mat.view();
  EXPECT_EQ(whole.data(), f.mat.data());
  EXPECT_EQ(whole.size(), f.mat.size());
}

TEST(CUMat, CopyChecks) {
  // copyTo compares bytes per row, not types. Four CV_8UC3 pixels take 12 bytes, as do twelve
  // CV_8UC1 pixels, while five CV_8UC1 pixels take 5 and are refused.
  Fake src(4, 4, CV_8UC3), other(4, 5, CV_8UC1), same_width(4, 12, CV_8UC1);
  std::string log = ErrorsOf([&] { src.mat.impl()->copyTo(*other.mat.impl()); });
  EXPECT_TRUE(Has(log, "copyTo: size not match")) << log;
  EXPECT_TRUE(other.untouched());
  // Equal byte widths pass the check (the copy itself then fails at the runtime here).
  log = ErrorsOf([&] { src.mat.impl()->copyTo(*same_width.mat.impl()); });
  EXPECT_FALSE(Has(log, "copyTo: size not match")) << log;
  // A copy onto itself does nothing.
  log = ErrorsOf([&] { src.mat.impl()->copyTo(*src.mat.impl()); });
  // Without a device a CUDA copy would fail and log, so the empty text shows that the call
  // returned before it reached the runtime.
  EXPECT_EQ(log, "");
  // copyFrom into a matrix of another size is denied.
  cv::Mat image(3, 3, CV_8UC3, cv::Scalar::all(1));
  log = ErrorsOf([&] { src.mat.copyFrom(image); });
  EXPECT_TRUE(Has(log, "Object not empty, copyFrom() denied")) << log;
  EXPECT_TRUE(src.untouched());
}

// Channel numbers count from 0 on both sides: 3 is out of range for a three-channel source and 1
// for a one-channel target. Size and depth have to agree too, which one extra column or 16-bit
// elements break.
TEST(CUMat, ChannelCopyChecks) {
  Fake src(4, 4, CV_8UC3), dst(4, 4, CV_8UC1), wide(4, 5, CV_8UC1), deep(4, 4, CV_16UC1);
  std::string log = ErrorsOf([&] { src.mat.copyChannelTo(dst.mat, 3, 0); });
  EXPECT_TRUE(Has(log, "incorrect channel ID. ")) << log;
  log = ErrorsOf([&] { src.mat.copyChannelTo(dst.mat, 0, 1); });
  EXPECT_TRUE(Has(log, "incorrect channel ID. ")) << log;
  log = ErrorsOf([&] { src.mat.copyChannelTo(wide.mat, 0, 0); });
  EXPECT_TRUE(Has(log, "size or depth not matching. ")) << log;
  log = ErrorsOf([&] { src.mat.copyChannelTo(deep.mat, 0, 0); });
  EXPECT_TRUE(Has(log, "size or depth not matching. ")) << log;
  CUMat empty;
  log = ErrorsOf([&] { src.mat.copyChannelTo(empty, 0, 0); });
  EXPECT_TRUE(Has(log, "empty")) << log;
  EXPECT_TRUE(dst.untouched());
}

// A size mismatch is only reported; the exchange still happens. It trades handles and not pixels,
// so afterwards a.mat describes the 2 x 3 float block that lives in b.bytes.
TEST(CUMat, SwapExchangesEvenWhenSizesDiffer) {
  Fake a(4, 4, CV_8UC1), b(2, 3, CV_32FC1);
  const std::string log = ErrorsOf([&] { rir::swap(a.mat, b.mat); });
  EXPECT_TRUE(Has(log, "swap size not matching. ")) << log;
  EXPECT_EQ(a.mat.type(), CV_32FC1);
  EXPECT_EQ(b.mat.type(), CV_8UC1);
  EXPECT_EQ(a.mat.data(), b.bytes.data());
}

TEST(CUMat, ArithmeticChecks) {
  Fake a(4, 4, CV_8UC1), b(4, 4, CV_8UC3), dst(4, 4, CV_8UC1);
  // The list deduces a single function pointer type, so overloading one of the three or changing
  // its signature alone stops this loop from compiling.
  for (auto op : {rir::add, rir::subtract, rir::multiply}) {
    const std::string log = ErrorsOf([&] { op(a.mat, b.mat, dst.mat); });
    EXPECT_TRUE(Has(log, "data type/dimension not matching")) << log;
    // A single line shows that the call returned at the failed check; going on to a missing device
    // would have logged a second failure.
    EXPECT_EQ(Lines(log), 1) << log;
  }
  std::string log = ErrorsOf([&] { a.mat += b.mat; });
  EXPECT_TRUE(Has(log, "data type/dimension not matching \n")) << log;
  // These matrices agree with each other and so pass the shape check, which lets the call reach
  // the choice by type, where CV_8UC4 has no case.
  Fake c(4, 4, CV_8UC4), d(4, 4, CV_8UC4), e(4, 4, CV_8UC4);
  log = ErrorsOf([&] { rir::add(c.mat, d.mat, e.mat); });
  EXPECT_TRUE(Has(log, "unknown data type")) << log;
  log = ErrorsOf([&] { c.mat *= d.mat; });
  EXPECT_TRUE(Has(log, "unknown data type")) << log;
  CUMat empty;
  log = ErrorsOf([&] { rir::add(a.mat, empty, dst.mat); });
  EXPECT_EQ(log, "");
  EXPECT_TRUE(dst.untouched());
  EXPECT_TRUE(e.untouched());
  EXPECT_EQ(&(a.mat -= a.mat), &a.mat);
}

TEST(CUMat, ConvertChecks) {
  struct Case {
    int src, dst;
    const char* message;  // nullptr: no message at all
  };
  // The digit that ends a depth message is the OpenCV depth code of the source, even where the
  // target is the unsupported side: CV_8U is 0, CV_16U 2, CV_16S 3, CV_32F 5 and CV_64F 6. So
  // CV_8UC1 to CV_32SC1 reports depth0.
  const Case cases[] = {
      {CV_8UC1, CV_8UC3, "channels/size not matching"},
      {CV_16SC1, CV_32FC1, "unsupported depth3"},
      {CV_16UC1, CV_16SC1, "unsupported depth2"},
      {CV_32FC1, CV_16SC1, "unsupported depth5"},
      {CV_8UC1, CV_32SC1, "unsupported depth0"},
      {CV_64FC1, CV_32FC1, "unsupported depth6"},
      {CV_8UC1, CV_8UC1, nullptr},  // same depth: nothing is copied
      {CV_32FC3, CV_32FC3, nullptr},
  };
  for (const Case& c : cases) {
    Fake s(3, 4, c.src), d(3, 4, c.dst);
    const std::string log = ErrorsOf([&] { s.mat.convertTo(d.mat); });
    if (c.message) {
      EXPECT_TRUE(Has(log, std::string(c.message) + "\n")) << log;
    } else {
      EXPECT_EQ(log, "");
    }
    EXPECT_TRUE(d.untouched());
  }
}

// Code 1 refuses a three-channel target, 2 a grey target of another depth and 0 a one-channel
// target. Code 5, or a CV_16S pair, is dropped without a message, so the log does not tell a
// caller that nothing was converted.
TEST(CUMat, ColourChecks) {
  Fake rgb(4, 4, CV_8UC3), rgb2(4, 4, CV_8UC3), grey(4, 4, CV_8UC1), grey16(4, 4, CV_16UC1);
  std::string log = ErrorsOf([&] { rgb.mat.cvtColorTo(rgb2.mat, 1); });
  EXPECT_TRUE(Has(log, "Channels/Size not matching \n")) << log;
  log = ErrorsOf([&] { rgb.mat.cvtColorTo(grey16.mat, 2); });
  EXPECT_TRUE(Has(log, "Channels/Size not matching ")) << log;
  log = ErrorsOf([&] { rgb.mat.cvtColorTo(grey.mat, 0); });
  EXPECT_TRUE(Has(log, "Channels/Size not matching ")) << log;
  log = ErrorsOf([&] { rgb.mat.cvtColorTo(rgb2.mat, 5); });
  EXPECT_EQ(log, "");
  Fake s16(4, 4, CV_16SC3), s16b(4, 4, CV_16SC3);
  log = ErrorsOf([&] { s16.mat.cvtColorTo(s16b.mat, 0); });  // passes, left unconverted
  EXPECT_EQ(log, "");
  EXPECT_TRUE(rgb2.untouched());
  EXPECT_TRUE(grey.untouched());
}

TEST(CUMat, ResizeChecks) {
  Fake a(8, 8, CV_8UC1), b(4, 4, CV_8UC3), c(4, 4, CV_8UC1);
  std::string log = ErrorsOf([&] { rir::resize(a.mat, b.mat, 0); });
  EXPECT_TRUE(Has(log, "src and dst type not matching. \n")) << log;
  log = ErrorsOf([&] { rir::resize(a.mat, c.mat, 3); });
  EXPECT_EQ(log, "");
  EXPECT_TRUE(b.untouched());
  EXPECT_TRUE(c.untouched());
}

TEST(CUMat, GaussianChecks) {
  const struct {
    int ksize, mask;
  } masks[] = {{3, 200}, {5, 201}, {7, 400}, {9, 500}, {11, 600}, {13, 700}, {15, 800}};
  for (const auto& m : masks) {
    EXPECT_EQ(ErrorsOf([&] { EXPECT_EQ(rir::CUMatImplFilter::maskSize(m.ksize), m.mask); }), "");
  }
  // An even size falls back to the value for 5, which is 201, and logs the fallback.
  std::string log = ErrorsOf([] { EXPECT_EQ(rir::CUMatImplFilter::maskSize(4), 201); });
  EXPECT_TRUE(Has(log, "unsupported kernel size, use 5x5")) << log;

  Fake a(8, 8, CV_8UC1), b(8, 9, CV_8UC1), c(8, 8, CV_8UC3), buf(8, 8, CV_8UC1);
  log = ErrorsOf([&] { rir::gaussian(a.mat, b.mat, 3); });
  EXPECT_TRUE(Has(log, "size not matching. \n")) << log;
  Fake u(8, 8, CV_8UC4), v(8, 8, CV_8UC4);
  log = ErrorsOf([&] { rir::gaussian(u.mat, v.mat, 3); });
  EXPECT_TRUE(Has(log, "unknown data type")) << log;

  log = ErrorsOf([&] { rir::gaussian(a.mat, c.mat, buf.mat, {3, 3}, 1.f, 0.f); });
  EXPECT_TRUE(Has(log, "size/type not matching.")) << log;
  EXPECT_FALSE(Has(log, "kernel size must be odd."));
  // Both faults are reported, so one failed check does not hide the other.
  log = ErrorsOf([&] { rir::gaussian(a.mat, b.mat, buf.mat, {4, 3}, 1.f, 0.f); });
  EXPECT_TRUE(Has(log, "kernel size must be odd.")) << log;
  EXPECT_TRUE(Has(log, "size/type not matching.")) << log;
  // A window without taps filters nothing and asks nothing of the device.
  Fake g(8, 8, CV_8UC1), h(8, 8, CV_8UC1), hb(8, 8, CV_8UC1);
  // -1 counts as odd, so it passes the parity check and then leaves no taps to apply; 0 counts as
  // even and stops with the parity message alone.
  log = ErrorsOf([&] { rir::gaussian(g.mat, h.mat, hb.mat, {-1, 3}, 1.f, 0.f); });
  EXPECT_EQ(log, "");
  log = ErrorsOf([&] { rir::gaussian(g.mat, h.mat, hb.mat, {0, 3}, 1.f, 0.f); });
  EXPECT_TRUE(Has(log, "kernel size must be odd.")) << log;
  EXPECT_EQ(Lines(log), 1) << log;
  EXPECT_TRUE(b.untouched());
  EXPECT_TRUE(c.untouched());
  EXPECT_TRUE(h.untouched());
}

TEST(CUMat, HandleErrorLogsAndGoesOn) {
  EXPECT_EQ(ErrorsOf([] { rir::HandleError(cudaSuccess, "x.cu", 1); }), "");
  const std::string log = ErrorsOf([] { rir::HandleError(cudaErrorInvalidValue, "x.cu", 12); });
  // The log prefix names util_cuda.cpp, where the line is written; the caller's file and line,
  // here x.cu and 12, appear in the text.
  EXPECT_TRUE(Has(log, " E util_cuda.cpp:")) << log;
  EXPECT_TRUE(Has(log, std::string(cudaGetErrorString(cudaErrorInvalidValue)) +
                           " in x.cu at line 12\n"))
      << log;
}

TEST(CUMat, OperationsWithoutDeviceOnlyLog) {
  if (rir::IsCudaAvailable()) GTEST_SKIP() << "a CUDA device answers here";
  std::string log = ErrorsOf([] {
    // The allocation fails here, so rows and type alone do not show that memory exists; data() has
    // to be checked.
    CUMat m(4, 4, CV_8UC1);
    EXPECT_EQ(m.data(), nullptr);  // the failed allocation keeps the fields
    EXPECT_EQ(m.rows(), 4);
    EXPECT_EQ(m.type(), CV_8UC1);
    cv::Mat out(4, 4, CV_8UC1, cv::Scalar(3));
    m.copyTo(out);
    EXPECT_EQ(out.at<uint8_t>(0, 0), 3);
    Fake a(8, 8, CV_8UC1), b(8, 8, CV_8UC1), buf(8, 8, CV_8UC1);
    rir::gaussian(a.mat, b.mat, buf.mat, {3, 3}, 1.f, 0.f);
    rir::gaussian(a.mat, b.mat, 3);
    rir::resize(a.mat, b.mat, 0);
    rir::add(a.mat, a.mat, b.mat);
    EXPECT_TRUE(b.untouched());
  });
  EXPECT_TRUE(Has(log, " in ")) << log;
  EXPECT_TRUE(Has(log, "cumat.cpp at line ")) << log;
}

}  // namespace
