// The CPU/GPU image buffers on real GL: a pass copied in and downloaded,
// bytes uploaded and sampled back, the kinds without an implementation.
#include <gtest/gtest.h>

#include <algorithm>

#include "Algo/AccelerationBuffer.h"
#include "Filters/FilterObject/LookFilters.h"
#include "Source/tests/log_lines.h"
#include "filter_test_kit.h"

namespace orxrender_test {
namespace {

using namespace orxrender;

constexpr int kW = 48;
constexpr int kH = 32;

using AccelerationBufferTest = FilterTest;

// The picture goes from one pass into the buffer, down to the CPU, and from the buffer into a
// second pass, so both copy directions are compared with the same source.
TEST_F(AccelerationBufferTest, APassCopiedInDownloadsEqualToThePass) {
  const cv::Mat picture = RampAndNoise(kW, kH, 1);
  const Target target = PictureTarget(picture);

  auto buffer = std::make_shared<AccelerationBuffer>(kW, kH, BufferUsage::CPU_READ_GPU, 13);
  EXPECT_FALSE(buffer->GetOryolID().IsValid()) << "no texture before Init";
  ASSERT_TRUE(buffer->Init(ctx));
  ASSERT_TRUE(buffer->Init(ctx)) << "a second Init changes nothing";
  EXPECT_EQ(buffer->GetWidth(), kW);
  EXPECT_EQ(buffer->GetHeight(), kH);
  EXPECT_GT(buffer->GetGLID(), 0u);
  EXPECT_TRUE(buffer->GetPassID().IsValid());
  EXPECT_EQ(buffer->GetFormat(), 13);
  // The first id stays default-constructed; both copies here work from the pass in the second
  // argument.
  Oryol::Id unused, source = target.pass;
  ASSERT_TRUE(buffer->CopyFromGPU(unused, source, true));
  // A Mat that allocates its own memory has no gaps between rows, so it holds exactly the 48 x 32
  // x 4 = 6144 bytes asked for.
  cv::Mat down(kH, kW, CV_8UC4);
  ASSERT_TRUE(buffer->DownloadData(down.data, kW * kH * 4));
  EXPECT_EQ(MaxLevelDifference(down, picture, true), 0.0);
  // And back into another pass.
  const Target other = MakeTarget(kW, kH);
  Oryol::Id back = other.pass;
  ASSERT_TRUE(buffer->CopyToGPU(unused, back, false));
  EXPECT_EQ(MaxLevelDifference(ReadTarget(gfx, other), picture, true), 0.0);
}

// A write buffer has no pass to read back from, so the upload is checked by drawing its texture
// into a target and reading that.
TEST_F(AccelerationBufferTest, UploadedBytesSampleBackEqual) {
  const cv::Mat picture = RampAndNoise(kW, kH, 2);
  auto buffer = std::make_shared<AccelerationBuffer>(kW, kH, BufferUsage::CPU_WRITE_GPU, 13,
                                                     AccelerationBuffer::Type::OPENGL);
  ASSERT_TRUE(buffer->Init(ctx));
  EXPECT_FALSE(buffer->GetPassID().IsValid()) << "a write buffer has no pass";
  ASSERT_TRUE(buffer->UploadData(picture.data, kW * kH * 4));
  const Target target = MakeTarget(kW, kH);
  Oryol::PooledPass pass = PassOf(target);
  OriginFilter copy;
  copy.SetAppContext(ctx);
  copy.SetInputTexture(buffer->GetOryolID());
  // The viewport has the size of the texture, one texel per pixel. Scaling could blend neighbours
  // and break the exact comparison.
  copy.Render({0, 0, float(kW), float(kH)}, {&pass});
  EXPECT_EQ(MaxLevelDifference(ReadTarget(gfx, target), picture, true), 0.0);
}

TEST_F(AccelerationBufferTest, KindsWithoutImplementationFail) {
  // 4 x 1 x 4 = 16 bytes, the right size for these buffers, so a refusal cannot be put down to the
  // size.
  uint8_t bytes[16] = {};
  Oryol::Id a, b;
  // Init is left out on purpose: for type 0 it would stop the process, as the death test below
  // expects.
  for (int type : {0, 4}) {
    AccelerationBuffer none(4, 1, BufferUsage::CPU_READ_GPU, 13, AccelerationBuffer::Type(type));
    EXPECT_FALSE(none.CopyFromGPU(a, b, false));
    EXPECT_FALSE(none.CopyToGPU(a, b, false));
    EXPECT_FALSE(none.DownloadData(bytes, 16));
    EXPECT_FALSE(none.UploadData(bytes, 16));
  }
  AccelerationBuffer apple(4, 1, BufferUsage::CPU_READ_GPU, 13, AccelerationBuffer::Type::CVPIXELBUFFER);
  // Collects the log from here on; this kind must fail with exactly one error line.
  LogLines log;
  EXPECT_FALSE(apple.Init(ctx));
  EXPECT_EQ(log.Take(), std::vector<std::string>{"E No Implementation."});
  AccelerationBuffer android(4, 1, BufferUsage::CPU_READ_GPU, 13, AccelerationBuffer::Type::AHARDWAREBUFFER);
  // The other platform kind must fail as well, but without logging anything.
  LogLines quiet;
  EXPECT_FALSE(android.Init(ctx));
  EXPECT_FALSE(android.DownloadData(bytes, 16));
  EXPECT_TRUE(quiet.Take().empty());
  // A buffer never initialised frees nothing when it goes.
  { AccelerationBuffer unused(4, 1, BufferUsage::CPU_READ_GPU, 13); }
}

TEST(AccelerationBufferDeathTest, MisuseStopsWithItsCheck) {
  // This style starts the test binary afresh for the child instead of relying on a bare fork,
  // which is unreliable once other threads run.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  // The expected text is a regular expression, so the pipes of || are escaped. The null context is
  // harmless because the type check is expected to stop the call.
  EXPECT_DEATH(
      {
        AccelerationBuffer none(4, 1, BufferUsage::CPU_READ_GPU, 13, AccelerationBuffer::Type(0));
        none.Init(nullptr);
      },
      "type_ == Type::CVPIXELBUFFER \\|\\| type_ == Type::AHARDWAREBUFFER \\|\\| type_ == Type::OPENGL");
  // Without Init the GL id is not yet above 0, so asking for it must stop.
  EXPECT_DEATH(
      {
        AccelerationBuffer gl(4, 1, BufferUsage::CPU_READ_GPU, 13);
        gl.GetGLID();
      },
      "glID_ > 0");
}

}  // namespace
}  // namespace orxrender_test
