// The three readers of a camera's offset text (the stitching library's lens
// offset record, the gyro library's reader and Steadix's own) find the same
// image circles in random two-lens texts, and the gyro library's writer keeps
// them where they were.
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LensOffset/LensOffset.h"
#include "gyrostab/offset/lens_offset.h"
#include "steadix/fisheye_model.h"

namespace steadix {
namespace {

struct Circle {
  double cx, cy, r;  // centre in the whole (side-by-side) image
};

// Lens types with a polynomial row in the gyro library's table; those with a
// constant term of either sign among them.
constexpr int kLensTypes[] = {1,  2,  3,  4,  6,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                              19, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35,
                              37, 41, 42, 45, 50};

std::string Fixed3(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

std::string RandomTwoLensText(std::mt19937& rng) {
  std::uniform_int_distribution<int> typeIndex(0, std::size(kLensTypes) - 1);
  std::uniform_int_distribution<int> halfWidth(800, 3000);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int w = halfWidth(rng), h = w;
  const int type = kLensTypes[typeIndex(rng)];
  std::string text = "2";
  for (int i = 0; i < 2; ++i) {
    const double r = w * (0.3 + 0.25 * unit(rng));
    const double cx = i * w + w / 2.0 + (unit(rng) - 0.5) * 40;
    const double cy = h / 2.0 + (unit(rng) - 0.5) * 40;
    for (double v : {r, cx, cy, (unit(rng) - 0.5) * 4, (unit(rng) - 0.5) * 4, i * 177.0 + (unit(rng) - 0.5) * 4})
      text += "_" + Fixed3(v);
  }
  text += "_" + std::to_string(2 * w) + "_" + std::to_string(h) + "_" + std::to_string((11 << 8) | type);
  return text;
}

std::vector<Circle> StitchingCircles(const std::string& text) {
  cor::LensOffset record;
  EXPECT_EQ(record.SetOffset(text), 0);
  std::vector<float> cx, cy, r;
  EXPECT_EQ(record.GetCenterAndRadius(cx, cy, r), 1);
  std::vector<Circle> out;
  for (size_t i = 0; i < cx.size(); ++i) out.push_back({cx[i], cy[i], r[i]});
  return out;
}

std::vector<Circle> GyroCircles(const std::string& text) {
  cor::Stabilizer::LensCalibrationArray lenses;
  EXPECT_EQ(cor::Stabilizer::ParseOffset(text, lenses), 0);
  std::vector<Circle> out;
  for (int32_t i = 0; i < lenses.count; ++i) {
    const cor::Stabilizer::RadiusLens radius = lenses[i].ToRadiusLens();
    out.push_back({lenses[i].cx + i * lenses[i].width, lenses[i].cy, radius.r});
  }
  return out;
}

std::vector<Circle> SteadixCircles(const std::string& text) {
  std::vector<std::shared_ptr<FisheyeModel>> models;
  ParseFisheyeModels(text, models);
  std::vector<Circle> out;
  for (size_t i = 0; i < models.size(); ++i) {
    const auto* m = dynamic_cast<const FisheyeImageModel*>(models[i].get());
    EXPECT_NE(m, nullptr);
    if (m) out.push_back({m->cx + i * m->width, m->cy, m->radius});
  }
  return out;
}

std::vector<Circle> SteadixPairCircles(const std::string& text) {
  // The pair keeps the record's centres, in the whole image.
  FisheyeModelPair pair;
  EXPECT_TRUE(pair.FromOffset(text));
  return {{pair.lens0.cx, pair.lens0.cy, pair.lens0.radius}, {pair.lens1.cx, pair.lens1.cy, pair.lens1.radius}};
}

void ExpectSameCircles(const std::vector<Circle>& a, const std::vector<Circle>& b, const char* what) {
  ASSERT_EQ(a.size(), 2u) << what;
  ASSERT_EQ(b.size(), 2u) << what;
  // Two of the readers keep single precision: half a thousandth of a pixel at
  // these sizes.
  constexpr double kTolerance = 1e-3;
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(a[i].cx, b[i].cx, kTolerance) << what << " lens " << i;
    EXPECT_NEAR(a[i].cy, b[i].cy, kTolerance) << what << " lens " << i;
    EXPECT_NEAR(a[i].r, b[i].r, kTolerance) << what << " lens " << i;
  }
}

TEST(OffsetReadersTest, TheThreeReadersFindTheSameCircles) {
  std::mt19937 rng(20261219);
  for (int k = 0; k < 300; ++k) {
    const std::string text = RandomTwoLensText(rng);
    SCOPED_TRACE(text);
    const std::vector<Circle> stitching = StitchingCircles(text);
    ExpectSameCircles(stitching, GyroCircles(text), "gyro library");
    ExpectSameCircles(stitching, SteadixCircles(text), "Steadix");
    ExpectSameCircles(stitching, SteadixPairCircles(text), "Steadix lens pair");

    // The gyro library's writer leaves the circles where they were, however
    // often the text goes through it.
    std::string written = text;
    for (int pass = 0; pass < 3; ++pass) {
      cor::Stabilizer::LensCalibrationArray lenses;
      ASSERT_EQ(cor::Stabilizer::ParseOffset(written, lenses), 0);
      ASSERT_EQ(cor::Stabilizer::WriteOffset(lenses, written), 0);
    }
    EXPECT_EQ(written, text);
    ExpectSameCircles(stitching, StitchingCircles(written), "written by the gyro library");
  }
}

TEST(OffsetReadersTest, NoReaderTakesNumbersThatAreNotFinite) {
  const std::string good = "2_160.000_160.000_160.000_0.000_0.000_0.000_160.000_480.000_160.000_0.000_0.000_177.000_640_320_2";
  for (const char* word : {"nan", "inf", "-inf", "1e999"}) {
    for (const std::string& field : {std::string("radius"), std::string("centre")}) {
      std::string text = good;
      const size_t at = field == "radius" ? 2 : 10;  // the first lens's radius, its centre x
      text.replace(at, 7, word);
      SCOPED_TRACE(text);
      // Steadix's reader stops at the first token that is no finite number: too
      // few numbers, and the models stay as they were.
      std::vector<std::shared_ptr<FisheyeModel>> models;
      ParseFisheyeModels(text, models);
      EXPECT_TRUE(models.empty());
      cor::Stabilizer::LensCalibrationArray lenses;
      EXPECT_NE(cor::Stabilizer::ParseOffset(text, lenses), 0);
    }
  }
}

}  // namespace
}  // namespace steadix
