// atelier::WorkspaceSettings: the one process-wide store of the user's
// preferences and the window layout, a typed facade over the INI file
// "startup.ini" (QSettings' INI format). Each accessor names its key and its
// default, so the file holds a key only once it has been written.
//
// The GUI thread, the export threads, the platform-information thread and
// the usage-event sender all use the store; one mutex guards every accessor.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>

// The keys, in the order of the accessors:
// X(key, type, default, getter, setter, kind)
//   kind PLAIN:   a plain read with the default, a plain write;
//   kind GET:     the getter has rules of its own (written by hand);
//   kind SET:     the setter has rules of its own;
//   kind GET_SET: both have.
// A default is an expression, evaluated when the getter runs.
// Secrets are not in the table: they live in the desktop's secret store
// (SecretStore), never in the file; see reportPassword.
#define ATELIER_WORKSPACE_SETTINGS_KEYS(X)                                                                       \
  X("preference/enable_absorb", bool, true, enableAbsorb, setEnableAbsorb, PLAIN)                                \
  X("preference/last_visit_dir", QString, startFolder(), lastVisitDir, setLastVisitDir, GET)                     \
  X("preference/last_video_export_dir", QString, startFolder(), lastVideoExportDir, setLastVideoExportDir, GET)  \
  X("preference/last_photo_export_dir", QString, startFolder(), lastPhotoExportDir, setLastPhotoExportDir, GET)  \
  X("preference/lang", QString, QStringLiteral("en"), language, setLanguage, PLAIN)                              \
  X("preference/noupgrade", bool, false, noUpgrade, setNoUpgrade, PLAIN)                                         \
  X("menu/loop_playback", bool, true, loopPlayback, setLoopPlayback, PLAIN)                                      \
  X("preference/show_plugin_marketing_dialog", bool, true, showPluginMarketingDialog,                           \
    setShowPluginMarketingDialog, PLAIN)                                                                         \
  X("preference/introduce_farsight", bool, true, introduceFarsight, setIntroduceFarsight, PLAIN)                 \
  X("preference/play_sound", bool, true, playSound, setPlaySound, PLAIN)                                         \
  X("preference/thumbnail_service_enabled", bool, false, thumbnailServiceEnabled, setThumbnailServiceEnabled,    \
    PLAIN)                                                                                                       \
  X("preference/collect_user_data", bool, true, collectUserData, setCollectUserData, PLAIN)                      \
  X("preference/platform_data_collected", bool, false, platformDataCollected, setPlatformDataCollected, PLAIN)   \
  X("preference/project_location", QString, QString(), projectLocation, setProjectLocation, PLAIN)               \
  X("preference/image_processing_accel_type", int, 0, imageProcessingAccelType, setImageProcessingAccelType,     \
    PLAIN)                                                                                                       \
  X("preference/enable_msaa", bool, true, enableMsaa, setEnableMsaa, PLAIN)                                      \
  X("preference/show_hardware_decoding_error_dialog", bool, true, showHardwareDecodingErrorDialog,               \
    setShowHardwareDecodingErrorDialog, PLAIN)                                                                   \
  X("preference/last_preview_pano_mode", int, 4, lastPreviewPanoMode, setLastPreviewPanoMode, PLAIN)             \
  X("codec/hardware_decoding_preview", bool, true, hardwareDecodingPreview, setHardwareDecodingPreview, PLAIN)   \
  X("codec/hardware_decoding_export", bool, true, hardwareDecodingExport, setHardwareDecodingExport, PLAIN)      \
  X("codec/hardware_encoding_export", bool, true, hardwareEncodingExport, setHardwareEncodingExport, PLAIN)      \
  X("preference/footage_view_mode", int, 1, footageViewMode, setFootageViewMode, PLAIN)                          \
  X("preference/premiere_tutorial_url", QString, QStringLiteral("https://www.corvana.example/tutorials/premiere"),  \
    premiereTutorialUrl, setPremiereTutorialUrl, PLAIN)                                                          \
  X("preference/premiere_tutorial_url_zh", QString,                                                              \
    QStringLiteral("https://www.corvana.example/zh/tutorials/premiere"), premiereTutorialUrlZh,                  \
    setPremiereTutorialUrlZh, PLAIN)                                                                             \
  X("logo/default_logo_path", QString, QString(), defaultLogoPath, setDefaultLogoPath, PLAIN)                    \
  X("logo/select_logo_path", QString, QString(), selectLogoPath, setSelectLogoPath, SET)                         \
  X("logo/logo_paths", QStringList, QStringList(), logoPaths, setLogoPaths, GET_SET)                             \
  X("logo/batch_video_logo_path", QString, firstBuiltInLogo(), batchVideoLogoPath, setBatchVideoLogoPath, GET)   \
  X("logo/batch_image_logo_path", QString, firstBuiltInLogo(), batchImageLogoPath, setBatchImageLogoPath, GET)   \
  X("logo/default_logo_enabled", bool, false, defaultLogoEnabled, setDefaultLogoEnabled, PLAIN)                  \
  X("logo/default_logo_size", float, 0.3, defaultLogoSize, setDefaultLogoSize, PLAIN)                            \
  X("logo/default_logo_location", int, 0, defaultLogoLocation, setDefaultLogoLocation, PLAIN)                    \
  X("logo/batch_video_logo_size", float, 0.3, batchVideoLogoSize, setBatchVideoLogoSize, PLAIN)                  \
  X("logo/batch_image_logo_size", float, 0.3, batchImageLogoSize, setBatchImageLogoSize, PLAIN)                  \
  X("logo/batch_video_logo_enabled", bool, false, batchVideoLogoEnabled, setBatchVideoLogoEnabled, PLAIN)        \
  X("logo/batch_image_logo_enabled", bool, false, batchImageLogoEnabled, setBatchImageLogoEnabled, PLAIN)        \
  X("preference/max_exporter_thread", int, 1, maxExporterThread, setMaxExporterThread, PLAIN)                    \
  X("preference/accessory_auto_detection", bool, true, accessoryAutoDetection, setAccessoryAutoDetection, PLAIN) \
  X("stitching/batch_video_stab_enabled", bool, true, batchVideoStabEnabled, setBatchVideoStabEnabled, PLAIN)    \
  X("stitching/batch_image_stab_enabled", bool, true, batchImageStabEnabled, setBatchImageStabEnabled, PLAIN)    \
  X("stitching/batch_video_lock_direction_enabled", bool, false, batchVideoLockDirectionEnabled,                 \
    setBatchVideoLockDirectionEnabled, PLAIN)                                                                    \
  X("stitching/batch_image_lock_direction_enabled", bool, false, batchImageLockDirectionEnabled,                 \
    setBatchImageLockDirectionEnabled, PLAIN)                                                                    \
  X("preference/check_updates_on_startup", bool, true, checkUpdatesOnStartup, setCheckUpdatesOnStartup, PLAIN)   \
  X("codec/cuda_accel", bool, true, cudaAccel, setCudaAccel, PLAIN)                                              \
  X("version", QString, QStringLiteral("3.0.0"), version, setVersion, PLAIN)                                     \
  X("preference/aspect_ratio_mode", int, 1, aspectRatioMode, setAspectRatioMode, PLAIN)                          \
  X("preference/aspect_ratio_type", int, 7, aspectRatioType, setAspectRatioType, PLAIN)                          \
  X("ui/geometry", QByteArray, QByteArray(), geometry, setGeometry, PLAIN)                                       \
  X("ui/default_geometry", QByteArray, QByteArray(), defaultGeometry, setDefaultGeometry, PLAIN)                 \
  X("ui/window_state", QByteArray, QByteArray(), windowState, setWindowState, PLAIN)                             \
  X("ui/default_window_state", QByteArray, QByteArray(), defaultWindowState, setDefaultWindowState, PLAIN)      \
  X("crash/submission_token", QString, QString(), crashSubmissionToken, setCrashSubmissionToken, PLAIN)            \
  X("report/server", QString, QString(), reportServer, setReportServer, PLAIN)                                   \
  X("report/port", int, 25, reportPort, setReportPort, PLAIN)                                                    \
  X("report/tls", bool, false, reportImplicitTls, setReportImplicitTls, PLAIN)                                   \
  X("report/account", QString, QString(), reportAccount, setReportAccount, PLAIN)                                \
  X("report/sender", QString, QString(), reportSender, setReportSender, PLAIN)                                   \
  X("report/recipient_1", QString, QString(), reportRecipient1, setReportRecipient1, PLAIN)                      \
  X("report/recipient_2", QString, QString(), reportRecipient2, setReportRecipient2, PLAIN)                      \
  X("export/unfinished", QStringList, QStringList(), unfinishedExports, setUnfinishedExports, PLAIN)

namespace atelier {

// What a remembered folder is for: each purpose keeps its own last folder
// ("preference/last_visit_dir" is the import's: Open Files and Open Folder).
enum class FolderPurpose { Import, VideoExport, PhotoExport };

class WorkspaceSettings : public QObject {
  Q_OBJECT

 public:
  // Opens "startup.ini" in the given folder.
  explicit WorkspaceSettings(const QString& folder);
  ~WorkspaceSettings() override;
  WorkspaceSettings(const WorkspaceSettings&) = delete;
  WorkspaceSettings& operator=(const WorkspaceSettings&) = delete;

  // The process-wide store, over the application's config folder; made on
  // first use (after start-up has set the organisation and application
  // names), destroyed at process exit.
  static WorkspaceSettings& instance();

#define ATELIER_WORKSPACE_SETTINGS_DECLARE(key, type, def, getter, setter, kind) \
  type getter() const;                                                          \
  void setter(const type& value);
  ATELIER_WORKSPACE_SETTINGS_KEYS(ATELIER_WORKSPACE_SETTINGS_DECLARE)
#undef ATELIER_WORKSPACE_SETTINGS_DECLARE

  // The last folder of a purpose, by purpose. An import proposes its folder
  // while it exists; an export proposes its own folder while it exists and
  // may be written, else the other export's, else the start folder.
  QString lastFolder(FolderPurpose purpose) const;
  void setLastFolder(FolderPurpose purpose, const QString& folder);

  // The mail account's password of problem reports, kept in the desktop's
  // secret store under the key "report/password", never in the file. Empty
  // when none is stored; when no secret service answers (or it refuses),
  // empty with *error saying why. Blocks until the service answers: keep it
  // off the GUI thread.
  QString reportPassword(QString* error = nullptr) const;
  // Stores the password in the secret store; an empty one removes it. False
  // (with *error) when the store did not take it; the file never holds it.
  bool setReportPassword(const QString& value, QString* error = nullptr);
  // Earlier versions kept the password in the file: moves one found there
  // into the secret store and removes it from the file (written at once).
  // True when the file holds no password afterwards; on failure the file
  // keeps it (nothing is lost) and the next call tries again. Opening the
  // store and reading the password call it.
  bool migrateReportPassword(QString* error = nullptr);

  // The file the store writes.
  QString fileName() const;
  // Writes pending changes to the file now. False (with an E line naming
  // the file) when the file could not be written or read, a full disk or a
  // folder that takes no file among the causes.
  bool sync();

 private:
  static QString firstDesktopLocation();
  // The desktop folder where it exists, else the home folder: a folder that
  // is there to be shown.
  static QString startFolder();
  // An export's proposal from its own stored folder and the other export's
  // (expects the mutex to be held).
  QString exportFolderLocked(const char* own, const char* other) const;
  static QString firstBuiltInLogo();
  // Both expect the mutex to be held.
  QVariant readLocked(const char* key, const QVariant& fallback) const;
  void writeLocked(const char* key, const QVariant& value);
  // The batch-logo rule: a path whose file is missing becomes the first
  // built-in logo, written back.
  QString existingLogoOrBuiltIn(const char* key) const;

  // Expects secret_mutex_ to be held.
  bool migrateReportPasswordLocked(QString* error);

  mutable std::mutex mutex_;
  // Serialises the calls on the secret store (held without mutex_: the
  // other settings stay readable while the service answers).
  mutable std::mutex secret_mutex_;
  std::unique_ptr<QSettings> settings_;
  QString folder_;
};

}  // namespace atelier
