// The install folder of the system, as the media-source library, the
// importer and the settings dialog all find it.
//
// The install location names a file inside the install folder (or the folder
// followed by a separator). It comes from the environment variable
// CORVANA_INSTALL_LOCATION when that is set and not empty, or else from the
// first line of $XDG_CONFIG_HOME/corvana/atelier/install_location
// (~/.config when XDG_CONFIG_HOME is unset or empty). None of the three
// deliverables writes it.
#pragma once

#include <string>

namespace importer_common {

// The longest install location accepted, in bytes.
inline constexpr std::size_t kMaxInstallLocationBytes = 1024;

// The install folder: the location with its last element and the separators
// before it removed (a location ending in a separator is used as it stands).
// False, and folder untouched, when there is no location, it is empty or
// longer than kMaxInstallLocationBytes, or its file cannot be read.
bool GetInstallLocation(std::string& folder);

}  // namespace importer_common
