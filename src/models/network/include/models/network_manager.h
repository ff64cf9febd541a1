// atelier::NetworkManager: the program's one network object. It owns the one
// QNetworkAccessManager, which lives on the GUI thread, and re-emits every
// finished reply to all users through requestFinished; each user picks its
// own replies by the request's originating object.
//
// Every request is HTTPS with the TLS library's default protocols and peer
// verification on: the certificate must chain to a trusted root of the
// default QSslConfiguration and match the host. No certificate error is
// ignored.
//
// A reply is read into memory only up to kMaxReplyBytes: a longer one (by
// its Content-Length or by what arrives) is aborted with an E line
// ("Reply refused: ") and counts as failed (replyError: UnknownContentError).
//
// The service host is the build setting ATELIER_SERVICE_HOST or, when set,
// the environment variable of that name ("host" or "host:port"); with none,
// nothing is sent.
#pragma once

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

namespace atelier {

class NetworkManager : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kUpdatePath = "/app/v1/common/upgrade/atelierx_win";
  static constexpr const char* kCollectPath = "/data_collection/v1/collect";
  // The longest reply body read (1 MiB).
  static constexpr qint64 kMaxReplyBytes = 1 << 20;
  // How much of a reply body the log keeps.
  static constexpr int kLoggedReplyBytes = 256;

  // The one object, made on first use from any thread; it lives on the GUI
  // thread and goes when the application object does.
  static NetworkManager* instance();

  // "https://host[:port]", or an empty URL when no host is configured.
  static QUrl serviceUrl();
  // A host[:port] setting of the build (`built`), unless the environment
  // variable `variable` is set, which then holds. Trimmed; may be empty.
  static QString configuredHost(const char* variable, const char* built);
  // "https://" and that host, empty when none or when it makes no address.
  static QUrl httpsHostUrl(const QString& host);
  static bool isConfigured() { return !serviceUrl().isEmpty(); }

  // GET of the update endpoint for origin; false (and nothing sent) when no
  // host is configured. Any thread.
  bool checkUpdate(QObject* origin);
  // POST of the JSON text (UTF-8) to the data-collection endpoint for origin;
  // false when no host is configured. Any thread: the request is handed to
  // the manager's thread.
  bool postData(const QString& json, QObject* origin);
  // The TLS settings and the JSON content type, on a request made elsewhere.
  void prepareJsonRequest(QNetworkRequest& request) const;

  // Requests still without an answer after this long are aborted and count
  // as timed out (30 s unless changed).
  void setTimeoutMs(int ms) { timeout_ms_ = ms; }
  int timeoutMs() const { return timeout_ms_; }
  // The reply's error, with TimeoutError for a reply aborted by the time
  // limit (Qt reports such an abort as OperationCanceledError),
  // UnknownContentError for a reply refused as too long, and
  // InsecureRedirectError for a redirect refused (only https on the
  // service's own host and port is followed) or left unfollowed: a redirect's
  // own body is never the answer.
  static QNetworkReply::NetworkError replyError(const QNetworkReply* reply);
  // The reply's error text: the refusal's own for a reply too long.
  static QString replyErrorString(const QNetworkReply* reply);
  // The body as the log keeps it: its first kLoggedReplyBytes, and when
  // longer, " ... (N bytes)".
  static QByteArray loggedBody(const QByteArray& body);
  // Holds a reply made elsewhere to kMaxReplyBytes: a longer one (by its
  // Content-Length or by what arrives) is aborted with the E line above.
  // On the reply's thread, right after the request is made.
  static void boundReply(QNetworkReply* reply);
  // Whether the reply was refused as longer than kMaxReplyBytes.
  static bool refusedAsTooLong(const QNetworkReply* reply);
  // Aborts every request of origin still in flight (a closing window's); its
  // replies finish as canceled. On the manager's thread.
  void abortRequestsOf(QObject* origin);

 signals:
  void requestFinished(QNetworkReply* reply);

 private:
  NetworkManager();
  ~NetworkManager() override;
  static void destroy();
  // On the manager's thread.
  void send(const QString& path, QObject* origin, bool post, const QByteArray& body);

  QNetworkAccessManager* manager_;
  int timeout_ms_ = 30000;
};

}  // namespace atelier
