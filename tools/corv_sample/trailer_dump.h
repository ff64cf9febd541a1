#pragma once

#include <ostream>
#include <string>

namespace corv_sample {

// Prints the trailer blocks, the metadata map and the gyro summary of a
// camera file through our reader. Returns the tool's result code (0 when the
// trailer was read); where it cannot be read, nothing is printed.
int DumpTrailer(const std::string& path_or_url, std::ostream& out);
// What a result code of DumpTrailer means ("no known trailer", ...).
const char* TrailerResultText(int rc);

}  // namespace corv_sample
