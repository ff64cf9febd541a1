// The side files' JSON form: writing one result, reading the sequences of
// one file. Kept apart from the file handling so that the reader can be
// fuzzed on its own.
#include <nlohmann/json.hpp>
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
      sequence->ti = item.at("ti").get<int32_t>();
      sequence->tn = item.at("tn").get<std::string>();
      sequence->tsc = item.at("tsc").get<int32_t>();
      sequence->st = item.at("st").get<int64_t>();
      sequence->et = item.at("et").get<int64_t>();
      for (const Json& s : item.at("ss")) {
        auto state = std::make_shared<ObjectState>();
        state->t = s.at("t").get<int64_t>();
        const Json& o = s.at("o");
        if (o.is_object() && o.size() >= 4) {
          // An orientation written as an object is not one of ours.
          throw Json::type_error::create(302, "\"o\" is an object, not an array of four numbers", &o);
        }
        if (!o.is_array() || o.size() < 4) continue;  // the state is dropped, the sequence kept
        for (size_t i = 0; i < 4; ++i) state->o[i] = o.at(i).get<float>();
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
