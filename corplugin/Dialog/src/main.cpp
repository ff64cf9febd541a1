// ImporterMenu FILE: the settings window of one clip (see importer_menu_app.h).
#include "importer_menu_app.h"
#include "llog/program_help.h"

// Answers a request for help itself and otherwise returns what RunImporterMenu makes of the same
// arguments. Help has to be tested first, because RunImporterMenu treats a lone argument that
// begins with a dash as a bad option and returns 2.
int main(int argc, char** argv) {
  if (llog::AsksForHelp(argc, argv))
    return llog::PrintHelp(importer_menu::kUsage,
                           {{"REQUEST.json", "the clip's Attributes and Request (plugin.share format)"}},
                           {{0, "the window was closed (Confirm writes the answer into ~/corvana/plugin.share), "
                                "or no request file was named"},
                            {1, "the request file could not be read; no window"},
                            {2, "bad arguments (an option, or more than one file), with the usage"},
                            {importer_menu::kNoDisplayStatus, "no display could be opened; no window"}});
  return importer_menu::RunImporterMenu(argc, argv);
}
