// The pole geometry of the panorama interpolation: a band of rows around a
// pole of an equirectangular panorama seen from above the pole as a disk, and
// the disk mapped back to a strip of rows. Angles use the full turn
// 6.28318530716; the arc-cosine comes from a table.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace rir::pano {

constexpr double kFullTurn = 6.28318530716;

// Entry i of n: acos((i − n/2) / (n/2)) in single precision.
void buildAcosTable(int n, std::vector<float>& table);
// acos(x) for x in [−1, 1]: entry trunc((x + 1) · n/2); at x = 1 (index n)
// the arc-cosine of 1, 0.
float acosLookup(const std::vector<float>& table, float x);

// A band of b rows and W columns (8-bit, any channel count) to a 2b × 2b
// disk. Disk pixel (m, i): t = m − b, s = i − b, r = √(s² + t²); the angle is
// acos(−t / r) (acos(0.5) at the centre, r < 0.01), taken as 2π minus it left
// of the centre column; band column W/2π · angle, band row r from the pole
// (row 0 of a north band, row b − 1 of a south band). Inside rows [0, b − 1)
// and columns [0, W − 1) the four band pixels around it are blended
// bilinearly and truncated; elsewhere the nearest band pixel, clamped.
void bandToDisk(const cv::Mat& band, bool north, const std::vector<float>& acosTable,
                cv::Mat& disk);

// A D × D disk back to a strip of D/2 rows and `width` columns: strip column
// k is the angle θ = k · 2π / width, radius j the disk pixel at row
// j · (−cos θ) + D/2 and column j · (±|sin θ|) + D/2 (negative for θ > π).
// Bilinear and truncated where the integer parts lie inside (0, D − 1),
// nearest and clamped elsewhere. Radius j goes to strip row j (north) or
// D/2 − 1 − j (south), so the pole row lies at the panorama's edge.
void diskToBand(const cv::Mat& disk, int width, bool north, cv::Mat& strip);

}  // namespace rir::pano
