// A hostile mail server on 127.0.0.1 for the problem report's bounds: on
// its one connection it either floods a reply line without its end, or
// sends a greeting one byte at a time, each after a pause. It stops when the
// client goes or after a bounded amount (bytes or time), and its thread is
// joined with the object.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace atelier::mail_testing {

class HostileSmtpServer {
 public:
  enum class Mode { kFlood, kDribble };
  // kFlood: "220 " and then up to floodBytes of 'x'. kDribble: "220 ready"
  // and its line end, byte by byte, pauseMs apart, for at most dribbleMs.
  HostileSmtpServer(Mode mode, size_t floodBytes = 64u << 20, int pauseMs = 100, int dribbleMs = 30000)
      : mode_(mode), flood_bytes_(floodBytes), pause_ms_(pauseMs), dribble_ms_(dribbleMs) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 1) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~HostileSmtpServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
  }
  int port() const { return port_; }
  // Bytes written to the client so far.
  size_t sent() const { return sent_.load(); }

 private:
  void serve() {
    pollfd waiting{listener_, POLLIN, 0};
    while (!stop_ && ::poll(&waiting, 1, 50) == 0) {
    }
    if (stop_) return;
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    const auto write = [&](const char* bytes, size_t n) {
      const ssize_t done = ::send(client, bytes, n, MSG_NOSIGNAL);
      if (done > 0) sent_ += static_cast<size_t>(done);
      return done == static_cast<ssize_t>(n);
    };
    if (mode_ == Mode::kFlood) {
      const std::string chunk(64 * 1024, 'x');
      bool open = write("220 ", 4);
      while (open && !stop_ && sent_ < flood_bytes_) open = write(chunk.data(), chunk.size());
    } else {
      const std::string greeting = "220 ready\r\n";
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(dribble_ms_);
      for (size_t i = 0; !stop_ && std::chrono::steady_clock::now() < end; i = (i + 1) % greeting.size()) {
        if (!write(&greeting[i], 1)) break;
        // The pause, cut short when the client hangs up.
        pollfd gone{client, POLLRDHUP, 0};
        if (::poll(&gone, 1, pause_ms_) > 0) break;
      }
    }
    ::shutdown(client, SHUT_RDWR);
    ::close(client);
  }

  Mode mode_;
  size_t flood_bytes_;
  int pause_ms_;
  int dribble_ms_;
  int listener_ = -1;
  int port_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> sent_{0};
  std::thread thread_;
};

}  // namespace atelier::mail_testing
