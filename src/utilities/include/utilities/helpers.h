// atelier::util::Helpers: the application's static helper operations (no
// instances, no state): facts about footage files, versions, the shell's
// style sheet and translations, export defaults, text helpers, still
// snapshots of footage and the protection-case detection built on them, and
// the render set-up the previews and exports share, and the start-up
// services (crash reports, the host identifier and the machine's inventory in
// the log).
#pragma once

#include <QFont>
#include <QMap>
#include <QSize>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

class QComboBox;

namespace orxrender {
class RenderModel;
class RenderModelType;
}  // namespace orxrender

namespace cor {
struct VideoSourceContext;
}

namespace atelier {
class CorvaMetaData;
class ProjectSettings;
class SourceGroup;
}  // namespace atelier

namespace atelier::util {

class Helpers {
 public:
  Helpers() = delete;

  // ---- footage facts (0, or 1001 for the type of a non-video path, when
  // the path is empty or unreadable; nothing is logged)
  // The shorter of the lens files' durations.
  static int64_t getVideoDurationMs(const QString& path);
  // A file's size, or the summed sizes of a folder's JPEG and DNG files.
  static float fileSizeInMB(const QString& path);
  // The container's bit rate, doubled for footage of two files.
  static int64_t getFileBitrate(const QString& path);
  // The "sub_media_type" value; 0 for a video without one, 1001 otherwise.
  static int getSubMediaType(const QString& path);
  // Bytes before the metadata trailer.
  static int64_t getMediaDataSize(const std::shared_ptr<CorvaMetaData>& metadata);
  // The export reader's context of a video (exporter/video/VideoReader.h):
  // for the static time-lapse of the Quill camera (the footage type of its
  // group is 8), a motion-JPEG stream with the metadata trailer behind it,
  // the stream's length; empty for every other file and without a group.
  static std::shared_ptr<const cor::VideoSourceContext> exportSourceContext(
      const std::shared_ptr<CorvaMetaData>& metadata, const std::shared_ptr<SourceGroup>& group);

  // ---- versions and the machine
  // (major << 24) | (minor << 16) | patch; "x.y" reads as "x.y.0"; a part
  // that is not a number reads 0; empty text or one part gives 0, and so
  // does a version out of range (isVersionInRange).
  static int parseVersion(const QString& text);
  // At most kMaxVersionText characters, and each of the first three parts
  // that is a number fits its field: major 0-127, minor 0-255, patch
  // 0-65535 (a larger one, or one beyond what an integer holds, is out).
  static constexpr int kMaxVersionText = 64;
  static bool isVersionInRange(const QString& text);
  static bool isSettingsVersionBefore340();
  // No graphics adapters are listed on this platform: false.
  static bool isCudaOnNonNvidiaAdapter();

  // ---- the shell
  // The folder (or the folder holding the file) in the desktop's file
  // manager; false when none could be started.
  static bool showInExplorer(const QString& path);
  static void loadStyleSheet(const QString& path);
  static void loadLanguageFile();
  static bool isChineseLanguage();
  static QString elideText(const QString& text, const QFont& font, int maxWidth);

  // ---- export parameters
  static int recommendedBitrate(int width, int height, float frameRate, bool isH265, bool reframed);
  static QSize alignSizeToAspect(const QSize& size, int step, const std::pair<int, int>& ratio);
  static bool hasSlowSpeedRamp(const std::shared_ptr<ProjectSettings>& project,
                               const std::shared_ptr<CorvaMetaData>& metadata, bool force);
  static std::pair<float, float> audioDenoiseWeights(int type);

  // ---- text and identifiers
  static std::string ansiToUtf8(const std::string& text);
  static std::vector<std::string> split(const std::string& text, char delimiter);
  static std::string currentDateTimeText();
  static QString createUuid();
  static QString eventCachePath();

  // ---- snapshots and protection cases (BGR images; a dual-file footage
  // gives the first file's frame on the left, the second's on the right)
  // The frame at time ms; the image is left as it was when nothing is read.
  static void getSnapshot(const QString& path, cv::Mat& image, int64_t timeMs);
  // At most one image per time, in order.
  static std::vector<cv::Mat> getSnapshotsForVideo(const QString& path, const std::vector<int64_t>& timesMs);
  // 0 bare, 1 waterproof case, 3 diving case under water.
  static int detectCaseType(const QString& path);
  // Every stored project's accessory back to 100 (undetermined).
  static void resetCaseDetectionResults();

  // ---- render set-up
  static void setupDynamicStitching(orxrender::RenderModelType& type, bool enabled, int accessory, bool skykit,
                                    bool imageFusion, bool isVideo, bool forExport);
  static void setupSharpnessFilter(const std::shared_ptr<orxrender::RenderModel>& model);
  // The strength of the sharpening every export's picture gets.
  static float exportSharpness();
  // Horizontal to vertical field of view of a w:h frame, and back.
  static float convertFov(float fov, const std::pair<int, int>& ratio);
  static float convertFovToHorizontal(float fov, const std::pair<int, int>& ratio);
  // The vertical field of view of a frame 192 rows taller at the same scale.
  static double widenFovForExtraRows(double fov, int width, int height);
  static QMap<int, QString> stereoLayoutNames(bool all);
  static void fillEncoderComboBox(QComboBox* combo);

  // ---- start-up services
  // Installs the crash-report layer: reports of fatal signals go into the
  // "crashes" folder, and reports left by earlier runs are sent to the crash
  // collector in the background when one is configured. Logs "Wait for crash
  // handler start: " and 1 or 0.
  static void installCrashHandler();
  // The installation's persistent random identifier, from "event/hostid"
  // (the file's one owner; any thread, one at a time). A missing, empty or
  // damaged file gets a new one, written aside and renamed; when it cannot
  // be written, one identifier serves the rest of the run (a W line, once).
  static QString getHostId();
  // The build, the installation folder and the machine's description, into
  // the log.
  static void logSystemInfo();
};

}  // namespace atelier::util
