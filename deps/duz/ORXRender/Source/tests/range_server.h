// A loopback HTTP server for the tests, started by the test: it serves one
// file with byte ranges at /clip.corv; at /stall.corv the bytes before the
// stall offset (StallFrom) are served and a request that reaches it gets no
// more until Release(), whether the client reads on or asks again from
// further on; at /short.corv the body breaks off halfway.
#pragma once

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "llog_testing/wait_limit.h"

namespace orxrender_test {

class RangeServer {
 public:
  explicit RangeServer(std::vector<uint8_t> body) : body_(body.begin(), body.end()) {
    server_.Get("/clip.corv", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(body_, "application/octet-stream");
    });
    // Every request gets its headers and the bytes before the stall offset;
    // from there on no body until Release().
    server_.Get("/stall.corv", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(body_.size(), "application/octet-stream",
                               [this](size_t offset, size_t length, httplib::DataSink& sink) {
                                 const size_t stall = stallFrom_.load();
                                 if (offset < stall) {
                                   sink.write(body_.data() + offset, std::min(length, stall - offset));
                                   return true;
                                 }
                                 std::unique_lock<std::mutex> lock(mutex_);
                                 stalled_ = true;
                                 cond_.notify_all();
                                 cond_.wait(lock, [this] { return released_; });
                                 return false;  // ends the answer there
                               });
    });
    // The headers promise the whole file; the body breaks off after half.
    server_.Get("/short.corv", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(body_.size(), "application/octet-stream",
                               [this](size_t offset, size_t, httplib::DataSink& sink) {
                                 const size_t half = body_.size() / 2;
                                 if (offset >= half) return false;
                                 sink.write(body_.data() + offset, half - offset);
                                 return true;
                               });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~RangeServer() {
    Release();
    // A stop before the listening loop has started would be lost.
    while (!server_.is_running()) std::this_thread::yield();
    server_.stop();
    thread_.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // Where /stall.corv stops sending (the whole file until this is called).
  void StallFrom(size_t offset) { stallFrom_ = offset; }

  // Waits until a client is held at /stall.corv; false when none comes
  // within half a minute.
  bool WaitUntilStalled() {
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, std::chrono::milliseconds(llog_testing::WaitLimitMs(1000 * 30)), [this] { return stalled_; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    cond_.notify_all();
  }

 private:
  std::string body_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cond_;
  std::atomic<size_t> stallFrom_{SIZE_MAX};
  bool stalled_ = false;
  bool released_ = false;
};

}  // namespace orxrender_test
