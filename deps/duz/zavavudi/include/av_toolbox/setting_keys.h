// Numbered keys of the decoder-side (OutputSettingKey) and encoder-side
// (InputSettingKey) settings maps. Values are std::map<Key, cor::any>; each
// key holds exactly the value type of its row below. Code that fills or
// reads a map goes through SetSetting / SettingCast, which take that type
// from the table, so a writer and a reader can never disagree on it.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
#include <libavutil/samplefmt.h>
}

#include "av_toolbox/any.h"

namespace cor {

class HwaccelContext;

// Colour range asked of decoded frames.
enum CodecOutputColorSpace : int32_t {
  kCodecOutputVideoRange = 0,
  kCodecOutputFullRange = 1,
  kCodecOutputAutoRange = 2,
};

// Metadata pairs (container or stream).
using MetadataPairs = std::map<std::string, std::string>;

// X(name, value, printed, value type). "void": a valid key that carries no
// value any component reads.
#define COR_OUTPUT_SETTING_KEYS(X)                           \
  X(kCodecID, 0, 1, AVCodecID)                               \
  X(kEnableVideoHwaccel, 1, 1, bool)                         \
  X(kCopyVideoHwaccel, 2, 1, bool)                           \
  X(kDecodeThreads, 3, 1, int)                               \
  X(kDownsamplingFactor, 4, 1, int)                          \
  X(kExtradata, 5, 1, Extradata)                             \
  X(kSharedEglContext, 6, 1, void*)                          \
  X(kGlVersion, 7, 1, void)                                  \
  X(kExternalHWAccelContext, 8, 1, void*)                    \
  X(kMaxOutputFrameCount, 9, 1, int)                         \
  X(kVideoWidth, 10, 1, int)                                 \
  X(kVideoHeight, 11, 1, int)                                \
  X(kVideoFramerate, 12, 1, AVRational)                      \
  X(kEnableHighFpsMode, 13, 1, void)                         \
  X(kAutoSwitchToSoftwareDecoding, 14, 1, bool)              \
  X(kOutputColorRange, 15, 1, CodecOutputColorSpace)         \
  X(kOutputKeyFrameFlagAccordingPacket, 16, 1, bool)         \
  X(kAndroidPreferSurfaceHwBuffer, 17, 1, bool)              \
  X(kName, 18, 1, std::string)                               \
  X(kPreferOfficialHwAccel, 19, 1, bool)                     \
  X(kBitsPerCodedSample, 20, 0, int)                         \
  X(kAudioSampleFormat, 21, 0, int)                          \
  X(kAudioSampleRate, 22, 0, int)                            \
  X(kAudioChannelLayout, 23, 0, uint64_t)                    \
  X(kAudioChannels, 24, 0, int)                              \
  X(kPacketTimebase, 25, 0, AVRational)

#define COR_INPUT_SETTING_KEYS(X)                            \
  X(kCodecID, 0, 1, AVCodecID)                               \
  X(kExtradata, 2, 1, Extradata)                             \
  X(kTimebase, 3, 1, AVRational)                             \
  X(kOutStreamTimebase, 4, 1, AVRational)                    \
  X(kVideoFramerate, 5, 1, AVRational)                       \
  X(kVideoPixelFormat, 6, 1, AVPixelFormat)                  \
  X(kVideoColorRange, 7, 0, AVColorRange)                    \
  X(kVideoColorSpace, 8, 0, std::string)                     \
  X(kVideoWidth, 9, 1, int)                                  \
  X(kVideoHeight, 10, 1, int)                                \
  X(kVideoBitrate, 11, 1, int)                               \
  X(kVideoBFrames, 12, 1, int)                               \
  X(kVideoGopSize, 13, 1, int)                               \
  X(kVideoThreads, 14, 1, int)                               \
  X(kVideoPreset, 15, 1, std::string)                        \
  X(kVideoTune, 16, 1, std::string)                          \
  X(kVideoProfile, 17, 1, std::string)                       \
  X(kVideoLevel, 18, 1, int)                                 \
  X(kVideoCoder, 19, 1, std::string)                         \
  X(kVideoQscale, 20, 0, int)                                \
  X(kVideoToolboxRealtime, 21, 1, bool)                      \
  X(kForceVideotoolbox4KAlbumCompatible, 22, 1, bool)        \
  X(kEnableVideoHwaccel, 23, 1, bool)                        \
  X(kHwaccelContext, 24, 1, const HwaccelContext*)           \
  X(kExternalHWAccelContext, 25, 0, void*)                   \
  X(kSphericalProjection, 26, 1, std::string)                \
  X(kStereoType, 27, 1, std::string)                         \
  X(kFramesEveryFragment, 28, 0, int)                        \
  X(kAudioSampleFormat, 29, 1, AVSampleFormat)               \
  X(kAudioSampleRate, 30, 1, int)                            \
  X(kAudioChannelLayout, 31, 1, uint64_t)                    \
  X(kAudioBitrate, 32, 1, int)                               \
  X(kMetadata, 33, 1, MetadataPairs)                         \
  X(kOutputFragmentedMp4, 34, 0, bool)                       \
  X(kProresPreferApple, 35, 0, bool)

#define COR_SETTING_KEY_ENUMERATOR(name, value, printed, type) name = value,

// Decoding side: what a reader output asks of its decoder.
enum class OutputSettingKey : int32_t { COR_OUTPUT_SETTING_KEYS(COR_SETTING_KEY_ENUMERATOR) };
// Encoding side: a writer input, its encoder, the writer and the muxer.
enum class InputSettingKey : int32_t { COR_INPUT_SETTING_KEYS(COR_SETTING_KEY_ENUMERATOR) };

#undef COR_SETTING_KEY_ENUMERATOR

template <OutputSettingKey K>
struct OutputSettingTraits;
template <InputSettingKey K>
struct InputSettingTraits;

#define COR_OUTPUT_SETTING_TRAITS(name, value, printed, value_type) \
  template <>                                                       \
  struct OutputSettingTraits<OutputSettingKey::name> {              \
    using type = value_type;                                        \
  };
#define COR_INPUT_SETTING_TRAITS(name, value, printed, value_type) \
  template <>                                                      \
  struct InputSettingTraits<InputSettingKey::name> {               \
    using type = value_type;                                       \
  };
COR_OUTPUT_SETTING_KEYS(COR_OUTPUT_SETTING_TRAITS)
COR_INPUT_SETTING_KEYS(COR_INPUT_SETTING_TRAITS)
#undef COR_OUTPUT_SETTING_TRAITS
#undef COR_INPUT_SETTING_TRAITS

template <OutputSettingKey K>
using OutputSettingType = typename OutputSettingTraits<K>::type;
template <InputSettingKey K>
using InputSettingType = typename InputSettingTraits<K>::type;

// The value of key K; a value of another type is refused as cor::any_cast
// refuses it (logged, std::bad_cast).
template <OutputSettingKey K>
OutputSettingType<K> SettingCast(const any& value) {
  return any_cast<OutputSettingType<K>>(value);
}
template <InputSettingKey K>
InputSettingType<K> SettingCast(const any& value) {
  return any_cast<InputSettingType<K>>(value);
}

// Stores `value` under K as the key's own type.
template <OutputSettingKey K, typename V>
void SetSetting(std::map<OutputSettingKey, any>& settings, V&& value) {
  static_assert(!std::is_void_v<OutputSettingType<K>>, "this key carries no value");
  settings[K] = any(OutputSettingType<K>(std::forward<V>(value)));
}
template <InputSettingKey K, typename V>
void SetSetting(std::map<InputSettingKey, any>& settings, V&& value) {
  static_assert(!std::is_void_v<InputSettingType<K>>, "this key carries no value");
  settings[K] = any(InputSettingType<K>(std::forward<V>(value)));
}

// The key's name, or "Unknown OutputSettingKey" / "Unknown InputSettingKey"
// for values the printers do not know.
std::ostream& operator<<(std::ostream& os, OutputSettingKey key);
std::ostream& operator<<(std::ostream& os, InputSettingKey key);

}  // namespace cor
