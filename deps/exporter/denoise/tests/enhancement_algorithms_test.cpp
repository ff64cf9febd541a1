// The enhancement components over the real image algorithms on 320 x 240
// frames, on the CPU (compute option 1) and with the algorithms' own choice
// (0: Vulkan on lavapipe where a back end has it): one frame for every unit,
// in order and with its pts, the held-back frames included.
#include <gtest/gtest.h>

#include <string>

#include "enhancement_test_support.h"
#include "exporter_testing/LogCapture.h"

namespace cor::testing_support {
namespace {

constexpr int kW = 320, kH = 240, kUnits = 12;

// A frame with a dark-to-light ramp and a moving bright square.
std::shared_ptr<MediaUnit> RampUnit(int i) {
  auto f = FlatFrame(kW, kH, 0, 5000 + 40 * i);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool square = x >= 20 + 8 * i && x < 60 + 8 * i && y >= 80 && y < 120;
      f->data[0][y * f->linesize[0] + x] = static_cast<uint8_t>(square ? 230 : 16 + (x * 160) / kW + (y % 7));
    }
  auto u = std::make_shared<MediaUnit>(kMediaUnitVideo, 5000 + 40 * i);
  u->samples.push_back(NewMediaSampleWithFrame(f));
  return u;
}

enum class Kind { kHdr, kDenoise, kHdrDenoise, kNight, kCartoon, kUnderwater };

std::shared_ptr<QueuedEnhancement> Make(Kind k, int32_t option) {
  switch (k) {
    case Kind::kHdr: return std::make_shared<DenoiseComponent>(true, false, 0.3f, 0, 0, 3.0f, option);
    case Kind::kDenoise: return std::make_shared<DenoiseComponent>(false, true, 0.3f, 0, 1, 3.0f, option);
    case Kind::kHdrDenoise: return std::make_shared<DenoiseComponent>(true, true, 0.3f, 0, 1, 3.0f, option);
    case Kind::kNight: return std::make_shared<SuperNightComponent>(3.0f, option);
    case Kind::kCartoon: return std::make_shared<CartoonComponent>(option);
    case Kind::kUnderwater: return std::make_shared<UnderwaterComponent>(option);
  }
  return nullptr;
}

const char* Name(Kind k) {
  const char* names[] = {"hdr", "denoise", "hdr+denoise", "night", "cartoon", "underwater"};
  return names[static_cast<int>(k)];
}

struct Outcome {
  std::vector<std::shared_ptr<MediaUnit>> sent, out;
  std::string log;
};

void Drive(const std::shared_ptr<QueuedEnhancement>& c, int32_t layout, Outcome& o) {
  std::mutex mutex;
  c->SetFrameMapper(std::make_shared<LumaFrameMapper>(layout));
  c->SetOutputCallback([&](const std::shared_ptr<MediaUnit>& u) -> std::shared_ptr<Error> {
    std::lock_guard<std::mutex> lock(mutex);
    o.out.push_back(u);
    return nullptr;
  });
  std::string failure;
  {
    // Nothing is asserted while the capture holds the output.
    LogCapture log;
    auto err = c->Init();
    if (err) failure = "Init: " + err->desc;
    for (int i = 0; i < kUnits && failure.empty(); ++i) {
      o.sent.push_back(RampUnit(i));
      if ((err = c->SendUnit(o.sent.back()))) failure = "SendUnit " + std::to_string(i) + ": " + err->desc;
    }
    if (failure.empty() && (err = c->SendEOF())) failure = "SendEOF: " + err->desc;
    o.log = log.text();
  }
  ASSERT_EQ(failure, "") << o.log;
}

TEST(EnhancementAlgorithms, OneFramePerUnitInOrderWithItsPts) {
  const Kind kinds[] = {Kind::kHdr, Kind::kDenoise, Kind::kHdrDenoise, Kind::kNight, Kind::kCartoon,
                        Kind::kUnderwater};
  for (int32_t option : {1, 0}) {
    for (Kind kind : kinds) {
      for (int32_t layout : {kFrameMapperBGR, 1}) {
        // The cartoon style takes packed pixels only, and so does the HDR's
        // Vulkan back end that the automatic choice takes here.
        if (kind == Kind::kCartoon && layout == 1) continue;
        if ((kind == Kind::kHdr || kind == Kind::kHdrDenoise) && layout == 1 && option == 0) continue;
        SCOPED_TRACE(std::string(Name(kind)) + " option " + std::to_string(option) + " layout " +
                     std::to_string(layout));
        auto c = Make(kind, option);
        Outcome o;
        Drive(c, layout, o);
        if (HasFatalFailure()) return;
        ASSERT_EQ(o.out.size(), static_cast<size_t>(kUnits)) << o.log;
        for (int i = 0; i < kUnits; ++i) {
          EXPECT_EQ(o.out[i], o.sent[i]);
          ASSERT_EQ(o.out[i]->samples.size(), 1u);
          auto f = o.out[i]->samples[0]->GetFrame();
          EXPECT_EQ(f->pts, 5000 + 40 * i);
          EXPECT_EQ(f->width, kW);
          EXPECT_EQ(f->height, kH);
        }
        EXPECT_EQ(c->SendIndex(), c->ReadIndex());
      }
    }
  }
}

// Version 2 for a non-zero switch, and the effect level set only with
// switch 0 and a level of 0 or 1, as the HDR's own lines tell.
TEST(EnhancementAlgorithms, HdrVersionAndEffectLevelLines) {
  struct Case {
    int32_t level, algSwitch;
    const char* version;
    bool levelSet;
  };
  const Case cases[] = {{1, 0, " Alg version:1", true}, {0, 0, " Alg version:1", true},
                        {2, 0, " Alg version:1", false}, {1, 1, " Alg version:2", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + "/" + std::to_string(c.algSwitch));
    DenoiseComponent d(true, false, 0.3f, c.level, c.algSwitch, 3.0f, 1);
    d.SetFrameMapper(std::make_shared<LumaFrameMapper>());
    LogCapture log;
    ASSERT_EQ(d.Init(), nullptr);
    const std::string text = log.text();
    EXPECT_NE(text.find(c.version), std::string::npos) << text;
    EXPECT_EQ(text.find("set effect level:") != std::string::npos, c.levelSet) << text;
    EXPECT_NE(text.find("open singleImageHdr success!"), std::string::npos);
  }
}

// Planar YUV 4:2:0 frames reach the underwater corrector: it is opened with
// the matrix's size, which every frame then matches.
TEST(EnhancementAlgorithms, UnderwaterTakesI420Frames) {
  for (int32_t option : {1, 0}) {
    SCOPED_TRACE(option);
    auto c = Make(Kind::kUnderwater, option);
    Outcome o;
    Drive(c, 1, o);
    if (HasFatalFailure()) return;
    EXPECT_EQ(o.out.size(), static_cast<size_t>(kUnits));
    EXPECT_NE(o.log.find("open UnderwaterCorrection2 success!"), std::string::npos);
  }
}

}  // namespace
}  // namespace cor::testing_support
