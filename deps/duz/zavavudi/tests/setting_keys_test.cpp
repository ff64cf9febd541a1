// Every settings key, stored through the typed setter and read by every
// component that reads that kind of map: no key may hold a type its reader
// refuses.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "av_toolbox/filter_util.h"
#include "editor2/codec/FFmpegDecoder.h"
#include "editor2/codec/ffmpeg_encoder.h"
#include "editor2/writer/media_asset_writer.h"
#include "mux_test_util.h"

namespace {

using OK = cor::OutputSettingKey;
using IK = cor::InputSettingKey;
using DecodeSettings = std::map<OK, cor::any>;

// A value of each type in the key tables.
template <typename T>
T Sample();
template <> AVCodecID Sample() { return AV_CODEC_ID_AAC; }
template <> bool Sample() { return false; }
template <> int Sample() { return 2; }
template <> void* Sample() { return nullptr; }
template <> const cor::HwaccelContext* Sample() { return nullptr; }
template <> cor::Extradata Sample() { return cor::Extradata(); }
template <> AVRational Sample() { return AVRational{1, 25}; }
template <> std::string Sample() { return "bt.709"; }
template <> uint64_t Sample() { return AV_CH_LAYOUT_STEREO; }
template <> cor::CodecOutputColorSpace Sample() { return cor::kCodecOutputAutoRange; }
template <> AVPixelFormat Sample() { return AV_PIX_FMT_YUV420P; }
template <> AVColorRange Sample() { return AVCOL_RANGE_MPEG; }
template <> AVSampleFormat Sample() { return AV_SAMPLE_FMT_FLTP; }
template <> cor::MetadataPairs Sample() { return {{"title", "keys"}}; }

// Sets K on top of `base` (keeping the base's own value when it has one).
template <auto K, typename Map>
Map WithKey(const Map& base) {
  Map s = base;
  auto it = base.find(K);
  if (it != base.end()) {
    cor::SetSetting<K>(s, cor::SettingCast<K>(it->second));
  } else {
    using T = decltype(cor::SettingCast<K>(std::declval<const cor::any&>()));
    cor::SetSetting<K>(s, Sample<T>());
  }
  return s;
}

DecodeSettings AudioDecodeBase() {
  DecodeSettings s;
  cor::SetSetting<OK::kCodecID>(s, AV_CODEC_ID_AAC);
  cor::SetSetting<OK::kEnableVideoHwaccel>(s, false);
  cor::SetSetting<OK::kAudioSampleRate>(s, 48000);
  cor::SetSetting<OK::kAudioChannels>(s, 2);
  cor::SetSetting<OK::kAudioSampleFormat>(s, int(AV_SAMPLE_FMT_FLTP));
  return s;
}

template <OK K>
void ReadDecodeKey(const char* name, const DecodeSettings& base) {
  if constexpr (!std::is_void_v<cor::OutputSettingType<K>>) {
    const DecodeSettings s = WithKey<K>(base);
    cor::FFmpegDecoder decoder;
    EXPECT_NO_THROW(decoder.Open(s)) << name;
  }
}

template <IK K>
void ReadEncodeKey(const char* name, const zvtest::Settings& base) {
  SCOPED_TRACE(name);
  const zvtest::Settings s = WithKey<K>(base);
  cor::FFmpegEncoder encoder;
  EXPECT_NO_THROW(encoder.Open(s));
  // The container-level reader and the stream-level reader.
  const std::string path = zvtest::TempFile("keys.mp4");
  EXPECT_NO_THROW({
    cor::MediaAssetWriter writer(path, "mp4", s);
    writer.AddInput(std::make_shared<cor::MediaAssetWriterFrameInput>(s));
    if (!writer.StartWriting()) writer.FinishWriting();
  });
}

}  // namespace

TEST(SettingKeys, EveryKeyPassesFromWriterToReader) {
  const DecodeSettings decode_base = AudioDecodeBase();
#define COR_READ_DECODE_KEY(name, value, printed, type) ReadDecodeKey<OK::name>(#name, decode_base);
  COR_OUTPUT_SETTING_KEYS(COR_READ_DECODE_KEY)
#undef COR_READ_DECODE_KEY

  // Names the encoder accepts, so that every key is read by an encoder that opens.
  zvtest::Settings encode_base =
      zvtest::VideoSettings(AV_CODEC_ID_H264, 64, 32, AV_PIX_FMT_YUV420P, {1, 25}, {25, 1});
  cor::SetSetting<IK::kVideoBitrate>(encode_base, 200000);
  cor::SetSetting<IK::kVideoLevel>(encode_base, 31);
  cor::SetSetting<IK::kAudioBitrate>(encode_base, 200000);  // read as the bit rate by any encoder
  cor::SetSetting<IK::kVideoTune>(encode_base, "zerolatency");
  cor::SetSetting<IK::kVideoProfile>(encode_base, "high");
  cor::SetSetting<IK::kVideoCoder>(encode_base, "cabac");
  cor::SetSetting<IK::kSphericalProjection>(encode_base, "equirectangular");
  cor::SetSetting<IK::kStereoType>(encode_base, "mono");
#define COR_READ_ENCODE_KEY(name, value, printed, type) ReadEncodeKey<IK::name>(#name, encode_base);
  COR_INPUT_SETTING_KEYS(COR_READ_ENCODE_KEY)
#undef COR_READ_ENCODE_KEY
}

TEST(SettingKeys, ChannelLayoutReachesDecoderAndEncoder) {
  DecodeSettings d = AudioDecodeBase();
  cor::SetSetting<OK::kAudioChannelLayout>(d, AV_CH_LAYOUT_STEREO);
  cor::FFmpegDecoder decoder;
  ASSERT_EQ(decoder.Open(d), nullptr);
  EXPECT_EQ(decoder.GetCodecContext()->ch_layout.u.mask, AV_CH_LAYOUT_STEREO);

  zvtest::Settings e = zvtest::AudioSettings();
  cor::SetSetting<IK::kAudioChannelLayout>(e, AV_CH_LAYOUT_MONO);
  cor::FFmpegEncoder encoder;
  ASSERT_EQ(encoder.Open(e), nullptr);
  EXPECT_EQ(encoder.GetCodecContext()->ch_layout.nb_channels, 1);
  // A value of another type is still refused, not converted.
  e[IK::kAudioChannelLayout] = 3u;
  cor::FFmpegEncoder other;
  EXPECT_THROW(other.Open(e), std::bad_cast);
}
