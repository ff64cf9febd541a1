// The weighted mixer: samples against the ffmpeg program's amix, weights
// changed while running, time stamps and the metadata of ended tracks.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "audio_test_util.h"
#include "editor2/utils/AudioMixer.h"

namespace cor {
namespace {

using test::Interleave;
using test::MakeSamples;
using test::ReadF32;
using test::RunFfmpeg;

// Drops the per-input metadata and keeps the order; the returned list shares the sample objects
// with `mixed`.
std::vector<std::shared_ptr<MediaSample>> Samples(const std::vector<std::shared_ptr<MixedAudioSample>>& mixed) {
  std::vector<std::shared_ptr<MediaSample>> out;
  for (const auto& m : mixed) out.push_back(m->sample);
  return out;
}

TEST(AudioMixer, SameSamplesAsTheFfmpegProgram) {
  const std::string dir = test::AudioTempDir();
  ASSERT_TRUE(RunFfmpeg("-f lavfi -i \"sine=frequency=440:sample_rate=48000:duration=3\" -ac 2 "
                        "-c:a pcm_f32le " + dir + "a.wav"));
  ASSERT_TRUE(RunFfmpeg("-f lavfi -i \"anoisesrc=r=48000:d=3:a=0.4:seed=5\" -ac 2 "
                        "-c:a pcm_f32le " + dir + "b.wav"));
  // The same mix made by ffmpeg itself, with the inputs in the order in which they are added to
  // the mixer below.
  ASSERT_TRUE(RunFfmpeg("-i " + dir + "a.wav -i " + dir + "b.wav -filter_complex "
                        "\"[0][1]amix=inputs=2:duration=longest:weights=0.8 1.2\" -f f32le " +
                        dir + "ref.raw"));
  ASSERT_TRUE(RunFfmpeg("-i " + dir + "a.wav -f f32le " + dir + "a.raw"));
  ASSERT_TRUE(RunFfmpeg("-i " + dir + "b.wav -f f32le " + dir + "b.raw"));
  const AVRational tb{1, 48000};
  AudioMixer mixer(48000, AV_SAMPLE_FMT_FLT, AV_CH_LAYOUT_STEREO);
  // 7 and 9 are only keys for AddFrame and SendEOF. The pads in the description are numbered by
  // the order of adding, in0 and in1, and the weights follow that order too.
  mixer.AddInput(7, tb, 48000, AV_SAMPLE_FMT_FLTP, AV_CH_LAYOUT_STEREO, 0.8);
  mixer.AddInput(9, tb, 48000, AV_SAMPLE_FMT_FLTP, AV_CH_LAYOUT_STEREO, 1.2);
  EXPECT_EQ(mixer.GenFilterDesc(), "[in0][in1]amix=inputs=2:duration=longest:weights=0.8 1.2[out]");
  // These samples are interleaved although input 7 was declared planar, while those of `b` match
  // their declaration. The mixer has to cope with a frame whose format differs from the declared
  // one.
  auto a = MakeSamples(ReadF32(dir + "a.raw"), 2, 48000, AV_SAMPLE_FMT_FLT, 1024, tb);
  auto b = MakeSamples(ReadF32(dir + "b.raw"), 2, 48000, AV_SAMPLE_FMT_FLTP, 1024, tb);
  // The loop below feeds both tracks by one index, so they need the same number of blocks.
  ASSERT_EQ(a.size(), b.size());
  std::vector<std::shared_ptr<MixedAudioSample>> mixed;
  for (size_t i = 0; i < a.size(); ++i) {
    mixer.AddFrame(7, a[i]);
    mixer.AddFrame(9, b[i]);
  }
  // With duration=longest the mix ends only when both inputs have ended, so both calls are needed
  // before the result has its full length.
  mixer.SendEOF(7);
  mixer.SendEOF(9);
  ASSERT_EQ(mixer.GetMixedSamples(&mixed), nullptr);
  const std::vector<float> got = Interleave(Samples(mixed));
  const std::vector<float> ref = ReadF32(dir + "ref.raw");
  ASSERT_EQ(got.size(), ref.size());
  float worst = 0;
  for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::fabs(got[i] - ref[i]));
  EXPECT_LE(worst, 1.0f / 32768.0f);
}

TEST(AudioMixer, WeightsChangedWhileRunningAndBeforeTheGraph) {
  const AVRational tb{1, 1000};
  AudioMixer mixer(48000, AV_SAMPLE_FMT_FLT, AV_CH_LAYOUT_MONO);
  mixer.AddInput(0, tb, 48000, AV_SAMPLE_FMT_FLT, AV_CH_LAYOUT_MONO, 1.0);
  mixer.AddInput(1, tb, 48000, AV_SAMPLE_FMT_FLT, AV_CH_LAYOUT_MONO, 1.0);
  // No frame has been added yet, so this change shows in the description that the graph is later
  // built from.
  mixer.UpdateWeights({0.3, 0.7});
  testing::internal::CaptureStderr();
  mixer.UpdateWeights({1.0, 2.0, 3.0});  // wrong count: one line, nothing changes
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find("AudioMixer UpdateWeights require same size of inputs. Inputs(2) != NewInputs(3)"),
            std::string::npos);
  EXPECT_EQ(mixer.GenFilterDesc(), "[in0][in1]amix=inputs=2:duration=longest:weights=0.3 0.7[out]");
  // Constant inputs of opposite sign give each pair of weights a value of its own, so a swapped or
  // ignored weight is noticed.
  const float va = 0.25f, vb = -0.5f;
  auto a = MakeSamples(std::vector<float>(40 * 1024, va), 1, 48000, AV_SAMPLE_FMT_FLT, 1024, tb);
  auto b = MakeSamples(std::vector<float>(40 * 1024, vb), 1, 48000, AV_SAMPLE_FMT_FLT, 1024, tb);
  std::vector<std::shared_ptr<MixedAudioSample>> first, second;
  for (size_t i = 0; i < 20; ++i) {
    mixer.AddFrame(0, a[i]);
    mixer.AddFrame(1, b[i]);
  }
  ASSERT_EQ(mixer.GetMixedSamples(&first), nullptr);
  ASSERT_FALSE(first.empty());
  std::vector<float> got = Interleave(Samples(first));
  // The sum is divided by the sum of the weights: 0.075 - 0.35 = -0.275, over 1.0.
  EXPECT_NEAR(got.back(), (0.3f * va + 0.7f * vb) / 1.0f, 1e-6);
  mixer.UpdateWeights({1.0, 3.0});
  // Continues with the next blocks, so the time stamps run on without a gap across the change of
  // weights.
  for (size_t i = 20; i < 40; ++i) {
    mixer.AddFrame(0, a[i]);
    mixer.AddFrame(1, b[i]);
  }
  ASSERT_EQ(mixer.GetMixedSamples(&second), nullptr);
  got = Interleave(Samples(second));
  ASSERT_GT(got.size(), 2048u);
  // Now (0.25 - 1.5) / 4 = -0.3125. Only the last 2048 samples are compared, which leaves open how
  // soon after UpdateWeights the new values take hold.
  for (size_t i = got.size() - 2048; i < got.size(); ++i) {
    ASSERT_NEAR(got[i], (1.0f * va + 3.0f * vb) / 4.0f, 1e-6) << i;
  }
}

TEST(AudioMixer, FramesWithoutPtsCountFromTheStart) {
  const AVRational tb{1, 1000};
  AudioMixer mixer(48000, AV_SAMPLE_FMT_FLT, AV_CH_LAYOUT_MONO);
  mixer.AddInput(0, tb, 48000, AV_SAMPLE_FMT_FLT, AV_CH_LAYOUT_MONO, 1.0);
  auto a = MakeSamples(std::vector<float>(3 * 1024, 0.1f), 1, 48000, AV_SAMPLE_FMT_FLT, 1024, tb);
  for (auto& s : a) {
    // Clears the stamp on the frame itself, so the mixer has only the sample counts to go by.
    s->GetFrame()->pts = AV_NOPTS_VALUE;
    mixer.AddFrame(0, s);
  }
  mixer.SendEOF(0);
  std::vector<std::shared_ptr<MixedAudioSample>> mixed;
  ASSERT_EQ(mixer.GetMixedSamples(&mixed), nullptr);
  ASSERT_GE(mixed.size(), 3u);
  // The times come from the running sample count and are rounded once: 2048 samples are 42.67 ms,
  // so 43. Adding up rounded steps of 21 would give 42 and drift further with each block.
  const int64_t expect[] = {0, 21, 43};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(mixed[i]->sample->GetFrame()->pts, expect[i]);
}

TEST(AudioMixer, FramesWithoutPtsContinueFromTheLastStampedFrame) {
  AudioMixer mixer(48000, AV_SAMPLE_FMT_S16, AV_CH_LAYOUT_STEREO);
  mixer.SetOutputTimebase(AVRational{1, 1000});
  const AVRational sink_tb{1, 48000};
  // The sink counts in samples, so 4800 ticks are 100 ms. The call also sets the point from which
  // unstamped frames are counted.
  EXPECT_EQ(mixer.CorrectOutputPts(100 * 48, 1024, sink_tb), 100);
  // The order of these calls matters, since each one moves the count on by its 1024 samples. The
  // first frame ended 21.33 ms after 100, the second 42.67 ms after it.
  EXPECT_EQ(mixer.CorrectOutputPts(AV_NOPTS_VALUE, 1024, sink_tb), 100 + 21);
  EXPECT_EQ(mixer.CorrectOutputPts(AV_NOPTS_VALUE, 1024, sink_tb), 100 + 43);
}

TEST(AudioMixer, EndedTracksLeaveTheMetadata) {
  const AVRational tb{1, 1000};
  AudioMixer mixer(48000, AV_SAMPLE_FMT_FLT, AV_CH_LAYOUT_MONO);
  mixer.AddInput(0, tb, 48000, AV_SAMPLE_FMT_FLT, AV_CH_LAYOUT_MONO, 1.0);
  mixer.AddInput(1, tb, 48000, AV_SAMPLE_FMT_FLT, AV_CH_LAYOUT_MONO, 1.0);
  // Track a has twelve blocks and b only two, so a still has ten left when b ends.
  auto a = MakeSamples(std::vector<float>(12 * 1024, 0.1f), 1, 48000, AV_SAMPLE_FMT_FLT, 1024, tb);
  auto b = MakeSamples(std::vector<float>(2 * 1024, 0.2f), 1, 48000, AV_SAMPLE_FMT_FLT, 1024, tb);
  for (auto& s : a) s->GetMeta()->trackName = "a";
  for (auto& s : b) s->GetMeta()->trackName = "b";
  mixer.AddFrame(0, a[0]);
  mixer.AddFrame(1, b[0]);
  mixer.AddFrame(0, a[1]);
  mixer.AddFrame(1, b[1]);
  std::vector<std::shared_ptr<MixedAudioSample>> both;
  ASSERT_EQ(mixer.GetMixedSamples(&both), nullptr);
  ASSERT_FALSE(both.empty());
  // While both tracks run, a mixed sample carries the metadata of each of them.
  EXPECT_EQ(both[0]->inputMetas.size(), 2u);
  mixer.SendEOF(1);
  std::vector<std::shared_ptr<MixedAudioSample>> drop;
  // Collects what was still waiting when track 1 ended. That output may still belong to both
  // tracks, so it goes to `drop` and `one` holds only mixes made afterwards.
  ASSERT_EQ(mixer.GetMixedSamples(&drop), nullptr);
  for (size_t i = 2; i < a.size(); ++i) mixer.AddFrame(0, a[i]);
  std::vector<std::shared_ptr<MixedAudioSample>> one;
  ASSERT_EQ(mixer.GetMixedSamples(&one), nullptr);
  ASSERT_FALSE(one.empty());
  for (const auto& m : one) {
    ASSERT_EQ(m->inputMetas.size(), 1u);
    EXPECT_EQ(m->inputMetas[0]->trackName, "a");
    // The time in the metadata is that of the mixed sample in milliseconds, so it has to equal the
    // output pts.
    EXPECT_EQ(m->inputMetas[0]->sampleTime, static_cast<double>(m->sample->GetFrame()->pts));
    // The mixed sample's own metadata must name the track that is left, not the one that ended.
    EXPECT_EQ(m->sample->GetMeta()->trackName, "a");
    EXPECT_EQ(m->sample->GetMeta()->sampleTime, m->inputMetas[0]->sampleTime);
  }
  // A frame on the ended track is refused and the error sticks.
  mixer.AddFrame(1, b[0]);
  std::vector<std::shared_ptr<MixedAudioSample>> after;
  // The refusal is reported here and not where the frame is added, so a caller has to check this
  // result to learn of it.
  std::shared_ptr<Error> err = mixer.GetMixedSamples(&after);
  ASSERT_NE(err, nullptr);
  EXPECT_NE(err->desc.find("AudioMixer add frame"), std::string::npos);
}

}  // namespace
}  // namespace cor
