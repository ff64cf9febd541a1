/*
 * Turns JSON text into the two records and reports the outcome on standard output. Both public
 * functions end in ParseAndRead; the one taking a file loads its text first and answers true even
 * when that text is broken, as its answer tells only whether a path was given. Fields are filled
 * in place, attributes before settings, so an error midway keeps what came earlier.
 */
#include "request_reader.h"

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "importer_common/share_fields.h"

namespace importer_menu {
namespace {

using nlohmann::json;

void ReadAll(const json& document, DialogRequest& r, DialogAttributes& a) {
  importer_common::ReadShareFields(document, "Attributes",
                                   {{"is_video", &a.is_video, nullptr},
                                    {"camera_type", nullptr, &a.camera_type},
                                    {"support_stabilization", &a.support_stabilization, nullptr},
                                    {"source_media_type", nullptr, &a.source_media_type}});
  importer_common::ReadSettingsFields(document, "Request", r);
}

void Print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

bool ParseAndRead(const std::string& text, const std::string& path, DialogRequest& request,
                  DialogAttributes& attributes) {
  try {
    // Broken text and a refused field both throw and end in the same catch, so the caller's
    // records may then be partly filled.
    ReadAll(json::parse(text), request, attributes);
  } catch (const std::exception& e) {
    Print(std::string("parse exception: ") + e.what());
    return false;
  }
  Print("data path: " + path + ", camera_type: " + std::to_string(attributes.camera_type) +
        ", source media type: " + std::to_string(attributes.source_media_type) + "\n");
  return true;
}

}  // namespace

bool ParseDialogRequest(const std::string& text, const std::string& path, DialogRequest& request,
                        DialogAttributes& attributes) {
  return ParseAndRead(text, path, request, attributes);
}

bool ReadDialogRequest(const std::string& path, DialogRequest& request, DialogAttributes& attributes) {
  if (path.empty()) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Print("parse exception: cannot open " + path);
    return true;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // The answer is dropped: a parse error has been printed by now and still counts as true here.
  ParseAndRead(text.str(), path, request, attributes);
  return true;
}

}  // namespace importer_menu
