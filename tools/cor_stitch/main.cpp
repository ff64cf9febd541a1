// cor_stitch: stitches one dual-fisheye image (both lenses side by side) into
// an equirectangular panorama through the seamless blender.
//
//   cor_stitch [--type N] [--size WxH] [--raw-type N] [--white-level N] [--no-seam]
//              (--offset TEXT | --offset-file FILE) IN OUT
//
// Types: 0 BGR (default), 4 NV12, 9 YUV420P (the image goes in as the
// format's planes and comes out converted back to BGR), 13 raw (IN a 16-bit
// one-channel Bayer raw with lens 0 in its top half and lens 1 below; OUT a
// 16-bit raw of the panorama). The panorama is WxH, by default as wide as the
// input's lenses side by side and half as high. The seam follows the image
// (the dynamic stitcher moves it where the lenses disagree); --no-seam blends
// on the calibrated seam of the offset alone, the baseline to compare with.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "common/picture_io.h"
#include "llog/llog.h"
#include "llog/program_help.h"
#include "rir/burst_frame.h"
#include "rir/whole_picture.h"
#include "stitch_setup.h"

namespace {

int Usage(const std::string& why) {
  if (!why.empty()) std::cerr << "cor_stitch: " << why << "\n";
  std::cerr << "usage: cor_stitch [--type N] [--size WxH] [--raw-type N] [--white-level N] [--no-seam]\n"
               "                  (--offset TEXT | --offset-file FILE) IN OUT\n";
  return 2;
}

int Fail(const std::string& message) {
  std::cerr << "cor_stitch: error: " << message << "\n";
  return 1;
}

bool Whole(const std::string& text, int low, int high, int& out) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  return r.ec == std::errc() && r.ptr == text.data() + text.size() && out >= low && out <= high;
}

bool Size(const std::string& text, int& w, int& h) {
  const auto x = text.find('x');
  return x != std::string::npos && Whole(text.substr(0, x), 2, 16384, w) &&
         Whole(text.substr(x + 1), 2, 16384, h) && w % 2 == 0 && h % 2 == 0;
}

// What stitching holds of one picture, measured on this tool: about 12 bytes
// an input pixel (the decoded picture, its planes, the decoder's rows) and
// 48 an output pixel (each lens's remap and blend weights, the panorama and
// its planes, the written file's rows); an 8000 x 4000 photo into its
// default 8000 x 4000 panorama peaks at 1.5 GB.
constexpr std::int64_t kBytesPerInputPixel = 12;
constexpr std::int64_t kBytesPerOutputPixel = 48;
constexpr std::int64_t kMemoryBudgetBytes = std::int64_t{2} << 30;

// The refusal of a picture of `in` pixels stitched to `out` when it needs
// more than the tool gives one picture; empty when it fits.
std::string TooLargeToStitch(const std::string& path, cv::Size in, cv::Size out) {
  const std::int64_t need =
      kBytesPerInputPixel * in.width * in.height + kBytesPerOutputPixel * std::int64_t{out.width} * out.height;
  if (need <= kMemoryBudgetBytes) return {};
  return path + ": the picture of " + std::to_string(in.width) + " x " + std::to_string(in.height) +
         " pixels stitched to " + std::to_string(out.width) + " x " + std::to_string(out.height) + " needs about " +
         std::to_string(need >> 20) + " MB, more than the " + std::to_string(kMemoryBudgetBytes >> 20) +
         " MB cor_stitch gives one picture; give a smaller --size or a smaller picture";
}

std::string Trimmed(std::string s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

}  // namespace

// The program.
int Run(int argc, char** argv) {
  if (llog::AsksForHelp(argc, argv))
    return llog::PrintHelp(
        "usage: cor_stitch [--type N] [--size WxH] [--raw-type N] [--white-level N] [--no-seam]\n"
        "                  (--offset TEXT | --offset-file FILE) IN OUT",
        {{"--type N", "0 BGR (default), 4 NV12, 9 YUV420P, 13 raw (a 16-bit Bayer raw, lens 0 above lens 1)"},
         {"--size WxH", "the panorama size, even (default: as wide as the lenses side by side, half as high)"},
         {"--raw-type N", "the raw's colour pattern code, 0 to 255"},
         {"--white-level N", "the raw's white level, 1 to 65535"},
         {"--no-seam", "blend on the offset's calibrated seam alone"},
         {"--offset TEXT", "the lens offset"},
         {"--offset-file FILE", "the lens offset read from FILE"}},
        {{0, "OUT was written"}, {1, "a failure, with a message; OUT left as it was"}, {2, "bad arguments"}});
  int type = 0, width = 0, height = 0, rawType = -1, whiteLevel = -1;
  bool seam = true;
  std::string offset, offsetFile;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--no-seam") {
      seam = false;
      continue;
    }
    if (a == "--type" || a == "--size" || a == "--offset" || a == "--offset-file" ||
        a == "--raw-type" || a == "--white-level") {
      if (!hasValue) return Usage("missing value after " + a);
      const std::string v = argv[++i];
      if (a == "--type" && !Whole(v, 0, 99, type)) return Usage("--type takes a blender type code");
      if (a == "--size" && !Size(v, width, height)) return Usage("--size takes WxH, even sizes");
      if (a == "--raw-type" && !Whole(v, 0, 255, rawType)) return Usage("--raw-type takes 0..255");
      if (a == "--white-level" && !Whole(v, 1, 65535, whiteLevel))
        return Usage("--white-level takes 1..65535");
      if (a == "--offset") offset = v;
      if (a == "--offset-file") offsetFile = v;
    } else if (!a.empty() && a[0] == '-') {
      return Usage("unknown option " + a);
    } else {
      paths.push_back(a);
    }
  }
  if (paths.size() != 2) return Usage("IN and OUT are needed");
  if (offset.empty() == offsetFile.empty()) return Usage("give one of --offset and --offset-file");
  if (type != 0 && type != 4 && type != 9 && type != 13)
    return Usage("--type takes 0 (BGR), 4 (NV12), 9 (YUV420P) or 13 (raw)");
  if (!offsetFile.empty()) {
    std::ifstream in(offsetFile);
    if (!in) return Fail("cannot read " + offsetFile);
    std::stringstream text;
    text << in.rdbuf();
    offset = Trimmed(text.str());
  }

  const bool raw = type == 13;
  // The stitching's memory judged from the JPEG's frame header, before the
  // picture is decoded: the panorama is by default as large as the picture.
  if (cv::Size claimed; rir::JpegFileSize(paths[0], claimed)) {
    const int across = raw ? 2 * claimed.width : claimed.width;
    const cv::Size out = width != 0 ? cv::Size(width, height) : cv::Size(across & ~1, (across / 2) & ~1);
    if (const std::string refusal = TooLargeToStitch(paths[0], claimed, out); !refusal.empty()) return Fail(refusal);
  }
  // Read only when its decoder read it whole: a JPEG cut short decodes with
  // grey rows and a warning alone.
  std::string unread;
  cv::Mat image = rir::ReadWholePicture(paths[0], raw ? cv::IMREAD_UNCHANGED : cv::IMREAD_COLOR, &unread);
  if (image.empty()) {
    const std::string cannot = "cannot read " + paths[0];
    return Fail(unread.empty() || unread == cannot ? cannot + " as an image" : unread);
  }
  if (raw && image.type() != CV_16UC1) return Fail("a raw input must be a 16-bit one-channel image");
  if (!raw && ((image.cols | image.rows) & 1) != 0) return Fail("the image needs even sizes");
  // The raw holds the lenses one above the other; the others side by side.
  const int lensWidth = raw ? 2 * image.cols : image.cols;
  const int lensHeight = raw ? image.rows / 2 : image.rows;
  if (width == 0) {
    width = lensWidth & ~1;
    height = (width / 2) & ~1;
  }

  std::string error;
  auto blender = cor_stitch::MakeBlender(type, offset, lensWidth, lensHeight, width, height, error);
  if (!blender) return Fail(error);
  if (raw) {
    if (rawType >= 0) blender->setRawType(rawType);
    if (whiteLevel > 0) blender->setRawLevel(whiteLevel);
  }
  std::vector<cv::Mat> pano = cor_stitch::PanoramaPlanes(type, width, height);
  const std::vector<cv::Mat> planes = cor_stitch::ToPlanes(image, type);
  const bool single = type == 0 || raw;
  int rc = 0;
  if (seam)
    rc = single ? blender->blendImage(planes[0], pano[0]) : blender->blendImage(planes, pano);
  else
    rc = single ? blender->blendImageWithNotSetImage(planes[0], pano[0])
                : blender->blendImageWithNotSetImage(planes, pano);
  if (rc != 0) return Fail("the seamless blender wrote no panorama");
  const cv::Mat out = cor_stitch::FromPlanes(pano, type);
  // OUT's extension picks the picture format.
  if (!cor_tools::WritePictureAside(paths[1], out, error)) return Fail(error);
  const auto* row = cor::SeamlessBlender::typeOf(type);
  std::cout << "cor_stitch: " << paths[1] << ": " << width << "x" << height
            << " equirectangular panorama (type " << type << ", " << row->format << " on the "
            << row->backEnd << (seam ? "" : ", calibrated seam") << ")\n";
  return 0;
}

int main(int argc, char** argv) {
  // The blenders' own chatter only at warning level and above.
  SetLogOption(0, "WARNING");
  // What fails inside the libraries (an OpenCV error, memory, a refused
  // task) ends the program with its message.
  int rc;
  try {
    rc = Run(argc, argv);
  } catch (const std::system_error& e) {
    // A worker thread that cannot start (its stack finds no room under a
    // memory limit) says only "Resource temporarily unavailable".
    rc = Fail(e.code() == std::errc::resource_unavailable_try_again
                  ? std::string("could not start the blender's worker threads (too little memory left for "
                                "their stacks?): ") + e.what()
                  : std::string(e.what()));
  } catch (const std::exception& e) {
    rc = Fail(e.what());
  } catch (...) {
    rc = Fail("an unknown error");
  }
  return rc;
}
