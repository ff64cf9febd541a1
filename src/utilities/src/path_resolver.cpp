// The program's folders, the project folders and files of footage, the files
// shipped with the program and the derived output names.
#include "utilities/path_resolver.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QLocale>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <mutex>

#include "bva/detect/detector_factory.h"
#include "llog/llog.h"
#include "models/workspace_settings.h"

namespace atelier::util {
namespace {

QString firstLocation(QStandardPaths::StandardLocation kind) {
  return QStandardPaths::standardLocations(kind).value(0);
}

QString sep() { return QString(QDir::separator()); }

QString programFolder() { return QCoreApplication::applicationDirPath(); }

// The local 8-bit form of a path as UTF-8 (the locale's code page is UTF-8
// here, so the bytes stay as they are).
std::string utf8Of(const QString& path) { return path.toLocal8Bit().toStdString(); }

// Makes a missing folder with its parents, silently.
void makeFolder(const QString& path) {
  if (!QDir(path).exists()) QDir().mkpath(path);
}

// Makes a missing folder with its parents and logs the attempt.
void makeFolderLogged(const QString& path) {
  if (QDir(path).exists()) return;
  const bool made = QDir().mkpath(path);
  LLOG(INFO) << "make path: " << path.toLocal8Bit().constData() << ", result: " << made;
}

// The last part of the footage path, separators as the platform writes them.
QString footageFileName(const QString& footage) {
  return QDir::toNativeSeparators(footage).split(QDir::separator()).last();
}

const char* const kAnalysisSuffixes[] = {".multi.json", ".hero.json", ".lead.json", ".saliency.json"};

QString modelFile(const char* name) {
  return programFolder() + sep() + "data" + sep() + "farsight_model" + sep() + name;
}

// The clock's date and time in a file name's form, in ASCII digits whatever
// the user's locale (whose digits may be another script's).
QString clockText(const QString& format) { return QLocale::c().toString(QDateTime::currentDateTime(), format); }

}  // namespace

// ---- program folders ----------------------------------------------------------

QString PathResolver::getAppDataLocation() { return firstLocation(QStandardPaths::AppLocalDataLocation); }

QString PathResolver::getAppConfigLocation() { return firstLocation(QStandardPaths::AppConfigLocation); }

QString PathResolver::getLogFilePath() {
  const QString folder = getAppDataLocation() + sep() + "log";
  makeFolder(folder);
  return folder + sep() + clockText("yyyy_MM_dd") + ".log";
}

QString PathResolver::getCrashFolder() {
  const QString folder = getAppDataLocation() + sep() + "crashes";
  makeFolder(folder);
  return folder;
}

QString PathResolver::getCrashFilePath() {
  return getCrashFolder() + sep() + clockText("yyyy-MM-dd_HH-mm-ss") + ".crash";
}

QString PathResolver::getEventFolder() {
  const QString folder = getAppDataLocation() + sep() + "event";
  makeFolder(folder);
  return folder;
}

std::string PathResolver::getPreviewerCacheFolder() {
  const QString folder = getAppDataLocation() + sep() + "previewer_cache";
  makeFolder(folder);
  return folder.toLocal8Bit().toStdString();
}

std::string PathResolver::getExportCacheFolder() {
  const QString folder = getAppDataLocation() + sep() + "previewer_cache" + sep() + "export";
  makeFolder(folder);
  return folder.toLocal8Bit().toStdString();
}

QString PathResolver::getDataFilePath(const QString& folder, const QString& file) {
  const QString appData = getAppDataLocation();
  const QString path = appData.isEmpty()
                           ? programFolder() + sep() + "data" + sep() + folder + sep() + file
                           : appData + sep() + folder + sep() + file;
  return QDir::toNativeSeparators(path);
}

// ---- project folders and files -------------------------------------------------

namespace {

// Whether a project root can hold the projects' files: the folder itself or,
// while it is missing, the nearest folder above it that exists takes a new
// file. Nothing is made but a probe file, removed at once.
bool takesFiles(const QString& root) {
  // The longest path and file name the file system takes: a root past them
  // (or too long to hold the projects' folders and files below it) can
  // never be made, whatever exists above it.
  constexpr int kMaxPathBytes = 4096, kMaxNameBytes = 255, kBelowRootBytes = 320;
  if (root.size() > kMaxPathBytes) return false;
  const QByteArray absolute = QFile::encodeName(QDir::cleanPath(QDir(root).absolutePath()));
  if (absolute.size() + kBelowRootBytes > kMaxPathBytes) return false;
  for (const QByteArray& name : absolute.split('/'))
    if (name.size() > kMaxNameBytes) return false;
  QFileInfo at(QDir::cleanPath(QDir(root).absolutePath()));
  while (!at.exists() && !at.isRoot() && at.absoluteFilePath() != at.absolutePath()) at = QFileInfo(at.absolutePath());
  if (!at.isDir()) return false;
  QTemporaryFile probe(at.absoluteFilePath() + "/.project-root-XXXXXX");
  return probe.open();
}

}  // namespace

QString PathResolver::getProjectRootLocation() {
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  QString root = settings.projectLocation();
  if (!root.isEmpty()) {
    // The stored root is probed once per value; one that takes no file
    // (a system folder, a read-only or vanished medium) is not used, said
    // once, and left in the settings for when it comes back.
    static std::mutex mutex;
    static QString probed;
    static bool usable = true;
    std::lock_guard<std::mutex> lock(mutex);
    if (root != probed) {
      probed = root;
      usable = takesFiles(root);
      if (!usable) {
        // A long location is named by its beginning and its length.
        const QByteArray named = root.toLocal8Bit();
        const std::string shown = named.size() <= 1024 ? named.toStdString()
                                                        : named.left(256).toStdString() + "... (" +
                                                              std::to_string(named.size()) + " bytes)";
        LLOG(WARNING) << "the project location " << shown
                      << " takes no file: projects are kept in the default location";
      }
    }
    if (usable) return root;
  }
  const QString fallback = firstLocation(QStandardPaths::DocumentsLocation) + "/Corvana/Atelier/Project";
  makeFolderLogged(fallback);
  if (root.isEmpty()) settings.setProjectLocation(fallback);
  return fallback;
}

QString PathResolver::getProjectLocation(const QString& footage) {
  if (footage.isEmpty()) return footage;
  const QByteArray digest = QCryptographicHash::hash(footage.toLocal8Bit(), QCryptographicHash::Md5).toHex();
  const QString location = getProjectRootLocation() + "/" + QString::fromLatin1(digest);
  makeFolderLogged(location);
  return location;
}

QString PathResolver::getProjectThumbnaiPath(const QString& footage) {
  if (footage.isEmpty()) return footage;
  const QString folder = getProjectLocation(footage) + "/thumbnail";
  makeFolderLogged(folder);
  return folder;
}

// A project of the older layout lies directly in the root, with its side
// files beside it. It is moved so that nothing is lost on the way: the old
// project file goes only once the new one exists, a side file only once its
// copy has been made.
QString PathResolver::getProjectFileFor(const QString& footage) {
  if (footage.isEmpty()) return footage;
  const QString name = footageFileName(footage);
  const QString root = getProjectRootLocation();
  const QString location = getProjectLocation(footage);
  const QString oldFile = root + "/" + name + ".corprj";
  const QString newFile = location + "/" + name + ".corprj";
  if (!QFile::exists(oldFile)) return newFile;

  if (!QFile::exists(newFile)) {
    if (!QFile::copy(oldFile, newFile)) {
      LLOG(WARNING) << "copy file " << oldFile.toLocal8Bit().constData() << " to "
                    << newFile.toLocal8Bit().constData() << " failed";
    }
    for (const char* suffix : kAnalysisSuffixes) {
      const QString oldSide = root + "/" + name + suffix;
      if (!QFile::exists(oldSide)) continue;
      const QString newSide = QString(oldSide).replace(root, location, Qt::CaseSensitive);
      if (!QFile::copy(oldSide, newSide)) {
        LLOG(WARNING) << "copy file " << oldSide.toLocal8Bit().constData() << " to "
                      << newSide.toLocal8Bit().constData() << " failed";
        continue;
      }
      if (!QFile::remove(oldSide)) LLOG(WARNING) << "delete file " << oldSide.toLocal8Bit().constData() << " failed";
    }
  }
  if (QFile::exists(newFile) && !QFile::remove(oldFile)) {
    LLOG(WARNING) << "delete file " << oldFile.toLocal8Bit().constData() << " failed";
  }
  return newFile;
}

QStringList PathResolver::getAnalysisResultPaths(const QString& footage) {
  if (footage.isEmpty()) return {};
  const QString stem = getProjectLocation(footage) + "/" + footageFileName(footage);
  QStringList paths;
  for (const char* suffix : kAnalysisSuffixes) paths << stem + suffix;
  return paths;
}

bool PathResolver::hasAnalysisResults(const QString& footage) {
  for (const QString& path : getAnalysisResultPaths(footage)) {
    if (QFile::exists(path)) return true;
  }
  return false;
}

std::string PathResolver::getSeeklineDatabasePath(const QString& footage) {
  return utf8Of(getProjectLocation(footage) + "/seekline.db");
}

// ---- files shipped with the program -------------------------------------------

// A model of the program's own name put in the data folder (the ".mnn" name
// or its ".onnx" twin) comes first; else the network the set-up installs;
// with neither, the program's name, which then fails to open as before.
namespace {
std::string preferredModel(const char* programName, const char* installedName) {
  const QString own = modelFile(programName);
  const QString installed = modelFile(installedName);
  const QFileInfo info(own);
  if (!info.isFile() && !QFileInfo(info.path() + sep() + info.completeBaseName() + ".onnx").isFile() &&
      QFileInfo(installed).isFile())
    return utf8Of(installed);
  return utf8Of(own);
}
}  // namespace

// A YOLOv3 model put in the data folder (the ".mnn" name or its ".onnx"
// twin) comes first; else the NanoDet network the set-up installs; with
// neither, the YOLOv3 name, which then fails to open as before. The tools
// pick from their own data folder by the same rule (bva::DetectorModelIn).
std::string PathResolver::getDetectorModelPath() {
  return bva::DetectorModelIn(utf8Of(programFolder() + sep() + "data" + sep() + "farsight_model"));
}
std::string PathResolver::getDetectorLabelsPath() { return utf8Of(modelFile("farsight.names")); }
// The program's saliency network before the installed U²-Net-p.
std::string PathResolver::getSaliencyModelPath() { return preferredModel("saliency_1bcb4361.mnn", "u2netp.onnx"); }
std::string PathResolver::getReidModelPath() { return utf8Of(modelFile("reid_32bit.mnn")); }

QString PathResolver::getDefaultLogoPath(const QString& language) {
  const bool chinese = language == "zh_CN" || language == "zh_TW";
  return programFolder() + sep() + "resources" + sep() + (chinese ? "zh_logo.png" : "en_logo.png");
}

QStringList PathResolver::getDefaultLogoPaths() {
  QStringList paths;
  for (int i = 0; i < 5; ++i)
    paths << programFolder() + sep() + "resources" + sep() + QString("default_logo_%1.png").arg(i);
  return paths;
}

// ---- the video editor's export folders ----------------------------------------

QString PathResolver::getFCPXCachePath() {
  const QString folder = firstLocation(QStandardPaths::DocumentsLocation) + "/Corvana/FCPX/";
  makeFolderLogged(folder);
  return folder;
}

QString PathResolver::getFCPXLookupPath() { return getFCPXCachePath() + "lookup.json"; }

QString PathResolver::getFCPXMLPath() { return firstLocation(QStandardPaths::DocumentsLocation) + "/corvana.fcpxml"; }

QString PathResolver::getMotionEffectsFolder() {
  return firstLocation(QStandardPaths::MoviesLocation) + "/Motion Templates.localized/Effects.localized";
}

bool PathResolver::isFCPXPluginInstalled() { return false; }

// ---- derived output names ------------------------------------------------------

// Candidates are tested in the given folder (a bare name's own absolute
// folder would be the working folder).
QString PathResolver::makeUniqueFileName(const QString& folder, const QString& fileName) {
  if (folder.isEmpty() || fileName.isEmpty()) return fileName;
  if (!QFileInfo::exists(folder + sep() + fileName)) return fileName;
  const QFileInfo name(QDir(folder), fileName);
  const QString nameFolder = name.absolutePath();
  for (int n = 1;; ++n) {
    const QString candidate = name.completeBaseName() + QString("(%1).").arg(n) + name.suffix();
    if (!QFileInfo::exists(nameFolder + sep() + candidate)) return candidate;
  }
}

QString PathResolver::getUniqueFilePath(const QString& path) {
  const QFileInfo info(path);
  return info.absolutePath() + "/" + makeUniqueFileName(info.absolutePath(), info.fileName());
}

QString PathResolver::getCopyFilePath(const QString& path, bool keepSuffix) {
  if (path.isEmpty()) return path;
  const QFileInfo info(path);
  QString name = info.completeBaseName() + "(1)";
  if (keepSuffix && !info.suffix().isEmpty()) name += "." + info.suffix();
  QString copy = info.absolutePath() + sep() + name;
  return copy.replace('\\', '/');
}

QStringList PathResolver::getClipNames(const QString& base, int count) {
  if (base.isEmpty() || count <= 0) return {};
  const QString stamp = clockText("_yyyyMMddHHmmss");
  QStringList names;
  for (int i = 1; i <= count; ++i) names << base + stamp + "_clip" + QString::number(i);
  return names;
}

QString PathResolver::getScreenshotFilePath(const QString& path, const QString& suffix) {
  if (path.isEmpty()) return path;
  return removeSuffix(path) + clockText("_yyyy-MM-dd_HH-mm-ss") + tr("_screenshot") +
         suffix;
}

QString PathResolver::removeSuffix(const QString& path) {
  const int dot = path.lastIndexOf('.');
  return dot < 0 ? path : path.left(dot);
}

// A path without any '.' gets the suffix appended after a dot.
QString PathResolver::replaceSuffix(const QString& path, const QString& suffix) {
  if (path.endsWith(suffix, Qt::CaseSensitive)) return path;
  if (!path.contains('.')) return path + "." + suffix;
  QStringList parts = path.split('.');
  parts.last() = suffix;
  return parts.join('.');
}

QStringList PathResolver::listFiles(const QString& folder, const QStringList& nameFilters) {
  if (folder.isEmpty() || nameFilters.isEmpty()) return {};
  return QDir(folder).entryList(nameFilters, QDir::Files, QDir::Name);
}

QList<QFileInfo> PathResolver::listPhotoFiles(const QString& folder) {
  if (folder.isEmpty()) return {};
  return QDir(folder).entryInfoList({"*.jpg", "*.dng"}, QDir::Files, QDir::Name);
}

}  // namespace atelier::util
