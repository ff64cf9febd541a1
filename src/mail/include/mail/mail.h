// atelier::Mail: one problem-report message: sender, recipients, subject,
// HTML body and attached text files (the day's log), and its composer.
//
// The composed text is what DATA carries, ending with the end-of-data line:
// "MIME-Version: 1.0"; one "To:" line with every recipient; the subject with
// CR and LF turned into spaces and, when it holds anything but printable
// ASCII, as RFC 2047 encoded words (UTF-8); without attachments the body as
// a "text/html; charset=UTF-8" part, with them a multipart/mixed message
// (the HTML part, then one "text/plain" attachment per file under its file
// name) closed by its final boundary. Body and attachments travel in base64
// (lines of 76), so no line is too long for SMTP and the bytes arrive as they
// are; every line ends in CR LF and a line that begins with "." is
// dot-stuffed. Texts are UTF-8.
#pragma once

#include <string>
#include <vector>

namespace atelier {

class Mail {
 public:
  static constexpr const char* kBoundary = "boundary_str";

  Mail(std::string sender, std::vector<std::string> recipients, std::string subject, std::string body);

  // Appends a file to attach (a file that cannot be read gives an empty one).
  void addAttachment(const std::string& path);
  std::string sender() const { return sender_; }
  std::vector<std::string> recipients() const { return recipients_; }
  const std::vector<std::string>& attachments() const { return attachments_; }
  std::string compose() const;

  // The subject as its header carries it (see above).
  static std::string encodedSubject(const std::string& subject);
  // An address as the envelope and the headers carry it: in angle brackets
  // (kept when it has them), without CR or LF.
  static std::string bracketed(const std::string& address);
  // The part of a path after its last "/" (the whole path without one).
  static std::string fileName(const std::string& path);
  // CR LF line ends, and a "." doubled at the start of every line.
  static std::string dotStuffed(const std::string& text);

 private:
  std::string sender_;
  std::vector<std::string> recipients_;
  std::string subject_;
  std::string body_;
  std::vector<std::string> attachments_;
};

}  // namespace atelier
