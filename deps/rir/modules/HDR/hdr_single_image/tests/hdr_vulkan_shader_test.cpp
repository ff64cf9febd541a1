// The compute shaders of both Vulkan back ends: their SPIR-V passes
// spirv-val, and their cases on uniform inputs through the back ends' own
// pipelines (sizes that are not multiples of the work-group size included).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hdr_vulkan_shared_images.h"
#include "hdr_vulkan_test_access.h"
#include "rir/vulkan_shader.h"
#include "singleImageHdrVulkanShaders.h"
#include "vulkan_test_util.h"

namespace {

using hdrvktest::uniformBgra;

TEST(HdrVulkanShaders, EveryTextCompilesToValidSpirv) {
  const std::pair<const char*, const std::string*> texts[] = {
      {"gray", &rir::hdrvk::kGrayShader},       {"gray skin", &rir::hdrvk::kGraySkinShader},
      {"hdr", &rir::hdrvk::kHdrShader},         {"convert", &rir::hdrvk::kConvertShader},
      {"enhance", &rir::hdrvk::kEnhanceShader},
  };
  for (const auto& [name, text] : texts) {
    SCOPED_TRACE(name);
    std::vector<uint32_t> words;
    ASSERT_TRUE(rir::VulkanShader::CompileShader(text->c_str(), rir::VulkanShader::kComputeShaderKind, words));
    std::string output;
    EXPECT_TRUE(vktest::SpirvValAccepts(words, &output)) << output;
  }
}

// Every pixel of m equals v (4 channels).
void expectUniform(const cv::Mat& m, cv::Vec4b v, const std::string& what) {
  ASSERT_EQ(m.type(), CV_8UC4) << what;
  cv::Mat diff;
  cv::absdiff(m, cv::Scalar(v[0], v[1], v[2], v[3]), diff);
  double worst = 0;
  cv::minMaxLoc(diff.reshape(1), nullptr, &worst);
  const cv::Vec4b first = m.at<cv::Vec4b>(0, 0), last = m.at<cv::Vec4b>(m.rows - 1, m.cols - 1);
  EXPECT_EQ(worst, 0.0) << what << ": first " << first << ", last " << last << ", want " << v;
}

// The first version's colour rule as the CPU applies it, both conversions
// truncating: blue 128 with grey 100 and E 150 gives (int)(151 * 128 / 101)
// = 191, green 64 gives 95 (95.7), red 32 gives 47 (47.8); mixed half and
// half with the input, 159, 79, 39.
TEST(HdrVulkanShaders, FirstVersionColourStep) {
  struct Row {
    cv::Vec4b in;
    int grey;
    float e, weight;
    cv::Vec4b want;
  } rows[] = {
      {{128, 64, 32, 77}, 100, 150, 1.0f, {191, 95, 47, 77}},
      {{128, 64, 32, 77}, 100, 150, 0.5f, {159, 79, 39, 77}},
      {{128, 64, 32, 9}, 100, 150, 0.0f, {128, 64, 32, 9}},
      {{250, 200, 30, 255}, 100, 200, 1.0f, {255, 255, 59, 255}},  // saturates before the mix
  };
  for (const cv::Size size : {cv::Size(1000, 562), cv::Size(37, 21)}) {
    rir::HdrVulkanProbe hdr;
    ASSERT_TRUE(hdr.setPixelFormat(rir::kPixelBGRA32).ok());
    ASSERT_TRUE(hdr.init(size.width, size.height).ok());
    for (const Row& r : rows) {
      const std::string what = std::to_string(size.width) + "x" + std::to_string(size.height) + " weight " +
                               std::to_string(r.weight);
      hdr.grayLevels_[0].setTo(r.grey);
      hdr.enhancedLum_.setTo(r.e);
      hdr.effectWeight_ = r.weight;
      cv::Mat out;
      ASSERT_TRUE(hdr.enhanceSync(uniformBgra(size.width, size.height, r.in[0], r.in[1], r.in[2], r.in[3]), out).ok());
      ASSERT_EQ(out.size(), size);
      expectUniform(out, r.want, what);
    }
  }
}

// The second version's colour step on package 0 with the given inputs.
cv::Mat enhanceV2(rir::HdrVulkanV2Probe& hdr, const cv::Mat& bgra, int grey, float e) {
  const auto& p = hdr.taskPackages_[0];
  cv::Mat g(hdr.smallHeight_, hdr.smallWidth_, CV_8UC1, cv::Scalar(grey));
  cv::Mat en(hdr.smallHeight_, hdr.smallWidth_, CV_32FC1, cv::Scalar(e));
  cv::Mat out(hdr.height_, hdr.width_, CV_8UC4);
  EXPECT_TRUE(p->srcTexture->Upload(bgra, false, false).ok());
  EXPECT_TRUE(p->grayTexture->Upload(g, false, false).ok());
  EXPECT_TRUE(p->enhanceTexture->Upload(en, false, false).ok());
  EXPECT_TRUE(p->enhanceCommands->Submit(true).ok());
  EXPECT_TRUE(p->hdrTexture->Download(out).ok());
  return out;
}

TEST(HdrVulkanShaders, SecondVersionColourStep) {
  struct Row {
    cv::Vec3b in;
    int grey;
    float e;
    cv::Vec3b want;
  } rows[] = {
      {{100, 80, 60}, 70, 140, {183, 146, 110}},     // spread held back on blue and red
      {{200, 100, 50}, 120, 200, {245, 122, 61}},
      {{250, 250, 250}, 100, 200, {255, 255, 255}},  // scaled back to 255
      {{245, 245, 245}, 245, 240, {243, 243, 243}},  // highlight roll-off
      {{120, 130, 140}, 150, 100, {80, 87, 94}},     // darkening
      {{40, 40, 40}, 40, 40, {40, 40, 40}},          // ratio 1
      {{0, 60, 255}, 60, 150, {0, 60, 255}},         // red 150 from the mean: gain 1 on all
  };
  for (const cv::Size size : {cv::Size(1000, 562), cv::Size(37, 21)}) {
    rir::HdrVulkanV2Probe hdr;
    ASSERT_TRUE(hdr.setPixelFormat(rir::kPixelBGRA32).ok());
    ASSERT_TRUE(hdr.init(size.width, size.height).ok());
    for (const Row& r : rows) {
      const cv::Mat out = enhanceV2(hdr, uniformBgra(size.width, size.height, r.in[0], r.in[1], r.in[2], 33),
                                    r.grey, r.e);
      expectUniform(out, {r.want[0], r.want[1], r.want[2], 33},
                    std::to_string(size.width) + " in " + std::to_string(r.in[0]) + "," + std::to_string(r.in[1]));
    }
  }
}

struct ReductionRow {
  cv::Vec3b in;
  int grey;
  float skin;  // first version with skin protection; < 0: not checked
};

const ReductionRow kReductionRows[] = {
    {{30, 60, 90}, 66, 0.0f},
    {{25, 30, 38}, 32, 0.72f},
    {{114, 114, 128}, 118, 0.50f},
    {{10, 200, 50}, 133, -1.0f},
};

// A shared step of each version on a uniform source of the given size.
TEST(HdrVulkanShaders, ReductionOfAUniformSource) {
  // 1000 x 562: work 480 x 270, neither a multiple of 16 (nor of 8 in
  // height); 320 x 240: the work size 480 x 360 is above the source, and
  // cells without a texel take the nearest one.
  for (const cv::Size size : {cv::Size(1000, 562), cv::Size(320, 240)}) {
    for (const ReductionRow& r : kReductionRows) {
      const std::string what = std::to_string(size.width) + " in " + std::to_string(r.in[0]);
      auto src = hdrvktest::sharedSource(uniformBgra(size.width, size.height, r.in[0], r.in[1], r.in[2]));
      auto dst = hdrvktest::sharedImage(size.width, size.height);
      ASSERT_TRUE(src && dst);
      {
        rir::HdrVulkanProbe v1;
        ASSERT_TRUE(v1.setPixelFormat(rir::kPixelBGRA32).ok());
        ASSERT_TRUE(v1.SetEnableSkin(true).ok());
        ASSERT_TRUE(v1.SetSharedResource({rir::GpuMem(src)}, rir::GpuMem(dst)).ok());
        ASSERT_TRUE(v1.init(0, 0).ok());
        EXPECT_EQ(v1.UpdateSharedResouce(false).code, -20);
        double lo = 0, hi = 0;
        cv::minMaxLoc(v1.grayLevels_[0], &lo, &hi);
        EXPECT_EQ(lo, r.grey) << what;
        EXPECT_EQ(hi, r.grey) << what;
        cv::minMaxLoc(v1.skinConf_, &lo, &hi);
        EXPECT_NEAR(lo, std::max(r.skin, 0.0f), r.skin < 0 ? 1.0 : 0.01) << what;
        EXPECT_NEAR(hi, std::max(r.skin, 0.0f), r.skin < 0 ? 1.0 : 0.01) << what;
      }
      {
        rir::HdrVulkanV2Probe v2;
        ASSERT_TRUE(v2.setPixelFormat(rir::kPixelBGRA32).ok());
        ASSERT_TRUE(v2.SetSharedResource({rir::GpuMem(src)}, rir::GpuMem(dst)).ok());
        ASSERT_TRUE(v2.init(0, 0).ok());
        EXPECT_EQ(v2.UpdateSharedResouce(false).code, -20);
        double lo = 0, hi = 0;
        cv::minMaxLoc(v2.grayLevels_[0], &lo, &hi);
        EXPECT_EQ(lo, r.grey) << what;
        EXPECT_EQ(hi, r.grey) << what;
      }
    }
  }
}

}  // namespace
