/*
 * Holds the rules that move single metadata keys between an ExtraMetadata message and a
 * MetadataValueMap. AllConverters lists them, and RegisterPbConverters spreads them over two
 * tables: the public one with the read and write functions, and a private one with the clear
 * functions. Registration has to come before any lookup. A clear function must cover the same
 * message fields as the reader of its key, because the serializer uses it to work out what no key
 * has taken. Where several keys come from one part of the message, one entry reads and clears for
 * all of them and its partners only write.
 */
#include "extra_info/pb_converters.h"

#include <cstring>
#include <vector>

#include "extra_info/metadata_keys.h"

namespace extra_info {

using corvana::messages::ExtraMetadata;
namespace k = keys;

namespace {

using ClearFn = void (*)(ExtraMetadata&);

// One key with its three operations. The functions must not capture anything, since clear is a
// plain function pointer; this is why the entries name their key constant again inside the
// lambdas.
struct Converter {
  // Not owned; the tables copy the text into their own string keys on registration.
  const char* key;
  PbReadConverter read;
  PbWriteConverter write;
  // Resets in the message what read took from it. It is empty for a key whose fields are read and
  // cleared by a partner entry.
  ClearFn clear;
};

// Built on the first call, so use during static initialization does not depend on file order.
// Nothing here locks the contents; registration has to be finished before other threads look keys
// up.
std::map<std::string, ClearFn>& ClearTable() {
  static std::map<std::string, ClearFn> table;
  return table;
}

std::string Bytes(const MetadataValue& v) { return v.ToString(); }

// Stores the raw bytes of the number, so T fixes the length of the value: 4 bytes for uint32_t, 8
// for double. The writer of the same key has to read it back with the same T.
template <typename T>
MetadataValue Fixed(T value) {
  return MetadataValue(&value, sizeof(T));
}

// Little-endian field at an offset of a value, zero when the value is short.
template <typename T>
T At(const MetadataValue& v, size_t offset) {
  T out{};
  // The whole field must fit: At<int32_t>(v, 4) needs 8 bytes, and with 7 it gives 0. memcpy is
  // used because the data may not be aligned for T.
  if (v.length() >= offset + sizeof(T)) std::memcpy(&out, v.data() + offset, sizeof(T));
  return out;
}

std::vector<int32_t> Elements(const MetadataValue& v) {
  // Only whole groups of four bytes count: a value of 10 bytes gives 2 elements and the last 2
  // bytes are ignored.
  std::vector<int32_t> out(v.length() / 4);
  for (size_t i = 0; i < out.size(); ++i) std::memcpy(&out[i], v.data() + 4 * i, 4);
  return out;
}

// Table A: top-level text and bytes fields.
#define TEXT_FIELD(KEY, FIELD)                                                          \
  Converter {                                                                           \
    KEY,                                                                                \
        [](const ExtraMetadata& m, MetadataValueMap& v) {                               \
          if (!m.FIELD().empty()) v[KEY] = MetadataValue(m.FIELD());                    \
        },                                                                              \
        [](const MetadataValue& val, ExtraMetadata& m) { m.set_##FIELD(Bytes(val)); }, \
        [](ExtraMetadata& m) { m.clear_##FIELD(); }                                     \
  }

// Table A: text fields of user_options.
#define OPTION_TEXT_FIELD(KEY, FIELD)                                                   \
  Converter {                                                                           \
    KEY,                                                                                \
        [](const ExtraMetadata& m, MetadataValueMap& v) {                               \
          if (m.has_user_options() && !m.user_options().FIELD().empty())                \
            v[KEY] = MetadataValue(m.user_options().FIELD());                           \
        },                                                                              \
        [](const MetadataValue& val, ExtraMetadata& m) {                                \
          m.mutable_user_options()->set_##FIELD(Bytes(val));                            \
        },                                                                              \
        [](ExtraMetadata& m) {                                                          \
          if (m.has_user_options()) m.mutable_user_options()->clear_##FIELD();          \
        }                                                                               \
  }

// Table B: fixed-width fields stored always.
#define FIXED_FIELD(KEY, FIELD, T, SETTYPE)                                                   \
  Converter {                                                                                 \
    KEY, [](const ExtraMetadata& m, MetadataValueMap& v) { v[KEY] = Fixed<T>(T(m.FIELD())); }, \
        [](const MetadataValue& val, ExtraMetadata& m) {                                      \
          m.set_##FIELD(static_cast<SETTYPE>(val.As<T>()));                                   \
        },                                                                                    \
        [](ExtraMetadata& m) { m.clear_##FIELD(); }                                           \
  }

// Table B: fixed-width fields of user_options.
#define OPTION_FIXED_FIELD(KEY, FIELD, T, SETTYPE)                                \
  Converter {                                                                     \
    KEY,                                                                          \
        [](const ExtraMetadata& m, MetadataValueMap& v) {                         \
          if (m.has_user_options()) v[KEY] = Fixed<T>(T(m.user_options().FIELD())); \
        },                                                                        \
        [](const MetadataValue& val, ExtraMetadata& m) {                          \
          m.mutable_user_options()->set_##FIELD(static_cast<SETTYPE>(val.As<T>())); \
        },                                                                        \
        [](ExtraMetadata& m) {                                                    \
          if (m.has_user_options()) m.mutable_user_options()->clear_##FIELD();    \
        }                                                                         \
  }

// Table C: Vector2 fields.
#define VECTOR2_FIELD(KEY, FIELD)                                     \
  Converter {                                                         \
    KEY,                                                              \
        [](const ExtraMetadata& m, MetadataValueMap& v) {             \
          if (!m.has_##FIELD()) return;                               \
          int32_t xy[2] = {m.FIELD().x(), m.FIELD().y()};             \
          v[KEY] = MetadataValue(xy, sizeof(xy));                     \
        },                                                            \
        [](const MetadataValue& val, ExtraMetadata& m) {              \
          auto* f = m.mutable_##FIELD();                              \
          bool full = val.length() >= 8;                              \
          f->set_x(full ? At<int32_t>(val, 0) : 0);                   \
          f->set_y(full ? At<int32_t>(val, 4) : 0);                   \
        },                                                            \
        [](ExtraMetadata& m) { m.clear_##FIELD(); }                   \
  }

using Enum = ExtraMetadata;
using Options = ExtraMetadata::ExtraUserOptions;

// The macros differ in when a key appears in the map. Text keys are stored only when the field is
// not empty, while FIXED_FIELD keys are stored even at zero. The OPTION variants also need
// user_options to be present, and VECTOR2_FIELD needs its own submessage. Writing goes through the
// mutable accessors, so writing any option key creates user_options.
std::vector<Converter> AllConverters() {
  // The position in this list carries no meaning, as the serializer runs the converters in the
  // order of its table or map. An entry must therefore not rely on another having run before it. A
  // VECTOR2_FIELD value below 8 bytes writes 0 for both x and y, even when x alone could be read.
  return {
      TEXT_FIELD(k::kSerialNumber, serial_number),
      TEXT_FIELD(k::kCameraType, camera_type),
      TEXT_FIELD(k::kFwVersion, fw_version),
      TEXT_FIELD(k::kFileType, file_type),
      TEXT_FIELD(k::kOffset, offset),
      TEXT_FIELD(k::kOriginalOffset, original_offset),
      TEXT_FIELD(k::kIp, ip),
      TEXT_FIELD(k::kGyro, gyro),
      TEXT_FIELD(k::kGps, gps),
      TEXT_FIELD(k::kOrientation, orientation),
      TEXT_FIELD(k::kHdrIdentifier, hdr_identifier),
      TEXT_FIELD(k::kGammaMode, gamma_mode),
      TEXT_FIELD(k::kZephyrStatusId, zephyr_status_id),
      TEXT_FIELD(k::kOriginalOffset3d, original_offset_3d),
      OPTION_TEXT_FIELD(k::kFilter, filter),
      OPTION_TEXT_FIELD(k::kBefilter, befilter),
      OPTION_TEXT_FIELD(k::kAdjustFilters, adjustfilters),
      OPTION_TEXT_FIELD(k::kLutFilter, lut_filter),

      FIXED_FIELD(k::kCreationTime, creation_time, uint64_t, uint64_t),
      FIXED_FIELD(k::kExportTime, export_time, uint64_t, uint64_t),
      FIXED_FIELD(k::kFileSize, file_size, uint64_t, uint64_t),
      FIXED_FIELD(k::kFirstFrameTimestamp, first_frame_timestamp, int64_t, int64_t),
      FIXED_FIELD(k::kFirstGpsTimestamp, first_gps_timestamp, int64_t, int64_t),
      FIXED_FIELD(k::kTotalTime, total_time, uint32_t, uint32_t),
      FIXED_FIELD(k::kFrameRate, frame_rate, int32_t, int32_t),
      FIXED_FIELD(k::kTotalFrames, total_frames, uint32_t, uint32_t),
      FIXED_FIELD(k::kHdrState, hdr_state, int32_t, Enum::HDR_STATE),
      FIXED_FIELD(k::kTriggerSource, trigger_source, int32_t, Enum::TriggerSource),
      FIXED_FIELD(k::kZephyrStatusMode, zephyr_status_mode, int32_t, Enum::ZephyrStatusMode),
      FIXED_FIELD(k::kBatteryType, battery_type, int32_t, Enum::Battery_type),
      FIXED_FIELD(k::kCamPosture, cam_posture, int32_t, Enum::Camera_Posture),
      FIXED_FIELD(k::kFovType, fov_type, int32_t, Enum::Image_FovType),
      FIXED_FIELD(k::kGyroFilterType, gyro_filter_type, int32_t, Enum::Gyro_FilterType),
      FIXED_FIELD(k::kGyroType, gyro_type, int32_t, Enum::GyroType),
      FIXED_FIELD(k::kIsSelfie, is_selfie, bool, bool),
      FIXED_FIELD(k::kIsSteadixOnline, is_steadix_online, bool, bool),
      FIXED_FIELD(k::kIsDewarp, is_dewarp, bool, bool),
      OPTION_FIXED_FIELD(k::kGyroCalibrateMode, gyro_calibrate_mode, uint32_t, uint32_t),
      OPTION_FIXED_FIELD(k::kLogoType, logo_type, int32_t, Options::LogoType),
      OPTION_FIXED_FIELD(k::kRmPurple, rm_purple, bool, bool),

      Converter{k::kTimelapseInterval,
                [](const ExtraMetadata& m, MetadataValueMap& v) {
                  // Unlike the FIXED_FIELD keys, a zero interval is not stored, so a missing key
                  // stands for 0.
                  if (m.timelapse_interval() != 0) v[k::kTimelapseInterval] = Fixed<uint32_t>(m.timelapse_interval());
                },
                [](const MetadataValue& val, ExtraMetadata& m) { m.set_timelapse_interval(val.As<uint32_t>()); },
                [](ExtraMetadata& m) { m.clear_timelapse_interval(); }},

      VECTOR2_FIELD(k::kDimension, dimension),
      VECTOR2_FIELD(k::kImageTranslate, image_translate),
      VECTOR2_FIELD(k::kResolutionSize, resolution_size),

      Converter{k::kThumbnailGyroInfo,
                [](const ExtraMetadata& m, MetadataValueMap& v) {
                  // Reading the submessage without this test would give default values, and the
                  // map would gain a record the message never had.
                  if (!m.has_thumbnail_gyro_index()) return;
                  // The index is widened to 64 bits, which puts the timestamp at byte 8 and makes
                  // the record 16 bytes long.
                  int64_t rec[2] = {int64_t(m.thumbnail_gyro_index().index()),
                                    m.thumbnail_gyro_index().timestamp()};
                  v[k::kThumbnailGyroInfo] = MetadataValue(rec, sizeof(rec));
                },
                [](const MetadataValue& val, ExtraMetadata& m) {
                  // Creates the submessage even when the value is too short, so the key is present
                  // again on the next load, with zeros.
                  auto* f = m.mutable_thumbnail_gyro_index();
                  // All or nothing: a 12-byte value sets both fields to 0 instead of keeping the
                  // index.
                  bool full = val.length() >= 16;
                  // Takes the low four bytes of the 64-bit index, which come first in
                  // little-endian order: an index of 5 is stored as 05 followed by seven zero
                  // bytes and reads back as 5.
                  f->set_index(full ? At<int32_t>(val, 0) : 0);
                  f->set_timestamp(full ? At<int64_t>(val, 8) : 0);
                },
                [](ExtraMetadata& m) { m.clear_thumbnail_gyro_index(); }},

      Converter{k::kWindowCropInfo,
                [](const ExtraMetadata& m, MetadataValueMap& v) {
                  if (!m.has_window_crop_info()) return;
                  const auto& w = m.window_crop_info();
                  // The order is the layout of the value, four bytes each: source width at 0,
                  // source height at 4, target width at 8, target height at 12. The writer below
                  // uses the same offsets, so both have to change together.
                  uint32_t rec[4] = {w.src_width(), w.src_height(), w.dst_width(), w.dst_height()};
                  v[k::kWindowCropInfo] = MetadataValue(rec, sizeof(rec));
                },
                [](const MetadataValue& val, ExtraMetadata& m) {
                  auto* w = m.mutable_window_crop_info();
                  // Checked once for the whole record, so a short value never mixes real sizes
                  // with zeros.
                  bool full = val.length() >= 16;
                  w->set_src_width(full ? At<uint32_t>(val, 0) : 0);
                  w->set_src_height(full ? At<uint32_t>(val, 4) : 0);
                  w->set_dst_width(full ? At<uint32_t>(val, 8) : 0);
                  w->set_dst_height(full ? At<uint32_t>(val, 12) : 0);
                },
                [](ExtraMetadata& m) { m.clear_window_crop_info(); }},

      Converter{k::kEuler,
                [](const ExtraMetadata& m, MetadataValueMap& v) {
                  if (!m.has_user_options()) return;
                  const auto& o = m.user_options();
                  // Angles that are switched off give no key. The serializer then does not clear
                  // them either, and they survive a save as part of the leftover.
                  if (o.euler().empty() || !o.euler_enable()) return;
                  uint8_t rec[24] = {};
                  // The value always has 24 bytes: 10 stored bytes are followed by 14 zeros, and
                  // of 30 stored bytes the first 24 are taken.
                  std::memcpy(rec, o.euler().data(), o.euler().size() < 24 ? o.euler().size() : 24);
                  v[k::kEuler] = MetadataValue(rec, sizeof(rec));
                },
                [](const MetadataValue& val, ExtraMetadata& m) {
                  auto* o = m.mutable_user_options();
                  o->set_euler(Bytes(val));
                  // The reader ignores euler data without this flag, so a written value would be
                  // lost on the next load if it were not set.
                  o->set_euler_enable(true);
                },
                [](ExtraMetadata& m) {
                  // mutable_user_options would create the submessage, and a mere clear would then
                  // make the message look as if it had options.
                  if (!m.has_user_options()) return;
                  // Only the two fields are reset, not user_options as a whole, because other keys
                  // and the leftover still need the rest of it.
                  m.mutable_user_options()->clear_euler();
                  m.mutable_user_options()->clear_euler_enable();
                }},

      Converter{k::kOffsetConvertStates,
                [](const ExtraMetadata& m, MetadataValueMap& v) {
                  if (!m.has_user_options() || m.user_options().offset_convert_states_size() == 0) return;
                  // The enum values are copied to int32_t so that each one takes exactly four
                  // bytes: three states give a 12-byte value.
                  std::vector<int32_t> e(m.user_options().offset_convert_states().begin(),
                                         m.user_options().offset_convert_states().end());
                  v[k::kOffsetConvertStates] = MetadataValue(e.data(), e.size() * 4);
                },
                [](const MetadataValue& val, ExtraMetadata& m) {
                  // Leaves before mutable_user_options, so a value without a single whole element
                  // does not create an empty user_options.
                  if (val.length() < 4) return;
                  auto* o = m.mutable_user_options();
                  // Adds to the list instead of replacing it. The states must be absent from the
                  // message beforehand, which the clear function below takes care of when the
                  // leftover is built; otherwise each load and save would double them.
                  for (int32_t e : Elements(val)) o->add_offset_convert_states(static_cast<Options::OffsetConvertState>(e));
                },
                [](ExtraMetadata& m) {
                  if (m.has_user_options()) m.mutable_user_options()->clear_offset_convert_states();
                }},

      Converter{k::kGpsSources,
                [](const ExtraMetadata& m, MetadataValueMap& v) {
                  // An empty list gives no key, so there is never a value of length 0 from here.
                  if (m.gps_sources_size() == 0) return;
                  std::vector<int32_t> e(m.gps_sources().begin(), m.gps_sources().end());
                  v[k::kGpsSources] = MetadataValue(e.data(), e.size() * 4);
                },
                [](const MetadataValue& val, ExtraMetadata& m) {
                  // Appends like the state list above, and needs no length test: with no whole
                  // element the loop does not run and the message stays as it is.
                  for (int32_t e : Elements(val)) m.add_gps_sources(static_cast<Enum::GpsSource>(e));
                },
                [](ExtraMetadata& m) { m.clear_gps_sources(); }},

      Converter{k::kGyroDelayTime,
                [](const ExtraMetadata& m, MetadataValueMap& v) {
                  // One flag covers both times, so this reader fills kSweepTime too and the entry
                  // for that key reads nothing.
                  if (!m.is_has_gyro_timestamp()) return;
                  v[k::kGyroDelayTime] = Fixed<double>(m.gyro_timestamp());
                  v[k::kSweepTime] = Fixed<double>(m.rolling_shutter_time());
                },
                [](const MetadataValue& val, ExtraMetadata& m) {
                  // Without the flag the reader above would skip the times on the next load.
                  m.set_is_has_gyro_timestamp(true);
                  m.set_gyro_timestamp(val.As<double>());
                },
                [](ExtraMetadata& m) {
                  // With the flag off no key was read, so the times stay in the message untouched.
                  if (!m.is_has_gyro_timestamp()) return;
                  m.clear_is_has_gyro_timestamp();
                  m.clear_gyro_timestamp();
                  // Belongs to kSweepTime, whose own clear function is empty. Leaving it out here
                  // would keep a copy of the value in the leftover.
                  m.clear_rolling_shutter_time();
                }},
      Converter{k::kSweepTime, [](const ExtraMetadata&, MetadataValueMap&) {},
                [](const MetadataValue& val, ExtraMetadata& m) { m.set_rolling_shutter_time(val.As<double>()); },
                [](ExtraMetadata&) {}},

      Converter{k::kSubMediaType,
                [](const ExtraMetadata& m, MetadataValueMap& v) {
                  // The presence of the submessage decides for three keys at once. Type and index
                  // are then stored even at zero, while the identifier needs some text.
                  if (!m.has_file_group_info()) return;
                  const auto& g = m.file_group_info();
                  v[k::kSubMediaType] = Fixed<int32_t>(g.type());
                  v[k::kFileGroupInfoIndex] = Fixed<uint32_t>(g.index());
                  if (!g.identify().empty()) v[k::kFileGroupInfoIdentify] = MetadataValue(g.identify());
                },
                [](const MetadataValue& val, ExtraMetadata& m) {
                  // Each of the three writers sets just its own field of the shared submessage, so
                  // they can run in any order and a missing key leaves its field alone.
                  m.mutable_file_group_info()->set_type(static_cast<Enum::SubMediaType>(val.As<int32_t>()));
                },
                [](ExtraMetadata& m) {
                  if (!m.has_file_group_info()) return;
                  auto* g = m.mutable_file_group_info();
                  // The fields are cleared one by one, so the submessage itself stays present
                  // along with anything else it may carry.
                  g->clear_type();
                  g->clear_index();
                  g->clear_identify();
                }},
      Converter{k::kFileGroupInfoIndex, [](const ExtraMetadata&, MetadataValueMap&) {},
                [](const MetadataValue& val, ExtraMetadata& m) {
                  // Creates the submessage if the type key has not been written, so the index can
                  // also be saved alone.
                  m.mutable_file_group_info()->set_index(val.As<uint32_t>());
                },
                [](ExtraMetadata&) {}},
      Converter{k::kFileGroupInfoIdentify, [](const ExtraMetadata&, MetadataValueMap&) {},
                [](const MetadataValue& val, ExtraMetadata& m) {
                  m.mutable_file_group_info()->set_identify(Bytes(val));
                },
                [](ExtraMetadata&) {}},
  };
}

}  // namespace

// Hands out the one table of the process by reference, so a change made through it is seen by
// every serializer.
PbConverterTable& GetPbConverterTable() {
  static PbConverterTable table;
  return table;
}

void AddPbConverter(const std::string& key, PbReadConverter read, PbWriteConverter write) {
  // emplace keeps an existing entry: the first registration of a key wins, and a converter added
  // before RegisterPbConverters stays in place of the built-in one. No clear function is recorded
  // here, so a key added only this way leaves its fields in the serializer's leftover.
  GetPbConverterTable().emplace(key, std::make_pair(std::move(read), std::move(write)));
}

// Repeating the call changes nothing in the tables, because both are filled with emplace.
void RegisterPbConverters() {
  for (auto& c : AllConverters()) {
    // Moves only the two function objects; the key and the clear pointer are still needed on the
    // next line.
    AddPbConverter(c.key, std::move(c.read), std::move(c.write));
    ClearTable().emplace(c.key, c.clear);
  }
}

// Does not check whether the key was read; the caller has to pass only keys whose values it holds,
// or the cleared fields are gone from both places. A key without a clear function leaves the
// message unchanged.
void ClearPbFieldsOfKey(const std::string& key, ExtraMetadata& message) {
  auto it = ClearTable().find(key);
  if (it != ClearTable().end()) it->second(message);
}

}  // namespace extra_info
