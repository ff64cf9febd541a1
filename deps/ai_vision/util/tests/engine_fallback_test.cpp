// Sessions asked for a back end this engine does not have (OpenGL, Vulkan,
// Metal) run on the CPU and each says so with its line; the CPU asked for
// says nothing.
#include <gtest/gtest.h>

#include <opencv2/core/utils/logger.hpp>

#include "bva/util/mnn_pipeline.h"
#include "bva_test_models.h"

namespace bva::util {
namespace {

TEST(EngineFallback, EachMissingBackEndLogsItsLineAndRunsOnTheCpu) {
  const auto saved = cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_WARNING);
  struct Case {
    int forwardType;  // the session setting's numbering
    const char* line;  // empty: no fallback line
  };
  const Case cases[] = {
      {2, "no OpenGL back end, the session runs on the CPU"},
      {3, "no Vulkan back end, the session runs on the CPU"},
      {4, "no Metal back end, the session runs on the CPU"},
      {0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.forwardType);
    auto description = std::make_shared<ModelDescription>();
    description->GetSpec().inputNames = {"image"};
    description->GetSpec().outputNames = {"output"};
    SessionSetting setting;
    setting.forwardType = c.forwardType;
    ::testing::internal::CaptureStderr();
    MNNPipeline pipeline(bva::testing::ModelPath("saliency.onnx"), description, setting);
    const int status = pipeline.GetStatus();
    const int run = status == 0 ? pipeline.Run() : -1;
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(run, 0);
    if (*c.line) {
      EXPECT_NE(err.find(c.line), std::string::npos) << err;
    } else {
      EXPECT_EQ(err.find("runs on the CPU"), std::string::npos) << err;
    }
  }
  cv::utils::logging::setLogLevel(saved);
}

}  // namespace
}  // namespace bva::util
