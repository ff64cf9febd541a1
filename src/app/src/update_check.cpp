// The window-free pieces of the update check.
#include "app/update_check.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

#include "llog/llog.h"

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
    default:
      return errorString;
  }
}

QString notConfiguredMessage() { return tr("The update service is not configured in this build."); }

QString releaseNote(const QJsonObject& appVersion, const QString& language) {
  const QJsonObject descriptions = appVersion.value("descriptions").toObject();
  const char* key = language.startsWith("zh") ? "zh_cn" : "en_us";
  return descriptions.value(key).toObject().value("html_note").toString();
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
