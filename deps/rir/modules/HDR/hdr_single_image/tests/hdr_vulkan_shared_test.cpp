// Both Vulkan back ends on shared images the test makes: which source each
// step reads, the GPU reduction against the CPU's, what a new image records
// again, the image cache, and the result in the destination.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "hdr_test_access.h"
#include "hdr_vulkan_fixtures.h"
#include "hdr_vulkan_shared_images.h"
#include "hdr_vulkan_test_access.h"

namespace {

using hdrvktest::uniformBgra;
using rir::GpuMem;

// The one grey value of a picture whose pixels all agree, or -1 when they differ. No expected
// value in these tests is negative, so a picture mixing two sources fails the comparison instead
// of passing on its minimum.
int uniformGrey(const cv::Mat& g) {
  double lo = 0, hi = 0;
  cv::minMaxLoc(g, &lo, &hi);
  return lo == hi ? static_cast<int>(lo) : -1;
}

// Two sources told apart by grey alone, and a destination. With the usual weights a gives 0.114 *
// 30 + 0.587 * 60 + 0.299 * 90 = 65.55, so 66, and b gives 133.49, so 133. A member is null when
// its image could not be made, which is why tests assert all three before wrapping them in GpuMem.
struct Images {
  std::shared_ptr<rir::VulkanTexture> a, b, dst;
  Images(int cols, int rows)
      : a(hdrvktest::sharedSource(uniformBgra(cols, rows, 30, 60, 90))),     // grey 66
        b(hdrvktest::sharedSource(uniformBgra(cols, rows, 10, 200, 50))),    // grey 133
        dst(hdrvktest::sharedImage(cols, rows)) {}
};

TEST(HdrVulkanShared, StepsReadTheSourcesInTurn) {
  const int cols = 200, rows = 120;
  Images im(cols, rows);
  ASSERT_TRUE(im.a && im.b && im.dst);
  const GpuMem A(im.a), B(im.b), D(im.dst);
  for (int version = 1; version <= 2; version++) {
    for (const std::vector<GpuMem>& sources : {std::vector<GpuMem>{A}, std::vector<GpuMem>{A, B}}) {
      const std::string what = "V" + std::to_string(version) + " sources " + std::to_string(sources.size());
      SCOPED_TRACE(what);
      // With two sources the second step reads B, grey 133; with one it reads A again, grey 66.
      const int second = sources.size() == 2 ? 133 : 66;
      // Generic, because the two probes are unrelated types here. The grey is read after the call,
      // so it shows which source that very step reduced, even when the step answers -20 because no
      // earlier frame is ready to deliver.
      auto step = [&](auto& hdr, int code, int grey) {
        EXPECT_EQ(hdr.UpdateSharedResouce(false).code, code);
        EXPECT_EQ(uniformGrey(hdr.grayLevels_[0]), grey);
      };
      if (version == 1) {
        rir::HdrVulkanProbe hdr;
        ASSERT_TRUE(hdr.setPixelFormat(rir::kPixelBGRA32).ok());
        ASSERT_TRUE(hdr.SetSharedResource(sources, D).ok());
        // The 0 x 0 size is accepted because the shared images, set beforehand, supply it; the
        // width check below confirms that.
        ASSERT_TRUE(hdr.init(0, 0).ok());
        EXPECT_EQ(hdr.width_, cols);
        step(hdr, -20, 66);
        step(hdr, 0, second);
        step(hdr, 0, 66);
        EXPECT_TRUE(hdr.UpdateSharedResouce(true).ok());
        // The first version's stream is over after the flush: an ordinary step is refused as well,
        // not only a second flush.
        EXPECT_EQ(hdr.UpdateSharedResouce(false).code, -21);
      } else {
        rir::HdrVulkanV2Probe hdr;
        ASSERT_TRUE(hdr.setPixelFormat(rir::kPixelBGRA32).ok());
        ASSERT_TRUE(hdr.SetSharedResource(sources, D).ok());
        ASSERT_TRUE(hdr.init(0, 0).ok());
        step(hdr, -20, 66);
        EXPECT_EQ(hdr.pendingPackage_, hdr.taskPackages_[0]);
        step(hdr, 0, second);
        step(hdr, 0, 66);
        EXPECT_TRUE(hdr.UpdateSharedResouce(true).ok());
        // The first flush delivered the pending frame, so a second one has nothing left and
        // answers -21.
        EXPECT_EQ(hdr.UpdateSharedResouce(true).code, -21);
        // After the flush a new stream starts at package 0 and source 0.
        step(hdr, -20, 66);
        // Three steps came before the flush. Had the alternation simply gone on, the fourth would
        // have read source 1 (grey 133 with two sources) and used package 1, so 66 and package 0
        // show that both were reset.
        EXPECT_EQ(hdr.pendingPackage_, hdr.taskPackages_[0]);
        step(hdr, 0, second);
      }
    }
  }
}

TEST(HdrVulkanShared, ReductionAgainstTheCpu) {
  // Integer cell sizes (1920 / 480), where cv::INTER_AREA takes the same
  // cell means; the CPU rounds them to 8 bits before its grey and skin
  // confidence, the GPU does not.
  const int cols = 1920, rows = 1080;
  cv::Mat bgra;
  // The patch spans 601 x 401 pixels, about 11.6 % of the picture, so a confidence of 1 there
  // would alone give a mean near 0.116. The check for more than 0.05 further down relies on it:
  // without the patch two nearly empty maps could agree and prove nothing.
  cv::cvtColor(hdrvktest::texturedPicture(cols, rows), bgra, cv::COLOR_BGR2BGRA);
  // A patch of skin-like colour, so that the confidence is not all zero.
  cv::rectangle(bgra, {100, 100}, {700, 500}, cv::Scalar(120, 140, 200, 255), -1);
  auto src = hdrvktest::sharedSource(bgra);
  auto dst = hdrvktest::sharedImage(cols, rows);
  ASSERT_TRUE(src && dst);
  rir::HdrCpuProbe cpu(1);
  ASSERT_TRUE(cpu.setPixelFormat(rir::kPixelBGRA32).ok());
  ASSERT_TRUE(cpu.SetEnableSkin(true).ok());
  ASSERT_TRUE(cpu.init(cols, rows).ok());
  cv::Mat cpuBgra;
  // Only the reduced grey and the skin confidence left in the probe are compared; cpuBgra just
  // receives the output the call demands.
  cpu.toBgraAndGray(bgra, cpu.grayLevels_[0], cpuBgra);
  for (int version = 1; version <= 2; version++) {
    SCOPED_TRACE(version);
    cv::Mat grey;
    cv::Mat skin;
    if (version == 1) {
      rir::HdrVulkanProbe hdr;
      ASSERT_TRUE(hdr.setPixelFormat(rir::kPixelBGRA32).ok());
      ASSERT_TRUE(hdr.SetEnableSkin(true).ok());
      ASSERT_TRUE(hdr.SetSharedResource({GpuMem(src)}, GpuMem(dst)).ok());
      ASSERT_TRUE(hdr.init(0, 0).ok());
      EXPECT_EQ(hdr.UpdateSharedResouce(false).code, -20);
      // The probe is destroyed at the end of this branch, so the comparisons after it need copies
      // that do not depend on its memory.
      grey = hdr.grayLevels_[0].clone();
      skin = hdr.skinConf_.clone();
    } else {
      rir::HdrVulkanV2Probe hdr;
      ASSERT_TRUE(hdr.setPixelFormat(rir::kPixelBGRA32).ok());
      ASSERT_TRUE(hdr.SetSharedResource({GpuMem(src)}, GpuMem(dst)).ok());
      ASSERT_TRUE(hdr.init(0, 0).ok());
      EXPECT_EQ(hdr.UpdateSharedResouce(false).code, -20);
      grey = hdr.grayLevels_[0].clone();
    }
    ASSERT_EQ(grey.size(), cpu.grayLevels_[0].size());
    EXPECT_LE(cv::norm(grey, cpu.grayLevels_[0], cv::NORM_INF), 1.0);
    // Only the first version's branch fills skin; for the second it stays empty and the comparison
    // is left out.
    if (!skin.empty()) {
      EXPECT_GT(cv::mean(cpu.skinConf_)[0], 0.05);
      cv::Mat diff;
      cv::absdiff(skin, cpu.skinConf_, diff);
      EXPECT_LT(cv::mean(diff)[0], 0.01);
    }
  }
}

TEST(HdrVulkanShared, TheResultReachesTheDestinationOneStepLater) {
  const int cols = 960, rows = 540;
  cv::Mat bgra;
  cv::cvtColor(hdrvktest::texturedPicture(cols, rows), bgra, cv::COLOR_BGR2BGRA);
  auto src = hdrvktest::sharedSource(bgra);
  auto dst = hdrvktest::sharedImage(cols, rows);
  ASSERT_TRUE(src && dst);
  // What the destination holds before either version runs. It is uploaded again at the start of
  // each round, because otherwise the first version's result would still be there and the check
  // that the first step writes nothing would compare against the wrong picture.
  const cv::Mat blank = hdrvktest::readShared(dst);
  for (int version = 1; version <= 2; version++) {
    SCOPED_TRACE(version);
    std::unique_ptr<rir::singleImageHdrBase> shared, buffer;
    if (version == 1) {
      shared = std::make_unique<rir::singleImageHdrVulkan>();
      buffer = std::make_unique<rir::singleImageHdrVulkan>();
    } else {
      shared = std::make_unique<rir::SingleImageHdrVulkanV2>();
      buffer = std::make_unique<rir::SingleImageHdrVulkanV2>();
    }
    ASSERT_TRUE(dst->Upload(blank, false, false).ok());
    ASSERT_TRUE(shared->setPixelFormat(rir::kPixelBGRA32).ok());
    ASSERT_TRUE(shared->SetSharedResource({GpuMem(src)}, GpuMem(dst)).ok());
    ASSERT_TRUE(shared->init(0, 0).ok());
    EXPECT_EQ(shared->UpdateSharedResouce(false).code, -20);
    EXPECT_EQ(cv::norm(hdrvktest::readShared(dst), blank, cv::NORM_INF), 0.0) << "nothing written yet";
    // The flush finishes the only frame, so the destination can be read straight afterwards
    // without feeding another step.
    ASSERT_TRUE(shared->UpdateSharedResouce(true).ok());
    const cv::Mat got = hdrvktest::readShared(dst);
    ASSERT_TRUE(buffer->setPixelFormat(rir::kPixelBGRA32).ok());
    ASSERT_TRUE(buffer->init(cols, rows).ok());
    cv::Mat want;
    ASSERT_TRUE(buffer->hdrImage(bgra, want).ok());
    // The same colour step; only the grey comes from the GPU's cell means
    // (2 x 2 here, as cv::INTER_AREA takes them, but not rounded to 8 bits
    // before the grey) instead of the CPU's. The first version's gain
    // divides by the grey and magnifies that difference in the shadows.
    const hdrvktest::Difference d = hdrvktest::compare(got, want, 3);
    std::printf("V%d shared against buffer: max %.0f, mean |d| %.3f\n", version, d.maxAbs, d.meanAbs);
    EXPECT_LE(d.maxAbs, version == 1 ? 8.0 : 4.0);
    EXPECT_LT(d.meanAbs, version == 1 ? 0.5 : 0.3);
  }
}

TEST(HdrVulkanShared, ANewImageRecordsOnlyWhatUsesIt) {
  const int cols = 96, rows = 64;
  Images im(cols, rows);
  auto dst2 = hdrvktest::sharedImage(cols, rows);
  ASSERT_TRUE(im.a && im.b && im.dst && dst2);
  const GpuMem A(im.a), B(im.b), D(im.dst), D2(dst2);
  // The texture bound at slot 3, where the enhancement pipelines hold the destination. Without
  // such a slot the result is null, which cannot equal dst2 since that was asserted non-null.
  auto binding3 = [](const rir::VulkanComputePipeline& p) {
    for (const auto& b : p.bindings()) {
      if (b.slot == 3) return b.texture;
    }
    return std::shared_ptr<rir::VulkanTexture>();
  };
  {
    rir::HdrVulkanProbe hdr;
    ASSERT_TRUE(hdr.setPixelFormat(rir::kPixelBGRA32).ok());
    ASSERT_TRUE(hdr.SetSharedResource({A, B}, D).ok());
    ASSERT_TRUE(hdr.init(0, 0).ok());
    // Copies taken before any change, so that the comparisons below show which command buffers
    // were replaced and which were kept.
    const auto gray = hdr.grayCommands_, enh = hdr.hdrCommands_;
    const auto pipelines = hdr.hdrPipelines_;
    // Setting the very same images again must record nothing.
    ASSERT_TRUE(hdr.SetSharedResource({A, B}, D).ok());
    EXPECT_EQ(hdr.grayCommands_, gray);
    EXPECT_EQ(hdr.hdrCommands_, enh);
    // Only the destination changes: the grey commands and the pipeline objects stay, but each
    // pipeline is bound to dst2 and the commands using it are recorded anew.
    ASSERT_TRUE(hdr.SetSharedResource({A, B}, D2).ok());
    EXPECT_EQ(hdr.grayCommands_, gray);
    EXPECT_EQ(hdr.hdrPipelines_, pipelines);
    for (int k = 0; k < 2; k++) {
      EXPECT_NE(hdr.hdrCommands_[k], enh[k]);
      EXPECT_EQ(binding3(*hdr.hdrPipelines_[k]), dst2);
    }
    // Fewer sources: both slots now copy the first.
    const auto enh2 = hdr.hdrCommands_;
    // Slot 1 copied B until now, so its grey commands have to change, while the enhancement keeps
    // its commands because the destination is still D2. The second step below would show grey 133
    // if the old recording were still in use.
    ASSERT_TRUE(hdr.SetSharedResource({A}, D2).ok());
    EXPECT_NE(hdr.grayCommands_[1], gray[1]);
    EXPECT_EQ(hdr.hdrCommands_, enh2);
    EXPECT_EQ(hdr.UpdateSharedResouce(false).code, -20);
    EXPECT_EQ(hdr.UpdateSharedResouce(false).code, 0);
    EXPECT_EQ(uniformGrey(hdr.grayLevels_[0]), 66);
    // The result went to the new destination.
    const cv::Mat out = hdrvktest::readShared(dst2);
    EXPECT_GT(cv::norm(out, cv::NORM_INF), 0.0);
  }
  {
    rir::HdrVulkanV2Probe hdr;
    ASSERT_TRUE(hdr.setPixelFormat(rir::kPixelBGRA32).ok());
    ASSERT_TRUE(hdr.SetSharedResource({A}, D).ok());
    ASSERT_TRUE(hdr.init(0, 0).ok());
    // These shared pointers also keep the old command buffers alive, so a newly recorded one
    // cannot reuse an old address and look unchanged.
    std::vector<std::shared_ptr<rir::VulkanCommandBuffer>> convert, enhance;
    for (const auto& p : hdr.taskPackages_) {
      convert.push_back(p->convertCommands);
      enhance.push_back(p->enhanceCommands);
    }
    ASSERT_TRUE(hdr.SetSharedResource({A}, D2).ok());
    for (size_t k = 0; k < 2; k++) {
      const auto& p = hdr.taskPackages_[k];
      EXPECT_EQ(p->convertCommands, convert[k]);
      EXPECT_NE(p->enhanceCommands, enhance[k]);
      EXPECT_EQ(binding3(*p->enhancePipeline), dst2);
      // The new commands become the reference for the next change, in which they must survive.
      enhance[k] = p->enhanceCommands;
    }
    // The opposite case: a new source renews only the conversion commands of both packages and
    // leaves the enhancement alone.
    ASSERT_TRUE(hdr.SetSharedResource({B}, D2).ok());
    for (size_t k = 0; k < 2; k++) {
      const auto& p = hdr.taskPackages_[k];
      EXPECT_NE(p->convertCommands, convert[k]);
      EXPECT_EQ(p->enhanceCommands, enhance[k]);
    }
    EXPECT_EQ(hdr.UpdateSharedResouce(false).code, -20);
    EXPECT_EQ(uniformGrey(hdr.grayLevels_[0]), 133);
  }
}

TEST(HdrVulkanShared, TheImageCacheIsEmptiedBeyondEight) {
  const int cols = 32, rows = 32;
  auto src = hdrvktest::sharedSource(uniformBgra(cols, rows, 30, 60, 90));
  ASSERT_TRUE(src);
  std::vector<std::shared_ptr<rir::VulkanTexture>> dsts;
  for (int i = 0; i < 10; i++) dsts.push_back(hdrvktest::sharedImage(cols, rows));
  rir::HdrVulkanProbe v1;
  rir::HdrVulkanV2Probe v2;
  std::vector<size_t> sizes1, sizes2;
  // No init is needed to fill the cache. dsts holds all ten images throughout, so every call
  // brings a destination not seen before, while the source is shared. The eighth call leaves nine
  // entries; the ninth finds more than eight, clears them and adds its own two.
  for (const auto& d : dsts) {
    ASSERT_TRUE(d);
    ASSERT_TRUE(v1.SetSharedResource({GpuMem(src)}, GpuMem(d)).ok());
    ASSERT_TRUE(v2.SetSharedResource({GpuMem(src)}, GpuMem(d)).ok());
    sizes1.push_back(v1.sharedTextureCache_.size());
    sizes2.push_back(v2.sharedTextureCache_.size());
  }
  // The source and each new destination; the call that finds nine entries
  // starts from an empty cache.
  const std::vector<size_t> want = {2, 3, 4, 5, 6, 7, 8, 9, 2, 3};
  EXPECT_EQ(sizes1, want);
  EXPECT_EQ(sizes2, want);
}

}  // namespace
