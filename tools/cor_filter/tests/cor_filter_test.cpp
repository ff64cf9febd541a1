// The .cube reader (a table of good and bad texts) and the cor_filter
// program on an ffmpeg-made picture.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include <opencv2/imgcodecs.hpp>

#include "CubeFile.h"
#include "knifebase/Process.h"
#include "llog_testing/scratch_folder.h"

namespace {

using cor_filter::CubeTable;

// Parses each text into a fresh table and error string. The good texts hold the same eight
// colours, so one set of checks serves them all.
TEST(CubeFileTest, ReadsTablesAndRefusesBrokenOnes) {
  // The corners of a size 2 cube, with red changing fastest, then green, then blue. Each row is 6
  // characters with its newline, so cutting 6 off the end below leaves 7 of the 8 rows.
  const std::string two = "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
  struct Case {
    std::string text;
    bool ok;
    std::string error;  // start of the reason
  };
  const Case cases[] = {
      {"LUT_3D_SIZE 2\n" + two, true, ""},
      {"TITLE \"x\"\n# comment\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\nLUT_3D_SIZE 2\n\n" + two, true, ""},
      {"LUT_3D_SIZE 2\n" + two.substr(0, two.size() - 6), false, "fewer than"},
      {"LUT_3D_SIZE 2\n" + two + "0 0 0\n", false, "more than"},
      {two, false, "values before"},
      {"LUT_3D_SIZE 1\n0 0 0\n", false, "bad LUT_3D_SIZE"},
      {"LUT_3D_SIZE 2.5\n" + two, false, "bad LUT_3D_SIZE"},
      {"LUT_1D_SIZE 16\n", false, "a 1-D table"},
      {"DOMAIN_MAX 2 2 2\nLUT_3D_SIZE 2\n" + two, false, "DOMAIN_MAX"},
      {"LUT_3D_SIZE 2\n0 0\n", false, "bad values"},
      {"LUT_3D_SIZE 2\n0 0 nan\n", false, "bad values"},
      {"", false, "no LUT_3D_SIZE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CubeTable table;
    std::string error;
    EXPECT_EQ(cor_filter::ParseCube(c.text, table, error), c.ok);
    if (c.ok) {
      ASSERT_EQ(table.size, 2);
      // 2 * 2 * 2 texels of 3 bytes make 24. The second row, "1 0 0", starts at index 3, where 1
      // is stored as 255.
      ASSERT_EQ(table.rgb.size(), 24u);
      EXPECT_EQ(table.rgb[3], 255);  // the second texel is red
      EXPECT_EQ(table.rgb[4], 0);
    } else {
      // rfind from position 0 can match only at the start, so this is a prefix test and the rest
      // of the reason may change freely.
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
  }
}

class CorFilterToolTest : public testing::Test {
 protected:
  void SetUp() override {
    dir = llog_testing::ScratchTempDir() + "cor_filter_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(knife::RunProcess({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                   "testsrc2=size=96x64", "-frames:v", "1", dir + "/in.png"})
                    .Succeeded());
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  int run(const std::vector<std::string>& args) {
    std::vector<std::string> argv{COR_FILTER};
    argv.insert(argv.end(), args.begin(), args.end());
    const knife::ProcessResult r = knife::RunProcess(argv);
    // -1 lies outside the tool's own statuses 0 to 3, so a crash or a failed start can't pass for
    // an expected refusal.
    return r.started && r.signal == 0 ? r.exitCode : -1;
  }
  std::string dir;
};

TEST_F(CorFilterToolTest, RunsOneFilterByItsName) {
  // An identity table at intensity 1 and the copy filter give the picture
  // back.
  std::vector<double> identity;
  // Red is innermost to match the row order of a .cube table. Dividing by 16, not 17, makes the
  // last of the 17 points exactly 1.0, so white maps to white.
  for (int b = 0; b < 17; b++)
    for (int g = 0; g < 17; g++)
      for (int r = 0; r < 17; r++) identity.insert(identity.end(), {r / 16.0, g / 16.0, b / 16.0});
  ASSERT_TRUE(cor_filter::WriteCubeFile(dir + "/id.cube", 17, identity));
  const cv::Mat in = cv::imread(dir + "/in.png", cv::IMREAD_COLOR);
  ASSERT_FALSE(in.empty());
  const std::vector<std::vector<std::string>> same = {
      {"--filter", "LutFilter", "--lut", dir + "/id.cube", "--intensity", "1"},
      {"--filter", "OriginFilter"},
  };
  for (const auto& args : same) {
    std::vector<std::string> full{dir + "/in.png", dir + "/out.png"};
    full.insert(full.end(), args.begin(), args.end());
    ASSERT_EQ(run(full), 0) << args[1];
    const cv::Mat out = cv::imread(dir + "/out.png", cv::IMREAD_COLOR);
    ASSERT_EQ(out.size(), in.size());
    // NORM_INF is the largest difference in a single channel. The margin of 2 allows for 8-bit
    // rounding: grid point 1/16 is 15.94 of 255, which a byte can't hold.
    EXPECT_LE(cv::norm(out, in, cv::NORM_INF), 2.0) << args[1];
  }
  // A look with its images from our own generator changes the picture.
  ASSERT_EQ(run({dir + "/in.png", dir + "/sutro.png", "--filter", "SutroFilter", "--assets", FILTER_ASSETS}), 0);
  EXPECT_GT(cv::norm(cv::imread(dir + "/sutro.png", cv::IMREAD_COLOR), in, cv::NORM_INF), 10.0);
}

TEST_F(CorFilterToolTest, RefusesBadArgumentsAndInputs) {
  const std::string in = dir + "/in.png", out = dir + "/bad.png";
  // Status 2 comes from parsing the arguments, status 1 from later steps. No id.cube exists in
  // this test's folder, but the tool refuses --lut for a filter other than LutFilter before it
  // opens the table.
  const std::pair<std::vector<std::string>, int> cases[] = {
      {{in, out}, 2},
      {{in, "--filter", "OriginFilter"}, 2},
      {{in, out, "--filter"}, 2},
      {{in, out, "--filter", "OriginFilter", "--intensity", "x"}, 2},
      {{in, out, "--filter", "NoSuchFilter"}, 1},
      {{in, out, "--filter", "OriginFilter", "--lut", dir + "/id.cube"}, 1},
      {{in, out, "--filter", "LutFilter", "--lut", dir + "/missing.cube"}, 1},
      {{dir + "/missing.png", out, "--filter", "OriginFilter"}, 1},
  };
  for (const auto& [args, code] : cases) EXPECT_EQ(run(args), code) << args.size();
  // One check at the end covers the whole list, since the cases share this output path and nothing
  // deletes it between runs.
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
