// The settings dialog program's start-up: main calls it, and so do the tests
// (inside their own application object).
#pragma once

namespace importer_menu {

// The usage line of the program.
constexpr const char* kUsage = "usage: ImporterMenu REQUEST.json";

// The exit status where the window has no display to open on (as the other
// programs that draw answer).
constexpr int kNoDisplayStatus = 3;

// ImporterMenu FILE: reads the request file, shows the settings window in
// the user's language (the translations in the install folder) and runs the
// event loop until it closes; its result is the exit code. Without an
// argument (or with an empty one) 0 at once, no window, no output; a file
// that cannot be opened 1, with a message and no window; more than one
// argument or an option 2, with the usage; where it would create the
// application object and no display opens, 3 with a message.
int RunImporterMenu(int argc, char** argv);

}  // namespace importer_menu
