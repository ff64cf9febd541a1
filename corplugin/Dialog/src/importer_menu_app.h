// The settings dialog program's start-up: main calls it, and so do the tests
// (inside their own application object).
#pragma once

namespace importer_menu {

// ImporterMenu FILE: reads the request file, shows the settings window in
// the user's language (the translations in the install folder) and runs the
// event loop until it closes; its result is the exit code. Without an
// argument (or with an empty one) 0 at once, no window, no output. Creates
// the application object unless one exists.
int RunImporterMenu(int argc, char** argv);

}  // namespace importer_menu
