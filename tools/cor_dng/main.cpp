// cor_dng info FILE                          the record of FILE as one JSON line
// cor_dng rewrite [--clear-opcodes] IN OUT   IN read and written again as OUT
// A file that cannot be read: exit 1 with its error number and reason on
// standard error, nothing written.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "llog/llog.h"
#include "llog/program_help.h"
#include "rir/dng.h"

namespace {

int usage() {
  std::cerr << "usage: cor_dng info FILE\n       cor_dng rewrite [--clear-opcodes] IN OUT\n";
  return 2;
}

// The error number appears only in the message; the exit status is 1 whatever its value, which
// keeps it apart from the 2 of usage().
int fail(int32_t code, const std::string& reason) {
  std::cerr << "cor_dng: error " << code << ": " << reason << "\n";
  return 1;
}

nlohmann::json recordJson(const rir::DngImageParams& p, const cv::Mat& raw) {
  nlohmann::json j;
  j["bayerPattern"] = p.bayerPattern;
  // The record's plain arrays carry no length, so each is copied by an explicit count: 4 black
  // levels, 3 neutral values, 9 matrix entries.
  j["blackLevel"] = std::vector<float>(p.blackLevel, p.blackLevel + 4);
  j["whiteLevel"] = p.whiteLevel;
  j["iso"] = p.iso;
  j["exposureTime"] = p.exposureTime;
  j["fNumber"] = p.fNumber;
  j["cameraNeutral"] = std::vector<float>(p.cameraNeutral, p.cameraNeutral + 3);
  j["hasColorMatrix1"] = p.hasColorMatrix1;
  j["hasColorMatrix2"] = p.hasColorMatrix2;
  // Both matrices are written whatever their flags say, so a consumer has to look at
  // hasColorMatrix1 and hasColorMatrix2 before using them.
  j["colorMatrix1"] = std::vector<float>(p.colorMatrix1, p.colorMatrix1 + 9);
  j["colorTemperature1"] = p.colorTemperature1;
  j["colorMatrix2"] = std::vector<float>(p.colorMatrix2, p.colorMatrix2 + 9);
  j["colorTemperature2"] = p.colorTemperature2;
  j["orientation"] = p.orientation;
  std::vector<float> gains;
  // The iterators walk row by row and need float elements: a map of 2 rows and 3 columns gives six
  // values. An empty map gives an empty array.
  if (!p.gainMap.empty()) gains.assign(p.gainMap.begin<float>(), p.gainMap.end<float>());
  j["gainMap"] = {{"rows", p.gainMap.rows}, {"cols", p.gainMap.cols}, {"values", gains}};
  j["offset"] = p.offset;
  // The bits are the storage width of one channel, not the sensor's precision: 12-bit samples held
  // in 16-bit elements report 2 * 8 = 16.
  j["raw"] = {{"width", raw.cols}, {"height", raw.rows}, {"planes", raw.channels()},
              {"bits", static_cast<int>(raw.elemSize1() * 8)}};
  return j;
}

// Reads `path`; the error number and reason when it cannot.
int32_t readFile(rir::Dng& dng, const std::string& path, std::string& reason) {
  const int32_t code = dng.Read(path);
  if (code != 0) reason = path + ": " + dng.GetReadError();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (llog::AsksForHelp(argc, argv)) {
    return llog::PrintHelp(
        "usage: cor_dng info FILE\n"
        "       cor_dng rewrite [--clear-opcodes] IN OUT\n"
        "info prints the raw record of a DNG file as one JSON line; rewrite reads IN, takes its raw mosaic out,\n"
        "puts it back and writes OUT as an uncompressed DNG 1.4 (written aside, then renamed).",
        {{"--clear-opcodes", "rewrite: leave the opcode lists (the lens-shading gain maps) out"}},
        {{0, "done"}, {1, "a file that cannot be read or written, with its error number and reason; nothing written"},
         {2, "bad arguments"}});
  }
  SetLogOption(0, "WARNING");
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  // File names never start with '-': such a word is an unknown option.
  for (size_t i = 1; i < args.size(); ++i)
    if (args[i][0] == '-' && !(args[0] == "rewrite" && i == 1 && args[i] == "--clear-opcodes")) return usage();
  try {
    if (args[0] == "info" && args.size() == 2) {
      rir::Dng dng;
      std::string reason;
      if (const int32_t code = readFile(dng, args[1], reason)) return fail(code, reason);
      std::cout << recordJson(dng.GetImageParams(), dng.GetRawImage()).dump() << "\n";
      return 0;
    }
    if (args[0] == "rewrite") {
      bool clear = false;
      size_t i = 1;
      // The option scan above lets the flag through only in this position, so "rewrite IN
      // --clear-opcodes OUT" has already ended in usage().
      if (i < args.size() && args[i] == "--clear-opcodes") {
        clear = true;
        ++i;
      }
      // Exactly IN and OUT must remain: 4 - 2 with the flag, 3 - 1 without it.
      if (args.size() - i != 2) return usage();
      rir::Dng dng;
      std::string reason;
      if (const int32_t code = readFile(dng, args[i], reason)) return fail(code, reason);
      const cv::Mat raw = dng.GetRawImage();
      // A read can succeed and still yield no raw picture; stopping here comes before Write, so
      // OUT is not touched.
      if (raw.empty()) return fail(rir::kDngErrorUnknown, "raw of a pixel type that is not handed out");
      // Three planes come out in BGR order; the file keeps RGB.
      cv::Mat back = raw;
      // A pixel (10, 20, 30) becomes (30, 20, 10). The split makes copies of the planes, so merge
      // may write into back although it still shares its pixels with raw.
      if (raw.channels() == 3) {
        std::vector<cv::Mat> p;
        cv::split(raw, p);
        std::swap(p[0], p[2]);
        cv::merge(p, back);
      }
      dng.SetRawImage(back);
      // Has to come before Write for the lists to be missing from OUT.
      if (clear) dng.ClearOpcodeLists();
      dng.Write(args[i + 1]);
      return 0;
    }
  } catch (const rir::DngException& e) {
    // A DngException from either command, Write included, ends with the same message form and exit
    // status as a failed Read.
    return fail(e.code(), e.reason());
  }
  // Reached by an unknown command or by info with a wrong number of files; the branches that did
  // their work have returned.
  return usage();
}
