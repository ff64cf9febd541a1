// The image component on the test frame render, and the shared operations of
// the enhancement interface.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/mathematics.h>
}

#include "component_test_rig.h"
#include "exporter/component/ImageEnhancement.h"
#include "exporter/component/imageComponent.h"

namespace cor::testing_support {
namespace {

// Checks how the image component turns still-image units into timed output, and two groups of
// static helpers on the enhancement interface. Each component test builds a rig that prepares the
// component over a recording fake render, then feeds code frames whose pixels spell a clip index
// and time. Results are checked on two sides: the calls the render recorded, and the units drained
// after each input. The content start may be set after Prepare, but comes before the first unit
// because output times are measured from it.
struct ImageRig {
  std::shared_ptr<TestFrameRender> render = std::make_shared<TestFrameRender>();
  std::shared_ptr<ExporterImageClip> clip = std::make_shared<ExporterImageClip>("photo.jpg", 3000);
  std::unique_ptr<ImageComponent> comp;
  explicit ImageRig(int64_t prevTransition = 0) {
    // Stays null without a transition, which leaves the clip no lead-in, so one video unit gives
    // one output unit.
    std::shared_ptr<ExporterClip> prev;
    if (prevTransition > 0) {
      prev = std::make_shared<ExporterImageClip>("before.jpg", 3000);
      prev->transition = prevTransition;
    }
    comp = std::make_unique<ImageComponent>(2, std::make_shared<ClipItemInfo>(prev, clip), render);
    comp->SetVideoTiming({1, 30000}, {30, 1});
    comp->SetCutsceneConverter(nullptr);
    // A fatal ASSERT cannot be used in a constructor because it returns from the function, so a
    // failed Prepare is recorded and the test runs on.
    EXPECT_EQ(comp->Prepare(), nullptr);
  }
};

TEST(ImageComponent, UnitTimesAreOutputTimes) {
  ImageRig rig;
  rig.comp->SetContentStart(10000);
  const auto out = FeedAndDrain(*rig.comp, CodeVideoUnit(2, 2000));
  const auto updates = rig.render->CallsOf("UpdateSample");
  ASSERT_EQ(updates.size(), 1u);
  // The metadata pts is on the output clock in ms: content start 10000 + unit time 2000 = 12000,
  // while the clip and media times stay at 2000.
  EXPECT_EQ(updates[0].metaPts, std::vector<double>({12000.0}));
  const auto renders = rig.render->CallsOf("RenderMediaSample");
  ASSERT_EQ(renders.size(), 1u);
  EXPECT_EQ(renders[0].position->clipTimeMs, 2000);
  EXPECT_EQ(renders[0].position->outputTimeMs, 12000);
  EXPECT_EQ(renders[0].position->mediaTimeMs, 2000);
  EXPECT_EQ(renders[0].insertFollows, 0);
  EXPECT_EQ(renders[0].hint.insertedFrame, 0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]->unit->timeMs, 2000);
  // The written pts counts in the 1/30000 time base, so 2000 ms becomes 60000.
  EXPECT_EQ(out[0]->unit->samples[0]->GetFrame()->pts, av_rescale_q(2000, {1, 1000}, {1, 30000}));
}

TEST(ImageComponent, AudioIgnoredAndUpdateFailures) {
  ImageRig rig;
  EXPECT_TRUE(FeedAndDrain(*rig.comp, std::make_shared<MediaUnit>(kMediaUnitAudio, 0)).empty());
  // A video unit with no samples skips UpdateSample but is still rendered, hence the counts of 0
  // and 1 below.
  FeedAndDrain(*rig.comp, CodeVideoUnit(2, 0, 0));
  EXPECT_EQ(rig.render->CountOf("UpdateSample"), 0u);
  EXPECT_EQ(rig.render->CountOf("RenderMediaSample"), 1u);

  // A refused update is reported as the component's own error, with its code, domain and text.
  rig.render->FailAt("UpdateSample", 0);
  auto err = rig.comp->InputUnit(CodeVideoUnit(2, 33));
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->code, 225);
  EXPECT_STREQ(err->domain, "RenderComponent");
  EXPECT_EQ(err->desc, "update image unit");

  rig.render->FailAt("RenderMediaSample", 0);
  // Having no samples, this unit goes straight to the render call, whose error comes back under
  // the render's own domain instead of being wrapped.
  err = rig.comp->InputUnit(CodeVideoUnit(2, 66, 0));
  ASSERT_NE(err, nullptr);
  EXPECT_STREQ(err->domain, "TestFrameRender");
}

// After a transition whose widened start is -300 ms: 9 copies of the first
// frame at the next clock times, then the clip's own frames continue the
// clock.
TEST(ImageComponent, LeadInCopiesAfterATransition) {
  ImageRig rig(600);
  rig.comp->SetContentStart(5000);
  const auto out = FeedAndDrain(*rig.comp, CodeVideoUnit(2, 0));
  // 300 ms at 30 fps is 9 copies, and the clip's own first frame makes the tenth unit.
  ASSERT_EQ(out.size(), 10u);
  for (size_t i = 0; i < out.size(); ++i) {
    // Times are computed from the frame index and rounded to the nearest ms, so rounding does not
    // add up: 0, 33, 67, 100 and so on to 300 for the clip's own frame.
    const int64_t t = av_rescale_q(static_cast<int64_t>(i) * 1000, {1, 30000}, {1, 1000});
    EXPECT_EQ(out[i]->position->clipTimeMs, t) << i;
    EXPECT_EQ(out[i]->position->outputTimeMs, 5000 + t) << i;
    EXPECT_EQ(ReadCodes(*out[i]->unit->samples[0]->GetFrame()).first, (FrameCode{2, 0})) << i;
  }
  EXPECT_EQ(rig.comp->LeadInMs(), 300);
  EXPECT_EQ(rig.comp->LeadInFramesLeft(), 0);
  // A copy must not share its pixel buffer with the clip's own frame, or writing to one would
  // change the other.
  EXPECT_NE(out[0]->unit->samples[0]->GetFrame()->buf[0], out[9]->unit->samples[0]->GetFrame()->buf[0]);
  const auto next = FeedAndDrain(*rig.comp, CodeVideoUnit(2, 33));
  ASSERT_EQ(next.size(), 1u);
  // The second unit's own time is 33, but output continues from the lead-in: frame 10 at 30 fps
  // falls at 333 ms.
  EXPECT_EQ(next[0]->position->clipTimeMs, 333);
  EXPECT_EQ(next[0]->unit->timeMs, 333);
}

TEST(ImageComponent, CutFramesUseTheRender) {
  ImageRig rig;
  auto outgoing = std::make_shared<SuperMediaUnit>(
      SuperMediaUnit{CodeVideoUnit(1, 900), std::make_shared<MediaPosition>(1, 900, 900, 900)});
  auto incoming = std::make_shared<SuperMediaUnit>(
      SuperMediaUnit{CodeVideoUnit(2, 0), std::make_shared<MediaPosition>(2, 0, 0, 1000)});
  std::shared_ptr<SuperMediaUnit> cut;
  ASSERT_EQ(rig.comp->RenderCutUnit(outgoing, incoming, cut), nullptr);
  const CodePair codes = ReadCodes(*cut->unit->samples[0]->GetFrame());
  // The cut frame carries both sources, the outgoing clip's code first and the incoming clip's
  // second.
  EXPECT_EQ(codes.first, (FrameCode{1, 900}));
  EXPECT_EQ(codes.second, (FrameCode{2, 0}));
  std::shared_ptr<SuperMediaUnit> same;
  ASSERT_EQ(rig.comp->RenderTurnBackUnit(incoming, same), nullptr);
  // For an image the turn-back result is the very unit passed in, not a new one.
  EXPECT_EQ(same, incoming);
}

TEST(ImageEnhancement, SharedOperations) {
  // Layouts 0 and 1 have formats of their own; the other two tried, 7 and 2, both give 2.
  const std::pair<int32_t, int32_t> formats[] = {{0, 3}, {1, 4}, {7, 2}, {2, 2}};
  for (const auto& [layout, format] : formats) EXPECT_EQ(ImageEnhancement::ToPixelFormat(layout), format) << layout;
  // An option found in the list is returned as it is, and one outside it gives 0: 1 stays 1, while
  // 5 becomes 0.
  const std::pair<int32_t, int32_t> computes[] = {{1, 1}, {5, 0}, {0, 0}};
  for (const auto& [option, type] : computes) EXPECT_EQ(ImageEnhancement::ToComputeType(option, {1, 2}), type);
  const rir::Status status(-11, "not open", "denoise");
  auto err = ImageEnhancement::MakeStatusError(status);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->code, -11);
  EXPECT_STREQ(err->domain, "rir.aError");
  EXPECT_EQ(err->desc, "denoise:" + status.ToString());
  // The name appears twice because the error text puts it before a status string that already
  // starts with it.
  EXPECT_EQ(err->desc, "denoise:denoise -11:uninited not open");
}

}  // namespace
}  // namespace cor::testing_support
