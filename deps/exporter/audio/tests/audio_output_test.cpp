// Background music mixed into the export's audio, the output chain, and the
// export audio mixer.
#include "exporter/audio/AudioOutput.h"
#include "exporter/audio/BgmMixer.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/mathematics.h>
}

#include <gtest/gtest.h>

#include "audio_test_support.h"
#include "av_toolbox/frame_util.h"

namespace cor {
namespace {

using namespace audiotest;
constexpr AVRational kMixTb{1, 1000000};

// A silent 1024-sample frame of the passing stream at sample index n x 1024.
std::shared_ptr<MediaSample> Silence(int n, AVRational tb = kMixTb) {
  auto f = NewAudioFrame(kStereo, kRate, 1024, kFltp);
  f->pts = av_rescale_q(int64_t(n) * 1024, kTb, tb);
  return NewMediaSampleWithFrame(f);
}

int64_t Ms(int n) { return av_rescale_q(int64_t(n) * 1024, kTb, AVRational{1, 1000}); }

AudioStreamFormat Format() { return AudioStreamFormat{kRate, kFltp, kStereo, kMixTb}; }

struct Traffic {
  std::vector<std::shared_ptr<MediaSample>> in, out;
};

// Feeds `count` silent frames through the output and collects what it makes.
Traffic Feed(AudioOutput& o, int count) {
  Traffic r;
  for (int n = 0; n < count; ++n) {
    r.in.push_back(Silence(n));
    EXPECT_EQ(o.SendMediaSample(Ms(n), r.in.back()), nullptr) << n;
    o.TakeSamples(r.out);
  }
  return r;
}

TEST(AudioFileOutput, WaitsForItsTimelineStartThenMixes) {
  auto clip = std::make_shared<ExporterAudioClip>(Fixtures().music, 0.8);
  clip->timelineStart = 1000;
  AudioFileOutput o(clip);
  ASSERT_EQ(o.Init(Format()), nullptr);
  const Traffic r = Feed(o, 60);  // 1.28 s
  // Before 1000 ms the samples pass as they are, the same objects.
  int passed = 0;
  while (passed < int(r.out.size()) && r.out[size_t(passed)] == r.in[size_t(passed)]) ++passed;
  EXPECT_EQ(passed, 47);  // frame 47 starts at 1002.7 ms
  EXPECT_EQ(o.MixDescription(), "[input0][input1]amix=inputs=2:duration=shortest:weights=0.8 0.2[out]");
  EXPECT_FALSE(o.IsFinished());
}

TEST(AudioFileOutput, PlaysToTheEndThenPassesTheNoticingSampleUnmixed) {
  auto clip = std::make_shared<ExporterAudioClip>(Fixtures().ramp, 1.0);
  clip->repeat = false;
  AudioFileOutput o(clip);
  ASSERT_EQ(o.Init(Format()), nullptr);
  const Traffic r = Feed(o, 200);  // 4.27 s over a 3 s file
  EXPECT_TRUE(o.IsFinished());
  // Some mixed frames, then the frame that noticed the end, then the rest
  // unchanged.
  size_t first = 0;
  while (first < r.out.size() && std::find(r.in.begin(), r.in.end(), r.out[first]) == r.in.end()) ++first;
  ASSERT_LT(first, r.out.size());
  const auto noticed = std::find(r.in.begin(), r.in.end(), r.out[first]);
  const size_t k = size_t(noticed - r.in.begin());
  EXPECT_NEAR(double(Ms(int(k))), 3000.0, 50.0);
  for (size_t j = 0; first + j < r.out.size(); ++j) EXPECT_EQ(r.out[first + j], r.in[k + j]);
  const auto mixed = Interleaved({r.out.begin(), r.out.begin() + long(first)});
  EXPECT_NEAR(double(mixed.size()) / 2, 3.0 * kRate, 2048);  // the whole file, duration 0
  // The mix with weight 1 is the ramp itself: value t / 3.
  EXPECT_NEAR(mixed[2 * 48000], 1.0 / 3, 1e-3);
}

// Music whose packets are shorter than the export's frames (float WAV: 512
// samples) is read as fast as the export passes: at output time t the mix
// holds file time t, and the whole file is mixed before the end is noticed.
TEST(AudioFileOutput, MusicWithShortPacketsKeepsInStep) {
  for (const std::string& path : {Fixtures().ramp, Fixtures().ramp_f32}) {
    SCOPED_TRACE(path);
    auto clip = std::make_shared<ExporterAudioClip>(path, 1.0);
    clip->repeat = false;
    AudioFileOutput o(clip);
    ASSERT_EQ(o.Init(Format()), nullptr);
    const Traffic r = Feed(o, 200);  // 4.27 s over a 3 s file
    EXPECT_TRUE(o.IsFinished());
    std::vector<std::shared_ptr<MediaSample>> mixed;
    for (const auto& s : r.out)
      if (std::find(r.in.begin(), r.in.end(), s) == r.in.end()) mixed.push_back(s);
    const auto v = Interleaved(mixed);
    EXPECT_NEAR(double(v.size()) / 2, 3.0 * kRate, 2048);
    ASSERT_GT(v.size(), size_t(2 * 96000));
    EXPECT_NEAR(v[2 * 48000], 1.0 / 3, 2e-3);
    EXPECT_NEAR(v[2 * 96000], 2.0 / 3, 2e-3);
  }
}

TEST(AudioFileOutput, RepeatStartsAgainAtTheFilesBeginningWithContinuousPts) {
  auto clip = std::make_shared<ExporterAudioClip>(Fixtures().ramp, 1.0);
  clip->inPoint = 1000;  // the first pass plays 1 .. 3 s of the file
  clip->repeat = true;
  clip->duration = 3500;  // then 1.5 s of the second pass
  AudioFileOutput o(clip);
  ASSERT_EQ(o.Init(Format()), nullptr);
  const Traffic r = Feed(o, 240);
  std::vector<std::shared_ptr<MediaSample>> mixed;
  for (const auto& s : r.out)
    if (std::find(r.in.begin(), r.in.end(), s) == r.in.end()) mixed.push_back(s);
  // Continuous: in samples, each frame starts where the one before ended.
  for (size_t i = 0; i + 1 < mixed.size(); ++i)
    EXPECT_EQ(av_rescale_q(mixed[i + 1]->GetFrame()->pts, kMixTb, kTb),
              av_rescale_q(mixed[i]->GetFrame()->pts, kMixTb, kTb) + mixed[i]->GetFrame()->nb_samples)
        << i;
  const auto v = Interleaved(mixed);
  // Output 0.5 s: file time 1.5 s; output 2.5 s: file time 0.5 s (second pass).
  EXPECT_NEAR(v[2 * 24000], 1.5 / 3, 2e-3);
  EXPECT_NEAR(v[2 * 120000], 0.5 / 3, 2e-3);
  EXPECT_NEAR(double(v.size()) / 2, 3.5 * kRate, 2 * 1024);
  EXPECT_TRUE(o.IsFinished());
}

TEST(AudioOutputManager, PassesThroughAndRemovesOneFinishedOutputPerCall) {
  AudioOutputManager empty;
  ASSERT_EQ(empty.Init(Format()), nullptr);
  auto s = Silence(0);
  ASSERT_EQ(empty.SendMediaSample(0, s), nullptr);
  std::vector<std::shared_ptr<MediaSample>> out;
  empty.TakeSamples(out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], s);
  EXPECT_TRUE(empty.IsFinished());

  AudioOutputManager m;
  ASSERT_EQ(m.Init(Format()), nullptr);
  for (int i = 0; i < 2; ++i) {
    auto o = std::make_shared<AudioFileOutput>(std::make_shared<ExporterAudioClip>(Fixtures().ramp, 1.0));
    ASSERT_EQ(m.AddOutput(o), nullptr);
    ASSERT_EQ(o->SendEOF(), nullptr);  // finished before it played
  }
  EXPECT_EQ(m.OutputCount(), 2u);
  ASSERT_EQ(m.SendMediaSample(0, Silence(0)), nullptr);
  EXPECT_EQ(m.OutputCount(), 1u);
  ASSERT_EQ(m.SendMediaSample(0, Silence(1)), nullptr);
  EXPECT_EQ(m.OutputCount(), 0u);
  out.clear();
  m.TakeSamples(out);
  EXPECT_EQ(out.size(), 2u);
}

TEST(BgmMixer, ClipVolumesSilenceAndTheOutputChain) {
  BgmMixer mixer(kFltp, kRate, kStereo, kTb);
  auto music = std::make_shared<ExporterAudioClip>(Fixtures().music, 0.5);
  auto a = std::make_shared<ExporterAudioClip>(Fixtures().a48, 1.0);
  auto b = std::make_shared<ExporterAudioClip>(Fixtures().b48, 1.0);
  ASSERT_EQ(mixer.Init(music, {a, b}), nullptr);
  std::vector<std::shared_ptr<MediaSample>> out;
  mixer.TakeSamples(out);
  EXPECT_TRUE(out.empty());
  // Further clips in reverse order, ahead of the music.
  std::vector<std::shared_ptr<ExporterAudioClip>> order;
  for (const auto& o : mixer.Outputs()->Outputs()) order.push_back(std::static_pointer_cast<AudioFileOutput>(o)->Clip());
  EXPECT_EQ(order, (std::vector<std::shared_ptr<ExporterAudioClip>>{b, a, music}));

  // Without music, silence passes unchanged: 1024 samples, pts rescaled.
  BgmMixer plain(kFltp, kRate, kStereo, kTb);
  ASSERT_EQ(plain.Init(nullptr, {}), nullptr);
  ASSERT_EQ(plain.SendSilence(2048, kTb), nullptr);
  out.clear();
  plain.TakeSamples(out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]->GetFrame()->nb_samples, 1024);
  EXPECT_EQ(out[0]->GetFrame()->pts, 2048);
  for (float x : Interleaved(out)) ASSERT_EQ(x, 0.0f);
}

TEST(BgmMixer, ClipsWithoutAndWithATransition) {
  BgmMixer mixer(kFltp, kRate, kStereo, kTb);
  ASSERT_EQ(mixer.Init(nullptr, {}), nullptr);
  mixer.SetClipTimeBase(kTb);
  auto clip = Decode(Fixtures().a48);
  std::vector<std::shared_ptr<MediaSample>> first, second;
  mixer.SetVolume(1.0);
  for (size_t i = 0; i < 30; ++i) {
    ASSERT_EQ(mixer.SendSample(clip[i]), nullptr);
    mixer.TakeSamples(first);
  }
  EXPECT_EQ(mixer.AudioMixerDescription(), "[input0]volume=volume=1[out]");
  ASSERT_EQ(mixer.Flush(), nullptr);
  mixer.TakeSamples(first);
  mixer.SetVolume(0.5);
  auto again = Decode(Fixtures().a48);
  for (size_t i = 0; i < 30; ++i) {
    ASSERT_EQ(mixer.SendSample(again[i]), nullptr);
    mixer.TakeSamples(second);
  }
  EXPECT_EQ(mixer.AudioMixerDescription(), "[input0]volume=volume=0.5[out]");
  const auto x = Interleaved(first), y = Interleaved(second);
  ASSERT_GT(x.size(), 40000u);
  ASSERT_GT(y.size(), 40000u);
  EXPECT_NEAR(Rms(y, 0, 40000) / Rms(x, 0, 40000), 0.5, 1e-3);
  // 500 samples more: the audio mixer holds them until it is ended.
  auto tail = NewAudioFrame(kStereo, kRate, 500, kFltp);
  tail->pts = 30 * 1024;
  ASSERT_EQ(mixer.SendSample(NewMediaSampleWithFrame(tail)), nullptr);
  mixer.TakeSamples(second);

  // The first transition sample ends the audio mixer; its last frames reach
  // the chain before any transition output.
  mixer.SetTransitionMix({{0, true, true, 0, 48000}, {1, false, true, 0, 48000}}, {{0, 0.5}, {1, 1.0}});
  mixer.SetTransitionTimeBase(kTb);
  std::vector<std::shared_ptr<MediaSample>> transition;
  auto out0 = Decode(Fixtures().a48), in1 = Decode(Fixtures().b48);
  // Both sides of the transition sit on the timeline right after the tail.
  const int64_t start = 30 * 1024 + 500;
  for (auto* side : {&out0, &in1})
    for (const auto& smp : *side) smp->GetFrame()->pts += start;
  const int64_t lastClipPts = second.back()->GetFrame()->pts;
  ASSERT_EQ(mixer.SendTransitionSample(0, out0[0]), nullptr);
  mixer.TakeSamples(transition);
  EXPECT_EQ(mixer.AudioMixerDescription(), "");
  EXPECT_EQ(mixer.TransitionMixerDescription(),
            "[input0]volume=volume=0.5, afade=t=out:ss=0:ns=48000:curve=tri[input0Volume];"
            "[input1]volume=volume=1, afade=t=in:ss=0:ns=48000:curve=tri[input1Volume];"
            "[input0Volume][input1Volume]amix=inputs=2:duration=shortest:weights=0.5 0.5[out]");
  ASSERT_EQ(transition.size(), 1u);  // the audio mixer's last frame, before any transition output
  EXPECT_EQ(transition.front()->GetFrame()->nb_samples, 500);
  EXPECT_GT(transition.front()->GetFrame()->pts, lastClipPts);
  for (size_t i = 1; i < 20; ++i) {
    ASSERT_EQ(mixer.SendTransitionSample(0, out0[i]), nullptr);
    ASSERT_EQ(mixer.SendTransitionSample(1, in1[i - 1]), nullptr);
    mixer.TakeSamples(transition);
  }
  for (size_t i = 0; i + 1 < transition.size(); ++i)
    EXPECT_LT(transition[i]->GetFrame()->pts, transition[i + 1]->GetFrame()->pts) << i;
}

}  // namespace
}  // namespace cor
