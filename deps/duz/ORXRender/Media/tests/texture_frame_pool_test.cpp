// The frame pool over loaders that make frames without GL (texture names 0):
// the ring, rebuilds on a new shape, and samples no loader accepts.
#include <gtest/gtest.h>

#include <set>

#include "Media/TextureFramePool.h"
#include "Source/tests/log_lines.h"
#include "av_toolbox/frame_util.h"
#include "av_toolbox/media_sample.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace orxrender {
namespace {

using orxrender_test::LogLines;
using orxrender_test::Only;

// Accepts frames of its pixel format; reuses frames of the same size.
class FakeLoader : public TextureLoader {
 public:
  // The base class gets a null context, which works here because the overrides below make no GL
  // calls.
  explicit FakeLoader(int format) : TextureLoader(nullptr, false), format_(format) {}
  // Sample and frame are checked before the format is read, so a null sample or one without a
  // frame is refused instead of dereferenced.
  bool CanLoad(const std::shared_ptr<cor::MediaSample>& sample) override {
    return sample && sample->GetFrame() && sample->GetFrame()->format == format_;
  }
  // The new frame takes its size from the sample, which is what CanReuse compares later. One
  // texture entry is enough, but the list may not be empty, since TextureFrame aborts on that.
  std::shared_ptr<TextureFrame> CreateTextureFrame(const std::shared_ptr<cor::MediaSample>& sample) override {
    created++;
    std::vector<std::unique_ptr<STex>> t;
    t.push_back(std::make_unique<STex>(0, 0, 0));
    const AVFrame* f = sample->GetFrame().get();
    return std::make_shared<TextureFrame>(std::move(t), f->width, f->height, RGBA8, 0, 0, false, true);
  }
  void RecycleTextureFrame(const std::shared_ptr<TextureFrame>&) override { recycled++; }
  // Only the size decides: a sample of another pixel format but equal size still counts as a match
  // here, and a null frame never does.
  bool CanReuse(const std::shared_ptr<TextureFrame>& frame, const std::shared_ptr<cor::MediaSample>& sample) override {
    const AVFrame* f = sample->GetFrame().get();
    return frame && frame->GetWidth() == f->width && frame->GetHeight() == f->height;
  }
  bool LoadFrame(const std::shared_ptr<cor::MediaSample>&, const std::shared_ptr<TextureFrame>&) override {
    return true;
  }
  void Finish() override {}

  int created = 0;
  int recycled = 0;

 private:
  int format_;
};

// The frame carries only a size and a format, with no pixel buffers, so nothing in these tests may
// read its data. The deleter is a lambda because av_frame_free takes the address of the pointer.
std::shared_ptr<cor::MediaSample> sampleOf(int width, int height, int format = AV_PIX_FMT_RGBA) {
  std::shared_ptr<AVFrame> f(av_frame_alloc(), [](AVFrame* p) { av_frame_free(&p); });
  f->width = width;
  f->height = height;
  f->format = format;
  return cor::NewMediaSampleWithFrame(f);
}

using Samples = TextureFramePool::Samples;

struct Group {
  Samples samples;
  bool expectRebuild;
  uint64_t expectSlot;  // the slot handed out for this group
};

// expectCreated counts the frames the RGBA loader makes over the whole case, across all rebuilds,
// and is also the number it must get back once the pool is gone.
struct PoolCase {
  const char* name;
  uint64_t slots;
  std::vector<Group> groups;
  int expectCreated;
  int expectUnsupportedLines;
};

// The lambdas build new samples for each group, so a pool can only be found reusable by the shape
// of the samples, not by their identity.
std::vector<PoolCase> poolCases() {
  const auto big = [] { return Samples{sampleOf(3840, 1920)}; };
  const auto small = [] { return Samples{sampleOf(1920, 960)}; };
  const auto two = [] { return Samples{sampleOf(64, 32), sampleOf(64, 32)}; };
  const auto one = [] { return Samples{sampleOf(64, 32)}; };
  const auto unsupported = [] { return Samples{sampleOf(64, 32, AV_PIX_FMT_GRAY8)}; };
  std::vector<PoolCase> cases;
  // Ten groups get slots 0, 1, 2, 0 and so on up to slot 0 for the tenth. Only the first rebuilds,
  // so three frames serve them all.
  PoolCase ring{"ring of 3 over 10 groups", 3, {}, 3, 0};
  for (int i = 0; i < 10; i++) ring.groups.push_back({big(), i == 0, uint64_t(i % 3)});
  cases.push_back(ring);
  // The third group arrives at slot 2 with a new size. All three slots are rebuilt but the index
  // stays at 2, and the next group wraps to 0: 3 + 3 = 6 frames.
  cases.push_back({"size change keeps the ring position",
                   3,
                   {{big(), true, 0}, {big(), false, 1}, {small(), true, 2}, {small(), false, 0}},
                   6,
                   0});
  // Two slots of one sample make 2 frames, then two slots of two samples make 4 more. The sample
  // count is part of the shape even when the sizes agree.
  cases.push_back({"one sample then two", 2, {{one(), true, 0}, {two(), true, 1}, {two(), false, 0}}, 2 + 4, 0});
  // The single rebuild logs one line for each of the three slots. Later groups find the empty
  // entries reusable, so they neither rebuild nor log again.
  cases.push_back({"unsupported format once per slot",
                   3,
                   {{unsupported(), true, 0}, {unsupported(), false, 1}, {unsupported(), false, 2}},
                   0,
                   3});
  return cases;
}

TEST(TextureFramePool, EdgeCases) {
  for (const PoolCase& c : poolCases()) {
    SCOPED_TRACE(c.name);
    auto loader = std::make_shared<FakeLoader>(AV_PIX_FMT_RGBA);
    // The NV12 loader stands first so that the pool has to pass over one that declines the sample.
    // Taking the first loader blindly would leave the RGBA counter at 0.
    const std::vector<std::shared_ptr<TextureLoader>> loaders{std::make_shared<FakeLoader>(AV_PIX_FMT_NV12), loader};
    int unsupportedLines = 0;
    {
      // An inner scope ends the pool before the recycled count is checked, while the loaders it
      // points to are still alive.
      TextureFramePool pool(c.slots, &loaders);
      std::set<const TextureFrame*> frames;
      for (size_t g = 0; g < c.groups.size(); g++) {
        SCOPED_TRACE(g);
        const Group& group = c.groups[g];
        LogLines log;
        // Each group follows the same order: ask whether the pool fits, reset it if not, use the
        // current slot, then advance. The index is read before Advance, so it names the slot of
        // this group.
        const bool reusable = pool.IsReusable(group.samples);
        EXPECT_EQ(!reusable, group.expectRebuild);
        if (!reusable) pool.ResetPool(group.samples);
        for (const std::string& line : Only(log.Take(), 'E')) {
          EXPECT_EQ(line, "E Unsupported format " + std::to_string(AV_PIX_FMT_GRAY8));
          unsupportedLines++;
        }
        EXPECT_EQ(pool.GetCurrentIndex(), group.expectSlot);
        TextureFramePool::Slot& slot = pool.CurrentSlot();
        ASSERT_EQ(slot.size(), group.samples.size());
        for (auto& entry : slot) {
          if (entry.first) frames.insert(entry.first.get());
          // An unsupported sample keeps its place in the slot as a pair of nulls, so entries still
          // line up with samples. A half-filled pair is an error.
          EXPECT_EQ(entry.first == nullptr, entry.second == nullptr);
        }
        pool.Advance();
      }
      EXPECT_EQ(loader->created, c.expectCreated);
      EXPECT_EQ(unsupportedLines, c.expectUnsupportedLines);
    }
    // Every frame the pool made is handed back to its loader.
    EXPECT_EQ(loader->recycled, c.expectCreated);
  }
}

// Six groups go twice round three slots and must meet exactly three frames: fewer would mean slots
// sharing a frame, more would mean frames remade without a reset.
TEST(TextureFramePool, DistinctFramesPerSlot) {
  auto loader = std::make_shared<FakeLoader>(AV_PIX_FMT_RGBA);
  const std::vector<std::shared_ptr<TextureLoader>> loaders{loader};
  TextureFramePool pool(3, &loaders);
  const Samples samples{sampleOf(8, 8)};
  pool.ResetPool(samples);
  std::set<const TextureFrame*> frames;
  for (int i = 0; i < 6; i++) {
    ASSERT_TRUE(pool.IsReusable(samples));
    frames.insert(pool.CurrentSlot()[0].first.get());
    pool.Advance();
  }
  EXPECT_EQ(frames.size(), 3u);
}

// The pool keeps a pointer to the loader list, so a loader added later is seen without telling the
// pool. An empty entry is reusable only as long as no loader accepts its sample.
TEST(TextureFramePool, LoaderBecomingAvailableRebuilds) {
  auto rgba = std::make_shared<FakeLoader>(AV_PIX_FMT_RGBA);
  std::vector<std::shared_ptr<TextureLoader>> loaders{rgba};
  TextureFramePool pool(1, &loaders);
  const Samples gray{sampleOf(8, 8, AV_PIX_FMT_GRAY8)};
  LogLines log;
  pool.ResetPool(gray);
  log.Take();
  EXPECT_TRUE(pool.IsReusable(gray));
  loaders.push_back(std::make_shared<FakeLoader>(AV_PIX_FMT_GRAY8));
  EXPECT_FALSE(pool.IsReusable(gray));
}

}  // namespace
}  // namespace orxrender
