// The operations of orxrender::Asset as one list, in the order of the class.
//
// X(result, name, (parameters), (arguments), qualifier, kind, fallback)
//   kind OWN:     every asset answers it itself;
//   kind FWD:     the video and photo assets forward it to their inner
//                 extra-info asset and answer `fallback` without one;
//   kind FWD_LOG: the same, and without an inner asset they also log.
// The destructor comes first and is not listed. Parameter types are spelled
// inside the orxrender namespace.
#pragma once

// Holds one row per asset operation, so that code covering all of them is generated from a single
// list. The caller passes a macro as X and each row calls it with seven arguments: Asset.h turns
// the GetLensType row into "virtual int32_t GetLensType() const = 0;" and counts the rows by
// expanding each to +1. Parameters and arguments stand in parentheses to keep their commas within
// one macro argument; a result type with a bare comma would shift the columns. A new row adds a
// pure virtual function that every concrete asset must answer. The helper macros below select text
// by the kind column.
#define ORXRENDER_ASSET_OPERATIONS(X)                                                                   \
  X(std::string, GetPath, (), (), const, OWN, )                                                         \
  X(bool, Parse, (int32_t options), (options), , OWN, )                                                 \
  X(bool, GetAssetInfo, (AssetInfo & info), (info), const, OWN, )                                       \
  X(void, Close, (), (), , OWN, )                                                                       \
  X(void, Save, (), (), , FWD, )                                                                        \
  X(void, CreateExtraInfo, (int32_t version), (version), , OWN, )                                       \
  X(ExtraInfoAsset*, GetExtraInfoAsset, (), (), , OWN, )                                                \
  X(const ExtraInfoAsset*, GetExtraInfoAsset, (), (), const, OWN, )                                     \
  X(std::string, GetOffset, (), (), const, OWN, )                                                       \
  X(bool, IsCameraNativeFile, (), (), const, OWN, )                                                     \
  X(bool, IsEquirectangular, (), (), const, OWN, )                                                      \
  X(bool, IsZephyr180Mode, (), (), const, OWN, )                                                        \
  X(bool, IsBulletTime, (), (), const, OWN, )                                                           \
  X(bool, IsStaticTimelapse, (), (), const, FWD, false)                                                 \
  X(bool, IsTimelapse, (), (), const, FWD, false)                                                       \
  X(bool, IsPlaneContent, (), (), const, OWN, )                                                         \
  X(bool, IsSelfie, (), (), const, FWD_LOG, false)                                                      \
  X(bool, IsSteadixOnline, (), (), const, FWD_LOG, false)                                               \
  X(bool, IsDewarp, (), (), const, FWD_LOG, false)                                                      \
  X(int32_t, BatteryType, (), (), const, FWD_LOG, 0)                                                    \
  X(int32_t, CameraPosture, (), (), const, FWD_LOG, 0)                                                  \
  X(const CorvanaCamera*, GetCamera, (), (), const, OWN, )                                              \
  X(int32_t, GetLensType, (), (), const, FWD, -1)                                                       \
  X(int32_t, GetLensVariant, (), (), const, FWD, -1)                                                    \
  X(int32_t, GetLensCount, (), (), const, FWD, 0)                                                       \
  X(bool, IsVideo, (), (), const, OWN, )                                                                \
  X(int32_t, GetWidth, (), (), const, OWN, )                                                            \
  X(int32_t, GetHeight, (), (), const, OWN, )                                                           \
  X(int32_t, GetGyroDataSize, (), (), const, FWD, 0)                                                    \
  X(int32_t, GetExposureDataSize, (), (), const, FWD, 0)                                                \
  X(int32_t, GetThreeADataSize, (), (), const, FWD, 0)                                                  \
  X(int32_t, GetThreeASimulationDataSize, (), (), const, FWD, 0)                                        \
  X(std::shared_ptr<GyroRawData>, CopyGyroRawData, (bool cache), (cache), const, FWD, nullptr)          \
  X(std::shared_ptr<ExposureRawData>, CopyExposureRawData, (bool cache), (cache), const, FWD, nullptr)  \
  X(std::shared_ptr<TimelapseRawData>, CopyTimelapseRawData, (bool cache), (cache), const, FWD,         \
    nullptr)                                                                                            \
  X(std::shared_ptr<GyroRawData>, CopyGyroRawDataInRange, (const RawDataRange& range), (range), const,  \
    FWD, nullptr)                                                                                       \
  X(std::shared_ptr<ExposureRawData>, CopyExposureRawDataInRange, (const RawDataRange& range), (range), \
    const, FWD, nullptr)                                                                                \
  X(std::shared_ptr<ExposureRawData>, CopySecondaryExposureRawDataInRange,                              \
    (const RawDataRange& range), (range), const, FWD, nullptr)                                          \
  X(std::shared_ptr<TimelapseRawData>, CopyTimelapseRawDataInRange, (const RawDataRange& range),        \
    (range), const, FWD, nullptr)                                                                       \
  X(std::shared_ptr<ThreeARawData>, CopyThreeARawDataInTimestampRange,                                  \
    (const RawDataRange& range, bool cache), (range, cache), const, FWD, nullptr)                       \
  X(std::shared_ptr<ExposureRawData>, CopySecondaryExposureRawData, (bool cache), (cache), const, FWD,  \
    nullptr)                                                                                            \
  X(std::vector<uint8_t>, ReadThumbnailBlock, (), (), const, FWD, {})                                   \
  X(std::vector<uint8_t>, ReadExtThumbnailBlock, (), (), const, FWD, {})                                \
  X(std::vector<uint8_t>, ReadGpsBlock, (), (), const, FWD, {})                                         \
  X(std::vector<uint8_t>, ReadThreeABlock, (), (), const, FWD, {})                                      \
  X(std::vector<uint8_t>, ReadExposureBlock, (), (), const, FWD, {})                                    \
  X(std::vector<uint8_t>, ReadHighlightBlock, (), (), const, FWD, {})                                   \
  X(std::vector<uint8_t>, ReadThreeASimulationBlock, (), (), const, FWD, {})                            \
  X(std::vector<uint8_t>, ReadGyroBlock, (), (), const, FWD, {})                                        \
  X(std::vector<uint8_t>, ReadSecondaryExposureBlock, (), (), const, FWD, {})                           \
  X(bool, HasExtraMetadata, (const std::string& key, int32_t options), (key, options), const, OWN, )    \
  X(void, RemoveExtraMetadata, (const std::string& key, int32_t options), (key, options), , OWN, )      \
  X(const extra_info::MetadataValue&, GetExtraMetadata, (const std::string& key), (key), const, OWN, )  \
  X(void, SetExtraMetadata, (const std::string& key, const extra_info::MetadataValue& value),           \
    (key, value), , FWD_LOG, )                                                                          \
  X(int32_t, WriteFrame, (extra_info::FrameEntry & frame, const uint8_t* data, int32_t length),         \
    (frame, data, length), , FWD, -1)

// Expands its argument only for forwarded operations:
// ORXRENDER_ASSET_IF_FORWARDED_##kind(text).
#define ORXRENDER_ASSET_IF_FORWARDED_OWN(...)
// Variadic, so that text with commas outside parentheses, such as a template with two arguments,
// comes through whole. For a FWD row like GetLensCount the text is kept, while for an OWN row like
// GetPath the empty macro above drops it, which lets one generator write bodies for the forwarded
// rows alone.
#define ORXRENDER_ASSET_IF_FORWARDED_FWD(...) __VA_ARGS__
// FWD_LOG needs its own entry because the pasted name is looked up as a whole: the IsSelfie row
// yields ORXRENDER_ASSET_IF_FORWARDED_FWD_LOG, which the FWD entry does not match. A new kind
// needs an entry in each of the three families, or the pasted name stays unexpanded in the
// generated code.
#define ORXRENDER_ASSET_IF_FORWARDED_FWD_LOG(...) __VA_ARGS__
// Expands its argument only for the operations every asset answers itself.
#define ORXRENDER_ASSET_IF_OWN_OWN(...) __VA_ARGS__
// Mirrors the forwarded family: for each of the three kinds exactly one of the two macros keeps
// its text. GetGyroDataSize, a FWD row, vanishes here and is kept there, so a generator using both
// handles a row once.
#define ORXRENDER_ASSET_IF_OWN_FWD(...)
// Drops the text of FWD_LOG rows such as BatteryType. Nothing at all is left, so a semicolon or
// brace belonging to the text must be inside the macro argument; placed outside, it would remain
// for the dropped rows too.
#define ORXRENDER_ASSET_IF_OWN_FWD_LOG(...)
// Whether a forwarded operation logs without an inner asset.
#define ORXRENDER_ASSET_LOGS_OWN false
// Plain FWD rows answer quietly: GetLensCount gives its fallback 0 with no log line. The macro
// expands to a keyword, not to optional text, so the pasted name can be used in an ordinary
// condition or a constant expression.
#define ORXRENDER_ASSET_LOGS_FWD false
// Logging is all that sets this kind apart from FWD: IsTimelapse and IsSelfie both fall back to
// false, but only IsSelfie logs. SetExtraMetadata returns nothing, so its log line is what tells a
// caller that there was no inner asset to take the value.
#define ORXRENDER_ASSET_LOGS_FWD_LOG true
