// A loopback HTTP server that takes one request and never answers, for tests
// in which an interrupt, not a timeout, ends a blocked open or read.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace zvtest {

class StalledServer {
 public:
  // `on_request` runs on the server thread once a full request has arrived.
  explicit StalledServer(std::function<void()> on_request) : on_request_(std::move(on_request)) {
    listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    EXPECT_EQ(bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    EXPECT_EQ(listen(listen_fd_, 4), 0);
    socklen_t len = sizeof(addr);
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~StalledServer() {
    shutdown(listen_fd_, SHUT_RDWR);
    const int c = conn_fd_.exchange(-2);
    if (c >= 0) shutdown(c, SHUT_RDWR);
    thread_.join();
    close(listen_fd_);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/clip.mp4"; }
  bool got_request() const { return got_request_; }

 private:
  void Serve() {
    const int c = accept(listen_fd_, nullptr, nullptr);
    if (c < 0) return;
    int expected = -1;
    if (!conn_fd_.compare_exchange_strong(expected, c)) {  // shutting down already
      close(c);
      return;
    }
    std::string request;
    char buf[1024];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = recv(c, buf, sizeof(buf), 0);
      if (n <= 0) break;
      request.append(buf, static_cast<size_t>(n));
    }
    if (request.find("\r\n\r\n") != std::string::npos) {
      got_request_ = true;
      on_request_();
    }
    // Never answer; wait until the client or the test closes the connection.
    while (recv(c, buf, sizeof(buf), 0) > 0) {
    }
    close(c);
  }

  std::function<void()> on_request_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<int> conn_fd_{-1};
  std::atomic<bool> got_request_{false};
  std::thread thread_;
};

}  // namespace zvtest
