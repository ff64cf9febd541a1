// The raw denoiser through network sessions: the generated identity and
// per-channel scale networks for every variant and both supported patterns,
// the blend weights and bands through scripted networks that answer a
// different constant tile on every run, and the result codes.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "bva/denoiser/raw_denoiser.h"
#include "bva/util/engine_scripted.h"
#include "bva_test_models.h"
#include "raw_denoiser_test_util.h"

namespace bva::denoiser {
namespace {

using testing::Config;
using testing::Expected;
using testing::MaxDiff;
using testing::RandomRaw;

std::vector<double> ScaleFactors() {
  cv::FileStorage fs(bva::testing::ModelPath("raw_denoiser.json"), cv::FileStorage::READ | cv::FileStorage::FORMAT_JSON);
  std::vector<double> f;
  if (fs.isOpened()) fs["scale"] >> f;
  return f;
}

double Identity(int, double n) { return n; }

struct NetCase {
  const char* what;
  int type, pattern, rows, cols;
};

void RunIdentity(const NetCase& k, const std::string& model, int h, int w) {
  SCOPED_TRACE(k.what);
  const RawDenoiserConfig c = Config(k.type, k.pattern, h, w);
  MNNRawDenoiser denoiser(bva::testing::ModelPath(model), c);
  ASSERT_EQ(denoiser.GetStatus(), 0);
  const cv::Mat raw = RandomRaw(k.rows, k.cols, 11 + k.rows + k.cols);
  cv::Mat out;
  ASSERT_EQ(denoiser.Denoise(raw, out), 0);
  ASSERT_EQ(out.size(), raw.size());
  ASSERT_EQ(out.type(), CV_16U);
  // The input clamped to each plane's levels, exactly; the columns cut for
  // the phase keep the raw's values.
  EXPECT_EQ(MaxDiff(out, Expected(raw, c, Identity)), 0);
}

// Tiles 1024 x 1520: the layouts' own sizes, one case per variant.
TEST(IdentityNetwork, FullTilesGiveTheClampedInput) {
  const NetCase cases[] = {
      {"vellum 6000 x 4000, overlaps of 40 columns and 48 rows", 0, 0, 4000, 6000},
      {"wide, GRBG, transposed width 2998", 1, 2, 3000, 3840},
      {"pano, GRBG 3040 columns", 2, 2, 5760, 3040},
  };
  for (const NetCase& k : cases) RunIdentity(k, "raw_identity.onnx", 1024, 1520);
}

// Tiles 96 x 64.
const NetCase kSmallCases[] = {
    {"vellum RGGB", 0, 0, 200, 300},
    {"vellum GRBG", 0, 2, 200, 300},
    {"vellum RGGB, odd size", 0, 0, 201, 301},
    {"vellum GRBG, odd width", 0, 2, 200, 303},
    {"vellum GRBG, two tiles without overlap", 0, 2, 256, 386},
    {"vellum RGGB, one tile", 0, 0, 128, 192},
    {"wide RGGB", 1, 0, 180, 200},
    {"wide GRBG", 1, 2, 180, 200},
    {"wide RGGB, two tiles wide and high", 1, 0, 192, 256},
    {"wide GRBG, odd", 1, 2, 181, 201},
    {"pano RGGB", 2, 0, 160, 190},
    {"pano GRBG", 2, 2, 160, 192},
    {"pano GRBG, the highest fitting planes", 2, 2, 380, 192},
    {"pano RGGB, odd", 2, 0, 161, 191},
    {"pano RGGB, planes of one tile", 2, 0, 128, 190},
};

class SmallIdentity : public ::testing::TestWithParam<NetCase> {};

TEST_P(SmallIdentity, GivesTheClampedInput) { RunIdentity(GetParam(), "raw_identity_small.onnx", 64, 96); }

INSTANTIATE_TEST_SUITE_P(Layouts, SmallIdentity, ::testing::ValuesIn(kSmallCases), [](const auto& info) { return testing::CaseName(info.param.what); });

class SmallScale : public ::testing::TestWithParam<NetCase> {};

TEST_P(SmallScale, EachPlaneTakesItsOwnFactor) {
  const NetCase& k = GetParam();
  const std::vector<double> f = ScaleFactors();
  ASSERT_EQ(f.size(), 4u);
  const RawDenoiserConfig c = Config(k.type, k.pattern);
  MNNRawDenoiser denoiser(bva::testing::ModelPath("raw_scale_small.onnx"), c);
  ASSERT_EQ(denoiser.GetStatus(), 0);
  const cv::Mat raw = RandomRaw(k.rows, k.cols, 23 + k.rows);
  cv::Mat out;
  ASSERT_EQ(denoiser.Denoise(raw, out), 0);
  // black + f_c (v - black), limited to white, plane c the cell position
  // (0,0), (0,1), (1,1), (1,0) of the network's frame.
  EXPECT_LE(MaxDiff(out, Expected(raw, c, [&f](int p, double n) { return f[p] * n; })), 1);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SmallScale, ::testing::ValuesIn(kSmallCases), [](const auto& info) { return testing::CaseName(info.param.what); });

// GRBG is brought to RGGB by cutting the first and the last column; the way
// back puts every sample at the raw position it came from, and the two cut
// columns keep the raw's values, even outside the levels.
TEST(PhaseShift, SamplesGoBackWhereTheyCameFrom) {
  for (int type : {0, 1, 2}) {
    SCOPED_TRACE(type);
    const RawDenoiserConfig c = Config(type, 2);
    MNNRawDenoiser denoiser(bva::testing::ModelPath("raw_identity_small.onnx"), c);
    const cv::Size size = type == 0 ? cv::Size(300, 200) : type == 1 ? cv::Size(200, 180) : cv::Size(192, 160);
    // Inside the levels, every sample distinct along the cut direction.
    cv::Mat raw(size, CV_16U);
    for (int r = 0; r < raw.rows; ++r)
      for (int x = 0; x < raw.cols; ++x) raw.at<unsigned short>(r, x) = static_cast<unsigned short>(2000 + 7 * x + 3 * r);
    // The cut lines: columns of the raw, or rows for the transposed layout.
    cv::Mat first = type == 1 ? raw.row(0) : raw.col(0);
    cv::Mat last = type == 1 ? raw.row(raw.rows - 1) : raw.col(raw.cols - 1);
    first.setTo(0);
    last.setTo(20000);
    cv::Mat out;
    ASSERT_EQ(denoiser.Denoise(raw, out), 0);
    EXPECT_EQ(cv::countNonZero(type == 1 ? out.row(0) : out.col(0)), 0);
    EXPECT_EQ(cv::countNonZero((type == 1 ? out.row(out.rows - 1) : out.col(out.cols - 1)) != 20000), 0);
    const cv::Rect inner = type == 1 ? cv::Rect(0, 1, raw.cols, raw.rows - 2) : cv::Rect(1, 0, raw.cols - 2, raw.rows);
    EXPECT_EQ(cv::norm(out(inner), raw(inner), cv::NORM_INF), 0);
  }
}

TEST(ScaleNetwork, FullTilesTakeEachPlanesFactor) {
  const std::vector<double> f = ScaleFactors();
  ASSERT_EQ(f.size(), 4u);
  const NetCase cases[] = {
      {"vellum GRBG 6000 x 4000", 0, 2, 4000, 6000},
      {"wide RGGB", 1, 0, 3040, 2400},
      {"pano RGGB 3038 columns", 2, 0, 4800, 3038},
  };
  for (const NetCase& k : cases) {
    SCOPED_TRACE(k.what);
    const RawDenoiserConfig c = Config(k.type, k.pattern, 1024, 1520);
    MNNRawDenoiser denoiser(bva::testing::ModelPath("raw_scale.onnx"), c);
    ASSERT_EQ(denoiser.GetStatus(), 0);
    const cv::Mat raw = RandomRaw(k.rows, k.cols, 31);
    cv::Mat out;
    ASSERT_EQ(denoiser.Denoise(raw, out), 0);
    EXPECT_LE(MaxDiff(out, Expected(raw, c, [&f](int p, double n) { return f[p] * n; })), 1);
  }
}

TEST(InPlace, TheInputMayBeTheOutput) {
  const RawDenoiserConfig c = Config(0, 2);
  MNNRawDenoiser denoiser(bva::testing::ModelPath("raw_identity_small.onnx"), c);
  cv::Mat raw = RandomRaw(200, 300, 4);
  const cv::Mat expected = Expected(raw, c, Identity);
  ASSERT_EQ(denoiser.Denoise(raw, raw), 0);
  EXPECT_EQ(MaxDiff(raw, expected), 0);
}

// A scripted network "Placeholder" -> "sub" of 64 x 96 tiles whose run t
// answers the constant Value(t, c) in channel c.
class ConstantTiles {
 public:
  ConstantTiles(const std::string& path, bool interleaved, std::vector<int> outShape = {1, 4, 64, 96})
      : path_(path), model(std::make_shared<engine::ScriptedModel>()) {
    model->inputs = {{"Placeholder", {1, 4, 64, 96}, engine::NCHW, {}}};
    if (interleaved)
      model->outputs = {{"sub", {outShape[0], outShape[2], outShape[3], outShape[1]}, engine::NHWC, {}}};
    else
      model->outputs = {{"sub", outShape, engine::NCHW, {}}};
    auto* m = model.get();
    model->compute = [m, interleaved](const std::map<std::string, engine::Tensor*>&,
                                      std::map<std::string, engine::Tensor*>& out) {
      engine::Tensor* t = out["sub"];
      const int n = t->elementSize();
      const int channels = interleaved ? t->length(3) : t->length(1);
      const int plane = n / channels;
      float* d = t->host<float>();
      for (int i = 0; i < n; ++i) d[i] = Value(m->runs - 1, interleaved ? i % channels : i / plane);
    };
    engine::InstallScriptedModel(path_, model);
  }
  ~ConstantTiles() { engine::RemoveScriptedModel(path_); }
  static float Value(int tile, int channel) { return 0.1f + 0.2f * tile + 0.03f * channel; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;

 public:
  std::shared_ptr<engine::ScriptedModel> model;
};

// Levels 0 and 65535 put the network's values straight into the raw.
RawDenoiserConfig WideOpen(int type) {
  RawDenoiserConfig c = Config(type, 0);
  std::fill(c.blackLevel, c.blackLevel + 4, 0.f);
  std::fill(c.whiteLevel, c.whiteLevel + 4, 65535.f);
  return c;
}

// Checks every raw pixel against `plane value (plane, plane row, plane
// column)` in the untransposed frame, within one level.
void ExpectPlanes(const cv::Mat& out, bool transposed, const std::function<double(int, int, int)>& value) {
  double worst = 0;
  for (int r = 0; r < out.rows; ++r)
    for (int c = 0; c < out.cols; ++c) {
      const int wr = transposed ? c : r, wc = transposed ? r : c;
      const double v = value(testing::PlaneOfCell(wr, wc), wr / 2, wc / 2) * 65535.0;
      worst = std::max(worst, std::abs(out.at<unsigned short>(r, c) - v));
    }
  EXPECT_LE(worst, 1.0);
}

TEST(Blend, VellumCornersOverFortyColumnsAndFortyEightRows) {
  ConstantTiles net("scripted://raw_vellum_blend", false);
  MNNRawDenoiser denoiser(net.path(), WideOpen(0));
  ASSERT_EQ(denoiser.GetStatus(), 0);
  // Planes 152 x 80 of tiles 96 x 64: overlaps of 40 columns and 48 rows.
  const cv::Mat raw = RandomRaw(160, 304, 8);
  cv::Mat out;
  ASSERT_EQ(denoiser.Denoise(raw, out), 0);
  EXPECT_EQ(net.model->runs, 4);
  ExpectPlanes(out, false, [](int p, int y, int x) {
    const double kx = std::clamp((x - 56) / 40.0, 0.0, 1.0), ky = std::clamp((y - 16) / 48.0, 0.0, 1.0);
    auto v = [p](int t) { return static_cast<double>(ConstantTiles::Value(t, p)); };
    return (1 - ky) * ((1 - kx) * v(0) + kx * v(1)) + ky * ((1 - kx) * v(2) + kx * v(3));
  });
}

TEST(Blend, WideStripsAcrossTheirOverlap) {
  ConstantTiles net("scripted://raw_wide_blend", false);
  MNNRawDenoiser denoiser(net.path(), WideOpen(1));
  // Transposed planes 100 rows high of strips 64 rows high: rows 36..63.
  const cv::Mat raw = RandomRaw(180, 200, 9);
  cv::Mat out;
  ASSERT_EQ(denoiser.Denoise(raw, out), 0);
  EXPECT_EQ(net.model->runs, 2);
  ExpectPlanes(out, true, [](int p, int y, int) {
    const double k = std::clamp((y - 36) / 28.0, 0.0, 1.0);
    return (1 - k) * ConstantTiles::Value(0, p) + k * ConstantTiles::Value(1, p);
  });
}

TEST(Blend, PanoBandsFromInterleavedOutputs) {
  // Outputs in NHWC order: the planes are read in the map's own order.
  ConstantTiles net("scripted://raw_pano_bands", true);
  MNNRawDenoiser denoiser(net.path(), WideOpen(2));
  // 360 rows: bands [0, 60), [60, 120), [120, 180) of strips at 0, 58, 116.
  const cv::Mat raw = RandomRaw(360, 190, 10);
  cv::Mat out;
  ASSERT_EQ(denoiser.Denoise(raw, out), 0);
  EXPECT_EQ(net.model->runs, 3);
  ExpectPlanes(out, false, [](int p, int y, int) { return ConstantTiles::Value(y < 60 ? 0 : y < 120 ? 1 : 2, p); });
}

TEST(Codes, AnEmptyInputGivesTwoAndLeavesTheOutput) {
  MNNRawDenoiser denoiser(bva::testing::ModelPath("raw_identity_small.onnx"), Config(0, 0));
  cv::Mat out(2, 2, CV_16U, cv::Scalar(5));
  EXPECT_EQ(denoiser.Denoise(cv::Mat(), out), 2);
  EXPECT_EQ(denoiser.Denoise(cv::Mat(0, 10, CV_16U), out), 2);
  EXPECT_EQ(cv::countNonZero(out != 5), 0);
}

TEST(Codes, AMissingModelGivesTheSessionsStatus) {
  MNNRawDenoiser denoiser("/nonexistent/raw_denoise_17ef97fd.mnn", Config(2, 2));
  EXPECT_EQ(denoiser.GetStatus(), 20);
  cv::Mat out(2, 2, CV_16U, cv::Scalar(5));
  EXPECT_EQ(denoiser.Denoise(RandomRaw(160, 192, 1), out), 20);
  EXPECT_EQ(cv::countNonZero(out != 5), 0);
  // An empty input is still an empty input.
  EXPECT_EQ(denoiser.Denoise(cv::Mat(), out), 2);
}

TEST(Codes, ProcessTypes) {
  for (int type : {0, 1, 2, 3, -1}) {
    MNNRawDenoiser denoiser(bva::testing::ModelPath("raw_identity_small.onnx"), Config(type, 0));
    const int expected = type >= 0 && type <= 2 ? 0 : 146;
    EXPECT_EQ(denoiser.GetStatus(), expected) << type;
    if (expected == 0) continue;
    cv::Mat out(2, 2, CV_16U, cv::Scalar(5));
    EXPECT_EQ(denoiser.Denoise(RandomRaw(160, 190, 1), out), 146);
    EXPECT_EQ(cv::countNonZero(out != 5), 0);
  }
  // The default configuration: pano, GRBG, the model's full tiles.
  const RawDenoiserConfig defaults;
  MNNRawDenoiser denoiser(bva::testing::ModelPath("raw_identity.onnx"), defaults);
  EXPECT_EQ(denoiser.GetStatus(), 0);
}

TEST(Codes, ARunFailureGivesTwentyFiveAndLeavesTheOutput) {
  ConstantTiles net("scripted://raw_run_failure", false);
  net.model->failRun = true;
  MNNRawDenoiser denoiser(net.path(), Config(0, 0));
  cv::Mat out(2, 2, CV_16U, cv::Scalar(5));
  EXPECT_EQ(denoiser.Denoise(RandomRaw(160, 304, 2), out), 25);
  EXPECT_EQ(net.model->runs, 1);  // the tile loop stops at once
  EXPECT_EQ(cv::countNonZero(out != 5), 0);
}

TEST(Codes, OutputsOfAnotherShapeGiveTwentyFiveAndLeaveTheOutput) {
  const std::vector<std::vector<int>> shapes = {{1, 4, 32, 96}, {1, 3, 64, 96}, {1, 4, 64, 95}};
  for (bool interleaved : {false, true})
    for (const std::vector<int>& shape : shapes) {
      ConstantTiles net("scripted://raw_output_shape", interleaved, shape);
      MNNRawDenoiser denoiser(net.path(), Config(1, 0));
      ASSERT_EQ(denoiser.GetStatus(), 0);
      cv::Mat out(2, 2, CV_16U, cv::Scalar(5));
      EXPECT_EQ(denoiser.Denoise(RandomRaw(180, 200, 2), out), 25) << shape[1] << "x" << shape[2] << "x" << shape[3];
      EXPECT_EQ(cv::countNonZero(out != 5), 0);
    }
  // A description whose output is not the tile's shape: no output fits it.
  ConstantTiles net("scripted://raw_described_output", false);
  RawDenoiserConfig c = Config(1, 0);
  c.description->GetSpec().outputShapes = {{1, 4, 32, 96}};
  MNNRawDenoiser denoiser(net.path(), c);
  cv::Mat out(2, 2, CV_16U, cv::Scalar(5));
  EXPECT_EQ(denoiser.Denoise(RandomRaw(180, 200, 2), out), 25);
  EXPECT_EQ(cv::countNonZero(out != 5), 0);
}

TEST(Codes, UnfitSizesAndPatternsAreRefusedBeforeTheNetworkRuns) {
  struct Case {
    int type, pattern, rows, cols, code;
  } cases[] = {
      {0, 0, 100, 500, 147},  // vellum planes wider than two tiles
      {1, 0, 300, 200, 147},  // wide transposed width beyond two tiles
      {2, 0, 160, 300, 147},  // pano planes wider than a tile
      {2, 0, 500, 190, 147},  // pano bands outside their strips
      {0, 1, 200, 300, 145},
      {2, 3, 160, 190, 145},
  };
  for (const Case& k : cases) {
    ConstantTiles net("scripted://raw_unfit", false);
    MNNRawDenoiser denoiser(net.path(), Config(k.type, k.pattern));
    cv::Mat out(2, 2, CV_16U, cv::Scalar(5));
    EXPECT_EQ(denoiser.Denoise(RandomRaw(k.rows, k.cols, 2), out), k.code) << k.type << " " << k.rows << "x" << k.cols;
    EXPECT_EQ(net.model->runs, 0);
    EXPECT_EQ(cv::countNonZero(out != 5), 0);
  }
  // A raw of more than one channel fits no layout.
  MNNRawDenoiser denoiser(bva::testing::ModelPath("raw_identity_small.onnx"), Config(0, 0));
  cv::Mat out;
  EXPECT_EQ(denoiser.Denoise(cv::Mat(200, 300, CV_16UC3, cv::Scalar::all(2000)), out), 147);
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace bva::denoiser
