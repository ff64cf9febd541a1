// Loads one image clip's picture as the preview does, in a process of its
// own so that a test can measure what the load took: prints the picture's
// size and exits 0, or prints the refusal and exits 1.
#include <cstdio>
#include <memory>

#include "editor2/preview2/ImageLoader.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PICTURE\n", argv[0]);
    return 2;
  }
  std::shared_ptr<uint8_t> pixels;
  int32_t width = 0, height = 0, stride = 0, channels = 0;
  double rotation = 0;
  const auto error = cor::LoadImageA(argv[1], 0, &pixels, &width, &height, &stride, &channels, &rotation);
  if (error) {
    std::printf("%s\n", error->desc.c_str());
    return 1;
  }
  std::printf("%dx%d\n", width, height);
  return 0;
}
