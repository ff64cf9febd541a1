// The probe's footage filters refuse a camera file whose lens offset has an
// image circle of radius 0 or below, or numbers that are not finite, instead
// of smoothing every orientation into NaN.
#include <cstdio>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "probe_test_util.h"
#include "sample_writer.h"

namespace {

using gyrostab_probe::test::RunCommand;
using gyrostab_probe::test::ScratchDir;

// Whether a line of the output other than the probe's error line shows a NaN.
bool PrintsNaN(const std::string& out) {
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("gyrostab_probe:", 0) != 0 && line.find("nan") != std::string::npos) return true;
  }
  return false;
}

// A two-lens offset of 640 x 320 pixels (lens type 1) with the first lens's
// radius, centre x and centre y replaced.
std::string Offset(const std::string& r, const std::string& x, const std::string& y) {
  return "2_" + r + "_" + x + "_" + y +
         "_0.000_0.000_0.000_480.000_160.000_160.000_180.000_0.000_0.000_640_320_1";
}

class ProbeOffsetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dir_ = new ScratchDir("gyrostab_probe_offset"); }
  static void TearDownTestSuite() { delete dir_; }
  // A one-second camera file with the given offset text.
  static std::string File(const std::string& name, const std::string& offset) {
    const std::string path = *dir_ / (name + ".corv");
    corv_sample::SampleOptions o;
    o.lens_size = 64;
    o.offset = offset;
    std::string error;
    EXPECT_EQ(corv_sample::MakeVideo(path, o, error), 0) << error;
    return path;
  }
  static ScratchDir* dir_;
};
ScratchDir* ProbeOffsetTest::dir_ = nullptr;

TEST_F(ProbeOffsetTest, DegenerateOffsetsAreRefused) {
  const std::string probe = GYROSTAB_PROBE;
  const struct {
    const char* name;
    std::string offset;
  } cases[] = {
      {"radius_0", Offset("0.000", "160.000", "160.000")},
      {"radius_negative", Offset("-160.000", "160.000", "160.000")},
      {"radius_nan", Offset("nan", "160.000", "160.000")},
      {"radius_beyond_range", Offset("1e999", "160.000", "160.000")},
      {"centre_x_nan", Offset("160.000", "nan", "160.000")},
      {"centre_y_infinite", Offset("160.000", "160.000", "inf")},
      {"second_radius_0",
       "2_160.000_160.000_160.000_0.000_0.000_0.000_0.000_160.000_160.000_180.000_0.000_0.000_640_320_1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = File(c.name, c.offset);
    for (const char* code : {"0", "1", "2"}) {
      std::string out;
      EXPECT_EQ(RunCommand(probe + " " + file + " --footage " + code, &out), 8) << code << "\n" << out;
      EXPECT_NE(out.find("builds no lens model"), std::string::npos) << out;
      EXPECT_FALSE(PrintsNaN(out)) << out;
    }
  }
}

TEST_F(ProbeOffsetTest, TheSampleOffsetStillSmoothsToFiniteOrientations) {
  const std::string probe = GYROSTAB_PROBE;
  const std::string file = File("good", Offset("160.000", "160.000", "160.000"));
  for (const char* code : {"0", "1", "2"}) {
    std::string out;
    ASSERT_EQ(RunCommand(probe + " " + file + " --footage " + code, &out), 0) << code << "\n" << out;
    EXPECT_FALSE(PrintsNaN(out)) << out;
    EXPECT_NE(out.find("# angular rate rms raw "), std::string::npos) << out;
  }
}

}  // namespace
