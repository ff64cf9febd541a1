// The bracket fusion weights against their closed forms, the ghost-region
// labelling against OpenCV's connected components, and the ghost regions of a
// synthetic bracket whose truth is known.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include <opencv2/imgproc.hpp>

#include "isp/exposure_weight.h"
#include "isp/ghost_regions.h"

namespace {

float tableValue(int v, float centre) {
  const float d = static_cast<float>(v) - centre;
  return std::pow(2.71828f, d * d / -5202.0f) * 255.0f;
}

float weightOf(cv::Vec3b px, float centre = 127.5f) {
  cv::Mat src(1, 1, CV_8UC3, cv::Scalar(px[0], px[1], px[2])), w;
  rir::WellExposednessWeight(src, w, centre);
  return w.at<float>(0, 0);
}

TEST(ExposureWeight, ClosedFormsOfThePixelRule) {
  struct Case {
    cv::Vec3b px;
    float expected;
    float tolerance;
  };
  const Case cases[] = {
      {{100, 100, 100}, 220.50f, 0.01f},              // grey: no spread, T[100]
      {{255, 0, 0}, 255.0f + 180.20f, 0.01f},         // pure blue: spread 255 + T[85]
      {{0, 0, 0}, 11.20f, 0.01f},                     // T[0]
      {{255, 255, 255}, 11.20f, 0.01f},               // T[255]
      {{127, 127, 127}, 254.99f, 0.01f},              // T[127]
      {{128, 128, 128}, 254.99f, 0.01f},              // T[128]
      {{10, 11, 12}, 2.0f + tableValue(11, 127.5f), 1e-4f},  // mean 33 / 3 = 11, spread 2
      {{1, 1, 2}, 1.0f + tableValue(1, 127.5f), 1e-4f},      // mean 4 / 3 truncated to 1
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(weightOf(c.px), c.expected, c.tolerance) << c.px;
  }
  // The table's base is the float 2.71828, not e.
  EXPECT_FLOAT_EQ(weightOf({40, 40, 40}, 60.0f), tableValue(40, 60.0f));
}

TEST(ExposureWeight, FourChannelSourcesAreReadWithTheirStride) {
  cv::Mat bgra(2, 3, CV_8UC4), bgr, wa, wb;
  cv::randu(bgra, 0, 256);
  cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
  rir::WellExposednessWeight(bgra, wa, 90.0f);
  rir::WellExposednessWeight(bgr, wb, 90.0f);
  EXPECT_EQ(cv::norm(wa, wb, cv::NORM_INF), 0.0);
}

TEST(ExposureWeight, AMapOfTheRightShapeIsReusedAndCleared) {
  cv::Mat src(64, 48, CV_8UC3, cv::Scalar(100, 100, 100));
  cv::Mat w(64, 48, CV_32FC1, cv::Scalar(1e6));
  const uchar* data = w.data;
  rir::WellExposednessWeight(src, w, 127.5f);
  EXPECT_EQ(w.data, data);
  EXPECT_NEAR(cv::norm(w, cv::NORM_INF), 220.50, 0.01);

  cv::Mat wrong(10, 10, CV_8UC1);
  rir::WellExposednessWeight(src, wrong, 127.5f);
  EXPECT_EQ(wrong.type(), CV_32FC1);
  EXPECT_EQ(wrong.size(), src.size());

  cv::Mat empty;
  rir::WellExposednessWeight(cv::Mat(), empty, 127.5f);
  EXPECT_TRUE(empty.empty());
}

TEST(ExposureWeight, InputsOutsideTheRulesWriteNothing) {
  cv::Mat w(4, 4, CV_32FC1, cv::Scalar(7));
  const cv::Mat big(8, 8, CV_8UC3, cv::Scalar(1, 2, 3));
  const cv::Mat cases[] = {
      cv::Mat(4, 4, CV_8UC1, cv::Scalar(9)),   // one channel
      cv::Mat(4, 4, CV_16UC3, cv::Scalar(9)),  // 16 bits
      big(cv::Rect(0, 0, 4, 4)),               // not continuous
  };
  for (const cv::Mat& src : cases) {
    rir::WellExposednessWeight(src, w, 127.5f);
    EXPECT_EQ(cv::norm(w - 7, cv::NORM_INF), 0.0);
  }
  rir::AddHighlightRolloffBias(cv::Mat(3, 4, CV_8UC1, cv::Scalar(0)), w);  // another pixel count
  rir::ZeroClippedWeight(cv::Mat(4, 4, CV_8UC1, cv::Scalar(255)), w);      // one channel
  EXPECT_EQ(cv::norm(w - 7, cv::NORM_INF), 0.0);
}

TEST(ExposureWeight, HighlightBiasAndClippedPixels) {
  struct Case {
    uint8_t grey;
    float bias;
  };
  const Case cases[] = {{0, 25.0f}, {227, 25.0f}, {228, 27.0f * 25.0f / 28.0f}, {255, 0.0f}};
  for (const Case& c : cases) {
    cv::Mat w(1, 1, CV_32FC1, cv::Scalar(100));
    rir::AddHighlightRolloffBias(cv::Mat(1, 1, CV_8UC1, cv::Scalar(c.grey)), w);
    EXPECT_FLOAT_EQ(w.at<float>(0, 0), 100.0f + c.bias) << int(c.grey);
  }
  EXPECT_NEAR(27.0f * 25.0f / 28.0f, 24.107f, 1e-3f);

  cv::Mat src(1, 3, CV_8UC3);
  src.at<cv::Vec3b>(0, 0) = {10, 254, 10};
  src.at<cv::Vec3b>(0, 1) = {253, 253, 253};
  src.at<cv::Vec3b>(0, 2) = {255, 0, 0};
  cv::Mat w(1, 3, CV_32FC1, cv::Scalar(5));
  rir::ZeroClippedWeight(src, w);
  EXPECT_EQ(w.at<float>(0, 0), 0.0f);
  EXPECT_EQ(w.at<float>(0, 1), 5.0f);
  EXPECT_EQ(w.at<float>(0, 2), 0.0f);
}

// Our labels and OpenCV's name the same sets of interior pixels: a one-to-one
// map between the two labellings.
void expectSamePartition(const cv::Mat& mask) {
  cv::Mat ours;
  const int highest = rir::labelRegions(mask, ours);
  cv::Mat interior = cv::Mat::zeros(mask.size(), CV_8UC1);
  const cv::Rect inner(1, 1, mask.cols - 2, mask.rows - 2);
  mask(inner).copyTo(interior(inner));
  cv::Mat theirs;
  cv::connectedComponents(interior, theirs, 4, CV_32S);
  std::map<int, int> o2t, t2o;
  for (int y = 1; y < mask.rows - 1; ++y) {
    for (int x = 1; x < mask.cols - 1; ++x) {
      const int o = ours.at<int>(y, x), t = theirs.at<int>(y, x);
      ASSERT_EQ(o == 0, t == 0) << x << "," << y;
      if (o == 0) continue;
      ASSERT_GE(o, 2);
      ASSERT_LE(o, highest);
      auto [i, fresh] = o2t.emplace(o, t);
      ASSERT_EQ(i->second, t) << "our label " << o << " holds two regions";
      auto [j, fresh2] = t2o.emplace(t, o);
      ASSERT_EQ(j->second, o) << "one region carries two of our labels";
    }
  }
}

TEST(GhostRegions, LabelsPartitionTheInteriorAsConnectedComponents) {
  cv::RNG rng(11);
  for (int round = 0; round < 12; ++round) {
    const int w = 20 + rng.uniform(0, 120), h = 20 + rng.uniform(0, 90);
    cv::Mat noise(h, w, CV_8UC1), mask;
    rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
    // From salt to blobs: thresholds of a blurred noise field.
    if (round % 2) cv::GaussianBlur(noise, noise, cv::Size(0, 0), 1.0 + round % 4);
    cv::threshold(noise, mask, round % 2 ? 128 : 100 + 10 * (round % 5), 255, cv::THRESH_BINARY);
    SCOPED_TRACE(round);
    expectSamePartition(mask);
  }
}

TEST(GhostRegions, AUWhoseArmsMeetAtTheBottomIsOneRegion) {
  cv::Mat mask = cv::Mat::zeros(20, 20, CV_8UC1);
  mask(cv::Rect(3, 3, 2, 12)).setTo(255);   // left arm, reached first
  mask(cv::Rect(14, 3, 2, 12)).setTo(255);  // right arm, labelled apart
  mask(cv::Rect(3, 14, 13, 2)).setTo(255);  // the bottom joins them
  cv::Mat labels;
  const int highest = rir::labelRegions(mask, labels);
  EXPECT_EQ(highest, 3);
  EXPECT_EQ(labels.at<int>(3, 3), labels.at<int>(3, 14));
  rir::GhostRegions out;
  rir::collectRegions(labels, out, highest);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[2].size(), size_t(2 * 12 + 2 * 12 + 13 * 2 - 4));
  EXPECT_TRUE(out[3].empty());  // merged into 2
  EXPECT_EQ(out[0].size() + out[1].size() + out[2].size(), size_t(400));
  EXPECT_EQ(out[2].front(), cv::Point(3, 3));  // raster order
}

TEST(GhostRegions, TheOuterRingIsNeverLabelled) {
  cv::Mat mask = cv::Mat::zeros(16, 16, CV_8UC1);
  mask.at<uint8_t>(0, 7) = 255;
  mask.at<uint8_t>(15, 0) = 255;
  mask.at<uint8_t>(1, 7) = 255;  // an interior pixel touching it
  cv::Mat labels;
  const int highest = rir::labelRegions(mask, labels);
  EXPECT_EQ(labels.at<int>(0, 7), 1);
  EXPECT_EQ(labels.at<int>(15, 0), 1);
  EXPECT_EQ(labels.at<int>(1, 7), 2);
  rir::GhostRegions out;
  rir::collectRegions(labels, out, highest);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1].size(), 2u);
  EXPECT_EQ(out[2], std::vector<cv::Point>{cv::Point(7, 1)});
}

TEST(GhostRegions, HistogramMatchingInvertsAMonotoneByteMap) {
  // A smooth reference of every level, and a target made from it by a gamma
  // table: the match brings it back within a level where it was sampled.
  cv::Mat ref(240, 320, CV_8UC3);
  for (int y = 0; y < ref.rows; ++y) {
    for (int x = 0; x < ref.cols; ++x) {
      ref.at<cv::Vec3b>(y, x) = {uint8_t((x * 255) / 319), uint8_t((y * 255) / 239), uint8_t(((x + y) * 255) / 558)};
    }
  }
  cv::Mat lut(1, 256, CV_8UC1);
  for (int i = 0; i < 256; ++i) lut.at<uint8_t>(i) = cv::saturate_cast<uint8_t>(255.0 * std::pow(i / 255.0, 2.2));
  cv::Mat target;
  cv::LUT(ref, lut, target);
  rir::matchHistogram(ref, target);
  const int step = 320 / 80;
  for (int y = 0; y < ref.rows; y += step) {
    for (int x = 0; x < ref.cols; x += step) {
      for (int k = 0; k < 3; ++k) {
        const int a = ref.at<cv::Vec3b>(y, x)[k], b = target.at<cv::Vec3b>(y, x)[k];
        // Levels the gamma table merged into one cannot be told apart again.
        const int lo = a, merged = lut.at<uint8_t>(a);
        int first = lo;
        while (first > 0 && lut.at<uint8_t>(first - 1) == merged) --first;
        int last = lo;
        while (last < 255 && lut.at<uint8_t>(last + 1) == merged) ++last;
        ASSERT_GE(b, first - 1) << x << "," << y;
        ASSERT_LE(b, last + 1) << x << "," << y;
      }
    }
  }
}

// A test scene in linear light: shaded gradients with coloured patches.
cv::Mat3f scene(cv::Size size) {
  cv::Mat3f s(size);
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      const float u = float(x) / size.width, v = float(y) / size.height;
      s(y, x) = {0.05f + 0.15f * u, 0.06f + 0.12f * v, 0.05f + 0.1f * (1 - u) * v};
    }
  }
  s(cv::Rect(20, 160, 60, 50)) = cv::Vec3f(0.2f, 0.05f, 0.1f);
  s(cv::Rect(240, 30, 50, 70)) = cv::Vec3f(0.08f, 0.2f, 0.15f);
  return s;
}

cv::Mat expose(const cv::Mat3f& linear, float gain) {
  cv::Mat out(linear.size(), CV_8UC3);
  for (int y = 0; y < linear.rows; ++y) {
    for (int x = 0; x < linear.cols; ++x) {
      for (int k = 0; k < 3; ++k) {
        const float l = std::min(linear(y, x)[k] * gain, 1.0f);
        const float e = l <= 0.0031308f ? 12.92f * l : 1.055f * std::pow(l, 1 / 2.4f) - 0.055f;
        out.at<cv::Vec3b>(y, x)[k] = cv::saturate_cast<uint8_t>(e * 255.0f);
      }
    }
  }
  return out;
}

TEST(GhostRegions, ASquareMovedInTheBrightestBracketIsOneRegion) {
  const cv::Size size(320, 240);
  const cv::Rect before(100, 90, 40, 40), after(140, 90, 40, 40);
  cv::Mat3f still = scene(size), moved = scene(size);
  still(before) = cv::Vec3f(0.02f, 0.02f, 0.02f);
  moved(after) = cv::Vec3f(0.02f, 0.02f, 0.02f);
  const cv::Mat dark = expose(still, 0.25f), middle = expose(still, 1.0f), bright = expose(moved, 4.0f);

  rir::GhostRegions out;
  rir::findGhostRegions(bright, dark, middle, out);  // any order
  std::vector<int> regions;
  for (size_t k = 2; k < out.size(); ++k) {
    if (!out[k].empty()) regions.push_back(int(k));
  }
  ASSERT_EQ(regions.size(), 1u);
  const auto& px = out[regions[0]];
  const cv::Rect both = before | after;
  // Inside both places grown by the blur (5) and the dilation (2) ...
  const cv::Rect grown(both.x - 8, both.y - 8, both.width + 16, both.height + 16);
  std::set<std::pair<int, int>> in;
  for (const cv::Point& p : px) {
    ASSERT_TRUE(grown.contains(p)) << p;
    in.insert({p.x, p.y});
  }
  // ... and covering them.
  for (int y = both.y; y < both.br().y; ++y) {
    for (int x = both.x; x < both.br().x; ++x) ASSERT_TRUE(in.count({x, y})) << x << "," << y;
  }

  rir::findGhostRegions(middle, middle, middle, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].size(), size_t(size.area()));
  EXPECT_TRUE(out[1].empty());
}

TEST(GhostRegions, TheDarknessTestReadsTheDarkerImagesOwnPixels) {
  // Identical textured images but for a block in the lower two thirds that is
  // too dark in A to judge (grey 3) while B shows a pattern there: the darker
  // image's pixels keep the block out of the mask.
  cv::Mat a(300, 200, CV_8UC3), b;
  cv::RNG rng(5);
  cv::Mat small(30, 20, CV_8UC3);
  rng.fill(small, cv::RNG::UNIFORM, 20, 236);
  cv::resize(small, a, a.size(), 0, 0, cv::INTER_NEAREST);
  b = a.clone();
  const cv::Rect block(60, 170, 40, 40);
  a(block).setTo(cv::Scalar(3, 3, 3));
  for (int y = block.y; y < block.br().y; ++y) {
    for (int x = block.x; x < block.br().x; ++x) {
      const bool on = ((x / 2) + (y / 2)) % 2 == 0;
      b.at<cv::Vec3b>(y, x) = on ? cv::Vec3b(3, 3, 3) : cv::Vec3b(120, 120, 120);
    }
  }
  cv::Mat mask;
  rir::motionMask(a, b, mask);
  ASSERT_EQ(mask.size(), a.size());
  EXPECT_EQ(cv::countNonZero(mask), 0);

  // The same pattern where A is bright enough to judge is found.
  cv::Mat a2 = a.clone();
  a2(block).setTo(cv::Scalar(60, 60, 60));
  rir::motionMask(a2, b, mask);
  EXPECT_GT(cv::countNonZero(mask(block)), block.area() / 2);
}

}  // namespace
