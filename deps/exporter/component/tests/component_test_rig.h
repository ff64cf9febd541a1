// What the component tests share: units made of code frames, clips and the
// drain loop of the export job.
#pragma once

#include <memory>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include "av_toolbox/frame_util.h"
#include "exporter/component/component.h"
#include "test_frame_render.h"

namespace cor::testing_support {

inline std::shared_ptr<MediaUnit> CodeVideoUnit(int32_t clip, int64_t timeMs, int32_t samples = 1) {
  auto u = std::make_shared<MediaUnit>(kMediaUnitVideo, timeMs);
  for (int32_t i = 0; i < samples; ++i) {
    auto s = std::make_shared<MediaSample>(MakeCodeFrame({{clip, timeMs}, {clip, timeMs}}, timeMs));
    u->samples.push_back(s);
  }
  return u;
}

// Stereo planar float frames of 1024 samples at 48 kHz, each filled with value.
inline std::shared_ptr<MediaUnit> ToneAudioUnit(int64_t timeMs, int32_t samples, float value) {
  auto u = std::make_shared<MediaUnit>(kMediaUnitAudio, timeMs);
  for (int32_t i = 0; i < samples; ++i) {
    auto f = NewAudioFrame(AV_CH_LAYOUT_STEREO, 48000, 1024, AV_SAMPLE_FMT_FLTP);
    for (int c = 0; c < 2; ++c) {
      auto* p = reinterpret_cast<float*>(f->data[c]);
      for (int k = 0; k < 1024; ++k) p[k] = value;
    }
    f->pts = 1000 + i;  // a marker that rebuilt pts replace
    u->samples.push_back(std::make_shared<MediaSample>(f));
  }
  return u;
}

inline bool IsSilent(const AVFrame& f) {
  for (int c = 0; c < f.ch_layout.nb_channels; ++c) {
    const auto* p = reinterpret_cast<const float*>(f.data[c]);
    for (int k = 0; k < f.nb_samples; ++k) {
      if (p[k] != 0.0f) return false;
    }
  }
  return true;
}

// The job's loop after one input: NextOutputUnit until false, each batch
// appended; a returned error fails the test.
inline SuperMediaUnitList Drain(Component& c) {
  SuperMediaUnitList all, batch;
  std::shared_ptr<Error> error;
  for (int guard = 0; guard < 1000; ++guard) {
    batch.clear();
    if (!c.NextOutputUnit(batch, error)) break;
    all.insert(all.end(), batch.begin(), batch.end());
  }
  EXPECT_EQ(error, nullptr);
  return all;
}

inline SuperMediaUnitList FeedAndDrain(Component& c, const std::shared_ptr<MediaUnit>& u) {
  auto err = c.InputUnit(u);
  EXPECT_EQ(err, nullptr) << (err ? err->desc : "");
  return Drain(c);
}

}  // namespace cor::testing_support
