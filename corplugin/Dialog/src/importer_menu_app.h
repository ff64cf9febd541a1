// The settings dialog program's start-up: main calls it, and so do the tests
// (inside their own application object).
#pragma once

namespace importer_menu {

// The usage line of the program.
constexpr const char* kUsage = "usage: ImporterMenu REQUEST.json";

// ImporterMenu FILE: reads the request file, shows the settings window in
// the user's language (the translations in the install folder) and runs the
// event loop until it closes; its result is the exit code. Without an
// argument (or with an empty one) 0 at once, no window, no output; a file
// that cannot be opened 1, with a message and no window; more than one
// argument or an option 2, with the usage. Creates the application object
// unless one exists.
int RunImporterMenu(int argc, char** argv);

}  // namespace importer_menu
