/*
 * Answers questions about camera files from their names, maps aspect codes to output geometry
 * through small tables, and adapts lens offsets to an accessory. The name rules cut text with one
 * shared splitter, and the two-file lookup changes one piece and joins the name again to find the
 * partner file. The table lookups give out-of-range codes a fallback row instead of failing. The
 * functions share no changing state; the static regular expressions are built at first use and
 * then just read.
 */
#include "helpers.h"

#include <QDir>
#include <QStandardPaths>
#include <QString>
#include <fstream>
#include <regex>

#include "LensOffset/LensOffset.h"
#include "LensOffset/OffsetConversions.h"
#include "Source/Asset.h"
#include "Source/ExtraInfoAsset.h"
#include "llog/llog.h"

namespace cormedia {
namespace {

struct OutputSizeRow {
  int32_t videoWidth, videoHeight, photoWidth, photoHeight;
};
// By aspect code 0, 1, 2; any other code takes the last row.
constexpr OutputSizeRow kOutputSizes[] = {
    {1920, 1080, 2560, 1440},
    {1080, 1920, 1440, 2560},
    {1080, 1080, 2560, 2560},
    {1920, 1080, 1920, 1080},
};

// By aspect code 0, 1, 2; any other code is 0's.
constexpr ViewParams kViewParams[] = {
    {1.2217305f, 2.1118484f, 0.6562437f, 0.9875f, 0.9875f, 0.25f},
    {0.7417649f, 2.1118484f, 0.6562437f, 0.9875f, 0.9875f, 0.25f},
    {0.9861110f, 2.1118484f, 0.6562437f, 0.9875f, 0.9875f, 0.25f},
};

// By aspect code 0, 1; any other code (1, 1).
constexpr std::pair<int32_t, int32_t> kAspectRatios[] = {{16, 9}, {9, 16}, {1, 1}};

// Rewrites of the offset for a case on a camera: a row applies when the lens
// type of lens 0 is not already the case's.
struct AccessoryRewrite {
  // The first two fields select the row, the third is the lens type that needs no change, and the
  // fourth is the type to convert to.
  int32_t accessory, cameraType, alreadyLensType, targetLensType;
};
constexpr AccessoryRewrite kAccessoryRewrites[] = {
    {1, 3, 17, 4},
    {1, 5, 27, 5},
    {3, 5, 24, 6},
    {2, 5, 29, 7},
};

// The log line of each case that has one, by accessory code.
constexpr const char* kAccessoryLogLines[] = {
    nullptr,
    "use waterproof offset: ",
    "use diving air offset: ",
    "use diving water offset: ",
    nullptr,
};

// Every piece between the delimiters; the one after the last is kept when
// it is not empty, or always with keepLastEmpty. An empty delimiter gives
// the text as one piece.
std::vector<std::string> Pieces(const std::string& text, const std::string& delimiter, bool keepLastEmpty) {
  // With "_", "a__b" gives "a", "", "b". "a_" gives "a", and a further "" with keepLastEmpty.
  std::vector<std::string> out;
  // An empty delimiter is found at every position without moving start forward, so the loop below
  // would never end.
  if (delimiter.empty()) {
    if (!text.empty() || keepLastEmpty) out.push_back(text);
    return out;
  }
  std::size_t start = 0;
  for (std::size_t at = text.find(delimiter); at != std::string::npos; at = text.find(delimiter, start)) {
    out.push_back(text.substr(start, at - start));
    start = at + delimiter.size();
  }
  if (start < text.size() || keepLastEmpty) out.push_back(text.substr(start));
  return out;
}

// Undoes Pieces when the last empty piece was kept and the delimiter is the same.
std::string Join(const std::vector<std::string>& pieces, const std::string& delimiter) {
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i) out += delimiter;
    out += pieces[i];
  }
  return out;
}

bool CanOpen(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return in.is_open();
}

}  // namespace

std::string Helper::getLogFilePath() {
  // The data location is just a test of whether to log to a file; the path itself is built under
  // the home folder.
  if (QStandardPaths::standardLocations(QStandardPaths::AppDataLocation).isEmpty()) return {};
  const QStringList homes = QStandardPaths::standardLocations(QStandardPaths::HomeLocation);
  const QString home = homes.isEmpty() ? QString() : homes.first();
  const QString folder = home + QDir::separator() + QStringLiteral("corvana");
  QDir().mkpath(folder);
  return (folder + QDir::separator() + QStringLiteral("corplugin.log")).toUtf8().toStdString();
}

bool Helper::isCameraVideoFile(const std::string& path) {
  if (path.empty()) return false;
  try {
    // Built once, on the first call. The match must cover the whole path, so "a.corv.bak" and
    // "a.CORV" both fail.
    static const std::regex kCameraVideo(R"(.*\.corv$)", std::regex::ECMAScript);
    return std::regex_match(path, kCameraVideo);
  } catch (const std::regex_error&) {
    return false;
  }
}

// Example: "/v/VID_1_2_00_3.corv" has five pieces, the one before the last is "00", and the
// partner tried is "/v/VID_1_2_10_3.corv". Starting from the "10" file, the partner goes in front,
// so both starts give the same order.
std::vector<std::string> Helper::getRecordingFiles(const std::string& path) {
  if (path.empty()) return {};
  std::smatch match;
  try {
    static const std::regex kLastElement(R"([\\/]+([^\\/]+)$)", std::regex::ECMAScript);
    // A bare file name, or a path that ends in a separator, does not match and is returned as the
    // single file.
    if (!std::regex_search(path, match, kLastElement)) return {path};
  } catch (const std::regex_error&) {
    return {};
  }
  const std::string name = match[1].str();
  // The folder keeps its closing separator, so the partner's name can be appended directly.
  const std::string folder = path.substr(0, path.size() - name.size());
  // Keeping a last empty piece lets Join rebuild the name exactly, with nothing but the lens piece
  // changed.
  std::vector<std::string> tokens = Pieces(name, "_", true);
  std::vector<std::string> files{path};
  if (tokens.size() <= 4) return files;
  // A reference into tokens: assigning to it changes what Join reads below.
  std::string& lens = tokens[tokens.size() - 2];
  if (lens == "00") {
    lens = "10";
    const std::string partner = folder + Join(tokens, "_");
    if (CanOpen(partner)) files.push_back(partner);
  } else if (lens == "10") {
    lens = "00";
    const std::string partner = folder + Join(tokens, "_");
    if (CanOpen(partner)) files.insert(files.begin(), partner);
  }
  return files;
}

std::vector<std::string> Helper::split(const std::string& text, const std::string& delimiter) {
  return Pieces(text, delimiter, false);
}

// Example: "C:\clips\trip_916\a.corv" has the folder "trip_916", whose last piece "916" gives 1.
// "trip916" has no underscore before the digits and gives 0.
int32_t Helper::getQuillAspectRatio(const std::string& path) {
  if (path.empty()) return 0;
  const std::vector<std::string> pieces = split(path, "\\");
  if (pieces.size() < 2) return 0;
  const std::string& folder = pieces[pieces.size() - 2];
  try {
    static const std::regex kNumberedFolder(R"(.*_+[0-9]+$)", std::regex::ECMAScript);
    if (!std::regex_match(folder, kNumberedFolder)) return 0;
  } catch (const std::regex_error&) {
    LLOG(WARNING) << "Failed to find aspect ratio in folder name: " << folder;
    return 0;
  }
  const std::vector<std::string> parts = split(folder, "_");
  const std::string& suffix = parts.empty() ? folder : parts.back();
  if (suffix == "916") return 1;
  if (suffix == "11") return 2;
  return 0;
}

std::pair<int32_t, int32_t> Helper::getOutputSize(int32_t aspect, bool isVideo) {
  // The last row is the fallback, so its index, 3, is also the first code without a row of its
  // own.
  constexpr int32_t kOther = int32_t(std::size(kOutputSizes)) - 1;
  const OutputSizeRow& row = kOutputSizes[aspect >= 0 && aspect < kOther ? aspect : kOther];
  return isVideo ? std::pair{row.videoWidth, row.videoHeight} : std::pair{row.photoWidth, row.photoHeight};
}

ViewParams Helper::getViewParams(int32_t aspect) {
  // Falls back to the first row, unlike the two neighbouring lookups, which fall back to their
  // last.
  return kViewParams[aspect >= 0 && aspect < int32_t(std::size(kViewParams)) ? aspect : 0];
}

std::pair<int32_t, int32_t> Helper::getAspectRatio(int32_t aspect) {
  // Here kOther is 2, so code 2 and unknown codes both read the (1, 1) row.
  constexpr int32_t kOther = int32_t(std::size(kAspectRatios)) - 1;
  return kAspectRatios[aspect >= 0 && aspect < kOther ? aspect : kOther];
}

int64_t Helper::getMediaPartSize(const std::shared_ptr<orxrender::Asset>& asset) {
  if (!asset) return 0;
  const orxrender::ExtraInfoAsset* extraInfo = asset->GetExtraInfoAsset();
  if (!extraInfo) return 0;
  const extra_info::IOTool* tool = extraInfo->GetIOTool();
  return tool ? tool->GetTrailerStart() : 0;
}

// Example: accessory 1 on camera type 3 with lens type 12 meets the first row and is converted to
// lens type 4; with lens type 17 the offset comes back unchanged.
std::string Helper::convertAccessoryOffset(const std::string& offset, int32_t accessory, int32_t cameraType) {
  if (offset.empty()) return offset;
  cor::LensOffset parsed;
  parsed.SetOffset(offset);
  int lensType = 0;
  parsed.GetLensType(lensType, 0);
  std::string result = offset;
  // No two rows share an accessory and camera type, so at most one conversion runs. A new row must
  // keep that, because each conversion starts from the original offset and not from the previous
  // result.
  for (const AccessoryRewrite& row : kAccessoryRewrites) {
    if (row.accessory == accessory && row.cameraType == cameraType && lensType != row.alreadyLensType)
      cor::ConvertOffsetToLensType(offset, result, row.targetLensType);
  }
  // Codes 1 to 3 are logged even when no row applied; the range check comes first to keep the
  // index inside the table.
  if (accessory >= 0 && accessory < int32_t(std::size(kAccessoryLogLines)) && kAccessoryLogLines[accessory])
    LLOG(INFO) << kAccessoryLogLines[accessory] << result;
  return result;
}

}  // namespace cormedia
