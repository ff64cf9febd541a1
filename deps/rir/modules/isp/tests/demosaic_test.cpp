// Every demosaic algorithm on the host against the synthetic frame it was
// mosaiced from and against OpenCV's demosaicing; determinism over threads
// and tilings; the device forms and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include <opencv2/core/ocl.hpp>
#include <opencv2/imgproc.hpp>

#include <tbb/global_control.h>

#include "isp/demosaic.h"
#include "isp/demosaic_rules.h"
#include "isp/raw_types.h"
#include "rir/gpu_availability.h"
#include "raw_fixtures.h"

namespace rir::isp {
namespace {

using testing_raw::kPatterns;
using testing_raw::Pattern;
using testing_raw::sampleBayer;

// A smooth 16-bit frame: waves of a few periods per channel, 6000..59000.
cv::Mat smoothFrame(int rows, int cols, int dy = 0, int dx = 0) {
  cv::Mat img(rows, cols, CV_16UC3);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      const double u = (x + dx) / 97.0, v = (y + dy) / 89.0;
      img.at<cv::Vec3w>(y, x) = cv::Vec3w(
          cv::saturate_cast<uint16_t>(30000 + 21000 * std::sin(2.1 * u + 1.3 * v)),
          cv::saturate_cast<uint16_t>(32000 + 20000 * std::cos(1.7 * u - 2.2 * v)),
          cv::saturate_cast<uint16_t>(28000 + 22000 * std::sin(0.9 * u + 2.9 * v + 0.5)));
    }
  }
  return img;
}

// Blurred noise: detail at every scale the algorithms look at.
cv::Mat textureFrame(int rows, int cols, double sigma = 1.5) {
  cv::Mat img(rows, cols, CV_16UC3);
  cv::RNG rng(7);
  rng.fill(img, cv::RNG::UNIFORM, 0, 65536);
  cv::GaussianBlur(img, img, cv::Size(0, 0), sigma);
  return img;
}

cv::Mat demosaic(const cv::Mat& raw, int rawType, int algorithm, float maxValue = 65535.0f,
                 int rgb = 0) {
  cv::Mat out;
  const Status s = DemosaicOnce(raw, out, rawType, maxValue, algorithm, rgb);
  EXPECT_EQ(s.code, 0) << "algorithm " << algorithm;
  return out;
}

double psnr16(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat da, db;
  a.convertTo(da, CV_64F);
  b.convertTo(db, CV_64F);
  const double mse = cv::norm(da, db, cv::NORM_L2SQR) / double(a.total() * a.channels());
  return 10.0 * std::log10(65535.0 * 65535.0 / std::max(mse, 1e-12));
}

const cv::Rect inner(const cv::Mat& m, int border) {
  return cv::Rect(border, border, m.cols - 2 * border, m.rows - 2 * border);
}

constexpr int kAlgorithms[] = {0, 1, 2, 3, 4};

TEST(IspDemosaicAlgorithms, TableMatchesTheClasses) {
  for (int id : kAlgorithms) {
    const DemosaicAlgorithm& a = kDemosaicAlgorithms[id];
    EXPECT_EQ(a.id, id);
    auto d = Demosaic::Create(1, 65535.0f, id, 0);
    ASSERT_TRUE(d) << id;
    EXPECT_EQ(&d->impl->algorithm(), &a);
    EXPECT_EQ(a.gpu, id == 0);
  }
  EXPECT_EQ(kDemosaicAlgorithms[1].tileWidth, 128);
  EXPECT_EQ(kDemosaicAlgorithms[3].tileHeight, 256);
  EXPECT_EQ(kDemosaicAlgorithms[4].tileWidth, 64);
}

// Each algorithm reproduces a smooth frame from its mosaic (away from a
// 6-pixel border) at least as well as its floor, and no worse than OpenCV's
// edge-aware demosaicing minus the algorithm's margin (about 84 dB here).
// LDI's directional weights are truncated to 128ths, which loses up to 3 % of
// each colour difference (its sum of weights falls short of 128 where the
// gradients differ): its floor is far lower.
struct Quality {
  int algorithm;
  double floorDb;   // least PSNR against the frame
  double marginDb;  // allowed shortfall against OpenCV's edge-aware result
};
const Quality kQuality[] = {
    {0, 75.0, 8.0}, {1, 72.0, 11.0}, {2, 78.0, 5.0}, {3, 40.0, 45.0}, {4, 80.0, 4.0},
};

TEST(IspDemosaicQuality, SmoothFramesUnderEveryPattern) {
  const cv::Mat frame = smoothFrame(300, 420);
  const cv::Rect r = inner(frame, 6);
  for (const Pattern& p : kPatterns) {
    const cv::Mat raw = sampleBayer(frame, p);
    cv::Mat ea;
    cv::demosaicing(raw, ea, p.opencvCode);
    const double eaDb = psnr16(ea(r), frame(r));
    for (const Quality& q : kQuality) {
      const cv::Mat out = demosaic(raw, p.rawType, q.algorithm);
      const double db = psnr16(out(r), frame(r));
      SCOPED_TRACE(testing::Message() << "raw type " << p.rawType << ", algorithm " << q.algorithm
                                      << ": " << db << " dB, edge-aware " << eaDb << " dB");
      EXPECT_GE(db, q.floorDb);
      EXPECT_GE(db, eaDb - q.marginDb);
    }
  }
}

TEST(IspDemosaicQuality, FlatGreyStaysFlat) {
  for (const Pattern& p : kPatterns) {
    for (int id : kAlgorithms) {
      for (cv::Size size : {cv::Size(131, 97), cv::Size(300, 270), cv::Size(9, 12)}) {
        for (int v : {0, 4000, 12345, 65535}) {
          const cv::Mat flat(size, CV_16UC1, cv::Scalar(v));
          const cv::Mat out = demosaic(flat, p.rawType, id);
          cv::Mat diff;
          cv::absdiff(out.reshape(1), cv::Scalar(v), diff);
          double worst = 0;
          cv::minMaxLoc(diff, nullptr, &worst);
          EXPECT_LE(worst, 1.0) << "raw type " << p.rawType << ", algorithm " << id << ", " << v;
        }
      }
    }
  }
}

// Every site keeps its own sample exactly (frame and tiles), except Blur,
// whose greens are means.
TEST(IspDemosaicQuality, SitesKeepTheirOwnSamples) {
  const cv::Mat frame = textureFrame(283, 397);
  for (const Pattern& p : kPatterns) {
    const cv::Mat raw = sampleBayer(frame, p);
    for (int id : {0, 1, 2, 3}) {
      cv::Mat back;
      ASSERT_EQ(MosaicOnce(demosaic(raw, p.rawType, id), back, p.rawType).code, 0);
      EXPECT_EQ(cv::norm(back, raw, cv::NORM_INF), 0.0)
          << "raw type " << p.rawType << ", algorithm " << id;
    }
  }
}

// One scene, cut at the four offsets of the 2 × 2 block, is mosaiced with the
// four patterns; away from each cut's border the demosaiced images agree
// exactly where they overlap.
TEST(IspDemosaicQuality, ShiftedPatternsGiveTheSameImage) {
  const cv::Mat scene = textureFrame(261, 333, 2.0);
  const Pattern& rggb = kPatterns[1];
  const cv::Mat sceneRaw = sampleBayer(scene, rggb);
  // Offset (dy, dx) of a cut and the raw type at its top-left corner.
  const struct {
    int dy, dx, rawType;
  } cuts[] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 3}, {1, 1, 2}};
  constexpr int kKeep = 16;  // border of each cut that the comparison leaves out
  const cv::Size cutSize(scene.cols - 1, scene.rows - 1);
  for (int id : kAlgorithms) {
    cv::Mat reference;
    for (const auto& c : cuts) {
      const cv::Mat raw = sceneRaw(cv::Rect(cv::Point(c.dx, c.dy), cutSize)).clone();
      const cv::Mat out = demosaic(raw, c.rawType, id);
      // In scene coordinates: rows and columns kKeep + 1 .. size − kKeep − 2.
      const cv::Rect common(kKeep + 1, kKeep + 1, cutSize.width - 2 * kKeep - 2,
                            cutSize.height - 2 * kKeep - 2);
      const cv::Mat part = out(common - cv::Point(c.dx, c.dy));
      if (reference.empty()) {
        reference = part.clone();
      } else {
        EXPECT_EQ(cv::norm(part, reference, cv::NORM_INF), 0.0)
            << "algorithm " << id << ", raw type " << c.rawType;
      }
    }
  }
}

TEST(IspDemosaicDeterminism, SameImageForOneAndFifteenThreads) {
  const cv::Mat frame = textureFrame(611, 743);
  const cv::Mat raw = sampleBayer(frame, kPatterns[2]);
  for (int id : kAlgorithms) {
    cv::Mat one, many;
    {
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
      one = demosaic(raw, 2, id, 60000.0f);
    }
    {
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 15);
      many = demosaic(raw, 2, id, 60000.0f);
    }
    EXPECT_EQ(cv::norm(one, many, cv::NORM_INF), 0.0) << "algorithm " << id;
  }
}

TEST(IspDemosaicFlags, RgbOutputSwapsRedAndBlueExceptBlur) {
  const cv::Mat raw = sampleBayer(textureFrame(150, 203), kPatterns[1]);
  for (int id : kAlgorithms) {
    const cv::Mat bgr = demosaic(raw, 1, id), rgb = demosaic(raw, 1, id, 65535.0f, 1);
    cv::Mat swapped;
    cv::cvtColor(rgb, swapped, cv::COLOR_RGB2BGR);
    EXPECT_EQ(cv::norm(id == 4 ? rgb : swapped, bgr, cv::NORM_INF), 0.0) << "algorithm " << id;
  }
}

// Blur on RGGB: a red site keeps its red and takes the mean of its four
// diagonal blue samples, inside the tiles as in the border frame.
TEST(IspDemosaicFlags, BlurMeansAtRedSites) {
  cv::Mat raw(40, 150, CV_16UC1);
  cv::RNG rng(3);
  rng.fill(raw, cv::RNG::UNIFORM, 0, 65536);
  const cv::Mat out = demosaic(raw, 1, 4);
  for (int y = 2; y < raw.rows - 1; y += 2) {
    for (int x = 2; x < raw.cols - 1; x += 2) {
      const int blue = (raw.at<uint16_t>(y - 1, x - 1) + raw.at<uint16_t>(y - 1, x + 1) +
                        raw.at<uint16_t>(y + 1, x - 1) + raw.at<uint16_t>(y + 1, x + 1)) >> 2;
      ASSERT_EQ(out.at<cv::Vec3w>(y, x)[2], raw.at<uint16_t>(y, x));
      ASSERT_EQ(out.at<cv::Vec3w>(y, x)[0], blue) << y << "," << x;
    }
  }
}

// Interpolated values are clipped to the white level; own samples above it
// stay (DFPD clips its green sites too).
TEST(IspDemosaicFlags, InterpolatedValuesClippedToTheWhiteLevel) {
  cv::Mat raw(120, 140, CV_16UC1);
  cv::RNG rng(11);
  rng.fill(raw, cv::RNG::UNIFORM, 0, 65536);
  const int M = 30000;
  for (int id : {1, 2, 3}) {
    const cv::Mat out = demosaic(raw, 1, id, float(M));
    for (int y = 5; y < raw.rows - 5; ++y) {
      for (int x = 5; x < raw.cols - 5; ++x) {
        const int own = OwnChannel(y, x, 0x94949494u);
        for (int ch = 0; ch < 3; ++ch) {
          const int v = out.at<cv::Vec3w>(y, x)[ch];
          if (ch == own && !(id == 1 && own == 1)) {
            ASSERT_EQ(v, raw.at<uint16_t>(y, x));
          } else {
            ASSERT_LE(v, M) << id << " at " << y << "," << x << " channel " << ch;
          }
        }
      }
    }
  }
}

// ---- Mends ------------------------------------------------------------------

TEST(IspDemosaicMends, DemosaicOnceReportsTheChecks) {
  const cv::Mat raw(20, 20, CV_16UC1, cv::Scalar(100));
  for (int id : kAlgorithms) {
    SCOPED_TRACE(id);
    // Wrong input type.
    cv::Mat out(20, 20, CV_16UC3, cv::Scalar::all(9));
    EXPECT_EQ(DemosaicOnce(cv::Mat(20, 20, CV_8UC1), out, 1, 65535.0f, id, 0).code, -10);
    // Output of another size, or of another type.
    cv::Mat small(10, 10, CV_16UC3, cv::Scalar::all(9)), bytes(20, 20, CV_8UC3, cv::Scalar::all(9));
    EXPECT_EQ(DemosaicOnce(raw, small, 1, 65535.0f, id, 0).code, -10);
    EXPECT_EQ(DemosaicOnce(raw, bytes, 1, 65535.0f, id, 0).code, -10);
    // A host input with an OpenCL output.
    cv::UMat u(20, 20, CV_16UC3, cv::Scalar::all(9));
    EXPECT_EQ(DemosaicOnce(raw, u, 1, 65535.0f, id, 0).code, -10);
    EXPECT_EQ(cv::countNonZero(out.reshape(1) != 9), 0);
    EXPECT_EQ(cv::countNonZero(small.reshape(1) != 9), 0);
    EXPECT_EQ(cv::countNonZero(bytes.reshape(1) != 9), 0);
    EXPECT_EQ(cv::countNonZero(u.getMat(cv::ACCESS_READ).reshape(1) != 9), 0);
    cv::Mat fresh;
    EXPECT_EQ(DemosaicOnce(raw, fresh, 1, 65535.0f, id, 0).code, 0);
  }
}

TEST(IspDemosaicMends, UnknownRawTypesAreRefused) {
  const cv::Mat raw(20, 20, CV_16UC1, cv::Scalar(100));
  for (int bad : {4, -1, 17}) {
    EXPECT_EQ(Demosaic::Create(bad, 65535.0f, 0, 0), nullptr);
    cv::Mat out(20, 20, CV_16UC3, cv::Scalar::all(9)), mosaic(20, 20, CV_16UC1, cv::Scalar(9));
    EXPECT_EQ(DemosaicOnce(raw, out, bad, 65535.0f, 2, 0).code, -10);
    EXPECT_EQ(cv::countNonZero(out.reshape(1) != 9), 0);
    EXPECT_EQ(MosaicOnce(out, mosaic, bad).code, -10);
    EXPECT_EQ(cv::countNonZero(mosaic != 9), 0);
    // A handle whose raw type is changed to an unknown one refuses to run.
    auto d = Demosaic::Create(1, 65535.0f, 0, 0);
    d->SetRawType(bad);
    EXPECT_EQ(d->exec(raw, out).code, -10);
    EXPECT_EQ(cv::countNonZero(out.reshape(1) != 9), 0);
  }
}

// Three differences of 16-bit samples sum to up to 196605: such sums read the
// table's last entry.
TEST(IspDemosaicMends, SimpleWeightsStayInTheirTable) {
  EXPECT_EQ(SimpleDemosaic::Weight(0), 8192);
  EXPECT_EQ(SimpleDemosaic::Weight(12), 4096);
  EXPECT_EQ(SimpleDemosaic::Weight(65535), 64);
  EXPECT_EQ(SimpleDemosaic::Weight(65536), 64);
  EXPECT_EQ(SimpleDemosaic::Weight(196605), 64);
  // A mosaic of extremes drives the sums there; the result stays defined.
  cv::Mat raw(64, 64, CV_16UC1);
  for (int y = 0; y < raw.rows; ++y) {
    for (int x = 0; x < raw.cols; ++x) raw.at<uint16_t>(y, x) = ((y / 2 + x / 2) & 1) ? 65535 : 0;
  }
  const cv::Mat a = demosaic(raw, 1, 2), b = demosaic(raw, 1, 2);
  EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0);
}

// ---- Device forms -----------------------------------------------------------

bool openClInUse() {
  if (!cv::ocl::haveOpenCL()) return false;
  cv::ocl::setUseOpenCL(true);
  return cv::ocl::useOpenCL() && cv::ocl::Device::getDefault().available();
}

TEST(IspDemosaicDevice, OpenClRcdMatchesTheHost) {
  ASSERT_TRUE(openClInUse()) << "OpenCL is not in use";
  const cv::Mat raw = sampleBayer(textureFrame(211, 299), kPatterns[0]);
  const cv::Mat host = demosaic(raw, 0, 0);
  cv::UMat in, out;
  raw.copyTo(in);
  ASSERT_EQ(DemosaicOnce(in, out, 0, 65535.0f, 0, 0).code, 0);
  EXPECT_LE(cv::norm(out.getMat(cv::ACCESS_READ), host, cv::NORM_INF), 1.0);
}

TEST(IspDemosaicDevice, AlgorithmsWithoutGpuFormRefuseDeviceArrays) {
  ASSERT_TRUE(openClInUse()) << "OpenCL is not in use";
  cv::UMat in(32, 32, CV_16UC1, cv::Scalar(100));
  for (int id : {1, 2, 3, 4}) {
    cv::UMat out(32, 32, CV_16UC3, cv::Scalar::all(9)), empty;
    EXPECT_EQ(DemosaicOnce(in, out, 1, 65535.0f, id, 0).code, -2) << id;
    EXPECT_EQ(cv::countNonZero(out.getMat(cv::ACCESS_READ).reshape(1) != 9), 0);
    EXPECT_EQ(DemosaicOnce(in, empty, 1, 65535.0f, id, 0).code, -2) << id;
    EXPECT_TRUE(empty.empty());
    auto d = Demosaic::Create(1, 65535.0f, id, 0);
    EXPECT_EQ(d->exec(in, out).code, -2);
  }
}

// ---- CUDA -------------------------------------------------------------------

// The CUDA passes run on the host: each pass over every site, as its kernel
// does on the device. The planes start as NaN: a pass that read a position
// no earlier pass wrote would spread it into the image.
cv::Mat rcdPassesOnHost(const cv::Mat& raw, uint32_t filter, float maxValue, bool rgb) {
  const int W = raw.cols, H = raw.rows;
  const cv::Scalar nan = cv::Scalar::all(std::nan(""));
  cv::Mat cfa(H, W, CV_32F, nan), vh(H, W, CV_32F, nan), pq(H, W, CV_32F, nan),
      lpf(H, W, CV_32F, nan), bgr(H, W, CV_32FC3, nan), out(H, W, CV_16UC3);
  const rules::RcdPlanes p{cfa.ptr<float>(), bgr.ptr<float>(), vh.ptr<float>(), pq.ptr<float>(),
                           lpf.ptr<float>(), W, H, filter, RCDDemosaic::kEps, RCDDemosaic::kEpsSq};
  auto pass = [&](auto&& site) {
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) site(x, y);
    }
  };
  pass([&](int x, int y) { rules::loadAt(p, raw.ptr<uint16_t>(y), x, y, 1.0f / maxValue); });
  pass([&](int x, int y) { rules::prepareAt(p, x, y); });
  pass([&](int x, int y) { rules::greenPassAt(p, x, y); });
  pass([&](int x, int y) { rules::colourAtRBPassAt(p, x, y); });
  pass([&](int x, int y) { rules::colourAtGPassAt(p, x, y); });
  pass([&](int x, int y) { rules::borderAt(p, x, y, rules::kRcdDeviceBorder); });
  pass([&](int x, int y) { rules::storeAt(p, out.ptr<uint16_t>(y), x, y, maxValue, rgb); });
  return out;
}

// Away from the frame that each treats its own way, the kernels' rules give
// the host's RCD image (within the rounding of the conversion back); a
// uniform mosaic is uniform everywhere, the frame included.
TEST(IspDemosaicCuda, KernelRulesEqualTheHostAlgorithm) {
  for (const Pattern& pat : kPatterns) {
    SCOPED_TRACE(pat.rawType);
    const cv::Mat raw = sampleBayer(textureFrame(150, 203), pat);
    const cv::Mat host = demosaic(raw, pat.rawType, 0, 60000.0f);
    const cv::Mat passes = rcdPassesOnHost(raw, pat.code, 60000.0f, false);
    const cv::Rect r = inner(raw, 16);
    EXPECT_LE(cv::norm(passes(r), host(r), cv::NORM_INF), 1.0);
    cv::Mat exact;
    cv::compare(passes(r), host(r), exact, cv::CMP_EQ);
    EXPECT_GE(cv::countNonZero(exact.reshape(1)), 0.99 * r.area() * 3);
    cv::Mat swapped;
    cv::cvtColor(rcdPassesOnHost(raw, pat.code, 60000.0f, true), swapped, cv::COLOR_RGB2BGR);
    EXPECT_EQ(cv::norm(swapped, passes, cv::NORM_INF), 0.0);
    const cv::Mat flat(40, 52, CV_16UC1, cv::Scalar(23456));
    cv::Mat diff;
    cv::absdiff(rcdPassesOnHost(flat, pat.code, 65535.0f, false).reshape(1), cv::Scalar(23456), diff);
    double worst = 0;
    cv::minMaxLoc(diff, nullptr, &worst);
    EXPECT_LE(worst, 1.0);
  }
}

TEST(IspDemosaicCuda, MosaicRuleTakesEachSitesChannel) {
  const cv::Mat bgr = textureFrame(9, 14);
  for (const Pattern& pat : kPatterns) {
    cv::Mat ruled(bgr.size(), CV_16UC1);
    for (int y = 0; y < bgr.rows; ++y) {
      for (int x = 0; x < bgr.cols; ++x) {
        ruled.at<uint16_t>(y, x) = rules::mosaicAt(bgr.ptr<uint16_t>(y), x, y, pat.code);
      }
    }
    EXPECT_EQ(cv::norm(ruled, sampleBayer(bgr, pat), cv::NORM_INF), 0.0);
  }
}

#if COR_WITH_CUDA
// Refusals that need no device memory.
TEST(IspDemosaicCuda, RefusalsBeforeAnyDeviceWork) {
  rir::CUMat none, out;
  for (int id : {1, 2, 3, 4}) {
    auto d = Demosaic::Create(1, 65535.0f, id, 0);
    EXPECT_EQ(d->exec(none, out).code, -2) << id;
    EXPECT_TRUE(out.empty());
  }
  auto rcd = Demosaic::Create(1, 65535.0f, 0, 0);
  EXPECT_EQ(rcd->exec(none, out).code, -10);
  EXPECT_EQ(rcd->mosaic(none, out).code, -10);
  EXPECT_TRUE(out.empty());
}

TEST(IspDemosaicCuda, DeviceRcdMatchesTheHost) {
  if (!rir::IsCudaAvailable()) GTEST_SKIP() << "no CUDA device answers: the kernels are built, not run";
  for (const Pattern& pat : kPatterns) {
    SCOPED_TRACE(pat.rawType);
    const cv::Mat raw = sampleBayer(textureFrame(150, 203), pat);
    const cv::Mat passes = rcdPassesOnHost(raw, pat.code, 60000.0f, false);
    auto d = Demosaic::Create(pat.rawType, 60000.0f, 0, 0);
    rir::CUMat in(raw), out;
    ASSERT_EQ(d->exec(in, out).code, 0);
    EXPECT_LE(cv::norm(out.download(), passes, cv::NORM_INF), 1.0);
    // Again on the same size (the scratch planes are kept), then the mosaic.
    ASSERT_EQ(d->exec(in, out).code, 0);
    rir::CUMat back(raw.rows, raw.cols, CV_16UC1);
    ASSERT_EQ(d->mosaic(out, back).code, 0);
    EXPECT_EQ(cv::norm(back.download(), raw, cv::NORM_INF), 0.0);
  }
}
#endif

}  // namespace
}  // namespace rir::isp
