// The secret store against a real Secret Service (gnome-keyring-daemon on a
// private session bus, started by with_secret_service.sh for this program
// alone): a store, load and clear round trip read back by secret-tool as
// well, the mail password of the settings never in their file, and the
// move of a password an earlier version left in the file.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "atelier_testing/test_support.h"
#include "models/secret_store.h"
#include "models/workspace_settings.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

using atelier::testing::readFile;
using atelier::testing::writeFile;

// secret-tool's view of the keyring (an independent client): the secret
// stored under the key with this program's schema, or "" with none.
QString secretToolLookup(const QString& key) {
  QProcess tool;
  tool.start("secret-tool", {"lookup", "xdg:schema", SecretStore::kSchemaName, "key", key});
  if (!tool.waitForFinished(llog_testing::WaitLimitMs(30000))) return QStringLiteral("<secret-tool did not finish>");
  return QString::fromUtf8(tool.readAllStandardOutput());
}

class SecretStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Never against the user's own keyring.
    if (qEnvironmentVariableIsEmpty("ATELIER_TEST_SECRET_SERVICE"))
      GTEST_SKIP() << "needs a keyring of its own: run under src/testing/with_secret_service.sh (as CTest does)";
    ASSERT_TRUE(folder_.isValid());
  }
  QString iniPath() const { return folder_.filePath("startup.ini"); }

  QTemporaryDir folder_;
  SecretStore store_;
};

TEST_F(SecretStoreTest, StoreLoadReplaceAndClearARoundTrip) {
  const QString key = "test/round_trip";
  SecretStore::Result r = store_.load(key);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_FALSE(r.found);
  EXPECT_TRUE(r.secret.isEmpty());

  const QString secret = QString::fromUtf8("p\xc3\xa4ss w=rd;\"1\"");
  r = store_.store(key, secret, "test secret");
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  r = store_.load(key);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.secret, secret);
  EXPECT_EQ(secretToolLookup(key), secret);
  // Another key stays apart.
  EXPECT_FALSE(store_.load("test/other").found);

  ASSERT_TRUE(store_.store(key, "second", "test secret").ok);
  EXPECT_EQ(store_.load(key).secret, "second");

  ASSERT_TRUE(store_.clear(key).ok);
  r = store_.load(key);
  EXPECT_TRUE(r.ok);
  EXPECT_FALSE(r.found);
  EXPECT_EQ(secretToolLookup(key), "");
  EXPECT_TRUE(store_.clear(key).ok) << "clearing a missing secret is no failure";
  // An empty secret clears.
  ASSERT_TRUE(store_.store(key, "third", "test secret").ok);
  ASSERT_TRUE(store_.store(key, QString(), "test secret").ok);
  EXPECT_FALSE(store_.load(key).found);
}

TEST_F(SecretStoreTest, TheMailPasswordIsInTheSecretStoreAndNeverInTheFile) {
  const QString password = "s3cret-Mail-Pa55";
  {
    WorkspaceSettings settings(folder_.path());
    settings.setReportServer("mail.example.test");
    QString error = "unset";
    ASSERT_TRUE(settings.setReportPassword(password, &error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    ASSERT_TRUE(settings.sync());
    EXPECT_EQ(settings.reportPassword(&error), password);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  }
  const QByteArray file = readFile(iniPath());
  EXPECT_TRUE(file.contains("mail.example.test")) << file.constData();
  EXPECT_FALSE(file.contains(password.toUtf8())) << file.constData();
  EXPECT_FALSE(file.contains("password")) << file.constData();
  EXPECT_EQ(secretToolLookup("report/password"), password);
  {
    WorkspaceSettings again(folder_.path());
    EXPECT_EQ(again.reportPassword(), password);
    ASSERT_TRUE(again.setReportPassword(QString()));
    EXPECT_EQ(again.reportPassword(), "");
  }
  EXPECT_EQ(secretToolLookup("report/password"), "");
  EXPECT_FALSE(readFile(iniPath()).contains("password"));
}

TEST_F(SecretStoreTest, APasswordLeftInTheFileMovesToTheSecretStoreOnce) {
  ASSERT_TRUE(writeFile(iniPath(), "[report]\nserver=mail.example.test\npassword=old-Plain-pw\naccount=me\n"));
  {
    WorkspaceSettings settings(folder_.path());
    // Moved when the store was opened, before any read of the password.
    const QByteArray file = readFile(iniPath());
    EXPECT_FALSE(file.contains("old-Plain-pw")) << file.constData();
    EXPECT_FALSE(file.contains("password")) << file.constData();
    EXPECT_TRUE(file.contains("server=mail.example.test")) << file.constData();
    EXPECT_TRUE(file.contains("account=me")) << file.constData();
    EXPECT_EQ(secretToolLookup("report/password"), "old-Plain-pw");
    QString error;
    EXPECT_EQ(settings.reportPassword(&error), "old-Plain-pw") << error.toStdString();
    EXPECT_EQ(settings.reportServer(), "mail.example.test");
    EXPECT_TRUE(settings.migrateReportPassword()) << "nothing left to move";
  }
  // Once: a password changed since is not overwritten by a later start.
  {
    WorkspaceSettings settings(folder_.path());
    ASSERT_TRUE(settings.setReportPassword("changed-since"));
  }
  WorkspaceSettings later(folder_.path());
  EXPECT_EQ(later.reportPassword(), "changed-since");
  EXPECT_FALSE(readFile(iniPath()).contains("password"));
  ASSERT_TRUE(later.setReportPassword(QString()));
}

TEST_F(SecretStoreTest, AnEmptyPasswordLeftInTheFileIsRemovedAndNothingStored) {
  ASSERT_TRUE(writeFile(iniPath(), "[report]\npassword=\nport=465\n"));
  WorkspaceSettings settings(folder_.path());
  EXPECT_FALSE(readFile(iniPath()).contains("password"));
  EXPECT_EQ(settings.reportPort(), 465);
  QString error;
  EXPECT_EQ(settings.reportPassword(&error), "");
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  EXPECT_FALSE(store_.load("report/password").found);
}

}  // namespace
}  // namespace atelier
