// The side files' JSON form: writing one result, reading the sequences of
// one file. Kept apart from the file handling so that the reader can be
// fuzzed on its own.
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "farsight/model/tracks_model_serializer.h"

namespace atelier {
namespace {

using Json = nlohmann::json;

Json stateToJson(const ObjectState& state) {
  Json o = Json::array();
  for (const float v : state.o) o.push_back(static_cast<double>(v));
  Json j = Json::object();
  j["o"] = std::move(o);
  j["t"] = state.t;
  return j;
}

Json sequenceToJson(const DetectedObject& sequence) {
  Json states = Json::array();
  for (const auto& state : sequence.ss)
    if (state) states.push_back(stateToJson(*state));
  Json j = Json::object();
  j["et"] = sequence.et;
  j["ss"] = std::move(states);
  j["st"] = sequence.st;
  j["ti"] = sequence.ti;
  j["tn"] = sequence.tn;
  j["tsc"] = sequence.tsc;
  return j;
}

// The field as a whole number of type Int; a number outside Int's range
// (or not a number) fails the file.
template <typename Int>
Int integerAt(const Json& item, const char* key) {
  const Json& v = item.at(key);
  if (v.is_number_unsigned()) {
    if (v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<Int>::max()))
      throw Json::out_of_range::create(406, std::string("\"") + key + "\" is out of range", &v);
    return static_cast<Int>(v.get<uint64_t>());
  }
  if (v.is_number_integer()) {
    const int64_t n = v.get<int64_t>();
    if (n < static_cast<int64_t>(std::numeric_limits<Int>::min()) ||
        n > static_cast<int64_t>(std::numeric_limits<Int>::max()))
      throw Json::out_of_range::create(406, std::string("\"") + key + "\" is out of range", &v);
    return static_cast<Int>(n);
  }
  if (v.is_number_float()) {
    // Kept as the integer conversion would (towards zero), within range.
    const double d = std::trunc(v.get<double>());
    if (!(d >= static_cast<double>(std::numeric_limits<Int>::min()) &&
          d < -static_cast<double>(std::numeric_limits<Int>::min())))
      throw Json::out_of_range::create(406, std::string("\"") + key + "\" is out of range", &v);
    return static_cast<Int>(d);
  }
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;  // as the library converts it
  throw Json::type_error::create(302, std::string("\"") + key + "\" is not a number", &v);
}

// An orientation component: a number a float holds.
float floatOf(const Json& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1.0f : 0.0f;  // as the library converts it
  if (!v.is_number()) throw Json::type_error::create(302, "an orientation component is not a number", &v);
  const double d = v.get<double>();
  if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max())))
    throw Json::out_of_range::create(406, "an orientation component is out of range", &v);
  return static_cast<float>(d);
}

}  // namespace

std::string DetectedObjectsSerializer::toJsonText(const DetectedObjects& result) {
  Json sequences = Json::array();
  for (const auto& sequence : result.sequences)
    if (sequence) sequences.push_back(sequenceToJson(*sequence));
  Json j = Json::object();
  j["frame_height"] = result.frame_height;
  j["frame_width"] = result.frame_width;
  j["sequences"] = std::move(sequences);
  j["version"] = result.version;
  j["video_duration"] = result.video_duration;
  return j.dump(4) + "\n";
}

bool DetectedObjectsSerializer::parseSequences(const std::string& text, TrackList& out, std::string& error) {
  try {
    const Json root = Json::parse(text);
    for (const Json& item : root.at("sequences")) {
      auto sequence = std::make_shared<DetectedObject>();
      sequence->ti = integerAt<int32_t>(item, "ti");
      sequence->tn = item.at("tn").get<std::string>();
      sequence->tsc = integerAt<int32_t>(item, "tsc");
      sequence->st = integerAt<int64_t>(item, "st");
      sequence->et = integerAt<int64_t>(item, "et");
      for (const Json& s : item.at("ss")) {
        auto state = std::make_shared<ObjectState>();
        state->t = integerAt<int64_t>(s, "t");
        const Json& o = s.at("o");
        if (o.is_object() && o.size() >= 4) {
          // An orientation written as an object is not one of ours.
          throw Json::type_error::create(302, "\"o\" is an object, not an array of four numbers", &o);
        }
        if (!o.is_array() || o.size() < 4) continue;  // the state is dropped, the sequence kept
        for (size_t i = 0; i < 4; ++i) state->o[i] = floatOf(o.at(i));
        sequence->ss.push_back(std::move(state));
      }
      out.push_back(std::move(sequence));
    }
  } catch (const Json::exception& e) {
    error = e.what();
    return false;
  }
  return true;
}

}  // namespace atelier
