// What the commands of cor_footage share: their usage, their JSON lines, the
// check of the files they are given and the options more than one reads.
#include <QFileInfo>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "cor_footage/commands.h"

namespace cor_footage {

// Each check answers by its return value and leaves the exit to the command: Usage hands back the
// status 2, namesUnreadable prints a cause for each bad file and then returns true. onlyFiles
// looks at the arguments' form alone, so meta and import call it before namesUnreadable goes to
// the disk.
bool namesUnreadable(const std::vector<std::string>& files) {
  bool unreadable = false;
  for (const std::string& file : files) {
    const QFileInfo info(QString::fromLocal8Bit(file.c_str()));
    // A missing file is not readable either, so existence is asked first to name the right cause.
    const char* reason = !info.exists() ? "no such file" : !info.isReadable() ? "the file cannot be read" : nullptr;
    if (reason == nullptr) continue;
    std::cerr << "cor_footage: " << file << ": " << reason << "\n";
    unreadable = true;
  }
  return unreadable;
}

int Usage() {
  std::cerr << "usage: cor_footage meta FILE...\n"
               "       cor_footage import FILE...\n"
               "       cor_footage recalibrate FILE [--time MS]\n"
               "       cor_footage thumb FILE OUT.png [--size WxH] [--square] [--time MS] [--clip ID] [FILE OUT.png ...]\n"
               "       cor_footage export IN OUT [--codec h264|hevc|prores] [--size WxH] [--start S --end S] "
               "[--stereo FLAGS] [--effect hdr|denoise] [--stabilize | --no-stabilize] [--no-dynamic-stitch] "
               "[--no-image-fusion] [--bitrate B] [--road auto|gl|cpu] [--filter enhance|underwater] [--logo IMAGE] [--view PAN,TILT,FOV]\n"
               "       cor_footage farsight FILE... [--timeout S]\n";
  return 2;
}

std::string Json(const nlohmann::json& line) {
  // A path may hold bytes that are not UTF-8: replace substitutes them where the default handler
  // would throw.
  return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// With "--time" and 3, argv[3] may be --time, but a value such as -5 in argv[4] is still refused.
bool onlyFiles(int argc, char** argv, const char* option, int optionAt) {
  for (int i = 2; i < argc; ++i)
    if (argv[i][0] == '-' && !(option != nullptr && i == optionAt && std::strcmp(argv[i], option) == 0))
      return false;
  return true;
}

bool parseSize(const std::string& v, int& width, int& height) {
  char* end = nullptr;
  const long w = std::strtol(v.c_str(), &end, 10);
  if (*end != 'x') return false;
  const long h = std::strtol(end + 1, &end, 10);
  // The range is checked before the narrowing to int; "x480" fails here, its width read as 0.
  if (*end || w < 2 || h < 2 || w > 8192 || h > 8192) return false;
  width = int(w), height = int(h);
  return true;
}

}  // namespace cor_footage
