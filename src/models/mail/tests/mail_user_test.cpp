// The mail account's sign-in texts against coreutils' base64 program, the
// encoder's refusals, and the account's secret: never in a log line, wiped
// where it lies.
#include <QTemporaryDir>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "atelier_testing/test_support.h"
#include "knifebase/Process.h"
#include "llog/llog.h"
#include "models/base64.h"
#include "models/mail_user.h"

namespace {

using atelier::testing::LogCapture;

// What `base64 -w 0` prints for the bytes (written to a file first, so every
// byte value reaches the program unchanged).
QByteArray coreutilsBase64(const QByteArray& bytes) {
  QTemporaryDir dir;
  const QString path = dir.filePath("bytes");
  EXPECT_TRUE(atelier::testing::writeFile(path, bytes));
  const knife::ProcessResult r = knife::RunProcess({"base64", "-w", "0", path.toStdString()});
  EXPECT_TRUE(r.Succeeded());
  QByteArray text = QByteArray::fromStdString(r.output);
  while (text.endsWith('\n')) text.chop(1);
  return text;
}

int trailingPads(const QByteArray& text) {
  int n = 0;
  for (int i = text.size() - 1; i >= 0 && text[i] == '='; --i) ++n;
  return n;
}

const QByteArray kSecret("Tr0ub4dor&3-correct-horse");

TEST(MailSignInTexts, ShortFieldsHaveTheirLengthsAndPaddingAndMatchCoreutils) {
  struct Row {
    QByteArray bytes;
    int length;
    int pads;
  };
  const Row rows[] = {
      {QByteArray(), 0, 0},
      {QByteArray("\x00", 1), 4, 2},
      {QByteArray("\xff\x00", 2), 4, 1},
      {QByteArray("a\xff\x00", 3), 4, 0},
      {QByteArray("\x00\xff\x10\x80", 4), 8, 2},
  };
  LogCapture log;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bytes.size());
    const User user(row.bytes, row.bytes);
    const QByteArray name = user.encodedName();
    const QByteArray password = user.encodedPassword();
    EXPECT_EQ(name.size(), row.length);
    EXPECT_EQ(trailingPads(name), row.pads);
    EXPECT_EQ(name, coreutilsBase64(row.bytes));
    EXPECT_EQ(password, name);
  }
  EXPECT_EQ(log.text().find(kSecret.toStdString()), std::string::npos);
}

TEST(MailSignInTexts, RandomFieldsUpToFourKibibytesMatchCoreutilsAndLeaveTheRecordAsItWas) {
  std::mt19937 random(20261219);
  std::uniform_int_distribution<int> byte(0, 255);
  LogCapture log;
  for (const int size : {5, 6, 7, 57, 58, 59, 255, 256, 1000, 4094, 4095, 4096}) {
    SCOPED_TRACE(size);
    QByteArray name(size, '\0');
    QByteArray password(size, '\0');
    for (int i = 0; i < size; ++i) {
      name[i] = static_cast<char>(byte(random));
      password[i] = static_cast<char>(byte(random));
    }
    // Both extreme byte values, in the first and last group and inside.
    name[0] = '\x00';
    name[size - 1] = '\xff';
    password[0] = '\xff';
    password[size / 2] = '\x00';
    password[size - 1] = '\x00';
    const User user(name, password);
    const char* nameBytes = user.name().constData();
    const char* passwordBytes = user.password().constData();

    EXPECT_EQ(user.encodedName(), coreutilsBase64(name));
    EXPECT_EQ(user.encodedPassword(), coreutilsBase64(password));
    EXPECT_EQ(user.encodedPassword(), user.encodedPassword());
    EXPECT_EQ(user.encodedName().indexOf('\n'), -1);

    EXPECT_EQ(user.name(), name);
    EXPECT_EQ(user.password(), password);
    EXPECT_EQ(user.name().constData(), nameBytes);
    EXPECT_EQ(user.password().constData(), passwordBytes);
  }
  const User account("reports@example.com", kSecret);
  EXPECT_EQ(account.encodedPassword(), coreutilsBase64(kSecret));
  EXPECT_EQ(log.text().find(kSecret.toStdString()), std::string::npos);
}

TEST(MailSignInTexts, EncoderEmptiesItsOutputAndRefusesSizesItCannotEncode) {
  const char bytes[] = "abcd";
  struct Row {
    const char* what;
    const char* data;
    int32_t size;
    QByteArray text;
  };
  const Row rows[] = {
      {"four bytes", bytes, 4, "YWJjZA=="},
      {"no bytes", bytes, 0, ""},
      {"negative size", bytes, -1, ""},
      {"smallest size", bytes, INT32_MIN, ""},
      {"null pointer", nullptr, 4, ""},
      // Its text would not fit a byte string; the bytes are not read.
      {"largest size", bytes, INT32_MAX, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    QByteArray out("left over from before");
    QByteArray& result = Base64Encode(out, row.data, row.size);
    EXPECT_EQ(&result, &out);
    EXPECT_EQ(out, row.text);
  }
}

TEST(MailAccountSecret, LogAndPrintFormsShowTheNameButNotThePassword) {
  const User user("reports@example.com", kSecret);
  std::ostringstream printed;
  printed << user;
  EXPECT_EQ(printed.str(), "User(reports@example.com, password withheld)");
  EXPECT_EQ(::testing::PrintToString(user).find(kSecret.toStdString()), std::string::npos);

  LogCapture log;
  LLOG(INFO) << "signing in as " << user;
  const std::string text = log.text();
  EXPECT_NE(text.find("signing in as User(reports@example.com, password withheld)"), std::string::npos) << text;
  EXPECT_EQ(text.find(kSecret.toStdString()), std::string::npos);
}

TEST(MailAccountSecret, WipingZeroesTheBytesWhereTheyLieAndSparesSharedCopies) {
  QByteArray alone(kSecret.constData(), kSecret.size());
  const char* where = alone.constData();
  wipeBytes(alone);
  EXPECT_EQ(alone.constData(), where);
  EXPECT_EQ(alone, QByteArray(kSecret.size(), '\0'));

  // A copy that still shares the bytes keeps them: only the wiped string's
  // own copy is zeroed.
  QByteArray kept(kSecret.constData(), kSecret.size());
  QByteArray sharing = kept;
  wipeBytes(sharing);
  EXPECT_EQ(kept, kSecret);
  EXPECT_EQ(sharing, QByteArray(kSecret.size(), '\0'));

  // Replacing a password wipes the old one; the record takes the new bytes.
  User user("reports@example.com", QByteArray(kSecret.constData(), kSecret.size()));
  QByteArray old = user.password();
  user.setPassword("next");
  EXPECT_EQ(user.password(), "next");
  EXPECT_EQ(old, kSecret);  // shared with the record until replaced, so kept
  user.setPassword(user.password());
  EXPECT_EQ(user.password(), "next");
  User copy;
  copy = user;
  EXPECT_EQ(copy.password(), "next");
  EXPECT_EQ(copy.encodedName(), user.encodedName());
}

}  // namespace
