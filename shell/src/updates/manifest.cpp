/*
 * Turns the text of an update manifest into a Release or a single error text. Version and notes
 * are read from the top level; url and signature both come from one object, chosen once, so a
 * platform entry is never completed from the top level. The first problem met ends the parse.
 */
#include "updates/manifest.hpp"

#include "core/json.hpp"
#include "updates/semver.hpp"

namespace morvat {

namespace {

// A text member, absent, or an error when it has another type.
Result<std::optional<std::string>, std::string> text_member(const Json& object, const char* name) {
  // The outer layer fails on a wrong type and the inner optional is empty for a missing or null
  // member, so callers test `!x` and then `!*x`.
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return err("the manifest's \"" + std::string(name) + "\" is not a text");
  return std::optional<std::string>(it->get<std::string>());
}

}  // namespace

Result<Release, std::string> parse_manifest(std::string_view text) {
  auto parsed = parse_json_strict(text);
  if (!parsed) return err("the manifest is not valid JSON: " + parsed.error());
  const Json& doc = *parsed;
  if (!doc.is_object()) return err(std::string("the manifest is not a JSON object"));

  Release r;
  auto version = text_member(doc, "version");
  if (!version) return err(std::move(version).error());
  if (!*version) return err(std::string("the manifest has no version"));
  // Updater::check dereferences the result of parse_semver on this text without a test, so a
  // version that does not parse must stop here.
  if (!parse_semver(**version))
    return err("the manifest's version \"" + **version + "\" is not a semantic version");
  r.version = **version;

  auto notes = text_member(doc, "notes");
  if (!notes) return err(std::move(notes).error());
  r.notes = *notes;

  // The platform's entry, when there is one, names the package; else the top level does.
  const Json* source = &doc;
  // A "platforms" that is not an object is passed over, but an entry for this platform must be
  // one: even null is an error.
  if (auto p = doc.find("platforms"); p != doc.end() && p->is_object()) {
    if (auto entry = p->find(kUpdatePlatform); entry != p->end()) {
      if (!entry->is_object())
        return err(std::string("the manifest's entry for ") + kUpdatePlatform + " is not an object");
      source = &*entry;
    }
  }
  auto url = text_member(*source, "url");
  if (!url) return err(std::move(url).error());
  auto signature = text_member(*source, "signature");
  if (!signature) return err(std::move(signature).error());
  // An empty text counts as missing.
  if (!*url || (*url)->empty())
    return err(std::string("the manifest has no download URL for ") + kUpdatePlatform);
  if (!*signature || (*signature)->empty())
    return err(std::string("the manifest has no signature for ") + kUpdatePlatform);
  r.url = **url;
  r.signature = **signature;
  return r;
}

}  // namespace morvat
