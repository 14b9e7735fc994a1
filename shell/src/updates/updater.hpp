#pragma once
// The update component: checks the channel's manifest, downloads a release's package and checks
// its signature. No Qt: its HTTP goes through an HttpTransport of its own (libcurl in the
// program: https only, redirects only to https, the back-end link's certificate set-up, never
// its cookies; 20 s to connect, 60 s without data).
//
// check(): GET of the endpoint with "Accept: application/json". 204 means no update; any other
// status outside 200-299 fails (logged at ERROR); a manifest over 1 MiB or one manifest.hpp
// refuses fails; a release is answered only when its version is newer than the running one in
// semantic-version order.
// download(): a URL that is not https is refused before any request; GET with
// "Accept: application/octet-stream"; a status outside 200-299 is "Download request failed
// with status: {status}"; a package over 256 MiB (announced or received) and a body cut short
// fail. The whole package is held in memory.
// verify(): minisign.hpp against the channel's key.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "http/transport.hpp"
#include "updates/install_layout.hpp"
#include "updates/manifest.hpp"
#include "updates/minisign.hpp"
#include "updates/package.hpp"
#include "updates/semver.hpp"

namespace morvat {

inline constexpr uint64_t kMaxManifestBytes = 1u << 20;
inline constexpr uint64_t kMaxPackageBytes = 256u << 20;

// What start-up registers when the build has an update channel (ShellState.updater).
struct UpdateComponent {
  // A fresh transport for each updater that is built.
  std::function<Result<std::shared_ptr<HttpTransport>, std::string>()> make_transport;
  // Where an install goes; none when the program does not run from a versioned layout.
  std::optional<VersionedLayout> layout;
  std::shared_ptr<FileWriter> writer = posix_file_writer();
};

class Updater {
 public:
  // Errors (texts for "update server: {e}"): the key cannot be read, the running version is not
  // a semantic version, the transport cannot be made.
  static Result<Updater, std::string> build(const std::string& endpoint, const std::string& public_key,
                                            const std::string& running_version,
                                            const UpdateComponent& component);

  Result<std::optional<Release>, std::string> check();
  Result<std::string, std::string> download(const Release& release);
  Status<std::string> verify(std::string_view package, const Release& release) const;

 private:
  Updater() = default;
  std::string endpoint_;
  std::string user_agent_;
  MinisignKey key_;
  SemVer running_;
  std::shared_ptr<HttpTransport> transport_;
};

}  // namespace morvat
