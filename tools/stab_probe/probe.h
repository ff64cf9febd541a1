// The render stabiliser of a camera file, made by the stabiliser resolution
// from its trailer: a summary and the stabilised orientation per frame time.
#pragma once

#include <ostream>
#include <string>

namespace stab_probe {

struct ProbeOptions {
  bool hasStabType = false;
  int stabType = 0;
  double stepMs = 1000.0 / 30.0;
  std::string saveBuffer;  // write the stabiliser buffer here
  std::string loadBuffer;  // hand this stabiliser buffer to the resolution
};

// 0 on success; otherwise a message in error and the exit status.
int RunProbe(const std::string& path, const ProbeOptions& options, std::ostream& out, std::string& error);

}  // namespace stab_probe
