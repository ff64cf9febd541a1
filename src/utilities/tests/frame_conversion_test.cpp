// Frames and images: the plane headers (sizes, sample types and strides
// against FFmpeg's own plane layout) and the GPU upload, which needs a CUDA
// device.
#include <gtest/gtest.h>

#include <av_toolbox/frame_util.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "atelier_testing/test_support.h"
#include "rir/gpu_availability.h"
#include "utilities/frame_conversion.h"
#include "utilities/scaler_pool.h"

#include <thread>

#if COR_WITH_CUDA
#include "cumat/cumat.h"
#endif

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace atelier {
namespace util {
namespace {

// One plane of a 6 x 4 frame (odd chroma sizes are rounded up).
struct PlaneCase {
  AVPixelFormat format;
  int plane, rows, cols, type;
};

TEST(FramePlanes, HeadersFollowEachFormatsPlanes) {
  const PlaneCase cases[] = {
      {AV_PIX_FMT_YUV420P, 0, 4, 6, CV_8UC1},   {AV_PIX_FMT_YUV420P, 1, 2, 3, CV_8UC1},
      {AV_PIX_FMT_YUV420P, 2, 2, 3, CV_8UC1},   {AV_PIX_FMT_NV12, 0, 4, 6, CV_8UC1},
      {AV_PIX_FMT_NV12, 1, 2, 3, CV_8UC2},      {AV_PIX_FMT_P010LE, 0, 4, 6, CV_16UC1},
      {AV_PIX_FMT_P010LE, 1, 2, 3, CV_16UC2},   {AV_PIX_FMT_YUV422P, 1, 4, 3, CV_8UC1},
      {AV_PIX_FMT_BGR24, 0, 4, 6, CV_8UC3},     {AV_PIX_FMT_RGBA, 0, 4, 6, CV_8UC4},
      {AV_PIX_FMT_UYVY422, 0, 4, 6, CV_8UC2},   {AV_PIX_FMT_GBRP, 2, 4, 6, CV_8UC1},
      {AV_PIX_FMT_YUVA420P, 3, 4, 6, CV_8UC1},  {AV_PIX_FMT_RGB48LE, 0, 4, 6, CV_16UC3},
  };
  for (const PlaneCase& c : cases) {
    SCOPED_TRACE(std::string(av_get_pix_fmt_name(c.format)) + " plane " + std::to_string(c.plane));
    const auto frame = cor::NewVideoFrame(6, 4, c.format, 32);
    ASSERT_NE(frame, nullptr);
    const cv::Mat plane = FrameConversion::planeToMat(frame, c.plane);
    ASSERT_FALSE(plane.empty());
    EXPECT_EQ(plane.rows, c.rows);
    EXPECT_EQ(plane.cols, c.cols);
    EXPECT_EQ(plane.type(), c.type);
    EXPECT_EQ(plane.data, frame->data[c.plane]);
    EXPECT_EQ(plane.step[0], static_cast<size_t>(frame->linesize[c.plane]));
    // A row of the header is the row FFmpeg lays out for that plane.
    EXPECT_EQ(static_cast<int>(plane.cols * plane.elemSize()), av_image_get_linesize(c.format, 6, c.plane));
  }
}

TEST(FramePlanes, NothingToWrapGivesNothing) {
  const auto yuv = cor::NewVideoFrame(6, 4, AV_PIX_FMT_YUV420P, 32);
  EXPECT_TRUE(FrameConversion::planeToMat(yuv, 3).empty());
  EXPECT_TRUE(FrameConversion::planeToMat(yuv, -1).empty());
  EXPECT_TRUE(FrameConversion::planeToMat(nullptr, 0).empty());
  // A hardware frame's planes are not host memory.
  std::shared_ptr<AVFrame> hardware = cor::NewAVFrame();
  uint8_t byte = 0;
  hardware->format = AV_PIX_FMT_CUDA;
  hardware->width = 6;
  hardware->height = 4;
  hardware->data[0] = &byte;
  hardware->linesize[0] = 6;
  EXPECT_TRUE(FrameConversion::planeToMat(hardware, 0).empty());
  atelier::testing::LogCapture log;
  EXPECT_EQ(FrameConversion::frameToGpuMat(hardware, 0), nullptr);
  EXPECT_NE(log.text().find("cannot be uploaded"), std::string::npos) << log.text();
}

TEST(FramePlanes, UploadedPlaneComesBackFromTheDevice) {
  const auto frame = cor::NewVideoFrame(6, 4, AV_PIX_FMT_NV12, 32);
  ASSERT_NE(frame, nullptr);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 6; ++x) frame->data[1][y * frame->linesize[1] + x] = static_cast<uint8_t>(y * 16 + x);
  if (!rir::IsCudaAvailable()) {
    atelier::testing::LogCapture log;
    EXPECT_EQ(FrameConversion::frameToGpuMat(frame, 1), nullptr);
    EXPECT_NE(log.text().find("no CUDA device"), std::string::npos) << log.text();
    GTEST_SKIP() << "no CUDA device on this machine: the upload is not run";
  }
#if COR_WITH_CUDA
  const auto image = FrameConversion::frameToGpuMat(frame, 1);
  ASSERT_NE(image, nullptr);
  cv::Mat back;
  rir::CUMat(*image).copyTo(back);
  EXPECT_EQ(cv::norm(back, FrameConversion::planeToMat(frame, 1), cv::NORM_INF), 0.0);
#endif
}

constexpr int kWidth = 128, kHeight = 96;

// ffmpeg's test pattern, one frame in a pixel format, as FFmpeg lays it out
// (rawvideo), and that buffer as a frame of ours. "smooth" blurs the pattern
// at half size and doubles it by repetition, so that every 2 x 2 block has
// one colour and chroma subsampling loses next to nothing.
std::vector<uint8_t> Pattern(const char* format, bool smooth) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("atelier_pattern_" + std::to_string(getpid()) + "_" + format + ".raw"))
                               .string();
  const std::string filter = smooth ? "testsrc2=size=64x48,gblur=sigma=3,scale=128:96:flags=neighbor"
                                    : "testsrc2=size=128x96";
  bool ok = false;
  atelier::testing::runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", filter, "-frames:v", "1", "-pix_fmt",
                             format, "-f", "rawvideo", path},
                            ok);
  EXPECT_TRUE(ok) << format;
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  return bytes;
}

std::shared_ptr<AVFrame> FrameOf(const std::vector<uint8_t>& bytes, AVPixelFormat format) {
  auto frame = cor::NewVideoFrame(kWidth, kHeight, format, 32);
  uint8_t* data[4];
  int lines[4];
  av_image_fill_arrays(data, lines, bytes.data(), format, kWidth, kHeight, 1);
  av_image_copy(frame->data, frame->linesize, const_cast<const uint8_t**>(data), lines, format, kWidth, kHeight);
  return frame;
}

// swscale's own BGR picture of a frame, exact and with full chroma.
cv::Mat SwscaleBgr(const std::shared_ptr<AVFrame>& frame) {
  SwsContext* ctx = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                   frame->width, frame->height, AV_PIX_FMT_BGR24,
                                   SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
  cv::Mat out(frame->height, frame->width, CV_8UC3);
  uint8_t* dst[4] = {out.data};
  int lines[4] = {static_cast<int>(out.step[0])};
  sws_scale(ctx, frame->data, frame->linesize, 0, frame->height, dst, lines);
  sws_freeContext(ctx);
  return out;
}

double MaxDiff(const cv::Mat& a, const cv::Mat& b) { return cv::norm(a, b, cv::NORM_INF); }

// The frequent formats to BGR against OpenCV's converters, UYVY also against
// swscale, the full-range 4:2:0 and 16-bit RGB against swscale.
TEST(FrameConversion, FramesToImagesAgreeWithOpenCvAndSwscale) {
  struct Case {
    AVPixelFormat format;
    int opencvCode;  // -1: swscale only
  };
  for (const Case& c : {Case{AV_PIX_FMT_YUV420P, cv::COLOR_YUV2BGR_I420}, Case{AV_PIX_FMT_NV12, cv::COLOR_YUV2BGR_NV12},
                        Case{AV_PIX_FMT_UYVY422, cv::COLOR_YUV2BGR_UYVY}, Case{AV_PIX_FMT_YUVJ420P, -1},
                        Case{AV_PIX_FMT_RGB48LE, -1}}) {
    const char* name = av_get_pix_fmt_name(c.format);
    SCOPED_TRACE(name);
    // UYVY's chroma pairs are interpolated by swscale and repeated by
    // OpenCV: on the smooth pattern both readings agree, to one level more
    // than the direct converters (swscale's packed 4:2:2 reader rounds its
    // own way).
    const bool packed = c.format == AV_PIX_FMT_UYVY422;
    const double tolerance = packed ? 3.0 : 2.0;
    const std::vector<uint8_t> bytes = Pattern(name, packed);
    ASSERT_EQ(bytes.size(), static_cast<size_t>(av_image_get_buffer_size(c.format, kWidth, kHeight, 1)));
    const auto frame = FrameOf(bytes, c.format);
    const std::shared_ptr<cv::Mat> image = FrameConversion::frameToMat(frame);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->type(), CV_8UC3);
    ASSERT_EQ(image->size(), cv::Size(kWidth, kHeight));
    if (c.opencvCode >= 0) {
      const int rows = c.format == AV_PIX_FMT_UYVY422 ? kHeight : kHeight * 3 / 2;
      const int type = c.format == AV_PIX_FMT_UYVY422 ? CV_8UC2 : CV_8UC1;
      cv::Mat expected;
      cv::cvtColor(cv::Mat(rows, kWidth, type, const_cast<uint8_t*>(bytes.data())), expected, c.opencvCode);
      EXPECT_LE(MaxDiff(*image, expected), tolerance);
    }
    if (c.opencvCode < 0 || packed) { EXPECT_LE(MaxDiff(*image, SwscaleBgr(frame)), tolerance); }
  }
}

// A BGR picture to each format and back. libyuv's limited-range 4:2:0
// converters work in 6- and 8-bit fixed point: a few saturated blues come back
// up to 5 levels off, so those two formats are held to +-3 on all but 1 in 200
// samples and to +-6 everywhere.
TEST(FrameConversion, ImagesRoundTripThroughEachFormat) {
  const std::vector<uint8_t> bytes = Pattern("bgr24", true);
  const cv::Mat source(kHeight, kWidth, CV_8UC3, const_cast<uint8_t*>(bytes.data()));
  for (AVPixelFormat format : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_NV12, AV_PIX_FMT_UYVY422,
                               AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_YUV444P, AV_PIX_FMT_RGBA}) {
    SCOPED_TRACE(av_get_pix_fmt_name(format));
    const std::shared_ptr<AVFrame> frame = FrameConversion::matToFrame(source, format);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->format, format);
    EXPECT_EQ(frame->width, kWidth);
    EXPECT_EQ(frame->height, kHeight);
    const std::shared_ptr<cv::Mat> back = FrameConversion::frameToMat(frame);
    ASSERT_NE(back, nullptr);
    if (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_NV12) {
      cv::Mat diff;
      cv::absdiff(*back, source, diff);
      EXPECT_LE(cv::countNonZero(diff.reshape(1) > 3), static_cast<int>(diff.total() * 3 / 200));
      EXPECT_LE(MaxDiff(*back, source), 6.0);
    } else {
      EXPECT_LE(MaxDiff(*back, source), 3.0);
    }
  }
  EXPECT_EQ(FrameConversion::matToFrame(source, AV_PIX_FMT_CUDA), nullptr);
  EXPECT_EQ(FrameConversion::matToFrame(source, AV_PIX_FMT_VIDEOTOOLBOX), nullptr);
}

TEST(FrameConversion, FormatConversionsKeepTheFrame) {
  const auto nv12 = FrameOf(Pattern("nv12", false), AV_PIX_FMT_NV12);
  nv12->pts = 4200;
  nv12->pkt_dts = 4100;
  // Already in the format: the same frame, no copy.
  EXPECT_EQ(FrameConversion::ConvertFrameToFormat(nv12, AV_PIX_FMT_NV12), nv12);
  const auto yuv = FrameConversion::ConvertFrameToFormat(nv12, AV_PIX_FMT_YUV420P);
  ASSERT_NE(yuv, nullptr);
  const auto again = FrameConversion::ConvertFrameToFormat(yuv, AV_PIX_FMT_NV12);
  ASSERT_NE(again, nullptr);
  for (const auto& f : {yuv, again}) {
    EXPECT_EQ(f->width, kWidth);
    EXPECT_EQ(f->height, kHeight);
    EXPECT_EQ(f->pts, 4200);
    EXPECT_EQ(f->pkt_dts, 4100);
  }
  // The planes survive the trip exactly (libyuv only moves samples).
  EXPECT_EQ(MaxDiff(FrameConversion::planeToMat(again, 0), FrameConversion::planeToMat(nv12, 0)), 0.0);
  EXPECT_EQ(MaxDiff(FrameConversion::planeToMat(again, 1), FrameConversion::planeToMat(nv12, 1)), 0.0);
  // Clones share the buffers.
  const auto clone = FrameConversion::cloneFrame(nv12);
  EXPECT_NE(clone, nv12);
  EXPECT_EQ(clone->data[0], nv12->data[0]);
  EXPECT_EQ(clone->pts, 4200);
  EXPECT_EQ(FrameConversion::pixelFormatDepth(AV_PIX_FMT_P010LE), 10);
  EXPECT_EQ(FrameConversion::frameDepth(nv12), 8);
}

TEST(FrameConversion, CudaFramesNeedADevice) {
  if (!rir::IsCudaAvailable()) GTEST_SKIP() << "no CUDA device on this machine: CUDA frames are not downloaded";
}

// Each thread keeps its last five scalers: a sixth source size evicts the
// first one's, which is then made anew; another thread makes its own.
TEST(ScalerPools, FiveScalersPerThread) {
  const auto target = cor::NewVideoFrame(16, 16, AV_PIX_FMT_BGR24, 32);
  std::vector<std::shared_ptr<AVFrame>> sources;
  for (int i = 0; i < 6; ++i) sources.push_back(cor::NewVideoFrame(16 + 2 * i, 16, AV_PIX_FMT_YUV420P, 32));
  std::thread([&] {
    const auto first = ScalerPool::getScaler(sources[0], target);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ScalerPool::getScaler(sources[0], target), first);
    for (int i = 1; i < 5; ++i) ScalerPool::getScaler(sources[i], target);
    EXPECT_EQ(ScalerPool::size(), 5);
    EXPECT_EQ(ScalerPool::getScaler(sources[0], target), first);
    ScalerPool::getScaler(sources[5], target);
    EXPECT_EQ(ScalerPool::size(), 5);
    const auto again = ScalerPool::getScaler(sources[0], target);
    EXPECT_NE(again, first);
    // The evicted scaler still works for its holder.
    std::shared_ptr<AVFrame> out;
    EXPECT_GE(first->ScaleFrame(sources[0], out), 0);
    std::shared_ptr<cor::Scaler> other;
    std::thread([&] { other = ScalerPool::getScaler(sources[0], target); }).join();
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, again);
  }).join();
}

}  // namespace
}  // namespace util
}  // namespace atelier
