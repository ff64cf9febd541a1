// corv_sample: makes sample camera files and prints their trailers.
//
//   corv_sample video OUT.corv [--seconds N] [--lens PIXELS] [--v2] [CAMERA OPTIONS]
//   corv_sample photo OUT.corp [--lens PIXELS] [--v2] [CAMERA OPTIONS]
//
// Camera options: --camera NAME (the trailer's camera type, such as
// "Corvana Heron2"), --single-lens (one square fisheye image per frame),
// --no-offset (a trailer without lens offset text).
//   corv_sample dump FILE_OR_URL
#include <cstring>
#include <iostream>
#include <string>

#include "sample_writer.h"
#include "trailer_dump.h"

namespace {

int Usage() {
  std::cerr << "usage:\n"
               "  corv_sample video OUT.corv [--seconds N] [--lens PIXELS] [--v2] [CAMERA OPTIONS]\n"
               "  corv_sample photo OUT.corp [--lens PIXELS] [--v2] [CAMERA OPTIONS]\n"
               "  corv_sample dump FILE_OR_URL\n"
               "camera options: --camera NAME, --single-lens, --no-offset\n";
  return 64;
}

bool ParseInt(const char* text, int low, int high, int& out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (!end || *end || v < low || v > high) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string mode = argv[1];
  const std::string path = argv[2];
  if (mode == "dump") {
    int rc = corv_sample::DumpTrailer(path, std::cout);
    return rc == 0 ? 0 : 2;
  }
  corv_sample::SampleOptions options;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--v2") {
      options.trailer_version = 2;
    } else if (a == "--camera" && i + 1 < argc) {
      options.camera = argv[++i];
    } else if (a == "--single-lens") {
      options.single_lens = true;
    } else if (a == "--no-offset") {
      options.write_offset = false;
    } else if (a == "--seconds" && i + 1 < argc) {
      if (!ParseInt(argv[++i], 1, 60, options.seconds)) return Usage();
    } else if (a == "--lens" && i + 1 < argc) {
      if (!ParseInt(argv[++i], 16, 2048, options.lens_size)) return Usage();
      options.lens_size &= ~1;
    } else {
      return Usage();
    }
  }
  std::string error;
  int rc = 0;
  if (mode == "video")
    rc = corv_sample::MakeVideo(path, options, error);
  else if (mode == "photo")
    rc = corv_sample::MakePhoto(path, options, error);
  else
    return Usage();
  if (rc != 0) {
    std::cerr << "corv_sample: " << error << "\n";
    return 1;
  }
  std::cout << path << "\n";
  return 0;
}
