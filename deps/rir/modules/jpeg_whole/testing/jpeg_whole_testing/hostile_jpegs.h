// Hostile copies of a camera photo for the photo roads' tests, made as users
// and attackers make them: jpegtran's progressive and arithmetic re-codings
// (the camera's trailer appended again), cuts of them, a card's cut and
// zeroed copies, a lost sector read back as zeros at ten places, a cluster
// of coded data written twice, a frame header set to 12-bit samples, a
// kilobyte progressive JPEG (cjpeg) whose frame header claims a huge
// picture, a progressive re-coding whose quantisation tables are defined
// again before its last scan, and a flat progressive picture with one of its
// scans given again fifty thousand times. A progressive re-coding whose scan
// script stops before its last refinements (jpegtran -scans) is whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "knifebase/Process.h"
#include "rir/jpeg_whole.h"

namespace jpeg_whole_testing {

// One marker segment of a JPEG: its marker byte, where its FF begins, and
// (for a scan) where its entropy-coded data begins and ends.
struct Segment {
  unsigned char marker = 0;
  std::size_t at = 0;
  std::size_t dataBegin = 0, dataEnd = 0;
};

// The segments of the JPEG at the start of `bytes` up to its end marker,
// and where that marker ends (bytes.size() when there is none).
inline std::vector<Segment> Segments(const std::string& bytes, std::size_t* end = nullptr) {
  const auto byte = [&](std::size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u; };
  std::vector<Segment> out;
  std::size_t i = 2;
  if (end) *end = bytes.size();
  while (i + 1 < bytes.size() && byte(i) == 0xFF) {
    Segment s;
    s.marker = static_cast<unsigned char>(byte(i + 1));
    s.at = i;
    if (s.marker == 0xD9) {
      out.push_back(s);
      if (end) *end = i + 2;
      return out;
    }
    const std::size_t length = (byte(i + 2) << 8) | byte(i + 3);
    i += 2 + length;
    if (s.marker == 0xDA) {
      s.dataBegin = i;
      while (i + 1 < bytes.size() && !(byte(i) == 0xFF && byte(i + 1) != 0 && (byte(i + 1) < 0xD0 || byte(i + 1) > 0xD7)))
        ++i;
      s.dataEnd = i;
    }
    out.push_back(s);
  }
  return out;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The JPEG with its frame header's size (or sample precision) set.
inline std::string WithFrame(std::string bytes, int width, int height, int precision = 8) {
  for (const Segment& s : Segments(bytes)) {
    if (s.marker < 0xC0 || s.marker > 0xC2) continue;
    bytes[s.at + 4] = static_cast<char>(precision);
    bytes[s.at + 5] = static_cast<char>(height >> 8);
    bytes[s.at + 6] = static_cast<char>(height & 0xFF);
    bytes[s.at + 7] = static_cast<char>(width >> 8);
    bytes[s.at + 8] = static_cast<char>(width & 0xFF);
  }
  return bytes;
}

// A flat grey JPEG of width x height (multiples of 16), as small as a
// baseline JPEG of that size gets with the standard tables: cjpeg's headers
// of a 16 x 16 grey picture, whose four blocks each code as "DC difference
// 0, end of block" (six bits, three bytes for four blocks), with the frame
// header's size set and those three bytes given once for every four blocks.
// A 16384 x 16384 one (the check's most pixels) takes 3 MB. Empty with
// `error` set when a tool failed.
inline std::string FlatGreyJpeg(int width, int height, const std::string& dir, std::string& error) {
  const std::string ppm = dir + "/flat_grey_16.ppm";
  const knife::ProcessResult grey = knife::RunProcess(
      {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=gray:s=16x16", "-frames:v", "1", ppm});
  const knife::ProcessResult small = knife::RunProcess({"cjpeg", "-grayscale", ppm});
  std::remove(ppm.c_str());
  const std::string four = "\x28\xA2\x8A";
  std::size_t begin = 0, end = 0;
  for (const Segment& s : Segments(small.output))
    if (s.marker == 0xDA) begin = s.dataBegin, end = s.dataEnd;
  if (!grey.Succeeded() || !small.Succeeded() || begin == 0 || small.output.substr(begin, end - begin) != four) {
    error = "cjpeg's flat 16 x 16 picture is not the four blocks expected";
    return {};
  }
  std::string out = WithFrame(small.output.substr(0, begin), width, height);
  const std::int64_t groups = std::int64_t{width / 8} * (height / 8) / 4;
  out.reserve(out.size() + static_cast<std::size_t>(groups) * 3 + 2);
  for (std::int64_t i = 0; i < groups; ++i) out += four;
  return out + "\xFF\xD9";
}

struct HostilePhoto {
  std::string name;           // the file's name in the folder
  rir::JpegVerdict verdict;   // what the whole-picture check answers
  std::string cause;          // words of the check's reason
};

// The photo's JPEG through jpegtran with `options`, its trailer after it.
inline std::string Recoded(const std::string& photo, const std::string& jpeg, const std::vector<std::string>& options,
                           const std::string& trailer, std::string& error) {
  std::vector<std::string> argv = {"jpegtran", "-copy", "all"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(jpeg);
  const knife::ProcessResult r = knife::RunProcess(argv);
  if (!r.Succeeded() || r.output.empty()) error = "jpegtran failed on " + photo;
  return r.output + trailer;
}

// Writes the hostile copies of the camera photo `photo` (a JPEG with the
// camera's trailer after it) into `dir`; their names, the check's verdict
// and words. "progressive.jpg", the whole progressive re-coding, is written
// too and is whole. Empty with `error` set when a tool failed.
inline std::vector<HostilePhoto> MakeHostilePhotos(const std::string& photo, const std::string& dir,
                                                   std::string& error) {
  const std::string bytes = ReadFile(photo);
  std::size_t end = 0;
  const std::vector<Segment> segments = Segments(bytes, &end);
  std::size_t begin = 0, dataEnd = 0;
  for (const Segment& s : segments)
    if (s.marker == 0xDA && begin == 0) begin = s.dataBegin, dataEnd = s.dataEnd;
  if (begin == 0 || end == bytes.size() || dataEnd - begin < 3 * 4096) {
    error = photo + " is no baseline JPEG with a trailer and coded data to damage";
    return {};
  }
  const std::string jpeg = bytes.substr(0, end), trailer = bytes.substr(end);
  const std::string jpegPath = dir + "/plain_jpeg.jpg";
  WriteFile(jpegPath, jpeg);
  const std::string progressive = Recoded(photo, jpegPath, {"-progressive"}, "", error);
  const std::string arithmetic = Recoded(photo, jpegPath, {"-arithmetic"}, "", error);
  // A kilobyte progressive JPEG of 64 x 64 pixels.
  const std::string ppm = dir + "/grey.ppm";
  const knife::ProcessResult grey = knife::RunProcess(
      {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=gray:s=64x64", "-frames:v", "1", ppm});
  const knife::ProcessResult small = knife::RunProcess({"cjpeg", "-progressive", ppm});
  if (!grey.Succeeded() || !small.Succeeded() || small.output.empty()) error = "ffmpeg or cjpeg failed";
  if (!error.empty()) return {};

  std::vector<HostilePhoto> made;
  const auto add = [&](const std::string& name, const std::string& content, rir::JpegVerdict verdict,
                       const std::string& cause) {
    if (!WriteFile(dir + "/" + name, content)) error = "cannot write " + name;
    made.push_back({name, verdict, cause});
  };
  using V = rir::JpegVerdict;
  add("progressive.jpg", progressive + trailer, V::kWhole, "");
  add("claim_30000.jpg", WithFrame(small.output, 30000, 30000), V::kTooLarge, "claims 30000 x 30000 pixels");
  add("claim_16000.jpg", WithFrame(small.output, 16000, 16000), V::kTooLarge, "claims 16000 x 16000 pixels");
  add("arithmetic.jpg", arithmetic + trailer, V::kUnsupported, "arithmetic-coded");
  add("arithmetic_half.jpg", arithmetic.substr(0, arithmetic.size() / 2) + "\xFF\xD9" + trailer, V::kUnsupported,
      "arithmetic-coded");
  std::vector<std::size_t> scans;
  for (const Segment& s : Segments(progressive))
    if (s.marker == 0xDA) scans.push_back(s.at);
  // Cut between its second and third scans, as a copy that stopped there:
  // no end marker of its own.
  if (scans.size() < 3) error = "jpegtran's progressive photo has fewer than three scans";
  else
    add("progressive_two_scans.jpg", progressive.substr(0, scans[2]), V::kDamaged, "progressive scans end");
  // Its quantisation tables defined again (each step doubled) before its
  // last scan: libjpeg keeps the first ones, other decoders take the later.
  for (const Segment& s : Segments(progressive)) {
    if (s.marker != 0xDB || scans.size() < 3) continue;
    const std::size_t length = (static_cast<unsigned char>(progressive[s.at + 2]) << 8) |
                               static_cast<unsigned char>(progressive[s.at + 3]);
    std::string tables = progressive.substr(s.at, 2 + length);
    for (std::size_t p = 4; p + 65 <= tables.size(); p += 65)
      for (std::size_t k = 1; k <= 64; ++k) {
        const int step = static_cast<unsigned char>(tables[p + k]);
        tables[p + k] = static_cast<char>(step * 2 > 255 ? 255 : step * 2);
      }
    add("quant_redefined.jpg", progressive.substr(0, scans.back()) + tables + progressive.substr(scans.back()) + trailer,
        V::kUnsupported, "is defined again after scan");
    break;
  }
  // A script that stops before the last refinement of the DC and of every
  // AC band, ended by the file's own end marker: the standard allows it and
  // djpeg draws it without a word.
  const std::string script = dir + "/short_script.txt";
  if (!WriteFile(script, "0,1,2: 0-0, 0, 1;\n0: 1-5, 0, 2;\n2: 1-63, 0, 1;\n1: 1-63, 0, 1;\n0: 6-63, 0, 2;\n"
                         "0: 1-63, 2, 1;\n"))
    error = "cannot write " + script;
  add("progressive_short_script.jpg", Recoded(photo, jpegPath, {"-scans", script}, "", error) + trailer, V::kWhole,
      "");
  // A flat 4000 x 2000 progressive picture (cjpeg) with its second scan
  // given again 50 000 times: the decoder only warns of an inconsistent
  // progression and passes over every block once a scan.
  const std::string flat = dir + "/flat.ppm";
  const knife::ProcessResult flatPpm = knife::RunProcess(
      {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=gray:s=4000x2000", "-frames:v", "1", flat});
  const knife::ProcessResult flatJpeg = knife::RunProcess({"cjpeg", "-progressive", flat});
  std::remove(flat.c_str());
  std::vector<Segment> flatScans;
  for (const Segment& s : Segments(flatJpeg.output))
    if (s.marker == 0xDA) flatScans.push_back(s);
  if (!flatPpm.Succeeded() || !flatJpeg.Succeeded() || flatScans.size() < 3) {
    error = "ffmpeg or cjpeg made no flat progressive picture";
  } else {
    const std::string& f = flatJpeg.output;
    const std::string scan = f.substr(flatScans[1].at, flatScans[2].at - flatScans[1].at);
    std::string repeated = f.substr(0, flatScans[2].at);
    repeated.reserve(f.size() + 50000 * scan.size());
    for (int i = 0; i < 50000; ++i) repeated += scan;
    add("scan_repeated.jpg", repeated + f.substr(flatScans[2].at), V::kDamaged, "Inconsistent progression sequence");
  }
  add("cut.jpg", bytes.substr(0, bytes.size() / 4), V::kDamaged, "does not decode whole");
  std::string zeroed = bytes;
  const std::size_t at = begin + (dataEnd - begin) / 3;
  for (std::size_t i = at; i < at + 4000; ++i) zeroed[i] = '\0';
  add("zeroed.jpg", zeroed, V::kDamaged, "does not decode whole");
  // A card's lost sector of 512 bytes read back as zeros at ten places of
  // the coded data: zero bits decode as valid codes, and at some places the
  // decoder finds its step again without a word.
  for (int k = 0; k < 10; ++k) {
    std::string lost = bytes;
    const std::size_t from = begin + (dataEnd - begin - 512) * (k + 1) / 11;
    for (std::size_t i = from; i < from + 512; ++i) lost[i] = '\0';
    add("lost_sector_" + std::to_string(k) + ".jpg", lost, V::kDamaged, "does not decode whole");
  }
  // A card that wrote a cluster of the coded data twice: every block is
  // filled before the data ends, only the read on to the end marker finds
  // the bytes left over.
  const std::size_t middle = begin + (dataEnd - begin) / 2;
  add("cluster_twice.jpg", bytes.substr(0, middle) + bytes.substr(middle - 4096, 4096) + bytes.substr(middle),
      V::kDamaged, "extraneous bytes");
  // No tool here writes 12-bit JPEGs: the camera photo's frame header says
  // so, as a 12-bit JPEG's does.
  std::string twelve = bytes;
  for (const Segment& s : segments)
    if (s.marker == 0xC0) twelve[s.at + 4] = 12;
  add("twelve_bit.jpg", twelve, V::kUnsupported, "Unsupported JPEG data precision 12");
  if (!error.empty()) return {};
  return made;
}

}  // namespace jpeg_whole_testing
