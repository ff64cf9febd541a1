// The window-free pieces of the update check: the failure messages, the
// release note by language, and which download addresses reach the
// desktop's URL handler (a handler of the test stands in for the browser).
#include "app/update_check.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QUrl>

#include <gtest/gtest.h>

#include "atelier_testing/test_support.h"

namespace atelier {
namespace {

class UrlRecorder : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> opened;

 public slots:
  void openUrl(const QUrl& url) { opened << url; }
};

TEST(UpdateCheck, FailureMessagesByErrorCode) {
  struct Case {
    QNetworkReply::NetworkError error;
    const char* expected;
  };
  const Case cases[] = {
      {QNetworkReply::ConnectionRefusedError, "Can't connect to server, please check network configuration."},
      {QNetworkReply::HostNotFoundError, "Can't connect to server, please check network configuration."},
      {QNetworkReply::TimeoutError, "Connection timeout, please check your network configuration."},
      {QNetworkReply::UnknownNetworkError, "Unknown network error, please try again in later."},
      {QNetworkReply::SslHandshakeFailedError, "the reply's own text"},
      {QNetworkReply::InternalServerError, "the reply's own text"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(update_check::errorMessage(c.error, "the reply's own text"), c.expected) << c.error;
  EXPECT_EQ(update_check::notConfiguredMessage(), "The update service is not configured in this build.");
}

TEST(UpdateCheck, TheReleaseNoteFollowsTheLanguageSetting) {
  const QJsonObject appVersion = QJsonDocument::fromJson(R"({"version":"3.5.2","descriptions":{
      "zh_cn":{"html_note":"<p>zh</p>"},"en_us":{"html_note":"<p>en</p>"}}})")
                                     .object();
  struct Case {
    const char* language;
    const char* note;
  };
  const Case cases[] = {{"zh_TW", "<p>zh</p>"}, {"zh_CN", "<p>zh</p>"}, {"zh", "<p>zh</p>"},
                        {"en", "<p>en</p>"},    {"de", "<p>en</p>"},    {"ZH_cn", "<p>en</p>"}};
  for (const Case& c : cases) EXPECT_EQ(update_check::releaseNote(appVersion, c.language), c.note) << c.language;
  EXPECT_EQ(update_check::releaseNote(QJsonObject{{"version", "3.5.2"}}, "en"), "");
  EXPECT_EQ(update_check::releaseNote(QJsonObject{{"descriptions", QJsonObject{}}}, "zh_TW"), "");
}

TEST(UpdateCheck, OnlyWebAddressesReachTheUrlHandler) {
  UrlRecorder recorder;
  for (const char* scheme : {"https", "http", "file", "javascript"})
    QDesktopServices::setUrlHandler(scheme, &recorder, "openUrl");
  struct Case {
    const char* address;
    bool opened;
  };
  const Case cases[] = {
      {"https://downloads.example.com/atelier/3.5.2/setup.run", true},
      {"http://downloads.example.com/atelier/", true},
      {"file:///bin/sh", false},
      {"/usr/bin/xterm", false},
      {"javascript:alert(1)", false},
      {"https:///no-host", false},
      {"", false},
  };
  for (const Case& c : cases) {
    recorder.opened.clear();
    testing::LogCapture capture;
    EXPECT_EQ(update_check::openDownloadUrl(c.address), c.opened) << c.address;
    EXPECT_EQ(recorder.opened.size(), c.opened ? 1 : 0) << c.address;
    if (c.opened) EXPECT_EQ(recorder.opened.first(), QUrl(c.address));
    EXPECT_EQ(testing::occurrences(capture.text(), "Download address not opened"), c.opened ? 0u : 1u) << c.address;
  }
  for (const char* scheme : {"https", "http", "file", "javascript"}) QDesktopServices::unsetUrlHandler(scheme);
}

}  // namespace
}  // namespace atelier

#include "update_check_test.moc"
