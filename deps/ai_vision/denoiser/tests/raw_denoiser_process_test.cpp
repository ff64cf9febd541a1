// The raw denoiser's processing on its own: the CFA phase rule for every
// pattern pair, planes and their inverse, normalisation, the size ranges of
// the three tile layouts and the packed tiles.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "bva/denoiser/raw_denoiser_process.h"
#include "raw_denoiser_test_util.h"

namespace bva::denoiser {
namespace {

using testing::Config;
using testing::RandomRaw;

// The index is the pattern code passed to the code under test. The letters run row by row through
// the 2 x 2 cell, so a pixel's letter is at (r & 1) * 2 + (c & 1). In pattern 2, GRBG, red is
// letter 1: row 0, column 1.
const char* const kPatterns[4] = {"RGGB", "BGGR", "GRBG", "GBRG"};

// Every letter other than R and G counts as blue.
int Colour(char letter) { return letter == 'R' ? 0 : letter == 'G' ? 1 : 2; }

// A raw whose every pixel is colour * 1000 + a position code, in `pattern`.
cv::Mat Labelled(int pattern, int rows, int cols) {
  // The code r * 20 + c is unique while there are at most 20 columns, and must stay below 1000 so
  // that dividing by 1000 gives back the colour. For 6 x 8 it ends at 107, which makes 2107 the
  // largest possible value.
  cv::Mat m(rows, cols, CV_16U);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      m.at<unsigned short>(r, c) =
          static_cast<unsigned short>(Colour(kPatterns[pattern][(r & 1) * 2 + (c & 1)]) * 1000 + r * 20 + c);
  return m;
}

// Names the top left 2 x 2 cell of a Labelled image in the letter order of kPatterns. The integer
// division drops the position code, so 2021 reads as B. The image needs at least two rows and two
// columns.
std::string CellOf(const cv::Mat& m) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += "RGB"[m.at<unsigned short>(i / 2, i % 2) / 1000];
  return s;
}

// One source and target pair with its expected result. dy and dx count the rows and columns cut
// from, or added to, each side, not the total change.
struct PhaseCase {
  int from, to;
  int code;  // of modes 0 and 1
  int dy, dx;
};

// Every pattern pair: the sources BGGR and GBRG are refused; from RGGB and
// GRBG every target is one row and/or column away.
const PhaseCase kPhaseCases[] = {
    {0, 0, 0, 0, 0},     {0, 1, 0, 1, 1},     {0, 2, 0, 0, 1},     {0, 3, 0, 1, 0},
    {1, 0, 145, 0, 0},   {1, 1, 145, 0, 0},   {1, 2, 145, 0, 0},   {1, 3, 145, 0, 0},
    {2, 0, 0, 0, 1},     {2, 1, 0, 1, 0},     {2, 2, 0, 0, 0},     {2, 3, 0, 1, 1},
    {3, 0, 145, 0, 0},   {3, 1, 145, 0, 0},   {3, 2, 145, 0, 0},   {3, 3, 145, 0, 0},
    // Codes outside the table: an unknown source is an unsupported one, an
    // unknown target cannot be reached.
    {0, 4, 142, 0, 0},   {2, -1, 142, 0, 0},  {5, 0, 145, 0, 0},
};

class CfaPhase : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(CfaPhase, CropPadAndOtherModesFollowTheRule) {
  const PhaseCase& k = GetParam();
  const int rows = 6, cols = 8;
  // A source outside the table has no letters to look up, so its image is drawn as RGGB. The code
  // under test still receives the unknown number.
  const cv::Mat image = Labelled(k.from >= 0 && k.from < 4 ? k.from : 0, rows, cols);
  for (int mode : {0, 1, 2, -1}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    // A 1 x 1 image holding 7 serves as a marker: a refused call must leave both its size and its
    // value.
    cv::Mat out(1, 1, CV_16U, cv::Scalar(7));
    const int code = RawDenoiserProcess::AlignCfaPhase(image, k.from, k.to, mode, out);
    const bool validMode = mode == 0 || mode == 1;
    // A pattern error outranks a mode error. From BGGR, mode 2 still gives 145, while from RGGB to
    // BGGR it gives 143 because only the mode is wrong.
    const int expected = k.code != 0 ? k.code : (validMode ? 0 : 143);
    ASSERT_EQ(code, expected);
    if (code != 0) {
      EXPECT_EQ(out.rows, 1);  // untouched
      EXPECT_EQ(out.at<unsigned short>(0, 0), 7);
      continue;
    }
    // Either way the result starts with the target's cell.
    EXPECT_EQ(CellOf(out), kPatterns[k.to]);
    if (mode == 0) {
      // Cropping takes the shift off both sides, so the size stays even. RGGB to BGGR turns 6 rows
      // x 8 columns into 4 x 6.
      ASSERT_EQ(out.size(), cv::Size(cols - 2 * k.dx, rows - 2 * k.dy));
      EXPECT_EQ(cv::norm(out, image(cv::Rect(k.dx, k.dy, out.cols, out.rows)), cv::NORM_INF), 0);
    } else {
      // Padding grows both sides, so the same pair gives 8 rows x 10 columns with the whole input
      // in the middle.
      ASSERT_EQ(out.size(), cv::Size(cols + 2 * k.dx, rows + 2 * k.dy));
      EXPECT_EQ(cv::norm(out(cv::Rect(k.dx, k.dy, cols, rows)), image, cv::NORM_INF), 0);
      // Reflect-101: the added first row and column mirror the second ones.
      if (k.dy) {
        // Output row 0 stands for image row -1, which mirrors to row 1. Both are odd, so the
        // colours keep alternating; repeating the edge row would break the pattern.
        EXPECT_EQ(out.at<unsigned short>(0, k.dx + 3), image.at<unsigned short>(1, 3));
      }
      if (k.dx) {
        EXPECT_EQ(out.at<unsigned short>(k.dy + 2, 0), image.at<unsigned short>(2, 1));
        // On the right, the added column stands for image column 8, which mirrors around column 7
        // to column 6.
        EXPECT_EQ(out.at<unsigned short>(k.dy + 2, cols + 2 * k.dx - 1), image.at<unsigned short>(2, cols - 2));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllPairs, CfaPhase, ::testing::ValuesIn(kPhaseCases),
                         [](const ::testing::TestParamInfo<PhaseCase>& info) {
                           // Test names may hold only letters, digits and underscores, so a minus
                           // sign becomes m: target -1 gives To then m1.
                           auto code = [](int c) { return c < 0 ? "m" + std::to_string(-c) : std::to_string(c); };
                           return "From" + code(info.param.from) + "To" + code(info.param.to);
                         });

TEST(CfaPhaseEdges, ACropThatLeavesNothingIsRefused) {
  cv::Mat out;
  // GRBG to RGGB cuts one column from each side, so a width of 2 leaves nothing, while the width
  // of 3 below leaves a single column.
  EXPECT_EQ(RawDenoiserProcess::AlignCfaPhase(cv::Mat(4, 2, CV_16U, cv::Scalar(1)), 2, 0, 0, out), 147);
  EXPECT_EQ(RawDenoiserProcess::AlignCfaPhase(cv::Mat(), 0, 0, 0, out), 147);
  EXPECT_EQ(RawDenoiserProcess::AlignCfaPhase(cv::Mat(4, 3, CV_16U, cv::Scalar(1)), 2, 0, 0, out), 0);
  EXPECT_EQ(out.size(), cv::Size(1, 4));
}

TEST(Planes, SplitTakesTheCellPositionsInPlaneOrderAndRemosaicUndoesIt) {
  // The second size is odd both ways: 11 x 7 gives planes of 5 x 3, leaving one column and one row
  // outside them.
  for (cv::Size size : {cv::Size(10, 6), cv::Size(11, 7)}) {
    cv::Mat image(size, CV_32F);
    cv::randu(image, -100.f, 100.f);
    std::vector<cv::Mat> planes;
    RawDenoiserProcess::SplitPlanes(image, planes);
    ASSERT_EQ(planes.size(), 4u);
    // Row and column offsets of each plane within the cell. The order runs clockwise from the top
    // left, so planes 2 and 3 are swapped compared with reading row by row.
    const int pos[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int p = 0; p < 4; ++p) {
      ASSERT_EQ(planes[p].size(), cv::Size(size.width / 2, size.height / 2));
      ASSERT_EQ(planes[p].type(), CV_32F);
      for (int r = 0; r < planes[p].rows; ++r)
        for (int c = 0; c < planes[p].cols; ++c)
          ASSERT_EQ(planes[p].at<float>(r, c), image.at<float>(2 * r + pos[p][0], 2 * c + pos[p][1]));
    }
    // The fill value lies outside the random range of -100 to 100, so a pixel that Remosaic did
    // not write can be told from one it did.
    cv::Mat mosaic(size, CV_32F, cv::Scalar(-1000.f));
    RawDenoiserProcess::Remosaic(planes, mosaic);
    const cv::Rect even(0, 0, size.width / 2 * 2, size.height / 2 * 2);
    EXPECT_EQ(cv::norm(mosaic(even), image(even), cv::NORM_INF), 0);
    // An odd last column or row is no plane's: the mosaic keeps its own.
    if (size.width % 2) {
      EXPECT_EQ(cv::countNonZero(mosaic.col(size.width - 1) != -1000.f), 0);
    }
    if (size.height % 2) {
      EXPECT_EQ(cv::countNonZero(mosaic.row(size.height - 1) != -1000.f), 0);
    }
  }
}

TEST(Planes, NormalisationAndItsInverseUseThePlanesLevels) {
  VellumRawDenoiserProcess process(Config(0, 0), 1);
  for (int i = 0; i < 4; ++i) {
    const float black = process.Config().blackLevel[i], white = process.Config().whiteLevel[i];
    // The samples lie below black, just above it, at white and beyond white. For plane 0, with
    // levels 1000 and 16383, they are 0, 1100, 16383 and 16883.
    cv::Mat plane = (cv::Mat_<float>(1, 4) << 0.f, black + 100.f, white, white + 500.f);
    process.NormalizePlane(plane, i);
    EXPECT_FLOAT_EQ(plane.at<float>(0), 0.f);
    EXPECT_FLOAT_EQ(plane.at<float>(1), 100.f / (white - black));
    EXPECT_FLOAT_EQ(plane.at<float>(2), 1.f);
    // Normalising limits only the low end, so values above 1 survive it. The limit to white comes
    // in DenormalizePlane, and the sample that began at 0 returns as black because the first step
    // raised it.
    EXPECT_FLOAT_EQ(plane.at<float>(3), (white + 500.f - black) / (white - black));
    process.DenormalizePlane(plane, i);
    EXPECT_FLOAT_EQ(plane.at<float>(0), black);
    EXPECT_NEAR(plane.at<float>(1), black + 100.f, 1e-3);
    EXPECT_FLOAT_EQ(plane.at<float>(2), white);
    EXPECT_FLOAT_EQ(plane.at<float>(3), white);  // limited to white
  }
}

// Any type other than 0 and 1 yields the pano variant, so this helper cannot be used to test
// unknown types.
std::unique_ptr<RawDenoiserProcess> Make(int type, const RawDenoiserConfig& c) {
  switch (type) {
    case 0: return std::make_unique<VellumRawDenoiserProcess>(c, 1);
    case 1: return std::make_unique<WideRawDenoiserProcess>(c, 1);
    default: return std::make_unique<PanoRawDenoiserProcess>(c, 1);
  }
}

// Rows and columns are those of the raw, twice those of a plane: 128 x 192 fills one 64 x 96 tile
// exactly. For pano, 390 rows give 195 plane rows, a third of which is 65, more than the 64 rows
// of a strip.
struct FitCase {
  const char* what;
  int type, pattern, rows, cols;
  int code;
};

// Tiles 96 x 64 (plane columns x rows).
const FitCase kFitCases[] = {
    {"vellum: one tile each way", 0, 0, 128, 192, 0},
    {"vellum: two tiles each way", 0, 0, 256, 384, 0},
    {"vellum: two tiles wide after the phase crop", 0, 2, 256, 386, 0},
    {"vellum: planes narrower than a tile", 0, 0, 128, 190, 147},
    {"vellum: planes lower than a tile", 0, 0, 126, 192, 147},
    {"vellum: planes wider than two tiles", 0, 0, 128, 386, 147},
    {"vellum: planes higher than two tiles", 0, 0, 258, 192, 147},
    {"vellum: the phase crop takes the planes below a tile", 0, 2, 128, 192, 147},
    {"wide: transposed width two tiles", 1, 0, 192, 200, 0},
    {"wide: transposed width two tiles after the crop", 1, 2, 194, 200, 0},
    {"wide: transposed width beyond two tiles", 1, 0, 193, 200, 147},
    {"wide: a narrow raw", 1, 0, 4, 200, 0},
    {"wide: plane height one tile", 1, 0, 100, 128, 0},
    {"wide: plane height below one tile", 1, 0, 100, 126, 147},
    {"wide: plane height two tiles", 1, 0, 100, 256, 0},
    {"wide: plane height beyond two tiles", 1, 0, 100, 258, 147},
    {"pano: padded plane width the tile's", 2, 0, 160, 190, 0},
    {"pano: padded plane width the tile's after the crop", 2, 2, 160, 192, 0},
    {"pano: an odd width that pads to the tile's", 2, 0, 160, 191, 0},
    {"pano: padded planes narrower than a tile", 2, 0, 160, 188, 147},
    {"pano: padded planes wider than a tile", 2, 0, 160, 192, 147},
    {"pano: plane height one tile", 2, 0, 128, 190, 0},
    {"pano: planes lower than a tile", 2, 0, 126, 190, 147},
    {"pano: the highest planes whose bands lie in their strips", 2, 0, 380, 190, 0},
    {"pano: a first band higher than a strip", 2, 0, 390, 190, 147},
    {"any: a raw of one pixel", 0, 0, 1, 1, 147},
    {"any: pattern BGGR", 0, 1, 128, 192, 145},
    {"any: pattern GBRG", 2, 3, 160, 190, 145},
};

class Fit : public ::testing::TestWithParam<FitCase> {};

TEST_P(Fit, SizesOutsideTheLayoutAreRefusedBeforeAnyTileIsCut) {
  const FitCase& k = GetParam();
  SCOPED_TRACE(k.what);
  auto process = Make(k.type, Config(k.type, k.pattern));
  RawTileLayout layout;
  // cv::Size takes the width first, the reverse of the case's fields. Layout gets the uncropped
  // raw size and must return the same code as Preprocess below.
  EXPECT_EQ(process->Layout(cv::Size(k.cols, k.rows), layout), k.code);
  // One dummy tile marks the list as untouched, since no layout yields exactly one tile.
  std::vector<cv::Mat> tiles{cv::Mat(1, 1, CV_8U)};
  const cv::Mat raw = RandomRaw(k.rows, k.cols, 3);
  EXPECT_EQ(process->Preprocess(raw, tiles, 0), k.code);
  if (k.code != 0) {
    EXPECT_EQ(tiles.size(), 1u);  // untouched
    return;
  }
  // Every tile has the network's input size.
  const std::size_t count = k.type == 0 ? 4 : k.type == 1 ? 2 : 3;
  ASSERT_EQ(tiles.size(), count);
  for (const cv::Mat& t : tiles) {
    EXPECT_EQ(t.type(), CV_32FC4);
    EXPECT_EQ(t.size(), cv::Size(96, 64));
  }
}

// The names come from the case descriptions with spaces and punctuation removed, so two
// descriptions must differ in more than that; gtest requires unique names.
INSTANTIATE_TEST_SUITE_P(Layouts, Fit, ::testing::ValuesIn(kFitCases), [](const auto& info) { return testing::CaseName(info.param.what); });

TEST(FitEdges, ADescriptionWithoutAnInputShapeFitsNothing) {
  RawDenoiserConfig c = Config(0, 0);
  // This size fits when the shape is present, as the first fit case shows, so the refusal comes
  // from the missing shape. Config builds a new description on each call, so clearing it affects
  // no other test.
  c.description->GetSpec().inputShapes.clear();
  VellumRawDenoiserProcess process(c, 1);
  RawTileLayout layout;
  EXPECT_EQ(process.Layout(cv::Size(192, 128), layout), 147);
}

TEST(Pack, TilesHoldTheirPlanesOneAfterAnother) {
  const RawDenoiserConfig c = Config(0, 0);
  VellumRawDenoiserProcess process(c, 1);
  const cv::Mat raw = RandomRaw(160, 304, 5);  // planes 152 x 80
  std::vector<cv::Mat> tiles;
  ASSERT_EQ(process.Preprocess(raw, tiles, 0), 0);
  ASSERT_EQ(tiles.size(), 4u);
  const int pos[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  // The second tile of each direction ends flush with the plane's edge, starting at column 56 and
  // row 16. The tiles therefore overlap by 40 columns and 48 rows.
  const cv::Point corner[4] = {{0, 0}, {152 - 96, 0}, {0, 80 - 64}, {152 - 96, 80 - 64}};
  for (int t = 0; t < 4; ++t)
    for (int k = 0; k < 4; ++k)
      for (int r : {0, 17, 63})
        for (int x : {0, 41, 95}) {
          // Leads from a tile position back to the raw. Tile 3, plane 2, row 17, column 41 is
          // plane row 33, column 97, hence raw row 67, column 195.
          const int rr = 2 * (corner[t].y + r) + pos[k][0], cc = 2 * (corner[t].x + x) + pos[k][1];
          const float black = c.blackLevel[k], white = c.whiteLevel[k];
          const float n = std::max(raw.at<unsigned short>(rr, cc) - black, 0.f) / (white - black);
          // The four-channel type gives only the size of the buffer. The floats are planar, plane
          // 1 starting at 64 * 96 = 6144, so reading them as cv::Vec4f would mix neighbouring
          // columns.
          const float got = tiles[t].ptr<float>()[(k * 64 + r) * 96 + x];
          ASSERT_NEAR(got, n, 1e-6) << "tile " << t << " plane " << k;
        }
}

TEST(Pack, TheWholeImageFlagGivesTheInterleavedPlanes) {
  const RawDenoiserConfig c = Config(0, 2);
  VellumRawDenoiserProcess process(c, 1);
  const cv::Mat raw = RandomRaw(160, 306, 6);
  std::vector<cv::Mat> tiles;
  // With the flag at 1 the tiling is skipped and the result is one image. Here the channels really
  // are interleaved, so Vec4f access below is right. The phase crop takes 306 columns to 304, or
  // 152 per plane.
  ASSERT_EQ(process.Preprocess(raw, tiles, 1), 0);
  ASSERT_EQ(tiles.size(), 1u);
  ASSERT_EQ(tiles[0].type(), CV_32FC4);
  ASSERT_EQ(tiles[0].size(), cv::Size(152, 80));
  // Plane 0 is RGGB's red: GRBG's red sits one column to the right.
  const float n = std::max(raw.at<unsigned short>(2 * 9, 2 * 33 + 1) - c.blackLevel[0], 0.f) /
                  (c.whiteLevel[0] - c.blackLevel[0]);
  EXPECT_NEAR(tiles[0].at<cv::Vec4f>(9, 33)[0], n, 1e-6);
}

// A map of planar data whose element reads follow a given order.
class PlanarMap : public FeatureMap {
 public:
  // The data must hold 4 * h * w floats, plane after plane; neither the constructor nor At checks
  // this.
  PlanarMap(int h, int w, std::vector<float> data) : h_(h), w_(w), data_(std::move(data)) {}
  int GetChannel() const override { return 4; }
  int GetWidth() const override { return w_; }
  int GetHeight() const override { return h_; }
  int GetCount() const override { return static_cast<int>(data_.size()); }
  const float* GetData() const override { return data_.data(); }
  // The first index is ignored, as the map holds a single image.
  float At(int, int c, int y, int x) const override { return data_[(static_cast<std::size_t>(c) * h_ + y) * w_ + x]; }

 private:
  int h_, w_;
  std::vector<float> data_;
};

TEST(Unpack, MapsOfAnotherNumberThanTheTilesLeaveTheOutput) {
  VellumRawDenoiserProcess process(Config(0, 0), 1);
  const cv::Mat raw = RandomRaw(160, 304, 5);
  // All entries share one map of zeros, which is enough here because the test looks at codes and
  // sizes, not at pixel values.
  std::vector<std::shared_ptr<FeatureMap>> maps(3, std::make_shared<PlanarMap>(64, 96, std::vector<float>(4 * 64 * 96)));
  cv::Mat out(2, 2, CV_16U, cv::Scalar(5));
  EXPECT_EQ(process.Postprocess(raw, maps, out), 25);
  // The number of maps is now right, but one is null, which must give the same code as a missing
  // map.
  maps.push_back(nullptr);
  EXPECT_EQ(process.Postprocess(raw, maps, out), 25);
  EXPECT_EQ(cv::countNonZero(out != 5), 0);
  maps.back() = maps.front();
  EXPECT_EQ(process.Postprocess(raw, maps, out), 0);
  EXPECT_EQ(out.size(), raw.size());
}

TEST(Unpack, BothLayoutFlagsReadPlanarDataBackIntoItsPlanes) {
  // Each flag reads a planar map correctly: 1 through the map's own order,
  // any other as planes one after another. Tiles are packed the same way.
  for (int flag : {1, 0}) {
    const RawDenoiserConfig c = Config(2, 0);
    PanoRawDenoiserProcess process(c, flag);
    const cv::Mat raw = RandomRaw(128, 190, 12);  // one tile high: the three strips coincide
    std::vector<cv::Mat> tiles;
    ASSERT_EQ(process.Preprocess(raw, tiles, 0), 0);
    std::vector<std::shared_ptr<FeatureMap>> maps;
    for (const cv::Mat& t : tiles)
      maps.push_back(std::make_shared<PlanarMap>(64, 96, std::vector<float>(t.ptr<float>(), t.ptr<float>() + 4 * 64 * 96)));
    cv::Mat out;
    ASSERT_EQ(process.Postprocess(raw, maps, out), 0);
    // MaxDiff returns 1e9 when size or type differ, so a result of 0 also proves that the output
    // has the raw's dimensions and depth.
    EXPECT_EQ(testing::MaxDiff(out, testing::Expected(raw, c, [](int, double n) { return n; })), 0) << flag;
  }
}

}  // namespace
}  // namespace bva::denoiser
