// Per-format CPU template blenders: the logo planes each format stores, and
// NV12 / I420 frames blended plane by plane against the BGR blend (libyuv makes
// the planar frames and turns the blended planes back into BGR).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <libyuv.h>
#include <opencv2/imgproc.hpp>

#include "TemplateBlender/TemplateBlenderBGR.h"
#include "TemplateBlender/TemplateBlenderNV12.h"
#include "TemplateBlender/TemplateBlenderYUV420P.h"
#include "format_fixtures.h"

namespace cor {
namespace {

using formats_test::smallOffset;

// Closed-form YUV of OpenCV's analogue conversion: Y = .299 R + .587 G + .114 B,
// U = .492 (B − Y) + 128, V = .877 (R − Y) + 128.
cv::Vec3d yuvOf(const cv::Vec3b& bgr) {
  const double y = 0.299 * bgr[2] + 0.587 * bgr[1] + 0.114 * bgr[0];
  return {y, 0.492 * (bgr[0] - y) + 128.0, 0.877 * (bgr[2] - y) + 128.0};
}

// Back in BGR, a one-level rounding step of a chroma plane weighs up to two
// levels (libyuv's blue gain is 2.018), so the planar blend may stray from the
// BGR blend by a few levels where the roundings of both roads add up: at most
// 1 in 1000 channel values beyond 3 levels, and none beyond 5.
void expectCloseToBgr(const cv::Mat& planar, const cv::Mat& reference) {
  cv::Mat d;
  cv::absdiff(planar, reference, d);
  d = d.reshape(1);
  double m = 0;
  cv::minMaxLoc(d, nullptr, &m);
  EXPECT_LE(m, 5.0);
  EXPECT_LE(cv::countNonZero(d > 3), static_cast<int>(d.total() / 1000));
}

double maxDiff(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat d;
  cv::absdiff(a, b, d);
  double m = 0;
  cv::minMaxLoc(d.reshape(1), nullptr, &m);
  return m;
}

std::string captureLog(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

enum class Format { BGR, NV12, YUV420P };

std::unique_ptr<TemplateBlenderImpl> make(Format f) {
  switch (f) {
    case Format::BGR:
      return std::make_unique<TemplateBlenderBGR>();
    case Format::NV12:
      return std::make_unique<TemplateBlenderNV12>();
    default:
      return std::make_unique<TemplateBlenderYUV420P>();
  }
}

// What each class stores for BGRA, grey and BGR logos, checked pixel by pixel
// against the closed-form conversion; two channels keep the earlier planes.
TEST(TemplateFormats, LogoPlanesTable) {
  cv::Mat bgra(6, 10, CV_8UC4), grey(6, 10, CV_8UC1), bgr(6, 10, CV_8UC3);
  cv::randu(bgra, 0, 256);
  cv::randu(grey, 0, 256);
  cv::randu(bgr, 0, 256);
  struct Case {
    Format format;
    size_t planes;
  } cases[] = {{Format::BGR, 1}, {Format::NV12, 2}, {Format::YUV420P, 3}};
  for (const Case& c : cases) {
    for (const cv::Mat& logo : {bgra, grey, bgr}) {
      auto b = make(c.format);
      b->setLogoImage(logo);
      ASSERT_EQ(b->logoImages.size(), c.planes);
      ASSERT_EQ(b->logoAlphas.size(), c.planes);
      for (size_t p = 0; p < c.planes; ++p) {
        const cv::Mat& img = b->logoImages[p];
        const cv::Mat& alpha = b->logoAlphas[p];
        ASSERT_EQ(img.size(), logo.size());
        ASSERT_EQ(alpha.size(), logo.size());
        ASSERT_EQ(alpha.type(), CV_8UC1);
        const int expectChannels = c.format == Format::BGR ? 3 : (c.format == Format::NV12 && p == 1 ? 2 : 1);
        ASSERT_EQ(img.type(), CV_8UC(expectChannels));
        for (int r = 0; r < logo.rows; ++r) {
          for (int x = 0; x < logo.cols; ++x) {
            cv::Vec3b src;
            int opacity = 255;
            if (logo.channels() == 4) {
              const cv::Vec4b v = logo.at<cv::Vec4b>(r, x);
              src = cv::Vec3b(v[0], v[1], v[2]);
              opacity = v[3];
            } else if (logo.channels() == 1) {
              src = cv::Vec3b::all(logo.at<uint8_t>(r, x));
            } else {
              src = logo.at<cv::Vec3b>(r, x);
            }
            ASSERT_EQ(alpha.at<uint8_t>(r, x), opacity);
            if (c.format == Format::BGR) {
              ASSERT_EQ(img.at<cv::Vec3b>(r, x), src);
              continue;
            }
            const cv::Vec3d yuv = yuvOf(src);
            std::vector<double> want, got;
            if (p == 0) {
              want = {yuv[0]};
              got = {double(img.at<uint8_t>(r, x))};
            } else if (c.format == Format::NV12) {
              want = {yuv[1], yuv[2]};
              got = {double(img.at<cv::Vec2b>(r, x)[0]), double(img.at<cv::Vec2b>(r, x)[1])};
            } else {
              want = {std::clamp(yuv[p], 0.0, 255.0)};
              got = {double(img.at<uint8_t>(r, x))};
            }
            for (size_t k = 0; k < want.size(); ++k) {
              ASSERT_NEAR(got[k], std::clamp(want[k], 0.0, 255.0), 1.0) << p << " " << r << " " << x;
            }
          }
        }
      }
      // A two-channel logo is refused and the planes stay.
      const uchar* before = b->logoImages[0].data;
      const std::string log = captureLog([&] { b->setLogoImage(cv::Mat(4, 4, CV_8UC2)); });
      EXPECT_NE(log.find("setLogoImage channels = 2, not supported!"), std::string::npos) << log;
      EXPECT_EQ(b->logoImages.size(), c.planes);
      EXPECT_EQ(b->logoImages[0].data, before);
    }
  }
}

// The smooth dual-fisheye frame as BGRA.
cv::Mat smoothFrameBgra() {
  cv::Mat bgra;
  cv::cvtColor(formats_test::smoothDualFisheye(), bgra, cv::COLOR_BGR2BGRA);
  return bgra;
}

cv::Mat nv12ToBgr(const cv::Mat& y, const cv::Mat& uv) {
  cv::Mat argb(y.size(), CV_8UC4), bgr;
  libyuv::NV12ToARGB(y.data, int(y.step), uv.data, int(uv.step), argb.data, int(argb.step), y.cols,
                     y.rows);
  cv::cvtColor(argb, bgr, cv::COLOR_BGRA2BGR);
  return bgr;
}

cv::Mat i420ToBgr(const cv::Mat& y, const cv::Mat& u, const cv::Mat& v) {
  cv::Mat argb(y.size(), CV_8UC4), bgr;
  libyuv::I420ToARGB(y.data, int(y.step), u.data, int(u.step), v.data, int(v.step), argb.data,
                     int(argb.step), y.cols, y.rows);
  cv::cvtColor(argb, bgr, cv::COLOR_BGRA2BGR);
  return bgr;
}

// The grey level libyuv shows for Y = v with neutral chroma.
int displayedGrey(int v) {
  cv::Mat y(2, 2, CV_8UC1, cv::Scalar(v)), c(1, 1, CV_8UC1, cv::Scalar(128));
  return i420ToBgr(y, c, c).at<cv::Vec3b>(0, 0)[1];
}

// A grey logo of level `level` whose opacity rises smoothly from 0 at the top
// of its strip to 255 at the bottom.
cv::Mat greyRampLogo(int level) {
  cv::Mat logo(40, 400, CV_8UC4);
  for (int r = 0; r < logo.rows; ++r) {
    const auto a = static_cast<uint8_t>(std::lround(255.0 * r / (logo.rows - 1)));
    logo.row(r).setTo(cv::Scalar(level, level, level, a));
  }
  return logo;
}

// NV12 and I420 frames made by libyuv from one BGR frame blend plane by plane
// to planes that libyuv turns back into the BGR blend of that frame, in the
// panorama layout without a logo and in the cube layout with a grey logo.
TEST(TemplateFormats, PlanarBlendsMatchTheBgrBlend) {
  const cv::Mat frame = smoothFrameBgra();
  const int w = frame.cols, h = frame.rows;
  cv::Mat y(h, w, CV_8UC1), uv(h / 2, w / 2, CV_8UC2), u(h / 2, w / 2, CV_8UC1),
      v(h / 2, w / 2, CV_8UC1), y2(h, w, CV_8UC1);
  libyuv::ARGBToNV12(frame.data, int(frame.step), y.data, int(y.step), uv.data, int(uv.step), w, h);
  libyuv::ARGBToI420(frame.data, int(frame.step), y2.data, int(y2.step), u.data, int(u.step),
                     v.data, int(v.step), w, h);
  // The BGR frame the planar frames stand for.
  const cv::Mat fromNv12 = nv12ToBgr(y, uv), fromI420 = i420ToBgr(y2, u, v);

  const int yuvLogoLevel = 180, bgrLogoLevel = displayedGrey(yuvLogoLevel);
  for (int layout : {0, 1}) {
    SCOPED_TRACE(layout);
    const cv::Size size = layout == 0 ? cv::Size(800, 400) : cv::Size(600, 400);
    auto setUp = [&](TemplateBlenderImpl& b, int logoLevel) {
      b.setOutputLayout(layout);
      b.init(smallOffset());
      ASSERT_TRUE(b.isInitialised());
      if (layout == 1) b.setLogoImage(greyRampLogo(logoLevel));
    };
    TemplateBlenderBGR bgr;
    setUp(bgr, bgrLogoLevel);
    cv::Mat refNv12(size, CV_8UC3), refI420(size, CV_8UC3);
    ASSERT_EQ(bgr.blendImage(fromNv12, refNv12), 0);
    ASSERT_EQ(bgr.blendImage(fromI420, refI420), 0);

    TemplateBlenderNV12 nv12;
    setUp(nv12, yuvLogoLevel);
    std::vector<cv::Mat> outNv12{cv::Mat(size, CV_8UC1), cv::Mat(size / 2, CV_8UC2)};
    ASSERT_EQ(nv12.blendImage(std::vector<cv::Mat>{y, uv}, outNv12), 0);
    expectCloseToBgr(nv12ToBgr(outNv12[0], outNv12[1]), refNv12);

    TemplateBlenderYUV420P i420;
    setUp(i420, yuvLogoLevel);
    std::vector<cv::Mat> outI420{cv::Mat(size, CV_8UC1), cv::Mat(size / 2, CV_8UC1),
                                 cv::Mat(size / 2, CV_8UC1)};
    ASSERT_EQ(i420.blendImage(std::vector<cv::Mat>{y2, u, v}, outI420), 0);
    expectCloseToBgr(i420ToBgr(outI420[0], outI420[1], outI420[2]), refI420);

    if (layout == 1) {
      // The logo really is drawn: the nadir face is mostly logo.
      cv::Mat plain(size, CV_8UC3);
      TemplateBlenderBGR noLogo;
      noLogo.setOutputLayout(1);
      noLogo.init(smallOffset());
      noLogo.blendImage(fromNv12, plain);
      EXPECT_GT(maxDiff(plain, refNv12), 20.0);
    }
  }
}

}  // namespace
}  // namespace cor
