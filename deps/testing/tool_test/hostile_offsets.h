// Offset texts that give no usable lens, each with the words the refusal
// names; the stitching tools refuse them before they write anything.
#pragma once

#include <string>
#include <vector>

namespace tool_test {

struct HostileOffset {
  std::string what;
  std::string text;
  std::string named;  // part of the refusal's message
};

// Two lenses of type 16 side by side in a 1920 × 960 image, with one field
// of the worked lens replaced.
inline std::vector<HostileOffset> HostileOffsets() {
  const std::string lens1 = "_480.000_1440.000_480.000_0.000_0.000_180.000_";
  auto text = [&](const std::string& radius, const std::string& cx, const std::string& cy,
                  const std::string& yaw, const std::string& sizes) {
    return "2_" + radius + "_" + cx + "_" + cy + "_" + yaw + "_0.000_0.000" + lens1 + sizes;
  };
  const std::string r = "480.000", c = "480.000", y = "0.000", s = "1920_960_528";
  return {
      {"radius 1e39", text("1e39", c, c, y, s), "does not parse"},
      {"radius of 2000 digits", text("1" + std::string(2000, '0') + ".000", c, c, y, s),
       "does not parse"},
      {"radius 0", text("0.000", c, c, y, s), "lens 0 a radius of 0.000"},
      {"radius below 0", text("-5.000", c, c, y, s), "lens 0 a radius of -5.000"},
      {"radius far beyond the image", text("1e30", c, c, y, s), "lens 0 a radius of"},
      {"width 0", text(r, c, c, y, "0_960_528"), "an image width of 0"},
      {"height below 0", text(r, c, c, y, "1920_-960_528"), "an image height of -960"},
      {"absurd height", text(r, c, c, y, "1920_2000000000_528"),
       "an image height of 2000000000"},
      {"lens type 0", text(r, c, c, y, "1920_960_512"), "lens type 0, which has no field of view"},
      {"lens type 255", text(r, c, c, y, "1920_960_767"),
       "lens type 255, which has no field of view"},
      {"centre x far outside", text(r, "1e30", c, y, s), "a centre x of"},
      {"centre y outside", text(r, c, "-5000.000", y, s), "a centre y of -5000.000"},
      {"yaw far outside", text(r, c, c, "1e30", s), "a yaw of"},
  };
}

// The worked lenses themselves, which stitch.
inline std::string UsableOffset() {
  return "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_"
         "1920_960_528";
}

}  // namespace tool_test
