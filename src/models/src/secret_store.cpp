// libsecret's headers come first: GLib's D-Bus structures have a member
// named "signals", which Qt defines as a keyword.
#include <libsecret/secret.h>

#include "models/secret_store.h"

#include <QByteArray>
#include <string>

namespace atelier {
namespace {

const SecretSchema* schema() {
  static const SecretSchema s = {SecretStore::kSchemaName,
                                 SECRET_SCHEMA_NONE,
                                 {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

// A failure to reach the bus or the service's name on it means no secret
// service answers; anything else is the service's own refusal (a locked
// keyring whose prompt was dismissed, for one).
SecretStore::Result failure(GError* error) {
  SecretStore::Result r;
  const bool unavailable =
      error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR || error->domain == G_SPAWN_ERROR;
  r.unavailable = unavailable;
  const QString detail = QString::fromUtf8(error->message);
  r.error = unavailable ? QStringLiteral("no secret service answers on the session bus (%1)").arg(detail)
                        : QStringLiteral("the secret service refused (%1)").arg(detail);
  g_error_free(error);
  return r;
}

SecretStore::Result success() {
  SecretStore::Result r;
  r.ok = true;
  return r;
}

}  // namespace

SecretStore::Result SecretStore::load(const QString& key) const {
  const QByteArray k = key.toUtf8();
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "key", k.constData(), nullptr);
  if (error != nullptr) {
    if (secret != nullptr) secret_password_free(secret);
    return failure(error);
  }
  Result r = success();
  if (secret != nullptr) {
    r.found = true;
    r.secret = QString::fromUtf8(secret);
    secret_password_free(secret);  // wipes the bytes
  }
  return r;
}

SecretStore::Result SecretStore::store(const QString& key, const QString& secret, const QString& label) const {
  if (secret.isEmpty()) return clear(key);
  const QByteArray k = key.toUtf8();
  const QByteArray l = label.toUtf8();
  QByteArray s = secret.toUtf8();
  GError* error = nullptr;
  const gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, l.constData(),
                                                     s.constData(), nullptr, &error, "key", k.constData(), nullptr);
  s.fill('\0');
  if (error != nullptr) return failure(error);
  if (!stored) {
    Result r;
    r.error = QStringLiteral("the secret service did not store the secret");
    return r;
  }
  return success();
}

SecretStore::Result SecretStore::clear(const QString& key) const {
  const QByteArray k = key.toUtf8();
  GError* error = nullptr;
  secret_password_clear_sync(schema(), nullptr, &error, "key", k.constData(), nullptr);
  if (error != nullptr) return failure(error);
  return success();
}

}  // namespace atelier
