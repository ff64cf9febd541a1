// The file clip frame reader over the decoder pool and the disk-cached head
// and tail windows, in the calling order of the video track reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "cache_clip_fixtures.h"
#include "cache_test_util.h"
#include "editor2/preview2/FileClipFrameReader.h"
#include "editor2/preview2/FileSource.h"
#include "editor2/preview2/SampleCache.h"
#include "editor2/preview2/SourceManager.h"
#include "editor2/reader/MediaAssetReaderOutput.h"
#include "player/Clip.h"
#include "player/DecoderPool.h"

namespace {

namespace fs = std::filesystem;
using cor::AVType;
using cor::FileClip;
using cor::MediaSample;

// A video clip of the source range [start, end] ms at media time 0.
std::shared_ptr<FileClip> VideoClip(const std::string& url, double start, double end, int index,
                                    bool caches) {
  auto clip = std::make_shared<FileClip>(url, start, end, 2000, AVType::VIDEO,
                                         std::vector<cor::TimeScale>{}, 0.0, 0.0, 1.0, 0.0, 0.0,
                                         false, 0.0, 1.0, false, 30.0);
  clip->Build("video", index, 0, 0, 0);
  clip->cacheHead = clip->cacheTail = caches;
  return clip;
}

// One frame reader with its file source, as the track reader sets it up.
struct Reader {
  std::shared_ptr<FileClip> clip;
  std::unique_ptr<cor::FileSource> source;
  std::unique_ptr<cor::FileClipFrameReader> reader;

  Reader(std::shared_ptr<FileClip> c, cor::DecoderPool* pool, const std::string& cacheBase)
      : clip(std::move(c)) {
    source = std::make_unique<cor::FileSource>(clip->GetUrl(), 0, clip->GetReadStart().first,
                                               false, true, std::map<int, cor::any>{});
    reader = std::make_unique<cor::FileClipFrameReader>(clip, source.get(), pool,
                                                        std::map<int, cor::any>{});
    reader->cacheText_ = cacheBase;
    reader->interrupter_ = std::make_shared<cor::Interrupter>();
  }
  std::vector<std::shared_ptr<MediaSample>> ReadAll() {
    std::vector<std::shared_ptr<MediaSample>> out;
    for (;;) {
      std::shared_ptr<MediaSample> s;
      auto err = reader->NextSample(s);
      if (err) {
        ADD_FAILURE() << *err;
        break;
      }
      if (!s) break;
      out.push_back(s);
    }
    return out;
  }
};

struct Folder {
  std::string base = cachetest::MakeTempDir("reader");
  ~Folder() { fs::remove_all(base); }
};

// With a head and a tail window the clip shows the frames it shows from the
// source alone: the same times, and pictures within the motion-JPEG loss.
TEST(ClipCacheReaderTest, HeadAndTailCachesGiveTheSourcesFrames) {
  constexpr double kPsnrFloorY = 30.0;  // dB
  Folder folder;
  const std::string url = cliptest::Files().video;
  auto pool = std::make_shared<cor::DecoderPool>();
  Reader plain(VideoClip(url, 300, 1700, 0, false), pool.get(), folder.base);
  Reader cached(VideoClip(url, 300, 1700, 0, true), pool.get(), folder.base);
  ASSERT_EQ(plain.reader->PrepareCache(nullptr), nullptr);
  ASSERT_EQ(cached.reader->PrepareCache(nullptr), nullptr);
  auto head = cached.reader->GetFrontCacher();
  auto tail = cached.reader->GetEndCacher();
  ASSERT_NE(head, nullptr);
  ASSERT_NE(tail, nullptr);
  // Head: from the start to the first key frame after start + 300 ms; tail:
  // the last 300 ms.
  EXPECT_EQ(head->GetStartFramePts(), 9 * cliptest::kFrameTicks);
  EXPECT_EQ(head->GetEndFramePts(), 30 * cliptest::kFrameTicks);
  EXPECT_EQ(tail->GetStartFramePts(), 42 * cliptest::kFrameTicks);
  EXPECT_EQ(tail->GetEndFramePts(), 51 * cliptest::kFrameTicks);
  EXPECT_EQ(head->GetName(), "cache_clip[0:0]");
  EXPECT_EQ(tail->GetName(), "ecache_clip[0:0]");

  ASSERT_EQ(plain.reader->Connect(), nullptr);
  auto want = plain.ReadAll();
  plain.reader->Disconnect();
  ASSERT_EQ(cached.reader->Connect(), nullptr);
  auto got = cached.ReadAll();
  cached.reader->Disconnect();
  ASSERT_EQ(want.size(), 43u);  // frames 9 to 51
  ASSERT_EQ(got.size(), want.size());
  int fromTail = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    const auto& g = *got[i]->GetMeta();
    const auto& w = *want[i]->GetMeta();
    EXPECT_NEAR(g.sampleTime, w.sampleTime, 1e-6) << i;
    EXPECT_NEAR(g.srcTime, w.srcTime, 1e-6) << i;
    EXPECT_EQ(got[i]->GetFrame()->pts, want[i]->GetFrame()->pts) << i;
    const AVFrame* gf = got[i]->GetFrame().get();
    const AVFrame* wf = want[i]->GetFrame().get();
    EXPECT_GE(cachetest::PlanePsnr(gf->data[0], gf->linesize[0], wf->data[0], wf->linesize[0], 640,
                                   320),
              kPsnrFloorY)
        << i;
    fromTail += g.GetBool(cor::kFromEndCacher, false) ? 1 : 0;
  }
  EXPECT_EQ(fromTail, 10);  // frames 42 to 51
}

// Steps of the track reader: keep what the next clip will take, connect, take
// the parked output back or wait for earlier releases, park at the end, and
// release everything when the clips are let go.
TEST(ClipCacheReaderTest, TrackReaderCallingOrder) {
  Folder folder;
  const auto& f = cliptest::Files();
  auto pool = std::make_shared<cor::DecoderPool>();
  Reader first(VideoClip(f.video, 0, 900, 0, false), pool.get(), folder.base);
  Reader second(VideoClip(f.video, 1000, 1900, 1, false), pool.get(), folder.base);
  Reader other(VideoClip(f.later, 0, 900, 2, false), pool.get(), folder.base);
  auto play = [&](Reader& r, size_t frames, int64_t firstPts) {
    pool->KeepDecoders({{r.clip->GetUrl(), r.clip->GetStreamSpecifier()}});
    ASSERT_EQ(r.reader->Connect(), nullptr);
    // Source frames; the reader repeats a late first frame up to the clip's start.
    std::vector<std::shared_ptr<MediaSample>> samples;
    for (const auto& s : r.ReadAll())
      if (s->GetMeta()->repeatOffsetMs < 0) samples.push_back(s);
    ASSERT_EQ(samples.size(), frames);
    EXPECT_NEAR(samples.front()->GetMeta()->srcTime, firstPts * 1000.0 / 15360, 1e-6);
    r.reader->Disconnect();
  };
  play(first, 28, 0);  // frames 0 to 27: 900 ms
  // The first clip parked its output at its end.
  ASSERT_EQ(pool->IdleCount(), 1u);
  std::weak_ptr<cor::MediaAssetReaderFrameOutput> parked = pool->Items().front()->output;
  ASSERT_NE(parked.lock()->decoder_for_testing(), nullptr);
  play(second, 28, 30 * cliptest::kFrameTicks);  // took it again and parked it again
  EXPECT_EQ(pool->PendingReleaseCount(), 0u);
  ASSERT_EQ(pool->IdleCount(), 1u);
  EXPECT_EQ(pool->Items().front()->output, parked.lock());
  // A clip of another file: the parked output goes to a release job, and the
  // new output's prepare waits for it.
  play(other, 26, 2 * cliptest::kFrameTicks);  // frames 2 to 27 of the later file
  EXPECT_TRUE(parked.expired());
  EXPECT_EQ(pool->PendingReleaseCount(), 0u);
  ASSERT_EQ(pool->IdleCount(), 1u);
  EXPECT_EQ(pool->Items().front()->url, f.later);
  // Letting the clips go releases every parked output.
  pool->KeepDecoders({});
  pool->WaitReleaseJobs();
  EXPECT_EQ(pool->IdleCount(), 0u);
  EXPECT_EQ(pool->PendingReleaseCount(), 0u);
}

}  // namespace
