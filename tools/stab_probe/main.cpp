// stab_probe FILE [--stab-type T] [--step MS] [--save-buffer OUT | --load-buffer IN]
#include <cmath>
#include <iostream>
#include <string>

#include "common/tool_io.h"
#include "llog/llog.h"
#include "llog/program_help.h"
#include "probe.h"

namespace {

// Prints to standard error and hands back 2, the status for bad arguments, so that each check in
// main can end with "return Usage()".
int Usage() {
  std::cerr << "usage: stab_probe FILE [--stab-type T] [--step MS] [--save-buffer OUT | --load-buffer IN]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (llog::AsksForHelp(argc, argv))
    return llog::PrintHelp("usage: stab_probe FILE [--stab-type T] [--step MS] [--save-buffer OUT | --load-buffer IN]",
                           {{"--stab-type T", "the stabilisation type in place of the camera's"},
                            {"--step MS", "the step of the printed path, in milliseconds"},
                            {"--save-buffer OUT", "save the stabiliser's store buffer"},
                            {"--load-buffer IN", "load the store from a saved buffer"}},
                           {{0, "the path was printed"},
                            {1, "FILE is missing or holds no readable camera trailer, with the reason"},
                            {2, "bad arguments (with the usage)"},
                            {3, "a step of the probe failed (3 to 6), with the reason"}});
  // FILE has to come first. A first argument with a leading dash counts as a misplaced option, so
  // a file named "-a" must be given as "./-a".
  if (argc < 2 || argv[1][0] == '-') return Usage();
  stab_probe::ProbeOptions o;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    // Guards each "++i" below: an option that comes last without its value matches no branch and
    // ends in the usage.
    const bool more = i + 1 < argc;
    if (a == "--stab-type" && more) {
      if (!cor_tools::ParseNumber(argv[++i], o.stabType)) return Usage();
      // Kept apart from the value, so that a given type of 0 still differs from no type at all.
      o.hasStabType = true;
    } else if (a == "--step" && more) {
      // RunProbe divides by the step and counts in multiples of it, so zero, negative and infinite
      // steps stop here. Written as "not greater than zero", the test refuses NaN too.
      if (!cor_tools::ParseNumber(argv[++i], o.stepMs) || !(o.stepMs > 0.0) || !std::isfinite(o.stepMs)) return Usage();
    } else if (a == "--save-buffer" && more) {
      o.saveBuffer = argv[++i];
    } else if (a == "--load-buffer" && more) {
      o.loadBuffer = argv[++i];
    } else {
      return Usage();
    }
  }
  if (!o.saveBuffer.empty() && !o.loadBuffer.empty()) return Usage();
  // Standard output carries the probe's lines alone; warnings and errors of
  // the libraries still reach standard error.
  SetLogOption(0, "WARNING");
  std::string error;
  // The status of RunProbe becomes the exit status unchanged. With 5 or 6, lines have already gone
  // to standard output, so a reader must check the status.
  const int rc = stab_probe::RunProbe(argv[1], o, std::cout, error);
  if (rc != 0) std::cerr << "stab_probe: " << argv[1] << ": " << error << "\n";
  return rc;
}
