/*
 * Keeps the session text as one item in the desktop's secret store. Save, load and delete pass the
 * same schema and the same service and user pair, so they address the same item and a save
 * replaces the earlier text. Each call blocks until the secret service answers, and a GError
 * leaves as plain text through take_error().
 */
#include "platform/secret_session_store.hpp"

#include <libsecret/secret.h>

namespace morvat {

namespace {

// Static, so the returned pointer stays valid; the entry with a null name ends the attribute list.
const SecretSchema* session_schema() {
  // DONT_MATCH_NAME: the item is found by its two attributes alone.
  static const SecretSchema schema = {
      "com.morvat.pos.Session",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// Takes ownership of e and copies its message before freeing it. Null is allowed and gives the
// fallback text.
std::string take_error(GError* e) {
  std::string text = e && e->message ? e->message : "unknown secret service error";
  if (e) g_error_free(e);
  return text;
}

class SecretSessionStore final : public SessionStore {
 public:
  Result<std::optional<std::string>, std::string> load_session() override {
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(session_schema(), nullptr, &error, "service",
                                                kSessionService, "user", kSessionUser, nullptr);
    if (error) {
      if (secret) secret_password_free(secret);
      return err(take_error(error));
    }
    // Null without an error means that no item exists: a success holding an empty optional,
    // distinct from a failed lookup.
    if (!secret) return std::optional<std::string>{};
    // Copied first, because libsecret's buffer has to be released with secret_password_free.
    std::string text(secret);
    secret_password_free(secret);
    return std::optional<std::string>(std::move(text));
  }

  Status<std::string> save_session(const std::string& text) override {
    GError* error = nullptr;
    gboolean ok = secret_password_store_sync(session_schema(), SECRET_COLLECTION_DEFAULT,
                                             "Morvat POS back-end session", text.c_str(), nullptr,
                                             &error, "service", kSessionService, "user",
                                             kSessionUser, nullptr);
    // FALSE without a GError is a failure too, reported with the fallback text.
    if (error || !ok) return err(take_error(error));
    return Unit{};
  }

  Status<std::string> delete_session() override {
    GError* error = nullptr;
    // FALSE without an error: nothing was stored, which counts as success.
    secret_password_clear_sync(session_schema(), nullptr, &error, "service", kSessionService,
                               "user", kSessionUser, nullptr);
    if (error) return err(take_error(error));
    return Unit{};
  }

  std::string store_name() const override { return "os_credential_store"; }
};

}  // namespace

std::shared_ptr<SessionStore> make_secret_session_store() {
  return std::make_shared<SecretSessionStore>();
}

}  // namespace morvat
