// The settings file plugin.share as the dialog writes it.
#pragma once

#include <map>
#include <string>

namespace importer_menu {

// importer_common::SharedFilePath with its folder made; empty when the
// platform lists no application data location (then nothing is written).
std::string DialogShareFilePath();

// Replaces the file at path by {"Response": values}: JSON integers, four
// spaces of indentation, keys ascending, a line end. The text is written
// beside the file and renamed into place, so a crash mid-write leaves the old
// file whole. False when nothing was written (the old file stays).
bool WriteShareResponse(const std::string& path, const std::map<std::string, int>& values);

}  // namespace importer_menu
