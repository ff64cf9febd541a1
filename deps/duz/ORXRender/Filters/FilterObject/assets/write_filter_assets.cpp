// Writes the looks' images (PNG) into a folder: tone curves (one per channel
// in three rows, red at the top), blend maps indexed by a second colour and
// the channel's own value, radial vignettes and the 512 x 512 tile image of
// the fixed 2-D look. The curves are defined here; a look that needs no
// change in an image gets the identity there.
//
//   write_filter_assets OUT_DIR
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

namespace {

// f(x, y, channel) in 0..1 at the texel centre (x, y in 0..1).
using Texel = std::function<double(double x, double y, int channel)>;
// A tone curve per channel.
using Curve = std::function<double(double v, int channel)>;

double clamp01(double v) { return std::min(1.0, std::max(0.0, v)); }
double smoothstep(double a, double b, double v) {
  const double t = clamp01((v - a) / (b - a));
  return t * t * (3.0 - 2.0 * t);
}
double mix(double a, double b, double t) { return a + t * (b - a); }

// Gentle S-shaped contrast around 0.5 (strength 0: identity).
double contrast(double v, double strength) {
  return mix(v, smoothstep(0.0, 1.0, v), strength);
}
// Raises the blacks to lift and lowers the whites to 1 - crush.
double fade(double v, double lift, double crush) { return lift + v * (1.0 - lift - crush); }
double gamma(double v, double g) { return std::pow(clamp01(v), g); }

// Soft light of base b with blend m (m = 0.5 keeps b).
double softLight(double m, double b) {
  return m < 0.5 ? 2.0 * b * m + b * b * (1.0 - 2.0 * m) : 2.0 * b * (1.0 - m) + std::sqrt(b) * (2.0 * m - 1.0);
}
// Overlay of base b with blend m (m = 0.5 keeps b).
double overlay(double m, double b) {
  return b < 0.5 ? 2.0 * b * m : 1.0 - 2.0 * (1.0 - b) * (1.0 - m);
}

struct Image {
  std::string name;
  int width;
  int height;
  Texel texel;
};

// Three rows of 256: red, green, blue curves.
Image curves(const std::string& name, Curve curve) {
  return {name, 256, 3, [curve](double x, double y, int c) {
            const int row = std::min(2, static_cast<int>(y * 3.0));
            (void)c;
            return curve(x, row);
          }};
}

// x = centre distance (0..1, clamped beyond), y = the channel's value.
Image vignette(const std::string& name, double strength, double start) {
  return {name, 256, 256,
          [=](double x, double y, int) { return y * (1.0 - strength * smoothstep(start, 1.0, x)); }};
}

// x = the blend colour's channel, y = the channel's own value.
Image blend(const std::string& name, std::function<double(double, double)> f) {
  return {name, 256, 256, [f](double x, double y, int) { return f(x, y); }};
}

// A picture sampled at the fragment's position (u, v): mid-grey (neutral
// for soft light and overlay) with a radial change of `edge` at the corners.
Image radial(const std::string& name, double centre, double edge, double tintRed = 0.0) {
  return {name, 256, 256, [=](double x, double y, int c) {
            const double dx = 2.0 * x - 1.0, dy = 2.0 * y - 1.0;
            const double r = std::min(1.0, (dx * dx + dy * dy) / 2.0);
            return clamp01(centre + edge * r + (c == 0 ? tintRed : 0.0));
          }};
}

// The 512 x 512 tile image: tile n (8 x 8 grid) holds blue level n, red
// along x, green along y, passed through the curve.
Image tiles(const std::string& name, Curve curve) {
  return {name, 512, 512, [curve](double x, double y, int c) {
            const int px = std::min(511, static_cast<int>(x * 512.0));
            const int py = std::min(511, static_cast<int>(y * 512.0));
            const int tile = (py / 64) * 8 + px / 64;
            const double rgb[3] = {(px % 64) / 63.0, (py % 64) / 63.0, tile / 63.0};
            return curve(rgb[c], c);
          }};
}

std::vector<Image> looks() {
  const Curve identity = [](double v, int) { return v; };
  std::vector<Image> list;
  auto add = [&list](Image i) { list.push_back(std::move(i)); };
  // Single-image looks.
  add(curves("1977map.png", [](double v, int c) { return fade(contrast(v, 0.2), c == 0 ? 0.08 : 0.04, 0.03); }));
  add(curves("nashvilleMap.png", [](double v, int c) {
    return c == 2 ? fade(v, 0.16, 0.1) : c == 0 ? gamma(v, 0.85) : fade(contrast(v, 0.2), 0.03, 0.02);
  }));
  add(curves("kelvinMap.png", [](double v, int c) {
    return c == 0 ? gamma(v, 0.8) : c == 1 ? gamma(v, 0.95) : fade(gamma(v, 1.25), 0.0, 0.2);
  }));
  add(curves("inkwellMap.png", [](double v, int) { return contrast(v, 0.35); }));
  // Curves with vignettes.
  add(curves("waldenMap.png", [](double v, int c) { return c == 2 ? fade(v, 0.1, 0.1) : gamma(v, 0.85); }));
  add(curves("xproMap.png", [](double v, int c) {
    return c == 2 ? fade(v, 0.12, 0.12) : contrast(v, 0.45);
  }));
  add(curves("lomoMap.png", [](double v, int c) { return contrast(v, c == 2 ? 0.2 : 0.5); }));
  add(vignette("vignetteMap.png", 0.45, 0.25));
  // Blowout, overlay and curves.
  add(radial("blackboard1024.png", 0.5, -0.15));
  add(blend("overlayMap.png", overlay));
  add(curves("amaroMap.png", [](double v, int c) { return fade(gamma(v, 0.9), c == 2 ? 0.08 : 0.03, 0.0); }));
  add(curves("riseMap.png", [](double v, int c) { return fade(gamma(v, 0.85), 0.05, c == 2 ? 0.08 : 0.0); }));
  add(radial("hudsonBackground.png", 0.55, -0.1));
  add(curves("hudsonMap.png", [](double v, int c) { return c == 2 ? fade(v, 0.06, 0.0) : contrast(v, 0.15); }));
  add(radial("sierraVignette.png", 0.5, -0.2));
  add(curves("sierraMap.png", [](double v, int c) { return fade(contrast(v, 0.1), 0.07, c == 0 ? 0.0 : 0.05); }));
  // Valencia: curves and a gradient by luma.
  add(curves("valenciaMap.png", [](double v, int c) { return fade(v, c == 0 ? 0.06 : 0.03, 0.02); }));
  add(blend("valenciaGradientMap.png", [](double l, double v) { return clamp01(v + 0.04 * (l - 0.5)); }));
  // Hefe.
  add(curves("hefeMap.png", [](double v, int) { return contrast(v, 0.3); }));
  add(blend("hefeGradientMap.png", [](double, double v) { return v; }));
  add(blend("hefeSoftLight.png", softLight));
  add(radial("hefeMetal.png", 0.5, 0.05));
  // Sutro.
  add(radial("sutroMetal.png", 0.5, -0.05));
  add(blend("softLight.png", softLight));
  add(curves("sutroCurves.png", [](double v, int c) { return fade(contrast(v, 0.25), 0.02, c == 2 ? 0.1 : 0.03); }));
  // Toaster.
  add(radial("toasterMetal.png", 0.5, 0.04, 0.03));
  add(blend("toasterSoftLight.png", softLight));
  add(curves("toasterCurves.png", [](double v, int c) { return c == 0 ? gamma(v, 0.8) : fade(v, 0.03, 0.05); }));
  add(vignette("toasterOverlayMapWarm.png", 0.35, 0.3));
  add(curves("toasterColorShift.png", [](double v, int c) { return c == 2 ? gamma(v, 1.1) : v; }));
  // Brannan.
  add(curves("brannanProcess.png", [](double v, int c) { return fade(contrast(v, 0.25), 0.05, c == 2 ? 0.1 : 0.0); }));
  add(curves("brannanBlowout.png", [](double v, int) { return fade(v, 0.12, 0.0); }));
  add(curves("brannanContrast.png", [](double v, int) { return contrast(v, 0.3); }));
  add(curves("brannanLuma.png", identity));
  add(curves("brannanScreen.png", [](double v, int) { return 1.0 - (1.0 - v) * 0.92; }));
  // Earlybird.
  add(curves("earlyBirdCurves.png", [](double v, int c) { return fade(v, c == 0 ? 0.1 : 0.05, 0.03); }));
  add(curves("earlybirdOverlayMap.png", [](double v, int) { return v; }));
  add(blend("earlybirdBlowout.png", [](double v, double) { return clamp01(v + 0.05); }));
  add(blend("earlybirdMap.png", [](double v, double) { return contrast(v, 0.15); }));
  // The fixed 2-D look.
  add(tiles("lookup_miss_etikate.png", [](double v, int c) {
    return c == 0 ? fade(gamma(v, 0.9), 0.04, 0.0) : c == 1 ? contrast(v, 0.15) : fade(v, 0.08, 0.04);
  }));
  return list;
}

bool write(const std::string& dir, const Image& image) {
  std::vector<unsigned char> pixels(static_cast<size_t>(image.width) * image.height * 3);
  for (int y = 0; y < image.height; y++) {
    for (int x = 0; x < image.width; x++) {
      for (int c = 0; c < 3; c++) {
        const double v = image.texel((x + 0.5) / image.width, (y + 0.5) / image.height, c);
        pixels[(static_cast<size_t>(y) * image.width + x) * 3 + c] =
            static_cast<unsigned char>(std::lround(clamp01(v) * 255.0));
      }
    }
  }
  const std::string path = dir + "/" + image.name;
  return stbi_write_png(path.c_str(), image.width, image.height, 3, pixels.data(), image.width * 3) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
    return 2;
  }
  for (const Image& image : looks()) {
    if (!write(argv[1], image)) {
      std::fprintf(stderr, "cannot write %s/%s\n", argv[1], image.name.c_str());
      return 1;
    }
  }
  return 0;
}
