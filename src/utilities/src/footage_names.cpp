// Footage file-name rules: the media type of a path, the files of a dual-lens
// footage, proxies, DNG companions and photo-group names.
#include <QDir>
#include <QFile>
#include <atomic>
#include <climits>
#include <memory>
#include <optional>
#include <regex>
#include <vector>

#include "Base/CorvanaCamera.h"
#include "Source/Asset.h"
#include "Source/VideoAsset.h"
#include "llog/llog.h"
#include "utilities/path_resolver.h"

namespace atelier {
namespace {

// One compiled pattern, built once on first use (matching a const regex from
// several threads is safe); a pattern that does not compile keeps the
// library's error text.
class Pattern {
 public:
  // Never lets a regex error escape: a bad pattern leaves regex_ empty, and matches() then answers
  // false for every text.
  Pattern(const char* text, bool ignoreCase) {
    try {
      auto flags = std::regex::ECMAScript;
      if (ignoreCase) flags |= std::regex::icase;
      regex_.emplace(text, flags);
    } catch (const std::regex_error& e) {
      error_ = e.what();
    }
  }
  // Null when the pattern did not compile, so test it, or have a successful matches() first,
  // before handing it to regex_replace.
  const std::regex* regex() const { return regex_ ? &*regex_ : nullptr; }
  const std::string& error() const { return error_; }
  // A whole-text match; false when the pattern did not compile.
  bool matches(const std::string& text) const { return regex_ && std::regex_match(text, *regex_); }

 private:
  std::optional<std::regex> regex_;
  std::string error_;
};

// These values index kPatterns, so both lists must keep the same order. kPatternCount stays last
// because it sizes the table.
enum PatternId { kImageName, kVideoName, kProjectName, kDualLensVideoName, kFirstLensName, kSecondLensName,
                 kDngName, kDngReplace, kPatternCount };

struct PatternText {
  const char* text;
  bool ignoreCase;
};
// ECMAScript patterns; the name tests match the whole name. "[\s\S]" is any
// character, a line break included ("." is not): a file name may hold one.
constexpr PatternText kPatterns[kPatternCount] = {
    {R"([\s\S]*\.(jpe?g|corp|dng)$)", true},
    {R"([\s\S]*\.(mp4|corv|mov)$)", true},
    {R"([\s\S]*\.corprj$)", true},
    {R"([\s\S]*\.(MP4|mp4|CORV|corv|MOV|mov)$)", false},
    {R"(([\s\S]+)_00_([\s\S]+))", false},
    {R"(([\s\S]+)_10_([\s\S]+))", false},
    {R"([\s\S]*\.(dng)$)", true},
    {R"(([\s\S]+)\.dng)", false},
};

// The function-local static is initialised once even when threads race for the first call. The
// vector is const afterwards, so the returned references stay valid until program exit.
const Pattern& pattern(PatternId id) {
  static const std::vector<Pattern> compiled = [] {
    std::vector<Pattern> all;
    all.reserve(kPatternCount);
    for (const PatternText& p : kPatterns) all.emplace_back(p.text, p.ignoreCase);
    return all;
  }();
  return compiled[id];
}

// Encodes in the system's local 8-bit charset. isExistingFile() decodes with the matching
// fromLocal8Bit, so the two must change together.
std::string local8Bit(const QString& path) { return path.toLocal8Bit().toStdString(); }

// Lens tokens of the two lens pairs, read as hexadecimal numbers.
constexpr int kFirstLens = 0x00;
// The name token "10" read in base 16 gives 16, which is this value; a decimal parse would give 10
// and match no case.
constexpr int kSecondLens = 0x10;
constexpr int kFirstLensB = 0x01;
constexpr int kSecondLensB = 0x11;

// Shared by all callers in the process, hence atomic; it numbers groups that have no path to be
// named after.
std::atomic<int> photoGroupCounter{1};

}  // namespace

// ---- name tests ------------------------------------------------------------------

bool isVideoFileName(const std::string& name) { return pattern(kDualLensVideoName).matches(name); }
// Needs at least one character on both sides of "_00_", so a name that starts or ends with the
// token does not match.
bool isFirstLensFileName(const std::string& name) { return pattern(kFirstLensName).matches(name); }
bool isSecondLensFileName(const std::string& name) { return pattern(kSecondLensName).matches(name); }
bool isDngFile(const std::string& name) { return !name.empty() && pattern(kDngName).matches(name); }

bool isDualLensVideoName(const std::string& name) {
  return isVideoFileName(name) && (isFirstLensFileName(name) || isSecondLensFileName(name));
}

// The first group is greedy, so the last "_10_" is the one replaced: "A_10_10_5.mp4" becomes
// "A_10_00_5.mp4". The match before it also guarantees that regex() is not null.
std::string firstLensFileNameOf(const std::string& name) {
  if (!isSecondLensFileName(name)) return name;
  return std::regex_replace(name, *pattern(kSecondLensName).regex(), "$1_00_$2");
}

// "a/b.dng" gives "a/b.jpg" only if that JPG is a file on disk. In every other case the input
// comes back unchanged, so compare the result with the input to learn whether a companion was
// found.
std::string companionJpgPath(const std::string& path) {
  if (!isDngFile(path) || !pattern(kDngReplace).regex()) return path;
  const std::string jpg = std::regex_replace(path, *pattern(kDngReplace).regex(), "$1.jpg");
  return !jpg.empty() && isExistingFile(jpg) ? jpg : path;
}

// Pass the extension without its dot, since the path's own last dot is kept: "a/b.mp4" with "jpg"
// gives "a/b.jpg".
std::string replaceExtension(const std::string& path, const std::string& extension) {
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) return extension;
  return path.substr(0, dot + 1) + extension;
}

// A directory of that name does not count as existing here, unlike in allFilesExist().
bool isExistingFile(const std::string& path) {
  return !path.empty() && QFileInfo(QString::fromLocal8Bit(path.c_str())).isFile();
}

}  // namespace atelier

namespace atelier::util {

// ---- media type --------------------------------------------------------------------

int PathResolver::getFileMediaTypeWithRegex(const std::string& path) {
  if (path.empty()) return kUnknown;
  // The media type codes double as indices into this array, so kImage, kVideo and kProjectFile
  // must be 0, 1 and 2 in the order of these patterns.
  const Pattern* patterns[] = {&pattern(kImageName), &pattern(kVideoName), &pattern(kProjectName)};
  for (int code = kImage; code <= kProjectFile; ++code) {
    const Pattern& p = *patterns[code];
    // A pattern that failed to compile ends the search, even if a later one could match, so that a
    // broken table shows up in the log and is not taken for a plain mismatch.
    if (!p.regex()) {
      LLOG(ERROR) << p.error() << ", file path: " << path << " was not preceded by a valid regular expression.";
      return kUnknown;
    }
    if (p.matches(path)) return code;
  }
  return kUnknown;
}

int PathResolver::getFileMediaType(const QString& path) { return getFileMediaTypeWithRegex(local8Bit(path)); }
bool PathResolver::isVideoFile(const QString& path) { return getFileMediaType(path) == kVideo; }
bool PathResolver::isImageFile(const QString& path) { return getFileMediaType(path) == kImage; }

// ---- the files of one footage ---------------------------------------------------------

QStringList PathResolver::resolveInputFileNames(const QString& path) {
  if (getFileMediaType(path) == kImage) return {path};
  if (path.endsWith(".mp4") || path.endsWith(".mov")) return {path};
  // Empty parts are kept so that joining with "_" restores the path exactly. The whole path is
  // split, so underscores in directory names count towards the five parts too.
  QStringList parts = path.split("_", Qt::KeepEmptyParts);
  if (parts.size() < 5) return {path};

  auto asset = std::make_shared<orxrender::VideoAsset>(local8Bit(path), INT_MIN);
  // Opens and parses the file, which makes this call costlier than a name test. A failed parse
  // yields an empty list, which isMultiFileFootage() reports as false.
  if (!asset->Parse(orxrender::ExtraMetadata | orxrender::MediaInfo)) {
    LLOG(ERROR) << "The file maybe corrupted, please check the original file.";
    return {};
  }
  // The lens token is the part before the last one: "VID_1_2_10_003.corv" has five parts, and
  // index 3 holds "10".
  const int tokenIndex = parts.size() - 2;
  const int token = parts[tokenIndex].toInt(nullptr, 16);
  // Builds the sibling's path by swapping the token in a copy of the parts. Nothing here checks
  // that the sibling exists; allFilesExist() can.
  const auto partner = [&](const char* other) {
    QStringList named = parts;
    named[tokenIndex] = other;
    return named.join("_");
  };
  const bool square = asset->GetWidth() == asset->GetHeight();
  const orxrender::CorvanaCamera* camera = asset->GetCamera();
  const bool hasOffset = !asset->GetOffset().empty();
  switch (token) {
    case kFirstLens: {
      // Cameras are compared by address, so GetCamera() has to return one of these shared objects,
      // not a copy, for the pair to be recognised.
      const bool paired = camera == &orxrender::kHeron2Camera || camera == &orxrender::kZephyrCamera ||
                          camera == &orxrender::kHeronRCamera;
      if (square && paired) return {path, partner("10")};
      return {path};
    }
    case kSecondLens:
      // A second-lens file that carries an offset stands alone. Otherwise the first-lens file is
      // put in front, so a pair has the same order whichever of its files was opened.
      return hasOffset ? QStringList{path} : QStringList{partner("00"), path};
    case kFirstLensB:
      if (square && camera == &orxrender::kHeronRCamera) return {path, partner("11")};
      return {path};
    case kSecondLensB:
      return hasOffset ? QStringList{path} : QStringList{partner("01"), path};
    default:
      return {path};
  }
}

QStringList PathResolver::resolveInputFileNames(const QUrl& url) {
  if (url.isEmpty()) return {};
  return resolveInputFileNames(url.toLocalFile());
}

bool PathResolver::isMultiFileFootage(const QString& path) { return resolveInputFileNames(path).size() > 1; }

bool PathResolver::allFilesExist(const QStringList& paths) {
  // An empty list is not "all present"; this also covers the empty result of a failed parse.
  if (paths.isEmpty()) return false;
  bool all = true;
  for (const QString& p : paths) all = QFileInfo::exists(p) && all;
  return all;
}

bool PathResolver::isLowResProxyVideo(const QString& path) {
  if (path.isEmpty()) return false;
  const QString name = QFileInfo(path).fileName();
  if (!name.startsWith("LRV") && !name.startsWith("EGRET_LRV")) return false;
  const QStringList parts = name.split("_", Qt::KeepEmptyParts);
  // Five parts are the minimum: "LRV_1_2_11_003.mp4" qualifies, with "11" as the part before the
  // last.
  if (parts.size() <= 4) return false;
  const QString& token = parts[parts.size() - 2];
  return token == "11" || token == "01";
}

// ---- companions and variants ------------------------------------------------------------

QString PathResolver::getDngCompanionPhotoPath(const QString& path) {
  if (path.isEmpty()) return path;
  const QFileInfo info(path);
  // baseName() stops at the first dot, so "a/b.c.dng" has the stem "a/b". The .corp file wins if
  // it exists; the .jpg path is returned without a check.
  const QString stem = info.path() + "/" + info.baseName();
  return QFile::exists(stem + ".corp") ? stem + ".corp" : stem + ".jpg";
}

QString PathResolver::getClearixFilePath(const QString& path) {
  const QFileInfo info(path);
  // completeBaseName() stops at the last dot, so inner dots survive: "b.c.jpg" becomes
  // "b.c_Clearix.jpg".
  return info.absolutePath() + "/" + info.completeBaseName() + "_Clearix." + info.suffix();
}

bool PathResolver::isExistingNonJpegFile(const QString& path) {
  if (path.isEmpty()) return false;
  return QFile::exists(path) && !QFileInfo(path).fileName().toLower().endsWith(".jpg");
}

// ---- photo groups ---------------------------------------------------------------------------

QString PathResolver::getSequenceGroupName(const QString& referencePath, const QString& firstFile,
                                           const QString& suffix) {
  if (referencePath.isEmpty() || firstFile.isEmpty())
    return QObject::tr("IMG_GROUP_%1").arg(photoGroupCounter.fetch_add(1));
  // The directory comes from the reference and the name from the first file: "/out/x.dng",
  // "/in/IMG_1.dng" and "hdr" give "/out/IMG_1_hdr". A name without a dot is used whole, as
  // left(-1) returns the full string.
  const QString name = QFileInfo(firstFile).fileName();
  return QFileInfo(referencePath).path() + "/" + name.left(name.indexOf('.')) + "_" + suffix;
}

QString PathResolver::getBracketGroupName(const QString& referencePath, const QString& firstFile,
                                          const QString& suffix) {
  if (referencePath.isEmpty() || firstFile.isEmpty()) return {};
  QStringList parts = QFileInfo(firstFile).fileName().split("_", Qt::KeepEmptyParts);
  if (parts.size() >= 5) {
    // Dropping the last part removes the per-shot piece together with the extension:
    // "IMG_1_2_00_003.dng" leaves "IMG_1_2_00", to which "_" and the suffix are added.
    parts.removeLast();
    return QFileInfo(referencePath).path() + "/" + parts.join("_") + "_" + suffix;
  }
  return referencePath.left(referencePath.indexOf('.')) + suffix;
}

QString PathResolver::getMergedImagePath(const QString& path, const QString& suffix) {
  if (path.isEmpty()) return {};
  // The result is a bare file name without its directory. With the suffix ".jpg",
  // "IMG_1_2_003.jpg" gives "IMG_1_2_merged.jpg", and the shorter "a_1.jpg" gives
  // "a_1_merged.jpg".
  const QString name = path.mid(path.lastIndexOf('/') + 1);
  QStringList parts = name.split("_", Qt::KeepEmptyParts);
  if (parts.size() >= 4) {
    parts.removeLast();
    return parts.join("_") + "_merged" + suffix;
  }
  return name.left(name.indexOf('.')) + "_merged" + suffix;
}

}  // namespace atelier::util
