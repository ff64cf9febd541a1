// The test frame render's code frames: they read back after H.264 (made and
// decoded by the ffmpeg program), and the render records and fails calls.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_frame_render.h"

namespace cor::testing_support {
namespace {

// Frames go through files: planar YUV out, H.264 in between, planar YUV back, and each decoded
// frame must still give both codes it was made with.
TEST(CodeFrame, CodesSurviveH264) {
  // The values cover the code's range: all bits clear, all bits set (clip 255 and time 0xffffff
  // fill the 8 and 24 bits), and pairs whose halves differ, so mixed-up bands would show.
  const std::vector<CodePair> codes = {
      {{0, 0}, {0, 0}}, {{3, 1234}, {3, 1234}}, {{255, 0xffffff}, {7, 40}}, {{12, 3600000}, {13, 99}}};
  const auto dir = std::filesystem::temp_directory_path() / ("codeframe_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto raw = dir / "in.yuv", mp4 = dir / "out.mp4", back = dir / "back.yuv";
  {
    // The enclosing block closes the stream, and so flushes it, before ffmpeg opens the file.
    std::ofstream out(raw, std::ios::binary);
    for (const auto& c : codes) {
      auto f = MakeCodeFrame(c, 0);
      for (int p = 0; p < 3; ++p) {
        const int w = p ? kCodeFrameSize / 2 : kCodeFrameSize;
        // Rows are written one at a time because linesize may be wider than the picture, and
        // padding in the raw file would shift every later row.
        for (int y = 0; y < w; ++y) out.write(reinterpret_cast<const char*>(f->data[p] + y * f->linesize[p]), w);
      }
    }
  }
  const std::string size = std::to_string(kCodeFrameSize) + "x" + std::to_string(kCodeFrameSize);
  const std::string enc = "ffmpeg -v error -y -f rawvideo -pix_fmt yuv420p -s " + size + " -r 30 -i " + raw.string() +
                          " -c:v libx264 -crf 35 " + mp4.string();
  const std::string dec = "ffmpeg -v error -y -i " + mp4.string() + " -f rawvideo -pix_fmt yuv420p " + back.string();
  ASSERT_EQ(std::system(enc.c_str()), 0);
  ASSERT_EQ(std::system(dec.c_str()), 0);
  std::ifstream in(back, std::ios::binary);
  // A 4:2:0 frame is a full luma plane and two quarter planes: 16384 + 2 x 4096 = 24576 bytes.
  // Luma comes first and unpadded, so the buffer can be read with a stride of 128.
  const size_t frameBytes = kCodeFrameSize * kCodeFrameSize * 3 / 2;
  std::vector<uint8_t> buf(frameBytes);
  for (const auto& c : codes) {
    ASSERT_TRUE(in.read(reinterpret_cast<char*>(buf.data()), frameBytes));
    const CodePair got = ReadCodes(buf.data(), kCodeFrameSize);
    EXPECT_EQ(got.first, c.first);
    EXPECT_EQ(got.second, c.second);
  }
  std::filesystem::remove_all(dir);
}

TEST(CodeFrame, MatFormsAndMapperRoundTrip) {
  const CodePair c{{9, 777}, {9, 777}};
  EXPECT_EQ(ReadCodesBgr(MakeCodeMat(c, false)).first, c.first);
  const cv::Mat i420 = MakeCodeMat(c, true);
  // 128 luma rows plus 64 rows' worth of chroma make 192.
  EXPECT_EQ(i420.rows, kCodeFrameSize * 3 / 2);
  EXPECT_EQ(ReadCodes(i420.data, static_cast<int32_t>(i420.step)).first, c.first);
  BgrFrameMapper mapper;
  auto bgr = mapper.MapMediaSample2CVMat(MakeCodeFrame(c, 0));
  ASSERT_TRUE(bgr);
  EXPECT_EQ(bgr->type(), CV_8UC3);
  EXPECT_EQ(ReadCodesBgr(*bgr).first, c.first);
  auto frame = mapper.MapCVMat2MediaSample(*bgr);
  ASSERT_TRUE(frame);
  EXPECT_EQ(ReadCodes(*frame).first, c.first);
  // A 3 x 3 image has no whole number of 2 x 2 chroma blocks, so the mapper returns empty.
  EXPECT_EQ(mapper.MapCVMat2MediaSample(cv::Mat(3, 3, CV_8UC3)), nullptr);
}

TEST(TestFrameRender, RecordsCallsAndFailsTheChosenOne) {
  TestFrameRender r;
  // The index is 0-based and counts this slot alone: the first render succeeds, the UpdateSample
  // between does not count, and the second render fails.
  r.FailAt("RenderMediaSample", 1);
  const MediaPosition p(4, 100, 10, 1010);
  std::shared_ptr<MediaSample> s;
  EXPECT_EQ(r.RenderMediaSample(p, s, 1, {false, 1}), nullptr);
  ASSERT_TRUE(s);
  EXPECT_EQ(ReadCodes(*s->GetFrame()).first, (FrameCode{4, 100}));
  EXPECT_TRUE(r.UpdateSample(std::make_shared<MediaUnit>(kMediaUnitVideo, 0)));
  auto err = r.RenderMediaSample(p, s, 0, {});
  ASSERT_NE(err, nullptr);
  EXPECT_STREQ(err->domain, "TestFrameRender");
  const auto calls = r.CallsOf("RenderMediaSample");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].insertFollows, 1);
  EXPECT_FALSE(calls[0].hint.filterPosition);
  EXPECT_EQ(calls[0].hint.insertedFrame, 1);
  EXPECT_EQ(calls[0].position->outputTimeMs, 1010);
  // Two renders and one UpdateSample: the failed call is recorded too.
  EXPECT_EQ(r.Calls().size(), 3u);

  std::shared_ptr<MediaSample> cut;
  EXPECT_EQ(r.RenderCutMediaSample(MediaPosition(1, 500, 0, 0), nullptr, MediaPosition(2, 20, 0, 0), nullptr, cut),
            nullptr);
  const CodePair both = ReadCodes(*cut->GetFrame());
  EXPECT_EQ(both.first, (FrameCode{1, 500}));
  EXPECT_EQ(both.second, (FrameCode{2, 20}));
  // Counting starts again at FailAt, so index 0 means the next UpdateSample although one was made
  // earlier.
  r.FailAt("UpdateSample", 0);
  EXPECT_FALSE(r.UpdateSample(std::make_shared<MediaUnit>(kMediaUnitVideo, 0)));
}

}  // namespace
}  // namespace cor::testing_support
