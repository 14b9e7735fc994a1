// morvat-secret-scan: fails when the files under the given folders hold a secret.
//
//   morvat-secret-scan [--secret-file FILE]... [--seed FILE] FOLDER...
//
// Known secrets: each --secret-file (JSON: every string in it, as the development back end's
// /__test/sessions answer {"issued": [...]}; any other text: one secret a line) and the owner's
// password of the development back end's seed (--seed). Every regular file under the folders
// is scanned (secret_scan.hpp). Prints each hit as "{file}:{line}: {what}" (never the secret),
// then "scanned {files} files, {lines} lines, {secrets} known secrets: {hits} hits".
// Exit 0 without hits, 1 with hits, 2 for a usage or read failure.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/atomic_file.hpp"
#include "core/json.hpp"
#include "secret_scan.hpp"

namespace fs = std::filesystem;
using namespace morvat;

namespace {

std::optional<std::string> read_text(const fs::path& path) {
  auto text = read_file_if_exists(path);
  if (!text || !text->has_value()) {
    std::fprintf(stderr, "secret-scan: cannot read %s\n", path.c_str());
    return std::nullopt;
  }
  return std::move(**text);
}

void collect_strings(const Json& v, const std::string& source, std::vector<KnownSecret>& out) {
  if (v.is_string()) out.push_back({v.get<std::string>(), source});
  if (v.is_array() || v.is_object()) {
    for (const auto& e : v) collect_strings(e, source, out);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<KnownSecret> secrets;
  std::vector<fs::path> folders;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--secret-file" || arg == "--seed") && i + 1 < argc) {
      const fs::path file = argv[++i];
      auto text = read_text(file);
      if (!text) return 2;
      const std::string source = file.filename().string();
      auto json = parse_json_strict(*text);
      if (arg == "--seed") {
        if (!json || !(*json)["owner"]["password"].is_string()) {
          std::fprintf(stderr, "secret-scan: %s has no owner password\n", file.c_str());
          return 2;
        }
        secrets.push_back({(*json)["owner"]["password"].get<std::string>(), source + " (owner password)"});
      } else if (json) {
        collect_strings(*json, source, secrets);
      } else {
        size_t start = 0;
        while (start < text->size()) {
          size_t end = std::min(text->find('\n', start), text->size());
          if (end > start) secrets.push_back({text->substr(start, end - start), source});
          start = end + 1;
        }
      }
    } else if (!arg.empty() && arg[0] != '-') {
      folders.emplace_back(arg);
    } else {
      std::fputs("usage: morvat-secret-scan [--secret-file FILE]... [--seed FILE] FOLDER...\n", stderr);
      return 2;
    }
  }

  std::vector<fs::path> files;
  for (const auto& folder : folders) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->is_regular_file()) files.push_back(it->path());
    }
    if (ec) {
      std::fprintf(stderr, "secret-scan: cannot list %s: %s\n", folder.c_str(), ec.message().c_str());
      return 2;
    }
  }
  std::sort(files.begin(), files.end());

  size_t lines = 0, hits = 0;
  for (const auto& file : files) {
    auto text = read_text(file);
    if (!text) return 2;
    auto result = scan_text(*text, secrets);
    lines += result.lines;
    for (const auto& hit : result.hits) {
      std::printf("%s:%zu: %s\n", file.c_str(), hit.line, hit.what.c_str());
      ++hits;
    }
  }
  std::printf("scanned %zu files, %zu lines, %zu known secrets: %zu hits\n", files.size(), lines,
              secrets.size(), hits);
  return hits == 0 ? 0 : 1;
}
