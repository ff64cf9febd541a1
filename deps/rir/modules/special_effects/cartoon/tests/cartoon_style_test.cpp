// The cartoon style on the CPU: its tables and colour look against closed
// forms, its steps against OpenCV and computations made here, the frame
// pipeline's stream protocol, and a stylised synthetic scene.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include <opencv2/imgproc.hpp>

#include "knifebase/Process.h"
#include "rir/cartoon_style.h"
#include "rir/cartoon_style_cpu.h"

namespace {

using rir::CartoonStyleCpu;

CartoonStyleCpu& initialised() {
  static CartoonStyleCpu cpu;
  static bool done = false;
  if (!done) {
    cpu.Init(64, 48);
    done = true;
  }
  return cpu;
}

TEST(CartoonTables, WeightsQuantiserEdgesAndLook) {
  const CartoonStyleCpu& c = initialised();
  EXPECT_EQ(c.licWeights(), (std::vector<int32_t>{256, 248, 225, 193, 155, 117, 83, 55, 34, 20}));
  const auto& q = c.quantLut();
  EXPECT_EQ(q[25], 0);
  EXPECT_EQ(q[26], 51);
  EXPECT_EQ(q[229], 204);
  EXPECT_EQ(q[230], 255);
  std::set<int> levels(q.begin(), q.end());
  EXPECT_EQ(levels, (std::set<int>{0, 51, 102, 153, 204, 255}));
  const auto& e = c.edgeTable();
  EXPECT_EQ(e[0][0], 255);
  EXPECT_EQ(e[97][100], 255);
  EXPECT_EQ(e[96][100], 0);
  EXPECT_EQ(e[200][206], 255);
  EXPECT_EQ(e[200][207], 0);

  const auto& lut = c.colorLut();
  struct Anchor {
    int i0, i1, i2;
    std::array<uint8_t, 3> entry;
  };
  const Anchor anchors[] = {{0, 0, 0, {40, 22, 75}},       {4, 4, 4, {147, 101, 87}}, {8, 8, 8, {230, 184, 142}},
                            {12, 12, 12, {248, 234, 211}}, {15, 15, 15, {251, 239, 214}}, {15, 0, 0, {252, 48, 61}},
                            {0, 15, 0, {155, 231, 183}},   {0, 0, 15, {63, 32, 254}}};
  for (const Anchor& a : anchors) EXPECT_EQ(lut[256 * a.i0 + 16 * a.i1 + a.i2], a.entry) << a.i0 << a.i1 << a.i2;
  const int lo[3] = {7, 0, 19}, hi[3] = {255, 239, 255};
  for (int n = 0; n < 3; ++n) {
    int mn = 255, mx = 0;
    for (const auto& entry : lut) {
      mn = std::min<int>(mn, entry[n]);
      mx = std::max<int>(mx, entry[n]);
    }
    EXPECT_EQ(mn, lo[n]) << n;
    EXPECT_EQ(mx, hi[n]) << n;
  }
  // Black a dark purple, greys blues of rising lightness.
  for (int i = 1; i < 16; ++i) {
    const auto& a = lut[273 * (i - 1)];
    const auto& b = lut[273 * i];
    EXPECT_GE(b[0] + b[1] + b[2], a[0] + a[1] + a[2]) << i;
    if (i >= 4) { EXPECT_GT(b[0], b[2]) << i; }  // more blue than red
  }

  cv::Mat px(1, 2, CV_8UC3);
  px.at<cv::Vec3b>(0, 0) = {128, 128, 128};
  px.at<cv::Vec3b>(0, 1) = {255, 255, 255};
  c.ApplyColorLut(px);
  EXPECT_EQ(px.at<cv::Vec3b>(0, 0), cv::Vec3b(230, 184, 142));
  EXPECT_EQ(px.at<cv::Vec3b>(0, 1), cv::Vec3b(251, 239, 214));

  // The integer look equals a floating-point trilinear interpolation of the
  // same table within 1.
  cv::Mat img(64, 64, CV_8UC3);
  cv::randu(img, 0, 256);
  cv::Mat looked = img.clone();
  c.ApplyColorLut(looked);
  for (int y = 0; y < img.rows; ++y) {
    for (int x = 0; x < img.cols; ++x) {
      const cv::Vec3b p = img.at<cv::Vec3b>(y, x);
      double acc[3] = {0, 0, 0};
      for (int o = 0; o < 8; ++o) {
        const int o0 = o >> 2, o1 = (o >> 1) & 1, o2 = o & 1;
        double w = 1;
        int idx[3];
        const int off[3] = {o0, o1, o2};
        for (int n = 0; n < 3; ++n) {
          const double f = (p[n] & 15) / 16.0;
          w *= off[n] ? f : 1 - f;
          idx[n] = std::min((p[n] >> 4) + off[n], 15);
        }
        const auto& entry = lut[256 * idx[0] + 16 * idx[1] + idx[2]];
        for (int n = 0; n < 3; ++n) acc[n] += w * entry[n];
      }
      for (int n = 0; n < 3; ++n) ASSERT_NEAR(looked.at<cv::Vec3b>(y, x)[n], acc[n], 1.0) << x << "," << y;
    }
  }
}

TEST(CartoonTables, TheGeneratorReproducesTheTable) {
  const auto r = knife::RunProcess({"/usr/bin/python3", CARTOON_LUT_SCRIPT});
  ASSERT_EQ(r.exitCode, 0);
  std::ifstream in(CARTOON_LUT_FILE, std::ios::binary);
  std::stringstream kept;
  kept << in.rdbuf();
  EXPECT_EQ(r.output, kept.str());
}

TEST(CartoonSteps, EdgesFlowAndLic) {
  CartoonStyleCpu c;
  c.Init(160, 120);
  cv::Mat luma(120, 160, CV_8UC1);
  cv::randu(luma, 0, 256);
  cv::GaussianBlur(luma, luma, cv::Size(0, 0), 2.0);
  cv::Mat edges;
  c.GaussianEdge(luma, edges);
  cv::Mat narrow, wide;
  cv::GaussianBlur(luma, narrow, cv::Size(0, 0), 0.8, 0.8, cv::BORDER_REFLECT_101);
  cv::GaussianBlur(luma, wide, cv::Size(0, 0), 3.6, 3.6, cv::BORDER_REFLECT_101);
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 160; ++x) {
      int expected = 255;
      if (y > 0 && y < 119 && x > 0 && x < 159) {
        const float b = narrow.at<uint8_t>(y, x) - wide.at<uint8_t>(y, x) * 0.97f;
        expected = b >= 0 ? 255 : cv::saturate_cast<uint8_t>((std::tanh(b * 10.0f) + 1.0f) * 255.0f);
      }
      ASSERT_EQ(edges.at<uint8_t>(y, x), expected) << x << "," << y;
    }
  }
  // One or two rows: no edge lookups.
  cv::Mat thin(2, 40, CV_8UC1, cv::Scalar(10)), thinEdges;
  thin.colRange(20, 40).setTo(200);
  c.GaussianEdge(thin, thinEdges);
  EXPECT_EQ(cv::countNonZero(thinEdges != 255), 0);

  // Stripes at 30 degrees: the flow lies along them.
  const double angle = 30 * CV_PI / 180;
  cv::Mat stripes(120, 160, CV_8UC1);
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 160; ++x) {
      const double across = -x * std::sin(angle) + y * std::cos(angle);
      stripes.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(128 + 100 * std::sin(across * 2 * CV_PI / 12));
    }
  }
  cv::Mat flow;
  c.ComputeFlow(stripes, flow, 13, 2.0f);
  for (int y = 20; y < 100; y += 9) {
    for (int x = 20; x < 140; x += 11) {
      const cv::Vec2f v = flow.at<cv::Vec2f>(y, x);
      EXPECT_NEAR(std::hypot(v[0], v[1]), 2.0, 1e-4);
      double a = std::atan2(v[1], v[0]) - angle;
      while (a > CV_PI / 2) a -= CV_PI;
      while (a < -CV_PI / 2) a += CV_PI;
      EXPECT_LT(std::abs(a) * 180 / CV_PI, 3.0) << x << "," << y;
    }
  }
  // A uniform frame: (2, 0) everywhere.
  cv::Mat flat(40, 40, CV_8UC1, cv::Scalar(77)), flatFlow;
  c.ComputeFlow(flat, flatFlow, 13, 2.0f);
  EXPECT_EQ(flatFlow.at<cv::Vec2f>(20, 20), cv::Vec2f(2, 0));

  // LIC on a constant flow (2, 0): the weighted average along the row,
  // computed here; all white becomes 254, then 253.
  cv::Mat img(30, 60, CV_8UC1);
  cv::randu(img, 0, 256);
  const cv::Mat constant(30, 60, CV_32FC2, cv::Scalar(2, 0));
  cv::Mat lic = img.clone();
  c.Lic(lic, constant, 10);
  const auto& w = c.licWeights();
  for (int y = 0; y < 30; y += 3) {
    for (int x = 0; x < 60; ++x) {
      int sum = 0, weights = 1;
      for (int s : {-1, 1}) {
        for (int k = 1; k < 10; ++k) {
          const int xi = x + s * 2 * (k - 1);
          if (xi < 0 || xi >= 60) break;
          sum += w[k] * img.at<uint8_t>(y, xi);
          weights += w[k];
        }
      }
      ASSERT_EQ(lic.at<uint8_t>(y, x), sum / weights) << x << "," << y;
    }
  }
  cv::Mat white(30, 60, CV_8UC1, cv::Scalar(255));
  c.Lic(white, constant, 10);
  EXPECT_EQ(white.at<uint8_t>(15, 30), 254);
  c.Lic(white, constant, 5);
  EXPECT_EQ(white.at<uint8_t>(15, 30), 253);
}

// A frame that tells its number (1 .. 5): a flat picture whose level falls
// in the k-th step of the luma quantiser.
cv::Mat numbered(int k, int type = CV_8UC3) {
  return cv::Mat(48, 64, type, cv::Scalar::all(12 + 50 * (k - 1)));
}

TEST(CartoonStream, DelayDrainAndFacade) {
  for (int n : {1, 2, 5}) {
    rir::CartoonStyle style;
    ASSERT_TRUE(style.open(rir::kComputeCpu).ok());
    std::vector<int> codes;
    std::vector<cv::Mat> outs;
    for (int k = 1; k <= n; ++k) {
      cv::Mat out;
      codes.push_back(style.CartoonFrame(numbered(k), &out).code);
      outs.push_back(out);
    }
    int guard = 0;
    while (codes.back() != rir::kEof && guard++ < 5) {
      cv::Mat out;
      codes.push_back(style.CartoonFrame(cv::Mat(), &out).code);
      outs.push_back(out);
    }
    std::vector<int> expected;
    if (n == 1) expected = {-20, -20, -21};
    if (n == 2) expected = {-20, -20, 0, -21};
    if (n == 5) expected = {-20, -20, 0, 0, 0, 0, -21};
    EXPECT_EQ(codes, expected) << n;
    // Frame k comes out with call k + 2: the outputs follow the inputs'
    // levels in order.
    std::vector<double> levels;
    for (size_t i = 0; i < codes.size(); ++i) {
      if (codes[i] == 0 || codes[i] == -21) levels.push_back(cv::mean(outs[i])[0]);
    }
    ASSERT_EQ(levels.size(), size_t(n)) << n;
    for (size_t i = 1; i < levels.size(); ++i) EXPECT_GT(levels[i], levels[i - 1]) << n;
    // After the drain a new stream starts; an empty frame then is -10.
    cv::Mat out;
    EXPECT_EQ(style.CartoonFrame(cv::Mat(), &out).code, rir::kInvalidParam);
  }

  // Resubmitting one frame while -20 gives it stylised on the third call.
  rir::CartoonStyle again;
  again.open(0);
  cv::Mat out;
  const cv::Mat frame = numbered(3);
  EXPECT_EQ(again.CartoonFrame(frame, &out).code, rir::kEagain);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(again.CartoonFrame(frame, &out).code, rir::kEagain);
  EXPECT_EQ(again.CartoonFrame(frame, &out).code, rir::kOk);
  EXPECT_EQ(out.size(), frame.size());

  // The facade: -11 before open, -3 for types without a back end, -21 for an
  // empty first frame, a second open keeps the first back end.
  rir::CartoonStyle closed;
  EXPECT_EQ(closed.CartoonFrame(frame, &out).code, rir::kUninited);
  for (int type = 2; type <= 6; ++type) {
    rir::CartoonStyle s;
    EXPECT_EQ(s.open(type).code, rir::kUnsupport) << type;
    EXPECT_EQ(s.CartoonFrame(frame, &out).code, rir::kUninited);
  }
  // The CPU comes last; Vulkan (tested with its back end) first where a
  // device answers.
  const std::vector<int32_t> types = rir::CartoonStyle::GetComputeTypes();
  EXPECT_EQ(types.back(), rir::kComputeCpu);
  rir::CartoonStyle s;
  ASSERT_TRUE(s.open(0).ok());
  EXPECT_EQ(s.computeType(), types.front());
  EXPECT_TRUE(s.open(5).ok());
  EXPECT_EQ(s.computeType(), types.front());
  EXPECT_EQ(s.CartoonFrame(cv::Mat(), &out).code, rir::kEof);
  EXPECT_EQ(s.backend()->width(), 0);  // not initialised
  EXPECT_EQ(s.CartoonFrame(frame, &out).code, rir::kEagain);
  EXPECT_EQ(s.backend()->width(), 64);

  // Frames the effect cannot read: YUV420 or a type that does not fit the
  // format initialise nothing; a later frame of another size is refused.
  rir::CartoonStyle yuv;
  yuv.open(1);
  yuv.setPixelFormat(rir::kPixelYUV420);
  rir::Status st = yuv.CartoonFrame(cv::Mat(72, 64, CV_8UC1, cv::Scalar(9)), &out);
  EXPECT_EQ(st.code, rir::kInvalidParam);
  EXPECT_EQ(st.message, "unsupported pixel format");
  EXPECT_EQ(yuv.backend()->width(), 0);
  rir::CartoonStyle mismatch;
  mismatch.open(1);
  mismatch.setPixelFormat(rir::kPixelBGRA32);
  EXPECT_EQ(mismatch.CartoonFrame(numbered(1), &out).message, "unsupported pixel format");
  st = s.CartoonFrame(cv::Mat(40, 30, CV_8UC3, cv::Scalar::all(5)), &out);
  EXPECT_EQ(st.code, rir::kInvalidParam);
  EXPECT_EQ(st.message, "frame size change");
}

// Grey shapes with soft shading on a grey ground: U and V stay neutral, so
// the look's input differs only by the quantised luma.
cv::Mat scene() {
  cv::Mat s(240, 320, CV_8UC3);
  for (int y = 0; y < s.rows; ++y) {
    for (int x = 0; x < s.cols; ++x) s.at<cv::Vec3b>(y, x) = cv::Vec3b::all(uint8_t(60 + x / 16));
  }
  for (int y = 40; y < 200; ++y) {
    for (int x = 60; x < 150; ++x) s.at<cv::Vec3b>(y, x) = cv::Vec3b::all(uint8_t(190 + (y - 40) / 8));
    for (int x = 190; x < 280; ++x) s.at<cv::Vec3b>(y, x) = cv::Vec3b::all(uint8_t(120 + (x - 190) / 6));
  }
  return s;
}

cv::Mat stylise(const cv::Mat& frame, int format) {
  rir::CartoonStyle style;
  style.open(1);
  style.setPixelFormat(format);
  cv::Mat out;
  for (int i = 0; i < 3; ++i) style.CartoonFrame(frame, &out);
  return out;
}

TEST(CartoonScene, OutlinesAlongEdgesAndFlatInteriors) {
  const cv::Mat in = scene();
  const cv::Mat out = stylise(in, rir::kPixelBGR24);
  ASSERT_EQ(out.type(), CV_8UC3);
  ASSERT_EQ(out.size(), in.size());
  cv::Mat grey;
  cv::cvtColor(out, grey, cv::COLOR_BGR2GRAY);
  // Dark outlines on the shapes' borders, brighter inside and outside.
  const double border = cv::mean(grey(cv::Rect(148, 60, 4, 120)))[0];
  const double inside = cv::mean(grey(cv::Rect(90, 60, 30, 120)))[0];
  EXPECT_LT(border, inside - 40) << border << " " << inside;
  // Interiors take at most six colours (six luma levels through the look).
  for (const cv::Rect r : {cv::Rect(75, 55, 60, 130), cv::Rect(205, 55, 60, 130)}) {
    std::set<uint32_t> colours;
    for (int y = r.y; y < r.br().y; ++y) {
      for (int x = r.x; x < r.br().x; ++x) {
        const cv::Vec3b p = out.at<cv::Vec3b>(y, x);
        colours.insert(p[0] << 16 | p[1] << 8 | p[2]);
      }
    }
    EXPECT_LE(colours.size(), 6u);
  }
  // BGRA in, BGRA out with alpha 255.
  cv::Mat bgra;
  cv::cvtColor(in, bgra, cv::COLOR_BGR2BGRA);
  const cv::Mat outA = stylise(bgra, rir::kPixelBGRA32);
  ASSERT_EQ(outA.type(), CV_8UC4);
  std::vector<cv::Mat> planes;
  cv::split(outA, planes);
  EXPECT_EQ(cv::countNonZero(planes[3] != 255), 0);
  cv::Mat back;
  cv::cvtColor(outA, back, cv::COLOR_BGRA2BGR);
  EXPECT_EQ(cv::norm(back, out, cv::NORM_INF), 0.0);
}

}  // namespace
