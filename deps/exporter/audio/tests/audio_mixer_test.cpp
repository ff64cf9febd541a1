// The filter-graph mixer: its descriptions byte for byte, its output against
// the ffmpeg program running the same description, and closed forms.
#include "exporter/audio/AudioSampleMixer.h"

#include <clocale>
#include <cstring>
#include <locale>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_test_support.h"
#include "knifebase/Process.h"

namespace cor {
namespace {

using namespace audiotest;
using Mixer = AudioSampleMixer;

// Gives a mixer with one input per weight, named input0, input1 and so on. Init is left to the
// caller, since the description can be read without a graph.
std::shared_ptr<Mixer> Make(const std::vector<double>& weights) {
  auto m = std::make_shared<Mixer>(kRate, kFltp, kStereo, kTb);
  for (double w : weights) m->AddInput(kRate, kFltp, kStereo, kTb, w);
  return m;
}

// One mixer setup with the description it must produce. The number of weights is the number of
// inputs. MixWithUs reads neither what nor text, so tests of the sound alone leave them empty.
struct DescriptionCase {
  const char* what;
  std::vector<double> weights;
  std::vector<Mixer::VolumeValue> volumes;
  std::vector<Mixer::AfadeValue> fades;
  std::shared_ptr<Mixer::AfadeValue> outputFade;
  const char* text;
};

std::vector<DescriptionCase> DescriptionCases() {
  // The index comes last here so that it can default to 0, though it is the first field of
  // AfadeValue. The samples flag selects sample positions over seconds.
  auto Fade = [](bool out, bool samples, double start, double duration, int index = 0) {
    return Mixer::AfadeValue{index, out, samples, start, duration};
  };
  auto OutFade = [&](double start, double duration) {
    return std::make_shared<Mixer::AfadeValue>(Fade(true, false, start, duration));
  };
  // The expected texts pin the number format too. 0.8f widened to double is about 0.80000001 and
  // its complement about 0.19999999, yet six digits print them as 0.8 and 0.2; a third prints as
  // 0.333333. The duration=shortest part is the mixer's default, as no case sets it.
  return {
      {"one input", {1.0}, {}, {}, nullptr, "[input0]volume=volume=1[out]"},
      {"one input with a volume", {1.0}, {{0, 0.8}}, {}, nullptr, "[input0]volume=volume=0.8[out]"},
      {"output fade after a volume", {1.0}, {{0, 0.8}}, {}, OutFade(58, 2),
       "[input0]volume=volume=0.8, afade=t=out:st=58:d=2:curve=tri[out]"},
      {"output fade right after the label", {1.0}, {}, {}, OutFade(58, 2),
       "[input0]afade=t=out:st=58:d=2:curve=tri[out]"},
      {"other indexes play no part with one input", {1.0}, {{1, 0.3}}, {Fade(true, true, 0, 10, 0)}, nullptr,
       "[input0]volume=volume=1[out]"},
      {"a transition", {0.5, 0.5}, {{0, 1}, {1, 1}},
       {Fade(true, true, 480000, 48000, 0), Fade(false, true, 480000, 48000, 1)}, nullptr,
       "[input0]volume=volume=1, afade=t=out:ss=480000:ns=48000:curve=tri[input0Volume];"
       "[input1]volume=volume=1, afade=t=in:ss=480000:ns=48000:curve=tri[input1Volume];"
       "[input0Volume][input1Volume]amix=inputs=2:duration=shortest:weights=0.5 0.5[out]"},
      {"music with a fade", {0.8, 0.2}, {}, {}, OutFade(58, 2),
       "[input0][input1]amix=inputs=2:duration=shortest:weights=0.8 0.2, afade=t=out:st=58:d=2:curve=tri[out]"},
      {"two volumes for one index: the first", {0.5, 0.5}, {{1, 0.25}, {1, 4}}, {}, nullptr,
       "[input1]volume=volume=0.25[input1Volume];[input0][input1Volume]amix=inputs=2:duration=shortest:"
       "weights=0.5 0.5[out]"},
      {"a float weight, six digits", {static_cast<double>(0.8f), 1.0 - static_cast<double>(0.8f)}, {}, {}, nullptr,
       "[input0][input1]amix=inputs=2:duration=shortest:weights=0.8 0.2[out]"},
      {"samples truncated, seconds as doubles", {1.0 / 3, 2.0 / 3}, {}, {Fade(false, true, 1000.9, 99.99, 0)},
       OutFade(1.5, 0.25),
       "[input0]afade=t=in:ss=1000:ns=99:curve=tri[input0Volume];[input0Volume][input1]amix=inputs=2:"
       "duration=shortest:weights=0.333333 0.666667, afade=t=out:st=1.5:d=0.25:curve=tri[out]"},
  };
}

void CheckDescriptions() {
  for (const auto& c : DescriptionCases()) {
    auto m = Make(c.weights);
    m->SetVolumes(c.volumes);
    m->SetFades(c.fades);
    m->SetOutputFade(c.outputFade);
    EXPECT_EQ(m->FilterDescription(), c.text) << c.what;
  }
}

TEST(AudioSampleMixer, DescriptionsAsText) { CheckDescriptions(); }

// A comma separates filters in a graph description, so a number written as 0,8 would break the
// text. The same cases must give the same bytes under such a locale.
TEST(AudioSampleMixer, DescriptionsUnderACommaDecimalLocale) {
  const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
  const char* found = nullptr;
  // The same locale can be spelled differently from system to system; setlocale returns null for a
  // name that is not installed.
  for (const char* n : names)
    if (std::setlocale(LC_ALL, n)) {
      found = n;
      break;
    }
  if (!found) GTEST_SKIP() << "no comma-decimal locale is installed here";
  // Sets the C++ global locale as well, which newly made streams take up, so stream formatting is
  // tested along with the C functions.
  std::locale::global(std::locale(found));
  CheckDescriptions();
  // Both locales go back to the classic one, or later tests in this process would run with decimal
  // commas.
  std::locale::global(std::locale::classic());
  std::setlocale(LC_ALL, "C");
}

// Runs a whole mix, from Init through SendEOF, and returns its samples as interleaved floats. On
// the way it checks frame size and pts for every case that passes through.
std::vector<float> MixWithUs(const std::vector<std::vector<std::shared_ptr<MediaSample>>>& inputs,
                             const DescriptionCase& c) {
  auto m = Make(c.weights);
  m->SetVolumes(c.volumes);
  m->SetFades(c.fades);
  m->SetOutputFade(c.outputFade);
  EXPECT_EQ(m->Init(), nullptr);
  // Interleave the inputs' frames so the graph never waits on a lagging one.
  size_t longest = 0;
  for (const auto& in : inputs) longest = std::max(longest, in.size());
  // Inputs of 3 and 2 frames go in as 0, 1, 0, 1, 0. The shorter one just stops; its end is
  // signalled by SendEOF.
  for (size_t k = 0; k < longest; ++k)
    for (size_t i = 0; i < inputs.size(); ++i)
      if (k < inputs[i].size()) {
        EXPECT_EQ(m->SendSample(static_cast<int32_t>(i), inputs[i][k]), nullptr);
      }
  EXPECT_EQ(m->SendEOF(), nullptr);
  std::vector<std::shared_ptr<MediaSample>> out;
  m->TakeOutput(out);
  // Frames of 1024 samples, pts continuous in the mixer's time base.
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    // The last frame is left out of the size check, as it may hold fewer samples. Adding
    // nb_samples to a pts works only because the mixer's time base here counts samples.
    EXPECT_EQ(out[i]->GetFrame()->nb_samples, 1024) << i;
    EXPECT_EQ(out[i + 1]->GetFrame()->pts, out[i]->GetFrame()->pts + out[i]->GetFrame()->nb_samples) << i;
  }
  return Interleaved(out);
}

// Rewrites the mixer's input labels to the program's stream names: [input0] becomes [0:a]. The
// closing bracket is part of the search, so inner labels such as [input0Volume] stay as they are.
std::vector<float> MixWithFfmpeg(const std::vector<std::string>& files, std::string desc) {
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string from = "[input" + std::to_string(i) + "]", to = "[" + std::to_string(i) + ":a]";
    for (size_t p = desc.find(from); p != std::string::npos; p = desc.find(from)) desc.replace(p, from.size(), to);
  }
  std::vector<std::string> argv{"ffmpeg", "-nostdin", "-v", "error"};
  for (const auto& f : files) argv.insert(argv.end(), {"-i", f});
  // Raw stereo floats at 48000 Hz on standard output, with no header, so the bytes can be compared
  // with the mixer's samples directly.
  argv.insert(argv.end(), {"-filter_complex", desc, "-map", "[out]", "-f", "f32le", "-ac", "2", "-ar", "48000", "-"});
  const auto r = knife::RunProcess(argv);
  EXPECT_TRUE(r.Succeeded()) << desc;
  std::vector<float> out(r.output.size() / sizeof(float));
  std::memcpy(out.data(), r.output.data(), out.size() * sizeof(float));
  return out;
}

TEST(AudioSampleMixer, OutputEqualsTheFfmpegProgramOnTheSameDescription) {
  const auto& files = Fixtures();
  const auto a = Decode(files.a48), b = Decode(files.b48);
  for (const auto& c : DescriptionCases()) {
    if (c.weights.size() > 2) continue;
    SCOPED_TRACE(c.what);
    std::vector<std::vector<std::shared_ptr<MediaSample>>> inputs{Decode(files.a48)};
    std::vector<std::string> paths{files.a48};
    if (c.weights.size() == 2) {
      inputs.push_back(Decode(files.b48));
      paths.push_back(files.b48);
    }
    // Never initialised: this mixer only supplies the description for ffmpeg, while MixWithUs
    // builds its own from the same case.
    auto m = Make(c.weights);
    m->SetVolumes(c.volumes);
    m->SetFades(c.fades);
    m->SetOutputFade(c.outputFade);
    const auto ours = MixWithUs(inputs, c);
    const auto theirs = MixWithFfmpeg(paths, m->FilterDescription());
    ASSERT_GT(ours.size(), 48000u);
    // The sizes count floats, so 2 x 1024 allows a difference of one stereo frame of 1024 samples
    // at the end. The comparison below covers the length both have.
    ASSERT_NEAR(double(ours.size()), double(theirs.size()), 2.0 * 1024);
    double worst = 0;
    for (size_t i = 0; i < std::min(ours.size(), theirs.size()); ++i) worst = std::max(worst, double(std::fabs(ours[i] - theirs[i])));
    EXPECT_LT(worst, 1e-5);
  }
  (void)a;
  (void)b;
}

TEST(AudioSampleMixer, ClosedForms) {
  // Volume 0.5 halves the RMS of a sine (mono 44.1 kHz, resampled to 48 kHz stereo).
  const auto mono = Decode(Fixtures().mono441);
  // No volume is set, which gives unit gain, so this run is the reference for the halved one.
  const auto full = MixWithUs({mono}, {"", {1.0}, {}, {}, nullptr, ""});
  const auto half = MixWithUs({Decode(Fixtures().mono441)}, {"", {1.0}, {{0, 0.5}}, {}, nullptr, ""});
  ASSERT_GT(full.size(), 96000u);
  ASSERT_EQ(full.size(), half.size());
  // The same window is taken from both runs, so the ratio shows the gain alone.
  EXPECT_NEAR(Rms(half, 9600, 86400) / Rms(full, 9600, 86400), 0.5, 1e-4);

  // A tri fade-out from sample 24000 over 48000 samples: linear gain in between.
  const auto ramp = Decode(Fixtures().ramp);
  auto fade = std::make_shared<Mixer::AfadeValue>(Mixer::AfadeValue{0, true, true, 24000, 48000});
  const auto plain = MixWithUs({Decode(Fixtures().ramp)}, {"", {1.0}, {}, {}, nullptr, ""});
  const auto faded = MixWithUs({ramp}, {"", {1.0}, {}, {}, fade, ""});
  ASSERT_EQ(plain.size(), faded.size());
  // Picks the samples on either side of both fade edges, 24000 and 72000, and three points inside.
  // At 36000 the gain is 1 - 12000 / 48000 = 0.75, at 48000 it is 0.5 and at 60000 it is 0.25.
  for (int n : {0, 23999, 24000, 36000, 48000, 60000, 71999, 72000, 100000}) {
    const double gain = n < 24000 ? 1.0 : n >= 72000 ? 0.0 : 1.0 - (n - 24000) / 48000.0;
    // Channel 0 of sample n (the mono ramp on both channels).
    EXPECT_NEAR(faded[2 * size_t(n)], plain[2 * size_t(n)] * gain, 1e-4) << n;
  }
}

TEST(AudioReader, InPointEndAndMissingTrack) {
  auto clip = std::make_shared<ExporterAudioClip>(Fixtures().a48, 1.0);
  clip->inPoint = 1000;
  AudioReader reader(clip);
  ASSERT_EQ(reader.Init(), nullptr);
  ASSERT_NE(reader.GetTrack(), nullptr);
  std::shared_ptr<MediaUnit> unit;
  ASSERT_EQ(reader.ReadSample(unit), nullptr);
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->type, kMediaUnitAudio);
  // The first unit may not start before the inPoint of 1000 ms. The upper bound leaves room for
  // the file's packet boundaries.
  EXPECT_GE(unit->timeMs, 1000);
  EXPECT_LT(unit->timeMs, 1100);
  int count = 0;
  // Reading on to the end must give no error; the loop stops at the first empty unit.
  while (unit) {
    ++count;
    ASSERT_EQ(reader.ReadSample(unit), nullptr);
  }
  EXPECT_GT(count, 0);
  ASSERT_EQ(reader.ReadSample(unit), nullptr);  // after the end: success, no unit
  EXPECT_EQ(unit, nullptr);

  // A file with video only, made on the spot: it loads, so Init gets as far as the track search
  // and has to fail there with the error checked below.
  testing_support::ScratchDir dir("exporter_audio_novideo");
  ASSERT_TRUE(testing_support::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x32:rate=10", "-t", "1", "-c:v",
                                       "libx264", "-preset", "ultrafast", dir.File("v.mp4")}));
  AudioReader none(std::make_shared<ExporterAudioClip>(dir.File("v.mp4"), 1.0));
  const auto err = none.Init();
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->code, 222);
  EXPECT_STREQ(err->domain, "AudioReader");
  EXPECT_EQ(err->desc, "no audio tracks");
}

}  // namespace
}  // namespace cor
