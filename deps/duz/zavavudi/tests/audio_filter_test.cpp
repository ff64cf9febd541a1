// Single-input filters and their chain: samples against the ffmpeg program's
// own filters, the fade table, format changes and end of stream.
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "audio_test_util.h"
#include "editor2/utils/SisoFilter.h"

namespace cor {
namespace {

using test::Interleave;
using test::MakeSamples;
using test::ReadF32;
using test::RunFfmpeg;

// One step of a 16-bit sample on the float scale, the largest difference allowed from ffmpeg's own
// output.
constexpr float kLsb = 1.0f / 32768.0f;

// Outputs are appended to one list, and the closing null sample flushes the filter. The filter
// takes no more samples of that format afterwards, so each run needs a new one.
SampleList RunAll(SisoFilter& filter, const SampleList& in) {
  SampleList out;
  for (const auto& s : in) EXPECT_EQ(filter.Filter(s, &out), nullptr);
  EXPECT_EQ(filter.Filter(nullptr, &out), nullptr);
  return out;
}

TEST(AudioFilters, SameSamplesAsTheFfmpegProgram) {
  const std::string dir = test::AudioTempDir();
  const std::string wav = dir + "in.wav";
  // amerge puts the tone in one channel and the noise in the other, so swapped or mixed channels
  // would show up in the comparison.
  ASSERT_TRUE(RunFfmpeg("-f lavfi -i \"sine=frequency=440:sample_rate=48000:duration=12\" "
                        "-f lavfi -i \"anoisesrc=r=48000:d=12:a=0.3:seed=3\" "
                        "-filter_complex \"[0][1]amerge=inputs=2\" -c:a pcm_f32le " + wav));
  // The test reads the very samples that ffmpeg filters from the same wav, so a difference can
  // only arise in the filtering.
  ASSERT_TRUE(RunFfmpeg("-i " + wav + " -f f32le " + dir + "in.raw"));
  const std::vector<float> input = ReadF32(dir + "in.raw");
  ASSERT_EQ(input.size(), 12u * 48000u * 2u);
  // `make` builds the filter inside the loop, since each case needs a new one with the time base
  // chosen there.
  struct Case {
    std::string ffmpeg_af;
    std::function<std::shared_ptr<SisoFilter>(AVRational)> make;
  };
  // The fade-out start is the end less its length: 11500 - 3000 = 8500 ms, written as 8.5 seconds.
  const std::vector<Case> cases = {
      {"volume=0.5", [](AVRational tb) { return std::make_shared<AudioVolume>(0.5, tb); }},
      {"afade=t=in:st=1.5:d=2,afade=t=out:st=8.5:d=3",
       [](AVRational tb) { return std::make_shared<AFadeFilter>(2000, 3000, 1500, 11500, tb); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ffmpeg_af);
    ASSERT_TRUE(RunFfmpeg("-i " + wav + " -af \"" + c.ffmpeg_af + "\" -f f32le " + dir + "ref.raw"));
    const std::vector<float> ref = ReadF32(dir + "ref.raw");
    const AVRational tb{1, 48000};
    std::shared_ptr<SisoFilter> filter = c.make(tb);
    // Equal text means that both sides run the same filter description, so the sample comparison
    // tests the handling around it.
    EXPECT_EQ(filter->GenFilterDesc(), c.ffmpeg_af);
    SampleList out = RunAll(*filter, MakeSamples(input, 2, 48000, AV_SAMPLE_FMT_FLTP, 1024, tb));
    const std::vector<float> got = Interleave(out);
    // Checked first because the loop below indexes `ref` by the length of `got`.
    ASSERT_EQ(got.size(), ref.size());
    float worst = 0;
    for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::fabs(got[i] - ref[i]));
    EXPECT_LE(worst, kLsb);
    // Output pts are milliseconds.
    for (size_t i = 0; i < out.size(); ++i) {
      // The input is stamped in samples, the output in milliseconds: block 1 is at 21.33, so 21,
      // and block 2 at 42.67, so 43. This also requires output blocks to stay at 1024 samples.
      EXPECT_EQ(out[i]->GetFrame()->pts, std::llround(i * 1024 / 48.0)) << i;
    }
  }
}

TEST(AudioFilters, FadeTable) {
  struct Case {
    // All four are milliseconds, in the order the constructor takes them: the two fade lengths,
    // then start and end of the range.
    int64_t in, out, start, end;
    const char* desc;
  };
  // Row one shows the priority when the fades do not both fit: 3000 ms of fade in leave 1000 of
  // the 4000, so the fade out is cut to 1 second and starts at 3. In the last row the end lies
  // before the start, so no fade is left despite the lengths given.
  const Case cases[] = {
      {3000, 3000, 0, 4000, "afade=t=in:st=0:d=3,afade=t=out:st=3:d=1"},
      {2000, 3000, 1500, 11500, "afade=t=in:st=1.5:d=2,afade=t=out:st=8.5:d=3"},
      {0, 1000, 0, 4000, "afade=t=out:st=3:d=1"},
      {0, 0, 0, 4000, "acopy"},
      {1000, 1000, 4000, 2000, "acopy"},
  };
  for (const Case& c : cases) {
    AFadeFilter fade(c.in, c.out, c.start, c.end, AVRational{1, 1000});
    // The message is written while the description is built, so the capture has to surround that
    // call. It must appear in the acopy rows and stay away in the others.
    testing::internal::CaptureStderr();
    EXPECT_EQ(fade.GenFilterDesc(), c.desc);
    const std::string log = testing::internal::GetCapturedStderr();
    const bool acopy = std::string(c.desc) == "acopy";
    EXPECT_EQ(log.find("both fade in and fade out duration are zero, fallback to acopy filter") !=
                  std::string::npos,
              acopy);
  }
  EXPECT_EQ(AudioVolume(1.0, AVRational{1, 1000}).GenFilterDesc(), "volume=1");
}

TEST(AudioFilters, FormatChangeKeepsTheFirstRateAndFormat) {
  const AVRational tb{1, 1000};
  AudioVolume volume(1.0, tb);
  std::vector<float> stereo(4 * 1024 * 2, 0.25f), mono(1024, 0.5f);
  SampleList out;
  for (const auto& s : MakeSamples(stereo, 2, 48000, AV_SAMPLE_FMT_FLTP, 1024, tb)) {
    ASSERT_EQ(volume.Filter(s, &out), nullptr);
  }
  const size_t before = out.size();
  // The last argument is 3763 in integer arithmetic: the 4096 samples already sent, counted at
  // 44100. Both are 85.3 ms, so the new format carries on where the old one stopped.
  auto second = MakeSamples(mono, 1, 44100, AV_SAMPLE_FMT_FLT, 1024, tb, 4 * 1024 * 44100 / 48000);
  ASSERT_EQ(volume.Filter(second[0], &out), nullptr);
  ASSERT_EQ(volume.Filter(nullptr, &out), nullptr);
  ASSERT_GT(out.size(), before);
  int64_t total = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const AVFrame* f = out[i]->GetFrame().get();
    EXPECT_EQ(f->sample_rate, 48000);
    EXPECT_EQ(f->format, AV_SAMPLE_FMT_FLTP);
    // Only the layout follows the input. Outputs up to `before` were received ahead of the change
    // and must be stereo, the later ones mono.
    EXPECT_EQ(f->ch_layout.nb_channels, i < before ? 2 : 1);
    total += f->nb_samples;
  }
  // The mono block of 1024 at 44100 becomes about 1114.6 samples at 48000, so the sum is near
  // 5210.6; the margin of 2 covers rounding in the resampler.
  EXPECT_NEAR(static_cast<double>(total), 4 * 1024 + 1024 * 48000.0 / 44100.0, 2.0);
  // A sample after the end of stream in the same format is refused.
  SampleList late;
  auto again = MakeSamples(mono, 1, 44100, AV_SAMPLE_FMT_FLT, 1024, tb);
  std::shared_ptr<Error> err = volume.Filter(again[0], &late);
  ASSERT_NE(err, nullptr);
  EXPECT_NE(err->desc.find("SisoFilter send frame"), std::string::npos);
  // This compares pointers: the second call has to return the very same error object, not a new
  // one with equal text.
  EXPECT_EQ(volume.Filter(again[0], &late), err);  // sticky
}

TEST(AudioFilterChain, EmptyChainAndEndOfStream) {
  const AVRational tb{1, 1000};
  std::vector<float> data(3 * 1024 * 2, 0.5f);
  auto samples = MakeSamples(data, 2, 48000, AV_SAMPLE_FMT_FLTP, 1024, tb);

  SisoFilterChain empty({});
  SampleList out;
  ASSERT_EQ(empty.Filter(samples[0], &out), nullptr);
  ASSERT_EQ(out.size(), 1u);
  // An empty chain hands on the same sample object, and below it swallows the null end marker
  // instead of adding it to the output.
  EXPECT_EQ(out[0], samples[0]);
  out.clear();
  ASSERT_EQ(empty.Filter(nullptr, &out), nullptr);
  EXPECT_TRUE(out.empty());

  // End of stream on a filter that never got a sample: success, nothing.
  AudioVolume unused(0.5, tb);
  EXPECT_EQ(unused.Filter(nullptr, &out), nullptr);
  EXPECT_TRUE(out.empty());

  // Both fade lengths are 0, so the second filter only copies and the chain as a whole halves: 0.5
  // becomes 0.25.
  SisoFilterChain chain({std::make_shared<AudioVolume>(0.5, tb),
                         std::make_shared<AFadeFilter>(0, 0, 0, 1000, tb)});
  SampleList all;
  for (const auto& s : samples) ASSERT_EQ(chain.Filter(s, &all), nullptr);
  SampleList flushed;
  // The flush goes to a list of its own so that the next line can show that no null marker slips
  // through the chain into the output.
  ASSERT_EQ(chain.Filter(nullptr, &flushed), nullptr);
  for (const auto& s : flushed) ASSERT_NE(s, nullptr);
  all.insert(all.end(), flushed.begin(), flushed.end());
  const std::vector<float> got = Interleave(all);
  ASSERT_EQ(got.size(), data.size());
  for (float v : got) ASSERT_FLOAT_EQ(v, 0.25f);
}

}  // namespace
}  // namespace cor
