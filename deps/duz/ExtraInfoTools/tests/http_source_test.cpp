// The HTTP source against loopback servers the test starts: cpp-httplib,
// which answers ranges, and a raw socket server that misbehaves on purpose.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "extra_info/io_tool.h"
#include "test_util.h"

using namespace extra_info;
using namespace eit_test;

namespace {

// Serves one body from memory and records the Range header of each request for it. Handlers run on
// the server's threads while the test reads the record, hence the mutex.
class RangeServer {
 public:
  explicit RangeServer(Bytes body) : body_(std::move(body)) {
    server_.Get("/file.corv", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // A request without the header, such as the HEAD that asks for the length, is recorded as
        // an empty string.
        ranges_.push_back(req.get_header_value("Range"));
      }
      // The handler hands over the whole body; httplib cuts out the requested range and answers
      // 206 itself.
      res.set_content(std::string(body_.begin(), body_.end()), "application/octet-stream");
    });
    server_.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.status = 301;
      res.set_header("Location", "/file.corv");
    });
    // Binding happens in the constructor, not in the thread, so that the port is known before a
    // caller can ask for Url.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Bound and listening already: early connections wait in the backlog.
  }
  ~RangeServer() {
    // listen_after_bind returns only after stop; joining first would wait forever.
    server_.stop();
    thread_.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // Returns a copy made under the lock, so the caller can inspect it while the server goes on.
  std::vector<std::string> ranges() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ranges_;
  }

 private:
  Bytes body_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> ranges_;
};

// Accepts connections and answers each request with what respond() returns;
// an empty answer keeps the connection open without a word until Stop.
class RawServer {
 public:
  // The callback runs on the server thread, and what it captures by reference must outlive this
  // object.
  explicit RawServer(std::function<std::string(const std::string& request)> respond)
      : respond_(std::move(respond)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    // The port stays 0, which lets the system choose a free one; getsockname then reads back which
    // it was.
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(fd_, 8);
    // Started last, because Loop uses the listening socket at once.
    thread_ = std::thread([this] { Loop(); });
  }
  ~RawServer() {
    // The flag is set before the socket is shut down: the shutdown wakes a blocked accept, and the
    // loop must then find a reason to end. The held connections are closed after the join, when
    // the thread can no longer add to them.
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
    for (int c : held_) ::close(c);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/x"; }

 private:
  // Serves one connection after another, so a request is fully answered or put aside before the
  // next is accepted.
  void Loop() {
    while (!stop_) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string req;
      char buf[2048];
      // The blank line ends the request head. GET and HEAD carry no body, so nothing more has to
      // be read.
      while (req.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(c, buf, sizeof(buf), 0);
        if (n <= 0) break;
        req.append(buf, size_t(n));
      }
      std::string answer = respond_(req);
      if (answer.empty()) {
        // Keeping the descriptor leaves the client waiting; closing it would be seen at once as a
        // broken answer instead of silence.
        held_.push_back(c);  // silent until the server stops
        continue;
      }
      ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
      ::shutdown(c, SHUT_WR);
      ::close(c);
    }
  }
  std::function<std::string(const std::string&)> respond_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  // Needs no lock: the thread alone uses it until the join, and the destructor afterwards.
  std::vector<int> held_;
};

// 928 + 10 + 6 + 112 + 6 + 72 = 1134 bytes, with the gyro payload from 944 to 1056.
Bytes SampleFile() {
  return Concat(Pattern(928), HandV3Trailer({{1, 1, Pattern(10, 2)}, {3, 0, Pattern(112, 3)}}));
}

// As a global object it sets up libcurl before main, thus before a test starts a thread, and
// cleans up after the last test.
struct CurlInit {
  CurlInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  ~CurlInit() { curl_global_cleanup(); }
} curl_init;

}  // namespace

TEST(HttpSource, RangedReadsThroughTheTool) {
  const Bytes file = SampleFile();
  RangeServer server(file);
  HttpSource src(server.Url("/file.corv"), 42);
  EXPECT_EQ(src.network_id(), 42u);
  int64_t n = 0;
  ASSERT_EQ(src.Open(n), 0);
  EXPECT_EQ(n, int64_t(file.size()));
  Bytes six(6);
  ASSERT_EQ(src.Read(six.data(), 6, 994), 0);
  EXPECT_EQ(six, Bytes(file.begin() + 994, file.begin() + 1000));
  // Both ends of an HTTP range are inclusive: 6 bytes from 994 end at 994 + 6 - 1 = 999.
  EXPECT_EQ(server.ranges().back(), "bytes=994-999");

  IOTool tool(&src);
  ASSERT_EQ(tool.Open(), 0);
  EXPECT_EQ(tool.GetVersion(), 3);
  Bytes gyro;
  ASSERT_EQ(tool.ReadFrame(uint8_t(3), gyro), 0);
  EXPECT_EQ(gyro, Pattern(112, 3));
  Bytes trailer;
  ASSERT_EQ(tool.ReadTrailer(trailer), 0);
  EXPECT_EQ(trailer, Bytes(file.end() - tool.GetTrailerSize(), file.end()));
  FrameEntry e{1, 1, 0, 0};
  // The refusal comes from the source, whose Write and Truncate answer -1; the tool passes it on.
  EXPECT_EQ(tool.ReplaceFrame(e, gyro.data(), 4), -1);  // read-only
  EXPECT_EQ(src.Write(gyro.data(), 1, 0), -1);
  EXPECT_EQ(src.Truncate(0), -1);
}

TEST(HttpSource, StatusCodesPassThrough) {
  RangeServer server(SampleFile());
  int64_t n = 0;
  HttpSource missing(server.Url("/nothing"), 0);
  EXPECT_EQ(missing.Open(n), 404);
  Bytes b(4);
  EXPECT_EQ(missing.Read(b.data(), 4, 0), 404);
  HttpSource moved(server.Url("/moved"), 0);
  // The redirect points to a file that exists, so a source that followed it would return 0 here.
  // The 301 shows that it is reported instead.
  EXPECT_EQ(moved.Open(n), 301);
}

TEST(HttpSource, ServersThatDoNotAnswerTheRangeAreErrors) {
  const Bytes file = SampleFile();
  const std::string body(file.begin(), file.end());
  struct Row {
    const char* name;
    std::function<std::string(const std::string&)> respond;
    int32_t count;
    int64_t offset;
    // The code Read must return. No row is a success, even where enough bytes arrive.
    int expect_read;
  };
  const Row rows[] = {
      {"ignores the range",
       [&](const std::string&) {
         // A status of 200 carries the file from its start. Accepting it would pass off the first
         // 72 bytes as the last 72, the place of the end record.
         return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\nConnection: close\r\n\r\n" + body;
       },
       72, int64_t(file.size() - 72), HttpSource::kRangeIgnored},
      {"short answer",
       [](const std::string&) {
         return std::string("HTTP/1.1 206 Partial Content\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabc");
       },
       72, 100, HttpSource::kShortAnswer},
      {"more than asked",
       [](const std::string&) {
         // Eight bytes for a request of four: a wrong amount is refused in both directions, with
         // the same code as too few.
         return std::string("HTTP/1.1 206 Partial Content\r\nContent-Length: 8\r\nConnection: close\r\n\r\nabcdefgh");
       },
       4, 100, HttpSource::kShortAnswer},
  };
  for (const auto& row : rows) {
    // A fresh server for each row. It is declared before the source, so it is destroyed after it.
    RawServer server(row.respond);
    HttpSource src(server.Url(), 0);
    Bytes buf(size_t(row.count));
    EXPECT_EQ(src.Read(buf.data(), row.count, row.offset), row.expect_read) << row.name;
  }
}

TEST(HttpSource, HeadWithoutLengthIsAnError) {
  RawServer server([](const std::string&) {
    return std::string("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
  });
  HttpSource src(server.Url(), 0);
  // A value that no answer here contains, so that the check below can tell an untouched output
  // from one set to 0.
  int64_t n = 123;
  EXPECT_EQ(src.Open(n), HttpSource::kNoLength);
  EXPECT_EQ(n, 123);
  IOTool tool(&src);
  // The tool hands on the code of the source, so a failed transfer is not mistaken for a file
  // without a trailer.
  EXPECT_EQ(tool.Open(), HttpSource::kNoLength);
}

TEST(HttpSource, SilentServerTimesOut) {
  RawServer server([](const std::string&) { return std::string(); });
  HttpSource src(server.Url(), 0);
  // Small limits keep the test short, since both calls below have to wait until one expires.
  src.SetTimeouts(1, 1, 1);
  Bytes buf(8);
  // Transfer failures come back as libcurl's own positive code, just as HTTP failures come back as
  // their status.
  EXPECT_EQ(src.Read(buf.data(), 8, 0), CURLE_OPERATION_TIMEDOUT);
  int64_t n = 0;
  EXPECT_EQ(src.Open(n), CURLE_OPERATION_TIMEDOUT);
}
