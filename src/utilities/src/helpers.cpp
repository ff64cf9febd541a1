/*
 * Answers questions about footage files, versions, export settings and text, and installs the
 * program's style sheet and translations. Footage functions turn a path into the real file or
 * files through PathResolver, then read them through an asset or the metadata cache. Bad input is
 * not reported to the caller: an empty path, a missing file or a failed parse gives a fallback
 * such as 0, null or 1001, so a caller cannot tell failure from a true zero. Version checks run
 * through parseVersion, which relies on isVersionInRange to keep its packed number within an int.
 * The style sheet and language loaders need the application object to exist first.
 */
#include "utilities/helpers.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLocale>
#include <QTranslator>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>

#include <av_toolbox/media_asset.h>

#include "Base/CorvanaCamera.h"
#include "Source/ExtraInfoAsset.h"
#include "Source/ImageAsset.h"
#include "Source/VideoAsset.h"
#include "llog/llog.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "exporter/video/VideoReader.h"
#include "models/footage_type.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/stitching_prefs.h"
#include "models/timeline/play_rate_track.h"
#include "models/timeline_settings.h"
#include "models/workspace_settings.h"
#include "utilities/path_resolver.h"

// The translation catalogues built into the library's resources.
static void initTranslationResources() { Q_INIT_RESOURCE(atelier_translations); }

namespace atelier::util {

namespace {

constexpr int32_t kMediaDescription = 0x10000;

std::string Local(const QString& path) { return path.toLocal8Bit().toStdString(); }

// A new video asset's duration in whole ms; 0 when it does not parse.
int64_t ParsedDurationMs(const QString& path) {
  orxrender::VideoAsset asset(Local(path), orxrender::kNoNetworkId);
  if (!asset.Parse(kMediaDescription)) return 0;
  return static_cast<int64_t>(asset.GetDuration() * 1000);
}

}  // namespace

// Footage may be split over two files, and the shorter one sets the duration, since past its end
// one lens has no picture. The fraction of a millisecond is cut off: 12.3456 s gives 12345. If the
// second file does not parse, its 0 wins the minimum and the whole result is 0.
int64_t Helpers::getVideoDurationMs(const QString& path) {
  if (path.isEmpty() || PathResolver::getFileMediaType(path) != 1) return 0;
  const QStringList files = PathResolver::resolveInputFileNames(path);
  if (files.isEmpty()) return 0;
  int64_t first = 0;
  const std::shared_ptr<CorvaMetaData> metadata = MetadataCache::instance().getMetadata(files[0], true);
  // The cached metadata spares a second parse of the first file. When there is none, or its asset
  // is not a video, the file is parsed afresh.
  const auto* video = metadata ? dynamic_cast<const orxrender::VideoAsset*>(metadata->GetAsset().get()) : nullptr;
  first = video ? static_cast<int64_t>(video->GetDuration() * 1000) : ParsedDurationMs(files[0]);
  if (files.size() < 2) return first;
  return std::min(first, ParsedDurationMs(files[1]));
}

// For a folder this is the sum of the photo files PathResolver lists in it, not of everything the
// folder holds.
float Helpers::fileSizeInMB(const QString& path) {
  if (path.isEmpty()) return 0;
  const QFileInfo info(path);
  if (!info.exists()) return 0;
  if (!info.isDir()) return static_cast<float>(static_cast<double>(info.size()) / 1024 / 1024);
  float total = 0;
  for (const QFileInfo& photo : PathResolver::listPhotoFiles(path)) total += static_cast<float>(photo.size());
  return total / 1024 / 1024;
}

int64_t Helpers::getFileBitrate(const QString& path) {
  if (path.isEmpty()) return 0;
  cor::MediaAsset asset(Local(path));
  // Load returns nonzero on failure.
  if (asset.Load(orxrender::kNoNetworkId)) return 0;
  const int64_t rate = asset.GetBitRate();
  // Only the file at the given path is read, so for footage in several files its rate is doubled
  // to stand for both lens files.
  return PathResolver::isMultiFileFootage(path) ? rate * 2 : rate;
}

// The value stored in the file's extra metadata wins. Without one, or when the parse fails, a
// video gives 0 and anything else gives 1001, the same as an empty path.
int Helpers::getSubMediaType(const QString& path) {
  if (path.isEmpty()) return 1001;
  const bool video = PathResolver::getFileMediaType(path) == 1;
  std::unique_ptr<orxrender::Asset> asset;
  if (video)
    asset = std::make_unique<orxrender::VideoAsset>(Local(path), orxrender::kNoNetworkId);
  else
    asset = std::make_unique<orxrender::ImageAsset>(Local(path), orxrender::kNoNetworkId);
  if (asset->Parse(orxrender::ExtraMetadata) && asset->HasExtraMetadata("sub_media_type", orxrender::ExtraMetadata))
    return static_cast<int>(asset->GetExtraMetadata("sub_media_type").As<uint32_t>());
  return video ? 0 : 1001;
}

// The media data ends where the trailer begins, so the trailer's start offset is the size. A
// missing link in the chain from metadata to tool, or a tool of version 0, gives 0, and a negative
// offset is raised to 0.
int64_t Helpers::getMediaDataSize(const std::shared_ptr<CorvaMetaData>& metadata) {
  const std::shared_ptr<orxrender::Asset> asset = metadata ? metadata->GetAsset() : nullptr;
  const orxrender::ExtraInfoAsset* extra = asset ? asset->GetExtraInfoAsset() : nullptr;
  const extra_info::IOTool* tool = extra ? extra->GetIOTool() : nullptr;
  if (!tool || tool->GetVersion() == 0) return 0;
  return std::max<int64_t>(0, tool->GetTrailerStart());
}

std::shared_ptr<const cor::VideoSourceContext> Helpers::exportSourceContext(
    const std::shared_ptr<CorvaMetaData>& metadata, const std::shared_ptr<SourceGroup>& group) {
  // Cameras are compared by address, so the metadata must point at the shared camera object and
  // not at a copy. Null tells the caller that no special context applies.
  if (!metadata || metadata->GetCamera() != &orxrender::kQuillCamera) return nullptr;
  if (!group || group->footageType() != FootageType::kVideoStaticTimelapse) return nullptr;
  auto context = std::make_shared<cor::VideoSourceContext>();
  context->mediaDataSize = getMediaDataSize(metadata);
  return context;
}

// Checks only the first three parts, and only those made of plain digits. An empty or worded part
// is passed over, not refused: "3.x" is in range, and parseVersion then reads the x as 0.
bool Helpers::isVersionInRange(const QString& text) {
  if (text.size() > kMaxVersionText) return false;
  const QStringList parts = text.split('.', Qt::KeepEmptyParts);
  // These limits fill 7, 8 and 16 bits, the widths parseVersion packs into. The largest version,
  // 127.255.65535, becomes 2147483647, the highest value of a 32-bit int.
  const uint32_t limits[] = {127, 255, 65535};
  for (int i = 0; i < 3 && i < parts.size(); ++i) {
    const QString& part = parts[i];
    if (part.isEmpty() || !std::all_of(part.begin(), part.end(), [](QChar c) { return c >= '0' && c <= '9'; }))
      continue;
    bool ok = false;
    const uint32_t value = part.toUInt(&ok);
    // A number too long for 32 bits clears ok and is refused here as well.
    if (!ok || value > limits[i]) return false;
  }
  return true;
}

// Packs the parts so that a plain integer comparison orders versions: 3.4.0 gives (3 * 256 + 4) *
// 65536 = 50593792 and 3.5.1 gives 50659329. Text that is empty, out of range or without a dot
// gives 0, which sorts below any real version.
int Helpers::parseVersion(const QString& text) {
  if (text.isEmpty() || !isVersionInRange(text)) return 0;
  const QStringList parts = text.split('.', Qt::KeepEmptyParts);
  if (parts.size() < 2) return 0;
  // A server's "3.6" is 3.6.0: newer than 3.5.1, not "no version".
  const uint32_t major = parts[0].toUInt(), minor = parts[1].toUInt();
  const uint32_t patch = parts.size() > 2 ? parts[2].toUInt() : 0;
  return static_cast<int>(((major * 256) | minor) * 65536 | patch);
}

// A settings version that cannot be parsed counts as 0 and so as older than 3.4.0.
bool Helpers::isSettingsVersionBefore340() {
  return parseVersion(WorkspaceSettings::instance().version()) < parseVersion(QStringLiteral("3.4.0"));
}

void Helpers::loadStyleSheet(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return;
  const QString sheet = QString::fromUtf8(file.readAll());
  // Without a widget application the cast gives null and the sheet is dropped.
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) app->setStyleSheet(sheet);
  file.close();
}

namespace {
// The static makes the registration run once however often the language is loaded. The macro sits
// in a function outside the namespace because Qt does not allow Q_INIT_RESOURCE inside one.
void registerTranslationResources() {
  static const bool once = (initTranslationResources(), true);
  (void)once;
}
}  // namespace

void Helpers::loadLanguageFile() {
  const QString folder = QCoreApplication::applicationDirPath() + "/translations/";
  QString language = WorkspaceSettings::instance().language();
  LLOG(INFO) << "UI language: " << language.toStdString();
  // The catalogue files use the underscore form, so both other spellings of simplified Chinese are
  // mapped to it.
  if (language == "zh" || language == "zh-CN") language = "zh_CN";
  const QString appFile = folder + "atelier_" + language + ".qm";
  const QString qtFile = folder + "qt_" + language + ".qm";
  // An installed translator is a child of the application object and goes
  // with it; one whose file does not load is not kept. The catalogue beside
  // the program comes first; the one built into the resources stands in for it.
  registerTranslationResources();
  const QString builtIn = ":/translations/atelier_" + language + ".qm";
  const auto install = [](const QStringList& files, const char* what) {
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    for (const QString& file : files) {
      if (translator->load(file)) {
        // Ownership passes to the application object through the parent set above. A translator
        // that loads nothing is deleted by the unique_ptr instead.
        QCoreApplication::installTranslator(translator.release());
        return;
      }
    }
    LLOG(WARNING) << what << " translation file can't be installed: " << files.front().toStdString();
  };
  install({appFile, builtIn}, "Application");
  // Qt searches the translator installed last first, so swapping these two calls would change
  // which catalogue answers when both hold a text.
  install({qtFile}, "Qt");
}

bool Helpers::isChineseLanguage() {
  const QString language = WorkspaceSettings::instance().language();
  return language == "zh" || language == "zh_CN" || language == "zh_TW";
}

QString Helpers::elideText(const QString& text, const QFont& font, int maxWidth) {
  if (text.isEmpty()) return text;
  const QFontMetrics metrics(font);
  // The middle is cut out, so the start and the end of a long name stay readable.
  if (metrics.horizontalAdvance(text) >= maxWidth) return metrics.elidedText(text, Qt::ElideMiddle, maxWidth);
  return text;
}

// Scales a base rate by pixels per second and rounds up. 1920x1080 at 30 fps is 62208000 pixels, a
// ratio of 1, so it gives 25 with H.265 and 38 (from 37.5) without, or 50 and 75 when reframed.
// 3840x1920 at 30 fps is 221184000 and gives 60 or 90. Both sides must reach their limit for that
// middle branch.
int Helpers::recommendedBitrate(int width, int height, float frameRate, bool isH265, bool reframed) {
  const float pixels = static_cast<float>(static_cast<int32_t>(width * height)) * frameRate;
  float rate;
  if (reframed)
    rate = pixels / 62208000.0f * (isH265 ? 50.0f : 75.0f);
  else if (width >= 3840 && height >= 1920)
    rate = pixels / 221184000.0f * (isH265 ? 60.0f : 90.0f);
  else
    rate = pixels / 62208000.0f * (isH265 ? 25.0f : 37.5f);
  return static_cast<int>(std::ceil(static_cast<double>(rate)));
}

// Finds the largest width below the given one that is a multiple of step and gives a whole height
// at the ratio. With step 10 and 16:9, a width of 1915 tries 1910, 1900 and so on down to 1840,
// which gives 1840x1035. A width already on a step is returned unchanged, with its height
// unchecked. An empty size means nothing fitted down to two steps.
QSize Helpers::alignSizeToAspect(const QSize& size, int step, const std::pair<int, int>& ratio) {
  const int w = size.width();
  if (step <= 0 || w % step == 0) return size;
  const auto [rw, rh] = ratio;
  if (rw == 0) return QSize(0, 0);
  for (int n = w / step; n >= 2; --n) {
    const int d = n * step;
    if ((d * rh) % rw == 0) return QSize(d, d * rh / rw);
  }
  return QSize(0, 0);
}

bool Helpers::hasSlowSpeedRamp(const std::shared_ptr<ProjectSettings>& project,
                               const std::shared_ptr<CorvaMetaData>& metadata, bool force) {
  if (!project || !metadata) return false;
  const auto [a, b] = project->timelineSettings()->trimRange();
  const auto& track = project->stitchingPrefs()->playRateTrack();
  if (!track || track->itemCount() == 0) return false;
  static const play_rate::RateEntry kSlow[] = {{"1/2", 0.5}, {"1/4", 0.25}, {"1/8", 0.125}};
  for (size_t i = 0; i < track->itemCount(); ++i) {
    const auto [s, e] = track->getItemRange(i);
    // Ranges may be stored with their ends reversed, hence min and max. The overlap must be real:
    // with a trim of 1000 to 5000, an item from 5000 to 6000 is skipped and one from 4000 to 6000
    // counts.
    if (!(std::min(s, e) < std::max(a, b) && std::min(a, b) < std::max(s, e))) continue;
    const play_rate::RateEntry rate = track->getItemRate(i);
    if (std::find(std::begin(kSlow), std::end(kSlow), rate) == std::end(kSlow)) continue;
    // At 90 fps or more the footage has frames enough for slow motion, so this ends the search
    // with false, even when force is set.
    if (metadata->IsVideo() && metadata->GetFrameRate() >= 90) return false;
    if (force) return true;
    if (metadata->GetMediaType() && metadata->GetMediaType()->GetCode() == 2) return true;
  }
  return false;
}

std::pair<float, float> Helpers::audioDenoiseWeights(int type) {
  switch (type) {
    case 1: return {0.9f, 2.0f};
    case 2: return {0.1f, 5.0f};
    default: return {0.0f, 0.0f};
  }
}

// Empty parts between delimiters are kept but one after the last delimiter is not: "a,,b," gives
// "a", "" and "b". Empty text gives an empty list.
std::vector<std::string> Helpers::split(const std::string& text, char delimiter) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  std::string part;
  while (std::getline(in, part, delimiter)) parts.push_back(part);
  return parts;
}

std::string Helpers::currentDateTimeText() {
  // The fixed English locale keeps the digits the same whatever the system's language is.
  return QLocale(QLocale::English).toString(QDateTime::currentDateTime(), "yyyy-MM-dd HH:mm:ss").toLocal8Bit().toStdString();
}

QString Helpers::createUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QString Helpers::eventCachePath() { return PathResolver::getEventFolder() + "/cache.db"; }

}  // namespace atelier::util
