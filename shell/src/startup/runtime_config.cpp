/*
 * Turns configuration texts fixed at compile time into a checked RuntimeConfig. builtin_config
 * gathers the texts, running_version picks the version, and build_runtime_config trims and
 * validates the origins and update channel. Failures come back as error values, so a caller does
 * not receive a half-filled configuration.
 */
#include "startup/runtime_config.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/origin.hpp"
#include "core/text.hpp"

#ifndef MORVAT_API_ORIGIN
#define MORVAT_API_ORIGIN "https://localhost:8443"
#endif
#ifndef MORVAT_WEB_ORIGIN
// Falls back to the API origin's macro, so a build that defines only MORVAT_API_ORIGIN moves both
// origins.
#define MORVAT_WEB_ORIGIN MORVAT_API_ORIGIN
#endif
#ifndef MORVAT_UPDATE_ENDPOINT
#define MORVAT_UPDATE_ENDPOINT ""
#endif
#ifndef MORVAT_UPDATE_KEY
#define MORVAT_UPDATE_KEY ""
#endif

namespace morvat {

namespace {

std::string trim(std::string_view s) {
  const char* ws = " \t\r\n\f\v";
  auto b = s.find_first_not_of(ws);
  // Blank text ends here; npos passed to substr as a start would throw.
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(ws);
  // e is the index of the last kept character, hence + 1: " ab " has b = 1 and e = 2, giving
  // length 2.
  return std::string(s.substr(b, e - b + 1));
}

Result<std::string, IpcError> checked_origin(const std::string& text, const std::string& fallback) {
  std::string t = trim(text);
  // The fallback replaces blank text only; a non-blank origin that fails validation is an error.
  if (t.empty()) t = trim(fallback);
  auto v = validate_origin(t);
  if (!v) return err(ipc_error_from_core(std::move(v).error()));
  return std::move(v).value();
}

}  // namespace

BuiltinConfig builtin_config() {
  // default_origin takes the compiled API origin and keeps it even when the environment replaces
  // api_origin below.
  BuiltinConfig c{MORVAT_API_ORIGIN, MORVAT_WEB_ORIGIN, MORVAT_API_ORIGIN, MORVAT_UPDATE_ENDPOINT,
                  MORVAT_UPDATE_KEY};
#ifdef MORVAT_TEST_BUILD
  if (const char* v = std::getenv("MORVAT_API_ORIGIN"); v && *v) c.api_origin = v;
  if (const char* v = std::getenv("MORVAT_WEB_ORIGIN"); v && *v) c.web_origin = v;
  // The update channel of a test: a local server and a key made for the test.
  if (const char* v = std::getenv("MORVAT_UPDATE_ENDPOINT")) c.update_endpoint = v;
  // Unlike the origins, an empty variable is accepted here, so a test can switch the channel off.
  if (const char* v = std::getenv("MORVAT_UPDATE_KEY")) c.update_key = v;
#endif
  return c;
}

Result<RuntimeConfig, IpcError> build_runtime_config(const BuiltinConfig& builtin,
                                                      std::string version) {
  RuntimeConfig config;
  config.version = std::move(version);

  std::string key = trim(builtin.update_key);
  std::string endpoint = trim(builtin.update_endpoint);
  // With only one of the two present, updater stays unset and the endpoint is not checked.
  if (!key.empty() && !endpoint.empty()) {
    if (!is_https_url(endpoint)) {
      return err(new_ipc_error(codes::kInvalidInput, "updater endpoint must be an https URL"));
    }
    config.updater = RuntimeConfig::Updater{key, endpoint};
  }

  auto api = checked_origin(builtin.api_origin, builtin.default_origin);
  if (!api) return err(std::move(api).error());
  auto web = checked_origin(builtin.web_origin, builtin.default_origin);
  if (!web) return err(std::move(web).error());
  config.api_origin = std::move(api).value();
  config.web_origin = std::move(web).value();
  return config;
}

Result<RuntimeConfig, IpcError> program_runtime_config() {
  return build_runtime_config(builtin_config(), running_version());
}

const char* program_version() { return MORVAT_VERSION; }

std::string running_version() {
#ifdef MORVAT_TEST_BUILD
  // A test package carries a "newer" copy of the same program: the version text beside it.
  std::error_code ec;
  // The link names the running executable, so the lookup does not depend on the working directory.
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    std::ifstream in(self.parent_path() / "test-version.txt");
    std::stringstream text;
    // Inserting an empty file sets the stream's fail bit, so it falls through to the built
    // version, as blank text does.
    if (in && (text << in.rdbuf())) {
      std::string v = trim(text.str());
      if (!v.empty()) return v;
    }
  }
#endif
  return program_version();
}

}  // namespace morvat
