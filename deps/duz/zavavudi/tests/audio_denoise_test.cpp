// The noise suppression stack: exact alignment with the delay-only model
// against speexdsp run here directly, real suppression of white noise on a
// tone made by the ffmpeg program, other rates and channel counts, metadata.
#include <speex/speex_preprocess.h>

#include <cmath>
#include <random>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "audio_test_util.h"
#include "av_toolbox/frame_util.h"
#include "av_toolbox/rnn_denoise_sync.h"
#include "editor2/utils/AudioDenoise.h"
#include "editor2/utils/AudioSampleDenoise.h"
#include "editor2/utils/SisoFilter.h"

namespace cor {
namespace {

using test::Interleave;
using test::MakeSamples;
using test::ReadF32;
using test::RunFfmpeg;

// Fixed seeds give the same samples on each run. With a deviation of 3000 the limits lie almost
// eleven deviations out, so the clamp is only there to keep the cast in range.
std::vector<int16_t> Noise(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> d(0.0, 3000.0);
  std::vector<int16_t> v(n);
  for (auto& s : v) s = static_cast<int16_t>(std::clamp(d(rng), -32768.0, 32767.0));
  return v;
}

// The samples are copied, so the caller's buffer can be reused; `data` must hold at least `n` of
// them. `pts` is stored as given, in the time base of the stage that takes the frame.
std::shared_ptr<AVFrame> MonoS16(const int16_t* data, int n, int64_t pts) {
  auto f = NewAudioFrame(AV_CH_LAYOUT_MONO, 48000, n, AV_SAMPLE_FMT_S16);
  std::copy(data, data + n, reinterpret_cast<int16_t*>(f->data[0]));
  f->pts = pts;
  return f;
}

// The delay-only model leaves the sound as it is, so whatever comes out can be compared with the
// input sample by sample. The refused frames must neither enter the stream nor stop it.
TEST(RnnDenoiseSyncSizes, UnalignableSizesAreRefusedWithoutStopping) {
  RnnDenoiseSync sync(rnnoise_delay_only_model());
  const std::vector<int16_t> x = Noise(4096, 1);
  sync.SendFrame(MonoS16(x.data(), 700, 0));  // 481..959: refused
  EXPECT_EQ(sync.current_frame(), nullptr);
  sync.SendFrame(MonoS16(x.data(), 1024, 0));
  sync.SendFrame(MonoS16(x.data(), 2048, 1024));  // another size: refused
  // One accepted frame is not enough for output: the stage holds it until the next 1024 samples
  // arrive. The refused 2048 must not release it either.
  EXPECT_EQ(sync.RecvFrame(), nullptr);
  auto second = MonoS16(x.data() + 1024, 1024, 1024);
  sync.SendFrame(second);
  auto first = sync.RecvFrame();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->pts, 0);
  EXPECT_EQ(first->nb_samples, 1024);
  // Exact equality at the same index shows that the model's delay has been taken out again; a
  // shift of a single sample would fail on noise.
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(reinterpret_cast<int16_t*>(first->data[0])[i], x[i]);
}

// The expected signal is built from the same input by scaling it with 0.85 and running speexdsp on
// it. The weights 0.4 and 0.6 do not appear in it, as the delay-only voice path adds no change of
// its own.
TEST(AudioDenoiseAlignment, DelayOnlyEqualsSpeexOfTheScaledInput) {
  const int frames = 40;
  const std::vector<int16_t> x = Noise(1024 * frames, 2);
  // With one tick per sample the pts are plain sample counts, so they can be compared without
  // rounding at the end.
  AudioDenoise denoise(AVRational{1, 48000}, 0.4f, 0.6f, rnnoise_delay_only_model());
  std::vector<int16_t> got;
  std::vector<int64_t> pts;
  // Takes whatever is ready until a null frame. It runs after each send and again after the end of
  // stream, so `got` and `pts` grow in output order.
  auto drain = [&] {
    while (auto f = denoise.RecvFrame()) {
      auto* d = reinterpret_cast<int16_t*>(f->data[0]);
      got.insert(got.end(), d, d + f->nb_samples);
      pts.push_back(f->pts);
    }
  };
  for (int i = 0; i < frames; ++i) {
    denoise.SendFrame(MonoS16(x.data() + i * 1024, 1024, i * 1024));
    drain();
    if (i == 0) { EXPECT_TRUE(got.empty()); }  // the voice stage holds its first frame
  }
  // If this frame were taken, the output would grow past the 40 * 1024 = 40960 samples that the
  // size check expects.
  denoise.SendFrame(MonoS16(x.data(), 1023, 0));  // refused
  // The frame still held inside comes out only after this, so the last drain has to follow it.
  denoise.SendEof();
  drain();
  EXPECT_EQ(denoise.status(), nullptr);
  // The frame size given here must equal the 1024 samples passed to each run. One state serves all
  // frames in order because its noise estimate carries over from frame to frame.
  SpeexPreprocessState* st = speex_preprocess_state_init(1024, 48000);
  // The ctl call takes an untyped pointer, so the compiler cannot check these: the switches are
  // read as spx_int32_t, the decay and level as float.
  spx_int32_t on = 1, off = 0;
  float zero = 0;
  speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_DENOISE, &on);
  speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_AGC, &off);
  speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_DEREVERB, &off);
  speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_DEREVERB_DECAY, &zero);
  speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_DEREVERB_LEVEL, &zero);
  std::vector<int16_t> ref(x.size());
  // The cast cuts towards zero: 1001 * 0.85 = 850.85 becomes 850. A path that rounds would give
  // 851, which is why the comparison below allows a difference of one.
  for (size_t i = 0; i < x.size(); ++i) ref[i] = static_cast<int16_t>(x[i] * 0.85f);
  for (int i = 0; i < frames; ++i) speex_preprocess_run(st, ref.data() + i * 1024);
  speex_preprocess_state_destroy(st);
  ASSERT_EQ(got.size(), ref.size());
  for (size_t i = 0; i < ref.size(); ++i) ASSERT_NEAR(got[i], ref[i], 1) << i;
  ASSERT_EQ(pts.size(), static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) EXPECT_EQ(pts[i], i * 1024);
}

// Least-squares amplitude of the tone at `freq` over [from, to).
double ToneAmplitude(const std::vector<float>& x, double freq, int rate, size_t from, size_t to) {
  // Sine and cosine are summed separately so that the phase of the tone, and with it any small
  // delay, does not change the result.
  double s = 0, c = 0;
  for (size_t i = from; i < to; ++i) {
    const double w = 2 * M_PI * freq * i / rate;
    s += x[i] * std::sin(w);
    c += x[i] * std::cos(w);
  }
  // A tone of amplitude A sums to A * N / 2 over whole periods: 0.25 over 19200 samples gives
  // 2400, and 2400 * 2 / 19200 is 0.25 again. The range should hold whole periods; at 1000 Hz and
  // 48000 a period is 48 samples, so 19200 is 400 of them.
  return std::hypot(s, c) * 2 / static_cast<double>(to - from);
}

// The range must not be empty, since its length is the divisor.
double Rms(const std::vector<float>& x, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

// Drains after each send and once more after the end of stream, so held samples are included. It
// ends the stream, so a denoiser is passed here only once.
SampleList DenoiseAll(AudioSampleDenoise& denoise, const SampleList& in) {
  SampleList out;
  auto drain = [&] {
    for (;;) {
      // A null sample without an error means that nothing is ready now; starting from a fresh
      // pointer keeps an old sample from being taken for a new one.
      std::shared_ptr<MediaSample> s;
      EXPECT_EQ(denoise.RecvSample(&s), nullptr);
      if (!s) break;
      out.push_back(s);
    }
  };
  for (const auto& s : in) {
    EXPECT_EQ(denoise.SendSample(s), nullptr);
    drain();
  }
  denoise.SendEof();
  drain();
  return out;
}

// The tone sounds for the first half of every second: a tone that never
// stops is stationary, which is what a noise estimator learns as noise.
TEST(AudioSampleDenoise, WhiteNoiseOnAToneIsSuppressed) {
  const std::string dir = test::AudioTempDir();
  // normalize=0 makes amix add the inputs as they are; otherwise both would be scaled down and the
  // tone would not have its amplitude of 0.25.
  ASSERT_TRUE(RunFfmpeg("-filter_complex \"aevalsrc='0.25*sin(2*PI*1000*t)*lt(mod(t,1),0.5)'"
                        ":s=48000:d=6[t];anoisesrc=r=48000:d=6:a=0.03:c=white:seed=4[n];"
                        "[t][n]amix=inputs=2:normalize=0\" -ac 1 -f f32le " + dir + "noisy.raw"));
  const std::vector<float> noisy = ReadF32(dir + "noisy.raw");
  ASSERT_EQ(noisy.size(), 6u * 48000u);
  const AVRational tb{1, 1000};
  AudioSampleDenoise denoise(tb, 0.3f, 0.7f);
  SampleList out = DenoiseAll(denoise, MakeSamples(noisy, 1, 48000, AV_SAMPLE_FMT_FLT, 1024, tb));
  const std::vector<float> got = Interleave(out);
  // Equal lengths let the same index windows be used on input and output below.
  ASSERT_EQ(got.size(), noisy.size());
  // From the second second on, once the noise estimates have settled.
  double tone_in = 0, tone_out = 0, noise_in = 0, noise_out = 0;
  for (size_t sec = 1; sec < 6; ++sec) {
    // The `on` window covers 50 to 450 ms of the second, inside the tone; `off` covers 550 to 950
    // ms, where only noise is left. The 50 ms margins keep the edges of the tone out: for second 1
    // the windows start at 50400 and 74400.
    const size_t on = sec * 48000 + 2400, off = sec * 48000 + 26400, len = 19200;
    tone_in += ToneAmplitude(noisy, 1000, 48000, on, on + len);
    tone_out += ToneAmplitude(got, 1000, 48000, on, on + len);
    noise_in += Rms(noisy, off, off + len);
    noise_out += Rms(got, off, off + len);
  }
  // The 6 dB asked for below means that the noise level is about halved, as 20 * log10(2) is 6.02.
  const double reduction_db = 20 * std::log10(noise_in / noise_out);
  // Measured against 0.85 of the input, the gain the stack applies by itself. The limit of 1.5 dB
  // allows a factor of about 0.84 to 1.19.
  const double tone_db = 20 * std::log10(tone_out / (0.85 * tone_in));
  std::printf("noise reduction %.2f dB, tone %.2f dB from 0.85 x input\n", reduction_db, tone_db);
  EXPECT_GE(reduction_db, 6.0);
  EXPECT_LE(std::fabs(tone_db), 1.5);
}

TEST(AudioSampleDenoise, OtherRatesAndLayoutsRunToTheEnd) {
  struct Case {
    int rate, channels;
    AVSampleFormat fmt;
  };
  for (const Case& c : {Case{44100, 2, AV_SAMPLE_FMT_FLTP}, Case{96000, 1, AV_SAMPLE_FMT_FLT}}) {
    SCOPED_TRACE(c.rate);
    // The extra 333 keep the length off a multiple of the 1000-sample block: 88533 at 44100. The
    // total below therefore fails if the tail is lost or padded on the way through conversion.
    const size_t n = static_cast<size_t>(c.rate) * 2 + 333;
    std::vector<float> x(n * c.channels);
    for (size_t i = 0; i < x.size(); ++i) x[i] = 0.2f * std::sin(0.03f * static_cast<float>(i));
    const AVRational tb{1, c.rate};
    AudioSampleDenoise denoise(tb, 0.5f, 0.5f);
    SampleList out = DenoiseAll(denoise, MakeSamples(x, c.channels, c.rate, c.fmt, 1000, tb));
    ASSERT_FALSE(out.empty());
    size_t total = 0;
    for (const auto& s : out) {
      const AVFrame* f = s->GetFrame().get();
      // Rate, format and channel count have to come back as they went in, whatever the stages use
      // inside.
      EXPECT_EQ(f->sample_rate, c.rate);
      EXPECT_EQ(f->format, c.fmt);
      EXPECT_EQ(f->ch_layout.nb_channels, c.channels);
      total += f->nb_samples;
    }
    EXPECT_EQ(total, n);
  }
}

TEST(AudioDenoise, MixerErrorIsKeptAndReturned) {
  // A time base the mixer's sources refuse: the mixer fails on its first frame.
  const AVRational bad_tb{-1, 1000};
  const std::vector<int16_t> x = Noise(4 * 1024, 2);
  AudioDenoise denoise(bad_tb, 0.5f, 0.5f, rnnoise_delay_only_model());
  // Several frames are sent because the voice stage holds its first one; a single frame might not
  // reach the mixer before the end of stream.
  for (int i = 0; i < 4; ++i) denoise.SendFrame(MonoS16(x.data() + i * 1024, 1024, i * 1024));
  denoise.SendEof();
  ASSERT_NE(denoise.status(), nullptr);
  EXPECT_NE(denoise.status()->desc.find("AudioMixer create abuffer"), std::string::npos);
  EXPECT_EQ(denoise.RecvFrame(), nullptr);

  AudioSampleDenoise sample_denoise(bad_tb, 0.5f, 0.5f, rnnoise_delay_only_model());
  for (int i = 0; i < 4; ++i) {
    auto s = NewMediaSampleWithFrame(MonoS16(x.data() + i * 1024, 1024, i * 1024));
    // Sending still succeeds although the mixer cannot work; in this class the error comes out of
    // RecvSample.
    ASSERT_EQ(sample_denoise.SendSample(s), nullptr);
  }
  sample_denoise.SendEof();
  std::shared_ptr<MediaSample> out;
  std::shared_ptr<Error> err = sample_denoise.RecvSample(&out);
  ASSERT_NE(err, nullptr);
  EXPECT_NE(err->desc.find("AudioMixer create abuffer"), std::string::npos);
  EXPECT_EQ(out, nullptr);
}

TEST(AudioSampleDenoise, OutputMetadataFollowThePts) {
  const AVRational tb{1, 1000};
  AudioSampleDenoise denoise(tb, 0.5f, 0.5f, rnnoise_delay_only_model());
  std::shared_ptr<MediaSample> none;
  // Asking before any input is no error: the result is success and no sample.
  EXPECT_EQ(denoise.RecvSample(&none), nullptr);
  EXPECT_EQ(none, nullptr);
  std::vector<float> x(30 * 1024);
  for (size_t i = 0; i < x.size(); ++i) x[i] = 0.1f * std::sin(0.01f * static_cast<float>(i));
  SampleList in = MakeSamples(x, 1, 48000, AV_SAMPLE_FMT_FLT, 1024, tb);
  // 1024 samples are 21.33 ms and 2048 are 42.67 ms, rounded to 21 and 43.
  EXPECT_EQ(in[1]->GetFrame()->pts, 21);
  EXPECT_EQ(in[2]->GetFrame()->pts, 43);
  // The index as track name shows later which input an output took its metadata from.
  for (size_t i = 0; i < in.size(); ++i) in[i]->GetMeta()->trackName = std::to_string(i);
  SampleList out = DenoiseAll(denoise, in);
  ASSERT_EQ(out.size(), in.size());
  for (const auto& s : out) {
    const int64_t pts = s->GetFrame()->pts;
    size_t expect = 0;
    // The expected source is the last input that starts at or before the output; this relies on
    // the input pts rising. An output at 43 belongs to input 2, one at 42 to input 1.
    for (size_t i = 0; i < in.size(); ++i) {
      if (in[i]->GetFrame()->pts <= pts) expect = i;
    }
    EXPECT_EQ(s->GetMeta()->trackName, std::to_string(expect)) << pts;
    EXPECT_EQ(s->GetFrame()->nb_samples, 1024);
  }
  // The filter form hands the samples on unchanged in count.
  RnnDenoiseFilter filter(0.5f, 0.5f, tb);
  SampleList filtered;
  for (const auto& s : MakeSamples(x, 1, 48000, AV_SAMPLE_FMT_FLT, 1024, tb)) {
    ASSERT_EQ(filter.Filter(s, &filtered), nullptr);
  }
  // The null sample ends the stream and brings out what the filter still holds; without it the
  // count below would fall short.
  ASSERT_EQ(filter.Filter(nullptr, &filtered), nullptr);
  EXPECT_EQ(Interleave(filtered).size(), x.size());
}

}  // namespace
}  // namespace cor
