/*
 * Makes blocking calls out of Qt's socket, over plain TCP or TLS. Connecting, writing, reading and
 * the later switch to TLS hand their Qt wait to waitFor, which bounds it by time and by the shared
 * cancel flag. The constructor already connects, and leaves the reason of a failure in
 * connect_error_. On a connection that is up, a wait runs in short steps, so a cancel from another
 * thread ends it soon.
 */
#include "mail/tcp_socket.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <algorithm>

namespace atelier {
namespace {

// The longest single wait: a cancel is seen within it.
constexpr int kStepMs = 50;

}  // namespace

QtTcpSocket::QtTcpSocket(const std::string& host, uint16_t port, bool implicitTls, int timeoutMs,
                         std::shared_ptr<const std::atomic<bool>> cancel)
    : socket_(std::make_shared<QSslSocket>()), timeout_ms_(timeoutMs), canceled_(std::move(cancel)) {
  // Set before connecting, since an implicit TLS handshake starts with the connection;
  // startEncryption later uses the same settings. VerifyPeer fails the handshake when the server's
  // certificate does not validate.
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setProtocol(QSsl::SecureProtocols);
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  socket_->setSslConfiguration(tls);
  socket_->bind(0);
  const QString name = QString::fromStdString(host);
  bool made = false;
  if (implicitTls) {
    socket_->connectToHostEncrypted(name, port);
    made = waitFor([this](int ms) { return socket_->waitForEncrypted(ms); }, true);
  } else {
    socket_->connectToHost(name, port);
    made = waitFor([this](int ms) { return socket_->waitForConnected(ms); }, true);
  }
  if (!made) connect_error_ = canceled() ? std::string("canceled") : errorText();
}

QtTcpSocket::~QtTcpSocket() {
  socket_->close();
  if (socket_->state() != QAbstractSocket::UnconnectedState)
    waitFor([this](int ms) { return socket_->waitForDisconnected(ms); });
}

template <class Step>
bool QtTcpSocket::waitFor(const Step& step, bool connecting) {
  using Clock = std::chrono::steady_clock;
  // The earlier limit wins: deadline_ spans the calls, while timeout_ms_ starts afresh with each
  // one.
  const Clock::time_point end = std::min(deadline_, Clock::now() + std::chrono::milliseconds(timeout_ms_));
  for (;;) {
    if (canceled()) return false;
    // Rounded up, so that a last fraction of a millisecond still counts as 1 and not as no time
    // left. With 120 ms left the steps are 50, 50 and 20.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return false;
    // Qt drops a connection still being made when its wait times out: that
    // wait is one step, of all the time there is.
    if (step(static_cast<int>(connecting ? left : std::min<long long>(left, kStepMs)))) return true;
    if (connecting) return false;
    // A step that ended for another reason than its time: the connection
    // was refused, dropped or failed its handshake.
    if (socket_->state() != QAbstractSocket::ConnectedState) return false;
    // Both values mean that only the step's time ran out, so the loop goes on; any other error
    // ends the wait.
    const QAbstractSocket::SocketError error = socket_->error();
    if (error != QAbstractSocket::UnknownSocketError && error != QAbstractSocket::SocketTimeoutError) return false;
  }
}

std::string QtTcpSocket::errorText() const {
  std::string text = socket_->errorString().toStdString();
  for (const QSslError& e : socket_->sslHandshakeErrors()) text += "; " + e.errorString().toStdString();
  return text;
}

bool QtTcpSocket::write(const std::string& text) {
  if (!isConnected() || canceled()) return false;
  if (socket_->write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) return false;
  socket_->flush();
  // Each round may send just a part and has its own timeout, so a long text can take longer than
  // timeout_ms_ while bytes keep moving; deadline_ still caps the whole.
  while (socket_->bytesToWrite() > 0) {
    if (!waitFor([this](int ms) { return socket_->waitForBytesWritten(ms); })) return false;
  }
  return true;
}

// Bytes already buffered come back at once, even after a disconnect. An empty result means a
// timeout, a cancel or a lost connection; isConnected tells the last apart.
std::string QtTcpSocket::read() {
  if (socket_->bytesAvailable() == 0 && isConnected())
    waitFor([this](int ms) { return socket_->waitForReadyRead(ms); });
  return socket_->readAll().toStdString();
}

bool QtTcpSocket::isConnected() { return socket_->state() == QAbstractSocket::ConnectedState; }

bool QtTcpSocket::startEncryption(std::string& error) {
  if (!isConnected()) {
    error = "not connected";
    return false;
  }
  socket_->startClientEncryption();
  if (waitFor([this](int ms) { return socket_->waitForEncrypted(ms); })) return true;
  error = canceled() ? std::string("canceled") : errorText();
  return false;
}

bool QtTcpSocket::isEncrypted() { return socket_->isEncrypted(); }

}  // namespace atelier
