// AudioResampler: re-cutting into fixed frames, time stamps across the
// conversion delay, rate changes mid-stream and planar / packed copies.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include "av_toolbox/audio_resampler.h"
#include "av_toolbox/frame_util.h"

namespace {

// Sample i holds start + i on the left channel and its negative on the right, so a lost, repeated
// or swapped sample shows in its value. FLTP gives each channel its own plane; the other branch
// writes packed float pairs into data[0], so pass only AV_SAMPLE_FMT_FLT there.
std::shared_ptr<AVFrame> Ramp(int n, int rate, AVSampleFormat fmt, int64_t pts, float start) {
  auto f = cor::NewAudioFrame(AV_CH_LAYOUT_STEREO, rate, n, fmt);
  for (int i = 0; i < n; ++i) {
    const float v = start + i;
    if (fmt == AV_SAMPLE_FMT_FLTP) {
      reinterpret_cast<float*>(f->data[0])[i] = v;
      reinterpret_cast<float*>(f->data[1])[i] = -v;
    } else {
      reinterpret_cast<float*>(f->data[0])[2 * i] = v;
      reinterpret_cast<float*>(f->data[0])[2 * i + 1] = -v;
    }
  }
  f->pts = pts;
  return f;
}

}  // namespace

TEST(AudioResampler, RecutsIntoFixedFramesWithContinuousSamples) {
  for (AVSampleFormat fmt : {AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_FLT}) {
    cor::AudioResampler r({1, 48000});
    r.SetOutputFrameSize(1024);
    std::vector<std::shared_ptr<AVFrame>> out;
    r.Convert(Ramp(1500, 48000, fmt, 0, 0), out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->nb_samples, 1024);
    EXPECT_EQ(out[0]->pts, 0);
    // The second block starts at pts 1500 and value 1500, so it continues the first without a gap.
    // The 476 samples left from the first block join these 1500: 1976 in all, enough for one more
    // frame of 1024 with 952 kept back.
    r.Convert(Ramp(1500, 48000, fmt, 1500, 1500), out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1]->nb_samples, 1024);
    EXPECT_EQ(out[1]->pts, 1024);
    // Flush gives out the short remainder instead of padding it: 3000 - 2 * 1024 = 952 samples.
    r.Flush(out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[2]->nb_samples, 952);
    EXPECT_EQ(out[2]->pts, 2048);
    // Same format and rate: the samples pass unchanged and in order, per channel.
    int k = 0;
    // k runs on across the frames, so the check also covers the joins, such as sample 1500, which
    // lies inside the second output frame.
    for (const auto& f : out)
      for (int i = 0; i < f->nb_samples; ++i, ++k) {
        const float l = fmt == AV_SAMPLE_FMT_FLTP ? reinterpret_cast<float*>(f->data[0])[i]
                                                  : reinterpret_cast<float*>(f->data[0])[2 * i];
        const float rr = fmt == AV_SAMPLE_FMT_FLTP ? reinterpret_cast<float*>(f->data[1])[i]
                                                   : reinterpret_cast<float*>(f->data[0])[2 * i + 1];
        ASSERT_FLOAT_EQ(l, float(k)) << k;
        ASSERT_FLOAT_EQ(rr, -float(k)) << k;
      }
    EXPECT_EQ(k, 3000);
    out.clear();
    // A second flush finds nothing left: the first one must have emptied the store.
    r.Flush(out);
    EXPECT_TRUE(out.empty());
  }
}

TEST(AudioResampler, MillisecondTimeBase) {
  cor::AudioResampler r({1, 1000});
  r.SetOutputFrameSize(1024);
  std::vector<std::shared_ptr<AVFrame>> out;
  r.Convert(Ramp(1500, 48000, AV_SAMPLE_FMT_FLTP, 100, 0), out);
  // 1500 samples last 31.25 ms, so in whole milliseconds this block starts at 131. The output time
  // has to come from counted samples, not from adding rounded block lengths.
  r.Convert(Ramp(1500, 48000, AV_SAMPLE_FMT_FLTP, 131, 0), out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1]->pts, 121);  // 100 + 1024 samples (21 ms, truncated)
}

// No output frame size is set, so each block comes out at once and whole. The sizes 700, 701 and
// 702 differ so that a block merged with its neighbour or cut would be noticed.
TEST(AudioResampler, FrameSizeZeroPassesEachBlock) {
  cor::AudioResampler r({1, 48000});
  std::vector<std::shared_ptr<AVFrame>> out;
  for (int i = 0; i < 3; ++i) {
    r.Convert(Ramp(700 + i, 48000, AV_SAMPLE_FMT_FLTP, i * 1000, 0), out);
    ASSERT_EQ(out.size(), size_t(i + 1));
    EXPECT_EQ(out.back()->nb_samples, 700 + i);
  }
}

TEST(AudioResampler, RateChangeDrainsTheOldContextFirst) {
  cor::AudioResampler r({1, 48000});
  r.SetOutputSampleRate(48000);
  r.SetOutputSampleFormat(AV_SAMPLE_FMT_FLTP);
  std::vector<std::shared_ptr<AVFrame>> out;
  // 44100 -> 48000: the first block starts at the input's time.
  r.Convert(Ramp(4410, 44100, AV_SAMPLE_FMT_FLTP, 0, 0), out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]->pts, 0);
  EXPECT_GT(r.GetDelayMs(), -1);
  // 4410 samples at 44100 Hz last 0.1 s, which is 4800 samples at 48000 Hz. What the first output
  // lacks of that is still inside the conversion context.
  const int64_t delay_samples = 4800 - out[0]->nb_samples;
  ASSERT_GT(delay_samples, 0);  // the filter holds some samples back
  r.Convert(Ramp(4410, 44100, AV_SAMPLE_FMT_FLTP, 4800, 0), out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1]->pts, 4800 - delay_samples);  // minus what the context still holds
  // Now 48000 in: the 44100 context's delayed samples come first, ending
  // where the previous input ended (9600), then the new input.
  r.Convert(Ramp(960, 48000, AV_SAMPLE_FMT_FLTP, 9600, 0), out);
  // This one call adds two frames: the rest of the old context and then the new block. Draining
  // after the new input, or not at all, would break the order or lose the tail.
  ASSERT_EQ(out.size(), 4u);
  EXPECT_GT(out[2]->nb_samples, 0);
  EXPECT_EQ(out[2]->pts + out[2]->nb_samples, 9600);
  EXPECT_EQ(out[3]->pts, 9600);
  EXPECT_EQ(out[3]->nb_samples, 960);
  for (const auto& f : out) EXPECT_EQ(f->sample_rate, 48000);
}

// Both a flush and a null frame are accepted before any input has set a format; they add no frame
// and leave the delay at 0.
TEST(AudioResampler, FlushWithoutInputIsEmpty) {
  cor::AudioResampler r({1, 48000});
  r.SetOutputFrameSize(1024);
  std::vector<std::shared_ptr<AVFrame>> out;
  r.Flush(out);
  r.Convert(nullptr, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(r.GetDelayMs(), 0);
}
