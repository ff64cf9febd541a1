// User: the account with which the problem-report mail client signs in to
// its mail server (held by shared pointer by the client; the problem-report
// dialog creates and fills it). Two byte strings, in this order: the name
// (the account's mail address) and the password.
//
// The sign-in is SMTP's LOGIN mechanism: after "AUTH LOGIN" the client sends
// encodedName() and then encodedPassword(), each followed by "\r\n".
//
// The password is a secret, and base64 is an encoding, not protection: the
// texts below are the password itself to anyone who reads them. So:
// - the mail client sends them only inside a TLS session (SMTPS, or
//   STARTTLS answered by the server), with the server's certificate checked,
//   and refuses the LOGIN step on a plain connection;
// - the account and password come from the settings (with their defaults
//   there), never built into the program;
// - a User has no printing or logging form that shows the password: the
//   stream operator below writes the name only, and nothing here logs;
// - the password's bytes are overwritten with zeros when the record is
//   destroyed or its password replaced.
#pragma once

#include <QByteArray>
#include <ostream>

class User {
 public:
  User() = default;
  User(const QByteArray& name, const QByteArray& password);
  ~User();
  User(const User&) = default;
  User& operator=(const User& other);

  const QByteArray& name() const { return name_; }
  const QByteArray& password() const { return password_; }
  void setName(const QByteArray& name) { name_ = name; }
  // The old password's bytes are wiped first.
  void setPassword(const QByteArray& password);

  // Base64 of the name's / the password's bytes (RFC 4648, no line breaks);
  // empty for an empty field. The record is left as it was.
  QByteArray encodedName() const;
  QByteArray encodedPassword() const;

 private:
  QByteArray name_;
  QByteArray password_;
};

// "User(<name>, password withheld)": the form in which a record may appear
// in a log line or a test message.
std::ostream& operator<<(std::ostream& out, const User& user);

// Overwrites the bytes of `bytes` with zeros where they lie, without making
// a copy first: bytes shared with another byte string are left to that one,
// which still uses them (only this string's own copy is wiped then). The
// size stays.
void wipeBytes(QByteArray& bytes);
