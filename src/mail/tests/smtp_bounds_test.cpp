// The SMTP session against hostile servers on 127.0.0.1: a reply line that
// never ends (a bounded transcript and memory, the send ends), a server that
// answers one byte at a time (the whole send's time limit ends it with its
// message), and a cancel from another thread that ends the waits at once.
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "hostile_smtp_server.h"
#include "mail/mail.h"
#include "mail/smtp_session.h"
#include "mail/tcp_socket.h"
#include "models/mail_user.h"

namespace atelier {
namespace {

using mail_testing::HostileSmtpServer;
using Clock = std::chrono::steady_clock;

TEST(SmtpBounds, HostileServersEndTheSendWithTheirReason) {
  struct Case {
    const char* what;
    HostileSmtpServer::Mode mode;
    int timeLimitMs;
    int cancelAfterMs;  // 0: no cancel
    const char* error;
  };
  const Case cases[] = {
      {"a greeting line without its end", HostileSmtpServer::Mode::kFlood, 60000, 0,
       "The mail server's reply has a line longer than 4096 bytes"},
      {"one byte at a time", HostileSmtpServer::Mode::kDribble, 2000, 0, "The mail server did not finish within 2 s"},
      {"canceled while the server dribbles", HostileSmtpServer::Mode::kDribble, 60000, 300,
       "The report was canceled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString transcript = folder.filePath("smtp_transcript.txt");
    HostileSmtpServer server(c.mode, size_t{64} << 20, 300);
    ASSERT_GT(server.port(), 0);
    auto canceled = std::make_shared<std::atomic<bool>>(false);
    const Clock::time_point start = Clock::now();
    // Every single wait is shorter than the pause between two bytes is long
    // in total: only the whole send's limit (or the cancel) ends it.
    auto socket = std::make_shared<QtTcpSocket>("127.0.0.1", static_cast<uint16_t>(server.port()), false, 1000,
                                                canceled);
    SmtpSession session(socket, "127.0.0.1", std::make_shared<User>(QByteArray("a"), QByteArray("b")),
                        transcript.toStdString());
    session.setTimeLimitMs(c.timeLimitMs);
    session.setCancelFlag(canceled);
    std::thread canceler;
    if (c.cancelAfterMs > 0)
      canceler = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(c.cancelAfterMs));
        canceled->store(true);
      });
    const int code = session.send(Mail("s@mail.test", {"r@mail.test"}, "subject", "<p>body</p>"));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    if (canceler.joinable()) canceler.join();
    EXPECT_EQ(code, SmtpSession::kNoReply);
    EXPECT_EQ(session.error(), c.error);
    // The limit (or the cancel) and one step of a wait, with room for a slow
    // machine; without the bounds these run for half a minute.
    EXPECT_LT(took, (c.cancelAfterMs > 0 ? c.cancelAfterMs : c.timeLimitMs) + 10000) << took;
    EXPECT_LE(QFileInfo(transcript).size(), static_cast<qint64>(SmtpSession::kMaxLineBytes + 64));
    if (c.mode == HostileSmtpServer::Mode::kFlood) {
      EXPECT_LT(server.sent(), size_t{64} << 20);
    }
  }
}

}  // namespace
}  // namespace atelier
