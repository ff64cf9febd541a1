// gyrostab_probe: runs the gyro stabiliser over a camera file's gyro block.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "gyrostab/gyro_sample.h"

namespace gyrostab_probe {

// Reads the gyro block of a camera file (trailer version 2 or 3) and converts
// every whole 56-byte record as the render engine does: time ms / 1000, the
// accelerometer and gyro vectors, aux zero. 0, or non-zero with a message.
int ReadGyroSamples(const std::string& path, std::vector<cor::GyroSample>& out,
                    std::string& error);

struct ProbeOptions {
  int kind = 6;
  int mode = 1;
  int gyroType = -1;
  bool bidirectional = false;
  bool bullet = false;
  double step = 1.0 / 30.0;
  std::string saveBuffer;
  std::string loadBuffer;
  // A footage filter code (0 motion, 1 orientation, 2 view port) and the
  // stabilisation type it smooths with; -1 runs no footage filter.
  int footage = -1;
  int stabType = 4;
};

// The lens offset text of a camera file's metadata. 0, or non-zero with a message.
int ReadLensOffset(const std::string& path, std::string& offset, std::string& error);

// The summary ("# " lines) and one "t,x,y,z,w" line per step; with a footage
// filter each line also holds the smoothed orientation ",sx,sy,sz,sw" and a
// "# angular rate rms" line gives the raw and smoothed rates. 0, or non-zero
// with a message in `error`.
int RunProbe(const std::string& path, const ProbeOptions& options, std::ostream& out,
             std::string& error);

}  // namespace gyrostab_probe
