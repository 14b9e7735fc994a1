/*
 * Asks an endpoint for a manifest, decides whether its release is newer than the running version,
 * fetches the package and checks its signature. build settles the key, the running version and the
 * transport before any request. check yields a Release that the caller hands to download and then
 * to verify, since the Updater does not keep it. Both requests collect their response in memory
 * through CappedBody, which bounds its size.
 */
#include "updates/updater.hpp"

#include <charconv>

#include "core/log.hpp"
#include "core/origin.hpp"

namespace morvat {

namespace {

// Collects a body up to a limit; a larger one (announced by Content-Length or received) stops
// the exchange.
class CappedBody : public ResponseSink {
 public:
  explicit CappedBody(uint64_t limit) : limit_(limit) {}
  bool on_head(const ResponseHead& head) override {
    status = head.status;
    if (auto length = head.first("Content-Length")) {
      uint64_t n = 0;
      auto [p, ec] = std::from_chars(length->data(), length->data() + length->size(), n);
      // Refuses before any body is received. A length that is not a plain number is passed over,
      // and the count in on_body still holds.
      if (ec == std::errc() && p == length->data() + length->size() && n > limit_) return too_large();
      // The number does not fit 64 bits, so it is above any limit.
      if (ec == std::errc::result_out_of_range) return too_large();
    }
    return true;
  }
  bool on_body(std::string_view chunk) override {
    // Tested before the append, so `body` never exceeds the limit; a body of exactly the limit
    // passes.
    if (body.size() + chunk.size() > limit_) return too_large();
    body.append(chunk);
    return true;
  }
  long status = 0;
  std::string body;
  bool over_limit = false;

 private:
  // Returning false stops the exchange, and the flag lets callers tell this stop from other
  // transport failures.
  bool too_large() {
    over_limit = true;
    return false;
  }
  uint64_t limit_;
};

std::string transport_text(const TransportError& e) {
  // Without a default label a compiler can point out a new failure that has no case.
  switch (e.failure) {
    case TransportFailure::TimedOut:
      return "the request timed out";
    case TransportFailure::CouldNotConnect:
      return "could not connect: " + e.detail;
    case TransportFailure::Stopped:
      return "the request was stopped";
    case TransportFailure::RequestFailed:
      break;
  }
  return "the request failed: " + e.detail;
}

}  // namespace

Result<Updater, std::string> Updater::build(const std::string& endpoint, const std::string& public_key,
                                            const std::string& running_version,
                                            const UpdateComponent& component) {
  Updater u;
  auto key = parse_minisign_key(public_key);
  if (!key) return err(std::move(key).error());
  auto running = parse_semver(running_version);
  if (!running) return err("the running version \"" + running_version + "\" is not a semantic version");
  if (!component.make_transport) return err(std::string("no HTTP client"));
  auto transport = component.make_transport();
  if (!transport) return err("HTTP client: " + transport.error());
  // Filled in only after all checks have passed; `running_` is what check compares against.
  u.endpoint_ = endpoint;
  u.user_agent_ = "morvat-pos/" + running_version;
  u.key_ = *key;
  u.running_ = *running;
  u.transport_ = std::move(transport).value();
  return u;
}

Result<std::optional<Release>, std::string> Updater::check() {
  HttpRequest req{"GET", endpoint_, {{"Accept", "application/json"}, {"User-Agent", user_agent_}}, std::nullopt};
  CappedBody body(kMaxManifestBytes);
  if (auto sent = transport_->perform(req, body); !sent) {
    if (body.over_limit) return err(std::string("the manifest is larger than 1 MiB"));
    return err(transport_text(sent.error()));
  }
  // Means no update. It must come before the range test, which 204 would pass, sending a body
  // without JSON to the parser.
  if (body.status == 204) return std::optional<Release>();
  if (body.status < 200 || body.status > 299) {
    // The log keeps the status number, which the returned text leaves out.
    log_error(log_targets::kUpdates, "update endpoint did not respond with a successful status code (" +
                                         std::to_string(body.status) + ")");
    return err(std::string("update endpoint did not respond with a successful status code"));
  }
  auto release = parse_manifest(body.body);
  if (!release) return err(std::move(release).error());
  // parse_manifest has checked the version.
  if (compare_semver(*parse_semver(release->version), running_) <= 0) return std::optional<Release>();
  // Only a strictly higher version gets here; an equal or older one gives the same empty result as
  // 204.
  return std::optional<Release>(std::move(release).value());
}

Result<std::string, std::string> Updater::download(const Release& release) {
  // The URL comes from the manifest, so it is tested before any request is made.
  if (!is_https_url(release.url)) return err(std::string("the download URL is not https"));
  HttpRequest req{"GET", release.url, {{"Accept", "application/octet-stream"}, {"User-Agent", user_agent_}},
                  std::nullopt};
  CappedBody body(kMaxPackageBytes);
  if (auto sent = transport_->perform(req, body); !sent) {
    if (body.over_limit) return err(std::string("the package is larger than 256 MiB"));
    return err("the download failed: " + transport_text(sent.error()));
  }
  // Keeps the body of an error response from being returned as a package.
  if (body.status < 200 || body.status > 299)
    return err("Download request failed with status: " + std::to_string(body.status));
  // The bytes are still unchecked; verify needs them together with the same Release, which carries
  // their signature.
  return std::move(body.body);
}

Status<std::string> Updater::verify(std::string_view package, const Release& release) const {
  return verify_minisign(package, release.signature, key_);
}

}  // namespace morvat
