// Usage events and their records: each event turns itself into one line of
// compact JSON, {"appid": ..., "data": {"#distinct_id", "#event_name",
// "#time", "#type", "#uuid", "properties"}}, keys sorted. Track events name
// an action of the user from the fixed table below and carry the caller's
// properties, the caller's data (the current file's properties) and the
// common properties of the installation, merged in that order (a later value
// replaces an earlier one of the same key). User events carry one operation
// on the user's profile ("#type", from the table of operations) and its
// properties, without "#event_name" or common properties.
#pragma once

#include <memory>
#include <string>

#include "models/analytics/properties_object.h"

namespace atelier {

#define ATELIER_TRACK_EVENT_NAMES(X)                                                                          \
  X("open_app") X("import_footage") X("preview_footage") X("preview_error") X("close_app")                  \
  X("choose_view_mode") X("leave_view_mode") X("click_view_ratio") X("choose_view_ratio") X("add_keyframe") \
  X("delete_keyframe") X("set_keyframe_param") X("set_transition_param") X("seekline_started")              \
  X("seekline_finished") X("seekline_canceled") X("seekline_failed") X("seekline_deleted")                  \
  X("clear_all_keyframes") X("speed_adjustment_added") X("speed_adjustment_finished")                       \
  X("speed_adjustment_deleted") X("click_export") X("click_batch_export") X("export_started")               \
  X("export_finished") X("export_canceled") X("click_clear") X("click_preview_mode")                        \
  X("click_wideroam_mode") X("set_volume") X("full_screen") X("set_trimin") X("set_trimout")                \
  X("take_screenshot") X("play_clicked") X("jump_trimin") X("jump_trimout") X("scenepick_clicked")          \
  X("scenepick_canceled") X("scenepick_finished") X("click_add_favourite") X("footage_view_mode_changed")   \
  X("click_basic_settings") X("toggle_stabilization") X("stitching_settings") X("stitching_optimization")   \
  X("logo_settings") X("click_image_processing") X("audio_noise_reduction") X("color_enhancement")          \
  X("under_water_correction") X("clearix") X("open_with_other_apps") X("click_file_properties")             \
  X("language_changed") X("help_clicked") X("official_website_clicked") X("wideroam_tutorial_clicked")      \
  X("user_faq_clicked") X("check_update_clicked") X("preference_saved")

// The operations of user events on the user's profile at the collector:
// X(enumerator, text); the value is the position, counting from 0.
#define ATELIER_USER_OPERATIONS(X)                                                                           \
  X(kUserAdd, "user_add") X(kUserSet, "user_set") X(kUserSetOnce, "user_setOnce") X(kUserDel, "user_del")   \
  X(kUserAppend, "user_append") X(kUserUnset, "user_unset")

enum UserOperation : int {
#define ATELIER_USER_OPERATION_VALUE(value, text) value,
  ATELIER_USER_OPERATIONS(ATELIER_USER_OPERATION_VALUE)
#undef ATELIER_USER_OPERATION_VALUE
};

class TrackEventName {
 public:
  explicit TrackEventName(int value) : value(value) {}
  virtual ~TrackEventName() = default;
  virtual int kind() const { return 0; }
  // The name of a value 0..61, the empty text for any other.
  static std::string text(int value);

  int value;
};

// The base of both event classes: the record's "data" object (header) with
// "#distinct_id" (the installation's host identifier), "#uuid" and "#time"
// (local time, "yyyy-MM-dd HH:mm:ss"), and the top-level object (envelope)
// with the collector's "appid".
class AbstractEvent {
 public:
  AbstractEvent();
  virtual ~AbstractEvent() = default;
  // The record text: compact JSON, keys sorted, UTF-8 unescaped; the empty
  // text (with an E line) when the JSON library refuses a value.
  virtual std::string serializeToJson() = 0;

  // The collector's application id of this build: the build setting
  // ATELIER_COLLECTOR_APP_ID, overridden by the environment variable of
  // that name.
  static std::string applicationId();

 protected:
  // header["properties"] = properties, envelope["data"] = header, as text.
  std::string record(const nlohmann::json& properties);

  EventPropertiesPtr header_;
  EventPropertiesPtr envelope_;
};

class TrackEvent : public AbstractEvent {
 public:
  TrackEvent();
  void setProperties(EventPropertiesPtr properties) { properties_ = std::move(properties); }
  void setData(EventPropertiesPtr data) { data_ = std::move(data); }
  // An empty pointer changes nothing.
  void setName(std::shared_ptr<TrackEventName> name);
  // The caller's properties, then its data, then the common properties
  // merged (a later value replaces an earlier one of the same key).
  std::string serializeToJson() override;
  static EventPropertiesPtr commonProperties();

 private:
  EventPropertiesPtr data_;
  EventPropertiesPtr properties_;
  std::shared_ptr<TrackEventName> name_;
};

class UserEvent : public AbstractEvent {
 public:
  UserEvent();
  // "#type" becomes the operation's text (empty outside the table).
  void setType(int operation);
  void setProperties(EventPropertiesPtr properties) { properties_ = std::move(properties); }
  // The operation text of a value 0..5, the empty text for any other.
  static std::string operationText(int operation);
  // The user properties as they stand (JSON null while none is set); the
  // empty text (with an E line) when the properties object is missing.
  std::string serializeToJson() override;

 private:
  EventPropertiesPtr properties_;
};

std::shared_ptr<TrackEvent> makeTrackEvent(int name);
std::shared_ptr<UserEvent> makeUserEvent(int operation);

}  // namespace atelier
