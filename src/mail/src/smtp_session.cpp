#include "mail/smtp_session.h"

#include <QSaveFile>
#include <QString>

#include "llog/llog.h"
#include "mail/mail.h"
#include "mail/tcp_socket.h"
#include "models/mail_user.h"

namespace atelier {
namespace {

constexpr const char* kEnd = "\r\n";

// "250-..." continues a reply, "250 ..." (or "250" alone) ends it.
bool lastLineOfReply(const std::string& line) {
  return line.size() >= 3 && isdigit(static_cast<unsigned char>(line[0])) &&
         isdigit(static_cast<unsigned char>(line[1])) && isdigit(static_cast<unsigned char>(line[2])) &&
         (line.size() == 3 || line[3] == ' ');
}

bool offersStartTls(const std::string& ehlo) {
  size_t at = 0;
  while (at < ehlo.size()) {
    size_t end = ehlo.find('\n', at);
    if (end == std::string::npos) end = ehlo.size();
    std::string keyword = ehlo.substr(at + std::min<size_t>(4, end - at), end - at - std::min<size_t>(4, end - at));
    while (!keyword.empty() && (keyword.back() == '\r' || keyword.back() == ' ')) keyword.pop_back();
    for (char& c : keyword) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    if (keyword == "STARTTLS") return true;
    at = end + 1;
  }
  return false;
}

}  // namespace

SmtpSession::SmtpSession(std::shared_ptr<TcpSocket> socket, std::string serverName, std::shared_ptr<User> user,
                         std::string transcriptPath)
    : socket_(std::move(socket)),
      server_name_(std::move(serverName)),
      user_(std::move(user)),
      transcript_path_(std::move(transcriptPath)) {}

void SmtpSession::record(const std::string& text) {
  if (transcript_cut_) return;
  if (transcript_.size() + text.size() <= kMaxTranscriptBytes) {
    transcript_ += text;
    return;
  }
  transcript_.append(text, 0, kMaxTranscriptBytes - transcript_.size());
  transcript_ += "\r\n[the transcript is cut here: it would be longer than " + std::to_string(kMaxTranscriptBytes) +
                 " bytes]\r\n";
  transcript_cut_ = true;
}

void SmtpSession::stop(const std::string& why) {
  stopped_ = true;
  failed_code_ = kNoReply;
  error_ = why;
  if (canceled())
    LLOG(WARNING) << "problem report: " << why;
  else
    LLOG(ERROR) << "problem report: " << why;
}

SmtpSession::Reply SmtpSession::readReply() {
  Reply reply;
  if (stopped_) return reply;
  std::string& buffer = pending_;
  for (;;) {
    // Whole lines already here: a reply ends at its last line.
    size_t start = 0;
    for (size_t end = buffer.find("\r\n", start); end != std::string::npos; end = buffer.find("\r\n", start)) {
      const std::string line = buffer.substr(start, end - start);
      start = end + 2;
      if (lastLineOfReply(line)) {
        reply.text = buffer.substr(0, start);
        reply.code = std::stoi(line.substr(0, 3));
        buffer.erase(0, start);
        record(reply.text);
        return reply;
      }
    }
    // What is left is a line without its end: bounded, as is the reply.
    if (buffer.size() - start > kMaxLineBytes || start > kMaxReplyBytes) {
      record(buffer.substr(0, std::min(buffer.size(), kMaxLineBytes)));
      buffer.clear();
      stop(start > kMaxReplyBytes ? "The mail server's reply is longer than " + std::to_string(kMaxReplyBytes) + " bytes"
                                  : "The mail server's reply has a line longer than " + std::to_string(kMaxLineBytes) +
                                        " bytes");
      return reply;
    }
    if (canceled()) {
      stop("The report was canceled");
      return reply;
    }
    if (std::chrono::steady_clock::now() >= deadline_) {
      stop("The mail server did not finish within " + std::to_string(time_limit_ms_ / 1000) + " s");
      return reply;
    }
    const std::string more = socket_ && socket_->isConnected() ? socket_->read() : std::string();
    if (more.empty()) {
      if (canceled() || std::chrono::steady_clock::now() >= deadline_) continue;  // said above
      reply.text = buffer;
      buffer.clear();
      record(reply.text);
      return reply;  // nothing more came: no (whole) reply
    }
    buffer += more;
  }
}

SmtpSession::Reply SmtpSession::command(const std::string& text) {
  if (stopped_ || !socket_) return Reply{};
  if (!socket_->write(text)) {
    if (canceled()) stop("The report was canceled");
    else if (std::chrono::steady_clock::now() >= deadline_)
      stop("The mail server did not finish within " + std::to_string(time_limit_ms_ / 1000) + " s");
    return Reply{};
  }
  return readReply();
}

bool SmtpSession::expect(const Reply& reply, int expected, const char* step) {
  if (reply.code == expected) return true;
  if (stopped_) return false;  // the reason is said
  failed_code_ = reply.code;
  if (reply.code == kNoReply) {
    error_ = std::string("No reply from the mail server to ") + step;
  } else {
    error_ = reply.text;
    while (!error_.empty() && (error_.back() == '\n' || error_.back() == '\r')) error_.pop_back();
    // The server's reply is written, without the password's texts.
    LLOG(ERROR) << "problem report: " << step << " refused: " << error_;
  }
  if (reply.code != kNoReply) command(std::string("QUIT") + kEnd);
  return false;
}

int SmtpSession::send(const Mail& mail) {
  transcript_.clear();
  pending_.clear();
  error_.clear();
  failed_code_ = 0;
  stopped_ = false;
  transcript_cut_ = false;
  deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(time_limit_ms_);
  if (socket_) socket_->setDeadline(deadline_);
  const auto run = [&]() -> bool {
    if (!socket_ || !socket_->isConnected()) {
      failed_code_ = kNoReply;
      error_ = "No connection to the mail server";
      return false;
    }
    if (!expect(readReply(), 220, "the greeting")) return false;
    const std::string ehlo = "EHLO " + server_name_ + kEnd;
    Reply hello = command(ehlo);
    if (!expect(hello, 250, "EHLO")) return false;
    if (!socket_->isEncrypted()) {
      if (!offersStartTls(hello.text)) {
        failed_code_ = kNoReply;
        error_ = kNoEncryption;
        command(std::string("QUIT") + kEnd);
        return false;
      }
      if (!expect(command(std::string("STARTTLS") + kEnd), 220, "STARTTLS")) return false;
      std::string why;
      pending_.clear();
      if (!socket_->startEncryption(why)) {
        if (canceled()) {
          stop("The report was canceled");
          return false;
        }
        failed_code_ = kNoReply;
        error_ = "The mail server's encryption failed: " + why;
        return false;
      }
      if (!expect(command(ehlo), 250, "EHLO")) return false;
    }
    // Only inside TLS from here on.
    if (!expect(command(std::string("AUTH LOGIN") + kEnd), 334, "AUTH LOGIN")) return false;
    if (!expect(command(user_ ? user_->encodedName().toStdString() + kEnd : kEnd), 334, "the account name"))
      return false;
    if (!expect(command(user_ ? user_->encodedPassword().toStdString() + kEnd : kEnd), 235, "the password"))
      return false;
    if (!expect(command("MAIL FROM:" + Mail::bracketed(mail.sender()) + kEnd), 250, "MAIL FROM")) return false;
    for (const std::string& recipient : mail.recipients())
      if (!expect(command("RCPT TO:" + Mail::bracketed(recipient) + kEnd), 250, "RCPT TO")) return false;
    if (!expect(command(std::string("DATA") + kEnd), 354, "DATA")) return false;
    const std::string message = mail.compose();
    record(message);
    record(kEnd);
    if (!expect(command(message), 250, "the message")) return false;
    command(std::string("QUIT") + kEnd);
    return true;
  };
  const bool sent = run();
  if (!transcript_path_.empty()) {
    QSaveFile file(QString::fromStdString(transcript_path_));
    if (!file.open(QIODevice::WriteOnly) || file.write(transcript_.data(), static_cast<qint64>(transcript_.size())) < 0 ||
        !file.commit())
      LLOG(WARNING) << "problem report: the transcript could not be written to " << transcript_path_;
  }
  return sent ? 0 : (failed_code_ == 0 ? kNoReply : failed_code_);
}

}  // namespace atelier
