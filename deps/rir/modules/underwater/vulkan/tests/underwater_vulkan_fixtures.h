// Pictures, caller textures and the scalar rule of the correction pass for
// the Vulkan tests, made here.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "rir/underwater_correction_vulkan.h"
#include "rir/vulkan_command_buffer.h"
#include "rir/vulkan_device.h"
#include "rir/vulkan_layout_transition.h"
#include "rir/vulkan_texture.h"

namespace uwvktest {

// A bluish-green underwater scene: smooth gradients, shapes and noise.
inline cv::Mat Scene(int cols, int rows, int seed = 3) {
  // Blue runs from 90 to at most 209, green from 70 to at most 179 and red from 15 to at most 74,
  // so red is the weak channel as under water.
  cv::Mat m(rows, cols, CV_8UC3);
  for (int y = 0; y < rows; y++) {
    for (int x = 0; x < cols; x++) {
      m.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uint8_t>(90 + x * 120 / cols), static_cast<uint8_t>(70 + y * 110 / rows),
                                        static_cast<uint8_t>(15 + (x + y) * 60 / (cols + rows)));
    }
  }
  // The lower bound of 1 keeps the radius positive for pictures with fewer than 4 rows.
  cv::circle(m, {cols / 3, rows / 2}, std::max(1, rows / 4), cv::Scalar(120, 150, 90), -1);
  cv::rectangle(m, {cols / 2, rows / 5}, {cols * 4 / 5, rows / 2}, cv::Scalar(230, 220, 110), -1);
  cv::Mat noise(m.size(), CV_8UC3);
  // A fixed seed makes the picture repeatable: equal sizes and seeds give equal bytes. The upper
  // bound is exclusive, so the noise adds 0 to 13.
  cv::RNG rng(seed);
  rng.fill(noise, cv::RNG::UNIFORM, 0, 14);
  cv::add(m, noise, m);
  return m;
}

inline cv::Mat InFormat(const cv::Mat& bgr, int format) {
  cv::Mat out;
  if (format == rir::kPixelBGRA32) {
    cv::cvtColor(bgr, out, cv::COLOR_BGR2BGRA);
  } else if (format == rir::kPixelYUV420) {
    // I420 needs even dimensions and gives a one-channel matrix with half as many rows again: 64 x
    // 36 becomes 64 wide and 54 high.
    cv::cvtColor(bgr, out, cv::COLOR_BGR2YUV_I420);
  } else {
    out = bgr.clone();
  }
  return out;
}

// The correction pass per pixel, in floats as the shader has it.
inline cv::Vec4f CorrectPixel(const rir::Param& p, cv::Vec4f o, float m) {
  // Follows the shader step by step, so a change to the formula there has to be repeated here.
  // Lanes are blue, green, red, alpha in 0..1, and m is the ratio map's weight.
  cv::Vec4f v;
  for (int c = 0; c < 4; c++) v[c] = std::pow(o[c], 2.2f);
  if (p.diff[0] > 0 && p.diff[2] >= 0) {
    v[2] += p.diff[0] * (1.5f - v[2]) * v[1];
    v[0] += p.diff[2] * (1.0f - v[0]) * v[1];
  } else if (p.diff[0] > 0 && p.diff[2] < 0) {
    v[2] += p.diff[1] * (1.5f - v[2]) * v[1];
    // Green changes last because the red line above still needs its old value. diff[2] is negative
    // here, so green rises: with -0.2 and green 0.5 it becomes 0.5 + 0.2 * 0.5 * 0.5 = 0.55.
    v[1] -= p.diff[2] * (1.0f - v[1]) * v[1];
  }
  for (int c = 0; c < 3; c++) v[c] /= p.wb_ratio[c];
  // The clamp comes first, since a negative base with a fractional exponent gives NaN. Alpha takes
  // this step too, though it skips the white balance and the stretch.
  for (int c = 0; c < 4; c++) v[c] = std::pow(std::clamp(v[c], 0.0f, 1.0f), 0.4545454545454545f);
  // p.min is the block's low vector in the shader. With min 20, scale 1.5 and info[0] 0, level 120
  // becomes (120 - 20) * 1.5 + 0.5 = 150.5, over 255.
  for (int c = 0; c < 3; c++) v[c] = (v[c] - p.min[c] / 255.0f) * p.scale[c] + (p.info[0] + 0.5f) / 255.0f;
  for (int c = 0; c < 4; c++) v[c] = std::clamp(v[c], 0.0f, p.info[1] / 255.0f);
  cv::Vec4f r;
  for (int c = 0; c < 4; c++) r[c] = m * v[c] + (1.0f - m) * o[c];
  return r;
}

// The pass over a BGRA frame with a ratio map of the analysis size. Where
// a pixel centre falls within 1 % of a texel border of the ratio map, the
// GPU's nearest texel may be either one: refs receives the four results of
// the texel choices per axis (all equal away from the borders).
inline void CorrectFrame(const rir::Param& p, const cv::Mat& bgra, const cv::Mat& ratio, std::vector<cv::Mat>& refs) {
  refs.assign(4, cv::Mat());
  for (cv::Mat& r : refs) r.create(bgra.size(), CV_8UC4);
  const auto texel = [](int x, int n, int m, int t[2]) {
    // The pixel centre in units of ratio texels. Pixel 1 of 9 over 6 texels gives 1.5 / 9 * 6 =
    // 1.0, right on a border, so texels 0 and 1 are both admitted.
    const double u = (x + 0.5) / n * m;
    t[0] = t[1] = std::min(m - 1, static_cast<int>(std::floor(u)));
    if (u - std::floor(u) < 0.01 && t[0] > 0) t[1] = t[0] - 1;
    else if (std::ceil(u) - u < 0.01) t[1] = std::min(m - 1, t[0] + 1);
  };
  for (int y = 0; y < bgra.rows; y++) {
    int ty[2];
    texel(y, bgra.rows, ratio.rows, ty);
    for (int x = 0; x < bgra.cols; x++) {
      int tx[2];
      texel(x, bgra.cols, ratio.cols, tx);
      const cv::Vec4b s = bgra.at<cv::Vec4b>(y, x);
      const cv::Vec4f o(s[0] / 255.0f, s[1] / 255.0f, s[2] / 255.0f, s[3] / 255.0f);
      for (int k = 0; k < 4; k++) {
        // k counts the choices: k / 2 selects the row candidate and k % 2 the column candidate.
        const cv::Vec4f r = CorrectPixel(p, o, ratio.at<float>(ty[k / 2], tx[k % 2]));
        for (int c = 0; c < 4; c++) {
          // Stands for the shader's 8-bit store: clamp, scale, round to nearest. 0.5 becomes 127.5
          // and is stored as 128.
          refs[k].at<cv::Vec4b>(y, x)[c] = cv::saturate_cast<uint8_t>(std::lround(std::clamp(r[c], 0.0f, 1.0f) * 255.0f));
        }
      }
    }
  }
}

// The largest difference of got where each pixel may match any reference.
inline double WorstOfAny(const cv::Mat& got, const std::vector<cv::Mat>& refs) {
  cv::Mat d;
  for (const cv::Mat& r : refs) {
    cv::Mat e;
    cv::absdiff(got, r, e);
    // The minimum is taken per channel: differences of 9, 2, 7 and 8 for one byte count as 2. The
    // reshape below lays the channels side by side so that one maximum covers them all.
    d = d.empty() ? e : cv::min(d, e);
  }
  double worst = 0;
  cv::minMaxLoc(d.reshape(1), nullptr, &worst);
  return worst;
}

using TexturePtr = std::shared_ptr<rir::VulkanTexture>;

inline void Once(const std::shared_ptr<rir::VulkanDevice>& device, const std::function<void(VkCommandBuffer)>& rec) {
  rir::VulkanCommandBuffer cmd(device);
  // A failed ASSERT leaves this helper alone, not the test that called it; the test is marked as
  // failed but runs on.
  ASSERT_TRUE(cmd.Begin().ok());
  rec(cmd.command_buffer);
  ASSERT_EQ(cmd.End(), VK_SUCCESS);
  ASSERT_TRUE(cmd.Submit(true).ok());
}

// A caller's input texture (sampled, a copy source) holding BGRA bytes, in GENERAL.
inline TexturePtr InputTexture(const std::shared_ptr<rir::VulkanDevice>& device, int cols, int rows) {
  // Returns the texture without any picture in it, or null if it cannot be created, so the test
  // has to check the pointer and upload its own pixels.
  auto t = std::make_shared<rir::VulkanTexture>(device);
  if (!t->CreateTexture2D(VK_FORMAT_R8G8B8A8_UNORM, cols, rows, VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
                          VK_IMAGE_TILING_LINEAR, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, VK_IMAGE_LAYOUT_PREINITIALIZED,
                          VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE)
           .ok()) {
    return nullptr;
  }
  t->descriptor_image_info.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
  Once(device, [&](VkCommandBuffer c) {
    rir::VulkanImageLayoutTransition{VK_IMAGE_LAYOUT_PREINITIALIZED, VK_IMAGE_LAYOUT_GENERAL, VK_ACCESS_HOST_WRITE_BIT,
                                     VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_HOST_BIT,
                                     VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT}
        .Record(c, t->image);
  });
  return t;
}

// A caller's output texture (storage, read back through a staging buffer), in GENERAL.
inline TexturePtr OutputTexture(const std::shared_ptr<rir::VulkanDevice>& device, int cols, int rows) {
  auto t = std::make_shared<rir::VulkanTexture>(device);
  if (!t->CreateTexture2D(VK_FORMAT_R8G8B8A8_UNORM, cols, rows, VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
                          VK_IMAGE_TILING_OPTIMAL, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                          VK_DESCRIPTOR_TYPE_STORAGE_IMAGE)
           .ok()) {
    return nullptr;
  }
  t->CreateStageBuffer(VK_IMAGE_LAYOUT_GENERAL);
  Once(device, [&](VkCommandBuffer c) {
    // Starting from UNDEFINED lets the driver drop the old contents, which is fine for an image
    // that the pass overwrites. With no earlier access to wait for, the source access is 0.
    rir::VulkanImageLayoutTransition{VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_GENERAL, 0,
                                     VK_ACCESS_SHADER_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                                     VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT}
        .Record(c, t->image);
  });
  return t;
}

inline cv::Mat ReadTexture(const std::shared_ptr<rir::VulkanDevice>& device, const TexturePtr& t) {
  // Once waits for the copy, so the staging buffer is complete before Download reads it. The
  // barrier puts the image back in GENERAL, so the texture can serve as output again.
  Once(device, [&](VkCommandBuffer c) {
    t->CopyToStageBuffer(c);
    rir::VulkanImageLayoutTransition{VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_GENERAL,
                                     VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_SHADER_WRITE_BIT,
                                     VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT}
        .Record(c, t->image);
  });
  cv::Mat m(static_cast<int>(t->Height()), static_cast<int>(t->Width()), CV_8UC4);
  EXPECT_TRUE(t->Download(m).ok());
  return m;
}

}  // namespace uwvktest
