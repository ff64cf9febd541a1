// The pieces of the update check that do not need the main window: the
// messages of a failed check, the release note for the interface language,
// and the download address, opened only when it is a web address. The
// window's OnReplyFinished and OnHasUpdate use them; the texts are
// translatable in the window's class context ("CorvanaAtelier").
#pragma once

#include <QJsonObject>
#include <QNetworkReply>
#include <QString>

namespace atelier::update_check {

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
// Opens the address with the desktop's handler when its scheme is https or
// http; anything else (file:, a bare path) is logged at W and not opened.
bool openDownloadUrl(const QString& address);

}  // namespace atelier::update_check
