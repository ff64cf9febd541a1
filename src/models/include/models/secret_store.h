// atelier::SecretStore: the program's secrets (passwords, tokens) in the
// desktop's secret store, the Secret Service on the session bus (GNOME
// Keyring, KWallet and others answer there), reached through libsecret.
// Each secret is found by its key under the schema "example.corvana.Atelier"
// with one attribute, "key"; nothing is kept in a file of ours and nothing
// is cached in the process: every call asks the service.
//
// Every call blocks until the service answers (a keyring the user must
// unlock first may show its own prompt), so callers keep it off the GUI
// thread where they can. Any thread may call; the object holds no state.
#pragma once

#include <QString>

namespace atelier {

class SecretStore {
 public:
  static constexpr const char* kSchemaName = "example.corvana.Atelier";

  struct Result {
    // The service answered and did what was asked.
    bool ok = false;
    // No secret service answers on the session bus (no bus, no service, or
    // the service failed to start): the caller can say so plainly.
    bool unavailable = false;
    // load: a secret is stored under the key.
    bool found = false;
    // load: the secret ("" when none is stored).
    QString secret;
    // Why the call failed, for the user and the log; never holds the secret.
    QString error;
  };

  // The secret under the key; ok with found false when there is none.
  Result load(const QString& key) const;
  // Stores (or replaces) the secret under the key; label is what the
  // desktop's keyring manager shows beside it. An empty secret clears the key.
  Result store(const QString& key, const QString& secret, const QString& label) const;
  // Removes the secret under the key; ok also when none was stored.
  Result clear(const QString& key) const;
};

}  // namespace atelier
