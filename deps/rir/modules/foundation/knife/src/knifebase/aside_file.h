// The platform-independent half of the aside files: names and tags.
#pragma once

#include <string>

namespace knife::internal {

// A new random tag (12 hex digits); empty when the generator failed.
std::string NewAsideTag();
// Whether `entry` (a file name) is an aside name of the file name `name`.
bool IsAsideName(const std::string& entry, const std::string& name);
// Whether an aside name may end in `extension` (empty, or a dot and 1 to 16
// letters or digits).
bool IsAsideExtension(const std::string& extension);

}  // namespace knife::internal
