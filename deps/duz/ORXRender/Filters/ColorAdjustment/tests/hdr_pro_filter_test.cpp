// The HDR filter on real GL with a grid model of the test's own and guide
// files the test writes: the slicing against the formula computed here, the
// identity and first-layer cases, the guide block's layout, a missing model,
// the copy modes and the grid uploads read back from the driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "Filters/ColorAdjustment/HDRProFilter.h"
#include "Gfx/GLFunctions.h"
#include "Source/tests/log_lines.h"
#include "handle_frame_test.h"
#include "llog_testing/scratch_folder.h"

namespace orxrender_test {
namespace {

using namespace orxrender;

// A model that answers a grid made by the test for each input image.
class TestGridModel : public HDRGridModel {
 public:
  using Maker = std::function<void(const uint8_t* rgba, int width, int height, float* grid)>;
  TestGridModel(std::array<int32_t, 4> shape, Maker maker) : shape_(shape), maker_(std::move(maker)) {}
  int32_t Open(const std::string&) override { return 0; }
  std::array<int32_t, 2> InputSize() const override { return {16, 16}; }
  std::array<int32_t, 4> OutputShape() const override { return shape_; }
  // The maker gets the pixels and the output buffer but not the count, so it has to know how much
  // to fill from the shape it was built with. The check on count shows that the caller sized its
  // buffer from OutputShape, for example 4 x 3 x 5 x 12 = 720 floats. A result of 0 means success;
  // MarkerModel overrides this method to answer an error code.
  int32_t Run(const uint8_t* rgba, int width, int height, float* grid, size_t count) override {
    EXPECT_EQ(count, size_t(shape_[0] * shape_[1] * shape_[2] * shape_[3]));
    maker_(rgba, width, height, grid);
    return 0;
  }

 private:
  std::array<int32_t, 4> shape_;
  Maker maker_;
};

// The guide values of the six files, in file order.
struct GuideValues {
  // Row j belongs to picture channel j and column i to guide channel i, so referenceSlice reads
  // ccm[j * 3 + i].
  std::vector<float> ccm = std::vector<float>(9, 0.0f);
  std::vector<float> bias = std::vector<float>(3, 0.0f);
  // Three curves of 16 entries, one after the other: entry k of guide channel i is at i * 16 + k.
  // The slopes use the same order, so a shift and its slope share an index.
  std::vector<float> shifts = std::vector<float>(48, 0.0f);
  std::vector<float> slopes = std::vector<float>(48, 0.0f);
  std::vector<float> weights = std::vector<float>(3, 0.0f);
  std::vector<float> mixBias = std::vector<float>(1, 0.0f);
};

// The same seed gives the same guide, as long as the order of the draws below stays as it is. The
// matrix diagonal lies in 0.7 to 0.9 and the other entries within 0.1 of zero, so each guide
// channel mostly follows the picture channel of the same index.
GuideValues randomGuide(unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  GuideValues g;
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) g.ccm[size_t(r * 3 + c)] = (r == c ? 0.8f : 0.0f) + 0.2f * (u(rng) - 0.5f);
  }
  for (float& v : g.bias) v = 0.1f * u(rng);
  for (float& v : g.shifts) v = u(rng);
  for (float& v : g.slopes) v = 0.25f * u(rng);
  for (float& v : g.weights) v = 0.4f * u(rng);
  g.mixBias[0] = 0.1f * u(rng);
  return g;
}

class HDRProFilterTest : public HandleFrameTest {
 protected:
  void SetUp() override {
    HandleFrameTest::SetUp();
    // The process id and the test name keep test processes that run side by side out of each
    // other's files.
    folder = (std::filesystem::path(llog_testing::ScratchTempDir()) /
              ("hdr_guide_" + std::to_string(::getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name()))
                 .string();
    std::filesystem::create_directories(folder);
    // The separator has to be part of the folder string, because the handle puts the guide file
    // names directly behind it. MissingModelOrGuideGivesFalseAndTheInputIsDrawn covers the string
    // without it.
    folder += "/";
    modelFile = folder + "grid.model";
    // The file only has to exist for the tests that install a model of their own. Its text is not
    // a network, which the "no model installed" case relies on.
    std::ofstream(modelFile) << "grid model";
  }
  void TearDown() override {
    std::filesystem::remove_all(folder);
    HandleFrameTest::TearDown();
  }

  // Writes each part as bare floats in the machine's byte order, without a header. The order of
  // parts must match kGuideFiles, or a file would get another part's values. A second call
  // replaces the files, so a test can write a new guide for each of its cases.
  void WriteGuide(const GuideValues& g) {
    const std::vector<float>* parts[6] = {&g.ccm, &g.bias, &g.shifts, &g.slopes, &g.weights, &g.mixBias};
    for (int i = 0; i < 6; i++) {
      std::ofstream out(folder + HDRProHandle::kGuideFiles[i], std::ios::binary);
      out.write(reinterpret_cast<const char*>(parts[i]->data()), std::streamsize(parts[i]->size() * 4));
    }
  }

  std::string folder;
  std::string modelFile;
};

// The grid as the shader sees it: part p, cell (x, y, z), 4 floats.
struct Grid {
  std::array<int32_t, 4> shape;
  std::vector<float> values;
  // The three parts follow each other, and inside a part x runs fastest, then y, then z. With
  // shape {4, 3, 5, 12} a part has 60 cells, so part 1 starts at float 240, and its cell (1, 2, 3)
  // is cell (3 * 3 + 2) * 4 + 1 = 45, which starts at float 240 + 180 = 420.
  double At(int part, int x, int y, int z, int k) const {
    const size_t cells = size_t(shape[0]) * size_t(shape[1]) * size_t(shape[2]);
    return values[size_t(part) * cells * 4 + ((size_t(z) * size_t(shape[1]) + size_t(y)) * size_t(shape[0]) +
                                               size_t(x)) * 4 + size_t(k)];
  }
  // Trilinear like a linear, clamp-to-edge 3-D texture.
  cv::Vec4d Sample(int part, double u, double v, double w) const {
    const double coords[3] = {u, v, w};
    int i0[3], i1[3];
    double f[3];
    for (int a = 0; a < 3; a++) {
      // Texel centres lie at half steps, hence the 0.5. On an axis of 4 cells, the coordinate 0.5
      // gives x = 1.5, an even mix of cells 1 and 2.
      const double x = coords[a] * shape[size_t(a)] - 0.5;
      const double fl = std::floor(x);
      f[a] = x - fl;
      // The indices are clamped after the fraction is taken. At coordinate 0, x is -0.5 and both
      // indices become 0, so the two weights of 0.5 add up to the edge cell alone. Depths outside
      // 0 to 1 end in the first or last layer the same way.
      i0[a] = std::clamp(int(fl), 0, shape[size_t(a)] - 1);
      i1[a] = std::clamp(int(fl) + 1, 0, shape[size_t(a)] - 1);
    }
    cv::Vec4d s(0, 0, 0, 0);
    for (int corner = 0; corner < 8; corner++) {
      double weight = 1.0;
      int at[3];
      for (int a = 0; a < 3; a++) {
        // Bit a of corner picks the lower or upper neighbour on axis a, so the 8 corners cover all
        // combinations and their weights add up to 1.
        const bool high = (corner >> a) & 1;
        weight *= high ? f[a] : 1.0 - f[a];
        at[a] = high ? i1[a] : i0[a];
      }
      for (int k = 0; k < 4; k++) s[k] += weight * At(part, at[0], at[1], at[2], k);
    }
    return s;
  }
};

// The slicing computed from the guide files and the grid.
cv::Mat referenceSlice(const cv::Mat& picture, const GuideValues& g, const Grid& grid) {
  cv::Mat out(picture.rows, picture.cols, CV_8UC4);
  for (int y = 0; y < picture.rows; y++) {
    for (int x = 0; x < picture.cols; x++) {
      const cv::Vec4b p = picture.at<cv::Vec4b>(y, x);
      const double c[4] = {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, 1.0};
      double n[3];
      // A row vector times the matrix, plus the bias. Swapping the two indices of ccm would use
      // the transposed matrix, which differs for the random guide.
      for (int i = 0; i < 3; i++) {
        n[i] = g.bias[size_t(i)];
        for (int j = 0; j < 3; j++) n[i] += c[j] * g.ccm[size_t(j * 3 + i)];
      }
      double t = g.mixBias[0];
      for (int i = 0; i < 3; i++) {
        double q = 0.0;
        // Each of the 16 terms is zero up to its shift and rises with its slope from there on,
        // which makes a piecewise linear curve. A shift of 0.2 with a slope of 0.25 adds 0.1 at n
        // = 0.6. The weighted sum of the three curves becomes the depth coordinate t.
        for (int k = 0; k < 16; k++) q += g.slopes[size_t(i * 16 + k)] * std::max(n[i] - g.shifts[size_t(i * 16 + k)], 0.0);
        t += q * g.weights[size_t(i)];
      }
      // Pixel centres, not pixel corners, are mapped to 0 to 1, as a full-frame draw interpolates
      // its texture coordinates.
      const double u = (x + 0.5) / picture.cols, v = (y + 0.5) / picture.rows;
      cv::Vec4b& o = out.at<cv::Vec4b>(y, x);
      for (int part = 0; part < 3; part++) {
        const cv::Vec4d row = grid.Sample(part, u, v, t);
        // Each part of the grid is one row of a 3 x 4 colour matrix: three factors for the
        // picture's channels and an offset. The result is clamped before it is scaled, so the
        // conversion to a byte cannot wrap.
        const double value = std::clamp(row[0] * c[0] + row[1] * c[1] + row[2] * c[2] + row[3], 0.0, 1.0);
        o[part] = uint8_t(std::lround(value * 255.0));
      }
      // The picture's own alpha plays no role; the expected output is opaque.
      o[3] = 255;
    }
  }
  return out;
}

Grid randomGrid(std::array<int32_t, 4> shape, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-0.3f, 0.3f);
  Grid g{shape, std::vector<float>(size_t(shape[0] * shape[1] * shape[2] * shape[3]))};
  const size_t third = g.values.size() / 3;
  for (size_t i = 0; i < g.values.size(); i++) {
    // The first third of the floats is the red row, then green, then blue, and k is the place
    // inside a row. Adding 0.9 where k equals the part gives a noisy identity; the offsets at k =
    // 3 get noise only.
    const size_t part = i / third, k = i % 4;
    g.values[i] = (k == part ? 0.9f : 0.0f) + u(rng);
  }
  return g;
}

// Every cell of depth layer z transforms by rows[part].
Grid layeredGrid(std::array<int32_t, 4> shape, const std::function<cv::Vec4f(int part, int z)>& rows) {
  Grid g{shape, std::vector<float>(size_t(shape[0] * shape[1] * shape[2] * shape[3]))};
  const size_t cells = size_t(shape[0]) * size_t(shape[1]) * size_t(shape[2]);
  for (int part = 0; part < 3; part++) {
    for (size_t cell = 0; cell < cells; cell++) {
      // A layer holds shape[0] * shape[1] cells, so the division gives the cell's depth. With
      // shape {2, 2, 4, 12}, cells 0 to 3 are layer 0 and cells 4 to 7 are layer 1.
      const cv::Vec4f r = rows(part, int(cell / (size_t(shape[0]) * size_t(shape[1]))));
      for (int k = 0; k < 4; k++) g.values[size_t(part) * cells * 4 + cell * 4 + size_t(k)] = r[k];
    }
  }
  return g;
}

std::shared_ptr<TestGridModel> fixedModel(const Grid& grid) {
  // The grid is captured by value, so the model keeps its own copy and callers may pass a
  // temporary.
  return std::make_shared<TestGridModel>(grid.shape, [grid](const uint8_t*, int, int, float* out) {
    std::copy(grid.values.begin(), grid.values.end(), out);
  });
}

TEST_F(HDRProFilterTest, SlicingMatchesTheFormulaAndEachGridUploadIsAThird) {
  // Width, height and depth all differ, so mixed-up axes would change the result.
  const std::array<int32_t, 4> shape = {4, 3, 5, 12};
  const Grid grid = randomGrid(shape, 7);
  const GuideValues guide = randomGuide(8);
  WriteGuide(guide);
  HDRProFilter filter;
  // The model has to be installed before SetPaths, which opens it; without one, SetPaths fails on
  // the placeholder file.
  filter.Handle().SetModel(fixedModel(grid));
  ASSERT_TRUE(filter.SetPaths(modelFile, folder));
  const cv::Mat picture = RampAndNoise(64, 48, 9);
  const cv::Mat out = Frame(filter, picture);
  EXPECT_LE(MaxLevelDifference(out, referenceSlice(picture, guide, grid), true), 2.0);

  // Bytes of one part: 720 floats * 4 / 3 = 2880 / 3 = 960, which is 240 floats.
  const int n = shape[0] * shape[1] * shape[2] * shape[3] * 4 / 3;
  EXPECT_EQ(filter.Handle().GetGridPartBytes(), n);
  for (int part = 0; part < 3; part++) {
    SCOPED_TRACE(part);
    EXPECT_EQ(filter.GridUploadBytes()[size_t(part)], n);
    // The random grid has no value below -0.3, so a texture read that leaves the -1 in place fails
    // the comparison.
    std::vector<float> back(size_t(n) / 4, -1.0f);
    ::glBindTexture(GL_TEXTURE_3D, gfx->QueryResourceNativeInfo(filter.GridTextures()[size_t(part)]).Texture);
    ::glGetTexImage(GL_TEXTURE_3D, 0, GL_RGBA, GL_FLOAT, back.data());
    ::glBindTexture(GL_TEXTURE_3D, 0);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), grid.values.begin() + long(part) * (n / 4)));
  }
}

TEST_F(HDRProFilterTest, IdentityGridAndZeroGuideCases) {
  const std::array<int32_t, 4> shape = {2, 2, 4, 12};
  struct Case {
    const char* name;
    GuideValues guide;
    Grid grid;
    std::function<cv::Vec4b(const cv::Vec4b&)> expected;
  };
  const Case cases[] = {
      {"identity grid, random guide", randomGuide(3),
       layeredGrid(shape, [](int part, int) { return cv::Vec4f(part == 0, part == 1, part == 2, 0); }),
       [](const cv::Vec4b& c) { return cv::Vec4b(c[0], c[1], c[2], 255); }},
      // A zero guide slices depth 0 only: there the channels rotate, in
      // every other layer the output would be black.
      {"zero guide: first depth layer", GuideValues(),
       layeredGrid(shape,
                   [](int part, int z) {
                     // In layer 0, red takes the input's green, green its blue and blue its red. A
                     // zero guide gives t = 0, which lies half a cell before the centre of layer 0
                     // and is clamped to it, so no black from layer 1 mixes in.
                     return z == 0 ? cv::Vec4f(part == 2, part == 0, part == 1, 0) : cv::Vec4f(0, 0, 0, 0);
                   }),
       [](const cv::Vec4b& c) { return cv::Vec4b(c[1], c[2], c[0], 255); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteGuide(c.guide);
    HDRProFilter filter;
    filter.Handle().SetModel(fixedModel(c.grid));
    ASSERT_TRUE(filter.SetPaths(modelFile, folder));
    const cv::Mat picture = RampAndNoise(40, 30, 11);
    cv::Mat expected = picture.clone();
    expected.forEach<cv::Vec4b>([&](cv::Vec4b& p, const int*) { p = c.expected(p); });
    EXPECT_LE(MaxLevelDifference(Frame(filter, picture), expected, true), 1.0);
  }
}

TEST_F(HDRProFilterTest, GuideFilesLandInTheBlockLayout) {
  GuideValues g;
  // Every entry gets a number of its own, so a value found in the block tells which file and index
  // it came from.
  for (size_t i = 0; i < 9; i++) g.ccm[i] = 10.0f + float(i);
  for (size_t i = 0; i < 3; i++) g.bias[i] = 20.0f + float(i);
  for (size_t i = 0; i < 48; i++) g.shifts[i] = 100.0f + float(i);
  for (size_t i = 0; i < 48; i++) g.slopes[i] = 200.0f + float(i);
  for (size_t i = 0; i < 3; i++) g.weights[i] = 30.0f + float(i);
  g.mixBias[0] = 40.0f;
  WriteGuide(g);
  HDRProFilter filter;
  filter.Handle().SetModel(fixedModel(randomGrid({2, 2, 2, 12}, 1)));
  ASSERT_TRUE(filter.SetPaths(modelFile, folder));
  Frame(filter, RampAndNoise(32, 32, 1));
  const std::vector<float>& p = filter.Params();
  // The block is read as vectors of 4 floats: 0 to 2 are the matrix rows, 3 is the bias with a 1
  // in its last place, 4 to 19 the shifts, 20 to 35 the slopes, 36 the weights and 37 the mix
  // bias.
  auto vec = [&](int i) { return cv::Vec4f(p[size_t(i * 4)], p[size_t(i * 4 + 1)], p[size_t(i * 4 + 2)], p[size_t(i * 4 + 3)]); };
  EXPECT_EQ(vec(0), cv::Vec4f(10, 11, 12, 0));
  EXPECT_EQ(vec(1), cv::Vec4f(13, 14, 15, 0));
  EXPECT_EQ(vec(2), cv::Vec4f(16, 17, 18, 0));
  EXPECT_EQ(vec(3), cv::Vec4f(20, 21, 22, 1));
  for (int k = 0; k < 16; k++) {
    // The files store curve after curve, while the block holds entry k of all three curves in one
    // vector. For k = 0 that is shifts[0], shifts[16] and shifts[32], so 100, 116 and 132.
    EXPECT_EQ(vec(4 + k), cv::Vec4f(100.0f + k, 116.0f + k, 132.0f + k, 0)) << k;
    EXPECT_EQ(vec(20 + k), cv::Vec4f(200.0f + k, 216.0f + k, 232.0f + k, 0)) << k;
  }
  EXPECT_EQ(vec(36), cv::Vec4f(30, 31, 32, 0));
  EXPECT_EQ(vec(37), cv::Vec4f(40, 0, 0, 0));
}

TEST_F(HDRProFilterTest, MissingModelOrGuideGivesFalseAndTheInputIsDrawn) {
  WriteGuide(randomGuide(2));
  const std::string noSlash = folder.substr(0, folder.size() - 1);
  struct Case {
    const char* name;
    bool model;
    std::string modelPath;
    std::string guide;
    std::string line;
  };
  // TestGridModel::Open answers 0 for any path, so the code 20 for the missing file does not come
  // from the model.
  const Case cases[] = {
      {"no model file", true, folder + "missing.model", folder,
       "E MNNPipeline open failed. << gridModelFile:" + folder + "missing.model errorCode:20"},
      // Without an installed model the network pipeline reads the file,
      // which holds no network.
      {"no model installed", false, modelFile, folder,
       "E MNNPipeline open failed. << gridModelFile:" + modelFile + " errorCode:20"},
      {"guide folder without separator", true, modelFile, noSlash,
       "E Load Guide Bin File failed. path:" + noSlash + "ccm_float32_3x3.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HDRProFilter filter;
    if (c.model) filter.Handle().SetModel(fixedModel(randomGrid({2, 2, 2, 12}, 1)));
    LogLines log;
    EXPECT_FALSE(filter.SetPaths(c.modelPath, c.guide));
    const auto lines = log.Take();
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << ::testing::PrintToString(lines);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "E Init MNN failed."), lines.end());
    cv::Mat picture = RampAndNoise(48, 32, 4);
    // With opaque alpha, the exact comparison below does not depend on how other alpha values are
    // drawn.
    picture.forEach<cv::Vec4b>([](cv::Vec4b& p, const int*) { p[3] = 255; });
    // The second frame shows that a failed setup keeps passing the input through, not just once.
    for (int frame = 0; frame < 2; frame++) EXPECT_EQ(MaxLevelDifference(Frame(filter, picture), picture, true), 0.0);
  }
}

// The grid keeps red and blue and writes the red of the frame it was
// computed on into green, so a picture drawn with another frame's grid shows
// green != red. While *fail is set the model answers code 54.
class MarkerModel : public TestGridModel {
 public:
  explicit MarkerModel(const bool* fail)
      : TestGridModel(kShape,
                      [](const uint8_t* rgba, int, int, float* grid) {
                        // Only the first pixel is read, which is enough because the tests feed
                        // pictures of one colour. Green ignores the input and is the offset alone:
                        // a grid made on (40, 10, 30) turns that frame into (40, 40, 30). All
                        // layers are equal, so the guide has no influence.
                        const Grid g = layeredGrid(kShape, [&](int part, int) {
                          return part == 1 ? cv::Vec4f(0, 0, 0, rgba[0] / 255.0f)
                                           : cv::Vec4f(part == 0, 0, part == 2, 0);
                        });
                        std::copy(g.values.begin(), g.values.end(), grid);
                      }),
        fail_(fail) {}
  int32_t Run(const uint8_t* rgba, int width, int height, float* grid, size_t count) override {
    // The flag is read on each run, so a test can make the model fail between two frames. A null
    // pointer means it does not fail. On failure the grid buffer is left untouched.
    if (fail_ && *fail_) return 54;
    return TestGridModel::Run(rgba, width, height, grid, count);
  }
  static constexpr std::array<int32_t, 4> kShape = {2, 2, 2, 12};

 private:
  const bool* fail_;
};

std::shared_ptr<MarkerModel> markerModel(const bool* fail) { return std::make_shared<MarkerModel>(fail); }

TEST_F(HDRProFilterTest, AModelErrorKeepsThePreviousGrid) {
  WriteGuide(GuideValues());
  // Declared before the filter, so that it outlives the model that keeps its address.
  bool fail = false;
  HDRProFilter filter;
  filter.Handle().SetModel(markerModel(&fail));
  ASSERT_TRUE(filter.SetPaths(modelFile, folder));
  EXPECT_EQ(Frame(filter, Constant(160, 128, {40, 10, 30, 255})).at<cv::Vec4b>(64, 80), cv::Vec4b(40, 40, 30, 255));
  fail = true;
  LogLines log;
  const cv::Mat out = Frame(filter, Constant(160, 128, {200, 10, 30, 255}));
  const auto lines = log.Take();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "E HDR process error. errorNo:54"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "E HDRProHandle Init failed."), lines.end());
  // Red 200 comes from the new frame and green 40 from the grid of the first, which shows that the
  // failed run did not replace the grid.
  EXPECT_EQ(out.at<cv::Vec4b>(64, 80), cv::Vec4b(200, 40, 30, 255)) << "this frame, the previous grid";
}

TEST_F(HDRProFilterTest, CopyModeTwoDrawsThePreviousFrameWithItsGrid) {
  const auto model = markerModel(nullptr);
  struct Case {
    int32_t mode;
    int lag;
    bool invalid;
  };
  // lag is how many frames the output trails the input. Mode 3 is refused and the filter works in
  // mode 1, so it has no lag either.
  for (const Case& c : {Case{1, 0, false}, Case{2, 1, false}, Case{3, 0, true}}) {
    SCOPED_TRACE(c.mode);
    WriteGuide(GuideValues());
    HDRProFilter filter;
    filter.Handle().SetModel(model);
    ASSERT_TRUE(filter.SetPaths(modelFile, folder));
    filter.SetCopyMode(c.mode);
    EXPECT_EQ(filter.GetCopyMode(), c.invalid ? 1 : c.mode);
    const uint8_t reds[4] = {40, 120, 200, 80};
    for (int frame = 0; frame < 4; frame++) {
      SCOPED_TRACE(frame);
      // The log starts after SetCopyMode, so the count below covers a single frame: the refused
      // mode is reported again on every frame.
      LogLines log;
      const cv::Mat out = Frame(filter, Constant(160, 128, {reds[frame], 10, 30, 255}));
      const auto lines = log.Take();
      EXPECT_EQ(std::count(lines.begin(), lines.end(), "E false failed. CopyModel invalid. mode:3"),
                c.invalid ? 1 : 0);
      const cv::Vec4b p = out.at<cv::Vec4b>(64, 80);
      if (frame < c.lag) {
        // No copy and no grid yet: the input.
        EXPECT_EQ(p, cv::Vec4b(reds[frame], 10, 30, 255));
        continue;
      }
      // In mode 2, frame 1 shows (40, 40, 30) and frame 2 shows (120, 120, 30). A new picture with
      // an old grid, or the reverse, would give a green that differs from red.
      const uint8_t red = reds[frame - c.lag];
      EXPECT_EQ(p, cv::Vec4b(red, red, 30, 255));
    }
  }
}

}  // namespace
}  // namespace orxrender_test
