// The loopback service of the network tests (update check and data
// collection), on the HTTPS test server.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QByteArray>
#include <QSslCertificate>
#include <QNetworkReply>
#include <QObject>
#include <QSslConfiguration>
#include <QTest>
#include <QtGlobal>

#include "app/update_check.h"
#include "atelier_testing/https_test_server.h"
#include "models/network_manager.h"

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

// The update and data-collection service: records every request; an
// endpoint can be held until released (a stalled server), and the
// data-collection endpoint can answer another status.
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
      res.set_content(update_body_, "application/json");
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
      res.set_content("ok", "text/plain");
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
    }
    held_.notify_all();
  }
  // Set before the first request.
  void setCollectStatus(int status) { collect_status_ = status; }
  void setUpdateBody(const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    update_body_ = body;
  }
  // The update path answers with this status (a redirect), the Location
  // header when not empty and the body; status 0 answers normally.
  void setUpdateRedirect(int status, const std::string& location, const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    redirect_status_ = status;
    redirect_location_ = location;
    redirect_body_ = body;
  }
  std::vector<Request> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  bool started_ = false;
  std::mutex mutex_;
  std::condition_variable held_;
  std::string stalled_;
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
  const bool answered = sent && QTest::qWaitFor([&] { return handled; }, 20000);
  QObject::disconnect(connection);
  return answered;
}

}  // namespace atelier::test_service
