/*
 * Stores the application's preferences in an INI file and keeps the report mail password in the
 * secret store instead. Plain accessors are generated from a key table, and those with rules of
 * their own are written out below. One mutex guards the settings object; a second one keeps
 * password operations from interleaving and is taken before the first. Setters change the value
 * held by the settings object, and sync reports whether it reached the file.
 */
#include "models/workspace_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "llog/llog.h"
#include "models/secret_store.h"
#include "utilities/path_resolver.h"

namespace atelier {
namespace {

// Declared without a body, so a key table entry of a type with no specialization below fails the
// build instead of converting silently.
template <typename T>
T fromVariant(const QVariant& v);
template <>
bool fromVariant<bool>(const QVariant& v) { return v.toBool(); }
template <>
int fromVariant<int>(const QVariant& v) { return v.toInt(); }
// Any stored number, narrowed to single precision.
template <>
float fromVariant<float>(const QVariant& v) { return static_cast<float>(v.toDouble()); }
template <>
QString fromVariant<QString>(const QVariant& v) { return v.toString(); }
template <>
QByteArray fromVariant<QByteArray>(const QVariant& v) { return v.toByteArray(); }
template <>
QStringList fromVariant<QStringList>(const QVariant& v) { return v.toStringList(); }

// Sizes are stored as single-precision floats.
template <typename T>
QVariant toVariant(const T& v) { return QVariant::fromValue(v); }

// The same key names the password in the INI file and in the secret store.
constexpr const char* kReportPasswordKey = "report/password";
// What the desktop's keyring manager shows beside it.
constexpr const char* kReportPasswordLabel = "Corvana Atelier: problem-report mail password";

// Writes the message of a failed secret-store call to *error.
void setError(QString* error, const QString& message) {
  if (error != nullptr) *error = message;
}

}  // namespace

WorkspaceSettings::WorkspaceSettings(const QString& folder)
    : settings_(std::make_unique<QSettings>(folder + "/startup.ini", QSettings::IniFormat)), folder_(folder) {
  // A password an earlier version left in the file goes to the secret store
  // now, not at the first report.
  bool inFile = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    inFile = settings_->contains(QLatin1String(kReportPasswordKey));
  }
  // Called after the lock above is released, because migration takes mutex_ itself. A failure is
  // not passed on here; the password stays readable, since reportPassword tries the move again.
  if (inFile) migrateReportPassword();
}

WorkspaceSettings::~WorkspaceSettings() = default;

WorkspaceSettings& WorkspaceSettings::instance() {
  // Created at the first call, which the language makes thread-safe, so the configuration folder
  // is looked up once per run.
  static WorkspaceSettings store(util::PathResolver::getAppConfigLocation());
  return store;
}

QString WorkspaceSettings::fileName() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return settings_->fileName();
}

// Takes mutex_ itself and must be called without it. True means the settings reported no error
// after writing.
bool WorkspaceSettings::sync() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A settings object keeps the first error it met for good: after a failed
  // write a fresh one on the same file (the pending values live on in Qt's
  // shared copy of the file) tells whether this write succeeds.
  if (settings_->status() != QSettings::NoError)
    settings_ = std::make_unique<QSettings>(folder_ + "/startup.ini", QSettings::IniFormat);
  settings_->sync();
  const QSettings::Status status = settings_->status();
  if (status == QSettings::NoError) return true;
  LLOG(ERROR) << "settings not written to " << settings_->fileName().toLocal8Bit().constData() << ": "
              << (status == QSettings::AccessError ? "the file or its folder cannot be written" : "the file is malformed");
  return false;
}

QString WorkspaceSettings::firstDesktopLocation() {
  // value(0) gives an empty string when the platform reports no desktop, where indexing an empty
  // list would be invalid.
  return QStandardPaths::standardLocations(QStandardPaths::DesktopLocation).value(0);
}

QString WorkspaceSettings::startFolder() {
  const QString desktop = firstDesktopLocation();
  return !desktop.isEmpty() && QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
}

QString WorkspaceSettings::firstBuiltInLogo() { return util::PathResolver::getDefaultLogoPaths().value(0); }

// The caller holds mutex_. Taking it here would deadlock, as the accessors already own it and it
// is not recursive.
QVariant WorkspaceSettings::readLocked(const char* key, const QVariant& fallback) const {
  return settings_->value(QLatin1String(key), fallback);
}

void WorkspaceSettings::writeLocked(const char* key, const QVariant& value) {
  settings_->setValue(QLatin1String(key), value);
}

// ---- the plain accessors, from the key table -------------------------------------

#define ATELIER_SETTINGS_GETTER_PLAIN(key, type, def, getter)                      \
  type WorkspaceSettings::getter() const {                                          \
    std::lock_guard<std::mutex> lock(mutex_);                                       \
    return fromVariant<type>(readLocked(key, toVariant<type>(def)));                \
  }
// The kind in the key table names the accessor written by hand: with SET the getter is still
// generated, with GET or GET_SET it expands to nothing.
#define ATELIER_SETTINGS_GETTER_SET ATELIER_SETTINGS_GETTER_PLAIN
#define ATELIER_SETTINGS_GETTER_GET(key, type, def, getter)
#define ATELIER_SETTINGS_GETTER_GET_SET(key, type, def, getter)

#define ATELIER_SETTINGS_SETTER_PLAIN(key, type, setter) \
  void WorkspaceSettings::setter(const type& value) {    \
    std::lock_guard<std::mutex> lock(mutex_);            \
    writeLocked(key, toVariant<type>(value));            \
  }
// The mirror of the getters: GET still generates the setter, while SET and GET_SET leave it to the
// code below. Generating one that is also written by hand would define it twice.
#define ATELIER_SETTINGS_SETTER_GET ATELIER_SETTINGS_SETTER_PLAIN
#define ATELIER_SETTINGS_SETTER_SET(key, type, setter)
#define ATELIER_SETTINGS_SETTER_GET_SET(key, type, setter)

// Pastes the kind onto the macro names to pick the right pair, so a kind without matching macros
// does not compile.
#define ATELIER_SETTINGS_DEFINE(key, type, def, getter, setter, kind) \
  ATELIER_SETTINGS_GETTER_##kind(key, type, def, getter) ATELIER_SETTINGS_SETTER_##kind(key, type, setter)
// Expands the whole table into member definitions; a new plain key needs an entry there and no
// code here.
ATELIER_WORKSPACE_SETTINGS_KEYS(ATELIER_SETTINGS_DEFINE)
#undef ATELIER_SETTINGS_DEFINE

// ---- the accessors with rules of their own ---------------------------------------

// A stored folder that no longer exists gives the start folder; the stored
// value stays as it is.
QString WorkspaceSettings::lastVisitDir() const {
  std::lock_guard<std::mutex> lock(mutex_);
  const QString stored = readLocked("preference/last_visit_dir", QString()).toString();
  return !stored.isEmpty() && QFileInfo(stored).isDir() ? stored : startFolder();
}

// A destination is proposed only where it can be written: a read-only
// folder (a card) is never offered while a writable one is known.
QString WorkspaceSettings::exportFolderLocked(const char* own, const char* other) const {
  // The folder must exist as well as be writable, so one on a drive that has been unplugged does
  // not qualify.
  const auto writable = [](const QString& folder) {
    const QFileInfo info(folder);
    return !folder.isEmpty() && info.isDir() && info.isWritable();
  };
  const QString mine = readLocked(own, QString()).toString();
  if (writable(mine)) return mine;
  const QString theirs = readLocked(other, QString()).toString();
  if (writable(theirs)) return theirs;
  const QString start = startFolder();
  // Reached when neither stored folder is writable. The start folder is taken if it is writable or
  // if the own folder no longer exists. Otherwise the own folder is returned although it is
  // read-only, as nothing better is known.
  if (writable(start) || !QFileInfo(mine).isDir()) return start;
  return mine;
}

QString WorkspaceSettings::lastVideoExportDir() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The photo folder is the second choice here, and lastPhotoExportDir passes the same keys the
  // other way round. Someone who has exported just one kind is thus offered that folder for the
  // other.
  return exportFolderLocked("preference/last_video_export_dir", "preference/last_photo_export_dir");
}

QString WorkspaceSettings::lastPhotoExportDir() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return exportFolderLocked("preference/last_photo_export_dir", "preference/last_video_export_dir");
}

QString WorkspaceSettings::lastFolder(FolderPurpose purpose) const {
  // The accessors called here lock mutex_ themselves, so this method must not hold it.
  switch (purpose) {
    case FolderPurpose::VideoExport:
      return lastVideoExportDir();
    case FolderPurpose::PhotoExport:
      return lastPhotoExportDir();
    // Import leaves the switch and uses the last visited folder, as setLastFolder does when
    // storing.
    case FolderPurpose::Import:
      break;
  }
  return lastVisitDir();
}

void WorkspaceSettings::setLastFolder(FolderPurpose purpose, const QString& folder) {
  switch (purpose) {
    case FolderPurpose::VideoExport:
      return setLastVideoExportDir(folder);
    case FolderPurpose::PhotoExport:
      return setLastPhotoExportDir(folder);
    case FolderPurpose::Import:
      break;
  }
  setLastVisitDir(folder);
}

// Only the entries whose file exists, in stored order; the file keeps them
// all until the list is written again.
QStringList WorkspaceSettings::logoPaths() const {
  std::lock_guard<std::mutex> lock(mutex_);
  const QString stored = readLocked("logo/logo_paths", QString()).toString();
  QStringList existing;
  // With nothing stored the split still yields one empty entry, which the file test drops, so the
  // result is an empty list.
  for (const QString& path : stored.split(";", Qt::KeepEmptyParts, Qt::CaseSensitive)) {
    if (QFileInfo(path).isFile()) existing << path;
  }
  return existing;
}

void WorkspaceSettings::setLogoPaths(const QStringList& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  writeLocked("logo/logo_paths", value.isEmpty() ? QString("") : value.join(";"));
}

// Reading can write: when the stored logo file is gone, the first built-in logo is returned and
// also stored under the key. Later reads then give the built-in one even if the old file comes
// back.
QString WorkspaceSettings::existingLogoOrBuiltIn(const char* key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  QString path = readLocked(key, QString()).toString();
  if (!QFileInfo(path).isFile()) {
    path = firstBuiltInLogo();
    // Calls setValue directly because writeLocked is not const and this method is.
    settings_->setValue(QLatin1String(key), path);
  }
  return path;
}

QString WorkspaceSettings::batchVideoLogoPath() const { return existingLogoOrBuiltIn("logo/batch_video_logo_path"); }

QString WorkspaceSettings::batchImageLogoPath() const { return existingLogoOrBuiltIn("logo/batch_image_logo_path"); }

// Choosing a logo in the logo dock makes it the logo of both batch exports.
void WorkspaceSettings::setSelectLogoPath(const QString& value) {
  // One lock spans the three writes, so another thread cannot read a new selection beside an old
  // batch logo.
  std::lock_guard<std::mutex> lock(mutex_);
  writeLocked("logo/select_logo_path", value);
  writeLocked("logo/batch_video_logo_path", value);
  writeLocked("logo/batch_image_logo_path", value);
}

// ---- the mail password, in the secret store ---------------------------------------

bool WorkspaceSettings::migrateReportPassword(QString* error) {
  // Password operations take secret_mutex_ first and mutex_ inside it. Taking them the other way
  // round anywhere could deadlock.
  std::lock_guard<std::mutex> secrets(secret_mutex_);
  return migrateReportPasswordLocked(error);
}

// The caller holds secret_mutex_ but not mutex_, which is taken here in short scopes. The password
// is stored first and removed from the file second, so a store that refuses it leaves the file's
// copy in place. A file without the key counts as success.
bool WorkspaceSettings::migrateReportPasswordLocked(QString* error) {
  QString plain;
  {
    // Released before the secret store is called, so other threads can use the settings while the
    // store works.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!settings_->contains(QLatin1String(kReportPasswordKey))) return true;
    plain = settings_->value(QLatin1String(kReportPasswordKey)).toString();
  }
  const bool moved = !plain.isEmpty();
  if (moved) {
    const SecretStore::Result stored =
        SecretStore().store(QLatin1String(kReportPasswordKey), plain, QLatin1String(kReportPasswordLabel));
    plain.fill(QChar(0));
    if (!stored.ok) {
      LLOG(WARNING) << "the mail password in " << fileName().toLocal8Bit().constData()
                    << " stays there until the secret store takes it: " << stored.error.toLocal8Bit().constData();
      setError(error, stored.error);
      return false;
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // An empty password skips the store and has its key removed all the same, so it does not
    // overwrite a stored secret.
    settings_->remove(QLatin1String(kReportPasswordKey));
  }
  // Must be outside the scope above, since sync locks mutex_ again. The removal counts as done
  // once it has been written to the file.
  if (!sync()) {
    setError(error, QStringLiteral("the password could not be removed from %1").arg(fileName()));
    return false;
  }
  LLOG(INFO) << "the mail password " << (moved ? "moved from " : "(empty) removed from ")
             << fileName().toLocal8Bit().constData() << (moved ? " to the secret store" : "");
  return true;
}

QString WorkspaceSettings::reportPassword(QString* error) const {
  std::lock_guard<std::mutex> secrets(secret_mutex_);
  QString why;
  // A password still in the file is moved before loading, because the load looks in the secret
  // store alone. The cast is needed as the move changes the settings. If the move fails, nothing
  // is loaded and the reason goes to the caller.
  if (!const_cast<WorkspaceSettings*>(this)->migrateReportPasswordLocked(&why)) {
    setError(error, why);
    return QString();
  }
  SecretStore::Result loaded = SecretStore().load(QLatin1String(kReportPasswordKey));
  if (!loaded.ok) {
    setError(error, loaded.error);
    return QString();
  }
  // Clearing the message lets a caller tell an empty password from a failure, as both return an
  // empty string.
  setError(error, QString());
  return loaded.secret;
}

// The new password goes to the secret store first; if that fails, the file is not touched and the
// error is returned.
bool WorkspaceSettings::setReportPassword(const QString& value, QString* error) {
  std::lock_guard<std::mutex> secrets(secret_mutex_);
  const SecretStore::Result stored =
      SecretStore().store(QLatin1String(kReportPasswordKey), value, QLatin1String(kReportPasswordLabel));
  if (!stored.ok) {
    setError(error, stored.error);
    return false;
  }
  // A password the file still holds is an old one: it goes.
  bool inFile = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    inFile = settings_->contains(QLatin1String(kReportPasswordKey));
    // Leaving the old value would undo this call: the next reportPassword would migrate it and
    // overwrite the new password in the store.
    if (inFile) settings_->remove(QLatin1String(kReportPasswordKey));
  }
  // The file is written just when something was removed. A failure here returns false although the
  // secret store already holds the new password.
  if (inFile && !sync()) {
    setError(error, QStringLiteral("the old password could not be removed from %1").arg(fileName()));
    return false;
  }
  setError(error, QString());
  return true;
}

}  // namespace atelier
