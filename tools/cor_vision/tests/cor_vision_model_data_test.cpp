// cor_vision detect on model files whose tensors hold less data than their
// dimensions give (onnx, the Python package, writes them): each is refused
// with the pipeline's code for a model that cannot be loaded, before OpenCV
// reads past the data. The same model with whole tensors loads and runs
// (the control).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "knifebase/Process.h"
#include "llog_testing/scratch_folder.h"

namespace {

// A one-convolution model "img" -> "out" (1 x 3 x 8 x 8), its weight "w"
// written as KIND says.
constexpr const char* kWriteModel = R"(
import sys
import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper
kind = sys.argv[2]
nodes = []
inits = []
def weight(name, dims, raw=None, floats=None):
    t = TensorProto()
    t.name = name
    t.data_type = TensorProto.FLOAT
    t.dims.extend(dims)
    if raw is not None:
        t.raw_data = raw
    if floats is not None:
        t.float_data.extend(floats)
    return t
if kind == "whole":
    inits.append(numpy_helper.from_array(np.eye(3, dtype=np.float32).reshape(3, 3, 1, 1), "w"))
elif kind == "huge-dims":
    inits.append(weight("w", [1 << 30, 3, 1, 1], raw=bytes(288)))
elif kind == "short-floats":
    inits.append(weight("w", [3, 3, 1, 1], floats=[1.0] * 8))
elif kind == "no-data":
    inits.append(weight("w", [3, 3, 1, 1]))
elif kind == "constant":
    nodes.append(helper.make_node("Constant", [], ["w"], value=weight("c", [1 << 30, 3, 1, 1], raw=bytes(36))))
nodes.append(helper.make_node("Conv", ["img", "w"], ["out"], kernel_shape=[1, 1]))
shape = [1, 3, 8, 8]
graph = helper.make_graph(nodes, "g", [helper.make_tensor_value_info("img", TensorProto.FLOAT, shape)],
                          [helper.make_tensor_value_info("out", TensorProto.FLOAT, shape)], inits)
onnx.save(helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)]), sys.argv[1])
)";

TEST(CorVisionModelData, TensorsSmallerThanTheirDimensionsAreRefused) {
  const std::string dir = llog_testing::ScratchTempDir() + "cor_vision_model_data_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(cv::imwrite(dir + "/grey.png", cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(128))));
  const struct {
    const char* kind;
    int code;
  } cases[] = {
      // Loaded; a convolution is no detector, so it is refused when it is
      // opened (26), past the load.
      {"whole", 26},
      // 2^30 x 3 x 1 x 1 floats over 288 bytes.
      {"huge-dims", 20},
      {"short-floats", 20},
      {"no-data", 20},
      {"constant", 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string model = dir + "/" + c.kind + ".onnx";
    const knife::ProcessResult made = knife::RunProcess({"/usr/bin/python3", "-c", kWriteModel, model, c.kind});
    ASSERT_TRUE(made.started && made.exitCode == 0) << made.output;
    const knife::ProcessResult r = knife::RunProcess({COR_VISION, "detect", model, dir + "/grey.png"});
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.signal, 0) << r.output;
    EXPECT_EQ(r.exitCode, c.code) << r.output;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
