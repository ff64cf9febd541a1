// atelier::SmtpSession: the whole SMTP dialogue of one problem report, in
// one blocking call: the greeting, EHLO, encryption (STARTTLS and EHLO
// again, or a connection encrypted from the start), AUTH LOGIN, MAIL FROM,
// RCPT TO per recipient, DATA, the message and QUIT. Every reply code is
// checked; the first unexpected one (or a missing reply) ends the dialogue
// with QUIT. The account's name and password are sent only over an
// encrypted connection: a server that offers no encryption is left before
// AUTH. The transcript file (replaced on every send) records the server's
// replies and the message, never the sign-in texts, up to a bound. Reply
// lines and replies are bounded, and the whole dialogue has a time limit;
// another thread may cancel it. Runs on the calling thread, which its waits
// block (not the GUI thread).
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

class User;

namespace atelier {

class Mail;
class TcpSocket;

class SmtpSession {
 public:
  // Reply code standing for "no reply" (no connection, a time-out, a
  // refused encryption).
  static constexpr int kNoReply = -1;
  static constexpr const char* kNoEncryption = "The mail server does not offer encryption";
  // The longest reply line read (SMTP's own limit is 512 bytes) and the
  // longest whole reply; a longer one ends the dialogue.
  static constexpr size_t kMaxLineBytes = 4096;
  static constexpr size_t kMaxReplyBytes = 64 * 1024;
  // The transcript keeps at most this much; the rest is cut with a note.
  static constexpr size_t kMaxTranscriptBytes = 8 * 1024 * 1024;
  // The whole dialogue's time limit unless set otherwise (5 minutes).
  static constexpr int kDefaultTimeLimitMs = 5 * 60 * 1000;

  SmtpSession(std::shared_ptr<TcpSocket> socket, std::string serverName, std::shared_ptr<User> user,
              std::string transcriptPath = std::string());

  // 0 when the server took the message; otherwise the unexpected reply
  // code (kNoReply when none came), with the reason in error().
  int send(const Mail& mail);
  // The time the whole of send() may take; past it the dialogue ends with
  // kNoReply and "The mail server did not finish within N s".
  void setTimeLimitMs(int ms) { time_limit_ms_ = ms; }
  // A flag another thread sets to end the dialogue at its next wait
  // (kNoReply, "The report was canceled"); the socket should watch the same
  // flag so that its waits end too.
  void setCancelFlag(std::shared_ptr<const std::atomic<bool>> canceled) { canceled_ = std::move(canceled); }
  // The server's reply that ended the dialogue, or the reason no reply came.
  const std::string& error() const { return error_; }

 private:
  struct Reply {
    int code = kNoReply;
    std::string text;
  };
  // Reads one whole reply (its last line "ddd text").
  Reply readReply();
  Reply command(const std::string& text);
  // The reply's code is `expected`; else the dialogue ends (QUIT) with it.
  bool expect(const Reply& reply, int expected, const char* step);
  void record(const std::string& text);
  // Ends the dialogue here (no QUIT: the server is not waited for again).
  void stop(const std::string& why);
  bool canceled() const { return canceled_ && canceled_->load(); }

  std::shared_ptr<TcpSocket> socket_;
  std::string server_name_;
  std::shared_ptr<User> user_;
  std::string transcript_path_;
  std::string transcript_;
  std::string pending_;
  std::string error_;
  int failed_code_ = 0;
  int time_limit_ms_ = kDefaultTimeLimitMs;
  std::shared_ptr<const std::atomic<bool>> canceled_;
  std::chrono::steady_clock::time_point deadline_;
  bool stopped_ = false;
  bool transcript_cut_ = false;
};

}  // namespace atelier
