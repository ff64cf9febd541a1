// The problem-report mail's connection to its server. TcpSocket is the byte
// stream the SMTP session speaks over; QtTcpSocket is it over a QSslSocket,
// plain at first (STARTTLS then turns on encryption) or encrypted from the
// start (implicit TLS, SMTPS). The server's certificate chain and host name
// are checked whenever encryption is on. Every wait is bounded (30 s unless
// the constructor says otherwise). A socket is created, used and destroyed
// on one thread (not the GUI thread: its waits block).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class QSslSocket;

namespace atelier {

class TcpSocket {
 public:
  virtual ~TcpSocket() = default;
  // Sends the text; true when all of it was written within the time-out.
  virtual bool write(const std::string& text) = 0;
  // What the peer has sent, after waiting for more up to the time-out; empty
  // when nothing came. One call may hold several replies or part of one.
  virtual std::string read() = 0;
  virtual bool isConnected() = 0;
  // Starts TLS on the open connection and waits for the handshake; false,
  // with the reason in `error`, when it fails (a certificate that does not
  // check out among the causes).
  virtual bool startEncryption(std::string& error) = 0;
  virtual bool isEncrypted() = 0;
  // No wait runs past this moment (a whole dialogue's time limit); the
  // default socket ignores it.
  virtual void setDeadline(std::chrono::steady_clock::time_point /*deadline*/) {}
};

class QtTcpSocket : public TcpSocket {
 public:
  static constexpr int kTimeoutMs = 30000;

  // Connects (and with implicitTls encrypts) before it returns, or gives up
  // after the time-out; a failed connection shows as failed writes and
  // empty reads, and in connectError().
  // Once `canceled` is set (from any thread) every wait on the connection
  // ends within 50 ms; the connection's own wait (the constructor's) is
  // bounded by the time-out.
  QtTcpSocket(const std::string& host, uint16_t port, bool implicitTls = false, int timeoutMs = kTimeoutMs,
              std::shared_ptr<const std::atomic<bool>> canceled = nullptr);
  ~QtTcpSocket() override;

  bool write(const std::string& text) override;
  std::string read() override;
  bool isConnected() override;
  bool startEncryption(std::string& error) override;
  bool isEncrypted() override;
  void setDeadline(std::chrono::steady_clock::time_point deadline) override { deadline_ = deadline; }
  // Why the connection failed; empty when it stands.
  const std::string& connectError() const { return connect_error_; }

 private:
  std::string errorText() const;
  // Waits in short steps (so that a cancel is seen) until step(ms) says
  // done, the time-out or the deadline passes, the connection drops or the
  // cancel is set; whether step said done. While connecting, one step.
  template <class Step>
  bool waitFor(const Step& step, bool connecting = false);
  bool canceled() const { return canceled_ && canceled_->load(); }

  std::shared_ptr<QSslSocket> socket_;
  int timeout_ms_;
  std::shared_ptr<const std::atomic<bool>> canceled_;
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
  std::string connect_error_;
};

}  // namespace atelier
