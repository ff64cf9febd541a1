// A loopback HTTPS server for the tests of the program's network clients
// (cpp-httplib), and the certificates it serves: a CA that openssl makes at
// test time (trusted only by the tests that add it), a server certificate
// that CA signed for 127.0.0.1, and a self-signed one that nothing trusts.
#pragma once

#include <httplib.h>

#include <QTemporaryDir>
#include <string>
#include <thread>

namespace atelier::testing {

class TestCertificates {
 public:
  TestCertificates();
  // Whether openssl made all of them.
  bool ok() const { return ok_; }
  std::string caFile() const { return file("ca.pem"); }
  std::string serverCert() const { return file("server.pem"); }
  std::string serverKey() const { return file("server.key"); }
  std::string selfSignedCert() const { return file("self.pem"); }
  std::string selfSignedKey() const { return file("self.key"); }

 private:
  std::string file(const char* name) const { return dir_.filePath(name).toStdString(); }
  QTemporaryDir dir_;
  bool ok_ = false;
};

// Register the routes on server(), then start(); the server listens on a
// free port of 127.0.0.1 on its own thread until the object goes.
class HttpsTestServer {
 public:
  HttpsTestServer(const std::string& cert, const std::string& key);
  ~HttpsTestServer();
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  httplib::SSLServer& server() { return server_; }
  // False when the certificate did not load or no port could be bound.
  bool start();
  int port() const { return port_; }

 private:
  httplib::SSLServer server_;
  int port_ = -1;
  std::thread thread_;
};

}  // namespace atelier::testing
