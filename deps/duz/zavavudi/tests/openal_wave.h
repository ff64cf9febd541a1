// OpenAL Soft's wave-file back end for a test program: the mixed output is
// written to a file in real time (48000 Hz stereo, signed 16-bit, 240-sample
// periods). The configuration goes to the environment before the library
// first reads it, which it does once per process.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace zvtest {

// Writes dir/alsoft.conf and points OpenAL Soft at it. An empty file name
// leaves the back end without an output file.
inline void UseOpenALWaveBackEnd(const std::string& dir, const std::string& file) {
  const std::string conf = dir + "/alsoft.conf";
  std::ofstream out(conf);
  out << "drivers = wave\nfrequency = 48000\nperiod_size = 240\nchannels = stereo\n"
      << "sample-type = int16\n\n[wave]\nfile =" << (file.empty() ? "" : " " + file) << "\n";
  out.close();
  setenv("ALSOFT_CONF", conf.c_str(), 1);
  setenv("ALSOFT_DRIVERS", "wave", 1);
}

}  // namespace zvtest
