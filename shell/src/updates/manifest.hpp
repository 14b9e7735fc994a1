#pragma once
// The update manifest: one JSON object served at the channel's endpoint.
//
//   {"version": "0.3.3", "notes": "...", "pub_date": "...",
//    "url": "https://...", "signature": "<base64 of the .minisig file>"}
//
// "url" and "signature" are read from "platforms"."linux-x86_64" when that object exists, else
// from the top level. The version must be a strict semantic version; "notes" is a text or
// absent (null); "pub_date" is not used. A member named twice refuses the whole manifest.
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace morvat {

inline constexpr const char* kUpdatePlatform = "linux-x86_64";

// What a check found: everything the download, the signature check and the install need.
struct Release {
  std::string version;
  std::optional<std::string> notes;
  std::string url;
  std::string signature;  // base64 of the whole .minisig file
};

// Errors: a text that follows "update server: " in the page's message.
Result<Release, std::string> parse_manifest(std::string_view text);

}  // namespace morvat
