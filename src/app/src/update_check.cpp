// The window-free pieces of the update check.
#include "app/update_check.h"

#include <atomic>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QUrl>

#include "llog/llog.h"
#include "models/network_manager.h"
#include "models/workspace_settings.h"
#include "utilities/app_version.h"
#include "utilities/helpers.h"
#include "widgets/custom_message_box.h"
#include "widgets/update_dialog.h"

namespace atelier::update_check {
namespace {

QString tr(const char* text) { return QCoreApplication::translate("CorvanaAtelier", text); }

}  // namespace

QString errorMessage(QNetworkReply::NetworkError error, const QString& errorString) {
  switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
      return tr("Can't connect to server, please check network configuration.");
    case QNetworkReply::TimeoutError:
      return tr("Connection timeout, please check your network configuration.");
    case QNetworkReply::UnknownNetworkError:
      return tr("Unknown network error, please try again in later.");
    case QNetworkReply::InsecureRedirectError:
      return tr("The server sent the request elsewhere, please try again in later.");
    default:
      return errorString;
  }
}

ReplyOutcome readReply(QNetworkReply* reply, const QString& language) {
  const QNetworkReply::NetworkError error = NetworkManager::replyError(reply);
  if (error != QNetworkReply::NoError) {
    const QString text = NetworkManager::replyErrorString(reply);
    LLOG(ERROR) << "Network request failed, code: " << static_cast<int>(error)
                << " message: " << text.toLocal8Bit().constData();
    ReplyOutcome failed;
    failed.kind = ReplyOutcome::kFailed;
    failed.error = error;
    failed.message = errorMessage(error, text);
    return failed;
  }
  return parseBody(reply->readAll(), language);
}

ReplyOutcome parseBody(const QByteArray& body, const QString& language) {
  ReplyOutcome outcome;
  if (body.isEmpty()) return outcome;
  LLOG(INFO) << "Received from server: " << NetworkManager::loggedBody(body).constData();
  QJsonParseError parsed;
  const QJsonDocument document = QJsonDocument::fromJson(body, &parsed);
  if (parsed.error != QJsonParseError::NoError) {
    LLOG(ERROR) << "Failed to parse server response: " << parsed.errorString().toLocal8Bit().constData();
    outcome.kind = ReplyOutcome::kNotJson;
    outcome.message = parsed.errorString();
    return outcome;
  }
  if (!document.isObject()) {
    LLOG(WARNING) << "invalid json format from server!";
    outcome.kind = ReplyOutcome::kNotObject;
    return outcome;
  }
  const QJsonObject appVersion = document.object().value("data").toObject().value("appVersion").toObject();
  if (!appVersion.contains("version")) {
    outcome.kind = ReplyOutcome::kNoVersion;
    return outcome;
  }
  const QString version = appVersion.value("version").toString();
  if (!util::Helpers::isVersionInRange(version)) {
    LLOG(ERROR) << "Version from server refused: "
                << NetworkManager::loggedBody(version.toUtf8()).constData();
    outcome.kind = ReplyOutcome::kFailed;
    outcome.error = QNetworkReply::UnknownContentError;
    outcome.message = tr("The update server sent a version this program cannot read.");
    return outcome;
  }
  outcome.kind = ReplyOutcome::kVersion;
  outcome.version = version;
  outcome.releaseNote = releaseNote(appVersion, language);
  outcome.downloadUrl = appVersion.value("download_url").toString();
  outcome.newer = isNewerThanThisVersion(outcome.version);
  return outcome;
}

bool isNewerThanThisVersion(const QString& version) {
  return util::Helpers::parseVersion(version) > util::Helpers::parseVersion(kApplicationVersion);
}

QString notConfiguredMessage() { return tr("The update service is not configured in this build."); }

QString releaseNote(const QJsonObject& appVersion, const QString& language) {
  const QJsonObject descriptions = appVersion.value("descriptions").toObject();
  const char* key = language.startsWith("zh") ? "zh_cn" : "en_us";
  return descriptions.value(key).toObject().value("html_note").toString();
}

void present(QWidget* window, const ReplyOutcome& outcome, bool manualCheck) {
  const QString title = QCoreApplication::applicationName();
  switch (outcome.kind) {
    case ReplyOutcome::kFailed:
    case ReplyOutcome::kNotJson:
      if (manualCheck) CustomMessageBox::critical(window, title, outcome.message, QMessageBox::Ok);
      return;
    case ReplyOutcome::kVersion:
      if (outcome.newer) {
        UpdateDialog dialog(outcome.version, outcome.releaseNote, window);
        if (dialog.exec() == QDialog::Accepted) openDownloadUrl(outcome.downloadUrl);
      } else if (manualCheck) {
        CustomMessageBox::information(window, title, tr("No updates available right now!"), QMessageBox::Ok);
      }
      return;
    case ReplyOutcome::kEmpty:
    case ReplyOutcome::kNotObject:
    case ReplyOutcome::kNoVersion:
      return;
  }
}

bool openDownloadUrl(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != "https" && scheme != "http") || url.host().isEmpty()) {
    LLOG(WARNING) << "Download address not opened (not a web address): " << address.toLocal8Bit().constData();
    return false;
  }
  return QDesktopServices::openUrl(url);
}

}  // namespace atelier::update_check

namespace atelier {

UpdateChecker::UpdateChecker(QWidget* window) : QObject(window), window_(window) {}

namespace {
std::atomic<int> g_startupDelayMs{5000};
}  // namespace

int UpdateChecker::startupDelayMs() { return g_startupDelayMs.load(); }

void UpdateChecker::setStartupDelayMs(int ms) { g_startupDelayMs.store(ms); }

void UpdateChecker::OnCheckUpdates(bool manualCheck) {
  if (ended_) return;
  manual_ = manual_ || manualCheck;
  NetworkManager* network = NetworkManager::instance();
  if (!connected_) {
    connect(network, &NetworkManager::requestFinished, this, &UpdateChecker::OnReplyFinished);
    connected_ = true;
  }
  if (!network->checkUpdate(window_) && manualCheck)
    CustomMessageBox::information(window_, QCoreApplication::applicationName(),
                                  update_check::notConfiguredMessage(), QMessageBox::Ok);
}

void UpdateChecker::OnReplyFinished(QNetworkReply* reply) {
  if (reply == nullptr || window_ == nullptr || reply->request().originatingObject() != window_) return;
  // Released once handled, whatever the dialog's nested loop does meanwhile.
  reply->deleteLater();
  const update_check::ReplyOutcome outcome =
      update_check::readReply(reply, WorkspaceSettings::instance().language());
  if (!ended_) update_check::present(window_, outcome, manual_);
}

void UpdateChecker::endChecks() {
  ended_ = true;
  if (window_ != nullptr) NetworkManager::instance()->abortRequestsOf(window_);
}

}  // namespace atelier
