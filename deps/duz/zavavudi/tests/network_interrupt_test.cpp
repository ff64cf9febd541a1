// A loopback HTTP server that takes the request and never answers: the
// interrupt, not a timeout, ends the blocked open or read.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "av_toolbox/av_io_source.h"
#include "av_toolbox/ffmpeg_util.h"
#include "av_toolbox/media_asset.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

namespace {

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

class NetworkInterrupt : public testing::Test {
 protected:
  static void SetUpTestSuite() { cor::InitFFmpeg(); }
};

TEST_F(NetworkInterrupt, CancelEndsAStalledLoad) {
  for (bool buffered : {false, true}) {
    SCOPED_TRACE(buffered ? "buffered" : "direct");
    // The asset outlives the server thread that cancels it.
    std::optional<cor::MediaAsset> holder;
    StalledServer server([&] { holder->CancelLoading(); });
    holder.emplace(server.Url());
    cor::MediaAsset& asset = *holder;
    if (buffered) asset.SetReadBufferOptions(256 * 1024, 16 * 1024, nullptr);
    auto err = asset.Load(cor::kNoNetworkId);
    ASSERT_TRUE(err);
    EXPECT_TRUE(server.got_request());
    EXPECT_EQ(err->code, AVERROR_EXIT) << *err;  // interrupted, not timed out
    EXPECT_NE(err->desc.find("(open demuxer)"), std::string::npos);
    EXPECT_TRUE(asset.GetTracks().empty());
  }
}

TEST_F(NetworkInterrupt, AVIOSourceReadStopsAndTheErrorSticks) {
  std::optional<cor::AVIOSource> holder;
  StalledServer server([&] { holder->Interrupt(); });
  holder.emplace(server.Url(), 1, AVIO_FLAG_READ, cor::kNoNetworkId);
  cor::AVIOSource& source = *holder;
  uint8_t buf[64];
  const int r = source.Read(buf, sizeof(buf));
  EXPECT_EQ(r, AVERROR_EXIT);
  EXPECT_EQ(source.Read(buf, sizeof(buf)), r);
  EXPECT_EQ(source.Seek(0, SEEK_SET), r);
  EXPECT_FALSE(source.IsSeekable());
}

TEST_F(NetworkInterrupt, InterruptBeforeOpen) {
  cor::AVIOSource source("http://127.0.0.1:9/never", 0, AVIO_FLAG_READ, 7);
  source.Interrupt();
  uint8_t b;
  EXPECT_EQ(source.Read(&b, 1), AVERROR_EXIT);
  EXPECT_EQ(source.Seek(0, AVSEEK_SIZE), AVERROR_EXIT);
  EXPECT_FALSE(source.IsWritable());
}

}  // namespace
