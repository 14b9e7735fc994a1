#pragma once
// The embedded front end: every file of the page's build, Brotli-compressed when the program is
// built, kept in the program's read-only data and decompressed anew on every request.
//
// Invariants: entries are sorted by key (byte order) and keys are unique; an entry's bytes are
// blob[offset, offset + size). Nothing here copies the table or caches a decompressed file.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace morvat {

struct AssetEntry {
  const char* key;  // "/index.html", "/assets/main-CgIepFdC.js"
  size_t offset;
  size_t size;
};

class AssetTable {
 public:
  AssetTable(const AssetEntry* entries, size_t count, const unsigned char* blob)
      : entries_(entries), count_(count), blob_(blob) {}

  // The decompressed bytes of the entry whose key equals `key` exactly; nothing when there is
  // none or when its stream does not decompress cleanly (truncated, damaged, trailing bytes).
  std::optional<std::string> lookup(std::string_view key) const;

  size_t size() const { return count_; }
  std::string_view key(size_t i) const { return entries_[i].key; }
  // The stored (still compressed) bytes of entry i.
  std::string_view stored(size_t i) const {
    return {reinterpret_cast<const char*>(blob_) + entries_[i].offset, entries_[i].size};
  }

 private:
  const AssetEntry* entries_;
  size_t count_;
  const unsigned char* blob_;
};

// The table compiled into the program from the front-end build (generated at build time).
AssetTable embedded_assets();

// One Brotli stream (RFC 7932) decoded whole; nothing for a damaged or truncated stream.
std::optional<std::string> brotli_decode(std::string_view stream);

}  // namespace morvat
