// The raw night stacker and its development chain: the offset's ISO factor
// and colour switch, the exposure and denoise rules, neutral greys, the
// orientation codes, colour tables and the statuses.
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "isp/lut3d.h"
#include "llog_testing/log_capture.h"
#include "raw_burst.h"
#include "rir/hdr_plus.h"

namespace {

using rir::HDR_Plus;
using rir::HdrRenderOptions;
using namespace rawburst;

// The sides differ on purpose of the orientation test: a quarter turn gives 128 x 256, so a
// missing or extra turn shows up in the size.
const cv::Size kSize(256, 128);

rir::HdrRenderOptions NightOptions() {
  HdrRenderOptions o;
  o.maxIso = 3200;
  return o;
}

// The raw is passed by value, but a cv::Mat copy shares its pixels and the development may correct
// defects in place. Callers that reuse a raw therefore pass a clone. Without a status pointer a
// failure is recorded as a test failure; with one, the caller judges it.
cv::Mat Develop(cv::Mat raw, const rir::DngImageParams& p, const HdrRenderOptions& o, rir::Status* status = nullptr) {
  cv::Mat out;
  const rir::Status s = HDR_Plus::RenderHDRImage(raw, p, out, o);
  if (status) *status = s;
  else EXPECT_TRUE(s.ok()) << s;
  return out;
}

// ---- the offset's ISO factor and colour switch ------------------------------

struct IsoCase {
  int lensType;  // 0: no offset text
  // The factor before the division by the number of stacked frames.
  float factor;
};

class IsoFactor : public ::testing::TestWithParam<IsoCase> {};

// The expected scale is the lens type's factor over n: 1.7 stays 1.7 for one frame and becomes
// about 0.567 for three. The log must carry the missing-offset message exactly when no text was
// set.
TEST_P(IsoFactor, DividedByTheFrameCount) {
  const IsoCase c = GetParam();
  rir::DngImageParams p = Record(1);
  if (c.lensType) p.offset = OneLensOffset(c.lensType);
  const cv::Mat clean = Mosaic(MakeScene(kSize), 1);
  for (const int n : {1, 3}) {
    HDR_Plus night(HdrRenderOptions{});
    // Held by pointer so that the capture can end before the assertions run, while its text is
    // kept in a string.
    auto log = std::make_unique<llog_testing::LogCapture>();
    bool added = true;
    for (int i = 0; i < n; ++i) {
      cv::Mat f = Noisy(clean, 10.0, 300 + i);
      // Once a frame fails, the short circuit skips AddImage for the rest; the flag is asserted
      // after the capture has ended.
      added = added && night.AddImage(f, p).ok();
    }
    cv::Mat photo;
    const rir::Status rendered = night.Render(photo);
    const std::string text = log->text();
    log.reset();
    ASSERT_TRUE(added);
    ASSERT_TRUE(rendered.ok()) << rendered;
    EXPECT_EQ(photo.type(), CV_8UC3);
    EXPECT_EQ(photo.size(), kSize);
    EXPECT_FLOAT_EQ(night.options().isoScale, c.factor / static_cast<float>(n)) << c.lensType;
    EXPECT_EQ(night.frameCount(), n);
    EXPECT_EQ(text.find("no offset string.") != std::string::npos, c.lensType == 0);
  }
}

INSTANTIATE_TEST_SUITE_P(LensTypes, IsoFactor,
                         ::testing::Values(IsoCase{35, 1.7f}, IsoCase{45, 1.7f}, IsoCase{30, 2.3f}, IsoCase{0, 1.0f}));

TEST(HdrPlus, LensTypes41And42DevelopWithoutTheColourMatrix) {
  for (const int type : {41, 42, 30}) {
    rir::DngImageParams p = Record(1);
    p.hasColorMatrix1 = true;
    // Indices 0, 4 and 8 are the diagonal of the 3 x 3 matrix.
    p.colorMatrix1[0] = p.colorMatrix1[4] = p.colorMatrix1[8] = 1.0f;
    p.offset = OneLensOffset(type);
    HDR_Plus night(NightOptions());
    cv::Mat f = Mosaic(MakeScene(kSize), 1);
    ASSERT_TRUE(night.AddImage(f, p).ok());
    ASSERT_NE(night.params(), nullptr);
    // Type 30 is the control: its matrix survives, which shows that the flag is cleared for 41 and
    // 42 because of the lens type and not by AddImage in general.
    EXPECT_EQ(night.params()->hasColorMatrix1, type == 30) << type;
  }
}

// ---- exposure and denoise rules ------------------------------------------------

TEST(DevelopmentRules, ExposureCapAndOffsets) {
  // An ISO so high that the product exceeds maxIso: ev comes down to it and
  // the high offset is 1.
  HDR_Plus::Exposure x = HDR_Plus::ChooseExposure(1.0f, 0.25f, 6400, 1.0f, 3200);
  // The product at ev 1 would be 6400 * 2 = 12800. Holding it to 3200 needs ev = log2(3200 / 6400)
  // = -1.
  EXPECT_NEAR(x.ev, -1.0f, 1e-5);
  EXPECT_NEAR(x.effectiveIso, 3200.0f, 1e-2);
  EXPECT_FLOAT_EQ(x.offsets[0], -1.5f);
  EXPECT_FLOAT_EQ(x.offsets[1], 0.0f);
  // The headroom log2(3200 / 3200) is 0, yet the high offset is still expected to be one stop.
  EXPECT_FLOAT_EQ(x.offsets[2], 1.0f);
  // ev 4 below the cap: the limit max(1, 3 - 2) holds the high offset at 1.
  x = HDR_Plus::ChooseExposure(4.0f, 0.0f, 10, 1.0f, 6400);
  // The effective ISO is 10 * 2^4 = 160, below the cap, so ev is kept. The headroom log2(6400 /
  // 160) is about 5.3, and the limit cuts it to 1.
  EXPECT_FLOAT_EQ(x.ev, 4.0f);
  EXPECT_FLOAT_EQ(x.offsets[2], 1.0f);
  // ev -2: the limit is 3; log2(maxIso / effective ISO) = log2(3200 / 25) = 7.
  x = HDR_Plus::ChooseExposure(-2.0f, 0.5f, 100, 1.0f, 3200);
  // The effective ISO is 100 * 2^-2 = 25, so the headroom of 7 stops is cut to the limit of 3.
  EXPECT_FLOAT_EQ(x.offsets[0], -2.0f);
  EXPECT_FLOAT_EQ(x.offsets[2], 3.0f);
  // ev 1, effective ISO 800 of maxIso 2400: log2(3) = 1.585 under the limit 2.5.
  x = HDR_Plus::ChooseExposure(1.0f, 0.0f, 400, 1.0f, 2400);
  EXPECT_NEAR(x.offsets[2], std::log2(3.0f), 1e-5);
}

TEST(DevelopmentRules, DenoiseStrengths) {
  struct Case {
    float iso, luminance, chroma;
  };
  // The pair 199 and 200 pins the step where luminance denoising starts. Chroma is ISO / 120 with
  // a floor of 5: 200 / 120 is only 1.67 and gives 5, while 800 / 120 gives 6.67. ISO 0 switches
  // both off.
  for (const Case c : {Case{0, 0, 0}, Case{100, 0, 5}, Case{199, 0, 5}, Case{200, 8, 5}, Case{800, 10, 800 / 120.0f},
                       Case{4000, 30, 4000 / 120.0f}}) {
    // Starting at -1 makes an output that is left unwritten visible, because 0 is a valid expected
    // strength.
    float l = -1, ch = -1;
    HDR_Plus::DenoiseStrengths(c.iso, l, ch);
    EXPECT_FLOAT_EQ(l, c.luminance) << c.iso;
    EXPECT_FLOAT_EQ(ch, c.chroma) << c.iso;
  }
}

// The chain's own lines: with the cap active the effective ISO is maxIso,
// so ev = log2(maxIso / ISO) and the strengths follow the closed forms.
TEST(DevelopmentRules, LoggedExposureAndStrengths) {
  const cv::Mat raw = Mosaic(MakeScene(kSize), 1);
  rir::DngImageParams p = Record(1);
  // Far above the three caps tried below, so the cap decides the exposure in each round: maxIso
  // 100 gives ev -9 and 800 gives -6.
  p.iso = 51200;
  for (const int maxIso : {100, 800, 4000}) {
    HdrRenderOptions o;
    o.verbose = true;
    o.maxIso = maxIso;
    std::string text;
    {
      // The inner scope ends the capture before the checks; the text is copied out first.
      llog_testing::LogCapture log;
      cv::Mat r = raw.clone(), out;
      HDR_Plus::RenderHDRImage(r, p, out, o);
      text = log.text();
    }
    const size_t ev = text.find("ev list: ");
    ASSERT_NE(ev, std::string::npos);
    // 9 is the length of "ev list: ", so the stream starts at the first number. A change in the
    // wording or spacing of that log line breaks this parse.
    std::istringstream evs(text.substr(ev + 9));
    float low, mid, high;
    evs >> low >> mid >> high;
    EXPECT_NEAR(mid, std::log2(maxIso / 51200.0f), 1e-4) << maxIso;
    EXPECT_NEAR(high - mid, 1.0f, 1e-4) << maxIso;
    // The low exposure may lie further down than one stop, so it has an upper bound instead of an
    // exact value.
    EXPECT_LE(low, mid - 1.0f + 1e-4) << maxIso;
    const size_t dn = text.find("denosie: lumi: ");
    ASSERT_NE(dn, std::string::npos);
    // 15 is the length of the label, whose spelling has to match the logged text letter for
    // letter. The word between the two numbers is read and checked below.
    std::istringstream dns(text.substr(dn + 15));
    float lumi, chroma;
    std::string word;
    dns >> lumi >> word >> chroma;
    float el, ec;
    HDR_Plus::DenoiseStrengths(static_cast<float>(maxIso), el, ec);
    EXPECT_NEAR(lumi, el, 1e-3) << maxIso;
    EXPECT_NEAR(chroma, ec, 1e-2) << maxIso;
    EXPECT_EQ(word, "chroma:");
    for (const char* line : {"Global Tone Mapping: ", "Local Tone Mapping: ", "Render HDR image: "}) {
      EXPECT_NE(text.find(line), std::string::npos) << line;
    }
  }
}

// ---- development ---------------------------------------------------------------

// A grey ramp develops neutral and rising.
TEST(Development, GreyRampIsNeutralAndMonotonic) {
  for (const int rawType : {0, 1, 2, 3}) {
    cv::Mat scene(kSize, CV_16UC3);
    for (int x = 0; x < kSize.width; ++x) {
      // The ramp runs from 2 % to just under 62 % of the range between black and white, which
      // keeps the raw values clear of both ends, where clipping would flatten it.
      const double v = kBlack + (kWhite - kBlack) * (0.02 + 0.6 * x / kSize.width);
      scene.col(x).setTo(cv::Scalar::all(v));
    }
    rir::DngImageParams p = Record(rawType);
    // With equal neutrals, equal raw values in the three colours mean grey. Other neutrals would
    // give this scene a cast through white balance.
    for (float& n : p.cameraNeutral) n = 1.0f;
    const cv::Mat photo = Develop(Mosaic(scene, rawType), p, NightOptions());
    cv::Mat lab;
    cv::cvtColor(photo, lab, cv::COLOR_BGR2Lab);
    // The 8-pixel border is left out, so filter effects at the image edge do not count.
    const cv::Rect inner(8, 8, kSize.width - 16, kSize.height - 16);
    std::vector<cv::Mat> planes;
    cv::split(lab(inner), planes);
    double lo, hi;
    for (int c : {1, 2}) {
      cv::minMaxLoc(planes[c], &lo, &hi);
      // In 8-bit Lab a neutral colour has a = b = 128; four levels either way are tolerated.
      EXPECT_GE(lo, 128 - 4) << rawType;
      EXPECT_LE(hi, 128 + 4) << rawType;
    }
    double previous = -1;
    // Comparing the means of 16-column bands, 15 of them in the 240 inner columns, hides
    // single-level rounding while still requiring lightness to rise strictly from band to band.
    for (int x = 0; x + 16 <= inner.width; x += 16) {
      const double m = cv::mean(planes[0](cv::Rect(x, 0, 16, inner.height)))[0];
      EXPECT_GT(m, previous) << rawType << " at " << x;
      previous = m;
    }
  }
}

TEST(Development, PreDenoisedModes) {
  cv::Mat raw = Noisy(Mosaic(MakeScene(kSize), 1), 40.0, 5);
  raw.at<uint16_t>(60, 60) = static_cast<uint16_t>(kWhite);  // a hot photosite among greens/reds
  rir::DngImageParams p = Record(1);
  // ISO 6400 is above the cap of 4000 set below, so the cap determines the denoise strength.
  p.iso = 6400;
  HdrRenderOptions o;
  o.maxIso = 4000;  // luminance strength 30
  cv::Mat out[3];
  for (const int mode : {0, 1, 2}) {
    o.preDenoised = mode;
    // Each mode needs its own copy because the defect correction writes into the raw it is given;
    // the check below reads that same copy after rendering.
    cv::Mat r = raw.clone();
    rir::Status s;
    cv::Mat photo;
    s = HDR_Plus::RenderHDRImage(r, p, photo, o);
    ASSERT_TRUE(s.ok()) << s;
    out[mode] = photo;
    // 1 skips the defect correction: the hot photosite stays.
    EXPECT_EQ(r.at<uint16_t>(60, 60) == static_cast<uint16_t>(kWhite), mode == 1) << mode;
  }
  // 2 keeps the defect correction but skips the luminance denoise: its L
  // keeps more fine detail than mode 0's.
  const auto detail = [](const cv::Mat& bgr) {
    // The measure is the spread of the Laplacian of L, which grows with pixel-scale texture. The
    // float output keeps its negative values.
    cv::Mat lab, l, lap;
    cv::cvtColor(bgr, lab, cv::COLOR_BGR2Lab);
    cv::extractChannel(lab, l, 0);
    cv::Laplacian(l, lap, CV_32F);
    cv::Scalar m, d;
    cv::meanStdDev(lap, m, d);
    return d[0];
  };
  // The 5 % margin asks for a clear gain in detail, not a rounding difference.
  EXPECT_GT(detail(out[2]), detail(out[0]) * 1.05);
}

TEST(Development, OrientationCodes) {
  const cv::Mat raw = Mosaic(MakeScene(kSize), 1);
  rir::DngImageParams p = Record(1);
  p.orientation = 0;
  const cv::Mat upright = Develop(raw.clone(), p, NightOptions());
  const auto turned = [&](int code) {
    // A copy, because the in-place turns below would otherwise alter the shared upright image for
    // the later codes.
    cv::Mat m = upright.clone();
    // The record's codes: 1 rotated 90 degrees clockwise to view, 2 180, 3
    // 90 counter-clockwise, 4 mirrored, 5 mirrored and 90 clockwise, 6
    // mirrored and 180, 7 mirrored and 90 counter-clockwise.
    switch (code) {
      case 1: cv::rotate(m, m, cv::ROTATE_90_CLOCKWISE); break;
      case 2: cv::rotate(m, m, cv::ROTATE_180); break;
      case 3: cv::rotate(m, m, cv::ROTATE_90_COUNTERCLOCKWISE); break;
      case 4: cv::flip(m, m, 1); break;
      // The order matters: rotating clockwise first and mirroring afterwards would give the
      // picture of code 7.
      case 5: cv::flip(m, m, 1); cv::rotate(m, m, cv::ROTATE_90_CLOCKWISE); break;
      // A flip about the horizontal axis equals a left-right mirror followed by a half turn.
      case 6: cv::flip(m, m, 0); break;
      case 7: cv::flip(m, m, 1); cv::rotate(m, m, cv::ROTATE_90_COUNTERCLOCKWISE); break;
      default: break;
    }
    return m;
  };
  for (int code = 1; code <= 7; ++code) {
    p.orientation = code;
    const cv::Mat photo = Develop(raw.clone(), p, NightOptions());
    const cv::Mat expected = turned(code);
    // Sizes are asserted first because cv::norm throws on images of different size.
    ASSERT_EQ(photo.size(), expected.size()) << code;
    // Exact equality requires that an orientation code moves pixels without changing their values.
    EXPECT_EQ(cv::norm(photo, expected, cv::NORM_INF), 0) << code;
  }
}

TEST(Development, IdentityTableEqualsSaturationZero) {
  const cv::Mat raw = Mosaic(MakeScene(kSize), 1);
  const rir::DngImageParams p = Record(1);
  HdrRenderOptions plain = NightOptions();
  plain.saturation = 0;
  HdrRenderOptions table = NightOptions();
  // Step 1: every level is a grid point, so the table is exactly the identity.
  cv::Mat data(256 * 256, 256, CV_8UC3);
  // The first two channels select the row and the third the column: a = 2, b = 3, c = 4 sits in
  // row 2 * 256 + 3 = 515, column 4, and holds (2, 3, 4). The table has 256^3 entries of 3 bytes,
  // 48 MiB.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      auto* row = data.ptr<cv::Vec3b>(a * 256 + b);
      for (int c = 0; c < 256; ++c) row[c] = cv::Vec3b(a, b, c);
    }
  }
  ASSERT_TRUE(table.lut.SetTable(data, 256, 1).ok());
  const cv::Mat a = Develop(raw.clone(), p, plain);
  const cv::Mat b = Develop(raw.clone(), p, table);
  // One level of difference is allowed for rounding on the two paths.
  EXPECT_LE(cv::norm(a, b, cv::NORM_INF), 1);
}

TEST(Development, RefusesEmptyAndEightBitRaws) {
  const rir::DngImageParams p = Record(1);
  for (cv::Mat raw : {cv::Mat(), cv::Mat(kSize, CV_8UC1, cv::Scalar(50))}) {
    // The output is filled beforehand so that the check can show a refused raw leaves the caller's
    // image untouched.
    cv::Mat out(4, 4, CV_8UC3, cv::Scalar(1, 2, 3));
    const cv::Mat before = out.clone();
    EXPECT_EQ(HDR_Plus::RenderHDRImage(raw, p, out, HdrRenderOptions{}).code, -10);
    EXPECT_EQ(cv::norm(out, before, cv::NORM_INF), 0);
  }
}

// ---- statuses ------------------------------------------------------------------

TEST(HdrPlusStatus, ResultBeforeAnyFrame) {
  HDR_Plus night(NightOptions());
  cv::Mat out;
  // Both ways of taking a result report -11 while no frame has been added.
  EXPECT_EQ(night.Render(out).code, -11);
  EXPECT_EQ(night.GetStackedRaw(out).code, -11);
}

TEST(HdrPlusStatus, StackFailuresReachTheCaller) {
  const rir::DngImageParams p = Record(1);
  HDR_Plus night(NightOptions());
  cv::Mat eight(kSize, CV_8UC1, cv::Scalar(9));
  EXPECT_EQ(night.AddImage(eight, p).code, -10);
  cv::Mat frame = Mosaic(MakeScene(kSize), 1);
  // A refused first frame must not fix the burst's size or format, so a good frame is still
  // accepted after it.
  ASSERT_TRUE(night.AddImage(frame, p).ok());
  cv::Mat smaller = Mosaic(MakeScene(cv::Size(128, 96)), 1);
  // The refusal of a second size leaves the burst usable: the stacked raw below still comes out at
  // the first frame's size.
  EXPECT_EQ(night.AddImage(smaller, p).code, -10);
  cv::Mat raw;
  ASSERT_TRUE(night.GetStackedRaw(raw).ok());
  EXPECT_EQ(raw.type(), CV_16UC1);
  EXPECT_EQ(raw.size(), kSize);
  // The result was taken: the burst is over.
  EXPECT_EQ(night.GetStackedRaw(raw).code, -11);
  // Taking the result also closes the burst to new frames, even ones of the right size.
  EXPECT_EQ(night.AddImage(frame, p).code, -11);
}

TEST(HdrPlusStatus, StackedRawOfOneFrameIsTheFrame) {
  const rir::DngImageParams p = Record(0);
  HDR_Plus night(NightOptions());
  cv::Mat frame = Noisy(Mosaic(MakeScene(kSize), 0), 10.0, 8);
  ASSERT_TRUE(night.AddImage(frame, p).ok());
  cv::Mat raw;
  ASSERT_TRUE(night.GetStackedRaw(raw).ok());
  EXPECT_EQ(cv::norm(raw, frame, cv::NORM_INF), 0);
}

TEST(HdrPlusStatus, DevelopmentFailureReachesTheCaller) {
  // A white level beyond 16 bits stacks, but leaves no development range.
  rir::DngImageParams p = Record(1);
  // The stack accepts this level, so the failure surfaces in Render and not in AddImage. That
  // separates a development error from a stacking error.
  p.whiteLevel = 70000.0f;
  HDR_Plus night(NightOptions());
  cv::Mat frame = Mosaic(MakeScene(kSize), 1);
  ASSERT_TRUE(night.AddImage(frame, p).ok());
  cv::Mat photo;
  EXPECT_EQ(night.Render(photo).code, -10);
  EXPECT_TRUE(photo.empty());
}

TEST(HdrPlusStatus, MergerFailureIsHdrFailed) {
  // The third rendering has half the height of the others, which the merger cannot combine.
  // Replacing it below with one of equal size makes the same call succeed, so the size alone
  // caused the failure.
  std::vector<cv::Mat> renderings = {cv::Mat(64, 64, CV_8UC3, cv::Scalar::all(40)),
                                     cv::Mat(64, 64, CV_8UC3, cv::Scalar::all(120)),
                                     cv::Mat(32, 64, CV_8UC3, cv::Scalar::all(200))};
  cv::Mat out;
  llog_testing::LogCapture log;
  EXPECT_EQ(HDR_Plus::FuseRenderings(renderings, out).code, -1);
  EXPECT_NE(log.text().find("HDR failed"), std::string::npos);
  // A failed merge leaves the output empty, so the success below is not a leftover.
  EXPECT_TRUE(out.empty());
  renderings[2] = cv::Mat(64, 64, CV_8UC3, cv::Scalar::all(200));
  EXPECT_TRUE(HDR_Plus::FuseRenderings(renderings, out).ok());
  EXPECT_EQ(out.size(), cv::Size(64, 64));
}

TEST(HdrPlusStatus, ExceptionsBecomeMinusFour) {
  // Frames too small for the optical flow: its check throws inside the
  // stack and comes back as -4 with the exception's text.
  const rir::DngImageParams p = Record(1);
  HDR_Plus night(NightOptions());
  cv::Mat a(4, 4, CV_16UC1, cv::Scalar(1000)), b(4, 4, CV_16UC1, cv::Scalar(1200));
  // Declared outside the scope so that the status can be checked after the capture has ended.
  rir::Status second;
  {
    llog_testing::LogCapture log;
    // The first frame has nothing to be aligned with, so its small size passes; the flow runs when
    // the second one arrives.
    ASSERT_TRUE(night.AddImage(a, p).ok());
    second = night.AddImage(b, p);
  }
  EXPECT_EQ(second.code, -4);
  EXPECT_NE(second.message.find("width or height"), std::string::npos) << second.message;
}

}  // namespace
