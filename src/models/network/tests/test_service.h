// The loopback service of the network tests (update check and data
// collection), on the HTTPS test server.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QByteArray>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QtGlobal>

#include "atelier_testing/https_test_server.h"
#include "models/network_manager.h"
#include <QNetworkReply>
#include <QObject>
#include <QTest>
#include "app/update_check.h"
#include "llog_testing/wait_limit.h"

namespace atelier::test_service {

// Adds the test CA to the default QSslConfiguration: this process alone
// trusts it.
inline void trustTestCa(const testing::TestCertificates& certs) {
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.addCaCertificates(QSslCertificate::fromPath(QString::fromStdString(certs.caFile())));
  QSslConfiguration::setDefaultConfiguration(tls);
}

struct Request {
  std::string method;
  std::string path;
  std::string contentType;
  std::string contentLength;
  std::string body;
};

// A long reply, made as it is sent (never held whole): head, then filler
// bytes, then tail, bytes long in all; with its Content-Length or chunked.
// A trickled reply sends its head, then one filler byte at a time until the
// service is released or the client goes.
struct LongReply {
  std::string head;
  char filler = ' ';
  std::string tail;
  size_t bytes = 0;
  bool withLength = false;
  bool trickle = false;
};

// The update and data-collection service: records every request; an
// endpoint can be held until released (a stalled server), the
// data-collection endpoint can answer another status, and either can answer
// a long reply.
class Service {
 public:
  static constexpr const char* kMovedUpdatePath = "/moved/update";

  Service(const std::string& cert, const std::string& key) : https_(cert, key) {
    auto record = [this](const httplib::Request& req) {
      std::unique_lock<std::mutex> lock(mutex_);
      requests_.push_back({req.method, req.path, req.get_header_value("Content-Type"),
                           req.get_header_value("Content-Length"), req.body});
      held_.wait(lock, [this, &req] { return stalled_.empty() || (stalled_ != "*" && stalled_ != req.path); });
    };
    https_.server().Get(NetworkManager::kUpdatePath, [this, record](const httplib::Request& req, httplib::Response& res) {
      record(req);
      std::lock_guard<std::mutex> lock(mutex_);
      if (redirect_status_ != 0) {
        res.status = redirect_status_;
        if (!redirect_location_.empty()) res.set_header("Location", redirect_location_);
        res.set_content(redirect_body_, "application/json");
        return;
      }
      if (!answerLong(NetworkManager::kUpdatePath, res)) res.set_content(update_body_, "application/json");
    });
    // Where a redirect of the update check may lead.
    https_.server().Get(kMovedUpdatePath, [this, record](const httplib::Request& req, httplib::Response& res) {
      record(req);
      std::lock_guard<std::mutex> lock(mutex_);
      res.set_content(update_body_, "application/json");
    });
    https_.server().Post(NetworkManager::kCollectPath, [this, record](const httplib::Request& req,
                                                                      httplib::Response& res) {
      record(req);
      res.status = collect_status_;
      std::lock_guard<std::mutex> lock(mutex_);
      if (!answerLong(NetworkManager::kCollectPath, res)) res.set_content("ok", "text/plain");
    });
    started_ = https_.start();
  }
  ~Service() { release(); }
  bool started() const { return started_; }
  int port() const { return https_.port(); }
  // Holds the requests of one path ("*": every path) until release.
  void stall(const std::string& path = "*") {
    std::lock_guard<std::mutex> lock(mutex_);
    stalled_ = path;
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stalled_.clear();
      released_ = true;
    }
    held_.notify_all();
  }
  // Set before the first request.
  void setCollectStatus(int status) { collect_status_ = status; }
  void setUpdateBody(const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    update_body_ = body;
  }
  // The reply of path from now on (an empty LongReply: the ordinary one).
  void setLongReply(const std::string& path, const LongReply& reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    long_path_ = reply.bytes > 0 || reply.trickle ? path : std::string();
    long_ = reply;
    long_sent_ = 0;
    released_ = false;
  }
  // The update path answers with this status (a redirect), the Location
  // header when not empty and the body; status 0 answers normally.
  void setUpdateRedirect(int status, const std::string& location, const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    redirect_status_ = status;
    redirect_location_ = location;
    redirect_body_ = body;
  }
  // The bytes of the long reply the client took (since it was set).
  size_t longBytesSent() {
    std::lock_guard<std::mutex> lock(mutex_);
    return long_sent_;
  }
  std::vector<Request> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  // Under mutex_.
  bool answerLong(const std::string& path, httplib::Response& res) {
    if (long_path_ != path) return false;
    const LongReply reply = long_;
    auto fill = [this, reply](size_t offset, size_t length, httplib::DataSink& sink) {
      char chunk[65536];
      const size_t n = std::min(length, sizeof(chunk));
      for (size_t i = 0; i < n; ++i) {
        const size_t at = offset + i;
        chunk[i] = at < reply.head.size() ? reply.head[at]
                   : at >= reply.bytes - reply.tail.size() ? reply.tail[at - (reply.bytes - reply.tail.size())]
                                                           : reply.filler;
      }
      if (!sink.write(chunk, n)) return false;
      std::lock_guard<std::mutex> lock(mutex_);
      long_sent_ += n;
      return true;
    };
    if (reply.trickle) {
      res.set_chunked_content_provider("application/json", [this, reply](size_t offset, httplib::DataSink& sink) {
        const std::string next = offset == 0 ? reply.head : std::string(1, reply.filler);
        if (!sink.write(next.data(), next.size())) return false;
        std::unique_lock<std::mutex> lock(mutex_);
        long_sent_ += next.size();
        // One byte each tick (a bounded wait on the server's side) until
        // released; the client's going ends the write above.
        if (held_.wait_for(lock, std::chrono::milliseconds(20), [this] { return released_; })) sink.done();
        return true;
      });
    } else if (reply.withLength) {
      res.set_content_provider(reply.bytes, "application/json", fill);
    } else {
      res.set_chunked_content_provider("application/json", [reply, fill](size_t offset, httplib::DataSink& sink) {
        if (offset >= reply.bytes) {
          sink.done();
          return true;
        }
        return fill(offset, std::min<size_t>(65536, reply.bytes - offset), sink);
      });
    }
    return true;
  }

  bool started_ = false;
  std::mutex mutex_;
  std::condition_variable held_;
  std::string stalled_;
  bool released_ = false;
  std::string long_path_;
  LongReply long_;
  size_t long_sent_ = 0;
  int collect_status_ = 200;
  std::string update_body_ = R"({"data":{"appVersion":{"version":"3.5.2"}}})";
  int redirect_status_ = 0;
  std::string redirect_location_;
  std::string redirect_body_;
  std::vector<Request> requests_;
  // Last, so that it goes first: its thread stops before the handlers' state
  // above is freed.
  testing::HttpsTestServer https_;
};

// The network object's service host: a loopback port (the build setting's
// environment override), and back to the build's own.
inline void useServiceHost(int port) {
  qputenv("ATELIER_SERVICE_HOST", QByteArray("127.0.0.1:") + QByteArray::number(port));
}
inline void resetServiceHost() { qunsetenv("ATELIER_SERVICE_HOST"); }

// The test CA trusted, a service with its certificate started and made the
// service host; null when the service did not start.
inline std::unique_ptr<Service> startTrustedService(const testing::TestCertificates& certs) {
  trustTestCa(certs);
  auto service = std::make_unique<Service>(certs.serverCert(), certs.serverKey());
  if (!service->started()) return nullptr;
  useServiceHost(service->port());
  return service;
}

// One update check of the network object to the service host, its reply read
// in the language; false when no reply came within 20 s.
inline bool checkUpdateOnce(const QString& language, update_check::ReplyOutcome& outcome) {
  NetworkManager* network = NetworkManager::instance();
  QObject window;
  bool handled = false;
  const auto connection =
      QObject::connect(network, &NetworkManager::requestFinished, &window, [&](QNetworkReply* reply) {
        if (reply->request().originatingObject() != &window) return;
        outcome = update_check::readReply(reply, language);
        handled = true;
        reply->deleteLater();
      });
  const bool sent = network->checkUpdate(&window);
  const bool answered = sent && QTest::qWaitFor([&] { return handled; }, llog_testing::WaitLimitMs(20000));
  QObject::disconnect(connection);
  return answered;
}

}  // namespace atelier::test_service
