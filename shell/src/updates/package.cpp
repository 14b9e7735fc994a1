/*
 * Unpacks a ZIP held in memory into a new folder and flushes it to disk. read_entries first turns
 * the whole archive into a list of checked entries, and unpack_package writes from that list
 * alone, in archive order, through make_parents, make_folder and write_entry. File bytes pass
 * through the given FileWriter. Folders are flushed last, once all names exist. The first error
 * ends the work and is returned as text.
 */
#include "updates/package.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

namespace morvat {

namespace fs = std::filesystem;

namespace {

// The default argument reads errno at the call, so the call must directly follow the system call
// that failed.
std::string sys_error(const std::string& what, int code = errno) {
  return what + ": " + std::strerror(code);
}

class PosixFileWriter : public FileWriter {
 public:
  Status<std::string> write_all(int fd, std::string_view data) override {
    // write may take less than it was offered: if 4096 of 65536 bytes go out, the loop continues
    // with the other 61440. An interrupted call is repeated with the same data.
    while (!data.empty()) {
      ssize_t n = ::write(fd, data.data(), data.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return err(std::string(std::strerror(errno)));
      }
      data.remove_prefix(static_cast<size_t>(n));
    }
    return Unit{};
  }
};

// What read_entries settled about one entry. `index` opens its data later, so the name is not
// looked up in the archive again.
struct Entry {
  zip_uint64_t index;
  std::string name;  // without a trailing "/"
  bool folder;
  mode_t mode;  // permission bits only
};

// The archive is only read, so it is closed without writing changes; this also frees the source it
// took over.
struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
// Closes the descriptor on every early return; -1 means there is nothing to close.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

bool name_is_safe(const std::string& name) {
  if (name.empty() || name.front() == '/') return false;
  size_t start = 0;
  // `<=` lets a last empty part be seen: for "a/" the second round starts at 2, the size, finds ""
  // and refuses the name. "bin/../x" fails at its second part.
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return true;
}

// Lists and checks every entry; nothing is written.
Result<std::vector<Entry>, std::string> read_entries(zip_t* z) {
  zip_int64_t count = zip_get_num_entries(z, 0);
  if (count < 0) return err(std::string("the package's entries cannot be read"));
  std::vector<Entry> out;
  std::set<std::string> seen;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    // The name's bytes as stored, without conversion; the same bytes are checked here and later
    // used as the path.
    const char* raw = zip_get_name(z, i, ZIP_FL_ENC_RAW);
    if (!raw) return err(std::string("the package has an entry without a name"));
    std::string name = raw;
    // One trailing slash marks a folder and is removed before the check, which would take it for
    // an empty part. "bin//" still ends in a slash after that and is refused.
    bool folder = !name.empty() && name.back() == '/';
    if (folder) name.pop_back();
    if (!name_is_safe(name)) return err("the package has an unsafe entry name: \"" + std::string(raw) + "\"");

    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(z, i, 0, &opsys, &attributes) != 0)
      return err("the package's entry \"" + name + "\" cannot be read");
    mode_t mode = folder ? 0755 : 0644;
    if (opsys == ZIP_OPSYS_UNIX) {
      // Unix archivers keep the file's mode in the upper 16 bits: 0x81ED0000 gives 0100755, a
      // regular file with permissions 0755.
      mode_t unix_mode = static_cast<mode_t>(attributes >> 16);
      mode_t type = unix_mode & S_IFMT;
      if (type == S_IFLNK) return err("the package has a symbolic link: \"" + name + "\"");
      // A folder by type needs no slash in its name. With type 0 the slash alone decides.
      if (type == S_IFDIR) {
        folder = true;
      } else if (type != 0 && type != S_IFREG) {
        return err("the package has an entry that is neither a file nor a folder: \"" + name + "\"");
      } else if (type == S_IFREG && folder) {
        return err("the package's entry \"" + name + "\" is a file named as a folder");
      }
      // Masking drops the set-id and sticky bits, so 04755 becomes 0755. An entry with no
      // permission bits keeps the default mode.
      if (unix_mode & 0777) mode = unix_mode & 0777;
    }
    // The owner must be able to enter and fill the folder during unpacking: 0555 becomes 0755.
    if (folder) mode |= 0700;
    // The slash is already gone, so "a" and "a/" count as the same name.
    if (!seen.insert(name).second) return err("the package names \"" + name + "\" twice");
    out.push_back(Entry{i, name, folder, mode});
  }
  bool has_program = false;
  for (const auto& e : out)
    if (e.name == kPackageProgram && !e.folder) has_program = true;
  if (!has_program) return err(std::string("the package has no ") + kPackageProgram);
  return out;
}

// An existing folder is accepted, since make_parents may have created it for an earlier file; the
// entry then gives it its own mode. lstat does not follow links, so a link to a folder is refused.
// chmod sets the exact mode, which mkdir would reduce by the umask.
Status<std::string> make_folder(const fs::path& path, mode_t mode) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return err(sys_error(path.string()));
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return err(sys_error(path.string()));
  if (!S_ISDIR(st.st_mode)) return err(path.string() + ": not a folder");
  if (::chmod(path.c_str(), mode) != 0) return err(sys_error(path.string()));
  return Unit{};
}

// Creates the folders between `dest` and `rel`'s parent that do not exist yet.
Status<std::string> make_parents(const fs::path& dest, const fs::path& rel) {
  fs::path at = dest;
  // Stops before the last component: "a/b/c" yields "a" and "a/b".
  for (auto it = rel.begin(); it != rel.end(); ++it) {
    if (std::next(it) == rel.end()) break;
    at /= *it;
    struct stat st {};
    // A folder already there is left alone; make_folder would reset a mode set by its own entry to
    // 0755.
    if (::lstat(at.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return err(at.string() + ": not a folder");
      continue;
    }
    if (auto made = make_folder(at, 0755); !made) return made;
  }
  return Unit{};
}

Status<std::string> write_entry(zip_t* z, const Entry& e, const fs::path& path, FileWriter& writer) {
  std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(z, e.index, 0));
  if (!in) return err("the package's entry \"" + e.name + "\" cannot be opened: " + zip_strerror(z));
  Fd out;
  // O_EXCL makes an existing name, even a link, an error instead of overwriting it. The file stays
  // private to the owner until its content is complete.
  out.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out.fd < 0) return err(sys_error(path.string()));
  std::vector<char> buffer(1 << 16);
  while (true) {
    zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
    if (n < 0) return err("the package's entry \"" + e.name + "\" cannot be read: " + zip_file_strerror(in.get()));
    if (n == 0) break;
    if (auto w = writer.write_all(out.fd, std::string_view(buffer.data(), static_cast<size_t>(n))); !w)
      return err(path.string() + ": " + w.error());
  }
  // Set after writing, and through the descriptor, so neither the umask nor a read-only mode gets
  // in the way.
  if (::fchmod(out.fd, e.mode) != 0) return err(sys_error(path.string()));
  if (::fsync(out.fd) != 0) return err(sys_error(path.string()));
  // Taken out of `out` first, so the destructor does not close it a second time and an error from
  // close can be returned.
  int fd = out.fd;
  out.fd = -1;
  if (::close(fd) != 0) return err(sys_error(path.string()));
  return Unit{};
}

}  // namespace

std::shared_ptr<FileWriter> posix_file_writer() { return std::make_shared<PosixFileWriter>(); }

// A file's own fsync does not cover its name in the folder, which needs this separate flush.
Status<std::string> sync_folder(const fs::path& folder) {
  Fd d;
  d.fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d.fd < 0) return err(sys_error(folder.string()));
  if (::fsync(d.fd) != 0) return err(sys_error(folder.string()));
  return Unit{};
}

Status<std::string> unpack_package(std::string_view package, const fs::path& dest, FileWriter& writer) {
  zip_error_t error;
  zip_error_init(&error);
  // The buffer is used in place, not copied, so `package` must stay alive as long as `z`.
  zip_source_t* source = zip_source_buffer_create(package.data(), package.size(), 0, &error);
  if (!source) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return err("the package cannot be read: " + text);
  }
  std::unique_ptr<zip_t, ZipCloser> z(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!z) {
    // An opened archive owns the source; after a failed open it still belongs to this function.
    zip_source_free(source);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return err("the package is not a ZIP archive: " + text);
  }
  zip_error_fini(&error);

  auto entries = read_entries(z.get());
  if (!entries) return err(std::move(entries).error());

  // Fails when `dest` exists, so entries meet only what this call created. A package refused above
  // leaves no folder behind.
  if (::mkdir(dest.c_str(), 0755) != 0) return err(sys_error(dest.string()));
  for (const auto& e : *entries) {
    fs::path rel(e.name);
    // An archive may list a file before its folder, or not list the folder at all.
    if (auto p = make_parents(dest, rel); !p) return p;
    fs::path path = dest / rel;
    if (e.folder) {
      if (auto made = make_folder(path, e.mode); !made) return made;
    } else if (auto w = write_entry(z.get(), e, path, writer); !w) {
      return w;
    }
  }
  // Every folder, deepest first, so each one's entries are on disk before its parent's.
  std::vector<fs::path> all;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dest, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // is_directory follows links, hence the second test.
    if (it->is_directory(ec) && !it->is_symlink(ec)) all.push_back(it->path());
  }
  if (ec) return err(dest.string() + ": " + ec.message());
  // The iterator gives a folder before its contents, so "a", "a/b" is flushed as "a/b", "a".
  // `dest` itself is not in the list and comes last.
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if (auto s = sync_folder(*it); !s) return s;
  return sync_folder(dest);
}

}  // namespace morvat
