// Redirects of the update check on the loopback HTTPS service: one to https
// on the service's own host and port is followed and its target answers; one
// to plain http, to another host name or to another port is refused; a
// redirect without a target is not an answer either. The redirect's own body
// (a newer version) never becomes the answer.
#include <QNetworkReply>

#include <gtest/gtest.h>

#include "app/update_check.h"
#include "atelier_testing/test_support.h"
#include "models/network_manager.h"
#include "test_service.h"

namespace atelier {
namespace {

bool requested(const std::vector<test_service::Request>& requests, const std::string& path) {
  for (const auto& r : requests)
    if (r.path == path) return true;
  return false;
}

TEST(UpdateRedirect, OnlyHttpsOnTheServiceIsFollowedAndARedirectBodyIsNeverTheAnswer) {
  testing::TestCertificates certs;
  ASSERT_TRUE(certs.ok());
  auto service = test_service::startTrustedService(certs);
  ASSERT_TRUE(service);
  const std::string port = std::to_string(service->port());
  const std::string moved = test_service::Service::kMovedUpdatePath;
  service->setUpdateBody(R"({"data":{"appVersion":{"version":"3.9.0"}}})");
  const std::string redirectBody = R"({"data":{"appVersion":{"version":"7.7.7"}}})";

  struct Case {
    const char* what;
    int status;
    std::string location;
    bool followed;
    QNetworkReply::NetworkError error;  // when not followed
  };
  const Case cases[] = {
      {"https on the service's host and port", 302, "https://127.0.0.1:" + port + moved, true, {}},
      {"a relative target on the service", 301, moved, true, {}},
      {"plain http on the same host", 302, "http://127.0.0.1:" + port + moved, false,
       QNetworkReply::InsecureRedirectError},
      {"https on another host name", 302, "https://localhost:" + port + moved, false,
       QNetworkReply::InsecureRedirectError},
      {"https on another port", 307, "https://127.0.0.1:1" + moved, false, QNetworkReply::InsecureRedirectError},
      // Qt stops this one itself: a target without a scheme.
      {"a redirect without a target", 302, "", false, QNetworkReply::ProtocolUnknownError},
  };
  for (const Case& c : cases) {
    service->setUpdateRedirect(c.status, c.location, redirectBody);
    const size_t before = service->requests().size();
    update_check::ReplyOutcome outcome;
    EXPECT_TRUE(test_service::checkUpdateOnce("en", outcome)) << c.what;
    EXPECT_NE(outcome.version, "7.7.7") << c.what;
    const auto requests = service->requests();
    const std::vector<test_service::Request> made(requests.begin() + static_cast<std::ptrdiff_t>(before),
                                                  requests.end());
    if (c.followed) {
      EXPECT_EQ(outcome.kind, update_check::ReplyOutcome::kVersion) << c.what;
      EXPECT_EQ(outcome.version, "3.9.0") << c.what;
      EXPECT_TRUE(requested(made, moved)) << c.what;
    } else {
      EXPECT_EQ(outcome.kind, update_check::ReplyOutcome::kFailed) << c.what;
      EXPECT_EQ(outcome.error, c.error) << c.what;
      if (c.error == QNetworkReply::InsecureRedirectError) {
        EXPECT_EQ(outcome.message, "The server sent the request elsewhere, please try again in later.") << c.what;
      }
      EXPECT_FALSE(requested(made, moved)) << c.what;
    }
  }
  test_service::resetServiceHost();
}

}  // namespace
}  // namespace atelier
