#include "mail/tcp_socket.h"

#include <QSslConfiguration>
#include <QSslSocket>

namespace atelier {

QtTcpSocket::QtTcpSocket(const std::string& host, uint16_t port, bool implicitTls, int timeoutMs)
    : socket_(std::make_shared<QSslSocket>()), timeout_ms_(timeoutMs) {
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setProtocol(QSsl::SecureProtocols);
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  socket_->setSslConfiguration(tls);
  socket_->bind(0);
  const QString name = QString::fromStdString(host);
  if (implicitTls) {
    socket_->connectToHostEncrypted(name, port);
    if (!socket_->waitForEncrypted(timeout_ms_)) connect_error_ = errorText();
  } else {
    socket_->connectToHost(name, port);
    if (!socket_->waitForConnected(timeout_ms_)) connect_error_ = errorText();
  }
}

QtTcpSocket::~QtTcpSocket() {
  socket_->close();
  if (socket_->state() != QAbstractSocket::UnconnectedState) socket_->waitForDisconnected(timeout_ms_);
}

std::string QtTcpSocket::errorText() const {
  std::string text = socket_->errorString().toStdString();
  for (const QSslError& e : socket_->sslHandshakeErrors()) text += "; " + e.errorString().toStdString();
  return text;
}

bool QtTcpSocket::write(const std::string& text) {
  if (!isConnected()) return false;
  if (socket_->write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) return false;
  socket_->flush();
  while (socket_->bytesToWrite() > 0) {
    if (!socket_->waitForBytesWritten(timeout_ms_)) return false;
  }
  return true;
}

std::string QtTcpSocket::read() {
  if (socket_->bytesAvailable() == 0 && isConnected()) socket_->waitForReadyRead(timeout_ms_);
  return socket_->readAll().toStdString();
}

bool QtTcpSocket::isConnected() { return socket_->state() == QAbstractSocket::ConnectedState; }

bool QtTcpSocket::startEncryption(std::string& error) {
  if (!isConnected()) {
    error = "not connected";
    return false;
  }
  socket_->startClientEncryption();
  if (socket_->waitForEncrypted(timeout_ms_)) return true;
  error = errorText();
  return false;
}

bool QtTcpSocket::isEncrypted() { return socket_->isEncrypted(); }

}  // namespace atelier
