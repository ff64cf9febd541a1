// corv_sample: makes sample camera files and prints their trailers.
//
//   corv_sample video OUT.corv [--seconds N] [--fps N[/D]] [--lens PIXELS] [--v2] [CAMERA OPTIONS]
//   corv_sample photo OUT.corp [--lens PIXELS] [--v2] [CAMERA OPTIONS]
//
// Camera options: --camera NAME (the trailer's camera type, such as
// "Corvana Heron2"), --single-lens (one square fisheye image per frame),
// --offset TEXT (the trailer's lens offset text instead of the sample's own),
// --no-offset (a trailer without lens offset text), --meta KEY=HEX (any
// trailer key with the bytes written in hexadecimal), --block N:FILE (a raw
// block of type N, 1 to 255, with the bytes of FILE; version 3 trailers).
//   corv_sample dump FILE_OR_URL
#include <charconv>
#include <cstring>
#include <vector>
#include <iostream>
#include <string>

#include "../common/tool_io.h"
#include "llog/program_help.h"
#include "sample_writer.h"
#include "trailer_dump.h"

namespace {

int Usage() {
  std::cerr << "usage:\n"
               "  corv_sample video OUT.corv [--seconds N] [--fps N[/D]] [--lens PIXELS] [--v2] [--audio LAVFI]\n"
               "                         [CAMERA OPTIONS]\n"
               "  corv_sample photo OUT.corp [--lens PIXELS] [--v2] [CAMERA OPTIONS]\n"
               "  corv_sample dump FILE_OR_URL\n"
               "camera options: --camera NAME, --single-lens, --offset TEXT, --no-offset, --meta KEY=HEX,\n"
               "  --block N:FILE\n";
  return 2;
}

bool ParseInt(const char* text, int low, int high, int& out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (!end || *end || v < low || v > high) return false;
  out = static_cast<int>(v);
  return true;
}

// "KEY=HEX": the key and the bytes of an even number of hexadecimal digits.
bool ParseMeta(const std::string& arg, std::string& key, std::string& bytes) {
  const size_t eq = arg.find('=');
  if (eq == 0 || eq == std::string::npos) return false;
  const std::string hex = arg.substr(eq + 1);
  if (hex.size() % 2 != 0) return false;
  key = arg.substr(0, eq);
  bytes.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    int value = 0;
    const char* begin = hex.data() + i;
    const auto r = std::from_chars(begin, begin + 2, value, 16);
    if (r.ec != std::errc() || r.ptr != begin + 2) return false;
    bytes.push_back(static_cast<char>(value));
  }
  return true;
}

// "N:FILE": the block type and the file; false for text of another form.
bool ParseBlock(const std::string& arg, int& type, std::string& file) {
  const size_t colon = arg.find(':');
  if (colon == std::string::npos || !ParseInt(arg.substr(0, colon).c_str(), 1, 255, type)) return false;
  file = arg.substr(colon + 1);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (llog::AsksForHelp(argc, argv))
    return llog::PrintHelp(
        "usage: corv_sample video OUT.corv [--seconds N] [--fps N[/D]] [--lens PIXELS] [--v2] [--audio LAVFI] [CAMERA OPTIONS]\n"
        "       corv_sample photo OUT.corp [--lens PIXELS] [--v2] [CAMERA OPTIONS]\n"
        "       corv_sample dump FILE_OR_URL",
        {{"--seconds N", "video length, 1 to 600 seconds"},
         {"--fps N[/D]", "video frame rate, 1 to 240 frames a second, whole or a fraction (30000/1001)"},
         {"--lens PIXELS", "size of each fisheye image, 16 to 2048"},
         {"--v2", "write a version 2 trailer"},
         {"--audio LAVFI", "an ffmpeg lavfi source for the sound"},
         {"--camera NAME", "the trailer's camera type"},
         {"--single-lens", "one square fisheye image per frame"},
         {"--no-offset", "a trailer without lens offset text"},
         {"--offset TEXT", "the lens offset text (default: two lenses of lens type 16 side by side)"},
         {"--meta KEY=HEX", "any trailer key, its bytes in hexadecimal"},
         {"--block N:FILE", "a raw block of type N (1 to 255) with the bytes of FILE"}},
        {{0, "the file was written (or dumped)"},
         {1, "the file could not be written, a block file could not be read, or the trailer could not be read (dump)"},
         {2, "bad arguments (with the usage)"}});
  if (argc < 3 || argv[2][0] == '-') return Usage();
  const std::string mode = argv[1];
  const std::string path = argv[2];
  if (mode == "dump") {
    int rc = corv_sample::DumpTrailer(path, std::cout);
    if (rc != 0)
      std::cerr << "corv_sample: " << path << ": no readable trailer (result: " << rc << ", "
                << corv_sample::TrailerResultText(rc) << ")\n";
    return rc == 0 ? 0 : 1;
  }
  corv_sample::SampleOptions options;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--v2") {
      options.trailer_version = 2;
    } else if (a == "--camera" && i + 1 < argc) {
      options.camera = argv[++i];
    } else if (a == "--audio" && i + 1 < argc) {
      options.audio_source = argv[++i];
    } else if (a == "--single-lens") {
      options.single_lens = true;
    } else if (a == "--meta" && i + 1 < argc) {
      std::string key, bytes;
      if (!ParseMeta(argv[++i], key, bytes)) return Usage();
      options.extra_metadata[key] = bytes;
    } else if (a == "--block" && i + 1 < argc) {
      int type = 0;
      std::string file;
      if (!ParseBlock(argv[++i], type, file)) return Usage();
      std::vector<unsigned char> data;
      if (!cor_tools::ReadFileBytes(file, data)) {
        std::cerr << "corv_sample: cannot read the block file " << file << "\n";
        return 1;
      }
      options.extra_blocks.emplace_back(type, std::vector<uint8_t>(data.begin(), data.end()));
    } else if (a == "--offset" && i + 1 < argc) {
      options.offset = argv[++i];
    } else if (a == "--no-offset") {
      options.write_offset = false;
    } else if (a == "--seconds" && i + 1 < argc) {
      if (!ParseInt(argv[++i], 1, 600, options.seconds)) return Usage();
    } else if (a == "--fps" && i + 1 < argc) {
      if (!corv_sample::ParseFrameRate(argv[++i], 1.0, 240.0, options.fps, options.fps_den)) return Usage();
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
