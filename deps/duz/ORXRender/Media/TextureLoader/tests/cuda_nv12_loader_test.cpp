// The CUDA NV12 loader on a CUDA device: an NV12 frame uploaded into a CUDA
// frames pool is copied device to device into the textures, which then hold
// the planes byte for byte. Skipped (with a message) without a device.
#include <gtest/gtest.h>

#include "Gfx/GLFunctions.h"
#include "Media/TextureLoader/CudaNV12TextureLoader.h"
#include "av_toolbox/frame_util.h"
#include "gl_program_fixture.h"
#include "rir/gpu_availability.h"
#include "texture_kit.h"

extern "C" {
#include <libavutil/hwcontext.h>
}

namespace orxrender_test {
namespace {

using namespace orxrender;

class CudaNv12Loader : public GLProgramTest {};

TEST_F(CudaNv12Loader, DeviceFrameArrivesByteForByte) {
  if (!rir::IsCudaAvailable()) GTEST_SKIP() << "no CUDA device on this machine: the CUDA loader is not run";
  CudaNV12TextureLoader loader(ctx, false);
  if (!CudaNV12TextureLoader::Libraries().Loaded()) GTEST_SKIP() << "the CUDA driver or runtime did not load";
  const int w = 96, h = 64;
  const auto host = TestsrcFrame("nv12", w, h);
  ASSERT_TRUE(host);
  AVBufferRef* device = nullptr;
  ASSERT_GE(av_hwdevice_ctx_create(&device, AV_HWDEVICE_TYPE_CUDA, nullptr, nullptr, 0), 0);
  AVBufferRef* framesRef = av_hwframe_ctx_alloc(device);
  auto* frames = reinterpret_cast<AVHWFramesContext*>(framesRef->data);
  frames->format = AV_PIX_FMT_CUDA;
  frames->sw_format = AV_PIX_FMT_NV12;
  frames->width = w;
  frames->height = h;
  ASSERT_GE(av_hwframe_ctx_init(framesRef), 0);
  std::shared_ptr<AVFrame> frame = cor::NewHWFrame(framesRef);
  ASSERT_TRUE(frame);
  ASSERT_GE(av_hwframe_transfer_data(frame.get(), host.get(), 0), 0);
  const auto sample = SampleOf(frame);
  ASSERT_TRUE(loader.CanLoad(sample));
  const auto tf = loader.CreateTextureFrame(sample);
  ASSERT_TRUE(tf);
  EXPECT_EQ(tf->GetColorFormat(), NV12_VIDEO);
  ASSERT_TRUE(loader.LoadFrame(sample, tf));
  EXPECT_EQ(tf->GetSample(), sample);
  EXPECT_TRUE(ReadTexture(tf->GetTextures()[0]->GetId(), GL_TEXTURE_2D, w, h, GL_RED, GL_UNSIGNED_BYTE, 1) ==
              PackedPlane(host.get(), 0, w, h));
  EXPECT_TRUE(ReadTexture(tf->GetTextures()[1]->GetId(), GL_TEXTURE_2D, w / 2, h / 2, GL_RG, GL_UNSIGNED_BYTE, 2) ==
              PackedPlane(host.get(), 1, w, h / 2));
  av_buffer_unref(&framesRef);
  av_buffer_unref(&device);
}

}  // namespace
}  // namespace orxrender_test
