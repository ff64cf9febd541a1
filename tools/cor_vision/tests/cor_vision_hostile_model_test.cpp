// cor_vision detect on model files that hold no usable model: a folder
// named like a model, and a model whose declared tensors are far too large
// to allocate (onnx, the Python package, writes it). Each ends with the
// pipeline's code and a message, never an abort.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "knifebase/Process.h"
#include "llog_testing/scratch_folder.h"

namespace {

// A one-convolution model "img" -> "out", both of shape 1 x 3 x side x side.
constexpr const char* kWriteModel = R"(
import sys
import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper
side = int(sys.argv[2])
shape = [1, 3, side, side]
w = numpy_helper.from_array(np.eye(3, dtype=np.float32).reshape(3, 3, 1, 1), "w")
node = helper.make_node("Conv", ["img", "w"], ["out"], kernel_shape=[1, 1])
graph = helper.make_graph([node], "g", [helper.make_tensor_value_info("img", TensorProto.FLOAT, shape)],
                          [helper.make_tensor_value_info("out", TensorProto.FLOAT, shape)], [w])
onnx.save(helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)]), sys.argv[1])
)";

class CorVisionHostileModel : public testing::Test {
 protected:
  void SetUp() override {
    dir = llog_testing::ScratchTempDir() + "cor_vision_hostile_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(cv::imwrite(dir + "/grey.png", cv::Mat(64, 64, CV_8UC3, cv::Scalar::all(128))));
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string writeModel(const std::string& name, int side) {
    const std::string path = dir + "/" + name;
    const knife::ProcessResult r = knife::RunProcess({"/usr/bin/python3", "-c", kWriteModel, path, std::to_string(side)});
    EXPECT_TRUE(r.started && r.exitCode == 0) << r.output;
    return path;
  }
  std::string dir;
};

TEST_F(CorVisionHostileModel, UnusableModelFilesEndWithThePipelinesCode) {
  std::filesystem::create_directories(dir + "/x.onnx");
  struct Case {
    const char* what;
    std::string model;
    int code;
  };
  const Case cases[] = {
      {"a folder named x.onnx", dir + "/x.onnx", 20},
      {"an input of 1 x 3 x 100000 x 100000", writeModel("huge.onnx", 100000), 21},
      // Just past the bound (1 GiB of floats): refused as well.
      {"an input of 1 x 3 x 9500 x 9500", writeModel("large.onnx", 9500), 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const knife::ProcessResult r = knife::RunProcess({COR_VISION, "detect", c.model, dir + "/grey.png"});
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.signal, 0) << r.output;
    EXPECT_EQ(r.exitCode, c.code) << r.output;
    EXPECT_TRUE(r.output.empty()) << r.output;
  }
}

// A network that is no detector: one Relu layer "x" -> "y" on a
// 1 x 3 x 416 x 416 input.
constexpr const char* kWriteRelu = R"(
import sys
import onnx
from onnx import TensorProto, helper
shape = [1, 3, 416, 416]
node = helper.make_node("Relu", ["x"], ["y"])
graph = helper.make_graph([node], "g", [helper.make_tensor_value_info("x", TensorProto.FLOAT, shape)],
                          [helper.make_tensor_value_info("y", TensorProto.FLOAT, shape)])
onnx.save(helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)]), sys.argv[1])
)";

// Runs the program with its standard error joined to its output.
constexpr const char* kBothStreams = R"(
import subprocess, sys
r = subprocess.run(sys.argv[1:], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
sys.stdout.buffer.write(r.stdout)
sys.exit(r.returncode if r.returncode >= 0 else 128 - r.returncode)
)";

// The detector refuses it with the pipeline's code, and its line names the
// file and the input it lacks.
TEST_F(CorVisionHostileModel, ANetworkThatIsNoDetectorIsNamedWithWhatItLacks) {
  const std::string model = dir + "/one-relu.onnx";
  const knife::ProcessResult made = knife::RunProcess({"/usr/bin/python3", "-c", kWriteRelu, model});
  ASSERT_TRUE(made.Succeeded()) << made.output;
  const knife::ProcessResult r =
      knife::RunProcess({"/usr/bin/python3", "-c", kBothStreams, COR_VISION, "detect", model, dir + "/grey.png"});
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 23) << r.output;
  EXPECT_NE(r.output.find("failed to open detector, error code: 23: the network " + model +
                          " has no input \"img\" (its inputs: \"x\")"),
            std::string::npos)
      << r.output;
}

}  // namespace
