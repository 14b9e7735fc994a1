#pragma once
// Whole-file writes that a crash or a power cut cannot leave half done, and whole-file reads.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors.hpp"
#include "core/result.hpp"

namespace morvat {

// Replaces `path` with `data`:
//  1. no parent folder: INVALID_INPUT "path has no parent directory"; no file name:
//     INVALID_INPUT "path has no file name";
//  2. the folder and its missing parents are created (IO_ERROR on failure);
//  3. the bytes go to a temporary file beside the target, ".{name}.tmp-{pid}-{n}" with n unique
//     per write in this process, which is written whole, flushed to disk (fsync) and closed;
//  4. the temporary file is renamed over the target, then the folder is flushed (fsync) so the
//     rename itself survives a power cut;
//  5. any failure of 3 or 4 removes the temporary file and answers IO_ERROR "file system error:
//     {system error text}"; the target is then as it was.
// Writers of one path in this process take turns, so concurrent writes never mix.
Status<CoreError> write_file_atomically(const std::filesystem::path& path, std::string_view data);

// Writes `data` as a new file in `folder`, never replacing or changing a file that exists:
//  1. the folder must exist; it is never created (IO_ERROR otherwise);
//  2. the bytes go to a temporary file ".{name_for(0)}.tmp-{pid}-{n}" in the folder, written
//     whole, flushed to disk (fsync) and closed;
//  3. it takes the first free name of name_for(0), name_for(1), ... (at most
//     kMaxNewFileNames tries) without replacing anything: renameat2 with RENAME_NOREPLACE, or
//     link then unlink where the file system has no such rename; then the folder is flushed;
//  4. any failure removes the temporary file (and a name already given) and answers IO_ERROR
//     "file system error: {system error text}".
// So a file under a final name is always whole, and writers at the same moment, in this process
// or another, each get a name of their own. Answers the path written.
inline constexpr unsigned kMaxNewFileNames = 1000;
Result<std::filesystem::path, CoreError> write_new_file(
    const std::filesystem::path& folder, const std::function<std::string(unsigned)>& name_for,
    std::string_view data);

// The whole file; none when it does not exist; IO_ERROR "file system error: {text}" for any
// other failure.
Result<std::optional<std::string>, CoreError> read_file_if_exists(const std::filesystem::path& path);

}  // namespace morvat
