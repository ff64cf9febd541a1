// The four enhancement components over a test algorithm of the algorithms'
// streaming contract (0 output, -20 none yet, -21 end): pairing of delayed
// results with their units, the frame-queue and mapping errors, the
// denoise component's two stages and its stored error, the HDR parameters.
#include <gtest/gtest.h>

#include <string>

#include "enhancement_test_support.h"
#include "exporter_testing/LogCapture.h"

namespace cor::testing_support {
namespace {

enum class Kind { kHdr, kDenoise, kHdrDenoise, kNight, kCartoon, kUnderwater };

const char* Name(Kind k) {
  switch (k) {
    case Kind::kHdr: return "hdr";
    case Kind::kDenoise: return "denoise";
    case Kind::kHdrDenoise: return "hdr+denoise";
    case Kind::kNight: return "night";
    case Kind::kCartoon: return "cartoon";
    case Kind::kUnderwater: return "underwater";
  }
  return "";
}

const char* Domain(Kind k) {
  switch (k) {
    case Kind::kNight: return "export superNight";
    case Kind::kCartoon: return "export cartoon";
    case Kind::kUnderwater: return "export UnderwaterCorrection2";
    default: return "export denoise";
  }
}

constexpr Kind kKinds[] = {Kind::kHdr, Kind::kDenoise, Kind::kHdrDenoise, Kind::kNight, Kind::kCartoon,
                           Kind::kUnderwater};

// A component of the kind over test algorithms, each holding `holdBack`
// results back; the units it hands on are collected.
struct Rig {
  Rig(Kind k, size_t holdBack, int32_t layout = kFrameMapperBGR, bool withCallback = true)
      : kind(k), first(std::make_shared<HoldBackAlgorithm>(holdBack)),
        second(std::make_shared<HoldBackAlgorithm>(holdBack)),
        mapper(std::make_shared<LumaFrameMapper>(layout)) {
    switch (k) {
      case Kind::kHdr:
      case Kind::kDenoise:
      case Kind::kHdrDenoise: {
        const bool hdr = k != Kind::kDenoise, denoise = k != Kind::kHdr;
        auto d = std::make_shared<DenoiseComponent>(hdr, denoise, 0.3f, 0, 0, 3.0f, 1);
        d->UseAlgorithms(std::make_shared<TestHdr>(first),
                         std::make_shared<TestDenoise>(k == Kind::kHdrDenoise ? second : first));
        component = d;
        break;
      }
      case Kind::kNight: {
        auto n = std::make_shared<SuperNightComponent>(2.5f, 1);
        n->UseAlgorithm(std::make_shared<TestNight>(first));
        component = n;
        break;
      }
      case Kind::kCartoon: {
        auto c = std::make_shared<CartoonComponent>(1);
        c->UseAlgorithm(std::make_shared<TestCartoon>(first));
        component = c;
        break;
      }
      case Kind::kUnderwater: {
        auto u = std::make_shared<UnderwaterComponent>(1);
        u->UseAlgorithm(std::make_shared<TestUnderwater>(first));
        component = u;
        break;
      }
    }
    component->SetFrameMapper(mapper);
    if (withCallback) {
      component->SetOutputCallback([this](const std::shared_ptr<MediaUnit>& u) -> std::shared_ptr<Error> {
        std::lock_guard<std::mutex> lock(mutex);
        out.push_back(u);
        outThreads.push_back(std::this_thread::get_id());
        return nullptr;
      });
    }
  }
  // What every result gained on its way (1 per stage).
  int Gain() const { return kind == Kind::kHdrDenoise ? 2 : 1; }
  std::shared_ptr<MediaUnit> Unit(int i) { return FlatUnit(16, 16, static_cast<uint8_t>(10 + i), 1000 + 33 * i); }
  size_t OutCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return out.size();
  }

  Kind kind;
  Core first, second;
  std::shared_ptr<LumaFrameMapper> mapper;
  std::shared_ptr<QueuedEnhancement> component;
  std::mutex mutex;
  std::vector<std::shared_ptr<MediaUnit>> out;
  std::vector<std::thread::id> outThreads;
};

// Results held back k frames still go to the units in order: the n-th result
// to the n-th accepted unit, which keeps its time and gets its frame's pts;
// after SendEOF both indexes count every unit. (An HDR "eagain" is such a
// held frame: the unit waits for a later result.)
TEST(EnhancementComponents, DelayedResultsPairWithTheirUnits) {
  for (Kind kind : kKinds) {
    for (size_t k : {0u, 1u, 3u}) {
      SCOPED_TRACE(std::string(Name(kind)) + " holding back " + std::to_string(k));
      Rig rig(kind, k);
      ASSERT_EQ(rig.component->Init(), nullptr);
      std::vector<std::shared_ptr<MediaUnit>> sent;
      constexpr int kUnits = 7;
      for (int i = 0; i < kUnits; ++i) {
        sent.push_back(rig.Unit(i));
        ASSERT_EQ(rig.component->SendUnit(sent.back()), nullptr);
      }
      ASSERT_EQ(rig.component->SendEOF(), nullptr);
      ASSERT_EQ(rig.out.size(), static_cast<size_t>(kUnits));
      for (int i = 0; i < kUnits; ++i) {
        EXPECT_EQ(rig.out[i], sent[i]);
        EXPECT_EQ(rig.out[i]->timeMs, 1000 + 33 * i);
        ASSERT_EQ(rig.out[i]->samples.size(), 1u);
        EXPECT_EQ(rig.out[i]->samples[0]->GetFrame()->pts, 1000 + 33 * i);
        EXPECT_EQ(LumaOf(*rig.out[i]), 10 + i + rig.Gain());
      }
      EXPECT_EQ(rig.component->SendIndex(), static_cast<uint32_t>(kUnits));
      EXPECT_EQ(rig.component->ReadIndex(), static_cast<uint32_t>(kUnits));
    }
  }
}

// A result with no unit waiting is error 232 "frame queue error" in the
// component's own domain (for the denoiser: reported by SendEOF).
TEST(EnhancementComponents, ResultWithoutAUnitIsAFrameQueueError) {
  for (Kind kind : kKinds) {
    SCOPED_TRACE(Name(kind));
    Rig rig(kind, 1);
    (kind == Kind::kHdrDenoise ? rig.second : rig.first)->extraAtEnd = true;
    ASSERT_EQ(rig.component->Init(), nullptr);
    ASSERT_EQ(rig.component->SendUnit(rig.Unit(0)), nullptr);
    LogCapture log;
    auto err = rig.component->SendEOF();
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->code, 232);
    EXPECT_EQ(err->desc, "frame queue error");
    EXPECT_STREQ(err->domain, Domain(kind));
    EXPECT_NE(log.text().find("Error: receive frame queue null"), std::string::npos);
    EXPECT_EQ(rig.out.size(), 1u);
  }
}

// HDR off, denoise on: the denoiser gets the mapped matrices as they are.
TEST(EnhancementComponents, DenoiseAloneTakesTheMatricesUnchanged) {
  Rig rig(Kind::kDenoise, 2);
  ASSERT_EQ(rig.component->Init(), nullptr);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(rig.component->SendUnit(rig.Unit(i)), nullptr);
  ASSERT_EQ(rig.component->SendEOF(), nullptr);
  EXPECT_EQ(rig.first->inputLumas, (std::vector<int>{10, 11, 12, 13}));
  EXPECT_FALSE(rig.first->version.has_value());  // no HDR was opened
}

// HDR alone delivers on the caller's thread, inside SendUnit and SendEOF,
// and WaitIdle has nothing to wait for.
TEST(EnhancementComponents, HdrAloneDeliversInsideTheCalls) {
  Rig rig(Kind::kHdr, 1);
  ASSERT_EQ(rig.component->Init(), nullptr);
  LogCapture log;
  ASSERT_EQ(rig.component->SendUnit(rig.Unit(0)), nullptr);
  EXPECT_EQ(rig.OutCount(), 0u);
  ASSERT_EQ(rig.component->SendUnit(rig.Unit(1)), nullptr);
  EXPECT_EQ(rig.OutCount(), 1u);
  rig.component->WaitIdle();
  ASSERT_EQ(rig.component->SendEOF(), nullptr);
  EXPECT_EQ(rig.OutCount(), 2u);
  for (auto id : rig.outThreads) EXPECT_EQ(id, std::this_thread::get_id());
  const std::string text = log.text();
  EXPECT_NE(text.find("singleImageHdr eagain!"), std::string::npos);
  EXPECT_NE(text.find("singleImageHdr EOF!"), std::string::npos);
  EXPECT_NE(text.find("denoise end and send index:2   read index:2"), std::string::npos);
}

// With denoising on, results come on the denoise queue's thread.
TEST(EnhancementComponents, DenoiseDeliversOnItsOwnThread) {
  Rig rig(Kind::kHdrDenoise, 0);
  ASSERT_EQ(rig.component->Init(), nullptr);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(rig.component->SendUnit(rig.Unit(i)), nullptr);
  ASSERT_EQ(rig.component->SendEOF(), nullptr);
  ASSERT_EQ(rig.out.size(), 3u);
  for (auto id : rig.outThreads) EXPECT_NE(id, std::this_thread::get_id());
  for (auto id : rig.first->threads) EXPECT_EQ(id, std::this_thread::get_id());  // HDR on the caller's
}

// A failure of the denoising stage comes back from the next SendUnit (which
// takes no unit) and from SendEOF; denoising stops.
TEST(EnhancementComponents, DenoiseFailureReturnsFromTheNextSendUnit) {
  Rig rig(Kind::kDenoise, 0);
  rig.first->failAtCall = 1;
  rig.first->failCode = -5;
  ASSERT_EQ(rig.component->Init(), nullptr);
  ASSERT_EQ(rig.component->SendUnit(rig.Unit(0)), nullptr);
  ASSERT_EQ(rig.component->SendUnit(rig.Unit(1)), nullptr);  // fails on the denoise thread
  rig.component->WaitIdle();
  auto err = rig.component->SendUnit(rig.Unit(2));
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->code, -5);
  EXPECT_STREQ(err->domain, "rir.aError");
  EXPECT_EQ(rig.component->SendIndex(), 2u);
  auto end = rig.component->SendEOF();
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->code, -5);
  EXPECT_EQ(rig.out.size(), 1u);
  EXPECT_EQ(rig.first->threads.size(), 2u);  // nothing after the failure
}

// An algorithm failure during SendUnit comes back from that call, in the
// vision library's domain with its code; the unit stays queued.
TEST(EnhancementComponents, AlgorithmFailureOnTheCallingThread) {
  for (Kind kind : {Kind::kHdr, Kind::kNight, Kind::kCartoon, Kind::kUnderwater}) {
    SCOPED_TRACE(Name(kind));
    Rig rig(kind, 0);
    rig.first->failAtCall = 1;
    rig.first->failCode = -4;
    ASSERT_EQ(rig.component->Init(), nullptr);
    ASSERT_EQ(rig.component->SendUnit(rig.Unit(0)), nullptr);
    auto err = rig.component->SendUnit(rig.Unit(1));
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->code, -4);
    EXPECT_STREQ(err->domain, "rir.aError");
    EXPECT_EQ(rig.component->SendIndex(), 2u);
    EXPECT_EQ(rig.component->ReadIndex(), 1u);
  }
}

// A frame the mapper cannot turn into a matrix is the component's error
// "frame mapping failed" and its unit is not queued, so the later units
// still get their own results; a result the mapper cannot turn back into a
// frame is the same error and takes its unit with it.
TEST(EnhancementComponents, MappingFailuresKeepUnitsAndResultsInStep) {
  for (Kind kind : kKinds) {
    SCOPED_TRACE(Name(kind));
    Rig rig(kind, 1);
    rig.mapper->failToMatAt = 1;
    ASSERT_EQ(rig.component->Init(), nullptr);
    std::vector<std::shared_ptr<MediaUnit>> sent;
    for (int i = 0; i < 4; ++i) {
      sent.push_back(rig.Unit(i));
      auto err = rig.component->SendUnit(sent.back());
      if (i != 1) {
        ASSERT_EQ(err, nullptr);
        continue;
      }
      ASSERT_NE(err, nullptr);
      EXPECT_EQ(err->code, 232);
      EXPECT_EQ(err->desc, "frame mapping failed");
      EXPECT_STREQ(err->domain, Domain(kind));
    }
    ASSERT_EQ(rig.component->SendEOF(), nullptr);
    ASSERT_EQ(rig.out.size(), 3u);
    const int expected[] = {0, 2, 3};
    for (int n = 0; n < 3; ++n) {
      EXPECT_EQ(rig.out[n], sent[expected[n]]);
      EXPECT_EQ(LumaOf(*rig.out[n]), 10 + expected[n] + rig.Gain());
    }
  }
  for (Kind kind : {Kind::kHdr, Kind::kNight, Kind::kCartoon, Kind::kUnderwater}) {
    SCOPED_TRACE(std::string(Name(kind)) + " back");
    Rig rig(kind, 0);
    rig.mapper->failToFrameAt = 0;
    ASSERT_EQ(rig.component->Init(), nullptr);
    auto err = rig.component->SendUnit(rig.Unit(0));
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->desc, "frame mapping failed");
    EXPECT_STREQ(err->domain, Domain(kind));
    ASSERT_EQ(rig.component->SendUnit(rig.Unit(1)), nullptr);
    ASSERT_EQ(rig.out.size(), 1u);
    EXPECT_EQ(LumaOf(*rig.out[0]), 11 + 1);
  }
}

// The HDR's version and effect level: version 2 for a non-zero switch, and
// an effect level passed on only with switch 0 and a level of 0 or 1. The
// compute type is 1 for option 1, else 0.
TEST(EnhancementComponents, HdrVersionEffectLevelAndComputeType) {
  struct Case {
    int32_t level, algSwitch, option;
    int32_t version;
    std::optional<int32_t> applied;
    int32_t computeType;
  };
  const Case cases[] = {
      {0, 0, 1, 1, 0, 1}, {1, 0, 0, 1, 1, 0}, {2, 0, 7, 1, std::nullopt, 0},
      {1, 1, 1, 2, std::nullopt, 1}, {0, 3, 1, 2, std::nullopt, 1}, {-1, 0, 1, 1, std::nullopt, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + "/" + std::to_string(c.algSwitch) + "/" + std::to_string(c.option));
    auto core = std::make_shared<HoldBackAlgorithm>();
    DenoiseComponent d(true, false, 0.7f, c.level, c.algSwitch, 3.0f, c.option);
    d.UseAlgorithms(std::make_shared<TestHdr>(core), nullptr);
    d.SetFrameMapper(std::make_shared<LumaFrameMapper>(1));
    ASSERT_EQ(d.Init(), nullptr);
    EXPECT_EQ(core->version, c.version);
    EXPECT_EQ(core->effectLevel, c.applied);
    EXPECT_EQ(core->computeType, c.computeType);
    EXPECT_EQ(core->strength, 0.7f);
    EXPECT_EQ(core->pixelFormat, 4);
  }
}

// Every component tells its algorithm the mapper's layout as the vision
// library's pixel format, and its other parameters.
TEST(EnhancementComponents, PixelFormatsAndParameters) {
  const std::pair<int32_t, int32_t> layouts[] = {{0, 3}, {1, 4}, {2, 2}};
  for (Kind kind : kKinds) {
    for (auto [layout, format] : layouts) {
      SCOPED_TRACE(std::string(Name(kind)) + " layout " + std::to_string(layout));
      Rig rig(kind, 0, layout);
      ASSERT_EQ(rig.component->Init(), nullptr);
      if (kind == Kind::kUnderwater) { ASSERT_EQ(rig.component->SendUnit(rig.Unit(0)), nullptr); }
      EXPECT_EQ(rig.first->pixelFormat, format);
      if (kind == Kind::kHdrDenoise) { EXPECT_EQ(rig.second->pixelFormat, format); }
      if (kind == Kind::kNight) { EXPECT_EQ(rig.first->level, 2.5f); }
      if (kind == Kind::kDenoise) { EXPECT_EQ(rig.first->level, 3.0f); }
      EXPECT_EQ(rig.first->computeType, 1);
    }
  }
}

// The underwater corrector opens on the first unit with the size of its
// matrix: for I420 one and a half picture heights.
TEST(EnhancementComponents, UnderwaterOpensWithTheMatrixSize) {
  for (int32_t layout : {kFrameMapperBGR, 1}) {
    SCOPED_TRACE(layout);
    Rig rig(Kind::kUnderwater, 0, layout);
    ASSERT_EQ(rig.component->Init(), nullptr);
    EXPECT_EQ(rig.first->width, 0);  // not before the first unit
    ASSERT_EQ(rig.component->SendUnit(rig.Unit(0)), nullptr);
    EXPECT_EQ(rig.first->width, 16);
    EXPECT_EQ(rig.first->height, layout == 1 ? 24 : 16);
    ASSERT_EQ(rig.component->SendEOF(), nullptr);
    EXPECT_EQ(rig.out.size(), 1u);
  }
}

// An underwater component that never had a unit ends at once with both
// indexes 0; a cartoon end that still carries a frame delivers it; without
// an output callback results are dropped and every call succeeds.
TEST(EnhancementComponents, EndsWithoutUnitsWithALastFrameAndWithoutCallback) {
  {
    Rig rig(Kind::kUnderwater, 0);
    ASSERT_EQ(rig.component->Init(), nullptr);
    LogCapture log;
    ASSERT_EQ(rig.component->SendEOF(), nullptr);
    EXPECT_NE(log.text().find("UnderwaterCorrection2 end and send index:0   read index:0"), std::string::npos);
  }
  {
    Rig rig(Kind::kCartoon, 1);
    rig.first->resultWithEnd = true;
    ASSERT_EQ(rig.component->Init(), nullptr);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(rig.component->SendUnit(rig.Unit(i)), nullptr);
    LogCapture log;
    ASSERT_EQ(rig.component->SendEOF(), nullptr);
    EXPECT_EQ(rig.out.size(), 3u);
    EXPECT_NE(log.text().find("cartoon EOF!"), std::string::npos);
    EXPECT_NE(log.text().find("cartoon end and send index:3   read index:3"), std::string::npos);
  }
  for (Kind kind : kKinds) {
    SCOPED_TRACE(Name(kind));
    Rig rig(kind, 1, kFrameMapperBGR, false);
    ASSERT_EQ(rig.component->Init(), nullptr);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(rig.component->SendUnit(rig.Unit(i)), nullptr);
    ASSERT_EQ(rig.component->SendEOF(), nullptr);
    EXPECT_EQ(rig.component->ReadIndex(), 3u);
  }
}

}  // namespace
}  // namespace cor::testing_support
