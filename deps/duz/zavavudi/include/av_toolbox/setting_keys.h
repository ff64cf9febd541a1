// Numbered keys of the decoder-side (OutputSettingKey) and encoder-side
// (InputSettingKey) settings maps. Values are std::map<Key, cor::any>; each
// key's value type is fixed (see the table in setting_keys.cpp).
#pragma once

#include <cstdint>
#include <ostream>

namespace cor {

// X(name, value, printed)
#define COR_OUTPUT_SETTING_KEYS(X)             \
  X(kCodecID, 0, 1)                            \
  X(kEnableVideoHwaccel, 1, 1)                 \
  X(kCopyVideoHwaccel, 2, 1)                   \
  X(kDecodeThreads, 3, 1)                      \
  X(kDownsamplingFactor, 4, 1)                 \
  X(kExtradata, 5, 1)                          \
  X(kSharedEglContext, 6, 1)                   \
  X(kGlVersion, 7, 1)                          \
  X(kExternalHWAccelContext, 8, 1)             \
  X(kMaxOutputFrameCount, 9, 1)                \
  X(kVideoWidth, 10, 1)                        \
  X(kVideoHeight, 11, 1)                       \
  X(kVideoFramerate, 12, 1)                    \
  X(kEnableHighFpsMode, 13, 1)                 \
  X(kAutoSwitchToSoftwareDecoding, 14, 1)      \
  X(kOutputColorRange, 15, 1)                  \
  X(kOutputKeyFrameFlagAccordingPacket, 16, 1) \
  X(kAndroidPreferSurfaceHwBuffer, 17, 1)      \
  X(kName, 18, 1)                              \
  X(kPreferOfficialHwAccel, 19, 1)             \
  X(kBitsPerCodedSample, 20, 0)                \
  X(kAudioSampleFormat, 21, 0)                 \
  X(kAudioSampleRate, 22, 0)                   \
  X(kAudioChannelLayout, 23, 0)                \
  X(kAudioChannels, 24, 0)                     \
  X(kPacketTimebase, 25, 0)

#define COR_INPUT_SETTING_KEYS(X)               \
  X(kCodecID, 0, 1)                             \
  X(kExtradata, 2, 1)                           \
  X(kTimebase, 3, 1)                            \
  X(kOutStreamTimebase, 4, 1)                   \
  X(kVideoFramerate, 5, 1)                      \
  X(kVideoPixelFormat, 6, 1)                    \
  X(kVideoColorRange, 7, 0)                     \
  X(kVideoColorSpace, 8, 0)                     \
  X(kVideoWidth, 9, 1)                          \
  X(kVideoHeight, 10, 1)                        \
  X(kVideoBitrate, 11, 1)                       \
  X(kVideoBFrames, 12, 1)                       \
  X(kVideoGopSize, 13, 1)                       \
  X(kVideoThreads, 14, 1)                       \
  X(kVideoPreset, 15, 1)                        \
  X(kVideoTune, 16, 1)                          \
  X(kVideoProfile, 17, 1)                       \
  X(kVideoLevel, 18, 1)                         \
  X(kVideoCoder, 19, 1)                         \
  X(kVideoQscale, 20, 0)                        \
  X(kVideoToolboxRealtime, 21, 1)               \
  X(kForceVideotoolbox4KAlbumCompatible, 22, 1) \
  X(kEnableVideoHwaccel, 23, 1)                 \
  X(kHwaccelContext, 24, 1)                     \
  X(kExternalHWAccelContext, 25, 0)             \
  X(kSphericalProjection, 26, 1)                \
  X(kStereoType, 27, 1)                         \
  X(kFramesEveryFragment, 28, 0)                \
  X(kAudioSampleFormat, 29, 1)                  \
  X(kAudioSampleRate, 30, 1)                    \
  X(kAudioChannelLayout, 31, 1)                 \
  X(kAudioBitrate, 32, 1)                       \
  X(kMetadata, 33, 1)                           \
  X(kOutputFragmentedMp4, 34, 0)                \
  X(kProresPreferApple, 35, 0)

#define COR_SETTING_KEY_ENUMERATOR(name, value, printed) name = value,

// Decoding side: what a reader output asks of its decoder.
enum class OutputSettingKey : int32_t { COR_OUTPUT_SETTING_KEYS(COR_SETTING_KEY_ENUMERATOR) };
// Encoding side: a writer input, its encoder, the writer and the muxer.
enum class InputSettingKey : int32_t { COR_INPUT_SETTING_KEYS(COR_SETTING_KEY_ENUMERATOR) };

#undef COR_SETTING_KEY_ENUMERATOR

// The key's name, or "Unknown OutputSettingKey" / "Unknown InputSettingKey"
// for values the printers do not know.
std::ostream& operator<<(std::ostream& os, OutputSettingKey key);
std::ostream& operator<<(std::ostream& os, InputSettingKey key);

}  // namespace cor
