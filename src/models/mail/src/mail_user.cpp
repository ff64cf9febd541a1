#include "models/mail_user.h"

#include <cstdint>
#include <cstring>

#include "models/base64.h"

namespace {

QByteArray encoded(const QByteArray& field) {
  QByteArray out;
  return Base64Encode(out, field.constData(), static_cast<int32_t>(field.size()));
}

}  // namespace

void wipeBytes(QByteArray& bytes) {
  if (bytes.isEmpty()) return;
  // data() makes this string's own copy only when the bytes are shared, so
  // the zeros land on the bytes this string alone holds.
  explicit_bzero(bytes.data(), static_cast<size_t>(bytes.size()));
}

User::User(const QByteArray& name, const QByteArray& password) : name_(name), password_(password) {}

User::~User() { wipeBytes(password_); }

User& User::operator=(const User& other) {
  if (this != &other) {
    name_ = other.name_;
    setPassword(other.password_);
  }
  return *this;
}

void User::setPassword(const QByteArray& password) {
  if (password_.constData() != password.constData()) wipeBytes(password_);
  password_ = password;
}

QByteArray User::encodedName() const { return encoded(name_); }

QByteArray User::encodedPassword() const { return encoded(password_); }

std::ostream& operator<<(std::ostream& out, const User& user) {
  return out << "User(" << user.name().toStdString() << ", password withheld)";
}
