// The program's one network object.
#include "models/network_manager.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThread>
#include <QTimer>
#include <mutex>

#include "llog/llog.h"

#ifndef ATELIER_SERVICE_HOST
#define ATELIER_SERVICE_HOST ""
#endif

namespace atelier {
namespace {

NetworkManager* g_instance = nullptr;
std::once_flag g_once;
constexpr const char* kTimedOut = "atelier_timed_out";
constexpr const char* kTooLong = "atelier_too_long";

bool isTooLong(const QNetworkReply* reply) {
  return reply->property(kTooLong).toBool() ||
         (reply->isFinished() && reply->bytesAvailable() > NetworkManager::kMaxReplyBytes);
}

// Ends a reply whose body would be longer than the bound.
void refuseLongReply(QNetworkReply* reply, qint64 bytes) {
  if (reply->isFinished() || reply->property(kTooLong).toBool()) return;
  reply->setProperty(kTooLong, true);
  LLOG(ERROR) << "Reply refused: " << bytes << " bytes or more from "
              << reply->url().path().toLocal8Bit().constData() << ", more than " << NetworkManager::kMaxReplyBytes;
  reply->abort();
}

constexpr const char* kRedirectRefused = "atelier_redirect_refused";
constexpr int kMaxRedirects = 5;

// A redirect stays on the service: https, the same host and port.
bool staysOnService(const QUrl& target, const QUrl& service) {
  return target.scheme() == "https" && !service.isEmpty() &&
         target.host().compare(service.host(), Qt::CaseInsensitive) == 0 && target.port(443) == service.port(443);
}

}  // namespace

NetworkManager::NetworkManager() : manager_(new QNetworkAccessManager) {
  connect(manager_, &QNetworkAccessManager::finished, this, &NetworkManager::requestFinished);
}

NetworkManager::~NetworkManager() { delete manager_; }

void NetworkManager::destroy() {
  delete g_instance;
  g_instance = nullptr;
}

NetworkManager* NetworkManager::instance() {
  std::call_once(g_once, [] {
    auto* made = new NetworkManager;
    // A manager serves only its own thread: the GUI thread's, whoever asks
    // first.
    QThread* gui = QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr;
    if (gui != nullptr && gui != QThread::currentThread()) {
      made->manager_->moveToThread(gui);
      made->moveToThread(gui);
    }
    g_instance = made;
    qAddPostRoutine(&NetworkManager::destroy);
  });
  return g_instance;
}

QString NetworkManager::configuredHost(const char* variable, const char* built) {
  if (qEnvironmentVariableIsSet(variable)) return qEnvironmentVariable(variable).trimmed();
  return QString::fromUtf8(built).trimmed();
}

QUrl NetworkManager::httpsHostUrl(const QString& host) {
  if (host.isEmpty()) return {};
  const QUrl url("https://" + host);
  return url.isValid() && !url.host().isEmpty() ? url : QUrl();
}

QUrl NetworkManager::serviceUrl() {
  return httpsHostUrl(configuredHost("ATELIER_SERVICE_HOST", ATELIER_SERVICE_HOST));
}

void NetworkManager::prepareJsonRequest(QNetworkRequest& request) const {
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setProtocol(QSsl::SecureProtocols);
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  request.setSslConfiguration(tls);
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
}

bool NetworkManager::checkUpdate(QObject* origin) {
  if (!isConfigured()) return false;
  QPointer<QObject> from(origin);
  QMetaObject::invokeMethod(this, [this, from, origin] { send(kUpdatePath, from ? origin : nullptr, false, {}); },
                            QThread::currentThread() == thread() ? Qt::DirectConnection : Qt::QueuedConnection);
  return true;
}

bool NetworkManager::postData(const QString& json, QObject* origin) {
  if (!isConfigured()) return false;
  const QByteArray body = json.toUtf8();
  QPointer<QObject> from(origin);
  QMetaObject::invokeMethod(this, [this, from, origin, body] { send(kCollectPath, from ? origin : nullptr, true, body); },
                            QThread::currentThread() == thread() ? Qt::DirectConnection : Qt::QueuedConnection);
  return true;
}

void NetworkManager::send(const QString& path, QObject* origin, bool post, const QByteArray& body) {
  QUrl url = serviceUrl();
  if (url.isEmpty()) return;
  url.setPath(path);
  QNetworkRequest request(url);
  prepareJsonRequest(request);
  request.setOriginatingObject(origin);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
  request.setMaximumRedirectsAllowed(kMaxRedirects);
  QNetworkReply* reply = nullptr;
  if (post) {
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    reply = manager_->post(request, body);
  } else {
    reply = manager_->get(request);
  }
  boundReply(reply);
  // The time limit: an abort finishes the reply, which then counts as timed
  // out.
  auto* limit = new QTimer(reply);
  limit->setSingleShot(true);
  connect(limit, &QTimer::timeout, reply, [reply] {
    if (reply->isFinished()) return;
    reply->setProperty(kTimedOut, true);
    reply->abort();
  });
  connect(reply, &QNetworkReply::finished, limit, &QTimer::stop);
  limit->start(timeout_ms_);
  const QUrl service = serviceUrl();
  connect(reply, &QNetworkReply::redirected, reply, [reply, service](const QUrl& target) {
    if (staysOnService(target, service)) {
      emit reply->redirectAllowed();
      return;
    }
    reply->setProperty(kRedirectRefused, true);
    reply->abort();
  });
}

void NetworkManager::boundReply(QNetworkReply* reply) {
  // The bound on the body: a longer reply is ended as soon as its length or
  // its bytes say so. (No read buffer limit: with one, Qt's HTTP thread keeps
  // taking the body into a buffer of its own.)
  connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] {
    bool known = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && length > kMaxReplyBytes) refuseLongReply(reply, length);
  });
  // readyRead comes with every piece (the progress signal is rate-limited).
  connect(reply, &QNetworkReply::readyRead, reply, [reply] {
    if (reply->bytesAvailable() > kMaxReplyBytes) refuseLongReply(reply, reply->bytesAvailable());
  });
}

bool NetworkManager::refusedAsTooLong(const QNetworkReply* reply) { return reply != nullptr && isTooLong(reply); }

QNetworkReply::NetworkError NetworkManager::replyError(const QNetworkReply* reply) {
  if (reply == nullptr) return QNetworkReply::UnknownNetworkError;
  if (reply->property(kTimedOut).toBool()) return QNetworkReply::TimeoutError;
  if (isTooLong(reply)) return QNetworkReply::UnknownContentError;
  if (reply->property(kRedirectRefused).toBool()) return QNetworkReply::InsecureRedirectError;
  if (reply->error() != QNetworkReply::NoError) return reply->error();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status >= 300 && status < 400) return QNetworkReply::InsecureRedirectError;
  return QNetworkReply::NoError;
}

QString NetworkManager::replyErrorString(const QNetworkReply* reply) {
  if (reply == nullptr) return {};
  if (isTooLong(reply))
    return QStringLiteral("The server's reply is longer than %1 bytes.").arg(kMaxReplyBytes);
  return reply->errorString();
}

QByteArray NetworkManager::loggedBody(const QByteArray& body) {
  if (body.size() <= kLoggedReplyBytes) return body;
  return body.left(kLoggedReplyBytes) + " ... (" + QByteArray::number(body.size()) + " bytes)";
}

void NetworkManager::abortRequestsOf(QObject* origin) {
  if (origin == nullptr) return;
  for (QNetworkReply* reply : manager_->findChildren<QNetworkReply*>(QString(), Qt::FindDirectChildrenOnly))
    if (!reply->isFinished() && reply->request().originatingObject() == origin) reply->abort();
}

}  // namespace atelier
