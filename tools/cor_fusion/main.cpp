// cor_fusion: the two ratio maps of a pair of lens panoramas, applied as the
// renderer applies them, with the colour step across the seam meridians
// before and after.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <opencv2/imgcodecs.hpp>

#include "rir/whole_picture.h"
#include "common/picture_io.h"
#include "llog/program_help.h"
#include "rir/image_fusion2.h"

namespace {

// Reads two lens panoramas, has the fusion object compute a ratio map for each, applies the maps
// pixel by pixel and writes both corrected pictures. Control runs straight through main:
// arguments, reading, the shape check, Init and then GetRatioMap, correction, the printed seam
// figures, and the two writes last. A read, shape or fusion failure therefore returns before
// either output is touched. The helpers keep no state and index the pictures as 8-bit,
// three-channel data of equal size, which the checks in main establish for them.
int usage(int code) {
  std::fputs("usage: cor_fusion [--algo mlp|mgp|mvc] [--type auto|cpu|N] LEFT RIGHT OUTLEFT OUTRIGHT (--help for more)\n",
             stderr);
  return code;
}

// Mean absolute difference of the panoramas along the seam meridians.
double seamStep(const cv::Mat& a, const cv::Mat& b) {
  // Samples the columns at one and three quarters of the width and leaves out the top and bottom
  // eighth of the rows. For 256 x 128 that is columns 64 and 192, rows 16 to 111, so n ends at 2 *
  // 96 * 3 = 576.
  double sum = 0;
  long n = 0;
  for (int col : {a.cols / 4, 3 * a.cols / 4}) {
    for (int y = a.rows / 8; y < a.rows * 7 / 8; ++y) {
      for (int k = 0; k < 3; ++k) {
        sum += std::abs(int(a.at<cv::Vec3b>(y, col)[k]) - int(b.at<cv::Vec3b>(y, col)[k]));
        ++n;
      }
    }
  }
  // A picture one row high gives an empty row range (1 / 8 and 7 / 8 are both 0), so n can be 0
  // here.
  return n ? sum / n : 0.0;
}

// The map must hold three floats per pixel and cover the image's full size, as its rows are read
// without a check. The input is left unchanged.
cv::Mat apply(const cv::Mat& image, const cv::Mat& map) {
  cv::Mat out(image.size(), CV_8UC3);
  for (int y = 0; y < image.rows; ++y) {
    const cv::Vec3b* in = image.ptr<cv::Vec3b>(y);
    const cv::Vec3f* r = map.ptr<cv::Vec3f>(y);
    cv::Vec3b* o = out.ptr<cv::Vec3b>(y);
    for (int x = 0; x < image.cols; ++x) {
      // The offset of 255 lets a ratio move black too, which a plain gain could not: with r = 1.2,
      // 0 becomes 51 and 100 becomes 171. With r = 0.8, 0 would become -51, and the saturating
      // cast holds it at 0.
      for (int k = 0; k < 3; ++k) o[x][k] = cv::saturate_cast<uint8_t>((in[x][k] + 255.0f) * r[x][k] - 255.0f);
    }
  }
  return out;
}


}  // namespace

int main(int argc, char** argv) {
  if (llog::AsksForHelp(argc, argv)) {
    return llog::PrintHelp(
        "usage: cor_fusion [--algo mlp|mgp|mvc] [--type auto|cpu|N] LEFT RIGHT OUTLEFT OUTRIGHT\n"
        "Evens out the colours of two equirectangular lens panoramas (twice as wide as high) around the\n"
        "stitching seam: computes the image fusion ratio maps, applies them ((v + 255) r - 255), writes both\n"
        "corrected panoramas as PNG and prints the colour step across the seam meridians before and after.",
        {{"--algo mlp|mgp|mvc", "screened-Poisson blend (default), band solver (the renderer's) or membrane"},
         {"--type T", "compute type: auto (default), cpu, opencl, cuda, or its number (4 OpenCL, 5 CUDA: "
                      "screened-Poisson whatever the algorithm)"}},
        {{0, "both panoramas written"},
         {1, "unreadable or mismatched input, or a fusion failure; nothing written"},
         {2, "bad arguments"}});
  }
  int algorithm = rir::MLP, type = rir::kComputeAuto;
  std::string paths[4];
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option given as the last argument has no value, fails this test and ends in the unknown
    // option branch with status 2.
    if (a == "--algo" && i + 1 < argc) {
      const std::string v = argv[++i];
      if (v == "mlp") {
        algorithm = rir::MLP;
      } else if (v == "mgp") {
        algorithm = rir::MGP;
      } else if (v == "mvc") {
        algorithm = rir::MVC;
      } else {
        std::fprintf(stderr, "cor_fusion: error: unknown algorithm \"%s\"\n", v.c_str());
        return usage(2);
      }
    } else if (a == "--type" && i + 1 < argc) {
      const std::string v = argv[++i];
      const int32_t named = rir::ComputeTypeFromName(v);
      if (named >= 0) {
        // Names are tried first, then plain numbers. The limit of three digits keeps std::stoi
        // within range: "999" is passed on, "1000" is refused.
        type = named;
      } else if (!v.empty() && v.find_first_not_of("0123456789") == std::string::npos && v.size() < 4) {
        type = std::stoi(v);
      } else {
        std::fprintf(stderr, "cor_fusion: error: unknown compute type \"%s\"\n", v.c_str());
        return usage(2);
      }
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "cor_fusion: error: unknown option %s\n", a.c_str());
      return usage(2);
    } else if (count < 4) {
      paths[count++] = a;
    } else {
      return usage(2);
    }
  }
  if (count != 4) return usage(2);

  // Each lens picture read only when it decodes whole and within the memory
  // the program holds; a refusal names the file and the cause.
  std::string unread[2];
  const cv::Mat left = rir::ReadWholePicture(paths[0], cv::IMREAD_COLOR, &unread[0]),
                right = rir::ReadWholePicture(paths[1], cv::IMREAD_COLOR, &unread[1]);
  for (int k = 0; k < 2; ++k) {
    if ((k ? right : left).empty()) {
      std::fprintf(stderr, "cor_fusion: error: %s\n", unread[k].c_str());
      return 1;
    }
  }
  // The equal size matters beyond the fusion: seamStep takes its rows and columns from the left
  // picture and reads the right one at the same places.
  if (left.size() != right.size() || left.cols != 2 * left.rows) {
    std::fprintf(stderr, "cor_fusion: error: the panoramas must have one size, twice as wide as high (%dx%d, %dx%d)\n",
                 left.cols, left.rows, right.cols, right.rows);
    return 1;
  }
  rir::ImageFusion2 fusion(type, algorithm);
  // Asked of the fusion object, not taken from the option, so that with auto the line shows the
  // type in use.
  std::printf("compute type: %s\n", rir::ComputeTypeName(fusion.computeType()));
  rir::Status st = fusion.Init(left.cols, left.rows);
  cv::Mat leftMap, rightMap;
  if (st.ok()) st = fusion.GetRatioMap(left, right, leftMap, rightMap);
  std::printf("status: %s\n", st.ToString().c_str());
  if (!st.ok()) {
    std::fprintf(stderr, "cor_fusion: error: %s\n", st.ToString().c_str());
    return 1;
  }
  const cv::Mat outLeft = apply(left, leftMap), outRight = apply(right, rightMap);
  // The second figure is taken from the rounded and clamped 8-bit results, the same pixels that
  // are written out.
  std::printf("seam step before: %.2f levels\nseam step after: %.2f levels\n", seamStep(left, right),
              seamStep(outLeft, outRight));
  // Both panoramas are PNG pictures, whatever their names.
  std::string error;
  if (!cor_tools::WritePictureAside(paths[2], outLeft, error, ".png") ||
      !cor_tools::WritePictureAside(paths[3], outRight, error, ".png")) {
    std::fprintf(stderr, "cor_fusion: error: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
