// The loopback HTTPS server of the network tests and its certificates.
#include "atelier_testing/https_test_server.h"

#include <chrono>
#include <vector>

#include "atelier_testing/test_support.h"
#include "llog_testing/wait_limit.h"

namespace atelier::testing {

TestCertificates::TestCertificates() {
  if (!dir_.isValid()) return;
  const QString ext = dir_.filePath("ext.cnf");
  if (!writeFile(ext, "subjectAltName=IP:127.0.0.1\n")) return;
  const std::string d = dir_.path().toStdString();
  const std::vector<std::string> ecKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
  auto with = [&](std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), ecKey.begin(), ecKey.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  const std::vector<std::vector<std::string>> steps = {
      with({"openssl", "req", "-x509"},
           {"-keyout", d + "/ca.key", "-out", d + "/ca.pem", "-days", "2", "-subj", "/CN=Corvana test CA"}),
      with({"openssl", "req"}, {"-keyout", d + "/server.key", "-out", d + "/server.csr", "-subj", "/CN=127.0.0.1"}),
      {"openssl", "x509", "-req", "-in", d + "/server.csr", "-CA", d + "/ca.pem", "-CAkey", d + "/ca.key",
       "-CAcreateserial", "-out", d + "/server.pem", "-days", "2", "-extfile", ext.toStdString()},
      with({"openssl", "req", "-x509"}, {"-keyout", d + "/self.key", "-out", d + "/self.pem", "-days", "2", "-subj",
                                         "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"}),
  };
  ok_ = true;
  for (const auto& step : steps) {
    bool done = false;
    runTool(step, done);
    ok_ = ok_ && done;
  }
}

HttpsTestServer::HttpsTestServer(const std::string& cert, const std::string& key)
    : server_(cert.c_str(), key.c_str()) {}

HttpsTestServer::~HttpsTestServer() {
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

bool HttpsTestServer::start() {
  if (!server_.is_valid()) return false;
  // One request per connection: the server never waits for a client that
  // keeps its connection open when it stops.
  server_.set_keep_alive_max_count(1);
  // The socket listens once bound: connections queue until the thread
  // accepts them.
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) return false;
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // A stop before the accept loop runs would be lost (and the thread never
  // joined): start returns once the loop runs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(llog_testing::WaitLimitMs(1000 * 10));
  while (!server_.is_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  return server_.is_running();
}

}  // namespace atelier::testing
