// The quick look and both automatic chains on the synthetic scene, for every
// CFA pattern: neutral greys, exposure, orientation, gains as given or
// estimated, the colour table and vibrance branches, refusals, failures that
// leave the output as it was, the defect correction in the caller's raw, and
// two chains at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <thread>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "development_fixture.h"
#include "isp/development.h"

namespace {

namespace dev = rir::isp::testing_dev;
using rir::DngImageParams;
using rir::HdrRenderOptions;
using rir::isp::AutoISP;
using rir::isp::AutoIspParams;
using rir::isp::SimpleRawToJpg;

// Mean Lab of a region (a and b re-centred on 0), 2 pixels inside its edges.
cv::Vec3d labOf(const cv::Mat& bgr, const cv::Rect& r) {
  cv::Mat lab;
  cv::cvtColor(bgr(cv::Rect(r.x + 2, r.y + 2, r.width - 4, r.height - 4)), lab, cv::COLOR_BGR2Lab);
  const cv::Scalar m = cv::mean(lab);
  return cv::Vec3d(m[0], m[1] - 128.0, m[2] - 128.0);
}

cv::Vec3d bgrOf(const cv::Mat& bgr, const cv::Rect& r) {
  const cv::Scalar m = cv::mean(bgr(cv::Rect(r.x + 2, r.y + 2, r.width - 4, r.height - 4)));
  return cv::Vec3d(m[0], m[1], m[2]);
}

// The ramp's columns as mean L values, from dark to bright.
std::vector<double> rampLightness(const cv::Mat& bgr) {
  std::vector<double> out;
  for (int x = dev::kRamp.x + 2; x < dev::kRamp.x + dev::kRamp.width - 2; ++x) {
    cv::Mat lab;
    cv::cvtColor(bgr(cv::Rect(x, dev::kRamp.y + 4, 1, dev::kRamp.height - 8)), lab, cv::COLOR_BGR2Lab);
    out.push_back(cv::mean(lab)[0]);
  }
  return out;
}

cv::Rect rampMiddle() { return cv::Rect(dev::kRamp.x + dev::kRamp.width / 2 - 8, dev::kRamp.y, 16, dev::kRamp.height); }

constexpr double kNeutralBound = 3.0;  // |a|, |b| of a neutral region

void expectNeutral(const cv::Mat& bgr, const cv::Rect& r, const std::string& what) {
  const cv::Vec3d lab = labOf(bgr, r);
  EXPECT_LT(std::fabs(lab[1]), kNeutralBound) << what << " a";
  EXPECT_LT(std::fabs(lab[2]), kNeutralBound) << what << " b";
}

// ---- quick look --------------------------------------------------------------

TEST(SimpleRawToJpg, GreyRampNeutralAndMonotonicForEveryPattern) {
  for (int type = 0; type < 4; ++type) {
    const cv::Mat raw = dev::MakeRaw(type);
    const cv::Mat before = raw.clone();
    cv::Mat out;
    ASSERT_EQ(SimpleRawToJpg(raw, out, dev::MakeParams(type)).code, 0) << type;
    ASSERT_EQ(out.type(), CV_8UC3);
    ASSERT_EQ(out.size(), raw.size());
    EXPECT_EQ(cv::norm(raw, before, cv::NORM_INF), 0) << "the raw is never changed";
    const std::vector<double> l = rampLightness(out);
    for (size_t i = 1; i < l.size(); ++i) ASSERT_GE(l[i], l[i - 1] - 0.5) << "pattern " << type << " column " << i;
    EXPECT_GT(l.back() - l.front(), 40.0);
    for (int k = 0; k < 4; ++k) {
      const cv::Rect part(dev::kRamp.x + 8 + k * 52, dev::kRamp.y, 48, dev::kRamp.height);
      expectNeutral(out, part, "ramp part " + std::to_string(k) + " pattern " + std::to_string(type));
    }
    expectNeutral(out, dev::kGreyPatch, "grey patch pattern " + std::to_string(type));
  }
}

TEST(SimpleRawToJpg, FourPatternsGiveOnePicture) {
  cv::Mat reference;
  ASSERT_EQ(SimpleRawToJpg(dev::MakeRaw(1), reference, dev::MakeParams(1)).code, 0);
  const cv::Rect inner(4, 4, dev::kCols - 8, dev::kRows - 8);
  for (int type : {0, 2, 3}) {
    cv::Mat out;
    ASSERT_EQ(SimpleRawToJpg(dev::MakeRaw(type), out, dev::MakeParams(type)).code, 0);
    cv::Mat diff;
    cv::absdiff(out(inner), reference(inner), diff);
    EXPECT_LT(cv::mean(diff.reshape(1))[0], 1.5) << "pattern " << type;
    // Regions away from edges agree closely.
    for (const cv::Rect& r : {dev::kGreyPatch, rampMiddle(), dev::Patch(0), dev::Patch(3)}) {
      const cv::Vec3d a = bgrOf(out, r), b = bgrOf(reference, r);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(a[c], b[c], 2.0) << "pattern " << type;
    }
  }
}

TEST(SimpleRawToJpg, OrientationTurnsAsRotateAndFlip) {
  const cv::Mat raw = dev::MakeRaw(1);
  cv::Mat upright;
  ASSERT_EQ(SimpleRawToJpg(raw, upright, dev::MakeParams(1, 0)).code, 0);
  const auto turn = [](const cv::Mat& m, int code) {
    cv::Mat out = m.clone();
    // The record's codes: 1 rotated 90 degrees clockwise to view, 2 180, 3
    // 90 counter-clockwise, 4 mirrored, 5 mirrored and 90 clockwise, 6
    // mirrored and 180, 7 mirrored and 90 counter-clockwise.
    switch (code) {
      case 1: cv::rotate(m, out, cv::ROTATE_90_CLOCKWISE); break;
      case 2: cv::rotate(m, out, cv::ROTATE_180); break;
      case 3: cv::rotate(m, out, cv::ROTATE_90_COUNTERCLOCKWISE); break;
      case 4: cv::flip(m, out, 1); break;
      case 5: cv::flip(m, out, 1); cv::rotate(out, out, cv::ROTATE_90_CLOCKWISE); break;
      case 6: cv::flip(m, out, 0); break;
      case 7: cv::flip(m, out, 1); cv::rotate(out, out, cv::ROTATE_90_COUNTERCLOCKWISE); break;
      default: break;
    }
    return out;
  };
  for (int code = 1; code <= 7; ++code) {
    cv::Mat out;
    ASSERT_EQ(SimpleRawToJpg(raw, out, dev::MakeParams(1, code)).code, 0) << code;
    const cv::Mat expected = turn(upright, code);
    ASSERT_EQ(out.size(), expected.size()) << code;
    EXPECT_EQ(cv::norm(out, expected, cv::NORM_INF), 0) << code;
  }
}

TEST(SimpleRawToJpg, Refusals) {
  const cv::Mat raw = dev::MakeRaw(1);
  const DngImageParams params = dev::MakeParams(1);

  cv::UMat device;
  raw.copyTo(device);
  cv::Mat untouched(3, 3, CV_8UC3, cv::Scalar(1, 2, 3));
  EXPECT_EQ(SimpleRawToJpg(device, untouched, params).code, -2);
  EXPECT_EQ(untouched.rows, 3);

  cv::Mat otherSize(64, 64, CV_8UC3, cv::Scalar(7, 7, 7));
  const cv::Mat otherBefore = otherSize.clone();
  EXPECT_EQ(SimpleRawToJpg(raw, otherSize, params).code, -10);
  EXPECT_EQ(cv::norm(otherSize, otherBefore, cv::NORM_INF), 0);

  cv::Mat grey(raw.size(), CV_8UC1, cv::Scalar(7));
  EXPECT_EQ(SimpleRawToJpg(raw, grey, params).code, -10);
  EXPECT_EQ(grey.type(), CV_8UC1);

  cv::Mat colourRaw(raw.size(), CV_16UC3, cv::Scalar(100, 100, 100));
  cv::Mat allocated;
  EXPECT_EQ(SimpleRawToJpg(colourRaw, allocated, params).code, -10);
  EXPECT_EQ(allocated.type(), CV_8UC3);
  EXPECT_EQ(allocated.size(), raw.size());
}

TEST(SimpleRawToJpg, InnerFailuresAreReportedAndLeaveTheOutput) {
  const cv::Mat raw = dev::MakeRaw(1);
  struct Case {
    const char* what;
    DngImageParams params;
  };
  DngImageParams lowWhite = dev::MakeParams(1);
  lowWhite.whiteLevel = 500;  // below the black level
  DngImageParams badMap = dev::MakeParams(1);
  badMap.gainMap = cv::Mat(5, 7, CV_32FC1, cv::Scalar(1));  // not four planes
  for (const Case& c : {Case{"white level below black", lowWhite}, Case{"gain map of five rows", badMap}}) {
    cv::Mat out(raw.size(), CV_8UC3, cv::Scalar(11, 22, 33));
    const uchar* data = out.data;
    EXPECT_EQ(SimpleRawToJpg(raw, out, c.params).code, -10) << c.what;
    EXPECT_EQ(out.data, data) << c.what;
    EXPECT_EQ(cv::norm(out, cv::Mat(raw.size(), CV_8UC3, cv::Scalar(11, 22, 33)), cv::NORM_INF), 0) << c.what;
  }
}

// ---- automatic chains ----------------------------------------------------------

HdrRenderOptions toneOptions() {
  HdrRenderOptions o;
  return o;
}

// A colour table of grid 33, step 8, whose grid point (a, b, c) holds
// f(8 a, 8 b, 8 c) saturated to bytes.
cv::Mat gridTable(const std::function<cv::Vec3i(int, int, int)>& f) {
  const int n = 33;
  cv::Mat t(n * n, n, CV_8UC3);
  for (int a = 0; a < n; ++a) {
    for (int b = 0; b < n; ++b) {
      for (int c = 0; c < n; ++c) {
        const cv::Vec3i v = f(a * 8, b * 8, c * 8);
        t.at<cv::Vec3b>(a * n + b, c) = cv::Vec3b(cv::saturate_cast<uint8_t>(v[0]), cv::saturate_cast<uint8_t>(v[1]),
                                                  cv::saturate_cast<uint8_t>(v[2]));
      }
    }
  }
  return t;
}

HdrRenderOptions identityTableOptions() {
  HdrRenderOptions o;
  EXPECT_EQ(o.lut.SetTable(gridTable([](int a, int b, int c) { return cv::Vec3i(a, b, c); }), 256, 8).code, 0);
  return o;
}

// One way of developing a raw with its record.
using Develop = std::function<rir::Status(cv::Mat& raw, cv::Mat& out, const DngImageParams& params)>;

struct Chain {
  const char* name;
  Develop develop;
};

const Chain kChains[] = {
    {"curves", [](cv::Mat& raw, cv::Mat& out, const DngImageParams& p) { return AutoISP(raw, out, p, AutoIspParams()); }},
    {"tone mapping, vibrance",
     [](cv::Mat& raw, cv::Mat& out, const DngImageParams& p) { return AutoISP(raw, out, p, toneOptions()); }},
    {"tone mapping, colour table",
     [](cv::Mat& raw, cv::Mat& out, const DngImageParams& p) {
       return AutoISP(raw, out, p, identityTableOptions());
     }},
};

TEST(AutoIspChains, NeutralGreysAndClippedHighlightsForEveryPattern) {
  for (const Chain& chain : kChains) {
    for (int type = 0; type < 4; ++type) {
      cv::Mat raw = dev::MakeRaw(type);
      cv::Mat out;
      ASSERT_EQ(chain.develop(raw, out, dev::MakeParams(type)).code, 0) << chain.name << " " << type;
      ASSERT_EQ(out.type(), CV_8UC3);
      ASSERT_EQ(out.size(), raw.size());
      const std::string p = std::string(" (") + chain.name + ") pattern " + std::to_string(type);
      expectNeutral(out, dev::kGreyPatch, "grey patch" + p);
      expectNeutral(out, rampMiddle(), "ramp middle" + p);
      expectNeutral(out, dev::kClipWindow, "clip window" + p);
      EXPECT_GT(labOf(out, dev::kClipWindow)[0], 200.0) << p;
      // The red patch stays red.
      const cv::Vec3d red = bgrOf(out, dev::Patch(0));
      EXPECT_GT(red[2], red[1] + 40) << p;
    }
  }
}

// Without auto adjust the record's neutral values are applied as they are.
TEST(AutoIspChains, GainsOfTheRecordWithoutAutoAdjust) {
  DngImageParams wrong = dev::MakeParams(1);
  wrong.cameraNeutral[0] = 1.0f;  // the camera's red response taken as twice what it is
  for (const Chain& chain : kChains) {
    cv::Mat raw = dev::MakeRaw(1);
    cv::Mat out;
    ASSERT_EQ(chain.develop(raw, out, wrong).code, 0) << chain.name;
    const cv::Vec3d grey = bgrOf(out, dev::kGreyPatch);
    EXPECT_LT(grey[2], grey[1] - 20) << chain.name << ": red halved, the grey turns cyan";
  }
}

// The ramp's middle lands in one band of lightness whatever the scene's
// scale: the chains choose the exposure from the histogram.
// Developed with neutral curves (the quick look), the same middle spans
// about 200 levels over these scales; the chains keep it within a band and
// at most half that spread.
constexpr double kMidLow = 140.0, kMidHigh = 235.0;
constexpr float kScales[] = {0.25f, 0.5f, 1.0f, 2.0f, 4.0f};

// Lightness of the ramp's middle for every scale, with the shot's exposure
// time scaled as the scene (the record matches the raw).
template <class Fn>
std::vector<double> middleLightness(Fn develop) {
  // raw is passed as a non-const matrix: the automatic chains correct it in place.
  std::vector<double> out;
  for (float scale : kScales) {
    cv::Mat raw = dev::MakeRaw(1, scale);
    DngImageParams params = dev::MakeParams(1);
    params.exposureTime *= scale;
    cv::Mat picture;
    const rir::Status status = develop(raw, picture, params);
    EXPECT_EQ(status.code, 0) << "scale " << scale;
    if (status.code != 0) return {};
    out.push_back(labOf(picture, rampMiddle())[0]);
    expectNeutral(picture, dev::kGreyPatch, "grey patch at scale " + std::to_string(scale));
    expectNeutral(picture, dev::kClipWindow, "clip window at scale " + std::to_string(scale));
  }
  return out;
}

void expectExposureBand(const std::vector<double>& l) {
  ASSERT_EQ(l.size(), std::size(kScales));
  const std::vector<double> plain = middleLightness([](const cv::Mat& raw, cv::Mat& out, const DngImageParams& p) {
    return SimpleRawToJpg(raw, out, p);
  });
  ASSERT_EQ(plain.size(), std::size(kScales));
  for (size_t i = 0; i < l.size(); ++i) {
    EXPECT_GT(l[i], kMidLow) << "scale " << kScales[i];
    EXPECT_LT(l[i], kMidHigh) << "scale " << kScales[i];
  }
  const auto [lo, hi] = std::minmax_element(l.begin(), l.end());
  EXPECT_LT(*hi - *lo, 0.5 * (plain.back() - plain.front())) << "plain " << plain.front() << ".." << plain.back();
}

TEST(AutoIspChains, ExposureBringsTheMidToneIntoABand) {
  for (const Chain& chain : kChains) {
    SCOPED_TRACE(chain.name);
    expectExposureBand(middleLightness(chain.develop));
  }
}

TEST(AutoIspChains, AutoAdjustEstimatesTheGainsAndNeedsAGainMap) {
  DngImageParams wrong = dev::MakeParams(1);
  wrong.cameraNeutral[0] = 1.0f;
  wrong.cameraNeutral[2] = 1.0f;
  {
    cv::Mat raw = dev::MakeRaw(1);
    cv::Mat out(3, 3, CV_8UC3, cv::Scalar(5, 6, 7));
    AutoIspParams curves;
    curves.autoAdjust = true;
    EXPECT_EQ(AutoISP(raw, out, wrong, curves).code, -5) << "no gain map";
    EXPECT_EQ(out.rows, 3);
    HdrRenderOptions tone;
    tone.autoAdjust = true;
    EXPECT_EQ(AutoISP(raw, out, wrong, tone).code, -5) << "no gain map";
    EXPECT_EQ(out.rows, 3);
  }
  wrong.gainMap = dev::FlatGainMap();
  for (int overload = 0; overload < 2; ++overload) {
    cv::Mat raw = dev::MakeRaw(1);
    cv::Mat out;
    rir::Status status;
    if (overload == 0) {
      AutoIspParams curves;
      curves.autoAdjust = true;
      status = AutoISP(raw, out, wrong, curves);
    } else {
      HdrRenderOptions tone;
      tone.autoAdjust = true;
      status = AutoISP(raw, out, wrong, tone);
    }
    ASSERT_EQ(status.code, 0) << overload;
    expectNeutral(out, dev::kGreyPatch, "estimated gains, overload " + std::to_string(overload));
  }
}

TEST(AutoIspChains, RefusalsLeaveTheOutput) {
  const DngImageParams params = dev::MakeParams(1);
  cv::UMat device;
  dev::MakeRaw(1).copyTo(device);
  cv::Mat empty, colourRaw(dev::kRows, dev::kCols, CV_16UC3, cv::Scalar(9, 9, 9));
  struct Case {
    const char* what;
    cv::_InputArray raw;
    int code;
  };
  const Case cases[] = {{"device matrix", cv::_InputArray(device), -3},
                        {"empty", cv::_InputArray(empty), -10},
                        {"three channels", cv::_InputArray(colourRaw), -10}};
  for (const Case& c : cases) {
    cv::Mat out(3, 3, CV_8UC3, cv::Scalar(5, 6, 7));
    EXPECT_EQ(AutoISP(c.raw, out, params, AutoIspParams()).code, c.code) << c.what;
    EXPECT_EQ(AutoISP(c.raw, out, params, toneOptions()).code, c.code) << c.what;
    EXPECT_EQ(cv::norm(out, cv::Mat(3, 3, CV_8UC3, cv::Scalar(5, 6, 7)), cv::NORM_INF), 0) << c.what;
  }
}

// A white level at or below the green black level leaves no range to develop:
// refused before anything is written, the caller's raw included.
TEST(AutoIspChains, NoRangeIsRefusedBeforeTheDefectStep) {
  DngImageParams lowWhite = dev::MakeParams(1);
  lowWhite.whiteLevel = 604;  // the green black level of RGGB
  for (const Chain& chain : kChains) {
    cv::Mat raw = dev::MakeRaw(1);
    raw.at<uint16_t>(101, 151) = 16000;  // a hot photosite the defect step would correct
    const cv::Mat before = raw.clone();
    cv::Mat out(3, 3, CV_8UC3, cv::Scalar(5, 6, 7));
    EXPECT_EQ(chain.develop(raw, out, lowWhite).code, -10) << chain.name;
    EXPECT_EQ(cv::norm(raw, before, cv::NORM_INF), 0) << chain.name;
    EXPECT_EQ(out.rows, 3) << chain.name;
  }
}

TEST(AutoIspChains, HistogramStepGrowsWithTheHeight) {
  const std::pair<int, int> cases[] = {{1000, 2}, {1999, 2}, {2000, 4}, {3999, 4}, {4000, 6}, {6000, 8}};
  for (const auto& [rows, step] : cases) EXPECT_EQ(rir::isp::DevelopmentHistogramStep(rows), step) << rows;
}

TEST(AutoIspChains, QuarterTurnSwapsWidthAndHeight) {
  for (int code : {1, 3}) {
    cv::Mat raw = dev::MakeRaw(2);
    cv::Mat a, b;
    ASSERT_EQ(AutoISP(raw, a, dev::MakeParams(2, code), AutoIspParams()).code, 0);
    raw = dev::MakeRaw(2);
    ASSERT_EQ(AutoISP(raw, b, dev::MakeParams(2, code), toneOptions()).code, 0);
    EXPECT_EQ(a.cols, dev::kRows);
    EXPECT_EQ(a.rows, dev::kCols);
    EXPECT_EQ(b.size(), a.size());
  }
}

// The defect step corrects the caller's raw in place, except for a raw the
// neural denoiser already cleaned (tone-mapping chain, preDenoised 1).
TEST(AutoIspChains, DefectCorrectionWritesTheCallersRaw) {
  const cv::Point hot(101, 151);  // inside the grey patch
  const auto hotRaw = [&] {
    cv::Mat raw = dev::MakeRaw(1);
    raw.at<uint16_t>(hot) = 16000;
    return raw;
  };
  cv::Mat out;
  cv::Mat raw = hotRaw();
  ASSERT_EQ(AutoISP(raw, out, dev::MakeParams(1), AutoIspParams()).code, 0);
  EXPECT_LT(raw.at<uint16_t>(hot), 5000) << "curves: corrected in place";
  raw = hotRaw();
  ASSERT_EQ(AutoISP(raw, out, dev::MakeParams(1), toneOptions()).code, 0);
  EXPECT_LT(raw.at<uint16_t>(hot), 5000) << "tone mapping, mode 0: corrected in place";
  raw = hotRaw();
  HdrRenderOptions clean;
  clean.preDenoised = 1;
  const cv::Mat before = raw.clone();
  ASSERT_EQ(AutoISP(raw, out, dev::MakeParams(1), clean).code, 0);
  EXPECT_EQ(cv::norm(raw, before, cv::NORM_INF), 0) << "mode 1 leaves the raw";
}

TEST(AutoIspToneMapping, ColourTableReplacesVibrance) {
  cv::Mat raw = dev::MakeRaw(1);
  cv::Mat plain;
  ASSERT_EQ(AutoISP(raw, plain, dev::MakeParams(1), toneOptions()).code, 0);
  HdrRenderOptions swapped;
  ASSERT_EQ(swapped.lut.SetTable(gridTable([](int a, int b, int c) { return cv::Vec3i(c, b, a); }), 256, 8).code, 0);
  swapped.saturation = 100;  // ignored when a table is set
  raw = dev::MakeRaw(1);
  cv::Mat out;
  ASSERT_EQ(AutoISP(raw, out, dev::MakeParams(1), swapped).code, 0);
  expectNeutral(out, dev::kGreyPatch, "grey through the swap table");
  const cv::Vec3d red = bgrOf(plain, dev::Patch(0)), turned = bgrOf(out, dev::Patch(0));
  EXPECT_GT(turned[0], turned[2] + 40) << "the red patch comes out blue";
  EXPECT_NEAR(turned[0], red[2], 12.0);
}

TEST(AutoIspToneMapping, VibranceBranchWithoutATable) {
  HdrRenderOptions none;
  none.saturation = 0;
  HdrRenderOptions strong;
  strong.saturation = 60;
  cv::Mat raw = dev::MakeRaw(1), a, b;
  ASSERT_EQ(AutoISP(raw, a, dev::MakeParams(1), none).code, 0);
  raw = dev::MakeRaw(1);
  ASSERT_EQ(AutoISP(raw, b, dev::MakeParams(1), strong).code, 0);
  expectNeutral(b, dev::kGreyPatch, "grey with vibrance");
  // Vibrance leaves greys and fully saturated colours nearly as they are
  // and lifts the moderately saturated pixels (the patches' blended rims).
  EXPECT_GT(cv::norm(a, b, cv::NORM_L1), 0.0);
  for (int i = 0; i < 6; ++i) {
    const cv::Vec3d la = labOf(a, dev::Patch(i)), lb = labOf(b, dev::Patch(i));
    EXPECT_GE(std::hypot(lb[1], lb[2]), std::hypot(la[1], la[2]) - 1.0) << "patch " << i;
  }
  const cv::Vec3d ga = labOf(a, dev::kGreyPatch), gb = labOf(b, dev::kGreyPatch);
  EXPECT_NEAR(ga[0], gb[0], 0.5);
}

// A black picture: the analysis runs, the local tone mapping's curve step
// refuses it (−5), and the chain stops there with the output as given.
TEST(AutoIspToneMapping, FailingToneMappingStopsTheChain) {
  cv::Mat raw = dev::Mosaic(cv::Mat(dev::kRows, dev::kCols, CV_16UC3, cv::Scalar(0, 0, 0)), 1);
  cv::Mat out(dev::kRows, dev::kCols, CV_8UC3, cv::Scalar(1, 2, 3));
  const uchar* data = out.data;
  EXPECT_EQ(AutoISP(raw, out, dev::MakeParams(1), toneOptions()).code, -5);
  EXPECT_EQ(out.data, data);
  EXPECT_EQ(cv::norm(out, cv::Mat(dev::kRows, dev::kCols, CV_8UC3, cv::Scalar(1, 2, 3)), cv::NORM_INF), 0);
  EXPECT_EQ(AutoISP(raw, out, dev::MakeParams(1), AutoIspParams()).code, -5);
  EXPECT_EQ(cv::norm(out, cv::Mat(dev::kRows, dev::kCols, CV_8UC3, cv::Scalar(1, 2, 3)), cv::NORM_INF), 0);
}

// No state is shared: two chains at once on different images give what
// each gives alone (run under ThreadSanitizer as well).
TEST(AutoIspChains, TwoChainsAtOnce) {
  const auto run = [](int type, float scale, cv::Mat& out, rir::Status& status, bool tone) {
    cv::Mat raw = dev::MakeRaw(type, scale);
    status = tone ? AutoISP(raw, out, dev::MakeParams(type), toneOptions())
                  : AutoISP(raw, out, dev::MakeParams(type), AutoIspParams());
  };
  for (bool tone : {false, true}) {
    cv::Mat alone[2], together[2];
    rir::Status s[4];
    run(0, 1.0f, alone[0], s[0], tone);
    run(3, 2.0f, alone[1], s[1], tone);
    std::thread other([&] { run(3, 2.0f, together[1], s[3], tone); });
    run(0, 1.0f, together[0], s[2], tone);
    other.join();
    for (int i = 0; i < 4; ++i) ASSERT_EQ(s[i].code, 0) << i;
    EXPECT_EQ(cv::norm(alone[0], together[0], cv::NORM_INF), 0) << tone;
    EXPECT_EQ(cv::norm(alone[1], together[1], cv::NORM_INF), 0) << tone;
  }
}

}  // namespace
