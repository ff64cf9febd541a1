// The SMTP session against the loopback aiosmtpd server: the dialogue in
// order, the login, the message as Python's email package reads it, the
// header injection a title could make, a server without encryption, a
// refused recipient, an unreachable server and the transcript.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "atelier_testing/https_test_server.h"
#include "atelier_testing/test_support.h"
#include "mail/mail.h"
#include "mail/smtp_session.h"
#include "mail/tcp_socket.h"
#include "models/base64.h"
#include "models/mail_user.h"
#include "smtp_fixture.h"

namespace atelier {
namespace {

using mail_testing::kAccount;
using mail_testing::kPassword;
using mail_testing::SmtpServer;

// The fields of a saved message as Python's email package reads them, one
// "name=value" per line (values with \n written as \\n).
std::string readMessage(const QString& path) {
  // Stays false unless runPython reports success through its last argument; the script receives
  // the message path as sys.argv[1].
  bool ok = false;
  // A header that is absent prints as None, and a line break inside a value becomes a backslash
  // and an n, so each field stays on one line and a test can match it up to its closing newline.
  // The defects are added up over every part from walk(), so a fault inside an attachment counts
  // too.
  const std::string out = testing::runPython(
      "import email, email.policy, sys\n"
      "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
      "def put(k, v): print(k + '=' + str(v).replace('\\n', '\\\\n'))\n"
      "put('subject', m['subject'])\n"
      "put('to', ', '.join(a.addr_spec for a in m['to'].addresses))\n"
      "put('mime', m['MIME-Version'])\n"
      "put('bcc', m['bcc'])\n"
      "put('headers', ','.join(sorted(k.lower() for k in m.keys())))\n"
      "put('defects', len([d for p in m.walk() for d in p.defects]))\n"
      "body = m.get_body(('html',))\n"
      "put('html', body.get_content() if body is not None else None)\n"
      "put('html_charset', body.get_content_charset() if body is not None else None)\n"
      "for a in m.iter_attachments():\n"
      "    put('attachment', a.get_filename())\n"
      "    put('content', a.get_content())\n",
      {path.toStdString()}, ok);
  // A failed script is recorded but its output is still returned, since an ASSERT cannot be used
  // in a function that returns a value.
  EXPECT_TRUE(ok) << out;
  return out;
}

// GoogleTest builds a new fixture for each test, so certificates, scratch folder and transcript
// are not shared between tests.
class SmtpSessionTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test starts a server without
  // certificates or a folder.
  void SetUp() override {
    ASSERT_TRUE(certs_.ok());
    ASSERT_TRUE(scratch_.isValid());
  }
  // Runs one whole send over a new socket and session. The result is 0 for a delivered mail,
  // otherwise the session's code, such as the server's 550 for a refused recipient. Callers check
  // that the port is above 0 first, because the server reports 0 when it did not start.
  int send(SmtpServer& server, const Mail& mail, std::string* error = nullptr, bool implicitTls = false,
           int timeoutMs = 10000) {
    auto socket =
        std::make_shared<QtTcpSocket>("127.0.0.1", static_cast<uint16_t>(server.port()), implicitTls, timeoutMs);
    auto user = std::make_shared<User>(QByteArray(kAccount), QByteArray(kPassword));
    SmtpSession session(socket, "127.0.0.1", user, transcript().toStdString());
    const int code = session.send(mail);
    // Copied out here because the session ends with this function.
    if (error) *error = session.error();
    return code;
  }
  QString transcript() const { return scratch_.filePath("smtp_transcript.txt"); }

  testing::TestCertificates certs_;
  QTemporaryDir scratch_;
};

TEST_F(SmtpSessionTest, TheDialogueTheLoginAndTheMessageAsPythonReadsIt) {
  SmtpServer server(certs_);
  ASSERT_GT(server.port(), 0);
  const QString log = scratch_.filePath("2026_12_29.log");
  // Lines of one and two dots test the dot stuffing: a bare dot on a line would otherwise end DATA
  // early. The last line carries a two-byte UTF-8 character.
  const QByteArray logText("first line\n.\n..\nlast line \xc3\xa9\n");
  ASSERT_TRUE(testing::writeFile(log, logText));
  const std::string body = "<html><body><p>It broke</p>\n.\n..\n<p>\xe5\x87\xba\xe5\x8a\x9b</p></body></html>";
  const std::string title = "Export fails \xe2\x80\x94 \xe5\x87\xba\xe5\x8a\x9b";
  Mail mail("sender@mail.test", {"dev1@mail.test", "dev2@mail.test"}, title, body);
  mail.addAttachment(log.toStdString());
  ASSERT_EQ(send(server, mail), 0);
  // The second EHLO is needed because STARTTLS resets the session: what the server offered before
  // encryption no longer counts. RCPT appears once per recipient.
  EXPECT_EQ(server.commands(),
            QStringList({"EHLO", "STARTTLS", "EHLO", "AUTH", "MAIL", "RCPT", "RCPT", "DATA", "QUIT"}));
  EXPECT_EQ(testing::readFile(server.file("logins.txt")).trimmed(), QByteArray(kAccount));
  EXPECT_EQ(testing::readFile(server.file("envelope-1.json")),
            QByteArray("{\"from\": \"sender@mail.test\", \"to\": [\"dev1@mail.test\", \"dev2@mail.test\"]}"));
  const std::string read = readMessage(server.file("message-1.eml"));
  // Applies the same newline replacement as the script in readMessage, so expected and read values
  // compare as single lines.
  auto escaped = [](std::string text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
  };
  EXPECT_NE(read.find("subject=" + title + "\n"), std::string::npos) << read;
  EXPECT_NE(read.find("to=dev1@mail.test, dev2@mail.test\n"), std::string::npos) << read;
  EXPECT_NE(read.find("mime=1.0\n"), std::string::npos) << read;
  EXPECT_NE(read.find("html=" + escaped(body) + "\n"), std::string::npos) << read;
  EXPECT_NE(read.find("html_charset=utf-8\n"), std::string::npos) << read;
  EXPECT_NE(read.find("attachment=2026_12_29.log\n"), std::string::npos) << read;
  EXPECT_NE(read.find("content=" + escaped(logText.toStdString()) + "\n"), std::string::npos) << read;
  EXPECT_NE(read.find("defects=0\n"), std::string::npos) << read;
  // The transcript: the replies and the message, never the secret.
  const QByteArray kept = testing::readFile(transcript());
  EXPECT_TRUE(kept.contains("250")) << kept.constData();
  EXPECT_TRUE(kept.contains("235")) << kept.constData();
  EXPECT_TRUE(kept.contains("Subject: ")) << kept.constData();
  // Base64 is readable by anyone, so the encoded password and account must be absent as well as
  // the plain password.
  EXPECT_FALSE(kept.contains(kPassword));
  EXPECT_FALSE(kept.contains(QByteArray::fromStdString(base64Encode(kPassword, std::strlen(kPassword)))));
  EXPECT_FALSE(kept.contains(QByteArray::fromStdString(base64Encode(kAccount, std::strlen(kAccount)))));
}

TEST_F(SmtpSessionTest, ALineBreakInTheTitleAddsNoHeader) {
  SmtpServer server(certs_);
  ASSERT_GT(server.port(), 0);
  Mail mail("sender@mail.test", {"dev1@mail.test"}, "Hello\r\nBcc: spy@evil.test", "<p>body</p>");
  ASSERT_EQ(send(server, mail), 0);
  const std::string read = readMessage(server.file("message-1.eml"));
  EXPECT_NE(read.find("bcc=None\n"), std::string::npos) << read;
  // The carriage return and the line feed each become one space, hence the two spaces after Hello;
  // the would-be header stays subject text.
  EXPECT_NE(read.find("subject=Hello  Bcc: spy@evil.test\n"), std::string::npos) << read;
  // The sorted list is matched from its name to its line end, so one additional header of any name
  // fails the test.
  EXPECT_NE(read.find("headers=content-transfer-encoding,content-type,from,mime-version,subject,to\n"),
            std::string::npos)
      << read;
  EXPECT_EQ(read.find("attachment="), std::string::npos);
}

TEST_F(SmtpSessionTest, AServerWithoutEncryptionNeverSeesTheLogin) {
  SmtpServer server(certs_, "plain");
  ASSERT_GT(server.port(), 0);
  std::string error;
  const int code = send(server, Mail("sender@mail.test", {"dev1@mail.test"}, "t", "b"), &error);
  EXPECT_NE(code, 0);
  EXPECT_EQ(error, SmtpSession::kNoEncryption);
  // Without STARTTLS on offer the session quits straight after the greeting, before AUTH, so the
  // server has no login to save.
  EXPECT_EQ(server.commands(), QStringList({"EHLO", "QUIT"}));
  EXPECT_FALSE(QFile::exists(server.file("logins.txt")));
}

TEST_F(SmtpSessionTest, AConnectionEncryptedFromTheStartNeedsNoStartTls) {
  SmtpServer server(certs_, "implicit");
  ASSERT_GT(server.port(), 0);
  std::string error;
  // The fourth argument has to agree with the server's mode: both sides start TLS before the first
  // SMTP line.
  ASSERT_EQ(send(server, Mail("sender@mail.test", {"dev1@mail.test"}, "t", "b"), &error, true), 0) << error;
  // One EHLO is enough here, as encryption does not begin midway through the dialogue.
  EXPECT_EQ(server.commands(), QStringList({"EHLO", "AUTH", "MAIL", "RCPT", "DATA", "QUIT"}));
  EXPECT_EQ(testing::readFile(server.file("logins.txt")).trimmed(), QByteArray(kAccount));
}

TEST_F(SmtpSessionTest, ARefusedRecipientEndsTheDialogueBeforeData) {
  SmtpServer server(certs_, "starttls", "dev2@mail.test");
  ASSERT_GT(server.port(), 0);
  std::string error;
  EXPECT_EQ(send(server, Mail("sender@mail.test", {"dev1@mail.test", "dev2@mail.test"}, "t", "b"), &error), 550);
  EXPECT_NE(error.find("550"), std::string::npos) << error;
  // The first recipient was accepted, yet the refusal of the second leads to QUIT instead of DATA,
  // so neither gets the message.
  EXPECT_EQ(server.commands(), QStringList({"EHLO", "STARTTLS", "EHLO", "AUTH", "MAIL", "RCPT", "RCPT", "QUIT"}));
  EXPECT_FALSE(QFile::exists(server.file("message-1.eml")));
}

TEST_F(SmtpSessionTest, AnUnreachableServerFailsWithinTheTimeOuts) {
  // Must live until the send is over, since its bound socket is what keeps other programs off the
  // port.
  const mail_testing::RefusingPort refusing;
  const quint16 port = refusing.port();
  ASSERT_GT(port, 0);
  QElapsedTimer clock;
  clock.start();
  auto socket = std::make_shared<QtTcpSocket>("127.0.0.1", port, false, 1000);
  // The connection attempt is already over when the constructor returns, so its failure can be
  // read before any session exists.
  EXPECT_FALSE(socket->isConnected());
  EXPECT_FALSE(socket->connectError().empty());
  SmtpSession session(socket, "127.0.0.1", std::make_shared<User>(QByteArray(kAccount), QByteArray(kPassword)),
                      transcript().toStdString());
  // A send over the unconnected socket returns a code and an error text.
  EXPECT_EQ(session.send(Mail("a@mail.test", {"b@mail.test"}, "t", "b")), SmtpSession::kNoReply);
  EXPECT_FALSE(session.error().empty());
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_TRUE(QFile::exists(transcript()));  // replaced by every send, empty here
}

TEST(MailComposeTest, NoAttachmentNoBoundaryAndTheEndOfData) {
  const std::string text = Mail("a@mail.test", {"b@mail.test"}, "t", "<p>x</p>").compose();
  EXPECT_EQ(text.find("boundary"), std::string::npos);
  EXPECT_NE(text.find("Content-Type: text/html; charset=UTF-8\r\n"), std::string::npos);
  // The message carries its own end of DATA, a dot alone on a line.
  EXPECT_EQ(text.substr(text.size() - 5), "\r\n.\r\n");
  EXPECT_EQ(Mail::fileName("/var/log/atelier/2026_12_29.log"), "2026_12_29.log");
  // Only a forward slash separates folders here, so a backslash path is kept whole.
  EXPECT_EQ(Mail::fileName("C:\\logs\\a.log"), "C:\\logs\\a.log");
  // Each line that starts with a dot gains one: "." gives "..", ".." gives "..." and ".y" gives
  // "..y". A lone line feed becomes CRLF, an existing CRLF is not doubled, and no line end is
  // added after the last line.
  EXPECT_EQ(Mail::dotStuffed(".\n..\nx\r\n.y"), "..\r\n...\r\nx\r\n..y");
  // The trailing line break is dropped, and an address already in brackets does not get a second
  // pair.
  EXPECT_EQ(Mail::bracketed("a@b\r\n"), "<a@b>");
  EXPECT_EQ(Mail::bracketed("<a@b>"), "<a@b>");
  Mail withLog("a@mail.test", {"b@mail.test"}, "t", "b");
  // A file that does not exist still yields a part with its base name, and composing goes on.
  withLog.addAttachment("/no/such/file.log");
  const std::string multipart = withLog.compose();
  EXPECT_NE(multipart.find("filename=\"file.log\""), std::string::npos);
  // The closing boundary, marked by its two trailing dashes, comes directly before the dot that
  // ends DATA.
  EXPECT_NE(multipart.find("--boundary_str--\r\n.\r\n"), std::string::npos);
}

}  // namespace
}  // namespace atelier
