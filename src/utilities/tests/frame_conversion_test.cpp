// Frames and images: the plane headers (sizes, sample types and strides
// against FFmpeg's own plane layout) and the GPU upload, which needs a CUDA
// device.
#include <gtest/gtest.h>

#include <av_toolbox/frame_util.h>
#include <opencv2/core.hpp>

#include "atelier_testing/test_support.h"
#include "rir/gpu_availability.h"
#include "utilities/frame_conversion.h"

#if COR_WITH_CUDA
#include "cumat/cumat.h"
#endif

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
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

}  // namespace
}  // namespace util
}  // namespace atelier
