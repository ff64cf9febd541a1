// The pieces of the update check that do not need the main window: reading
// a finished reply (its failure message, or what its JSON body offers), the
// release note for the interface language, whether the offered version is
// newer than the program's, and the download address, opened only when it is
// a web address. The
// window's OnReplyFinished and OnHasUpdate use them; the texts are
// translatable in the window's class context ("CorvanaAtelier").
#pragma once

#include <QJsonObject>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace atelier::update_check {

// What a finished reply of the update endpoint says.
struct ReplyOutcome {
  enum Kind {
    kFailed,     // a network or HTTP error: error and message
    kEmpty,      // an empty body: nothing to do
    kNotJson,    // message is the parser's text
    kNotObject,  // a JSON document that is not an object
    kNoVersion,  // an object without data.appVersion.version
    kVersion,    // version, releaseNote, downloadUrl and newer
  };
  Kind kind = kEmpty;
  QNetworkReply::NetworkError error = QNetworkReply::NoError;
  QString message;
  QString version;
  QString releaseNote;
  QString downloadUrl;
  // The offered version's code is greater than the program's (3.5.1).
  bool newer = false;
};

// Version codes through Helpers::parseVersion ("3.6" reads as 3.6.0).
bool isNewerThanThisVersion(const QString& version);

// Reads the reply (its error through NetworkManager::replyError) and logs
// as the check does: "Network request failed, code: " (E), "Received from
// server: " (I, the body's first bytes), "Version from server refused: " (E,
// a version out of Helpers::isVersionInRange: the outcome is kFailed),
// "Failed to parse server response: " (E), "invalid json
// format from server!" (W). The language is the setting "preference/lang".
ReplyOutcome readReply(QNetworkReply* reply, const QString& language);
// The body part of readReply.
ReplyOutcome parseBody(const QByteArray& body, const QString& language);

// The box text of a failed check: the connection message for a refused
// connection or an unknown host, the timeout message, the unknown-error
// message, and the reply's own error string for anything else.
QString errorMessage(QNetworkReply::NetworkError error, const QString& errorString);
// The message of a check from the Help menu in a build without a service
// host.
QString notConfiguredMessage();
// descriptions.zh_cn.html_note of the reply's appVersion when the language
// setting starts with "zh", else descriptions.en_us.html_note; empty when
// missing.
QString releaseNote(const QJsonObject& appVersion, const QString& language);
// Shows what the outcome means, as the window's OnHasUpdate does: a newer
// version opens the update dialog (also for the start-up check) and, when
// the user takes the download, the address; a failure (the critical box
// with its message) and no update (the information box "No updates
// available right now!") are shown only for a check the user started.
void present(QWidget* window, const ReplyOutcome& outcome, bool manualCheck);
// Opens the address with the desktop's handler when its scheme is https or
// http; anything else (file:, a bare path) is logged at W and not opened.
bool openDownloadUrl(const QString& address);

}  // namespace atelier::update_check

namespace atelier {

// The update check of a main window: the window's OnCheckUpdates and
// OnReplyFinished, for the window to call from its start-up timer and its
// Help menu. Requests carry the window as their origin; replies of other
// origins (the platform-information post) are ignored, and the connection to
// the network object is made once, so each reply is handled once.
class UpdateChecker : public QObject {
  Q_OBJECT

 public:
  explicit UpdateChecker(QWidget* window);

  // Starts one check; a manual check (the Help menu) sets the manual flag,
  // which stays set. Without a service host a manual check says so.
  void OnCheckUpdates(bool manualCheck);
  bool manualCheck() const { return manual_; }
  // The close path: a check still in flight is aborted, and no reply is
  // shown from here on.
  void endChecks();

  // How long after a window's construction its start-up check runs (5000 ms;
  // tests shorten it). Read when the window is constructed.
  static int startupDelayMs();
  static void setStartupDelayMs(int ms);

 private slots:
  void OnReplyFinished(QNetworkReply* reply);

 private:
  QPointer<QWidget> window_;
  bool manual_ = false;
  bool connected_ = false;
  bool ended_ = false;
};

}  // namespace atelier
