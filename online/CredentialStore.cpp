/*
 * Stores, finds and forgets one secret per user, with the libsecret store tried first and a
 * private file as the fallback. The three public functions ask SecretStoreReachable() before
 * touching the store, and a failed store call is logged and treated as no result, which leads on
 * to the file. The calls are synchronous, so the caller waits for the store to answer.
 */
#include "online/CredentialStore.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <optional>
#include <string_view>

#include "foundation/DebugLog.h"
#include "foundation/Files.h"
#include "foundation/xml/XmlFile.h"

namespace orv {
namespace {

constexpr char kUserAttribute[] = "user";

// The user name is the one attribute that store, look-up and clear match on; the entry with a null
// name ends the attribute list.
const SecretSchema* AccountSchema() {
  static const SecretSchema schema = {
      "org.kellmoor.orv3.AccountPassword",
      SECRET_SCHEMA_NONE,
      {{kUserAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &schema;
}

// Logs a failed call of the secret store (never the secret) and frees Error.
void LogStoreError(std::string_view what, GError*& error) {
  // A null error means the call did not fail, so callers can pass theirs without testing it.
  if (error == nullptr) return;
  LogWarning(std::string("Secret store: ") + std::string(what) + ": " + error->message);
  g_error_free(error);
  error = nullptr;
}

bool StoreInSecretStore(const std::string& user, const std::string& secret) {
  GError* error = nullptr;
  const std::string label = "Orvelle 3 account " + user;
  const gboolean stored = secret_password_store_sync(AccountSchema(), SECRET_COLLECTION_DEFAULT,
                                                     label.c_str(), secret.c_str(), nullptr, &error,
                                                     kUserAttribute, user.c_str(), nullptr);
  LogStoreError("store", error);
  return stored != FALSE;
}

std::string LookUpInSecretStore(const std::string& user) {
  GError* error = nullptr;
  gchar* found = secret_password_lookup_sync(AccountSchema(), nullptr, &error, kUserAttribute,
                                             user.c_str(), nullptr);
  LogStoreError("look-up", error);
  if (found == nullptr) return {};
  // Copied first, because the buffer belongs to libsecret and must be released with
  // secret_password_free.
  std::string secret(found);
  secret_password_free(found);
  return secret;
}

void ClearInSecretStore(const std::string& user) {
  GError* error = nullptr;
  secret_password_clear_sync(AccountSchema(), nullptr, &error, kUserAttribute, user.c_str(),
                             nullptr);
  LogStoreError("clear", error);
}

}  // namespace

bool SecretStoreReachable() {
  // Looks at the environment without contacting the bus; a store that does not answer shows up
  // later as a failed call.
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return bus != nullptr && *bus != '\0';
}

bool StoreAccountSecret(const std::string& user, const std::string& file,
                        const std::string& secret) {
  if (SecretStoreReachable() && StoreInSecretStore(user, secret)) {
    // The waiting save is dropped before the file is deleted, or it could write the file again
    // afterwards.
    ForgetPrivateSave(file);
    DeleteFileIfExists(file);
    return true;
  }
  return SavePrivateText(file, secret);
}

std::string LoadAccountSecret(const std::string& user, const std::string& file) {
  if (SecretStoreReachable()) {
    std::string secret = LookUpInSecretStore(user);
    // An empty result covers both a missing entry and a failed look-up, so either falls through to
    // the file.
    if (!secret.empty()) return secret;
  }
  // One that waits to be written is newer than what the file holds.
  if (std::optional<std::string> waiting = WaitingPrivateText(file)) return *waiting;
  return FileExistsW(file) ? LoadFileText(file) : std::string();
}

// Clears both places without asking which one held the secret, since an earlier save may have used
// the other.
void ForgetAccountSecret(const std::string& user, const std::string& file) {
  if (SecretStoreReachable()) ClearInSecretStore(user);
  ForgetPrivateSave(file);
  DeleteFileIfExists(file);
}

}  // namespace orv
