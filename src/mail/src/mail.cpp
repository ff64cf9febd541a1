#include "mail/mail.h"

#include <fstream>
#include <sstream>

#include "models/base64.h"

namespace atelier {
namespace {

constexpr const char* kEnd = "\r\n";
constexpr size_t kBase64Line = 76;
// Bytes of subject per encoded word (its base64 stays within the 75
// characters an encoded word may have).
constexpr size_t kWordBytes = 39;

std::string withoutLineBreaks(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

std::string base64Lines(const std::string& bytes) {
  const std::string text = base64Encode(bytes.data(), bytes.size());
  std::string out;
  for (size_t at = 0; at < text.size(); at += kBase64Line) out += text.substr(at, kBase64Line) + kEnd;
  return out;
}

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The file name as a quoted header parameter: no quotes, back slashes or
// control characters.
std::string quotedName(std::string name) {
  for (char& c : name)
    if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
  return "\"" + name + "\"";
}

}  // namespace

Mail::Mail(std::string sender, std::vector<std::string> recipients, std::string subject, std::string body)
    : sender_(std::move(sender)), recipients_(std::move(recipients)), subject_(std::move(subject)), body_(std::move(body)) {}

void Mail::addAttachment(const std::string& path) { attachments_.push_back(path); }

std::string Mail::bracketed(const std::string& address) {
  std::string clean;
  for (char c : address)
    if (c != '\r' && c != '\n') clean += c;
  if (!clean.empty() && clean.front() == '<' && clean.back() == '>') return clean;
  return "<" + clean + ">";
}

std::string Mail::fileName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Mail::encodedSubject(const std::string& subject) {
  const std::string text = withoutLineBreaks(subject);
  bool plain = true;
  for (unsigned char c : text) plain = plain && c >= 0x20 && c < 0x7f;
  if (plain) return text;
  // Encoded words of whole UTF-8 characters, folded onto continuation lines.
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = std::min(text.size(), at + kWordBytes);
    while (end < text.size() && end > at + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    if (!out.empty()) out += "\r\n ";
    const std::string word = text.substr(at, end - at);
    out += "=?UTF-8?B?" + base64Encode(word.data(), word.size()) + "?=";
    at = end;
  }
  return out;
}

std::string Mail::dotStuffed(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  bool lineStart = true;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // CR LF: written with the LF
    if (c == '\n' || c == '\r') {
      out += kEnd;
      lineStart = true;
      continue;
    }
    if (lineStart && c == '.') out += '.';
    out += c;
    lineStart = false;
  }
  return out;
}

std::string Mail::compose() const {
  std::string head = "From: " + bracketed(sender_) + kEnd;
  std::string to;
  for (const std::string& r : recipients_) to += (to.empty() ? "" : ", ") + bracketed(r);
  if (!to.empty()) head += "To: " + to + kEnd;
  head += "Subject: " + encodedSubject(subject_) + kEnd;
  head += std::string("MIME-Version: 1.0") + kEnd;
  const std::string htmlPart = std::string("Content-Type: text/html; charset=UTF-8") + kEnd +
                               "Content-Transfer-Encoding: base64" + kEnd + kEnd + base64Lines(body_);
  std::string message;
  if (attachments_.empty()) {
    message = head + htmlPart;
  } else {
    const std::string delimiter = std::string("--") + kBoundary + kEnd;
    message = head + "Content-Type: multipart/mixed; boundary=\"" + kBoundary + "\"" + kEnd + kEnd;
    message += delimiter + htmlPart;
    for (const std::string& path : attachments_) {
      message += delimiter;
      message += std::string("Content-Type: text/plain; charset=UTF-8") + kEnd;
      message += "Content-Disposition: attachment; filename=" + quotedName(fileName(path)) + kEnd;
      message += std::string("Content-Transfer-Encoding: base64") + kEnd + kEnd;
      message += base64Lines(readWhole(path));
    }
    message += std::string("--") + kBoundary + "--" + kEnd;
  }
  return dotStuffed(message) + "." + kEnd;
}

}  // namespace atelier
