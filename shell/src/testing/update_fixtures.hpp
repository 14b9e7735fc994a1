#pragma once
// Update packages and signatures for the tests, made at test time: ZIPs written with libzip
// (any entry name and file type, as a hostile package could carry), keys and signatures made by
// the minisign command (minisign -G -W, minisign -S).
#include <stdlib.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/test_support.hpp"

namespace morvat::testing_support {

struct ZipEntrySpec {
  std::string name;      // as stored; a trailing "/" makes a folder
  std::string content;   // a file's bytes, or a link's target
  unsigned mode = 0100644;  // Unix type and permission bits
};

inline std::string base64_text(const std::string& bytes) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += abc[(v >> s) & 63];
  }
  if (i + 1 == bytes.size()) {
    unsigned v = uint8_t(bytes[i]) << 16;
    out += abc[(v >> 18) & 63];
    out += abc[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    unsigned v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
    out += abc[(v >> 18) & 63];
    out += abc[(v >> 12) & 63];
    out += abc[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/morvat-update-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The bytes of a ZIP holding `entries` in order.
inline std::string make_zip(const std::vector<ZipEntrySpec>& entries) {
  TempDir dir;
  auto file = dir.path() / "p.zip";
  int error = 0;
  zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!z) throw std::runtime_error("zip_open");
  for (const auto& e : entries) {
    zip_int64_t index;
    if (!e.name.empty() && e.name.back() == '/') {
      index = zip_dir_add(z, e.name.substr(0, e.name.size() - 1).c_str(), ZIP_FL_ENC_RAW);
    } else {
      zip_source_t* src = zip_source_buffer(z, e.content.data(), e.content.size(), 0);
      index = zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_RAW);
    }
    if (index < 0) throw std::runtime_error(std::string("zip add: ") + zip_strerror(z));
    zip_file_set_external_attributes(z, index, 0, ZIP_OPSYS_UNIX, zip_uint32_t(e.mode) << 16);
  }
  if (zip_close(z) != 0) throw std::runtime_error("zip_close");
  return read_text(file);
}

// A package of the program folder: bin/ with the program (executable) and a data file.
inline std::vector<ZipEntrySpec> program_entries(const std::string& version) {
  return {{"bin/", "", 040755},
          {"bin/morvat-pos", "#!/bin/sh\necho " + version + "\n", 0100755},
          {"bin/morvat-pos-cli", "cli " + version, 0100755},
          {"share/notes.txt", "notes " + version, 0100644}};
}

// A minisign key pair made by the minisign command, without a password.
class MinisignKeys {
 public:
  MinisignKeys() {
    run("minisign -G -W -p " + pub() + " -s " + key() + " </dev/null >/dev/null 2>&1");
    public_key_base64 = base64_text(read_text(pub()));
  }

  // The base64 of the .minisig file for `bytes` ("ED": prehashed; legacy: the old "Ed").
  std::string sign(const std::string& bytes, const std::string& trusted = "morvat test", bool legacy = false) {
    auto file = dir_.path() / ("f" + std::to_string(n_++));
    write_text(file, bytes);
    run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + key() + " -m " + file.string() +
        " -t '" + trusted + "' </dev/null >/dev/null 2>&1");
    return base64_text(read_text(file.string() + ".minisig"));
  }

  std::string public_key_base64;

 private:
  static void run(const std::string& cmd) {
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("failed: " + cmd);
  }
  std::string pub() const { return (dir_.path() / "k.pub").string(); }
  std::string key() const { return (dir_.path() / "k.key").string(); }
  TempDir dir_;
  int n_ = 0;
};

}  // namespace morvat::testing_support
