// The test programs' and the test launcher's held folders: the program
// library's own (llog/held_folder.h), under the testing namespace.
#pragma once

#include "llog/held_folder.h"

namespace llog_testing {

using llog::HoldFolder;
using llog::kOwnerFile;
using llog::RemoveUnheldFolders;

}  // namespace llog_testing
