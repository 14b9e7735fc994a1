#pragma once
// activation.json in the app folder: the durable copy of the activation record.
#include <filesystem>
#include <optional>

#include "core/activation.hpp"
#include "core/errors.hpp"
#include "core/result.hpp"

namespace morvat {

inline constexpr const char* kActivationFileName = "activation.json";

// Validates the record, then writes activation.json with write_file_atomically (one writer at
// a time, a temporary name unique per write, fsync of file and folder).
Status<CoreError> write_activation_file(const std::filesystem::path& folder,
                                        const ActivationRecord& record);

// None when the file does not exist; IO_ERROR for any other read failure; FILE_CORRUPT (the
// file's path twice, the reader's or the check's message as detail) for a file that does not
// read as a valid record. The file is never moved or changed.
Result<std::optional<ActivationRecord>, CoreError> read_activation_file(
    const std::filesystem::path& folder);

}  // namespace morvat
