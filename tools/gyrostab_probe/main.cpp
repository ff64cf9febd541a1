// gyrostab_probe FILE [--kind K] [--mode M] [--gyro-type G] [--bidirectional]
//   [--bullet] [--step S] [--save-buffer OUT | --load-buffer IN]
//   [--footage CODE [--stab-type T]]
#include <charconv>
#include <cmath>
#include <cstring>
#include <iostream>
#include <string>

#include "common/tool_io.h"
#include "llog/program_help.h"
#include "probe.h"

namespace {

// Returns the exit code for bad arguments, so that main can write "return Usage()". The text goes
// to standard error because standard output carries the probe's data.
int Usage() {
  std::cerr << "usage: gyrostab_probe FILE [--kind K] [--mode M] [--gyro-type G] [--bidirectional]\n"
               "         [--bullet] [--step S] [--save-buffer OUT | --load-buffer IN]\n"
               "         [--footage CODE [--stab-type T]]\n";
  return 2;
}

}  // namespace

// Turns the arguments into ProbeOptions and hands them to RunProbe, whose result becomes the exit
// code. RunProbe does not return 2, so that code always means bad arguments.
int main(int argc, char** argv) {
  // Help is looked for first, since the check below would turn a leading option away as a missing
  // FILE.
  if (llog::AsksForHelp(argc, argv))
    return llog::PrintHelp(
        "usage: gyrostab_probe FILE [--kind K] [--mode M] [--gyro-type G] [--bidirectional]\n"
        "         [--bullet] [--step S] [--save-buffer OUT | --load-buffer IN]\n"
        "         [--footage CODE [--stab-type T]]",
        {{"--kind K", "the orientation store's kind (default 6)"},
         {"--mode M", "the store's mode (default 1)"},
         {"--gyro-type G", "the gyro type in place of the camera's"},
         {"--bidirectional", "filter both ways"},
         {"--bullet", "also the bullet-time direction"},
         {"--step S", "the step of the printed path, in seconds (default 1/30)"},
         {"--save-buffer OUT", "save the store's buffer"},
         {"--load-buffer IN", "load the store from a saved buffer"},
         {"--footage CODE", "run a whole-clip footage filter: 0 motion, 1 orientation, 2 view port"},
         {"--stab-type T", "the footage filter's stabilisation type (default 4)"}},
        {{0, "the probe ran"},
         {1, "FILE is missing or holds no readable camera trailer, with the reason"},
         {2, "bad arguments (with the usage)"},
         {3, "a step of the probe failed (3 to 9), with the reason"}});
  // FILE has to come before the options. A name that starts with a dash needs a path in front,
  // such as ./-clip.
  if (argc < 2 || argv[1][0] == '-') return Usage();
  gyrostab_probe::ProbeOptions o;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    // An option that lacks its value matches no branch below and ends in the final else, which
    // prints the usage.
    const bool more = i + 1 < argc;
    if (a == "--kind" && more) {
      if (!cor_tools::ParseNumber(argv[++i], o.kind)) return Usage();
    } else if (a == "--mode" && more) {
      if (!cor_tools::ParseNumber(argv[++i], o.mode)) return Usage();
    } else if (a == "--gyro-type" && more) {
      if (!cor_tools::ParseNumber(argv[++i], o.gyroType)) return Usage();
    } else if (a == "--bidirectional") {
      o.bidirectional = true;
    } else if (a == "--bullet") {
      o.bullet = true;
    } else if (a == "--step" && more) {
      // Written as !(step > 0) so that NaN is refused along with zero and negative steps. RunProbe
      // divides by the step.
      if (!cor_tools::ParseNumber(argv[++i], o.step) || !(o.step > 0.0) || !std::isfinite(o.step))
        return Usage();
    } else if (a == "--save-buffer" && more) {
      o.saveBuffer = argv[++i];
    } else if (a == "--footage" && more) {
      // Negative codes are refused because -1 in ProbeOptions stands for no filter. A code that is
      // too high passes here, and RunProbe answers it with 9.
      if (!cor_tools::ParseNumber(argv[++i], o.footage) || o.footage < 0) return Usage();
    } else if (a == "--stab-type" && more) {
      // Accepted without --footage too, where it has no effect.
      if (!cor_tools::ParseNumber(argv[++i], o.stabType)) return Usage();
    } else if (a == "--load-buffer" && more) {
      o.loadBuffer = argv[++i];
    } else {
      return Usage();
    }
  }
  // Tested after the loop so that the order of the two options does not matter.
  if (!o.saveBuffer.empty() && !o.loadBuffer.empty()) return Usage();
  std::string error;
  const int rc = gyrostab_probe::RunProbe(argv[1], o, std::cout, error);
  if (rc != 0) std::cerr << "gyrostab_probe: " << argv[1] << ": " << error << "\n";
  return rc;
}
