// Timeline exports of a 2 s clip with the test frame render through the
// render exporter's own enhancement components: denoising keeps every frame
// once, in order, with its time (the frame codes survive it); the cartoon
// keeps the count and the times; the HDR lifts the shadows.
#include <gtest/gtest.h>

#include <filesystem>

#include "render_export_support.h"

namespace cor::testing_support {
namespace {

namespace fs = std::filesystem;

// Code frames whose black blocks are dark shades instead (the codes still
// read), so there are shadows to lift.
class ShadedRender : public TestFrameRender {
 public:
  std::shared_ptr<Error> RenderMediaSample(const MediaPosition& position, std::shared_ptr<MediaSample>& out,
                                           int32_t insertFollows, const RenderHint& hint) override {
    auto err = TestFrameRender::RenderMediaSample(position, out, insertFollows, hint);
    if (err || !out) return err;
    AVFrame* f = out->GetFrame().get();
    for (int y = 0; y < f->height; ++y) {
      uint8_t* row = f->data[0] + y * f->linesize[0];
      for (int x = 0; x < f->width; ++x)
        if (row[x] < 128) row[x] = static_cast<uint8_t>(28 + (x % 16) * 2);
    }
    return nullptr;
  }
};

class EnhancedExportTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<ScratchDir>("enhanced_export");
    ASSERT_TRUE(MakeClip(dir_->File("clip.mp4"), 30, 2.0, false));
  }
  static void TearDownTestSuite() { dir_.reset(); }

  // The clip exported with the flags set by `flags` (none: a plain export).
  std::string Export(const std::string& name, const std::function<void(FrameRenderInfo&)>& flags) {
    const std::string out = dir_->File(name + ".mp4");
    fs::remove(out);
    ExportOptions options;
    options.render = std::make_shared<ShadedRender>();
    auto render = options.render;
    options.configure = [render, flags](const ClipInfo&, std::shared_ptr<FrameRenderInfo>& r,
                                        const TransformRenderInfo&) {
      r->render = render;
      if (flags) flags(*r);
      return true;
    };
    options.setup = [](RenderExporter& job) { job.SetFrameMapper(std::make_shared<BgrFrameMapper>()); };
    ExportOutcome o;
    auto clip = std::make_shared<ExporterFileClip>(dir_->File("clip.mp4"), 0, 2000, std::vector<ClipSpeedSegment>{},
                                                   nullptr);
    RunExport({clip}, CodeFrameInfo(out, dir_->File("cache"), 30), options, o);
    EXPECT_EQ(o.state, Exporter::kStateFinished) << (o.error ? o.error->desc : "");
    return out;
  }

  static std::unique_ptr<ScratchDir> dir_;
};

std::unique_ptr<ScratchDir> EnhancedExportTest::dir_;

// Mean luma of the pixels that are dark in the plain export.
double ShadowMean(const std::string& file, const std::string& plain) {
  auto gray = [](const std::string& f) {
    const std::string raw = f + ".gray";
    Ffmpeg({"-i", f, "-map", "0:v", "-f", "rawvideo", "-pix_fmt", "gray", raw});
    auto bytes = ReadFileBytes(raw);
    fs::remove(raw);
    return bytes;
  };
  const auto a = gray(file), p = gray(plain);
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < std::min(a.size(), p.size()); ++i) {
    if (static_cast<uint8_t>(p[i]) >= 64) continue;
    sum += static_cast<uint8_t>(a[i]);
    ++n;
  }
  return n ? sum / n : 0;
}

TEST_F(EnhancedExportTest, DenoiseCartoonAndHdr) {
  const std::string plain = Export("plain", nullptr);
  const auto plainCodes = DecodeCodes(plain);
  const auto plainTimes = ProbeFrameTimesMs(plain, "v");
  ASSERT_EQ(plainCodes.size(), 60u);  // the source's frames of 2 s

  const std::string denoised = Export("denoise", [](FrameRenderInfo& r) { r.denoise = true; });
  const auto codes = DecodeCodes(denoised);
  ASSERT_EQ(codes.size(), plainCodes.size());
  for (size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(codes[i].first, plainCodes[i].first) << i;
  EXPECT_EQ(ProbeFrameTimesMs(denoised, "v"), plainTimes);

  const std::string cartoon = Export("cartoon", [](FrameRenderInfo& r) { r.cartoon = true; });
  EXPECT_EQ(ProbeStream(cartoon, "v").frames, static_cast<int64_t>(plainCodes.size()));
  EXPECT_EQ(ProbeFrameTimesMs(cartoon, "v"), plainTimes);

  const std::string hdr = Export("hdr", [](FrameRenderInfo& r) { r.hdr = true; });
  EXPECT_EQ(ProbeFrameTimesMs(hdr, "v"), plainTimes);
  const double before = ShadowMean(plain, plain), after = ShadowMean(hdr, plain);
  EXPECT_GT(after, before + 4) << "shadows " << before << " -> " << after;
}

}  // namespace
}  // namespace cor::testing_support
