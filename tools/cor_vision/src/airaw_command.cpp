// cor_vision airaw and lut: a camera DNG developed as the program's AI raw
// photo (defect correction, neural raw denoiser, raw renderer, colour table),
// and a colour table file applied to an image.
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "command.h"
#include "knifebase/ImageAside.h"
#include "fcp/algo_ai_raw.h"
#include "isp/lut3d.h"
#include "knifebase/AsideFile.h"
#include "rir/dng.h"
#include "rir/whole_picture.h"

namespace cor_vision {
namespace {

int RunAiRaw(int argc, char** argv);
int RunLut(int argc, char** argv);

const Command kAiRaw{
    "airaw",
    "[--dng OUT.dng] DNG MODEL LUT OUT.jpg",
    "a camera DNG developed through the raw denoiser MODEL, the raw renderer and the colour table LUT into OUT.jpg",
    {{"--dng OUT.dng", "also write the corrected, denoised raw as a DNG"}},
    {{1, "the DNG or the colour table is missing or cannot be read"},
     {3, "the AI raw pipeline failed (its code and message on standard error)"},
     {4, "the image cannot be written"}},
    RunAiRaw};

const Command kLut{
    "lut",
    "FILE IN OUT",
    "the colour table FILE applied to the image IN, written to OUT",
    {},
    {{1, "the table FILE or the image IN is missing or cannot be read"},
     {3, "the table cannot be applied (its code on standard error)"},
     {4, "OUT cannot be written"}},
    RunLut};

const char* AiRawMessage(int code) {
  switch (code) {
    case fcp::AlgoAIRaw::kReadFailed: return "the DNG cannot be read";
    case fcp::AlgoAIRaw::kBadParams: return "the DNG's parameters are unusable";
    case fcp::AlgoAIRaw::kDenoiseFailed: return "the raw denoiser failed";
    case fcp::AlgoAIRaw::kWriteFailed: return "the output DNG cannot be written";
    case fcp::AlgoAIRaw::kLutFailed: return "the colour table cannot be loaded";
    case fcp::AlgoAIRaw::kRenderFailed: return "the raw renderer failed";
    default: return "unknown failure";
  }
}

// The bytes written to `path` (an aside file already made); false when any
// of them is not.
template <typename Byte>
bool WriteAll(const std::string& path, const std::vector<Byte>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  written = std::fflush(f) == 0 && written;
  return std::fclose(f) == 0 && written;
}

int RunAiRaw(int argc, char** argv) {
  std::vector<std::string> args;
  std::string dngOut;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "--dng" && i + 1 < argc)
      dngOut = argv[++i];
    else if (!a.empty() && a[0] == '-')
      return UsageError(kAiRaw, "unknown option " + a);
    else
      args.push_back(a);
  }
  if (args.size() != 4) return UsageError(kAiRaw, "a DNG, a model, a table and an output image are needed");
  auto param = std::make_shared<fcp::AlgoAIRaw::AIRawParam>();
  param->mnnPath = args[1];
  param->lutPath = args[2];
  // Both outputs are written to files of this run's own beside them and put
  // in place together at the end: a run that fails or is killed never leaves
  // a new DNG beside an older picture, nor a half-written file under either
  // name, and two runs to one output never share a file.
  const std::string jpgOut = args[3];
  cv::Mat image, raw;
  const auto error = fcp::AlgoAIRaw::StartAIRaw(args[0], param, image, raw, std::string());
  if (error) {
    std::fprintf(stderr, "cor_vision airaw: code %d: %s\n", error->code, AiRawMessage(error->code));
    // An input that cannot be read is the tools' missing input.
    const bool unreadable = error->code == fcp::AlgoAIRaw::kReadFailed || error->code == fcp::AlgoAIRaw::kLutFailed;
    return unreadable ? 1 : 3;
  }
  // The corrected, denoised raw in the source's negative, as the pipeline
  // writes it.
  std::vector<uint8_t> dngBytes;
  if (!dngOut.empty()) {
    try {
      rir::Dng dng;
      if (dng.Read(args[0]) != 0) throw std::runtime_error("unreadable");
      dng.SetRawImage(raw);
      dngBytes = dng.WriteMemory();
    } catch (const std::exception&) {
      std::fprintf(stderr, "cor_vision airaw: code %d: %s\n", fcp::AlgoAIRaw::kWriteFailed,
                   AiRawMessage(fcp::AlgoAIRaw::kWriteFailed));
      return 3;
    }
  }
  std::vector<unsigned char> jpgBytes;
  const bool encoded = knife::EncodeImageAs(jpgOut, image, jpgBytes);
  knife::AsideFile dngAside, jpgAside;
  const bool dngWritten = dngOut.empty() || (dngAside.Create(dngOut) && WriteAll(dngAside.path(), dngBytes));
  const bool jpgWritten = dngWritten && encoded && jpgAside.Create(jpgOut) && WriteAll(jpgAside.path(), jpgBytes);
  const bool placed = jpgWritten && (dngOut.empty() || dngAside.Commit()) && jpgAside.Commit();
  if (!placed) {
    std::fprintf(stderr, "cor_vision airaw: cannot write %s\n", dngWritten ? jpgOut.c_str() : dngOut.c_str());
    return 4;
  }
  return 0;
}

int RunLut(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (!a.empty() && a[0] == '-') return UsageError(kLut, "unknown option " + a);
    args.push_back(a);
  }
  if (args.size() != 3) return UsageError(kLut, "a table, an input and an output image are needed");
  rir::LUT3d<uint8_t> lut;
  const rir::Status loaded = lut.LoadFromFile(args[0]);
  if (loaded.code != 0) {
    std::fprintf(stderr, "cor_vision lut: code %d: the table %s cannot be loaded\n", loaded.code, args[0].c_str());
    return 1;
  }
  std::string why;
  cv::Mat image = rir::ReadWholePicture(args[1], cv::IMREAD_COLOR, &why);
  if (image.empty()) {
    std::fprintf(stderr, "cor_vision lut: %s\n", why.c_str());
    return 1;
  }
  const rir::Status applied = lut.Apply(image);
  if (applied.code != 0) {
    std::fprintf(stderr, "cor_vision lut: code %d: the table cannot be applied\n", applied.code);
    return 3;
  }
  // Written to a file of this run's own beside OUT and renamed over it.
  if (!knife::WriteImageAside(args[2], image)) {
    std::fprintf(stderr, "cor_vision lut: cannot write %s\n", args[2].c_str());
    return 4;
  }
  return 0;
}

COR_VISION_COMMAND(kAiRaw);
COR_VISION_COMMAND(kLut);

}  // namespace
}  // namespace cor_vision
