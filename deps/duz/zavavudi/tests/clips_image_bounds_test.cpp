// Bounds on what image and empty clips take from outside: an HTTP fetch whose
// server trickles its answer ends at the fetch's deadline, and an empty-clip
// audio reader refuses a sample rate it would divide by.
#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "av_toolbox/frame_util.h"
#include "editor2/preview2/ImageLoader.h"
#include "editor2/utils/AudioEmptyClipReader.h"
#include "player/Clip.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Desc(const std::shared_ptr<cor::Error>& e) { return e ? e->desc : "(none)"; }

// Paces a server's trickle and lets its handlers go at once when the test ends.
class Pacer {
 public:
  // False once the server stops.
  bool Pause(std::chrono::milliseconds interval) {
    std::unique_lock<std::mutex> lock(mutex_);
    return !cv_.wait_for(lock, interval, [this] { return stopped_; });
  }
  void Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stopped_ = false;
};

constexpr auto kTrickle = std::chrono::milliseconds(50);
constexpr size_t kTrickledBytes = 200;  // 10 s at one byte per 50 ms

// Body trickled one byte at a time, with a Content-Length ("/plain") or in
// chunks of one byte ("/chunked").
class TrickleServer {
 public:
  TrickleServer() {
    server_.Get("/plain", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(kTrickledBytes, "application/octet-stream",
                               [this](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset > 0 && !pacer_.Pause(kTrickle)) return false;
                                 ++sent_;
                                 return sink.write("x", 1);
                               });
    });
    server_.Get("/chunked", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream",
                                       [this](size_t offset, httplib::DataSink& sink) {
                                         if (offset >= kTrickledBytes) {
                                           sink.done();
                                           return true;
                                         }
                                         if (offset > 0 && !pacer_.Pause(kTrickle)) return false;
                                         ++sent_;
                                         return sink.write("x", 1);
                                       });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~TrickleServer() {
    pacer_.Stop();
    server_.stop();
    thread_.join();
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int Sent() const { return sent_; }

 private:
  httplib::Server server_;
  Pacer pacer_;
  std::atomic<int> sent_{0};
  int port_ = 0;
  std::thread thread_;
};

// Answers one connection with a status line and then one header line every
// 50 ms, without end: the answer's head never completes.
class TrickleHeadServer {
 public:
  TrickleHeadServer() {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    listen(listen_, 1);
    socklen_t len = sizeof(addr);
    getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~TrickleHeadServer() {
    pacer_.Stop();
    shutdown(listen_, SHUT_RDWR);
    thread_.join();
    close(listen_);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/head"; }

 private:
  void Serve() {
    pollfd p{listen_, POLLIN, 0};
    while (poll(&p, 1, 50) == 0) {
      if (!pacer_.Pause(std::chrono::milliseconds(0))) return;
    }
    const int fd = accept(listen_, nullptr, nullptr);
    if (fd < 0) return;
    char request[4096];
    (void)!recv(fd, request, sizeof(request), 0);
    std::string line = "HTTP/1.1 200 OK\r\n";
    int n = 0;
    while (send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size()) &&
           pacer_.Pause(kTrickle)) {
      line = "X-Trickle-" + std::to_string(n++) + ": 1\r\n";
    }
    close(fd);
  }

  Pacer pacer_;
  int listen_ = -1;
  int port_ = 0;
  std::thread thread_;
};

cor::ImageLoadLimits Deadline(int32_t ms) {
  cor::ImageLoadLimits limits;
  limits.fetchTimeoutMs = ms;
  return limits;
}

std::shared_ptr<cor::Error> Fetch(const std::string& url, const cor::ImageLoadLimits& limits,
                                  double* seconds) {
  std::shared_ptr<uint8_t> pixels;
  int32_t width = 0, height = 0, stride = 0, channels = 0;
  double rotation = 0;
  const auto start = Clock::now();
  auto error = cor::LoadImageA(url, 0, &pixels, &width, &height, &stride, &channels, &rotation,
                               limits);
  *seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return error;
}

// Each server would take 10 s or more; the per-read time-out (60 s) never
// fires, since a byte comes every 50 ms. The fetch ends near its 300 ms.
TEST(ImageHttpDeadline, TrickledAnswersEndAtTheDeadline) {
  TrickleServer body;
  TrickleHeadServer head;
  struct Case {
    const char* name;
    std::string url;
  } cases[] = {{"plain body", body.Url("/plain")},
               {"chunked body", body.Url("/chunked")},
               {"endless head", head.Url()}};
  for (const Case& c : cases) {
    double seconds = 0;
    EXPECT_EQ(Desc(Fetch(c.url, Deadline(300), &seconds)), "Send http request failed") << c.name;
    EXPECT_GE(seconds, 0.3) << c.name;
    EXPECT_LT(seconds, 5.0) << c.name;
  }
  EXPECT_GE(body.Sent(), 2);  // the bodies did begin to arrive
  EXPECT_LT(body.Sent(), static_cast<int>(2 * kTrickledBytes));
}

TEST(ImageHttpDeadline, DefaultBoundsTheWholeFetch) {
  const cor::ImageLoadLimits limits;
  EXPECT_GT(limits.fetchTimeoutMs, 0);
  EXPECT_LE(limits.fetchTimeoutMs, limits.connectTimeoutSec * 1000);
}

// ---------------------------------------------------------------- empty clip

TEST(AudioEmptyClipReader, RefusesASampleRateOfZeroOrLess) {
  for (int32_t rate : {0, -1, -48000}) {
    auto clip = std::make_shared<cor::EmptyClip>(100, 0);
    clip->Build("audio", 0, 0, 0, 0);
    cor::AudioEmptyClipReader reader(clip, rate, AV_CH_LAYOUT_STEREO);
    for (int i = 0; i < 2; ++i) {
      auto s = cor::NewMediaSampleWithFrame(cor::NewAVFrame());
      const std::string desc = Desc(reader.NextSample(&s));
      EXPECT_EQ(desc, "invalid sample rate " + std::to_string(rate) + " for an empty clip")
          << rate;
      EXPECT_EQ(s, nullptr) << rate;
      reader.Reset();
    }
  }
}

// A range without end (a duration that is not finite) gives full pieces; the
// count is capped before it becomes an integer.
TEST(AudioEmptyClipReader, EndlessRangeGivesFullPieces) {
  auto clip = std::make_shared<cor::EmptyClip>(std::numeric_limits<double>::infinity(), 0);
  clip->Build("audio", 0, 0, 0, 0);
  cor::AudioEmptyClipReader reader(clip, 48000, AV_CH_LAYOUT_STEREO);
  std::shared_ptr<cor::MediaSample> s;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(reader.NextSample(&s), nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetFrame()->nb_samples, 1024);
    EXPECT_EQ(s->GetFrame()->pts, std::llround(i * 1024 * 1000.0 / 48000));
  }
}

}  // namespace
