// atelier::util::PathResolver: every folder and file name of the program
// (its data folders, the per-footage project folders and files, the analysis
// side files, the model files shipped with it, the built-in logos, the video
// editor's export folders, derived output names) and the footage file-name
// rules (media type of a path, the files of a dual-lens footage, proxies, DNG
// companions, photo-group names). Nothing else joins folder names itself.
//
// On this platform the settings file lives in the application config folder
// (~/.config/Corvana/Corvana Atelier), the log, crashes, event and
// previewer_cache folders in the application data folder
// (~/.local/share/Corvana/Corvana Atelier), documents and movies are the XDG
// folders, and the separator is "/". Folders are made on demand by the
// function that names them.
#pragma once

#include <QFileInfo>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <string>

namespace atelier::util {

class PathResolver : public QObject {
  Q_OBJECT

 public:
  // Path media type codes of getFileMediaType.
  enum MediaTypeCode { kImage = 0, kVideo = 1, kProjectFile = 2, kUnknown = 3 };

  // ---- program folders
  static QString getAppDataLocation();
  // The folder of the settings file "startup.ini".
  static QString getAppConfigLocation();
  static QString getLogFilePath();
  static QString getCrashFolder();
  static QString getCrashFilePath();
  static QString getEventFolder();
  static std::string getPreviewerCacheFolder();
  // The exports' cut-scene cache base: "export" in the previewer cache folder
  // (apart from the preview's own "cscache", whose loading clears files it
  // does not know).
  static std::string getExportCacheFolder();
  static QString getDataFilePath(const QString& folder, const QString& file);

  // ---- project folders and files of a footage path
  static QString getProjectRootLocation();
  static QString getProjectLocation(const QString& footage);
  static QString getProjectThumbnaiPath(const QString& footage);
  // Also moves a project of the older layout (project files directly in the
  // root) to the footage's own folder.
  static QString getProjectFileFor(const QString& footage);
  static QStringList getAnalysisResultPaths(const QString& footage);
  static bool hasAnalysisResults(const QString& footage);
  static std::string getSeeklineDatabasePath(const QString& footage);

  // ---- files shipped with the program
  static std::string getDetectorModelPath();
  static std::string getDetectorLabelsPath();
  static std::string getSaliencyModelPath();
  static std::string getReidModelPath();
  static QString getDefaultLogoPath(const QString& language);
  static QStringList getDefaultLogoPaths();

  // ---- the video editor's export folders
  static QString getFCPXCachePath();
  static QString getFCPXLookupPath();
  static QString getFCPXMLPath();
  static QString getMotionEffectsFolder();
  static bool isFCPXPluginInstalled();

  // ---- derived output names
  static QString makeUniqueFileName(const QString& folder, const QString& fileName);
  static QString getUniqueFilePath(const QString& path);
  static QString getCopyFilePath(const QString& path, bool keepSuffix);
  static QStringList getClipNames(const QString& base, int count);
  static QString getScreenshotFilePath(const QString& path, const QString& suffix);
  static QString removeSuffix(const QString& path);
  static QString replaceSuffix(const QString& path, const QString& suffix);
  static QStringList listFiles(const QString& folder, const QStringList& nameFilters);
  static QList<QFileInfo> listPhotoFiles(const QString& folder);

  // ---- footage file-name rules
  static int getFileMediaTypeWithRegex(const std::string& path);
  static int getFileMediaType(const QString& path);
  static bool isVideoFile(const QString& path);
  static bool isImageFile(const QString& path);
  // The files of the footage of this path, first lens first; empty when the
  // camera file cannot be read.
  static QStringList resolveInputFileNames(const QString& path);
  static QStringList resolveInputFileNames(const QUrl& url);
  static bool isMultiFileFootage(const QString& path);
  static bool allFilesExist(const QStringList& paths);
  static bool isLowResProxyVideo(const QString& path);
  static QString getDngCompanionPhotoPath(const QString& path);
  static QString getClearixFilePath(const QString& path);
  static bool isExistingNonJpegFile(const QString& path);
  static QString getSequenceGroupName(const QString& referencePath, const QString& firstFile,
                                      const QString& suffix);
  static QString getBracketGroupName(const QString& referencePath, const QString& firstFile,
                                     const QString& suffix);
  static QString getMergedImagePath(const QString& path, const QString& suffix);
};

}  // namespace atelier::util

namespace atelier {

// ---- name tests on local 8-bit paths
bool isVideoFileName(const std::string& name);
bool isFirstLensFileName(const std::string& name);
bool isSecondLensFileName(const std::string& name);
bool isDngFile(const std::string& name);
bool isDualLensVideoName(const std::string& name);
std::string firstLensFileNameOf(const std::string& name);
std::string companionJpgPath(const std::string& path);
std::string replaceExtension(const std::string& path, const std::string& extension);
bool isExistingFile(const std::string& path);

}  // namespace atelier
