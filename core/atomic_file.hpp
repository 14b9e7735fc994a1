#pragma once
// Whole-file writes that a crash or a power cut cannot leave half done, and whole-file reads.
#include <filesystem>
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

// The whole file; none when it does not exist; IO_ERROR "file system error: {text}" for any
// other failure.
Result<std::optional<std::string>, CoreError> read_file_if_exists(const std::filesystem::path& path);

}  // namespace morvat
