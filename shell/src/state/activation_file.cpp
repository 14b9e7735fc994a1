/*
 * Stores the activation record as one file in a folder and reads it back, keeping an absent file,
 * a failed read and a malformed record apart for the caller.
 */
#include "state/activation_file.hpp"

#include "core/atomic_file.hpp"

namespace morvat {

Status<CoreError> write_activation_file(const std::filesystem::path& folder,
                                        const ActivationRecord& record) {
  // Checked before writing, so an invalid record cannot replace the file already there.
  if (auto s = validate_activation(record); !s) return s;
  return write_file_atomically(folder / kActivationFileName, activation_file_text(record));
}

Result<std::optional<ActivationRecord>, CoreError> read_activation_file(
    const std::filesystem::path& folder) {
  const auto path = folder / kActivationFileName;
  auto text = read_file_if_exists(path);
  if (!text) return err(std::move(text).error());
  // The outer result carries read errors; the inner optional is empty for an absent file.
  if (!text->has_value()) return std::optional<ActivationRecord>{};
  const std::string shown = path.string();
  auto record = read_activation_text(**text);
  if (!record) return err(CoreError::file_corrupt(shown, shown, record.error()));
  return std::optional<ActivationRecord>(std::move(record).value());
}

}  // namespace morvat
