// The colour table file: tables written here are read and applied through
// the table's own Apply; bad headers are refused before any allocation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "isp/lut3d.h"
#include "llog_testing/scratch_folder.h"

namespace {

using Entry = std::function<cv::Vec3b(int, int, int)>;  // grid input levels -> output colour

// The loader's own formula for points per axis: 256 levels give 33 points at step 8 and 256 at
// step 1.
int GridOf(int32_t levels, int32_t step) { return (levels - 2 + step) / step + 1; }

std::string Path(const std::string& name) { return llog_testing::ScratchTempDir() + "/lut3d_" + name + ".ilut"; }

void WriteHeader(std::ofstream& f, int32_t type, int32_t levels, int32_t step) {
  const int32_t h[3] = {type, levels, step};
  f.write(reinterpret_cast<const char*>(h), sizeof h);  // the test machine is little-endian
}

// A table file of `levels` / `step` whose entry at input (a, b, c) is
// entry(a, b, c), input levels limited to 255; `cut` bytes left off the end.
std::string WriteTable(const std::string& name, int32_t step, const Entry& entry, int32_t levels = 256,
                       size_t cut = 0) {
  const int n = GridOf(levels, step);
  std::vector<uint8_t> bytes;
  bytes.reserve(size_t(n) * n * n * 3);
  for (int i0 = 0; i0 < n; ++i0)
    for (int i1 = 0; i1 < n; ++i1)
      for (int i2 = 0; i2 < n; ++i2) {
        // The last point at step 8 would stand for level 32 · 8 = 256, which a byte can't hold, so
        // it is filled from level 255.
        const cv::Vec3b e = entry(std::min(i0 * step, 255), std::min(i1 * step, 255), std::min(i2 * step, 255));
        // The third index runs fastest, matching the row a · n + b and column c that Lookup reads.
        bytes.insert(bytes.end(), {e[0], e[1], e[2]});
      }
  const std::string path = Path(name);
  std::ofstream f(path, std::ios::binary);
  WriteHeader(f, CV_8UC3, levels, step);
  // Only the body is shortened; the header still promises the full grid.
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size() - cut));
  return path;
}

cv::Vec3b Identity(int a, int b, int c) { return {uint8_t(a), uint8_t(b), uint8_t(c)}; }

// Every level on each axis, with the other two channels spread over the range.
cv::Mat Probe() {
  cv::Mat image(256, 256, CV_8UC3);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) image.at<cv::Vec3b>(y, x) = {uint8_t(x), uint8_t(y), uint8_t((x * 7 + y * 13) & 255)};
  return image;
}

// One table and its expected result: `entry` both fills the file and predicts the output, and
// `tolerance` is the largest difference allowed in one channel.
struct Transform {
  const char* name;
  int32_t step;
  Entry entry;
  int tolerance;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const Transform& t, std::ostream* os) { *os << t.name; }

class TableTransform : public ::testing::TestWithParam<Transform> {};

// Loads the table, checks the fields derived from the header, then compares each pixel with the
// transform computed directly from its input.
TEST_P(TableTransform, AppliesWithinTolerance) {
  const Transform& t = GetParam();
  rir::LUT3d<uint8_t> lut;
  ASSERT_EQ(lut.LoadFromFile(WriteTable(t.name, t.step, t.entry)).code, 0);
  EXPECT_EQ(lut.grid, GridOf(256, t.step));
  EXPECT_EQ(lut.levels, 256);
  EXPECT_EQ(lut.step, t.step);
  EXPECT_EQ(lut.stepCubed, t.step * t.step * t.step);
  cv::Mat image = Probe();
  // Apply overwrites the image, and a plain cv::Mat assignment would share its buffer, so the
  // input needs a deep copy.
  const cv::Mat input = image.clone();
  ASSERT_EQ(lut.Apply(image).code, 0);
  int worst = 0;
  for (int y = 0; y < image.rows; ++y)
    for (int x = 0; x < image.cols; ++x) {
      const cv::Vec3b in = input.at<cv::Vec3b>(y, x), want = t.entry(in[0], in[1], in[2]);
      // Keeps the worst difference over the whole image, so a failure gives one number instead of
      // a line per pixel.
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(image.at<cv::Vec3b>(y, x)[c]) - want[c]));
    }
  EXPECT_LE(worst, t.tolerance);
}

uint8_t Gamma(int v) { return cv::saturate_cast<uint8_t>(255.0 * std::pow(v / 255.0, 1 / 2.2)); }

// At step 1 the entries come back unblended, hence tolerance 0. At step 8 the last interval spans
// only 7 levels but is blended in eighths: identity at 255 gives (1 · 248 + 7 · 255) / 8 =
// 254.125, stored as 254, so 1 must be allowed.
INSTANTIATE_TEST_SUITE_P(
    File, TableTransform,
    ::testing::Values(Transform{"identity_33", 8, Identity, 1}, Transform{"identity_256", 1, Identity, 0},
                      Transform{"swap_33", 8, [](int a, int b, int c) { return Identity(c, b, a); }, 1},
                      Transform{"swap_gamma_256", 1,
                                [](int a, int b, int c) { return cv::Vec3b(Gamma(c), Gamma(b), Gamma(a)); }, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TableFile, TopLevelBlendsTheLastTwoPointsOneToSeven) {
  // Points 31 and 32 of every axis carry 0 and 200; the top level lies 7/8 of
  // the way from 31 to 32.
  const auto g = [](int level) { return uint8_t(level == 248 ? 0 : level == 255 ? 200 : 50); };
  rir::LUT3d<uint8_t> lut;
  ASSERT_EQ(lut.LoadFromFile(WriteTable("top", 8, [&](int a, int b, int c) { return cv::Vec3b(g(a), g(b), g(c)); }))
                .code,
            0);
  // The blend checked below assumes this grid: with 33 points, level 255 falls between points 31
  // and 32.
  ASSERT_EQ(lut.grid, 33);
  cv::Mat image(1, 2, CV_8UC3);
  image.at<cv::Vec3b>(0, 0) = {255, 255, 255};
  image.at<cv::Vec3b>(0, 1) = {0, 0, 0};
  ASSERT_EQ(lut.Apply(image).code, 0);
  EXPECT_EQ(image.at<cv::Vec3b>(0, 0), cv::Vec3b(175, 175, 175));  // (1 × 0 + 7 × 200) / 8
  EXPECT_EQ(image.at<cv::Vec3b>(0, 1), cv::Vec3b(50, 50, 50));     // the first entry
}

// The second table swaps the outer channels, so the test can tell a buffer that was refilled from
// one that was merely kept.
TEST(TableFile, ReloadOfTheSameShapeKeepsTheStorage) {
  rir::LUT3d<uint8_t> lut;
  ASSERT_EQ(lut.LoadFromFile(WriteTable("first", 8, Identity)).code, 0);
  const uint8_t* storage = lut.table.data;
  ASSERT_EQ(lut.LoadFromFile(WriteTable("second", 8, [](int a, int b, int c) { return Identity(c, b, a); })).code, 0);
  EXPECT_EQ(lut.table.data, storage);
  // Row 0, column 32 is the entry for input (0, 0, 255), which the swapped table stores as (255,
  // 0, 0).
  EXPECT_EQ(lut.table.at<cv::Vec3b>(0, 32), cv::Vec3b(255, 0, 0));
}

// Neither SetTable nor LoadFromFile has run, so this rests on the initial values of the fields;
// IsEmpty also needs grid to be 0.
TEST(TableFile, NeverLoadedIsEmpty) {
  rir::LUT3d<uint8_t> lut;
  EXPECT_TRUE(lut.IsEmpty());
}

// A file to be refused. `write` runs inside the test, not when the parameter list is built, and
// returns the path to load.
struct BadFile {
  const char* name;
  std::function<std::string()> write;
};

// Writes a header followed by `body` zero bytes. A body large enough for a 33-point table makes
// sure that a bad step or type is refused for itself and not because the file is short.
std::string HeaderOnly(const std::string& name, int32_t type, int32_t levels, int32_t step, size_t body = 0) {
  const std::string path = Path(name);
  std::ofstream f(path, std::ios::binary);
  WriteHeader(f, type, levels, step);
  const std::vector<char> zeros(body, 0);
  f.write(zeros.data(), std::streamsize(body));
  return path;
}

void PrintTo(const BadFile& b, std::ostream* os) { *os << b.name; }

class TableRefused : public ::testing::TestWithParam<BadFile> {};

// A good table is loaded first, so the empty state checked afterwards shows that the failed load
// cleared it.
TEST_P(TableRefused, GivesMinusTenAndAnEmptyTable) {
  rir::LUT3d<uint8_t> lut;
  ASSERT_EQ(lut.LoadFromFile(WriteTable("before_" + std::string(GetParam().name), 8, Identity)).code, 0);
  const rir::Status s = lut.LoadFromFile(GetParam().write());
  // These paths return kInvalidParam; the literal pins its numeric value.
  EXPECT_EQ(s.code, -10);
  EXPECT_EQ(s.message, "");
  EXPECT_EQ(s.domain, "rir");
  EXPECT_TRUE(lut.IsEmpty());
  EXPECT_EQ(lut.grid, 0);
  // Apply must stop at the empty table before touching a pixel, so the colour has to stay as it
  // was.
  cv::Mat image(1, 1, CV_8UC3, cv::Scalar(1, 2, 3));
  EXPECT_NE(lut.Apply(image).code, 0);
  EXPECT_EQ(image.at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));
}

// Body size of a 33-point table: 35937 entries of 3 bytes, 107811 in all.
constexpr int32_t kBody33 = 33 * 33 * 33 * 3;

// The cases reach different checks of the loader. Step 257 is one past the file limit, while 65536
// levels at step 1 pass the limits and the grid test and fail only because the body is far too
// short.
INSTANTIATE_TEST_SUITE_P(
    File, TableRefused,
    ::testing::Values(
        BadFile{"step_0", [] { return HeaderOnly("step_0", CV_8UC3, 256, 0, kBody33); }},
        BadFile{"step_minus_8", [] { return HeaderOnly("step_minus_8", CV_8UC3, 256, -8, kBody33); }},
        BadFile{"step_257", [] { return HeaderOnly("step_257", CV_8UC3, 256, 257, kBody33); }},
        BadFile{"range_minus_1", [] { return HeaderOnly("range_minus_1", CV_8UC3, -1, 8, kBody33); }},
        // 3 points 8 levels apart stop at level 16: Apply would read past them.
        BadFile{"range_16", [] { return HeaderOnly("range_16", CV_8UC3, 16, 8, 27 * 3); }},
        // Would promise 2³¹ points per axis; refused from the header alone.
        BadFile{"range_int_max", [] { return HeaderOnly("range_int_max", CV_8UC3, INT32_MAX, 1, kBody33); }},
        BadFile{"range_65536_short", [] { return HeaderOnly("range_65536_short", CV_8UC3, 65536, 1, kBody33); }},
        BadFile{"type_8uc1", [] { return HeaderOnly("type_8uc1", CV_8UC1, 256, 8, kBody33); }},
        BadFile{"truncated", [] { return WriteTable("truncated", 8, Identity, 256, 1); }},
        BadFile{"header_cut", [] {
                  const std::string path = Path("header_cut");
                  // The length is given because the bytes include zeros, which would end a C
                  // string. Six bytes stop inside the 12-byte header, and the temporary stream is
                  // closed at the end of this statement, before the path is returned.
                  std::ofstream(path, std::ios::binary).write("\x10\0\0\0\0\1", 6);
                  return path;
                }},
        BadFile{"missing", [] { return Path("no_such_table"); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
