// The exposure-fusion merger and the merge front end: the records and their
// identities, merges of a scene with known truth in every mode and bracket
// count, ghosts, panoramas, refused inputs and thread counts.
#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <tbb/global_control.h>

#include "bracket_scene.h"
#include "isp/exposure_weight.h"
#include "isp/multi_scale_box_filter.h"
#include "llog_testing/log_capture.h"
#include "mbb_hdr/BracketHdrMerger.h"
#include "mbb_hdr/GradientFusionHdr.h"
#include "mbb_hdr/MBB_HDR.h"

namespace {

using bracket_scene::Brackets;
using bracket_scene::Clones;

// Mean level difference from the still scene's merge over a ghost's area.
constexpr double kGhostBound = 5.0;
// Largest seam step of a merged panorama, in median column steps (the
// N-bracket path crops its padded weights without blending the seam).
constexpr double kSeamFactor = 4.0;

// A fixed seed gives the same pixels on every run. The upper bound of a uniform fill is exclusive,
// so 256 lets level 255 occur.
cv::Mat RandomImage(int rows, int cols, int type, uint32_t seed) {
  cv::Mat m(rows, cols, type);
  cv::RNG rng(seed);
  rng.fill(m, cv::RNG::UNIFORM, 0, 256);
  return m;
}

// Largest difference over all pixels and channels, so a result of 0.0 means identical images.
double MaxAbsDiff(const cv::Mat& a, const cv::Mat& b) {
  return cv::norm(a, b, cv::NORM_INF);
}

// The scene and its three standard brackets (x 1/4, x 1, x 4), made once.
class BracketScene : public testing::Test {
 protected:
  // The scene and brackets are shared by the fixture's tests, so a test that merges passes clones:
  // merging can write into the brackets' pixels.
  static void SetUpTestSuite() {
    scene_ = new bracket_scene::Scene(bracket_scene::MakeScene());
    brackets_ = new std::vector<cv::Mat>(Brackets(scene_->truth, {0.25, 1.0, 4.0}));
  }
  static void TearDownTestSuite() {
    delete scene_;
    delete brackets_;
  }

  // The list is taken by value, but its Mats still share pixels with the caller's. A failed merge
  // is recorded with EXPECT, since ASSERT cannot be used in a function that returns a value.
  static cv::Mat Merge(int mode, std::vector<cv::Mat> list, bool compensate = true) {
    rir::BracketHdrMerger request;
    request.mode = mode;
    request.compensateMotion = compensate;
    cv::Mat out;
    testing::internal::CaptureStdout();
    const int rc = request.merge(list, out, "");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0) << "mode " << mode;
    return out;
  }

  // The merge holds the detail of the best bracket in the dark room and in
  // the window, and the chart's patches keep the truth's order of levels.
  static void CheckAgainstTruth(const cv::Mat& merged, const std::vector<cv::Mat>& list, const std::string& what) {
    ASSERT_EQ(merged.type(), CV_8UC3) << what;
    ASSERT_EQ(merged.size(), scene_->truth.size()) << what;
    for (const auto& [region, name] : {std::pair{scene_->room, "room"}, std::pair{scene_->window, "window"}}) {
      double best = 0.0;
      // The yardstick is the bracket with the most high-pass energy in that region, which may be a
      // different bracket for the room and for the window.
      for (const cv::Mat& b : list) best = std::max(best, bracket_scene::HighPassEnergy(b, region));
      const double got = bracket_scene::HighPassEnergy(merged, region);
      EXPECT_GE(got, kDetailShare * best) << what << ": " << name << " " << got << " of " << best;
    }
    // Sorts patch indices once by the scene's luminance and once by merged mean. Equal
    // permutations show that the order of levels survived, without demanding the levels
    // themselves, which tone mapping changes.
    std::vector<int> byTruth(scene_->chart.size()), byMerge(scene_->chart.size());
    std::iota(byTruth.begin(), byTruth.end(), 0);
    std::iota(byMerge.begin(), byMerge.end(), 0);
    std::vector<double> means;
    for (const cv::Rect& r : scene_->chart) means.push_back(bracket_scene::GreyMean(merged, r));
    std::sort(byTruth.begin(), byTruth.end(),
              [](int a, int b) { return scene_->chartLuminance[a] < scene_->chartLuminance[b]; });
    std::sort(byMerge.begin(), byMerge.end(), [&](int a, int b) { return means[a] < means[b]; });
    EXPECT_EQ(byMerge, byTruth) << what;
  }

  // The merged region must hold at least 60 percent of the best bracket's energy.
  static constexpr double kDetailShare = 0.6;
  static bracket_scene::Scene* scene_;
  static std::vector<cv::Mat>* brackets_;
};
bracket_scene::Scene* BracketScene::scene_ = nullptr;
std::vector<cv::Mat>* BracketScene::brackets_ = nullptr;

TEST(BracketMergerRecords, Defaults) {
  const rir::BracketHdrMerger request;
  EXPECT_EQ(request.mode, 0);
  EXPECT_TRUE(request.result.empty());
  EXPECT_TRUE(request.compensateMotion);
  EXPECT_FALSE(request.useFixedMidLevel);
  EXPECT_EQ(request.midLevel, 127.5f);
  EXPECT_EQ(request.saturation, 1.3f);
  EXPECT_TRUE(request.validMasks.empty());
  EXPECT_EQ(request.cropX + request.cropY + request.cropWidth + request.cropHeight, 0);
  EXPECT_EQ(request.maxProjErr, 0.0);
  const rir::MBB_HDR merger;
  EXPECT_FALSE(merger.panorama);
  EXPECT_TRUE(merger.removeGhosts);
  EXPECT_FALSE(merger.matchBracketRange);
  EXPECT_EQ(merger.fusionScale, 1.2f);
  // The offset lies four float steps above 42.5, hence the second check: rounding the constant to
  // 42.5 would fail it.
  EXPECT_EQ(merger.fusionOffset, 42.50001525878906f);
  EXPECT_NE(merger.fusionOffset, 42.5f);
  EXPECT_EQ(merger.downscale, 4);
  EXPECT_EQ(merger.toneMethod, 0);
  EXPECT_EQ(merger.validMasks, nullptr);
}

TEST(BracketMergerRecords, MeanBrightnessIsTheMeanOfItsSampledGrid) {
  struct Case {
    int rows, cols, type;
  };
  // The sizes cover both step rules: 567 x 1234 is sampled every 5 rows and 12 columns, 301 x 100
  // every 3 rows and each column, and the two small ones at every pixel.
  for (const Case& c : {Case{567, 1234, CV_8UC3}, Case{90, 50, CV_8UC3}, Case{301, 100, CV_8UC1}, Case{7, 99, CV_8UC3}}) {
    const cv::Mat image = RandomImage(c.rows, c.cols, c.type, 11);
    const int s = std::max(1, c.rows / 100), t = c.cols >= 100 ? c.cols / 100 : 1;
    std::vector<int> rows, cols;
    for (int y = 0; y < c.rows; y += s) rows.push_back(y);
    for (int x = 0; x < c.cols; x += t) cols.push_back(x);
    // The sampled pixels are packed into an image of their own, so cv::mean can serve as an
    // independent average.
    cv::Mat grid(static_cast<int>(rows.size()), static_cast<int>(cols.size()), c.type);
    for (size_t i = 0; i < rows.size(); ++i) {
      for (size_t j = 0; j < cols.size(); ++j) {
        for (int k = 0; k < image.channels(); ++k) {
          grid.ptr<uint8_t>(static_cast<int>(i))[j * image.channels() + k] =
              image.ptr<uint8_t>(rows[i])[cols[j] * image.channels() + k];
        }
      }
    }
    const cv::Scalar m = cv::mean(grid);
    double expected = 0.0;
    for (int k = 0; k < image.channels(); ++k) expected += m[k];
    expected /= image.channels();
    const rir::MBB_HDR merger;
    const rir::BracketHdrMerger request;
    EXPECT_NEAR(merger.meanBrightness(image), expected, 1e-4) << c.rows << " x " << c.cols;
    EXPECT_EQ(request.meanBrightness(image), merger.meanBrightness(image));
  }
}

TEST(BracketMergerRecords, SortByBrightnessLeavesTheCallersBuffersDarkestFirst) {
  // 30 occurs twice, so equal brightness is covered as well.
  const std::vector<int> levels = {200, 30, 120, 30, 90};
  std::vector<cv::Mat> caller;
  for (int v : levels) caller.push_back(cv::Mat(20, 30, CV_8UC3, cv::Scalar::all(v)));
  std::vector<cv::Mat> list = caller;  // headers that share the caller's pixels
  const uint8_t* first = caller[0].data;
  rir::BracketHdrMerger().sortByBrightness(list);
  std::vector<int> sorted = levels;
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 0; i < caller.size(); ++i) {
    // Read through the caller's own headers: the sort has to move pixels between buffers, not just
    // swap the headers in list.
    EXPECT_EQ(caller[i].at<cv::Vec3b>(5, 5)[0], sorted[i]) << i;
    EXPECT_EQ(list[i].data, caller[i].data) << i;
  }
  EXPECT_EQ(caller[0].data, first);
}

TEST(BracketMergerRecords, ToneMethodZeroReleasesTheOutput) {
  const std::vector<cv::Mat> list(3, cv::Mat(40, 40, CV_8UC3, cv::Scalar::all(100)));
  // Filled beforehand, so that an empty output afterwards can only come from the release.
  cv::Mat out(10, 10, CV_8UC3, cv::Scalar::all(7));
  rir::MBB_HDR merger;
  llog_testing::LogCapture log;
  EXPECT_EQ(merger.run(list, out), -1);
  EXPECT_TRUE(out.empty());
  EXPECT_NE(log.text().find("Tone Mapping Method not set. "), std::string::npos) << log.text();
}

TEST(BracketMergerRecords, ThreeIdenticalBracketsWeighAThirdAndFuseBack) {
  const cv::Mat bracket = bracket_scene::Expose(bracket_scene::MakeScene(400, 200).truth, 1.0);
  std::vector<cv::Mat> list = {bracket.clone(), bracket.clone(), bracket.clone()};
  rir::MBB_HDR merger;
  // Same reference and same order as the three-bracket path of run. Against identical brackets
  // nothing may be replaced.
  merger.suppressGhosts(list[1], list[2]);
  merger.suppressGhosts(list[1], list[0]);
  EXPECT_EQ(MaxAbsDiff(list[0], bracket), 0.0);
  EXPECT_EQ(MaxAbsDiff(list[2], bracket), 0.0);

  std::vector<cv::Mat> w(3), grey(3);
  for (int k = 0; k < 3; ++k) {
    rir::WellExposednessWeight(list[k], w[k], 127.5f);
    cv::cvtColor(list[k], grey[k], cv::COLOR_BGR2GRAY);
  }
  // Identical brackets have equal weights, so each must come out as 1/3 whatever the exposure
  // weight of the pixel was.
  rir::MBB_HDR::normalizeThreeWeights(w[0], w[1], w[2]);
  for (int k = 0; k < 3; ++k) EXPECT_LT(MaxAbsDiff(w[k], cv::Mat(w[k].size(), CV_32FC1, cv::Scalar(1.0 / 3))), 1e-6);
  cv::Mat L;
  rir::MultiScaleBoxFilter box;
  ASSERT_EQ(box.Run(grey, w, L), 0);
  cv::Mat greyF;
  grey[0].convertTo(greyF, CV_32F);
  // With equal greys and weights the fused luminance should fall back to the grey itself; one
  // level is left for rounding.
  EXPECT_LE(MaxAbsDiff(L, greyF), 1.0);
  cv::Mat fused;
  rir::FuseBrackets(list[0], list[1], list[2], w[0], w[1], w[2], merger.fusionScale, merger.fusionOffset, fused);
  EXPECT_LE(MaxAbsDiff(fused, bracket), 1.0);
}

TEST(BracketMergerRecords, HistogramTableOfIdenticalImagesIsTheIdentityOnTheirLevels) {
  const cv::Mat image = RandomImage(64, 64, CV_8UC3, 5);
  std::vector<int32_t> lut;
  rir::HistogramMatchLut(image, image, lut);
  ASSERT_EQ(lut.size(), 256u);
  std::vector<bool> seen(256, false);
  for (size_t i = 0; i < image.total() * 3; ++i) seen[image.data[i]] = true;
  for (int v = 0; v < 256; ++v) {
    // Levels absent from the image are skipped, as matching pixel counts does not pin down their
    // entries.
    if (seen[v]) { EXPECT_EQ(lut[v], v); }
  }
  // Mapped to an exposure twice as bright, the table follows it.
  cv::Mat brighter;
  // Halving gives levels 0 to 128 and doubling restores even ones, so each dark level v maps to
  // 2v. Level 128 would saturate at 255 instead of 256 and is left out of the loop.
  image.convertTo(brighter, CV_8UC3, 0.5);
  cv::Mat dark = brighter.clone();
  brighter.convertTo(brighter, CV_8UC3, 2.0);
  rir::HistogramMatchLut(dark, brighter, lut);
  for (int v = 0; v < 128; ++v) EXPECT_NEAR(lut[v], 2 * v, 1) << v;
}

// A pixel far outside its band around the mapped reference: a brighter
// bracket takes the mapped reference levels, a darker one the reference times
// the exposure ratio, unless the reference is in its highlights there.
TEST(BracketMergerRecords, GhostPixelsTakeTheMappedReference) {
  cv::Mat reference(64, 64, CV_8UC3);
  // Levels 40 to 120 stay below 255 when doubled, so the brighter bracket is unclipped. The two
  // pixels set next, 45 and 110, are the places where ghosts are planted.
  cv::RNG(21).fill(reference, cv::RNG::UNIFORM, 40, 121);
  reference.at<cv::Vec3b>(10, 10) = cv::Vec3b(45, 45, 45);
  reference.at<cv::Vec3b>(20, 20) = cv::Vec3b(110, 110, 110);
  const rir::MBB_HDR merger;

  cv::Mat brighter;
  reference.convertTo(brighter, CV_8UC3, 2.0);
  const cv::Mat brightBefore = brighter.clone();
  brighter.at<cv::Vec3b>(10, 10) = cv::Vec3b(250, 5, 5);
  std::vector<int32_t> lut;
  // Built from the same inputs suppressGhosts is about to see, ghost pixel included, so that
  // lut[45] is the level expected from it; afterwards brighter has changed.
  rir::HistogramMatchLut(reference, brighter, lut);
  merger.suppressGhosts(reference, brighter);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(brighter.at<cv::Vec3b>(10, 10)[c], lut[45]) << c;
  // Puts the one replaced pixel back, so the comparison covers all the others.
  cv::Mat rest = brighter.clone();
  rest.at<cv::Vec3b>(10, 10) = brightBefore.at<cv::Vec3b>(10, 10);
  EXPECT_EQ(MaxAbsDiff(rest, brightBefore), 0.0);  // pixels that fit keep their values

  cv::Mat darker;
  reference.convertTo(darker, CV_8UC3, 0.5);
  darker.at<cv::Vec3b>(10, 10) = cv::Vec3b(60, 0, 0);
  darker.at<cv::Vec3b>(20, 20) = cv::Vec3b(0, 60, 0);
  rir::HistogramMatchLut(reference, darker, lut);
  // Recomputes the highlight thresholds for this random image. The asserts make sure that 45 lies
  // below T2 and 110 above T1, so the two planted pixels really take the two different branches.
  const int mOther = static_cast<int>(merger.meanBrightness(darker) + 0.5f);
  const int T1 = std::min(4 * mOther, static_cast<int>(lut[250]));
  const int T2 = std::min(static_cast<int>(0.9 * T1), static_cast<int>(lut[240]));
  ASSERT_LT(45, T2);
  ASSERT_GT(110, T1);
  merger.suppressGhosts(reference, darker);
  // The expected level is the reference times the ratio of mapped to original level: if lut[45] is
  // 22, G is about 0.489 and the pixel becomes 22.
  const float G = (static_cast<float>(lut[45]) + 0.001f) / (45.f + 0.001f);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(darker.at<cv::Vec3b>(10, 10)[c], cvRound(45.f * G)) << c;
  EXPECT_EQ(darker.at<cv::Vec3b>(20, 20), cv::Vec3b(0, 60, 0));  // the reference's highlights
}

TEST(BracketMergerRecords, SelectReferenceTakesTheMedianBrightness) {
  // Sorted, the four levels are 10, 40, 90, 200, and index 2 holds 90; the three orders show that
  // the returned index refers to the list as given.
  for (const std::vector<int>& levels : {std::vector<int>{10, 40, 90, 200}, std::vector<int>{200, 90, 10, 40},
                                         std::vector<int>{90, 200, 40, 10}}) {
    std::vector<cv::Mat> list;
    for (int v : levels) list.push_back(cv::Mat(30, 30, CV_8UC3, cv::Scalar::all(v)));
    const int ref = rir::MBB_HDR().selectReference(list);
    EXPECT_EQ(levels[ref], 90);
  }
  std::vector<cv::Mat> three;
  for (int v : {70, 10, 200}) three.push_back(cv::Mat(30, 30, CV_8UC3, cv::Scalar::all(v)));
  // Sorted 10, 70, 200: the middle one stands first in the list.
  EXPECT_EQ(rir::MBB_HDR().selectReference(three), 0);
}

TEST(BracketMergerRecords, WorkingSizes) {
  struct Case {
    int cols, rows, downscale, width, height;
  };
  // With a downscale of 4, 6000 gives 1500, 600 would give 150 and is raised to 200, and 150 is
  // kept because the working image is never wider than the bracket.
  for (const Case& c : {Case{6000, 3000, 4, 1500, 750}, Case{600, 300, 4, 200, 100}, Case{150, 75, 4, 150, 75},
                        Case{800, 400, 2, 400, 200}, Case{640, 320, 1, 640, 320}}) {
    rir::MBB_HDR merger;
    merger.downscale = c.downscale;
    merger.brackets.assign(3, cv::Mat(c.rows, c.cols, CV_8UC3, cv::Scalar::all(50)));
    merger.makeWorkingBrackets();
    EXPECT_EQ(merger.workingWidth, c.width) << c.cols;
    EXPECT_EQ(merger.workingHeight, c.height) << c.cols;
    EXPECT_EQ(merger.workingBrackets[0].size(), cv::Size(c.width, c.height));
    // Equal data pointers show that full scale shares the pixels instead of copying them.
    if (c.downscale == 1) { EXPECT_EQ(merger.workingBrackets[0].data, merger.brackets[0].data); }
  }
  // One size on each side of the 4000-column limit, and one already narrower than 1000.
  EXPECT_EQ(rir::MBB_HDR::manyWorkingSize(3000, 1500), cv::Size(1000, 500));
  EXPECT_EQ(rir::MBB_HDR::manyWorkingSize(6000, 3000), cv::Size(1500, 750));
  EXPECT_EQ(rir::MBB_HDR::manyWorkingSize(800, 400), cv::Size(800, 400));
}

TEST(BracketMergerRecords, ManyBracketWeightCentreFollowsTheExposure) {
  rir::MBB_HDR merger;
  // (255 - 255 + 127.5) / 2 is 63.75 and (255 - 0 + 127.5) / 2 is 191.25.
  EXPECT_EQ(merger.manyWeightCentre(255.f), 63.75f);
  EXPECT_EQ(merger.manyWeightCentre(0.f), 191.25f);
  // With the fixed level on, the bracket's mean no longer matters.
  merger.useFixedMidLevel = true;
  merger.midLevel = 90.f;
  EXPECT_EQ(merger.manyWeightCentre(0.f), 90.f);
}

// The composition of any number of brackets: weights interpolated from the
// working size, the inverse mapping truncated (not rounded) and clamped.
TEST(BracketMergerRecords, ComposedLevelsAreTruncatedAndClamped) {
  const rir::MBB_HDR merger;
  const float S = merger.fusionScale, O = merger.fusionOffset;
  // One level through the offset-normalised domain with the weights given.
  auto level = [&](std::vector<std::pair<int, float>> parts) {
    float acc = 0.f;
    for (const auto& [v, w] : parts) acc += (static_cast<float>(v) / S + O) * w;
    return static_cast<int>((acc - O) * S);
  };
  // 100 / 1.2 + 42.5 is 125.83; times 0.6, less 42.5 and times 1.2 that is 39.6. Rounding would
  // give 40, so this case tells the two apart.
  EXPECT_EQ(level({{100, 0.6f}}), 39);   // 39.6, truncated
  EXPECT_EQ(level({{200, 2.f}}), 451);   // written as 255
  EXPECT_EQ(level({{100, 0.f}}), -51);   // written as 0
  const cv::Mat bracket(8, 8, CV_8UC3, cv::Scalar(100, 200, 100));
  for (float w : {0.6f, 1.f, 2.f, 0.f}) {
    cv::Mat out;
    // A constant map gives the same weight at every output pixel, so only the level arithmetic is
    // tested here.
    merger.composeFullResolution({bracket}, {cv::Mat(4, 4, CV_32FC1, cv::Scalar(w))}, out);
    ASSERT_EQ(out.size(), bracket.size());
    const cv::Vec3b expected(cv::saturate_cast<uint8_t>(level({{100, w}})), cv::saturate_cast<uint8_t>(level({{200, w}})),
                             cv::saturate_cast<uint8_t>(level({{100, w}})));
    EXPECT_EQ(out.at<cv::Vec3b>(5, 3), expected) << w;
  }
  // Two brackets whose weights swap down a 2 x 2 map: output row y samples
  // the map at y * 2 / 8, so row 2 blends them half and half.
  const cv::Mat dark(8, 8, CV_8UC3, cv::Scalar::all(40)), bright(8, 8, CV_8UC3, cv::Scalar::all(200));
  const cv::Mat w0 = (cv::Mat_<float>(2, 2) << 1, 1, 0, 0), w1 = (cv::Mat_<float>(2, 2) << 0, 0, 1, 1);
  cv::Mat out;
  merger.composeFullResolution({dark, bright}, {w0, w1}, out);
  EXPECT_EQ(out.at<cv::Vec3b>(0, 5)[0], level({{40, 1.f}}));
  // (75.83 + 209.17) / 2 is 142.5, which maps back to a level of about 120.
  EXPECT_EQ(out.at<cv::Vec3b>(2, 5)[1], level({{40, 0.5f}, {200, 0.5f}}));
  // Row 7 samples at 1.75; both taps are map row 1, so the bright bracket stands alone.
  EXPECT_EQ(out.at<cv::Vec3b>(7, 5)[2], level({{200, 1.f}}));
}

TEST(BracketMergerRecords, InvalidMaskPixelsSuppressACrossOfWeights) {
  rir::MBB_HDR merger;
  std::vector<cv::Mat> masks(2, cv::Mat(40, 40, CV_8UC1, cv::Scalar(255)));
  // The fill constructor copies one header, so both masks share pixels until cloned; the same goes
  // for the maps below.
  masks[0] = masks[0].clone();
  masks[0].at<uint8_t>(20, 20) = 0;
  std::vector<cv::Mat> maps(2, cv::Mat(40, 40, CV_32FC1, cv::Scalar(3.0)));
  maps[0] = maps[0].clone();
  maps[1] = maps[1].clone();
  // Absent masks and masks of another count change nothing.
  merger.suppressInvalidWeights(maps);
  std::vector<cv::Mat> one = {masks[0]};
  // One mask for two maps: the counts differ, so the masks are ignored as a whole.
  merger.validMasks = &one;
  merger.suppressInvalidWeights(maps);
  EXPECT_EQ(cv::countNonZero(maps[0] != 3.0f), 0);
  merger.validMasks = &masks;
  merger.suppressInvalidWeights(maps);
  for (int d = -5; d <= 5; ++d) {
    EXPECT_EQ(maps[0].at<float>(20 + d, 20), 1e-6f) << d;
    EXPECT_EQ(maps[0].at<float>(20, 20 + d), 1e-6f) << d;
  }
  EXPECT_EQ(maps[0].at<float>(26, 20), 3.0f);
  EXPECT_EQ(maps[0].at<float>(21, 21), 3.0f);  // diagonal neighbours keep theirs
  EXPECT_EQ(maps[0].at<float>(25, 25), 3.0f);
  // A row and a column of 11 pixels sharing the centre: 11 + 11 - 1 = 21.
  EXPECT_EQ(cv::countNonZero(maps[0] != 3.0f), 21);
  EXPECT_EQ(cv::countNonZero(maps[1] != 3.0f), 0);
}

TEST(BracketMergerRecords, PanoramaPaddingAndSeamCrop) {
  rir::MBB_HDR merger;
  const cv::Mat image = RandomImage(10, 203, CV_8UC3, 3);
  cv::Mat padded = image.clone();
  merger.wrapPad(padded);
  // 203 * 0.25 is 50.75, truncated to 50, so the padded image has 303 columns.
  const int p = static_cast<int>(203 * 0.25f);
  ASSERT_EQ(padded.cols, 203 + 2 * p);
  EXPECT_EQ(MaxAbsDiff(padded.colRange(p, p + 203), image), 0.0);
  EXPECT_EQ(MaxAbsDiff(padded.colRange(0, p), image.colRange(203 - p, 203)), 0.0);
  EXPECT_EQ(MaxAbsDiff(padded.colRange(p + 203, 203 + 2 * p), image.colRange(0, p)), 0.0);

  // cropWeightsAtSeam reads the working size and the maps from members, so the test sets them
  // without running a merge.
  merger.workingWidth = 203;
  merger.workingHeight = 10;
  merger.weights.assign(3, cv::Mat());
  for (cv::Mat& w : merger.weights) RandomImage(10, padded.cols, CV_8UC1, 9).convertTo(w, CV_32F);
  const cv::Mat before = merger.weights[0].clone();
  merger.cropWeightsAtSeam();
  for (const cv::Mat& w : merger.weights) EXPECT_EQ(w.size(), cv::Size(203, 10));
  // The last cropped column ran towards the weight computed beside the left
  // edge; the columns left of the blend are the padded map's.
  const int W = 203;
  // Cropped column W + m - p is padded column W + m, here 203 to 252. m stops before p, because
  // column 253 is blended but lies outside the crop.
  for (int m = 0; m < p; ++m) {
    const float f = static_cast<float>(m) / p;
    EXPECT_FLOAT_EQ(merger.weights[0].at<float>(3, W + m - p),
                    f * before.at<float>(3, m) + (1 - f) * before.at<float>(3, W + m));
  }
  // Cropped column 0 is padded column 50, left of the blend that starts at 203.
  EXPECT_EQ(merger.weights[0].at<float>(3, 0), before.at<float>(3, p));
}

TEST(BracketMergerRecords, PoleRowsFadeOntoTheirMean) {
  // Three percent of 100 rows are rows 0 to 2. The 0.001 in the divisor keeps row 0 slightly off
  // the mean: with levels from 50 up and a mean near 125, by at most about 0.0025, well inside
  // 0.01.
  cv::Mat L(100, 50, CV_32FC1);
  cv::RNG(4).fill(L, cv::RNG::UNIFORM, 50.0, 200.0);
  const cv::Mat before = L.clone();
  rir::MBB_HDR::flattenTopRows(L);
  const double m = cv::mean(before.row(0))[0];
  for (int j = 0; j < 50; ++j) EXPECT_NEAR(L.at<float>(0, j), m, 0.01);
  EXPECT_EQ(MaxAbsDiff(L.rowRange(3, 100), before.rowRange(3, 100)), 0.0);
}

TEST_F(BracketScene, EveryModeHoldsTheTruth) {
  for (int mode : {0, 1, 2}) {
    // Each mode starts from fresh clones, as an earlier merge may have changed the brackets'
    // pixels.
    const cv::Mat merged = Merge(mode, Clones(*brackets_));
    CheckAgainstTruth(merged, *brackets_, "mode " + std::to_string(mode));
  }
}

TEST_F(BracketScene, TwoAndFourBracketsTakeTheManyBracketPath) {
  // Two brackets four stops apart: x 1/4 and x 4 would clip the chart's
  // brightest patches in the bright one, leaving their order to the weights'
  // colour term.
  const auto two = Brackets(scene_->truth, {0.5, 2.0});
  CheckAgainstTruth(Merge(0, Clones(two)), two, "two brackets");
  const auto four = Brackets(scene_->truth, {0.25, 1.0, 2.0, 4.0});
  EXPECT_EQ(rir::MBB_HDR().selectReference(four), 2);  // the third darkest
  // Given brightest first, the merge reorders them for the caller.
  std::vector<cv::Mat> reversed = Clones({four[3], four[1], four[0], four[2]});
  // Copied headers keep pointing at the same pixels, so the reordering done inside Merge shows up
  // here although Merge takes its list by value.
  const std::vector<cv::Mat> caller = reversed;
  const cv::Mat merged = Merge(0, reversed);
  CheckAgainstTruth(merged, four, "four brackets");
  EXPECT_LT(rir::MeanBrightness(caller[0]), rir::MeanBrightness(caller[1]));
  EXPECT_LT(rir::MeanBrightness(caller[2]), rir::MeanBrightness(caller[3]));
  // The equalising tone map on the same path.
  rir::MBB_HDR merger;
  // run does not sort by itself; the four brackets are already darkest first.
  merger.toneMethod = 2;
  cv::Mat out;
  ASSERT_EQ(merger.run(Clones(four), out), 1);
  CheckAgainstTruth(out, four, "four brackets, tone method 2");
}

TEST_F(BracketScene, OneBracketIsCarriedToTheToneMappedLevels) {
  rir::MBB_HDR merger;
  merger.toneMethod = 1;
  cv::Mat out;
  // One bracket is not three, so it takes the N-bracket path, where the reference loop finds
  // nothing to compare it with.
  ASSERT_EQ(merger.run({(*brackets_)[1].clone()}, out), 1);
  ASSERT_EQ(out.size(), scene_->truth.size());
  // A single bracket: the normalised weight is just below 1 everywhere.
  EXPECT_EQ(merger.weights.size(), 1u);
  // Only guards against a merge that comes out nearly black.
  EXPECT_EQ(bracket_scene::GreyMean(out, scene_->wall) > 20, true);
}

TEST_F(BracketScene, SaturationOneLeavesTheMergedImage) {
  rir::BracketHdrMerger request;
  request.saturation = 1.0f;
  std::vector<cv::Mat> list = Clones(*brackets_);
  cv::Mat out;
  ASSERT_EQ(request.merge(list, out, ""), 0);
  // request.result holds the merged image before the saturation step, so a factor of 1 has to
  // leave both equal; the default of 1.3 below has to make a difference.
  EXPECT_EQ(MaxAbsDiff(out, request.result), 0.0);
  rir::BracketHdrMerger vivid;
  list = Clones(*brackets_);
  cv::Mat vividOut;
  ASSERT_EQ(vivid.merge(list, vividOut, ""), 0);
  EXPECT_GT(MaxAbsDiff(vividOut, vivid.result), 0.0);
}

// A chart patch that moved in the brightest bracket only: with ghost
// suppression the merge where it turned up stays the merge of the still
// scene; without, the patch's colour comes through.
TEST_F(BracketScene, GhostsStayOutOfTheMerge) {
  cv::Mat moved = scene_->truth.clone();
  const cv::Rect from = scene_->chart[1];
  // The patch moves up by three of its heights. Its old place is filled from two rows above the
  // new one, read from the unchanged truth.
  const cv::Rect to(from.x, from.y - 3 * from.height, from.width, from.height);
  moved(to).setTo(scene_->truth.at<cv::Vec3w>(from.y, from.x));
  moved(from).setTo(scene_->truth.at<cv::Vec3w>(to.y - 2, to.x));
  std::vector<cv::Mat> ghosted = Clones(*brackets_);
  ghosted[2] = bracket_scene::Expose(moved, 4.0);
  // Leaves out 3 pixels on each side, so blended patch edges do not count.
  const cv::Rect inner(to.x + 3, to.y + 3, to.width - 6, to.height - 6);
  for (int mode : {0, 1}) {
    const cv::Mat still = Merge(mode, Clones(*brackets_), true);
    const cv::Mat suppressed = Merge(mode, Clones(ghosted), true);
    const cv::Mat plain = Merge(mode, Clones(ghosted), false);
    // Summed difference divided by pixels times three channels, a mean in levels comparable with
    // kGhostBound.
    const double withSuppression = cv::norm(suppressed(inner), still(inner), cv::NORM_L1) / (inner.area() * 3.0);
    const double without = cv::norm(plain(inner), still(inner), cv::NORM_L1) / (inner.area() * 3.0);
    EXPECT_LT(withSuppression, kGhostBound) << "mode " << mode;
    // Without suppression the same bound must be exceeded; otherwise the scene would not show a
    // ghost at all and the check above would prove nothing.
    EXPECT_GT(without, kGhostBound) << "mode " << mode;
  }
}

// A 2:1 panorama whose bright window runs across the seam: with `panorama`
// the merged image's last and first columns meet like any two neighbours.
TEST(BracketPanorama, SeamStaysContinuous) {
  const int W = 800, H = 400;
  cv::Mat truth(H, W, CV_16UC3);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const double t = bracket_scene::Texture(x, y, W);
      const double u = static_cast<double>(x) / W;
      // Columns below 0.04 and above 0.85 of the width are bright, that is 0 to 31 and 681 to 799,
      // so the window spans the seam.
      double level = u < 0.04 || u > 0.85 ? 1.0 + 3.0 * t : (u < 0.45 ? 0.004 + 0.03 * t : 0.18 * (0.95 + 0.1 * t));
      truth.at<cv::Vec3w>(y, x) = cv::Vec3w::all(static_cast<uint16_t>(std::min(65535.0, level * bracket_scene::kWhite)));
    }
  }
  const auto list = Brackets(truth, {0.25, 1.0, 4.0});
  auto seamStep = [](const cv::Mat& image, double& median) {
    cv::Mat grey;
    cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    grey.convertTo(grey, CV_32F);
    std::vector<double> steps;
    // Mean grey step between neighbouring columns; the median over the image is the normal step
    // that the seam is measured against.
    for (int x = 0; x + 1 < grey.cols; ++x) steps.push_back(cv::norm(grey.col(x + 1), grey.col(x), cv::NORM_L1) / grey.rows);
    std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
    median = steps[steps.size() / 2];
    return cv::norm(grey.col(0), grey.col(grey.cols - 1), cv::NORM_L1) / grey.rows;
  };
  for (size_t count : {3u, 2u}) {
    // Three brackets take the path that blends the seam, two the one that only crops.
    std::vector<cv::Mat> input = count == 3 ? list : std::vector<cv::Mat>{list[0], list[2]};
    double steps[2], median[2];
    for (int wrap = 0; wrap < 2; ++wrap) {
      rir::MBB_HDR merger;
      merger.toneMethod = 1;
      merger.panorama = wrap == 1;
      cv::Mat out;
      ASSERT_EQ(merger.run(Clones(input), out), 1);
      ASSERT_EQ(out.size(), truth.size());
      steps[wrap] = seamStep(out, median[wrap]);
    }
    EXPECT_LE(steps[1], kSeamFactor * median[1]) << count << " brackets";
    // Padding also has to beat the unpadded run on the same input.
    EXPECT_LT(steps[1], steps[0]) << count << " brackets";
  }
}

// ---- refused inputs ----

TEST(BracketMergerRefusals, BadBracketListsLeaveTheOutputAlone) {
  const cv::Mat good(40, 60, CV_8UC3, cv::Scalar::all(90));
  const cv::Mat wide(40, 80, CV_8UC3, cv::Scalar::all(90));
  const cv::Mat grey(40, 60, CV_8UC1, cv::Scalar(90));
  const cv::Mat big(80, 120, CV_8UC3, cv::Scalar::all(90));
  // Has the accepted size and type, and differs only in the gap between its rows.
  const cv::Mat notContinuous = big(cv::Rect(0, 0, 60, 40));
  struct Case {
    const char* what;
    std::vector<cv::Mat> list;
  };
  const std::vector<Case> cases = {{"no brackets", {}},
                                   {"another size", {good, wide, good}},
                                   {"one channel", {good, grey, good}},
                                   {"not continuous", {good, good, notContinuous}},
                                   {"an empty one", {good, cv::Mat(), good}}};
  for (const Case& c : cases) {
    for (int which = 0; which < 2; ++which) {
      // Pixel value and data pointer are both checked later, which rules out overwriting as well
      // as reallocation.
      cv::Mat out(5, 5, CV_8UC3, cv::Scalar::all(3));
      const uint8_t* data = out.data;
      std::vector<cv::Mat> list = c.list;
      llog_testing::LogCapture log;
      int rc;
      if (which == 0) {
        rir::BracketHdrMerger request;
        rc = request.merge(list, out, "");
      } else {
        rir::MBB_HDR merger;
        // Without a tone method run would return earlier and release the output.
        merger.toneMethod = 1;
        rc = merger.run(list, out);
      }
      EXPECT_EQ(rc, -1) << c.what << (which ? " run" : " merge");
      EXPECT_EQ(out.data, data) << c.what;
      EXPECT_EQ(out.at<cv::Vec3b>(2, 2)[0], 3) << c.what;
      EXPECT_NE(log.text().find(which ? "rir::MBB_HDR::run" : "rir::BracketHdrMerger::merge"), std::string::npos)
          << c.what << ": " << log.text();
    }
  }
}

TEST(BracketMergerRefusals, GradientMergerTakesThreeBracketsOnly) {
  const cv::Mat b(64, 64, CV_8UC3, cv::Scalar::all(90));
  // Each count is tried on the merger itself, through merge in mode 1 and through
  // mergeGradientFusion.
  for (size_t n : {1u, 2u, 4u}) {
    rir::GradientFusionHdr merger;
    cv::Mat result(3, 3, CV_8UC3, cv::Scalar::all(1));
    const uint8_t* data = result.data;
    llog_testing::LogCapture log;
    EXPECT_EQ(merger.Run(std::vector<cv::Mat>(n, b), result), -1) << n;
    EXPECT_EQ(result.data, data);
    rir::BracketHdrMerger request;
    request.mode = 1;
    std::vector<cv::Mat> list(n, b);
    cv::Mat out;
    EXPECT_EQ(request.merge(list, out, ""), -1) << n;
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(request.mergeGradientFusion(list, out), -1) << n;
  }
}

TEST_F(BracketScene, FailedOrMissingMergersAreReported) {
  // Neither value names a merger. Unlike a refused list, an unknown mode leaves the output empty.
  for (int mode : {3, -1}) {
    rir::BracketHdrMerger request;
    request.mode = mode;
    std::vector<cv::Mat> list = Clones(*brackets_);
    cv::Mat out(4, 4, CV_8UC3);
    EXPECT_EQ(request.merge(list, out, ""), -1) << mode;
    EXPECT_TRUE(out.empty());
  }
  rir::BracketHdrMerger request;
  std::vector<cv::Mat> list = Clones(*brackets_);
  cv::Mat out;
  EXPECT_EQ(request.merge(list, out, ""), 0);
  EXPECT_FALSE(out.empty());
  // Calls the three mergers directly, bypassing the mode, each on fresh clones.
  for (int which = 0; which < 3; ++which) {
    std::vector<cv::Mat> again = Clones(*brackets_);
    cv::Mat merged;
    const int rc = which == 0   ? request.mergeExposureFusion(again, merged)
                   : which == 1 ? request.mergeGradientFusion(again, merged)
                                : request.mergeEqualized(again, merged);
    EXPECT_EQ(rc, 0) << which;
    EXPECT_EQ(merged.size(), (*brackets_)[0].size()) << which;
  }
}

TEST_F(BracketScene, FixedMidLevelReachesTheMerger) {
  const cv::Mat plain = Merge(0, Clones(*brackets_));
  rir::BracketHdrMerger request;
  // The three-bracket path uses 127.5 when no level is fixed, so fixing the default must change
  // nothing, while 60 has to show.
  request.useFixedMidLevel = true;
  std::vector<cv::Mat> list = Clones(*brackets_);
  cv::Mat same, other;
  ASSERT_EQ(request.merge(list, same, ""), 0);
  EXPECT_EQ(MaxAbsDiff(same, plain), 0.0);  // the fixed centre is the default 127.5
  request.midLevel = 60.f;
  list = Clones(*brackets_);
  ASSERT_EQ(request.merge(list, other, ""), 0);
  EXPECT_GT(MaxAbsDiff(other, plain), 0.0);
}

TEST(BracketMergerRefusals, SmallestGradientMerge) {
  // 8 columns give w = 2 and h = 2, the smallest size accepted; 7 columns give w = 1 and are
  // refused.
  const std::vector<cv::Mat> tiny = {cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(30)), cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(100)),
                                     cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(200))};
  rir::GradientFusionHdr merger;
  cv::Mat result;
  EXPECT_EQ(merger.Run(tiny, result), 0);
  EXPECT_EQ(result.size(), cv::Size(8, 8));
  const std::vector<cv::Mat> tooSmall(3, cv::Mat(4, 7, CV_8UC3, cv::Scalar::all(50)));
  rir::GradientFusionHdr other;
  cv::Mat untouched;
  llog_testing::LogCapture log;
  EXPECT_EQ(other.Run(tooSmall, untouched), -1);
  EXPECT_TRUE(untouched.empty());
}

// ---- threads ----

TEST_F(BracketScene, OneAndFifteenThreadsGiveTheSameMerge) {
  const auto two = Brackets(scene_->truth, {0.25, 4.0});
  std::vector<cv::Mat> ghosted = Clones(*brackets_);
  // A patch in the brightest bracket only gives the ghost suppression work to do under both thread
  // limits.
  cv::rectangle(ghosted[2], cv::Rect(300, 50, 30, 30), cv::Scalar(10, 10, 240), cv::FILLED);
  auto all = [&]() {
    std::vector<cv::Mat> out;
    for (int mode : {0, 1, 2}) out.push_back(Merge(mode, Clones(ghosted)));
    out.push_back(Merge(0, Clones(two)));
    rir::MBB_HDR merger;
    merger.toneMethod = 1;
    merger.panorama = true;
    cv::Mat pano;
    merger.run(Clones(*brackets_), pano);
    out.push_back(pano);
    return out;
  };
  std::vector<cv::Mat> one, fifteen;
  {
    // The limit lasts until the end of its block. The blocks keep the two from overlapping, when
    // the lower one would apply to both.
    tbb::global_control c(tbb::global_control::max_allowed_parallelism, 1);
    one = all();
  }
  {
    tbb::global_control c(tbb::global_control::max_allowed_parallelism, 15);
    fifteen = all();
  }
  ASSERT_EQ(one.size(), fifteen.size());
  // No tolerance: splitting the work over threads must not change a single level.
  for (size_t i = 0; i < one.size(); ++i) EXPECT_EQ(MaxAbsDiff(one[i], fifteen[i]), 0.0) << i;
}

}  // namespace
