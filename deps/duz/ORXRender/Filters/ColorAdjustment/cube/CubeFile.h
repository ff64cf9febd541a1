#pragma once
// Colour tables in the .cube text format: optional TITLE, DOMAIN_MIN and
// DOMAIN_MAX lines (the domain must be 0..1), "LUT_3D_SIZE N", then N^3
// lines of three numbers in 0..1, red changing fastest, then green, then
// blue; '#' starts a comment. Read into RGB8 texels in the same order.
#include <cstdint>
#include <string>
#include <vector>

namespace cor_filter {

struct CubeTable {
  int size = 0;
  std::vector<uint8_t> rgb;  // size^3 x 3 bytes
};

// False with a reason for a file that cannot be read or is not a 3-D table.
bool ReadCubeFile(const std::string& path, CubeTable& table, std::string& error);
bool ParseCube(const std::string& text, CubeTable& table, std::string& error);
// Writes values (size^3 x 3, red fastest) in 0..1 with six decimals.
bool WriteCubeFile(const std::string& path, int size, const std::vector<double>& values);

}  // namespace cor_filter
