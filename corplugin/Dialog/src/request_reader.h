// The dialog's request file: the "Attributes" and "Request" members of a
// plugin.share-formatted JSON file.
#pragma once

#include <string>

#include "dialog_records.h"

namespace importer_menu {

// Reads the request file into the two records, in the order
//   Attributes: is_video, camera_type, support_stabilization, source_media_type;
//   Request: enable_stabilization, enable_directional, enable_dynamic_stitching,
//            enable_image_fusion, enable_drone_flag, projection_layout,
//            accessory, dewarp_type.
// Every value must be a JSON number, taken as a 32-bit integer with the
// fraction cut off (a flag is true when not 0). Writes "data path: ..." to
// standard output once all was read; at the first error (file missing, broken
// JSON, a missing member or key, a value that is not a number) writes
// "parse exception: " and the error's text instead and stops: what was read
// before stays, the rest keeps its defaults. False only for an empty path.
bool ReadDialogRequest(const std::string& path, DialogRequest& request, DialogAttributes& attributes);

// The same over JSON text already in memory (no "data path" line's path
// check); for the fuzz target. Answers whether everything was read.
bool ParseDialogRequest(const std::string& text, const std::string& path, DialogRequest& request,
                        DialogAttributes& attributes);

}  // namespace importer_menu
