// The ONNX operator tests shipped with the ONNX test data, each model run
// through a session on OpenCV's back end and held to its stored output.
#include <filesystem>

#include <gtest/gtest.h>
#include <opencv2/dnn.hpp>

#include "bva/util/feature_map.h"
#include "bva/util/mnn_pipeline.h"

namespace bva::util {
namespace {

namespace fs = std::filesystem;

const char* kNodeTests = "/usr/share/libonnx-testdata/data/node";

struct NodeCase {
  const char* test;
  std::vector<std::string> inputs;
};

// The operators the engine's networks are made of, in the forms OpenCV 4.6
// imports (its average pool leaves padding out of the count, so the
// count-including-padding forms are not among them): convolutions, ReLU, pools, Add, Sigmoid, Softmax, Concat.
const NodeCase kCases[] = {
    {"test_basic_conv_with_padding", {"x", "W"}},
    {"test_basic_conv_without_padding", {"x", "W"}},
    {"test_conv_with_strides_padding", {"x", "W"}},
    {"test_conv_with_strides_no_padding", {"x", "W"}},
    {"test_relu", {"x"}},
    {"test_maxpool_2d_default", {"x"}},
    {"test_maxpool_2d_pads", {"x"}},
    {"test_maxpool_2d_strides", {"x"}},
    {"test_maxpool_2d_precomputed_pads", {"x"}},
    {"test_maxpool_2d_precomputed_strides", {"x"}},
    {"test_averagepool_2d_default", {"x"}},
    {"test_averagepool_2d_strides", {"x"}},
    {"test_averagepool_2d_precomputed_strides", {"x"}},
    {"test_globalaveragepool", {"x"}},
    {"test_globalaveragepool_precomputed", {"x"}},
    {"test_globalmaxpool", {"x"}},
    {"test_add", {"x", "y"}},
    {"test_sigmoid", {"x"}},
    {"test_softmax_example", {"x"}},
    {"test_softmax_large_number", {"x"}},
    {"test_concat_2d_axis_0", {"value0", "value1"}},
    {"test_concat_2d_axis_1", {"value0", "value1"}},
    {"test_concat_3d_axis_1", {"value0", "value1"}},
    {"test_concat_3d_axis_negative_1", {"value0", "value1"}},
};

void PrintTo(const NodeCase& c, std::ostream* os) { *os << c.test; }

class OnnxNode : public ::testing::TestWithParam<NodeCase> {};

TEST_P(OnnxNode, MatchesItsStoredOutput) {
  const NodeCase& c = GetParam();
  const fs::path dir = fs::path(kNodeTests) / c.test;
  ASSERT_TRUE(fs::exists(dir / "model.onnx")) << "libonnx-testdata is not installed (scripts/install-deps.sh)";
  auto desc = std::make_shared<ModelDescription>();
  desc->GetSpec().inputNames = c.inputs;
  MNNPipeline pipeline((dir / "model.onnx").string(), desc, SessionSetting{});
  ASSERT_EQ(pipeline.GetStatus(), 0);
  for (std::size_t i = 0; i < c.inputs.size(); ++i) {
    cv::Mat in = cv::dnn::readTensorFromONNX((dir / "test_data_set_0" / ("input_" + std::to_string(i) + ".pb")).string());
    ASSERT_EQ(in.depth(), CV_32F);
    pipeline.SetInputData(in, c.inputs[i], 1);
  }
  ASSERT_EQ(pipeline.Run(), 0);
  const cv::Mat expected = cv::dnn::readTensorFromONNX((dir / "test_data_set_0" / "output_0.pb").string());
  const engine::Tensor* out = pipeline.GetOutput("default");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(static_cast<std::size_t>(out->elementSize()), expected.total());
  const float* got = out->host<float>();
  const float* want = expected.ptr<float>();
  double worst = 0;
  for (std::size_t i = 0; i < expected.total(); ++i) worst = std::max(worst, std::abs(double(got[i]) - want[i]));
  EXPECT_LE(worst, 1e-4) << c.test;
}

INSTANTIATE_TEST_SUITE_P(Table, OnnxNode, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<NodeCase>& info) { return std::string(info.param.test); });

// An input resized through the pipeline runs the network at its new
// extents (the network read anew with them declared; the file unchanged):
// the valid convolution of a 7 x 7 input with the stored 3 x 3 kernel is
// 5 x 5, each value the closed-form sum. Extents whose declaration would
// take more bytes than the file's (5 to 200) cannot be declared: the input
// keeps the file's 5 x 5 and gives the stored output.
TEST(OnnxInputExtents, AResizedInputRunsAtItsExtentsOrKeepsTheFiles) {
  const fs::path dir = fs::path(kNodeTests) / "test_basic_conv_without_padding";
  const fs::path file = dir / "model.onnx";
  ASSERT_TRUE(fs::exists(file)) << "libonnx-testdata is not installed (scripts/install-deps.sh)";
  const auto size = fs::file_size(file);
  const cv::Mat kernel = cv::dnn::readTensorFromONNX((dir / "test_data_set_0" / "input_1.pb").string());
  ASSERT_EQ(kernel.total(), 9u);
  for (const int side : {7, 200}) {
    auto desc = std::make_shared<ModelDescription>();
    desc->GetSpec().inputNames = {"x", "W"};
    MNNPipeline pipeline(file.string(), desc, SessionSetting{});
    ASSERT_EQ(pipeline.GetStatus(), 0);
    ASSERT_EQ(pipeline.ResizeInputs({{1, 1, side, side}}, {"x"}), 0);
    const int kept = side == 7 ? 7 : 5;
    ASSERT_EQ(pipeline.GetInputs().at("x")->logicalShape(), (std::vector<int>{1, 1, kept, kept})) << side;
    cv::Mat x(kept, kept, CV_32F);
    for (int r = 0; r < kept; ++r)
      for (int c = 0; c < kept; ++c) x.at<float>(r, c) = static_cast<float>(r * kept + c) * 0.25f - 3.0f;
    pipeline.SetInputData(x, "x", 1);
    pipeline.SetInputData(kernel, "W", 1);
    ASSERT_EQ(pipeline.Run(), 0);
    const engine::Tensor* out = pipeline.GetOutput("default");
    ASSERT_NE(out, nullptr);
    const int n = kept - 2;
    ASSERT_EQ(out->elementSize(), n * n) << side;
    const float* k = kernel.ptr<float>();
    double worst = 0;
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) {
        double sum = 0;
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) sum += double(x.at<float>(r + i, c + j)) * k[i * 3 + j];
        worst = std::max(worst, std::abs(sum - out->host<float>()[r * n + c]));
      }
    EXPECT_LE(worst, 1e-4) << side;
  }
  EXPECT_EQ(fs::file_size(file), size);
}

}  // namespace
}  // namespace bva::util
